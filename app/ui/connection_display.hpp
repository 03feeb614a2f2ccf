#pragma once
// The "Connect" button: the operator's wish to be connected (`czy_try_connect`) and the
// display of the driver's connection state, refreshed by the tick once a second.
#include <cstdint>
#include <functional>
#include <string>

#include "app/app_state.hpp"
#include "app/spectrometer_access.hpp"

namespace q58::app::ui {

class TopBar;

class ConnectionDisplay {
public:
    ConnectionDisplay(AppState& state, SpectrometerAccess& spectrometer, TopBar& top_bar);

    // Shows the connection state; nothing while the operator has switched the connection off.
    void connect_spectrometr();
    // The Connect button: connects and starts the keep-alive, or stops it and shows
    // "Not Connected" in grey30.
    void try_connect_spectrometr();

    // What the later parts of the main window attach here:
    // live view is switched off when the link is lost while it runs;
    std::function<void()> switch_live_off;
    // the device's wavelength coefficients differ from the local calibration file (USB link,
    // no information window open);
    std::function<void()> offer_calibration_download;
    // the Wi-Fi window follows the link (`connected`, and whether the link is the Wi-Fi one);
    std::function<void(bool connected, bool wifi_link)> follow_link;
    // a reconnection is told on the status line (text, colour).
    std::function<void(const std::string& text, const std::string& colour)> say;

private:
    std::uint64_t connections_seen_ = 0;
    bool lost_shown_ = false;  // "Not Connected" shown since the last connection
    AppState& state_;
    SpectrometerAccess& spectrometer_;
    TopBar& top_bar_;
};

}  // namespace q58::app::ui
