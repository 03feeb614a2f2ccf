/*
 * Runs the self-tests as one tick-driven state machine: start sets the direction to 1 and the
 * state to 1 and runs the first tick at once, and each tick dispatches on the running test. The
 * per-test ticks share zmiana_stanu, kierunek, krok_do_ruchu and t_start, and each state either
 * advances at once or waits on t_start as measured by the injected clock. Each γ or C step is
 * drawn from the seeded generator and checked against the axis range before the move command is
 * sent. Motor time and STOP run γ through states 1 to 4, pause at 5, run C through 6 to 9, then
 * reverse direction and start again.
 */
#include "goniometer/self_tests.hpp"

#include <algorithm>
#include <cmath>

#include "foundations/formats/number_text.hpp"
#include "goniometer/window_rules.hpp"

namespace q58::goniometer {

namespace {

using std::chrono::milliseconds;

const char* const kLinkLost = "Stopped test by  error comunication.";
const char* const kTooSlow = "Stopped test by to long motion time.";

// Formats a measured difference for the status line, rounded to `decimals` places.
std::string diff_text(double v, int decimals = 2) { return foundations::rounded_text(v, decimals); }

}  // namespace

SelfTestMachine::SelfTestMachine(new_goniometr& driver, SelfTestView& view, Scheduler& timers, device::Clock& clock,
                                 std::uint32_t seed)
    : driver_(driver), view_(view), timers_(timers), clock_(clock), rng_(seed) {}

std::chrono::duration<double> SelfTestMachine::time_limit(int step, double speed) {
    // A speed of zero, a negative speed or NaN fails the comparison and gets the full 5 s.
    if (!(speed > 0)) return std::chrono::seconds(5);
    // Example: step 4 at speed 2 gives 4 s; step 10 at speed 2 gives min(5, 10) = 5 s.
    return std::chrono::duration<double>(std::min(5.0, 2.0 * std::abs(step) / speed));
}

bool SelfTestMachine::reached(double displacement, int step) {
    // The sign flip lets a backward step be judged like a forward one: step -3 with displacement
    // -3.2 gives 3.2 >= 3, reached; displacement +1 gives -1, not reached.
    return (step >= 0 ? displacement : -displacement) >= std::abs(step);
}

// ---------------------------------------------------------------- start and stop

void SelfTestMachine::toggle(SelfTest test) {
    // Pressing the running test's button stops it; another test's button is ignored while any test
    // runs.
    if (running_ == test) {
        stop();
    } else if (!running_) {
        start(test);
    }
}

void SelfTestMachine::start(SelfTest test) {
    running_ = test;
    view_.test_buttons(test);
    // Every run starts forward from state 1, and its first tick runs immediately instead of after
    // kTick.
    kierunek = 1;
    zmiana_stanu = 1;
    after_function_tests();
}

void SelfTestMachine::stop() {
    if (!running_) return;
    const SelfTest was = *running_;
    running_.reset();
    view_.test_buttons(std::nullopt);
    timers_.cancel(kSelfTestTimer);
    // Only Motion control and Motor time report a plain stop; the other tests leave the last
    // status shown.
    if (was == SelfTest::motor_time || was == SelfTest::motion) status("Test stopped", "white");
}

void SelfTestMachine::stop_running() { stop(); }

bool SelfTestMachine::lost_link() {
    // Callers return as soon as this is true, so no command is sent over a dead link.
    if (driver_.czy_connected()) return false;
    status(kLinkLost, "orange");
    stop();
    return true;
}

// ---------------------------------------------------------------- ticks

void SelfTestMachine::after_function_tests() {
    if (!running_) return;
    const SelfTest test = *running_;
    // The latch is read once per tick and handed to the test's tick function, which decides how to
    // react.
    const bool latch = driver_.get_grzyb();
    switch (test) {
        case SelfTest::calibration:
            calibration_tick(latch);
            break;
        case SelfTest::enkoder:
            sensor_tick(latch, /*motion=*/false);
            break;
        case SelfTest::motion:
            sensor_tick(latch, /*motion=*/true);
            break;
        case SelfTest::motor_time:
            motor_time_tick(latch, /*stop_test=*/false);
            break;
        case SelfTest::stop:
            motor_time_tick(latch, /*stop_test=*/true);
            break;
    }
    // The timer is re-armed only if the same test is still running, so a tick that stopped the
    // test, or a stop during the tick, ends the cycle.
    if (running_ == test) timers_.arm(kSelfTestTimer, kTick, [this] { after_function_tests(); });
}

bool SelfTestMachine::draw_step(int axis, int lo, int hi) {
    const auto& s = driver_.status;
    const bool gamma = axis == 0;
    const double from = gamma ? s.position_1_wzg_kran : s.position_3_wzg_kran;
    // γ targets are additionally clipped to ±kGammaTargetLimit inside the reported range; C uses
    // its range as reported.
    const Range range =
        gamma ? Range{std::max(s.min_y.load(), -kGammaTargetLimit), std::min(s.max_y.load(), kGammaTargetLimit)}
              : Range{s.min_C, s.max_C};
    // Example: a draw of 20 with kierunek -1 from γ = -80 and minimum -93 targets -100, outside;
    // flipping gives +20 and a target of -60, inside, and kierunek stays +1 for later steps.
    krok_do_ruchu = std::uniform_int_distribution<int>(lo, hi)(rng_) * kierunek;
    if (range.contains(from + krok_do_ruchu)) return true;
    // The other way round keeps the test going near a limit.
    kierunek = -kierunek;
    krok_do_ruchu = -krok_do_ruchu;
    if (range.contains(from + krok_do_ruchu)) return true;
    status("Stopped test: the step would leave the axis range.", "orange");
    stop();
    return false;
}

SelfTestMachine::Check SelfTestMachine::check_move(double displacement, double speed) {
    if (!waited(milliseconds(2000))) return Check::waiting;
    if (reached(displacement, krok_do_ruchu)) return Check::reached;
    // Elapsed time counts from the move command, including the wait; step 2 at speed 4 gives a 1 s
    // limit, so a step not reached at the first check after 2 s fails.
    if (clock_.now() - t_start > time_limit(krok_do_ruchu, speed)) return Check::failed;
    return Check::waiting;
}

void SelfTestMachine::calibration_tick(bool latch) {
    // The calibration test stops silently on the latch, without a status message.
    if (latch) {
        stop();
        return;
    }
    driver_.read_krancowka();
    if (lost_link()) return;
    switch (zmiana_stanu) {
        case 1:
            // State 1 only passes to state 2, which delays homing by one tick.
            zmiana_stanu = 2;
            break;
        case 2:
            status("Start calibration for motor 1", "white");
            // After homing starts, state 3 waits 1.5 s and then polls the limit switch every tick
            // until it is seen. State 4 waits at least 3 s more for a second detection, and state
            // 5 pauses 1 s and restarts.
            driver_.go_to_bazowanie_1();
            t_start = clock_.now();
            zmiana_stanu = 3;
            break;
        case 3:
            if (!waited(milliseconds(1500))) break;
            driver_.read_krancowka();
            if (driver_.status.czy_krancowka) {
                status("Detected limint sensor first time!!!.", "orange");
                t_start = clock_.now();
                zmiana_stanu = 4;
            }
            break;
        case 4:
            if (!waited(milliseconds(3000))) break;
            driver_.read_krancowka();
            if (driver_.status.czy_krancowka) {
                status("Detected limint sensor second time!!!.", "orange");
                t_start = clock_.now();
                zmiana_stanu = 5;
            }
            break;
        case 5:
            if (waited(milliseconds(1000))) {
                t_start = clock_.now();
                zmiana_stanu = 1;
            }
            break;
    }
}

void SelfTestMachine::sensor_tick(bool latch, bool motion) {
    if (latch) {
        stop();
        return;
    }
    if (lost_link()) return;
    const auto& s = driver_.status;
    switch (zmiana_stanu) {
        case 1:
            // Start values are captured before the draw, so every later displacement is measured
            // from this tick.
            enkoder_start_position = s.position_1_enkoder;
            position_1_start = s.position_1_wzg_kran;
            // The Rotation sensor test draws 1 to 5, Motion control 5 to 30; false means draw_step
            // already stopped the test.
            if (!draw_step(0, motion ? 5 : 1, motion ? 30 : 5)) return;
            zmiana_stanu = 2;
            break;
        case 2:
            status("Start move motor 1 by " + std::to_string(krok_do_ruchu), "white");
            driver_.obrot_w_poziom(krok_do_ruchu);
            t_start = clock_.now();
            zmiana_stanu = 3;
            break;
        case 3: {
            if (!waited(milliseconds(2000))) break;
            driver_.get_position_enkoder();
            driver_.get_position_1();
            // Progress is judged by the encoder's displacement, not by the position reading.
            const Check c = check_move(s.position_1_enkoder - enkoder_start_position, s.speed_1);
            if (c == Check::reached) {
                zmiana_stanu = 4;
            } else if (c == Check::failed) {
                status(kTooSlow, "orange");
                t_start = clock_.now();
                zmiana_stanu = 5;
            }
            break;
        }
        case 4: {
            driver_.get_position_enkoder();
            driver_.get_position_1();
            const double d = s.position_1_wzg_kran - position_1_start;
            if (motion) {
                // Motion control compares encoder displacement with position displacement; the
                // Rotation sensor test compares the step with position displacement. Example: step
                // 10 and d = 9.7 give 0.3 < 0.5, OK.
                const double delta = (s.position_1_enkoder - enkoder_start_position) - d;
                if (std::abs(delta) < 0.5) {
                    status("Rotation sensor OK. Difference: " + diff_text(delta) + "°", "darkgreen");
                } else {
                    status("Inncorect difference: " + diff_text(delta) + "°", "orange");
                }
            } else if (std::abs(krok_do_ruchu - d) < 0.5) {
                status("Rotation sensor OK", "darkgreen");
            } else {
                status("Inncorect difference: " + diff_text(krok_do_ruchu - d, 1), "orange");
            }
            t_start = clock_.now();
            zmiana_stanu = 5;
            break;
        }
        case 5:
            if (waited(milliseconds(2000))) {
                // Reversing after each cycle makes the axis move back and forth around where it
                // started.
                kierunek = -kierunek;
                zmiana_stanu = 1;
            }
            break;
    }
}

void SelfTestMachine::motor_time_tick(bool latch, bool stop_test) {
    // The STOP test checks the link first and reports the latch as a safety stop; the Motor time
    // test checks the latch first and stops silently.
    if (stop_test) {
        if (lost_link()) return;
        if (latch) {
            status("Stopped test by  Safety!!!", "orange");
            stop();
            return;
        }
    } else {
        if (latch) {
            stop();
            return;
        }
        if (lost_link()) return;
    }
    // States 1 to 4 run γ, 5 pauses 2 s from the last t_start, 6 to 9 run C, and state 10 reverses
    // direction and restarts.
    if (zmiana_stanu >= 1 && zmiana_stanu <= 4) {
        motor_half(1, /*gamma=*/true, stop_test);
    } else if (zmiana_stanu == 5) {
        if (waited(milliseconds(2000))) zmiana_stanu = 6;
    } else if (zmiana_stanu >= 6 && zmiana_stanu <= 9) {
        motor_half(6, /*gamma=*/false, stop_test);
    } else {
        kierunek = -kierunek;
        zmiana_stanu = 1;
    }
}

void SelfTestMachine::motor_half(int first, bool gamma, bool stop_test) {
    const auto& s = driver_.status;
    // position and start are references to either the γ fields or the C fields, so the same states
    // serve both halves.
    const Reported& position = gamma ? s.position_1_wzg_kran : s.position_3_wzg_kran;
    double& start = gamma ? position_1_start : position_3_start;
    auto query = [&] { gamma ? driver_.get_position_1() : driver_.get_position_3(); };
    // The STOP test prints no degree sign and skips the judgement in state 3.
    const std::string degrees = stop_test ? "" : "°";
    // Example: first 6 gives after = 10, which motor_time_tick turns into a reversal and a
    // restart.
    const int after = first + 4;  // the state that follows this axis' step
    switch (zmiana_stanu - first) {
        case 0:
            if (gamma) enkoder_start_position = s.position_1_enkoder;
            start = position;
            if (!draw_step(gamma ? 0 : 2, 5, 30)) return;
            ++zmiana_stanu;
            break;
        case 1:
            status(std::string("Start move motor ") + (gamma ? "1" : "2") + " by " + std::to_string(krok_do_ruchu) +
                       degrees,
                   "white");
            // γ moves by obrot_w_poziom and C by obrot_w_pion, both by the drawn step.
            gamma ? driver_.obrot_w_poziom(krok_do_ruchu) : driver_.obrot_w_pion(krok_do_ruchu);
            t_start = clock_.now();
            ++zmiana_stanu;
            break;
        case 2: {
            if (!waited(milliseconds(2000))) break;
            query();
            const Check c = check_move(position - start, gamma ? s.speed_1 : s.speed_3);
            if (c == Check::reached) {
                ++zmiana_stanu;
            } else if (c == Check::failed) {
                if (!stop_test) status(kTooSlow, "orange");
                t_start = clock_.now();
                // A failed step skips the judgement and goes straight to the pause state, 5 after
                // γ or 10 after C.
                zmiana_stanu = after;
            }
            break;
        }
        case 3: {
            query();
            if (!stop_test) {
                // Example: step 20 with 19.6 moved gives delta -0.4, within 0.5, OK.
                const double delta = (position - start) - krok_do_ruchu;
                if (std::abs(delta) < 0.5) {
                    status((gamma ? "Time Movement OK. Difference: " : "Movemet time OK. Difference: ") +
                               diff_text(delta) + "°",
                           "darkgreen");
                } else {
                    status("Inncorect difference: " + diff_text(delta) + "°", "orange");
                }
            }
            t_start = clock_.now();
            zmiana_stanu = after;
            break;
        }
    }
}

}  // namespace q58::goniometer
