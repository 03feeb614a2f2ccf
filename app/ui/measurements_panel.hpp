#pragma once
// The Measure mode's sub-panel "-- Measurements --" (`frame_measurement_spin`): single and
// averaged measurement.
#include <QComboBox>
#include <QFrame>
#include <QPushButton>

namespace q58::app::ui {

class MeasurementsPanel : public QFrame {
    Q_OBJECT
public:
    MeasurementsPanel(QWidget* parent, bool report_available);
    QPushButton* button_single = nullptr;           // "Single Measure"
    QPushButton* button_multiple = nullptr;         // "Multiple Measure"
    QComboBox* combo_n_multi = nullptr;             // "--N---", "2" .. "200"
    QPushButton* button_stop = nullptr;             // "STOP"
    QPushButton* button_generate_report = nullptr;  // null without the report
};

}  // namespace q58::app::ui
