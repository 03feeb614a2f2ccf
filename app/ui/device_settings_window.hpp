#pragma once
// The "Device Settings" dialog (`settings_window`): which spectrometer is connected and how it
// measures. It edits its own copy of the driver's settings; App fills it when it opens and
// applies it when its close box is pressed (App::open_settings_window, close_setting_window).
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <functional>

#include "app/device_settings.hpp"

namespace q58::app::ui {

class DeviceSettingsWindow : public QDialog {
    Q_OBJECT
public:
    // `czy_service`: the service edition shows the sensor combos, the processing switches and
    // the channel boxes; `kanal`: the channel whose time entry is shown (the main window's is 2).
    DeviceSettingsWindow(QWidget* parent, bool czy_service, int kanal);

    // The fields shown in the controls (the combos' choices are set apart, by set_sensor_names).
    void show_fields(const DeviceSettingsFields& f);
    // The fields as the controls hold them.
    DeviceSettingsFields fields() const { return fields_; }
    // Each combo's choices become its placeholder followed by the names.
    void set_sensor_names(const std::vector<std::string>& names);
    void set_device_labels(const QString& name, const QString& serial);

    // "Time 2 [us]: " on Return: a valid entry becomes the time, anything else shows the time
    // in force again.
    void time_entry_returned();

    // The close box (and Escape): calls on_close; the dialog stays until App hides it.
    std::function<void()> on_close;

    const bool czy_service;
    QComboBox* combo_sensor_1 = nullptr;
    QComboBox* combo_sensor_2 = nullptr;
    QLabel* label_device = nullptr;
    QLabel* label_serial = nullptr;
    QLabel* label_legalization = nullptr;
    QCheckBox* check_autotime = nullptr;
    QCheckBox* check_delete_dark = nullptr;
    QCheckBox* check_denoising = nullptr;
    QCheckBox* check_calibration = nullptr;
    QCheckBox* check_channel_1 = nullptr;
    QCheckBox* check_channel_2 = nullptr;
    QLineEdit* entry_time_2 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    DeviceSettingsFields fields_;
};

}  // namespace q58::app::ui
