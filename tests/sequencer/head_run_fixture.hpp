/*
 * Stands in for what a head run control is given. Fields keeps the run's variables as plain
 * members with defaults, and refs() binds the control to them, so a test sets and checks them
 * directly. RecordingHost answers the host's queries from public fields and appends one text entry
 * to log for every action, so a test can check the order and counts of what was asked.
 */
#pragma once
// The run control's fields and a host that records what the run control asks of it.
#include <functional>
#include <string>
#include <vector>

#include "sequencer/head_run_control.hpp"

namespace q58::sequencer::test {

struct Fields {
    std::string co_robimy = "Measure";
    double zmiana_stanu = 7.5;
    bool kalibracja_dmx = false, pomiar_dmx = false;
    std::string tryb_kalibracji = "center";
    bool czy_speed_calibration = false, czy_centre_spot = false;
    std::string tryb_pomiaru = "custom";
    bool kalibracja_szybkosci = true;
    double R_dmx = 2.5;
    bool po_obrocie = true;
    // The braced list must follow the member order of HeadRunFields. The control keeps working on
    // this object's members, as the test's reads of pomiar_dmx show, so the Fields must outlive
    // the control.
    HeadRunFields refs() {
        return {co_robimy,       zmiana_stanu, kalibracja_dmx,       pomiar_dmx, tryb_kalibracji, czy_speed_calibration,
                czy_centre_spot, tryb_pomiaru, kalibracja_szybkosci, R_dmx,      po_obrocie};
    }
};

class RecordingHost : public HeadRunHost {
public:
    bool spectrometer = true, adapter = true, free = true;
    std::function<bool()> adapter_state;  // when set, the adapter as it is
    std::string distance = "2.5";
    std::vector<std::string> log;

    bool spectrometer_connected() const override { return spectrometer; }
    // When adapter_state is set it wins, and the adapter field is ignored.
    bool adapter_connected() const override { return adapter_state ? adapter_state() : adapter; }
    // Only a false free refuses a start, and only a refusal is logged.
    bool may_start(HeadRun) override {
        if (!free) log.push_back("refused: LID measurement runs");
        return free;
    }
    void reconnect_spectrometer() override { log.push_back("reconnect"); }
    std::string distance_text() const override { return distance; }
    void show_info(const std::string& t) override { log.push_back("info " + t); }
    // The text is appended with no separator, so "x" is logged as "panelx".
    void panel_message(const std::string& l) override { log.push_back("panel" + l); }
    void lock_controls(HeadRun r) override {
        log.push_back(r == HeadRun::Calibration ? "lock calibration" : "lock measurement");
    }
    void unlock_controls() override { log.push_back("unlock"); }
    void show_measurement_overlay(bool clear) override { log.push_back(clear ? "overlay cleared" : "overlay"); }
    void request_immediate_tick() override { log.push_back("tick"); }
    // The colour comes first, so a red status logs as "red " followed by its text, the form the
    // emulator test looks for.
    void status_line(const std::string& t, const std::string& c) override { log.push_back(c + " " + t); }
    void cancel_point_measurement() override { log.push_back("cancel point"); }
};

}  // namespace q58::sequencer::test
