#pragma once
// The Measure mode's sub-panel "-- Calibration --" of the service edition
// (`frame_calibr_measurement_spin`): the spectral calibration's steps and the information box,
// where the dark-current sweep also writes.
#include <QFrame>
#include <QPushButton>
#include <QTextEdit>

namespace q58::app::ui {

class CalibrationPanel : public QFrame {
    Q_OBJECT
public:
    explicit CalibrationPanel(QWidget* parent);
    QPushButton* button_measure_dark = nullptr;
    QPushButton* button_measure_channel_1 = nullptr;
    QPushButton* button_measure_channel_2 = nullptr;
    QPushButton* button_load_reference = nullptr;
    QPushButton* button_calibrate = nullptr;
    QPushButton* button_write_calibration_file = nullptr;
    QPushButton* button_write_dark_file = nullptr;
    QTextEdit* text_box_dark = nullptr;
};

}  // namespace q58::app::ui
