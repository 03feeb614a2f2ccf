// The safety self-tests with a seeded generator on virtual time against the in-process
// controller, polled as the window polls it.
#include "goniometer/self_tests.hpp"

#include <gtest/gtest.h>

#include "goniometer_test_support.hpp"

namespace q58::goniometer {
namespace {

using namespace std::chrono_literals;
using test::Lab;
using test::Status;

// Tests `SelfTestMachine`, which runs one safety self-test at a time through a Lab rig's driver,
// timers and clock, and reports status texts and button states to a `SelfTestView`.
// `RecordingTestView` keeps every status with its colour and every button change, so tests can
// search them after the fact. `TestLab` plugs the controller in and runs 1500 ms before any test
// starts, so each test begins against a connected, polled driver. Faults, safety presses and
// unplugging are applied to the in-process controller and bridge, and `run_for` advances virtual
// time so timer ticks drive each test.
class RecordingTestView : public SelfTestView {
public:
    void show_status(const std::string& text, const std::string& colour) override {
        statuses.emplace_back(text, colour);
    }
    void test_buttons(std::optional<SelfTest> running) override { buttons.push_back(running); }
    bool saw(const std::string& text) const {
        return std::any_of(statuses.begin(), statuses.end(), [&](const Status& s) { return s.first == text; });
    }
    bool saw_prefix(const std::string& prefix, const std::string& colour) const {
        return std::any_of(statuses.begin(), statuses.end(),
                           [&](const Status& s) { return s.first.starts_with(prefix) && s.second == colour; });
    }
    std::vector<Status> statuses;
    std::vector<std::optional<SelfTest>> buttons;
};

struct TestLab : Lab {
    RecordingTestView tests_view;
    // `tests` is declared after `tests_view` and uses Lab's rig and timers, so declaration order
    // guarantees they are built before it.
    SelfTestMachine tests{*rig.driver, tests_view, timers, *rig.clock, 7};
    explicit TestLab(goniometer_emulator::ControllerOptions o = {}) : Lab(o) {
        sup.after_plug_in();
        run_for(1500ms);  // connected and polled
    }
};

TEST(SelfTests, OneTestAtATimeAndItsButtonStopsIt) {
    TestLab lab;
    lab.tests.toggle(SelfTest::enkoder);
    EXPECT_TRUE(lab.tests.czy_enkoder_test());
    EXPECT_EQ(lab.tests_view.buttons.back(), SelfTest::enkoder);
    // While the encoder test runs, another test's toggle is ignored and the self-test timer stays
    // armed.
    lab.tests.toggle(SelfTest::stop);  // its button is disabled: nothing starts
    EXPECT_TRUE(lab.tests.czy_enkoder_test());
    EXPECT_TRUE(lab.timers.pending(kSelfTestTimer));
    lab.tests.toggle(SelfTest::enkoder);
    EXPECT_FALSE(lab.tests.running());
    EXPECT_EQ(lab.tests_view.buttons.back(), std::nullopt);
    EXPECT_FALSE(lab.timers.pending(kSelfTestTimer));
}

TEST(SelfTests, WithTheLatchSetEachTestEndsAtItsFirstTick) {
    // Cases: the latch is checked within `toggle`, with no `run_for`. stop, motor_time and motion
    // leave a status text, while calibration and enkoder end silently.
    const std::pair<SelfTest, const char*> cases[] = {{SelfTest::stop, "Stopped test by  Safety!!!"},
                                                      {SelfTest::calibration, nullptr},
                                                      {SelfTest::motor_time, "Test stopped"},
                                                      {SelfTest::enkoder, nullptr},
                                                      {SelfTest::motion, "Test stopped"}};
    for (const auto& [test, text] : cases) {
        TestLab lab;
        lab.s().czy_grzyb = true;
        lab.tests.toggle(test);
        EXPECT_FALSE(lab.tests.running());
        if (text) {
            ASSERT_FALSE(lab.tests_view.statuses.empty());
            EXPECT_EQ(lab.tests_view.statuses.back().first, text);
        } else {
            EXPECT_TRUE(lab.tests_view.statuses.empty());
        }
    }
}

TEST(SelfTests, PassingCyclesReportOkAndAlternateDirection) {
    struct Case {
        SelfTest test;
        const char* ok_prefix;
    };
    const Case cases[] = {{SelfTest::enkoder, "Rotation sensor OK"},
                          {SelfTest::motion, "Rotation sensor OK. Difference: "},
                          {SelfTest::motor_time, "Time Movement OK. Difference: "}};
    for (const auto& c : cases) {
        goniometer_emulator::ControllerOptions o;
        o.speed = {20.0, 20.0, 20.0};
        TestLab lab(o);
        lab.tests.toggle(c.test);
        const double gamma0 = lab.rig.controller->positions().gamma;
        lab.run_for(7000ms);
        EXPECT_TRUE(lab.tests_view.saw_prefix(c.ok_prefix, "darkgreen")) << c.ok_prefix;
        EXPECT_FALSE(lab.tests_view.saw_prefix("Inncorect", "orange")) << c.ok_prefix;
        EXPECT_FALSE(lab.tests_view.saw("Stopped test by to long motion time.")) << c.ok_prefix;
        // Steps go one way, then back.
        EXPECT_TRUE(lab.tests_view.saw_prefix("Start move motor 1 by -", "white")) << c.ok_prefix;
        EXPECT_TRUE(lab.tests.running());
        // Steps go out and come back, so after 7 s γ is still within 31 of where it started.
        EXPECT_NEAR(lab.rig.controller->positions().gamma, gamma0, 31.0);
    }
    // The motor time test moves C after γ.
    goniometer_emulator::ControllerOptions o;
    o.speed = {20.0, 20.0, 20.0};
    TestLab lab(o);
    lab.tests.toggle(SelfTest::motor_time);
    lab.run_for(9000ms);
    EXPECT_TRUE(lab.tests_view.saw_prefix("Movemet time OK. Difference: ", "darkgreen"));
    EXPECT_TRUE(lab.tests_view.saw_prefix("Start move motor 2 by ", "white"));
}

TEST(SelfTests, EncoderDriftAndAStuckAxisAreReported) {
    {
        TestLab lab;
        // Drift of 0.1 per degree makes the encoder disagree with the position, which the motion
        // test reports in orange.
        lab.rig.controller->set_faults({.encoder_drift_per_degree = 0.1});
        lab.tests.toggle(SelfTest::motion);
        lab.run_for(9000ms);
        EXPECT_TRUE(lab.tests_view.saw_prefix("Inncorect difference: ", "orange"));
    }
    {
        TestLab lab;
        goniometer_emulator::ControllerFaults f;
        // With the first axis stuck, a step runs past its time limit; that is reported, yet the
        // test keeps cycling.
        f.stuck[0] = true;
        lab.rig.controller->set_faults(f);
        lab.tests.toggle(SelfTest::enkoder);
        lab.run_for(6000ms);
        EXPECT_TRUE(lab.tests_view.saw("Stopped test by to long motion time."));
        EXPECT_TRUE(lab.tests.running());  // the cycle goes on
    }
}

TEST(SelfTests, StopTestEndsWhenTheSafetyButtonIsPressed) {
    goniometer_emulator::ControllerOptions o;
    o.speed = {20.0, 20.0, 20.0};
    TestLab lab(o);
    lab.tests.toggle(SelfTest::stop);
    // With no press, the stop test keeps running and reports no mismatch.
    lab.run_for(2500ms);
    EXPECT_TRUE(lab.tests.running());
    EXPECT_FALSE(lab.tests_view.saw_prefix("Inncorect", "orange"));
    lab.rig.controller->press_safety();
    lab.run_for(500ms);
    EXPECT_FALSE(lab.tests.running());
    EXPECT_EQ(lab.tests_view.statuses.back(), (Status{"Stopped test by  Safety!!!", "orange"}));
    // Within 500 ms of the press the test has ended and the first axis is no longer moving.
    EXPECT_FALSE(lab.rig.controller->positions().moving[0]);
}

TEST(SelfTests, LinkLossStopsTheCalibrationTest) {
    TestLab lab;
    lab.tests.toggle(SelfTest::calibration);
    lab.run_for(500ms);
    EXPECT_TRUE(lab.tests_view.saw("Start calibration for motor 1"));
    lab.rig.bridge->unplug();
    lab.run_for(1500ms);
    EXPECT_FALSE(lab.tests.running());
    // Losing the link ends the calibration test with an error status and resets the buttons.
    EXPECT_EQ(lab.tests_view.statuses.back(), (Status{"Stopped test by  error comunication.", "orange"}));
    EXPECT_EQ(lab.tests_view.buttons.back(), std::nullopt);
}

TEST(SelfTests, CalibrationTestSeesTheLimitSwitchTwice) {
    goniometer_emulator::ControllerOptions o;
    o.position = {8.0, -50.0, 0.0};
    TestLab lab(o);
    lab.tests.toggle(SelfTest::calibration);
    lab.run_for(6000ms);
    EXPECT_TRUE(lab.tests_view.saw("Detected limint sensor first time!!!."));
    EXPECT_TRUE(lab.tests_view.saw("Detected limint sensor second time!!!."));
}

TEST(SelfTests, StepsStayWithinTheAxisRange) {
    goniometer_emulator::ControllerOptions o;
    // C starts at 195, close to the 200 bound, so steps must turn back there. The loop checks
    // after each of 400 × 50 ms, which is 20 s in all.
    o.position = {90.0, -50.0, 195.0};
    o.speed = {30.0, 30.0, 30.0};
    TestLab lab(o);
    lab.tests.toggle(SelfTest::motor_time);
    for (int i = 0; i < 400; ++i) {
        lab.run_for(50ms);
        const auto p = lab.rig.controller->positions();
        ASSERT_LE(std::abs(p.gamma), SelfTestMachine::kGammaTargetLimit);
        ASSERT_LE(p.c, 200.0);
    }
    EXPECT_TRUE(lab.tests_view.saw_prefix("Start move motor 1 by -", "white"));
    EXPECT_TRUE(lab.tests_view.saw_prefix("Start move motor 2 by -", "white"));
}

TEST(SelfTests, TimeLimitsAndReachedSteps) {
    // A distance of 3 at speed 10 gives 0.6 s, twice 3/10. Both -30 at speed 10 and any distance
    // at speed 0 give 5 s.
    EXPECT_DOUBLE_EQ(SelfTestMachine::time_limit(3, 10).count(), 0.6);
    EXPECT_DOUBLE_EQ(SelfTestMachine::time_limit(-30, 10).count(), 5.0);
    EXPECT_DOUBLE_EQ(SelfTestMachine::time_limit(12, 0).count(), 5.0);
    // A step counts as reached at its target or beyond it in the target's direction: -12.5 for -12
    // counts, while -11.9 and 12 do not.
    EXPECT_TRUE(SelfTestMachine::reached(-12.0, -12));
    EXPECT_TRUE(SelfTestMachine::reached(-12.5, -12));
    EXPECT_FALSE(SelfTestMachine::reached(-11.9, -12));
    EXPECT_FALSE(SelfTestMachine::reached(12.0, -12));
    EXPECT_TRUE(SelfTestMachine::reached(3.1, 3));
}

}  // namespace
}  // namespace q58::goniometer
