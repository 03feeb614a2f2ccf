#include "app/spectrometer_access.hpp"

#include "device/spectrometr_new.hpp"

namespace q58::app {

SpectrometerStatus DriverAccess::status() const {
    SpectrometerStatus s;
    s.czy_connected = driver_.czy_connected;
    s.czy_cnnected_by_wifi = driver_.czy_cnnected_by_wifi;
    s.czy_plug_in = driver_.czy_plug_in;
    s.czy_zgodnosc_wsp_kalibracyjnych = driver_.czy_zgodnosc_wsp_kalibracyjnych;
    s.live_running = driver_.live_running();
    s.host = driver_.host();
    return s;
}

void DriverAccess::set_host(const std::string& host) { driver_.set_host(host); }
void DriverAccess::start_ping_thread() { driver_.start_ping_thread(); }
void DriverAccess::end_ping_thread() { driver_.end_ping_thread(); }

}  // namespace q58::app
