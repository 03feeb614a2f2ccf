/*
 * Adapts the spectrometer driver to the SpectrometerAccess interface. status copies one driver
 * snapshot field by field and turns the channel into its name; the other three calls forward
 * unchanged.
 */
#include "app/spectrometer_access.hpp"

#include "device/spectrometer_driver.hpp"

namespace q58::app {

SpectrometerStatus DriverAccess::status() const {
    // One snapshot of the driver: the flags agree with one another.
    const device::DriverStatus d = driver_.status();
    SpectrometerStatus s;
    s.czy_connected = d.czy_connected;
    s.setting_up = d.setting_up;
    s.czy_cnnected_by_wifi = d.czy_cnnected_by_wifi;
    s.czy_plug_in = d.czy_plug_in;
    s.czy_zgodnosc_wsp_kalibracyjnych = d.czy_zgodnosc_wsp_kalibracyjnych;
    s.live_running = d.live_running;
    s.host = d.host;
    s.connections = d.connections;
    s.last_connection_first = d.last_connection_first;
    s.set_up_time_us = d.set_up_time_us;
    // The channel travels as its name string, not as the driver's enum value.
    s.channel = device::channel_name(d.kanal);
    return s;
}

void DriverAccess::set_host(const std::string& host) { driver_.set_host(host); }
void DriverAccess::start_ping_thread() { driver_.start_ping_thread(); }
void DriverAccess::end_ping_thread() { driver_.end_ping_thread(); }

}  // namespace q58::app
