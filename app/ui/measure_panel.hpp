#pragma once
// The Measure mode's panel (`frame7_left_measure`): the combo `type_measurement_spinbox` on
// top and below it one of four sub-panels: measurements, dark current, filter transmission
// and, in the service edition, calibration.
#include <QComboBox>
#include <QFrame>
#include <string>
#include <vector>

#include "app/ui/calibration_panel.hpp"
#include "app/ui/dark_current_panel.hpp"
#include "app/ui/filter_panel.hpp"
#include "app/ui/measurements_panel.hpp"
#include "app/modes.hpp"

namespace q58::app::ui {

class MeasurePanel : public QFrame {
    Q_OBJECT
public:
    MeasurePanel(QWidget* parent, bool service_edition, bool report_available);

    QComboBox* type_measurement_spinbox = nullptr;
    MeasurementsPanel* frame_measurement_spin = nullptr;
    DarkCurrentPanel* frame_dark_measurement_spin = nullptr;
    FilterPanel* frame_filter_measurement = nullptr;
    CalibrationPanel* frame_calibr_measurement_spin = nullptr;  // null outside the service edition

    // Removes the shown sub-panel and places `panel` (None: nothing).
    void show_sub_panel(MeasureSubPanel panel);
    QWidget* shown_sub_panel() const { return shown_; }

private:
    QWidget* shown_ = nullptr;
};

// A combo box filled with `entries`, showing the first.
QComboBox* make_combo(QWidget* parent, const std::vector<std::string>& entries);

}  // namespace q58::app::ui
