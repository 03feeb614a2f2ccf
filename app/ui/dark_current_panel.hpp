#pragma once
// The Measure mode's sub-panel "-- Dark Measurement --" (`frame_dark_measurement_spin`):
// "Measure Dark" and the operator's instructions.
#include <QFrame>
#include <QPushButton>

namespace q58::app::ui {

class DarkCurrentPanel : public QFrame {
    Q_OBJECT
public:
    explicit DarkCurrentPanel(QWidget* parent);
    QPushButton* button_measure_dark = nullptr;
    static const char* instructions();
};

}  // namespace q58::app::ui
