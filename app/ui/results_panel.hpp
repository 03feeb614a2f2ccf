#pragma once
// The results region (`FRAME_5`): "Parameters in range" with the computation range on a
// second line, over the results table with its toolbar.
#include <QFrame>
#include <QLabel>
#include <filesystem>
#include <memory>

#include "colorimetry/ui/results_table_controller.hpp"
#include "colorimetry/ui/results_table_model.hpp"
#include "colorimetry/ui/results_table_view.hpp"

namespace q58::app::ui {

class ResultsPanel : public QFrame {
    Q_OBJECT
public:
    explicit ResultsPanel(QWidget* parent);

    QLabel* lable_main_5 = nullptr;
    colorimetry::ui::ResultsTableModel results_model;
    colorimetry::ui::ResultsTableView* results_view = nullptr;
    colorimetry::ui::ResultsTableController* results_controller = nullptr;

    // The table's layout file: loaded when it exists, otherwise written with the default layout.
    void start_with_layout(const std::filesystem::path& layout_file);

    // "Parameters in range" and "<min>nm - <max>nm".
    void show_range(int min_nm, int max_nm);
};

}  // namespace q58::app::ui
