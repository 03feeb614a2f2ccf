#pragma once
// An emulated goniometer motion controller speaking the controller's line protocol: three
// axes (γ motor M, the Z bench motor N, C motor L) moving at their set speeds within their
// limits, custom zeros, run hours, the γ encoder with a drift, the limit switch, the safety
// latch, homing with its events and the start-up events, with faults to inject.
//
// Time comes from an injectable clock, so a virtual lab can step it and read the positions
// (the spectrometer's virtual source following γ and C). Transports feed it the bytes they
// receive and send what `take_output` returns.
#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "device/clock.hpp"

namespace q58::goniometer_emulator {

enum class Axis { gamma = 0, z = 1, c = 2 };

struct ControllerFaults {
    bool silent = false;                       // answers no query (events still go out)
    bool malformed_values = false;             // reply values are not numbers
    bool silent_gamma = false;                 // answers every query but γ's positions ("P1", "P10")
    bool empty_lines = false;                  // an empty line after every reply
    bool run_together = false;                 // replies end in CR only, LF after every second one
    std::chrono::milliseconds reply_delay{0};  // slow replies
    bool homing_never_ends = false;            // homing searches its switch for good
    bool z_beyond_limit = false;               // the bench passes its lower limit
    std::array<bool, 3> stuck{};               // an axis that does not move when told
    double encoder_drift_per_degree = 0.0;     // encoder error grown per degree of γ travel
    // γ ends each move this far short of where it was sent (a worn drive); the next relative
    // move still counts from where it was sent.
    double gamma_stops_short = 0.0;
};

struct ControllerOptions {
    std::shared_ptr<device::Clock> clock;  // empty: the steady clock
    std::array<double, 3> position{0.0, -50.0, 0.0};
    std::array<double, 3> speed{10.0, 20.0, 20.0};
    std::array<double, 3> minimum{-103.0, -130.0, -200.0};
    std::array<double, 3> maximum{103.0, 0.0, 200.0};
    std::array<double, 3> run_hours{1234.5, 321.25, 2345.75};
    std::chrono::milliseconds live_interval{25};  // P10 stream period during LIVE moves
    // How long an axis rests on its switch before the controller ends its homing (γ, Z, C).
    std::array<std::chrono::milliseconds, 3> homing_dwell{std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                                          std::chrono::milliseconds(2000)};
    bool start_up_events = true;  // the power-on events at construction
    // The axes move this many times faster than their set speeds: a quicker laboratory for tests
    // that run in real time (the speeds the controller reports stay those set).
    double pace = 1.0;
};

// Where the axes are, for a virtual lab and for tests.
struct ControllerPositions {
    double gamma = 0, z = 0, c = 0;                       // global
    double gamma_custom = 0, z_custom = 0, c_custom = 0;  // from the custom zeros
    double encoder = 0;
    std::array<bool, 3> moving{};
    std::array<bool, 3> homing{};
    bool latched = false;
    bool limit_switch = false;
};

class GoniometerController {
public:
    explicit GoniometerController(ControllerOptions options = {});

    // Received bytes; complete lines are carried out at the clock's present time.
    void feed(std::string_view bytes);
    // Bytes to send now: replies, events and the live stream, in order.
    std::string take_output();

    ControllerPositions positions();
    double speed(Axis a);
    double run_hours(Axis a);
    double custom_zero(Axis a);

    // The operator presses a safety button (main or additional) and lets it go: every motor
    // stops and the controller stays latched until it receives "Odblokuj".
    void press_safety(bool additional = false);
    // The same, with the button kept pressed: "Odblokuj" is refused until release_safety().
    void hold_safety(bool additional = false);
    void release_safety();
    // A motor's driver raises its safety alarm: every motor stops, the controller latches, and
    // "Odblokuj" acknowledges the alarm.
    void safety_alarm(Axis a);
    // Power cycle (a replugged bridge resets the ESP32): the start-up events again.
    void power_on();
    // Raw bytes sent as they are (unknown events, floods, lines without an end).
    void inject(std::string_view bytes);
    void set_faults(const ControllerFaults& faults);
    ControllerFaults faults();
    // Places an axis (tests): global position, and stops it there.
    void place(Axis a, double global_position);
    // Someone pushes an axis by `degrees`: it stands there, or goes on to where it was sent from
    // there; the controller holds no grudge (no event, its target unchanged while it moves).
    void push(Axis a, double degrees);

    // Every command line received, without its LF.
    std::vector<std::string> received();
    void clear_received();
    // The lines received since the last call, which forgets them.
    std::vector<std::string> take_received();

    device::Clock& clock() { return *clock_; }

private:
    struct AxisState {
        double position = 0, target = 0, speed = 1, minimum = 0, maximum = 0;
        double custom_zero = 0, run_hours = 0;
        double short_by = 0;  // how far the target lies short of where the axis was sent
        bool homing = false;
        bool on_switch = false;  // homing has reached the switch and rests there
        std::chrono::steady_clock::time_point finish_at{};
    };
    using time_point = device::Clock::time_point;

    void advance_locked(time_point now);
    void handle_line(const std::string& line, time_point now);
    void move_relative(Axis a, double d, time_point now);
    void move_to(Axis a, double target, time_point now);
    void start_homing(Axis a, time_point now);
    void reach_switch(Axis a, time_point now);
    void finish_homing(Axis a, time_point now);
    void stop_all();
    void reply(const std::string& key, double value, time_point now);
    void reply_text(const std::string& text, time_point now);
    void event(int id, time_point now);
    void power_on_locked(time_point now);
    void send_out(std::string bytes, time_point at);
    double encoder_locked() const;
    bool switch_active_locked() const;
    AxisState& axis(Axis a) { return axes_[static_cast<std::size_t>(a)]; }

    std::mutex m_;
    ControllerOptions options_;
    std::shared_ptr<device::Clock> clock_;
    ControllerFaults faults_;
    std::array<AxisState, 3> axes_;
    time_point last_update_;
    std::string input_;
    bool discarding_input_ = false;
    std::deque<std::pair<time_point, std::string>> output_;
    std::deque<std::string> received_;
    bool latched_ = false;
    bool button_held_ = false;  // a safety button is pressed: "Odblokuj" cannot release yet
    bool alarm_ = false;        // the latch came from a motor's safety alarm
    double encoder_offset_ = 0;  // encoder minus γ after homing
    double encoder_drift_ = 0;   // grown with travel
    bool mismatch_reported_ = false;
    bool live_ = false;
    time_point next_live_;
    int run_together_count_ = 0;
};

}  // namespace q58::goniometer_emulator
