#pragma once
// The editor of which results-table rows are shown: one check box per row, "Zaznacz wszystkie"
// and "OK". Not modal; closing it without "OK" discards its changes.
#include <QWidget>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "colorimetry/ui/results_table_model.hpp"

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace q58::colorimetry::ui {

class VisibilityDialog : public QWidget {
    Q_OBJECT
public:
    // `callback` runs after "OK" has applied the boxes (the owner re-renders there);
    // `on_save_error` hears of a failed save of the layout file.
    VisibilityDialog(QWidget* master, ResultsTableModel& model, std::function<void()> callback,
                     std::function<void(const std::exception&)> on_save_error = {});

    QCheckBox* select_all = nullptr;
    QPushButton* ok_button = nullptr;
    // One box per row, in model order, with the row's identifier.
    std::vector<std::pair<std::string, QCheckBox*>> boxes;

    // Rebuilds the boxes from the model's current rows (after the rows were replaced).
    void reload();
    // "OK": each row's visibility from its box, the callback, the save, then the dialog closes.
    void apply();

private:
    ResultsTableModel& model_;
    std::function<void()> callback_;
    std::function<void(const std::exception&)> on_save_error_;
    QVBoxLayout* list_ = nullptr;
};

}  // namespace q58::colorimetry::ui
