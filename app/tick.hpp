#pragma once
// The main window's tick `main_function`: one pass about every 50 ms on the GUI thread, from
// the end of the start-up until the program ends. A pass does the connection housekeeping once
// a second and then calls the blocks that carry the long procedures forward, in a fixed order
// and each behind its gate (the mode, its run flag).
//
// Scheduling: exactly one chain of passes exists; each chain pass arms the next one 50 ms after
// its own end. A handler may ask for an immediate pass (the moving-head START/STOP): it runs the
// same blocks but arms nothing, and asked for while a pass runs (from inside a block) it runs
// nothing. A block that throws ends its pass; the error is logged and the chain goes on.
//
// No widgets here: time, timers, the driver's status and the blocks come in from outside, so
// the rules are tested with a fake clock and recording blocks.
#include <array>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "app/app_state.hpp"
#include "app/spectrometer_access.hpp"

namespace q58::app {

// In the order of a pass.
enum class TickBlock {
    GoniometerLid,      // "Custom", the goniometer window exists, czy_pomiar_bryly
    HeadCalibration,    // "Custom", the moving-head driver exists, kalibracja_dmx
    HeadMeasurement,    // "Custom", the moving-head driver exists, pomiar_dmx, tryb_pomiaru not " "
    Stability,          // "Custom", czy_stability_custom
    DarkCurrent,        // "Measure", czy_measure_dark
    Filter,             // "Measure", wybrany_typ_pomiaru "-- Filter Measurements --"
    MeasurementRedraw,  // "Measure", wybrany_typ_pomiaru "-- Measurements --"
    LoadedRedraw,       // "load" and czy_zmieniono_podglad
    LiveRedraw,         // czy_live, or czy_zmieniono_podglad outside "Measure"
};
inline constexpr std::size_t kTickBlocks = 9;
const char* tick_block_name(TickBlock b);

class Tick {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Calls `fn` once after `delay` on the GUI thread.
    using SingleShot = std::function<void(std::chrono::milliseconds delay, std::function<void()> fn)>;

    static constexpr std::chrono::milliseconds kPeriod{50};
    static constexpr std::chrono::seconds kHousekeepingInterval{1};

    struct Housekeeping {
        // The address the Wi-Fi window hands over, taken (and its flag cleared) by the call.
        std::function<std::optional<std::string>()> take_wifi_address;
        // A handed-over address that is an IP literal: the driver's host, the two files, the
        // IP entry.
        std::function<void(const std::string&)> adopt_address;
        std::function<void(const std::string&)> refuse_address;
        std::function<void()> connect_spectrometr;
        std::function<void(bool wifi_link)> show_link_kind;  // the Wi-Fi button's colour
    };
    struct Gates {
        std::function<bool()> goniometer_window_exists;
        std::function<bool()> head_driver_exists;
    };

    Tick(AppState& state, const SpectrometerAccess& spectrometer, Clock clock, SingleShot single_shot,
         std::chrono::milliseconds period = kPeriod);

    // An empty function leaves the block out.
    void set_block(TickBlock block, std::function<void()> fn);

    Housekeeping housekeeping;
    Gates gates;
    // Receives the error that ended a pass; the GUI-callback error log unless replaced.
    std::function<void(std::exception_ptr)> report_error;
    // Called after the blocks of every pass, also when one threw: what follows the run flags on
    // the screen (the mode combos locked while a run runs).
    std::function<void()> after_blocks;
    // Called at the end of every pass (measurements of the GUI thread's responsiveness).
    std::function<void()> pass_done;

    // The first pass of the chain (start_spectr); the chain's later passes follow by themselves.
    // Later calls do nothing: there is one chain.
    void start();
    // One immediate pass that arms no timer; nothing when a pass is running.
    void immediate_pass();

    bool started() const { return started_; }
    bool pass_running() const { return running_; }
    int pending_timers() const { return pending_; }

private:
    void chain_pass();
    void run_pass();
    void run_blocks();
    void housekeep();
    void call(TickBlock block);

    AppState& state_;
    const SpectrometerAccess& spectrometer_;
    Clock clock_;
    SingleShot single_shot_;
    std::chrono::milliseconds period_;
    std::array<std::function<void()>, kTickBlocks> blocks_;
    bool started_ = false;
    bool running_ = false;
    int pending_ = 0;
};

}  // namespace q58::app
