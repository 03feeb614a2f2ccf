#pragma once
// The goniometer window's timed logic without widgets: the connection check every 2 s while
// the controller is away, one poll pass every 100 ms while it is connected (one chain of
// each), the supervision of every pass (encoder guard, homing finish and abort per axis, the
// safety latch), STOP, Unlock and the start of a homing, and jogging. Time and timers are
// injected so that tests run it on virtual time.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "device/clock.hpp"
#include "goniometer/goniometer_driver.hpp"

namespace q58::goniometer {

// One-shot timers by number; arming one first cancels the one pending under that number.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual void arm(int timer, std::chrono::milliseconds delay, std::function<void()> fn) = 0;
    virtual void cancel(int timer) = 0;
    virtual bool pending(int timer) const = 0;
};

enum class HomedAxis { none, gamma, z, c };

// What the logic needs of the window's widgets.
class WindowView {
public:
    virtual ~WindowView() = default;
    virtual void show_status(const std::string& text, const std::string& colour) = 0;
    virtual void show_connection(bool connected) = 0;
    // The three homing buttons enabled and in their default colour.
    virtual void enable_calibration() = 0;
    // A homing runs: the other two buttons disabled, its own dark green.
    virtual void homing_started(HomedAxis axis) = 0;
    virtual void update_custom_position() = 0;
    virtual void update_global_position() = 0;
    virtual void update_speeds() = 0;
    virtual void update_progress_limits() = 0;
    // Draw pending changes at once.
    virtual void redraw() = 0;
    virtual void log_error(const std::string& message) = 0;
};

enum WindowTimer : int { kPollTimer = 1, kCheckTimer = 2, kJogTimer = 3 };

class Jog;

class GoniometerSupervisor {
public:
    using time_point = device::Clock::time_point;
    static constexpr auto kPollPeriod = std::chrono::milliseconds(100);
    static constexpr auto kCheckPeriod = std::chrono::milliseconds(2000);
    // After a finished homing the next pass waits this much longer, leaving the controller
    // time to take the unlock before it is asked again.
    static constexpr auto kAfterHomingPause = std::chrono::milliseconds(500);
    static constexpr auto kHomingSettle = std::chrono::milliseconds(1500);

    GoniometerSupervisor(new_goniometr& driver, WindowView& view, Scheduler& timers, device::Clock& clock);

    // ---- connection and poll ----
    void connect_goniometr();
    void after_plug_in();
    void read_goniometr_positions();
    // ---- STOP, Unlock, homing ----
    // The operator's STOP: STOP ahead of the queue, queued moves dropped, a held jog let go.
    void stop_motor();
    void do_odblokuj_goniometr();
    void do_bazowanie_1_goniometr();
    void do_bazowanie_2_goniometr();
    void do_bazowanie_3_goniometr();
    // The supervision of one pass (after the global display).
    void supervise();
    // The jog that the encoder guard and the safety latch release when they stop the motors.
    void set_jog(Jog* jog) { jog_ = jog; }
    // A reported position that changed by less than this between passes stands still.
    static constexpr double kStandstill = 0.01;

    int licznik_zapytan_o_limit = 50;
    bool czy_rozpoczeto_kalibracje = false;
    bool czy_na_krancowce = false;
    time_point t_start_y_calib{};
    HomedAxis homed() const { return homed_; }
    // Passes run so far (tests).
    int passes() const { return passes_; }

private:
    void pass_body();
    // STOP from the encoder guard or the safety latch; a held jog is let go.
    void guard_stop();
    void start_homing(HomedAxis axis, const char* log_line, const char* status);
    void end_supervision();
    void abort(const char* text);
    void finish(const char* text, const char* colour, bool clear_driver_flag);
    bool settled(time_point now) const { return now - t_start_y_calib > kHomingSettle; }

    new_goniometr& driver_;
    WindowView& view_;
    Scheduler& timers_;
    device::Clock& clock_;
    HomedAxis homed_ = HomedAxis::none;
    std::chrono::milliseconds extra_pause_{0};
    int passes_ = 0;
    Jog* jog_ = nullptr;
    // The encoder guard and the latch stop the motors when they begin and then only while
    // something still moves (γ further out for the guard, any axis for the latch), so that
    // the controller is not sent STOP ten times a second for as long as they last. Movement
    // is measured from where things stood at the last STOP (the guard: from the innermost
    // reading since), so a slow creep adds up and is stopped again.
    bool guard_on_ = false;
    double guard_encoder_ = 0;  // |encoder| at the guard's last STOP, or the innermost since
    bool latch_on_ = false;
    double latch_positions_[3] = {0, 0, 0};  // γ, Z, C at the latch's last STOP
};

// Press-and-hold jogging of one axis: the jog speeds, then a step, then (for the large
// buttons) a step again after each repeat interval until the release. A repeat is made only
// while the button is still held and comes in time, so a lost release or a stalled GUI thread
// stops the jog by itself.
class Jog {
public:
    static constexpr auto kDeadMan = std::chrono::milliseconds(300);

    Jog(new_goniometr& driver, Scheduler& timers, device::Clock& clock)
        : driver_(driver), timers_(timers), clock_(clock) {}

    // `held` tells whether the pressed button is still held down.
    void press(int axis, int sign, double k, std::function<bool()> held = {});
    void release();
    bool czy_release() const { return czy_release_; }

    // The jog speeds, sent before every jog and before "Go to Custom 0".
    int speed_1_move = 10;
    int speed_2_move = 50;
    int speed_3_move = 50;
    double step_ruch = 1.0;
    void send_jog_speeds();

    static std::chrono::milliseconds repeat_interval(int axis);

private:
    void step();

    new_goniometr& driver_;
    Scheduler& timers_;
    device::Clock& clock_;
    bool czy_release_ = true;
    int axis_ = 0;
    int sign_ = 1;
    double k_ = 1;
    std::function<bool()> held_;
    device::Clock::time_point due_{};
    double gamma_end_ = 0;  // by the encoder: where the γ steps sent since the press end
};

}  // namespace q58::goniometer
