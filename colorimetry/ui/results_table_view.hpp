#pragma once
// The results table on screen: a toolbar and a two-column table of the visible rows of a
// ResultsTableModel (name and column-1 value), each row in its own colours.
#include <QFrame>
#include <string>
#include <vector>

#include "colorimetry/ui/results_table_model.hpp"

class QPushButton;
class QScrollArea;
class QTreeWidget;

namespace q58::colorimetry::ui {

class ResultsTableView : public QFrame {
    Q_OBJECT
public:
    explicit ResultsTableView(QWidget* parent = nullptr);

    // Redraws from the model (clearing its `changed`), keeping the selection when asked.
    void render(ResultsTableModel& model, bool preserve_selection = true);
    // Identifiers of the selected rows, in table order.
    std::vector<std::string> selected_uids() const;
    // Selects exactly the shown rows among these identifiers.
    void select(const std::vector<std::string>& uids);
    // Identifiers of the shown rows, in table order.
    std::vector<std::string> shown_uids() const;

    QPushButton* btn_up = nullptr;
    QPushButton* btn_down = nullptr;
    QPushButton* btn_hide = nullptr;
    QPushButton* btn_visibility = nullptr;
    QPushButton* btn_save = nullptr;  // wired, not on the toolbar
    QPushButton* btn_load = nullptr;  // wired, not on the toolbar
    QPushButton* btn_reset = nullptr;
    QTreeWidget* tree = nullptr;
    QScrollArea* scroll = nullptr;

    static constexpr int kRowHeight = 30;
};

}  // namespace q58::colorimetry::ui
