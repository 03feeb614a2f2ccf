/*
 * Carries the Device Settings dialog's state between the driver and its fields. fields_from_driver
 * copies the driver's limits, times, switches, sensors and channel into the fields, and the parse
 * and take helpers validate edits. apply_device_settings pushes times, channel, switches and
 * changed sensors back in that order. A changed sensor rewrites the driver's calibration for that
 * channel, recomputes its pixel wavelengths from its sensor-table row, and rewrites the local
 * calibration record. A refused channel is caught and reported in SettingsApplied; an exception
 * from writing the record passes through to the caller.
 */
#include "app/device_settings.hpp"

#include <algorithm>

#include "app/calibration.hpp"
#include "app/chart_navigation.hpp"

namespace q58::app {

using device::Channel;

DeviceSettingsFields fields_from_driver(const device::spectrometr_new& d, const std::string& keep_1,
                                        const std::string& keep_2) {
    // The status is read once, and every switch, time and sensor below comes from that one copy.
    const device::DriverStatus s = d.status();
    DeviceSettingsFields f;
    f.min_exprosure = d.min_exprosure;
    f.max_exprosure = d.max_exporsure;
    f.czy_new = d.czy_new;
    f.time_1 = s.time_1;
    f.time_2 = s.time_2;
    // An empty sensor name from the driver keeps what the combo showed rather than blanking it.
    f.sensor_1_text = s.SENSOR_1.empty() ? keep_1 : s.SENSOR_1;
    f.sensor_2_text = s.SENSOR_2.empty() ? keep_2 : s.SENSOR_2;
    f.czy_autotime = s.czy_auto_time;
    f.czy_denosing = s.czy_denosiing;
    f.czy_delete_dark = s.czy_delete_dark;
    f.czy_calibration = s.czy_kalibracja;
    // The boxes are derived from the channel, so Both ticks both of them.
    boxes_of_channel(s.kanal, f.czy_channel_1, f.czy_channel_2);
    return f;
}

std::optional<int> parse_time_entry(std::string_view text, int min, int max) {
    const auto t = parse_whole_number(text);
    // With limits 11..3000000, " +200 " gives 200, while "10" and "200.5" give nullopt.
    if (!t || *t < min || *t > max) return std::nullopt;
    return t;
}

void take_time_2(DeviceSettingsFields& f, int t) {
    f.time_2 = t;
    // With czy_new a single integration time serves both channels, so Time 1 follows Time 2.
    if (f.czy_new) f.time_1 = t;
}

Channel channel_of_boxes(bool czy_channel_1, bool czy_channel_2) {
    if (czy_channel_1 && czy_channel_2) return Channel::Both;
    if (czy_channel_1) return Channel::One;
    // Neither box ticked falls through to Two, the same as ticking only the second box.
    return Channel::Two;
}

void boxes_of_channel(Channel c, bool& czy_channel_1, bool& czy_channel_2) {
    czy_channel_1 = c == Channel::One || c == Channel::Both;
    czy_channel_2 = c == Channel::Two || c == Channel::Both;
}

std::optional<std::size_t> chosen_sensor(const device::SensorTable& table, const std::string& text,
                                         const std::string& current) {
    // An unchanged name returns before the lookup, so choosing the current sensor again rewrites
    // nothing.
    if (text == current) return std::nullopt;
    const auto& names = table.lista_czujnikow;
    const auto it = std::find(names.begin(), names.end(), text);
    // The name's position must also index a row of calibration values; a name past the end of that
    // list counts as unknown.
    if (it == names.end() ||
        static_cast<std::size_t>(it - names.begin()) >= table.wartosci_kalibracyjne_czujnikow.size())
        return std::nullopt;
    return static_cast<std::size_t>(it - names.begin());
}

bool update_initial_file(const device::spectrometr_new& d, std::chrono::system_clock::time_point now) {
    const auto w1 = d.sensor_table().coefficients(d.calibration_1().sensor);
    const auto w2 = d.sensor_table().coefficients(d.calibration_2().sensor);
    // The record holds both channels, so both sensors must be in the table; otherwise nothing is
    // written.
    if (!w1 || !w2) return false;
    write_custom_record(d, calibration_record_now(d, *w1, *w2, now));
    return true;
}

namespace {

// Sends the channel command; true when the device acknowledged it.
bool send_channel(device::spectrometr_new& d, Channel c, std::string& error) {
    try {
        // A false return means the device did not answer. An exception gives its own message while
        // connected, and "not connected" otherwise.
        const bool answered = d.set_measure_channel(c);
        if (!answered) error = "the spectrometer did not answer";
        return answered;
    } catch (const std::exception& e) {
        error = d.czy_connected() ? e.what() : "the spectrometer is not connected";
        return false;
    }
}

// A sensor chosen for a channel: its name, its pixel wavelengths, then the local record.
template <class Get, class Set, class Recalculate>
bool apply_sensor(device::spectrometr_new& d, const std::string& text, Get get, Set set, Recalculate recalculate,
                  std::chrono::system_clock::time_point now, SettingsApplied& a) {
    // The channel's calibration is copied through the member pointer, only its sensor is changed,
    // and then it is written back.
    device::ChannelCalibration c = (d.*get)();
    const auto row = chosen_sensor(d.sensor_table(), text, c.sensor);
    if (!row) return false;
    c.sensor = d.sensor_table().lista_czujnikow[*row];
    (d.*set)(c);
    (d.*recalculate)(d.sensor_table().wartosci_kalibracyjne_czujnikow[*row]);
    // The record is rewritten after each changed sensor, so changing both sensors writes it twice
    // and counts 2.
    if (update_initial_file(d, now)) ++a.calibration_files_written;
    return true;
}

}  // namespace

SettingsApplied apply_device_settings(device::spectrometr_new& d, const DeviceSettingsFields& f,
                                      std::chrono::system_clock::time_point now) {
    SettingsApplied a;
    // The times go first, before the channel command.
    d.change_TIME_1(f.time_1);
    d.change_TIME_2(f.time_2);

    a.channel_asked = channel_of_boxes(f.czy_channel_1, f.czy_channel_2);
    // A refused channel does not stop the switches and sensors that follow.
    a.channel_failed = !send_channel(d, a.channel_asked, a.channel_error);

    d.set_czy_auto_time(f.czy_autotime);
    d.set_czy_denosiing(f.czy_denosing);
    d.set_czy_delete_dark(f.czy_delete_dark);
    d.set_czy_kalibracja(f.czy_calibration);

    using D = device::spectrometr_new;
    // Sensor 1 goes before sensor 2; if writing the record for sensor 1 throws, sensor 2 is not
    // applied.
    a.sensor_1_changed = apply_sensor(d, f.sensor_1_text, &D::calibration_1, &D::set_calibration_1,
                                      &D::recalculate_tablica_dlugosci_1, now, a);
    a.sensor_2_changed = apply_sensor(d, f.sensor_2_text, &D::calibration_2, &D::set_calibration_2,
                                      &D::recalculate_tablica_dlugosci_2, now, a);
    return a;
}

std::string channel_refusal_text(const SettingsApplied& a, Channel kept) {
    return std::string("The channel was not changed to ") + device::channel_name(a.channel_asked) + ": " +
           a.channel_error + ". The spectrometer measures " + device::channel_name(kept) + ".";
}

}  // namespace q58::app
