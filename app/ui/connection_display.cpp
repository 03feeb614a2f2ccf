#include "app/ui/connection_display.hpp"

#include <cmath>

#include "app/measurement.hpp"
#include "app/ui/top_bar.hpp"

namespace q58::app::ui {

ConnectionDisplay::ConnectionDisplay(AppState& state, SpectrometerAccess& spectrometer, TopBar& top_bar)
    : state_(state), spectrometer_(spectrometer), top_bar_(top_bar) {}

void ConnectionDisplay::connect_spectrometr() {
    if (!state_.czy_try_connect) return;
    const SpectrometerStatus s = spectrometer_.status();
    if (s.czy_connected && s.setting_up) {
        // Not connected until the device has answered its set-up; nothing is switched off for it
        // (a live view ticked meanwhile waits for the set-up).
        top_bar_.show_connection(QStringLiteral("Not Connected"), QStringLiteral("red"));
        return;
    }
    if (s.czy_connected) {
        top_bar_.show_connection(QStringLiteral("Connected"), QStringLiteral("darkgreen"));
        if (s.connections != connections_seen_) {
            connections_seen_ = s.connections;
            // A connection back after a loss this display showed says which channel measures now;
            // the first connection, and a reconnection made on purpose in one go, need no word.
            if (lost_shown_ && s.connections > 1 && say) {
                // The settings were sent and the device's time read back before any frame was used.
                const std::string time = format_time(std::llround(s.set_up_time_us));
                if (s.last_connection_first)
                    say("The spectrometer connected as a new device and was set up afresh: it measures " + s.channel +
                            " at " + time + ".",
                        "orange");
                else
                    say("The spectrometer reconnected: it measures " + s.channel + " again, as before, at " + time +
                            " (its channel and integration time were sent again and the device confirmed the time).",
                        "white");
            }
        }
        lost_shown_ = false;
        if (!s.czy_cnnected_by_wifi && !s.czy_zgodnosc_wsp_kalibracyjnych && !state_.czy_otoworzono_okno_info &&
            offer_calibration_download)
            offer_calibration_download();
        if (follow_link) follow_link(true, s.czy_cnnected_by_wifi);
    } else {
        top_bar_.show_connection(QStringLiteral("Not Connected"), QStringLiteral("red"));
        lost_shown_ = true;
        if (state_.czy_live && switch_live_off) switch_live_off();
        if (follow_link) follow_link(false, false);
    }
}

void ConnectionDisplay::try_connect_spectrometr() {
    state_.czy_try_connect = !state_.czy_try_connect;
    if (state_.czy_try_connect) {
        spectrometer_.start_ping_thread();
    } else {
        spectrometer_.end_ping_thread();
        top_bar_.show_connection(QStringLiteral("Not Connected"), QStringLiteral("grey30"));
    }
}

}  // namespace q58::app::ui
