#pragma once
// The goniometer's five safety self-tests (STOP, Calibration, Motor time, Rotation sensor,
// Motion control) on one state machine stepped every 50 ms on the GUI thread. Each runs as an
// endless cycle of steps until its button stops it, the safety latch is set, the link is lost
// or the window is hidden. Steps are drawn from a seeded generator, and every target is
// checked against the axis' range before it is sent.
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "device/clock.hpp"
#include "goniometer/goniometer_driver.hpp"
#include "goniometer/window_supervisor.hpp"

namespace q58::goniometer {

enum class SelfTest { stop, calibration, motor_time, enkoder, motion };

class SelfTestView {
public:
    virtual ~SelfTestView() = default;
    virtual void show_status(const std::string& text, const std::string& colour) = 0;
    // `running`: that test's button enabled and dark green, the other four disabled; none: all
    // five enabled and grey30.
    virtual void test_buttons(std::optional<SelfTest> running) = 0;
};

inline constexpr int kSelfTestTimer = 4;

class SelfTestMachine {
public:
    static constexpr auto kTick = std::chrono::milliseconds(50);
    // γ targets stay where the window's encoder guard lets the axis move.
    static constexpr double kGammaTargetLimit = 93.0;

    SelfTestMachine(new_goniometr& driver, SelfTestView& view, Scheduler& timers, device::Clock& clock,
                    std::uint32_t seed = std::random_device{}());

    // The buttons' toggles: do_stop_test, do_calibration_test, do_motion_time_test,
    // do_enkoder_test, do_motion_test.
    void toggle(SelfTest test);
    // One tick of the running test.
    void after_function_tests();
    // Stops whatever test runs (the window was hidden).
    void stop_running();

    std::optional<SelfTest> running() const { return running_; }
    bool czy_stop_test() const { return running_ == SelfTest::stop; }
    bool czy_calibration_test() const { return running_ == SelfTest::calibration; }
    bool czy_motor_time_test() const { return running_ == SelfTest::motor_time; }
    bool czy_enkoder_test() const { return running_ == SelfTest::enkoder; }
    bool czy_motion_test() const { return running_ == SelfTest::motion; }

    int zmiana_stanu = 1;
    int kierunek = 1;
    int krok_do_ruchu = 0;
    device::Clock::time_point t_start{};
    double enkoder_start_position = 0, position_1_start = 0, position_3_start = 0;

    // The time limit of a step at the axis' reported speed: 2·|step|/speed, at most 5 s.
    static std::chrono::duration<double> time_limit(int step, double speed);
    // The displacement reached the step in its direction.
    static bool reached(double displacement, int step);

private:
    enum class Check { waiting, reached, failed };

    void start(SelfTest test);
    void stop();
    void status(const std::string& text, const char* colour) { view_.show_status(text, colour); }
    bool lost_link();
    // Draws the next step of an axis (γ: 0, C: 2) and checks its target; false when no step in
    // either direction stays within the range (the test is then stopped).
    bool draw_step(int axis, int lo, int hi);
    Check check_move(double displacement, double speed);
    bool waited(std::chrono::milliseconds span) const { return clock_.now() - t_start > span; }
    void calibration_tick(bool latch);
    void sensor_tick(bool latch, bool motion);
    void motor_time_tick(bool latch, bool stop_test);
    // One axis' step of the Motor time and STOP tests, states first .. first + 3: draw, move,
    // check, judge.
    void motor_half(int first, bool gamma, bool stop_test);

    new_goniometr& driver_;
    SelfTestView& view_;
    Scheduler& timers_;
    device::Clock& clock_;
    std::mt19937 rng_;
    std::optional<SelfTest> running_;
};

}  // namespace q58::goniometer
