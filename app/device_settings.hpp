#pragma once
// The "Device Settings" dialog's rules without widgets: what it shows of the driver, which
// Time 2 entries it accepts, and what closing it applies to the driver and writes into the
// local calibration record.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/spectrometer_driver.hpp"

namespace q58::app {

// The dialog's own copy of the driver's settings (`settings_window` fields), edited by its
// controls and applied when it closes.
struct DeviceSettingsFields {
    bool czy_autotime = true;
    bool czy_denosing = true;
    bool czy_delete_dark = true;
    bool czy_calibration = true;
    bool czy_channel_1 = false;
    bool czy_channel_2 = true;
    int time_1 = 200;
    int time_2 = 200;
    int min_exprosure = 11;
    int max_exprosure = 3000000;
    bool czy_new = true;
    // The sensor combos' texts when the dialog closes.
    std::string sensor_1_text;
    std::string sensor_2_text;
};

// The dialog filled from the driver (`update_data_in_setting_window`); the sensor texts are the
// driver's sensors, or `keep_1`/`keep_2` (what the combos showed) where the driver has none.
DeviceSettingsFields fields_from_driver(const device::spectrometr_new& d, const std::string& keep_1,
                                        const std::string& keep_2);

// "Time 2 [us]: " on Return: a whole number (optional sign, blanks around) in min..max; nullopt
// for anything else, which the entry replaces by the time in force.
std::optional<int> parse_time_entry(std::string_view text, int min, int max);
// A valid Time 2; with czy_new it is Time 1 as well (one integration time for both channels).
void take_time_2(DeviceSettingsFields& f, int t);

// The two channel boxes: both ticked "Both", only the first "Channel 1", anything else
// "Channel 2"; and back.
device::Channel channel_of_boxes(bool czy_channel_1, bool czy_channel_2);
void boxes_of_channel(device::Channel c, bool& czy_channel_1, bool& czy_channel_2);

// The table row of the sensor named by a combo's text when it differs from `current` and is a
// sensor name of the table; nullopt for a placeholder, "----", an unknown or unchanged name.
std::optional<std::size_t> chosen_sensor(const device::SensorTable& table, const std::string& text,
                                         const std::string& current);

// Writes the local calibration record for the driver's present state (its sensors' rows of the
// sensor table, its dark factors, the date and time `now`) to
// files/Calibration_data/spectrometers_calibration_data_custom.calib under the driver's data
// folder; false (nothing written) while a sensor is unknown. Throws foundations::DataFileError
// when the file cannot be written.
bool update_initial_file(const device::spectrometr_new& d, std::chrono::system_clock::time_point now);

// What closing the dialog did.
struct SettingsApplied {
    device::Channel channel_asked = device::Channel::Two;
    bool channel_failed = false;  // the device did not take the channel; `kanal` kept its own
    std::string channel_error;    // why, when known
    bool sensor_1_changed = false;
    bool sensor_2_changed = false;
    int calibration_files_written = 0;
};

// `close_setting_window` after the dialog is hidden: the two times (sent only while connected),
// the channel command, the four switches, then each changed sensor with its recomputed pixel
// wavelengths and the local calibration record. The driver's `kanal` changes only when the
// device acknowledges the channel command. A failure to write the record throws
// foundations::DataFileError; the steps before it stay applied.
SettingsApplied apply_device_settings(device::spectrometr_new& d, const DeviceSettingsFields& f,
                                      std::chrono::system_clock::time_point now);

// The status-line text of a refused channel.
std::string channel_refusal_text(const SettingsApplied& a, device::Channel kept);

}  // namespace q58::app
