#pragma once
// Wires the results table's toolbar to its model: moving, hiding and showing rows, the
// visibility editor, reset, and saving and loading the layout file.
#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <vector>

#include "colorimetry/ui/results_table_model.hpp"
#include "colorimetry/ui/results_table_view.hpp"
#include "colorimetry/ui/visibility_dialog.hpp"

namespace q58::colorimetry::ui {

class ResultsTableController : public QObject {
    Q_OBJECT
public:
    // Renders the view and wires its buttons. The controller belongs to `view` and goes with it.
    ResultsTableController(ResultsTableModel& model, ResultsTableView* view, QWidget* master);

    void move_up();
    void move_down();
    void hide_selected();
    VisibilityDialog* show_visibility_dialog();
    // Fresh default rows on screen; the layout file is left as it is. Open visibility editors
    // are rebuilt for the new rows.
    void reset_defaults();
    // Asks for a path and writes the layout there ("Błąd zapisu" on failure).
    void save_config();
    // Loads `path`, or asks for one when it is empty ("Błąd wczytywania" on failure).
    void load_config(const QString& path = {});

    // The start of a run: loads the layout file when it exists; otherwise writes the defaults
    // there and keeps the file bound, so that this run's layout changes are kept too.
    void start_with_layout(const std::filesystem::path& path);

    // Dialogs, replaceable so that tests and other hosts need no modal window.
    std::function<QString()> ask_save_path;
    std::function<QString()> ask_open_path;
    std::function<void(const QString& title, const QString& text)> show_error;

private:
    // Runs a change that saves the layout as it goes; a failed save is logged and shown, and
    // the table is redrawn either way.
    void save_guarded(const std::function<void()>& change);
    void report_save_error(const std::exception& e);

    ResultsTableModel& model_;
    QPointer<ResultsTableView> view_;
    QPointer<QWidget> master_;
    std::vector<QPointer<VisibilityDialog>> dialogs_;
};

}  // namespace q58::colorimetry::ui
