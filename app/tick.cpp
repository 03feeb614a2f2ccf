/*
 * Runs the main tick as a chain of passes armed through the injected single-shot timer; each pass
 * does the connection housekeeping and then calls the registered blocks behind their gates.
 * start() begins the chain once, and every chain pass arms the next one after its own pass has
 * ended, so the period is counted from the end of a pass. immediate_pass runs the same blocks and
 * arms nothing. run_pass reports whatever a block throws through report_error and still calls
 * after_blocks and pass_done.
 */
#include "app/tick.hpp"

#include <spdlog/spdlog.h>

#include "app/installation_files.hpp"
#include "foundations/platform/error_hooks.hpp"

namespace q58::app {

// The names go into messages about blocks; "?" is reached only for a value outside the
// enumerators, such as one made by a cast.
const char* tick_block_name(TickBlock b) {
    switch (b) {
        case TickBlock::GoniometerLid:
            return "goniometer LID";
        case TickBlock::HeadCalibration:
            return "moving-head calibration";
        case TickBlock::HeadMeasurement:
            return "moving-head measurement";
        case TickBlock::Stability:
            return "stability";
        case TickBlock::DarkCurrent:
            return "dark current";
        case TickBlock::Filter:
            return "filter";
        case TickBlock::MeasurementRedraw:
            return "measurement redraw";
        case TickBlock::LoadedRedraw:
            return "loaded spectrum redraw";
        case TickBlock::LiveRedraw:
            return "live redraw";
    }
    return "?";
}

Tick::Tick(AppState& state, const SpectrometerAccess& spectrometer, Clock clock, SingleShot single_shot,
           std::chrono::milliseconds period)
    : state_(state),
      spectrometer_(spectrometer),
      clock_(std::move(clock)),
      single_shot_(std::move(single_shot)),
      period_(period) {
    // Only the default sink: a caller may assign report_error after construction.
    report_error = [](std::exception_ptr e) { foundations::report_callback_exception("QT", e); };
}

void Tick::set_block(TickBlock block, std::function<void()> fn) {
    blocks_[static_cast<std::size_t>(block)] = std::move(fn);
}

void Tick::start() {
    // A second chain would double the pass rate, so later calls return here.
    if (started_) return;
    started_ = true;
    chain_pass();
}

void Tick::chain_pass() {
    // A chain pass that finds a pass running (one that serves a nested event loop, such as a
    // modal dialog inside a block) does not nest; it only keeps the chain alive.
    if (!running_) run_pass();
    // pending_ counts armed timers not yet fired: it is decremented inside the callback before the
    // next chain pass increments it again, so between passes it reads 1.
    ++pending_;
    single_shot_(period_, [this] {
        --pending_;
        chain_pass();
    });
}

void Tick::immediate_pass() {
    if (!running_) run_pass();
}

void Tick::run_pass() {
    // Set before the blocks run, so a chain pass or an immediate pass reached from a nested event
    // loop inside a block finds it and skips its own pass.
    running_ = true;
    try {
        run_blocks();
    } catch (...) {
        // The rest of this pass is skipped; the next one comes all the same.
        if (report_error) report_error(std::current_exception());
    }
    // Runs even when a block threw, so the screen still follows the run flags left by a shortened
    // pass.
    if (after_blocks) {
        try {
            after_blocks();
        } catch (...) {
            if (report_error) report_error(std::current_exception());
        }
    }
    running_ = false;
    if (pass_done) pass_done();
}

void Tick::run_blocks() {
    housekeep();
    // A reference, not a copy: each test below reads the state as the blocks called earlier in
    // this pass left it.
    const auto& s = state_;
    if (s.co_robimy == mode::custom) {
        if (s.czy_pomiar_bryly && gates.goniometer_window_exists && gates.goniometer_window_exists())
            call(TickBlock::GoniometerLid);
        if (s.kalibracja_dmx && gates.head_driver_exists && gates.head_driver_exists())
            call(TickBlock::HeadCalibration);
        if (s.pomiar_dmx && s.tryb_pomiaru != " " && gates.head_driver_exists && gates.head_driver_exists())
            call(TickBlock::HeadMeasurement);
        if (s.czy_stability_custom) call(TickBlock::Stability);
    }
    // The mode as it is now: a Custom block may have changed it.
    if (s.co_robimy == mode::measure) {
        if (s.czy_measure_dark) call(TickBlock::DarkCurrent);
        if (s.wybrany_typ_pomiaru == "-- Filter Measurements --") call(TickBlock::Filter);
        if (s.wybrany_typ_pomiaru == "-- Measurements --") call(TickBlock::MeasurementRedraw);
    }
    if (s.czy_zmieniono_podglad && s.co_robimy == mode::load) call(TickBlock::LoadedRedraw);
    // With a changed preview in load mode, both LoadedRedraw and LiveRedraw run in the same pass;
    // with live on, LiveRedraw runs in every mode.
    if (s.czy_live || (s.czy_zmieniono_podglad && s.co_robimy != mode::measure)) call(TickBlock::LiveRedraw);
}

void Tick::housekeep() {
    const auto now = clock_();
    // time_spect_conn holds the time of the last housekeeping; with the 50 ms period about one
    // pass in twenty does it, and a gap of exactly one second is still skipped because of <=.
    if (now - state_.time_spect_conn <= kHousekeepingInterval) return;
    state_.time_spect_conn = now;
    if (housekeeping.take_wifi_address) {
        // The call clears the window's flag, so one handed-over address is handled in one round
        // only.
        if (const auto address = housekeeping.take_wifi_address()) {
            // Only an address literal reaches the driver and the files, as through "SET  IP".
            if (is_ip_literal(*address)) {
                if (housekeeping.adopt_address) housekeeping.adopt_address(*address);
            } else {
                spdlog::warn("Address '{}' from the Wi-Fi window refused: not an IPv4 or IPv6 address", *address);
                if (housekeeping.refuse_address) housekeeping.refuse_address(*address);
            }
        }
    }
    // The connection attempt runs in every housekeeping round, after any address adopted in this
    // same round.
    if (housekeeping.connect_spectrometr) housekeeping.connect_spectrometr();
    if (housekeeping.show_link_kind) housekeeping.show_link_kind(spectrometer_.status().czy_cnnected_by_wifi);
}

void Tick::call(TickBlock block) {
    // A slot never set, or set to an empty function, is skipped.
    if (const auto& fn = blocks_[static_cast<std::size_t>(block)]) fn();
}

}  // namespace q58::app
