/*
 * Builds the calibration sub-panel as a single column: the seven step buttons in a fixed
 * top-to-bottom order, then a read-only information box that starts with "Information:".
 */
#include "app/ui/calibration_panel.hpp"

#include <QVBoxLayout>

#include "app/ui/ui_helpers.hpp"

namespace q58::app::ui {

CalibrationPanel::CalibrationPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("frame_calibr_measurement_spin"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(6);
    // Each button goes straight into the column, and the lambda returns it so it can be stored in
    // its public member.
    auto add = [&](const char* text) {
        auto* b = make_button(QString::fromUtf8(text), this);
        column->addWidget(b);
        return b;
    };
    button_measure_dark = add("Measure Dark");
    button_measure_channel_1 = add("Measure Channel 1");
    button_measure_channel_2 = add("Measure Channel 2");
    button_load_reference = add("Load Refeerence Source");
    button_calibrate = add("Calibrate");
    button_write_calibration_file = add("Write Calibrate from file");
    button_write_dark_file = add("Write Dark from file");
    text_box_dark = new QTextEdit(this);
    text_box_dark->setReadOnly(true);
    text_box_dark->setPlainText(QStringLiteral("Information:"));
    // Stretch 1, with the buttons at 0, so any extra height goes to the information box alone.
    column->addWidget(text_box_dark, 1);
}

}  // namespace q58::app::ui
