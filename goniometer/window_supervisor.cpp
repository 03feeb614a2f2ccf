/*
 * Runs the goniometer window's timed work: a poll chain that reads positions, run times and speeds
 * from the driver, and a check chain that retries the connection while the controller is away.
 * read_goniometr_positions cancels the poll timer and then either runs one pass, which re-arms
 * itself after kPollPeriod plus any extra pause, or hands over to after_plug_in, which re-arms the
 * check timer until the driver reports connected. Supervision, STOP, Unlock and homing share the
 * homing flags, homed_ and the driver's status flags, and end_supervision resets the window's side
 * of them. Jog moves one axis by relative steps that a timer repeats until the release.
 */
#include "goniometer/window_supervisor.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>

#include "goniometer/window_rules.hpp"

namespace q58::goniometer {

GoniometerSupervisor::GoniometerSupervisor(new_goniometr& driver, WindowView& view, Scheduler& timers,
                                           device::Clock& clock)
    : driver_(driver), view_(view), timers_(timers), clock_(clock) {}

// ---------------------------------------------------------------- connection and poll

void GoniometerSupervisor::connect_goniometr() {
    // Without the controller no pass may run, so the poll timer is cancelled; after_plug_in
    // re-arms the check.
    if (!driver_.czy_connected()) {
        view_.show_connection(false);
        timers_.cancel(kPollTimer);
        return;
    }
    view_.show_connection(true);
    // Starting the poll chain here and then cancelling the check timer leaves only one of the two
    // chains pending.
    read_goniometr_positions();
    timers_.cancel(kCheckTimer);
}

void GoniometerSupervisor::after_plug_in() {
    connect_goniometr();
    // Re-arms itself every 2 s while disconnected; arming under kCheckTimer replaces any check
    // already pending.
    if (!driver_.czy_connected()) timers_.arm(kCheckTimer, kCheckPeriod, [this] { after_plug_in(); });
}

void GoniometerSupervisor::read_goniometr_positions() {
    // Cancelling first means a call from connect_goniometr and a call from the timer still leave
    // exactly one poll pending.
    timers_.cancel(kPollTimer);
    if (!driver_.czy_connected()) {
        // A lost connection turns the poll chain into the check chain; the redraw shows the
        // disconnected state at once.
        after_plug_in();
        view_.redraw();
        return;
    }
    try {
        // pass_body re-arms the poll only at its end, so a throw leaves no poll pending and the
        // check below is the only way back.
        pass_body();
    } catch (const std::exception&) {
        // The check takes the pass's place, later rather than inside this one, so that a pass
        // that keeps failing never nests.
        timers_.arm(kCheckTimer, kPollPeriod, [this] { after_plug_in(); });
    }
}

void GoniometerSupervisor::pass_body() {
    ++passes_;
    // finish sets a longer pause during this pass; resetting it here makes it last for one wait
    // only.
    extra_pause_ = std::chrono::milliseconds(0);
    // A homing whose driver flag went false before the window saw the end switch: the end-switch
    // state starts now, and supervise's settle time counts from here.
    if (czy_rozpoczeto_kalibracje && !driver_.status.czy_kalibracja && !czy_na_krancowce) {
        czy_na_krancowce = true;
        t_start_y_calib = clock_.now();
    }
    driver_.get_position_01();
    driver_.get_position_02();
    driver_.get_position_03();
    view_.update_custom_position();
    // The counter starts at 50, so the first pass reads the run times; after the reset to 0 and
    // the increment below, they are read again on every 21st pass, about every 2.1 s.
    if (licznik_zapytan_o_limit > 20) {
        driver_.get_time_ax_1();
        driver_.get_time_ax_2();
        driver_.get_time_ax_3();
        licznik_zapytan_o_limit = 0;
        view_.update_progress_limits();
    }
    driver_.get_position_1();
    driver_.get_position_enkoder();
    driver_.get_position_2();
    driver_.get_position_3();
    view_.update_global_position();
    // Runs after the global positions are read, so it judges this pass's readings, and before the
    // speeds.
    supervise();
    driver_.get_speed_1();
    driver_.get_speed_2();
    driver_.get_speed_3();
    view_.update_speeds();
    ++licznik_zapytan_o_limit;
    // The one re-arm of the chain; a pause set by finish during this pass lengthens only this
    // wait.
    timers_.arm(kPollTimer, kPollPeriod + extra_pause_, [this] { read_goniometr_positions(); });
}

// ---------------------------------------------------------------- supervision

void GoniometerSupervisor::end_supervision() {
    czy_rozpoczeto_kalibracje = false;
    // A later γ homing must not find an old end-of-homing state and report "Finished" at once.
    czy_na_krancowce = false;
    // With homed_ none, the homing switch in supervise does nothing until a new homing starts.
    homed_ = HomedAxis::none;
}

// A failed homing: motor stopped, both the window's and the driver's homing flags cleared, status
// in orange.
void GoniometerSupervisor::abort(const char* text) {
    driver_.stop_motor();
    view_.enable_calibration();
    end_supervision();
    driver_.status.czy_kalibracja = false;
    view_.show_status(text, "orange");
}

void GoniometerSupervisor::finish(const char* text, const char* colour, bool clear_driver_flag) {
    view_.show_status(text, colour);
    view_.redraw();
    view_.enable_calibration();
    end_supervision();
    if (clear_driver_flag) driver_.status.czy_kalibracja = false;
    // The unlock comes before the longer pause of the next poll.
    driver_.odblokuj();
    extra_pause_ = kAfterHomingPause;
}

void GoniometerSupervisor::guard_stop() {
    driver_.stop_motor();
    if (jog_) jog_->release();
}

// Guard example: the encoder reads 99, so STOP and guard_encoder_ = 99; then 98.5, no STOP,
// guard_encoder_ = 98.5; then 98.6 >= 98.5 + 0.01, so STOP again.
void GoniometerSupervisor::supervise() {
    const auto now = clock_.now();
    const auto& s = driver_.status;
    const double pe = s.position_1_enkoder;
    // Ordered γ, Z, C like latch_positions_.
    const double positions[3] = {s.position_1_wzg_kran, s.position_2_wzg_kran, s.position_3_wzg_kran};

    if (pe > kEncoderGuard || pe < -kEncoderGuard) {
        // A move back in passes: only γ heading further out than it was at the last STOP (or
        // than the innermost reading since) is stopped again.
        if (!guard_on_ || std::fabs(pe) >= guard_encoder_ + kStandstill) {
            guard_stop();
            guard_encoder_ = std::fabs(pe);
        }
        // The calibration end and the status are repeated on every pass beyond the guard, not only
        // on the pass that sends STOP.
        guard_on_ = true;
        guard_encoder_ = std::min(guard_encoder_, std::fabs(pe));
        view_.enable_calibration();
        end_supervision();
        driver_.status.czy_kalibracja = false;
        view_.show_status("Stopped y axis!!!", "orange");
    } else {
        // Leaving the guard zone re-arms it, so the next entry always stops at once.
        guard_on_ = false;
    }
    if (czy_rozpoczeto_kalibracje) {
        switch (homed_) {
            case HomedAxis::gamma: {
                const char* text = "Stopped y calibration!!! Try again.";
                // Position 1 at zero on this and the last pass after the settle time marks the end
                // switch; the settle time then starts again from here.
                if (settled(now) && s.position_1_wzg_kran == 0 && s.position_1_wzg_kran_last == 0 &&
                    !czy_na_krancowce) {
                    czy_na_krancowce = true;
                    t_start_y_calib = now;
                }
                if (czy_na_krancowce) {
                    // STOP is sent on every pass until the second settle time has passed; only
                    // then is the γ homing reported finished and unlocked.
                    driver_.stop_motor();
                    if (settled(now)) {
                        view_.enable_calibration();
                        end_supervision();
                        view_.show_status("Finished y calibration.", "white");
                        driver_.odblokuj();
                        extra_pause_ = kAfterHomingPause;
                    }
                }
                // Beyond ±95 on the encoder, or any change in Z's or C's reported position, ends
                // the γ homing as failed.
                if (pe > 95 || pe < -95) abort(text);
                if (s.position_2_wzg_kran != s.position_2_wzg_kran_last) abort(text);
                if (s.position_3_wzg_kran != s.position_3_wzg_kran_last) abort(text);
                break;
            }
            case HomedAxis::z: {
                const char* text = "Stopped Z calibration!!! Try again.";
                // Z is finished once its reported position is 0 on this and the last pass, more
                // than 1.5 s after the start.
                if (settled(now) && s.position_2_wzg_kran == 0 && s.position_2_wzg_kran_last == 0) {
                    finish("Finished Z calibration.", "white", /*clear_driver_flag=*/true);
                }
                // Z reported below -130 fails the homing, as does any change in γ's or C's
                // reported position.
                if (s.position_2_wzg_kran < -130) abort(text);
                if (s.position_1_wzg_kran != s.position_1_wzg_kran_last) abort(text);
                if (s.position_3_wzg_kran != s.position_3_wzg_kran_last) abort(text);
                break;
            }
            case HomedAxis::c: {
                const char* text = "Stopped C calibration!!! Try again.";
                // The driver's homing flag is left to the controller's end-of-homing event.
                if (settled(now) && s.position_3_wzg_kran == 0 && s.position_3_wzg_kran_last == 0) {
                    // C finishes like Z, in dark green, but the driver's homing flag stays set.
                    finish("Finished C calibration.", "darkgreen", /*clear_driver_flag=*/false);
                }
                if (s.position_1_wzg_kran != s.position_1_wzg_kran_last) abort(text);
                if (s.position_2_wzg_kran != s.position_2_wzg_kran_last) abort(text);
                break;
            }
            case HomedAxis::none:
                break;
        }
    }
    // The safety latch works like the guard: STOP on its first pass, then again only when an axis
    // has moved 0.01 or more from where all three stood at the last STOP.
    if (driver_.status.czy_grzyb) {
        bool moved = !latch_on_;
        for (int i = 0; i < 3; ++i) moved = moved || std::fabs(positions[i] - latch_positions_[i]) >= kStandstill;
        if (moved) {
            guard_stop();
            std::copy(std::begin(positions), std::end(positions), latch_positions_);
        }
        latch_on_ = true;
        view_.enable_calibration();
        end_supervision();
        driver_.status.czy_kalibracja = false;
    } else {
        latch_on_ = false;
    }
}

// ---------------------------------------------------------------- STOP, Unlock, homing

void GoniometerSupervisor::stop_motor() {
    // The operator's STOP: nothing still queued moves the arm afterwards, and a held jog lets go.
    driver_.stop_all_motion();
    if (jog_) jog_->release();
    view_.show_status("STOPED all motors!!", "orange");
    end_supervision();
    driver_.status.czy_kalibracja = false;
    view_.enable_calibration();
}

void GoniometerSupervisor::do_odblokuj_goniometr() {
    // Does nothing while disconnected, not even a status.
    if (!driver_.czy_connected()) return;
    driver_.odblokuj();
    view_.show_status("Safety OK!", "white");
    end_supervision();
    driver_.status.czy_kalibracja = false;
    view_.enable_calibration();
}

void GoniometerSupervisor::start_homing(HomedAxis axis, const char* log_line, const char* status) {
    // Refused without any message while disconnected, while the safety latch reads set, or while
    // the driver already reports a homing.
    if (!driver_.czy_connected() || driver_.get_grzyb() || driver_.status.czy_kalibracja) return;
    czy_rozpoczeto_kalibracje = true;
    // The settle time counts from the start, so no homing can finish in its first 1.5 s.
    t_start_y_calib = clock_.now();
    homed_ = axis;
    switch (axis) {
        case HomedAxis::gamma:
            driver_.go_to_bazowanie_1();
            break;
        case HomedAxis::z:
            driver_.go_to_bazowanie_2();
            break;
        // The C homing from do_bazowanie_3_goniometr ends up here.
        default:
            driver_.go_to_bazowanie_3();
            break;
    }
    view_.log_error(log_line);
    view_.homing_started(axis);
    view_.show_status(status, "white");
}

void GoniometerSupervisor::do_bazowanie_1_goniometr() {
    start_homing(HomedAxis::gamma, "Y Axis Calibration", "Started y axis calibration...");
}

void GoniometerSupervisor::do_bazowanie_2_goniometr() {
    start_homing(HomedAxis::z, "Bench Axis Calibration", "Started Z axis calibration...");
}

void GoniometerSupervisor::do_bazowanie_3_goniometr() {
    start_homing(HomedAxis::c, "C Axis Calibration", "Started C axis calibration...");
}

// ---------------------------------------------------------------- jogging

std::chrono::milliseconds Jog::repeat_interval(int axis) {
    // C repeats every 30 ms; γ and Z every 100 ms.
    return axis == kAxisC ? std::chrono::milliseconds(30) : std::chrono::milliseconds(100);
}

void Jog::send_jog_speeds() {
    driver_.set_speed_1(speed_1_move);
    driver_.set_speed_2(speed_2_move);
    driver_.set_speed_3(speed_3_move);
}

void Jog::press(int axis, int sign, double k, std::function<bool()> held) {
    // A repeat still pending from an earlier jog is dropped, and the speeds go out before the
    // first step.
    timers_.cancel(kJogTimer);
    send_jog_speeds();
    czy_release_ = false;
    axis_ = axis;
    sign_ = sign;
    k_ = k;
    held_ = std::move(held);
    // The γ sum starts from the encoder at the press and then adds only the steps this jog sends.
    gamma_end_ = driver_.status.position_1_enkoder;
    step();
}

void Jog::release() {
    czy_release_ = true;
    timers_.cancel(kJogTimer);
}

void Jog::step() {
    // Example: sign -1, step_ruch 1.0, k 1 gives a step of -1.
    const double d = sign_ * step_ruch * k_;
    if (axis_ == kAxisGamma) {
        // The encoder reading lags the arm by up to a poll; the jog's own sum of steps does
        // not, so a held jog stops short of the guard instead of running past it.
        const double end = gamma_end_ + d;
        // Example: gamma_end_ 97.5 and a step of +1 give 98.5, beyond 98 and further out, so the
        // jog ends; a step of -1 gives 96.5 and passes.
        if (std::fabs(end) > kEncoderGuard && std::fabs(end) > std::fabs(gamma_end_)) {
            release();
            return;
        }
        gamma_end_ = end;
    }
    // A move that move_axis refuses ends the jog as well.
    if (!move_axis(driver_, axis_, d)) {
        release();
        return;
    }
    // Only k == 1 repeats; any other k sends a single step.
    if (k_ != 1 || czy_release_) return;
    const auto interval = repeat_interval(axis_);
    // due_ is when this repeat should fire; one arriving more than 300 ms later ends the jog.
    due_ = clock_.now() + interval;
    timers_.arm(kJogTimer, interval, [this] {
        // A release that never came (the button no longer held) or a repeat far too late (the
        // GUI thread stalled) ends the jog instead of moving on.
        if (czy_release_) return;
        if ((held_ && !held_()) || clock_.now() - due_ > kDeadMan) {
            release();
            return;
        }
        step();
    });
}

}  // namespace q58::goniometer
