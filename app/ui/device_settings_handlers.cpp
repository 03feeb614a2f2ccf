// The "Settings" button's dialog: opened over the main window, filled from the driver, and
// applied to the driver when its close box is pressed.
#include <spdlog/spdlog.h>

#include "app/device_settings.hpp"
#include "app/ui/app.hpp"
#include "app/ui/calibration_panel.hpp"
#include "app/ui/chart_area.hpp"
#include "app/ui/device_settings_window.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/measurement_control.hpp"
#include "app/ui/mode_column.hpp"

namespace q58::app::ui {

// Returns at once while the dialog is open. The dialog is built once and reused; each later open
// only refreshes its labels and fields. Live view is stopped before the fields are read from the
// driver.
void App::open_settings_window() {
    if (state_.czy_settings_windows_opened) return;
    const device::DriverStatus s = spectrometr_->status();
    if (!settings_window_) {
        // In service mode the dialog shows the sensor combos and every check box. Passing 2
        // selects the "Time 2" label.
        settings_window_ = new DeviceSettingsWindow(root_.get(), state_.czy_service_version != 0, 2);
        settings_window_->on_close = [this] { close_setting_window(); };
        state_.czy_settings_windows_created = true;
    }
    settings_window_->set_device_labels(QString::fromStdString(s.seria_i_nazwa),
                                        QString::fromStdString(s.SERIAL_NUMBER));
    if (state_.czy_live) stop_live_view();
    // This flag is what makes a second open return early; close_setting_window clears it.
    state_.czy_settings_windows_opened = true;
    update_data_in_setting_window();
    set_window_on_screen(settings_window_);
    settings_window_->show();
    settings_window_->raise();
    settings_window_->activateWindow();
}

void App::update_data_in_setting_window() {
    if (!settings_window_) return;
    // An empty sensor table leaves the combos' items as they were. Otherwise set_sensor_names
    // resets both combos to their placeholders, and the driver's fields are then read for those
    // texts.
    const auto& names = spectrometr_->sensor_table().lista_czujnikow;
    if (!names.empty()) settings_window_->set_sensor_names(names);
    settings_window_->show_fields(fields_from_driver(*spectrometr_,
                                                     settings_window_->combo_sensor_1->currentText().toStdString(),
                                                     settings_window_->combo_sensor_2->currentText().toStdString()));
}

// Runs through on_close, from the close box or Escape. The dialog is hidden and marked closed
// before the settings are applied, so a failure still leaves it closed.
void App::close_setting_window() {
    if (!settings_window_) return;
    settings_window_->hide();
    state_.czy_settings_windows_opened = false;
    SettingsApplied applied;
    try {
        applied = apply_device_settings(*spectrometr_, settings_window_->fields(), std::chrono::system_clock::now());
    } catch (const std::exception& e) {
        // The settings before the record stay applied; the record on disk is the previous one.
        spdlog::error("Device settings: the local calibration record was not written: {}", e.what());
        update_log_label(std::string("The new sensor is in use, but its calibration record was not saved: ") + e.what(),
                         "orange");
        return;
    }
    // With one channel in use, only that channel's calibration button stays enabled and the
    // channel 2 curve is reset. With both channels, neither is touched.
    const device::Channel kanal = spectrometr_->kanal();
    if (kanal != device::Channel::Both) {
        if (CalibrationPanel* p = mode_column_->frame7_left_measure->frame_calibr_measurement_spin) {
            p->button_measure_channel_1->setEnabled(kanal == device::Channel::One);
            p->button_measure_channel_2->setEnabled(kanal == device::Channel::Two);
        }
        chart_area_->hide_line_2();
    }
    // measurement_ may be null, in which case the integration-time update is skipped.
    if (measurement_) measurement_->update_tme();
    if (applied.channel_failed) {
        const std::string text = channel_refusal_text(applied, kanal);
        spdlog::warn("Device settings: {}", text);
        update_log_label(text, "orange");
    }
}

}  // namespace q58::app::ui
