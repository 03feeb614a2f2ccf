#pragma once
// The Measure mode's sub-panel "-- Filter Measurements --" (`frame_filter_measurement`): base,
// filter, transmission curve, the information box and the CSV export.
#include <QFrame>
#include <QPushButton>
#include <QTextEdit>

namespace q58::app::ui {

class FilterPanel : public QFrame {
    Q_OBJECT
public:
    explicit FilterPanel(QWidget* parent);
    QPushButton* button_measure_base = nullptr;
    QPushButton* button_measure_filter = nullptr;
    QPushButton* button_calculate_curve = nullptr;
    QTextEdit* text_box_filter = nullptr;
    QPushButton* button_export_csv = nullptr;
};

}  // namespace q58::app::ui
