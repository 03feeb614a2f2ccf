// The goniometer window's logic on virtual time with the in-process controller: the poll and
// check chains, each supervision rule, jogging, and the rules for targets, speeds and the
// custom zero.
#include <gtest/gtest.h>

#include <cmath>

#include "goniometer/window_rules.hpp"
#include "goniometer/window_supervisor.hpp"
#include "goniometer_test_support.hpp"

namespace q58::goniometer {
namespace {

using namespace std::chrono_literals;
using test::ManualScheduler;
using test::VirtualRig;
using Status = std::pair<std::string, std::string>;

using test::both;
using test::Lab;
using test::RecordingView;

// ---------------------------------------------------------------- chains

TEST(PollChain, OnePassEvery100msWithTheQueriesInOrder) {
    // Lab connects by default, unlike Lab({}, false) below.
    Lab lab;
    lab.run_for(50ms);
    lab.rig.controller->clear_received();
    // with the controller reachable, after_plug_in shows the connection, arms no check timer and
    // sets the next poll 100 ms out; the first pass's queries are answered during the 50 ms that
    // follow.
    lab.sup.after_plug_in();
    EXPECT_EQ(lab.view.connection, std::vector<bool>{true});
    EXPECT_FALSE(lab.timers.pending(kCheckTimer));
    EXPECT_EQ(lab.timers.due(kPollTimer) - lab.rig.clock->now(), 100ms);
    lab.run_for(50ms);
    // The first pass alone adds runtime1..3 after the three P commands; later passes send the same
    // queries without them.
    EXPECT_EQ(lab.sent(), (std::vector<std::string>{"P10", "P20", "P30", "runtime1", "runtime2", "runtime3", "P1", "PE",
                                                    "P2", "P3", "getSpeed1", "getSpeed2", "getSpeed3"}));
    EXPECT_EQ(lab.view.order, "chgs");

    lab.rig.controller->clear_received();
    lab.run_for(960ms);  // passes at 100, 200, ... 1000 ms
    // Eleven passes: the first from after_plug_in, then ten timed ones at 100 ms steps within 960
    // ms plus the 50 ms already run.
    EXPECT_EQ(lab.sup.passes(), 11);
    const auto sent = lab.sent();
    ASSERT_GE(sent.size(), 10u);
    EXPECT_EQ(
        std::vector<std::string>(sent.begin(), sent.begin() + 10),
        (std::vector<std::string>{"P10", "P20", "P30", "P1", "PE", "P2", "P3", "getSpeed1", "getSpeed2", "getSpeed3"}));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("runtime1")), 0);
    // 1100 ms more gives passes 12 to 22, and pass 22 is the 21st after the first, so runtime1
    // appears exactly once.
    lab.run_for(1100ms);  // the 21st pass after the first asks for the run hours again
    const auto later = lab.sent();
    EXPECT_EQ(std::count(later.begin(), later.end(), std::string("runtime1")), 1);
}

// connect_goniometr and read_goniometr_positions each run a pass at once and rearm the single poll
// timer 100 ms from now rather than adding a second chain.
TEST(PollChain, ExtraPassesFromConnectOrTheSequencerKeepOneChain) {
    Lab lab;
    lab.sup.after_plug_in();
    lab.run_for(1000ms);
    const int before = lab.sup.passes();
    lab.run_for(30ms);
    lab.sup.connect_goniometr();         // the Connect button
    lab.sup.read_goniometr_positions();  // the sequencer
    // Due 100 ms from now, not the 70 ms left on the old schedule, which shows the timer was
    // rearmed.
    EXPECT_EQ(lab.timers.due(kPollTimer) - lab.rig.clock->now(), 100ms);
    lab.run_for(1000ms);
    // Two immediate passes plus ten timed ones in the following 1000 ms; a second chain would
    // double the timed count.
    EXPECT_EQ(lab.sup.passes() - before, 2 + 10);
}

TEST(PollChain, WhileDisconnectedACheckEveryTwoSecondsAndNoPoll) {
    Lab lab({}, /*connect=*/false);
    lab.rig.bridge->unplug();
    lab.sup.after_plug_in();
    EXPECT_EQ(lab.view.connection, std::vector<bool>{false});
    lab.run_for(5000ms);
    // With the controller unplugged, checks run at 0, 2 and 4 s of the 5 s, and no pass runs.
    EXPECT_EQ(lab.timers.armed(kCheckTimer), 3);  // at 0, 2 and 4 s
    EXPECT_EQ(lab.sup.passes(), 0);
    EXPECT_FALSE(lab.timers.pending(kPollTimer));

    lab.rig.bridge->replug();
    lab.run_for(3500ms);  // the driver reopens within a second; the next check starts the poll
    EXPECT_EQ(lab.view.connection.back(), true);
    EXPECT_FALSE(lab.timers.pending(kCheckTimer));
    EXPECT_TRUE(lab.timers.pending(kPollTimer));
    EXPECT_GT(lab.sup.passes(), 0);

    // A lost controller stops the poll at its next pass; the checks start again.
    lab.rig.bridge->unplug();
    // The poll notices the loss within 1500 ms, drops its timer and hands back to the two-second
    // check.
    lab.run_for(1500ms);
    EXPECT_EQ(lab.view.connection.back(), false);
    EXPECT_FALSE(lab.timers.pending(kPollTimer));
    EXPECT_TRUE(lab.timers.pending(kCheckTimer));
}

// ---------------------------------------------------------------- supervision

TEST(Supervision, EncoderGuardStopsWhenItBeginsAndWhileGammaHeadsFurtherOut) {
    // The guard starts only when |encoder| exceeds 98: exactly ±98 passes, ±98.1 stops, on either
    // side.
    const std::pair<double, bool> edges[] = {{98.0, false}, {-98.0, false}, {98.1, true}, {-98.1, true}, {0.0, false}};
    for (const auto& [pe, stops] : edges) {
        Lab lab;
        lab.s().position_1_enkoder = pe;
        lab.sup.supervise();
        EXPECT_EQ(lab.took_stop(), stops) << pe;
        EXPECT_EQ(lab.view.statuses.size(), stops ? 1u : 0u) << pe;
    }
    // Encoder readings pass by pass, and whether the pass sends STOP: not again while γ
    // stands or comes back in, again when it heads further out or the guard begins anew.
    const std::pair<double, bool> passes[] = {{98.1, true},  {98.1, false}, {98.5, true}, {98.3, false},
                                              {98.3, false}, {97.0, false}, {98.2, true}, {-98.4, true}};
    // Traced: 98.1 starts the guard (STOP), 98.1 again stands (none), 98.5 heads out (STOP), 98.3
    // comes back (none), 98.3 stands, 97.0 is inside, 98.2 starts the guard anew (STOP), -98.4 on
    // the other side stops too.
    Lab lab;
    int beyond = 0;
    for (const auto& [pe, stops] : passes) {
        lab.s().position_1_enkoder = pe;
        lab.sup.supervise();
        EXPECT_EQ(lab.took_stop(), stops) << pe;
        // Counts passes with |encoder| above 98: seven of the eight, all but 97.0.
        beyond += std::fabs(pe) > 98;
    }
    // The status line says so on every pass beyond the guard.
    EXPECT_EQ(static_cast<int>(lab.view.statuses.size()), beyond);
    EXPECT_EQ(lab.view.statuses.back(), (Status{"Stopped y axis!!!", "orange"}));

    // A creep slower than the standstill step per pass adds up from the last STOP.
    const std::pair<double, bool> creep[] = {{98.100, true},  {98.105, false}, {98.109, false},
                                             {98.115, true},  {98.120, false}, {98.100, false},
                                             {98.108, false}, {98.111, true}};
    // From the STOP at 98.100, 98.105 and 98.109 stay within the step, 98.115 is 0.015 out and
    // stops; after γ backs to 98.100, 98.108 is 0.008 and 98.111 is 0.011 beyond that and stops.
    Lab crept;
    for (const auto& [pe, stops] : creep) {
        crept.s().position_1_enkoder = pe;
        crept.sup.supervise();
        EXPECT_EQ(crept.took_stop(), stops) << "creep to " << pe;
    }
}

// move_axis refuses only a γ step that pushes an encoder already beyond ±98 further out; a step
// back in, a zero step, an encoder at exactly 98, or one inside the guard (50 even with a 60 step)
// all go.
TEST(Supervision, EncoderGuardRefusesGammaMovesFurtherOutOnly) {
    struct Case {
        double encoder;
        double step;
        bool refused;
    };
    const Case cases[] = {{98.5, 1.0, true},    {98.5, -1.0, false}, {-98.5, -0.1, true}, {-98.5, 0.1, false},
                          {98.0, 1.0, false},   {50.0, 60.0, false}, {98.5, 0.0, false}};
    for (const auto& c : cases) {
        Lab lab;
        lab.s().position_1_enkoder = c.encoder;
        // Empties the queue so the snapshot afterwards holds only what move_axis queued.
        while (lab.rig.driver->command_queue().pop()) {
        }
        const bool sent = move_axis(*lab.rig.driver, kAxisGamma, c.step);
        EXPECT_EQ(sent, !c.refused) << c.encoder << " " << c.step;
        // A refused move queues nothing, and an accepted one queues something.
        EXPECT_EQ(lab.rig.driver->command_queue().snapshot().empty(), c.refused) << c.encoder << " " << c.step;
    }
    // C and Z are not guarded by the γ encoder.
    Lab lab;
    // Encoder 99 is beyond the γ guard, yet C and Z moves still go.
    lab.s().position_1_enkoder = 99.0;
    EXPECT_TRUE(move_axis(*lab.rig.driver, kAxisC, 1.0));
    EXPECT_TRUE(move_axis(*lab.rig.driver, kAxisZ, 1.0));
}

// The switch reads 0 with current and last equal; the first pass 1.6 s after the start notes it,
// and from then every pass sends STOP until 1.6 s later the homing finishes and unlocks.
TEST(Supervision, GammaHomingStopsForOneAndAHalfSecondsThenFinishes) {
    Lab lab;
    lab.s().position_1_wzg_kran = 12.0;
    lab.sup.do_bazowanie_1_goniometr();
    EXPECT_EQ(lab.view.homing, std::vector<HomedAxis>{HomedAxis::gamma});
    EXPECT_EQ(lab.view.logs, std::vector<std::string>{"Y Axis Calibration"});
    EXPECT_EQ(lab.view.statuses.back(), (Status{"Started y axis calibration...", "white"}));
    EXPECT_TRUE(lab.s().czy_kalibracja);

    lab.s().position_1_wzg_kran = 0.0;
    lab.s().position_1_wzg_kran_last = 0.0;
    // At 1.0 s no STOP yet: the switch is not acted on within 1.5 s of the start.
    lab.timers.advance(1000ms);
    lab.sup.supervise();
    EXPECT_FALSE(lab.took_stop());  // not before 1.5 s
    lab.timers.advance(600ms);
    int stops = 0;
    // Seventeen passes 100 ms apart span 1.6 s: homing is still on for passes 0 to 15 and ends on
    // pass 16.
    for (int pass = 0; pass <= 16; ++pass) {  // the pass that notes the switch, then 1.6 s of passes
        lab.sup.supervise();
        stops += lab.took_stop();
        EXPECT_EQ(lab.sup.czy_rozpoczeto_kalibracje, pass < 16) << pass;
        lab.timers.advance(100ms);
    }
    // Every one of the 17 passes sent STOP, the finishing one included.
    EXPECT_EQ(stops, 17);
    EXPECT_FALSE(lab.sup.czy_rozpoczeto_kalibracje);
    EXPECT_FALSE(lab.sup.czy_na_krancowce);
    EXPECT_EQ(lab.view.statuses.back(), (Status{"Finished y calibration.", "white"}));
    EXPECT_EQ(lab.rig.driver->command_queue().snapshot().back(), "Odblokuj");
}

// Each case starts a homing with all three axes standing still, changes one reading and runs one
// pass; abort_text, when set, is the status the abort must show.
TEST(Supervision, HomingAbortsWhenAnotherAxisMovesOrTheEncoderRunsAway) {
    struct Case {
        const char* name;
        std::function<void(GoniometerSupervisor&)> start;
        std::function<void(GoniometerStatus&)> change;
        const char* abort_text;  // nullptr: goes on
    };
    const char* y = "Stopped y calibration!!! Try again.";
    const char* z = "Stopped Z calibration!!! Try again.";
    const char* c = "Stopped C calibration!!! Try again.";
    auto gamma = [](GoniometerSupervisor& s) { s.do_bazowanie_1_goniometr(); };
    auto bench = [](GoniometerSupervisor& s) { s.do_bazowanie_2_goniometr(); };
    auto c_axis = [](GoniometerSupervisor& s) { s.do_bazowanie_3_goniometr(); };
    const Case cases[] = {
        {"y encoder 95.5", gamma, [](auto& s) { s.position_1_enkoder = 95.5; }, y},
        {"y encoder 95", gamma, [](auto& s) { s.position_1_enkoder = 95.0; }, nullptr},
        {"y with Z moving", gamma, [](auto& s) { s.position_2_wzg_kran = -3.0; }, y},
        {"y with C moving", gamma, [](auto& s) { s.position_3_wzg_kran_last = 1.0; }, y},
        {"Z at -130.5", bench, [](auto& s) { both(s.position_2_wzg_kran, s.position_2_wzg_kran_last, -130.5); }, z},
        {"Z at -130", bench, [](auto& s) { both(s.position_2_wzg_kran, s.position_2_wzg_kran_last, -130.0); }, nullptr},
        {"Z with γ moving", bench, [](auto& s) { s.position_1_wzg_kran = 2.0; }, z},
        {"Z with C moving", bench, [](auto& s) { s.position_3_wzg_kran = 2.0; }, z},
        {"C with γ moving", c_axis, [](auto& s) { s.position_1_wzg_kran_last = 2.0; }, c},
        {"C with Z moving", c_axis, [](auto& s) { s.position_2_wzg_kran = 2.0; }, c},
        {"C with encoder 97", c_axis, [](auto& s) { s.position_1_enkoder = 97.0; }, nullptr},
    };
    for (const auto& cs : cases) {
        Lab lab;
        // Current and last readings are set equal, so no axis counts as moving; a case that later
        // makes them differ makes that axis move.
        both(lab.s().position_1_wzg_kran, lab.s().position_1_wzg_kran_last, 5.0);
        both(lab.s().position_2_wzg_kran, lab.s().position_2_wzg_kran_last, -50.0);
        both(lab.s().position_3_wzg_kran, lab.s().position_3_wzg_kran_last, 20.0);
        // Encoder 95.5 aborts γ homing while 95 does not; Z at -130.5 aborts Z homing while -130
        // does not; any other axis moving aborts each homing, while encoder 97 leaves C homing
        // running.
        cs.start(lab.sup);
        ASSERT_TRUE(lab.sup.czy_rozpoczeto_kalibracje) << cs.name;
        cs.change(lab.s());
        lab.sup.supervise();
        if (cs.abort_text) {
            EXPECT_EQ(lab.view.statuses.back(), (Status{cs.abort_text, "orange"})) << cs.name;
            EXPECT_FALSE(lab.sup.czy_rozpoczeto_kalibracje) << cs.name;
            EXPECT_FALSE(lab.s().czy_kalibracja) << cs.name;
            EXPECT_TRUE(lab.took_stop()) << cs.name;
            // An abort also sends STOP, clears both homing flags and enables the window's controls
            // once.
            EXPECT_EQ(lab.view.enabled, 1) << cs.name;
        } else {
            EXPECT_TRUE(lab.sup.czy_rozpoczeto_kalibracje) << cs.name;
            EXPECT_FALSE(lab.took_stop()) << cs.name;
        }
    }
}

// Z (bench) and C each sit at 0 from the start: 1.4 s later the homing still runs, at 1.6 s it has
// finished, unlocked and sent no STOP.
TEST(Supervision, ZAndCFinishAtTheirZeroAfterOneAndAHalfSeconds) {
    for (const bool bench : {true, false}) {
        Lab lab;
        auto& s = lab.s();
        both(s.position_2_wzg_kran, s.position_2_wzg_kran_last, -40.0);
        both(s.position_3_wzg_kran, s.position_3_wzg_kran_last, 30.0);
        bench ? lab.sup.do_bazowanie_2_goniometr() : lab.sup.do_bazowanie_3_goniometr();
        (bench ? s.position_2_wzg_kran : s.position_3_wzg_kran) = 0.0;
        (bench ? s.position_2_wzg_kran_last : s.position_3_wzg_kran_last) = 0.0;
        lab.timers.advance(1400ms);
        lab.sup.supervise();
        EXPECT_TRUE(lab.sup.czy_rozpoczeto_kalibracje);
        lab.timers.advance(200ms);
        lab.sup.supervise();
        EXPECT_FALSE(lab.sup.czy_rozpoczeto_kalibracje);
        const Status finished =
            bench ? Status{"Finished Z calibration.", "white"} : Status{"Finished C calibration.", "darkgreen"};
        EXPECT_EQ(lab.view.statuses.back(), finished);
        // The bench's flag is cleared here; C's waits for the controller's event.
        EXPECT_EQ(s.czy_kalibracja.load(), !bench);
        EXPECT_EQ(lab.rig.driver->command_queue().snapshot().back(), "Odblokuj");
        EXPECT_FALSE(lab.took_stop());
    }
}

// With the latch set, homing does not start and the supervisor shows no status of its own.
TEST(Supervision, LatchStopsWhenSetAndWhileAnAxisMovesAndBlocksHoming) {
    Lab lab;
    lab.s().czy_grzyb = true;
    lab.sup.do_bazowanie_1_goniometr();
    EXPECT_FALSE(lab.sup.czy_rozpoczeto_kalibracje);
    EXPECT_TRUE(lab.view.homing.empty());
    lab.sup.supervise();
    // The first pass with the latch set sends STOP; while nothing moves the next ones do not.
    EXPECT_TRUE(lab.took_stop());
    for (int pass = 0; pass < 3; ++pass) {  // nothing moves: no STOP flood
        lab.sup.supervise();
        EXPECT_FALSE(lab.took_stop());
    }
    lab.s().position_3_wzg_kran = 4.0;  // C still turns
    // A moving axis (C's current no longer equal to its last) brings one STOP; the next pass, with
    // C now still, sends none.
    lab.sup.supervise();
    EXPECT_TRUE(lab.took_stop());
    lab.sup.supervise();
    EXPECT_FALSE(lab.took_stop());
    // Z creeping by less than the standstill step a pass is stopped once it has added up.
    const std::pair<double, bool> creep[] = {{0.004, false}, {0.008, false}, {0.012, true}, {0.016, false}};
    for (const auto& [z, stops] : creep) {
        lab.s().position_2_wzg_kran = z;
        lab.sup.supervise();
        EXPECT_EQ(lab.took_stop(), stops) << "Z crept to " << z;
    }
    EXPECT_TRUE(lab.view.statuses.empty());  // the driver shows its own text
    // Released and set again: STOP at once.
    lab.s().czy_grzyb = false;
    // One pass with the latch released, so setting it again counts as a new latch and sends STOP
    // without any movement.
    lab.sup.supervise();
    lab.s().czy_grzyb = true;
    lab.sup.supervise();
    EXPECT_TRUE(lab.took_stop());

    // A latch set during a running homing aborts it and clears both homing flags on the next pass.
    lab.s().czy_grzyb = false;
    lab.sup.do_bazowanie_1_goniometr();
    lab.s().czy_grzyb = true;
    lab.sup.supervise();
    EXPECT_FALSE(lab.sup.czy_rozpoczeto_kalibracje);
    EXPECT_FALSE(lab.s().czy_kalibracja);
}

TEST(Supervision, AnEndedHomingLeavesNoLimitSwitchStateForTheNext) {
    Lab lab;
    // A C homing whose end event clears the driver's flag: the pass notes the end of homing.
    lab.sup.do_bazowanie_3_goniometr();
    // Clearing the driver's flag stands for the end event; the next pass records the limit-switch
    // state that stop_motor must then drop.
    lab.s().czy_kalibracja = false;
    lab.sup.read_goniometr_positions();
    EXPECT_TRUE(lab.sup.czy_na_krancowce);
    lab.sup.stop_motor();
    EXPECT_FALSE(lab.sup.czy_na_krancowce);
    EXPECT_EQ(lab.view.statuses.back(), (Status{"STOPED all motors!!", "orange"}));

    // A γ homing far from its switch then does not report "Finished" 1.5 s after its start.
    lab.took_stop();
    // γ at 40 with current and last equal: standing still far from the switch.
    both(lab.s().position_1_wzg_kran, lab.s().position_1_wzg_kran_last, 40.0);
    lab.sup.do_bazowanie_1_goniometr();
    // Two seconds of passes, past 1.5 s: with no switch state left over, the homing neither stops
    // nor reports finished.
    for (int pass = 0; pass < 20; ++pass) {
        lab.timers.advance(100ms);
        lab.sup.supervise();
        EXPECT_FALSE(lab.took_stop());
    }
    EXPECT_TRUE(lab.sup.czy_rozpoczeto_kalibracje);
    EXPECT_NE(lab.view.statuses.back().first, "Finished y calibration.");
}

TEST(Supervision, StopAndUnlockEndTheSupervision) {
    Lab lab;
    // Unlocking during Z homing ends it, clears the driver's flag, reports "Safety OK!" and queues
    // the unlock.
    lab.sup.do_bazowanie_2_goniometr();
    lab.sup.do_odblokuj_goniometr();
    EXPECT_FALSE(lab.sup.czy_rozpoczeto_kalibracje);
    EXPECT_FALSE(lab.s().czy_kalibracja);
    EXPECT_EQ(lab.view.statuses.back(), (Status{"Safety OK!", "white"}));
    EXPECT_EQ(lab.rig.driver->command_queue().snapshot().back(), "Odblokuj");

    Lab off({}, /*connect=*/false);
    // Without a controller, unlock does nothing, not even a status, while stop_motor still updates
    // the status and controls.
    off.sup.do_odblokuj_goniometr();
    EXPECT_TRUE(off.view.statuses.empty());
    off.sup.stop_motor();  // the window's part runs without the controller too
    EXPECT_EQ(off.view.statuses.back(), (Status{"STOPED all motors!!", "orange"}));
    EXPECT_EQ(off.view.enabled, 1);
}

TEST(Supervision, FullGammaHomingAgainstTheController) {
    goniometer_emulator::ControllerOptions o;
    // The emulated controller starts with γ at 15, so γ homing runs the full path to its switch
    // and back to 0 within the six seconds.
    o.position = {15.0, -50.0, 0.0};
    Lab lab(o);
    lab.sup.after_plug_in();
    lab.run_for(1500ms);
    lab.sup.do_bazowanie_1_goniometr();
    lab.run_for(6000ms);
    EXPECT_FALSE(lab.sup.czy_rozpoczeto_kalibracje);
    EXPECT_EQ(lab.view.statuses.back(), (Status{"Finished y calibration.", "white"}));
    EXPECT_EQ(lab.rig.controller->positions().gamma, 0.0);
    EXPECT_FALSE(lab.s().czy_kalibracja);
}

// ---------------------------------------------------------------- jogging

TEST(Jogging, TapsStepOnceAndHoldsRepeatUntilTheRelease) {
    struct Case {
        int axis;
        int sign;
        double k;
        const char* step;
        int steps_in_a_second;
    };
    // A 0.1 tap queues a single step; a held 1.0 repeats for 999 ms: 34 steps for C means a repeat
    // about every 30 ms, 10 for γ and Z one every 100 ms.
    const Case cases[] = {
        {kAxisC, 1, 0.1, "L 0.1", 1},    {kAxisC, -1, 0.1, "L -0.1", 1}, {kAxisC, 1, 1, "L 1.0", 34},
        {kAxisGamma, 1, 1, "M 1.0", 10}, {kAxisZ, -1, 1, "N -1.0", 10},  {kAxisGamma, -1, 0.1, "M -0.1", 1},
    };
    for (const auto& c : cases) {
        Lab lab;
        // Clears the queue so only the jog's own commands are counted.
        lab.rig.driver->command_queue().purge_selected_duplicates();
        while (lab.rig.driver->command_queue().pop()) {
        }
        lab.jog.press(c.axis, c.sign, c.k, [] { return true; });
        lab.timers.advance(999ms);
        lab.jog.release();
        // The 500 ms after release add nothing: the queue holds the three speed settings first,
        // then exactly the steps.
        lab.timers.advance(500ms);
        const auto q = lab.rig.driver->command_queue().snapshot();
        ASSERT_GE(q.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(q.begin(), q.begin() + 3),
                  (std::vector<std::string>{"speed1 10", "speed2 50", "speed3 50"}));
        EXPECT_EQ(std::count(q.begin(), q.end(), std::string(c.step)), c.steps_in_a_second) << c.step;
        EXPECT_EQ(q.size(), 3u + c.steps_in_a_second) << c.step;
    }
}

TEST(Jogging, ALostReleaseOrAStalledRepeatEndsTheJog) {
    Lab lab;
    bool held = true;
    // The predicate is asked at each repeat; once it returns false the jog ends as if released.
    lab.jog.press(kAxisGamma, 1, 1, [&] { return held; });
    lab.timers.advance(250ms);
    held = false;  // the release never reaches the handler
    lab.timers.advance(1000ms);
    auto q = lab.rig.driver->command_queue().snapshot();
    // Steps at 0, 100 and 200 ms; the 300 ms repeat finds the button no longer held.
    EXPECT_EQ(std::count(q.begin(), q.end(), std::string("M 1.0")), 3);
    EXPECT_TRUE(lab.jog.czy_release());

    // A repeat that comes far too late (the GUI thread stalled) does not move.
    Lab stalled;
    stalled.jog.press(kAxisC, 1, 1, [] { return true; });
    // The clock passes kDeadMan with no timer firing, then a late repeat fires: it sends no step
    // and ends the jog, leaving only the press's step.
    stalled.rig.clock->advance(Jog::kDeadMan + 50ms);
    stalled.timers.advance(1ms);
    q = stalled.rig.driver->command_queue().snapshot();
    EXPECT_EQ(std::count(q.begin(), q.end(), std::string("L 1.0")), 1);
    EXPECT_TRUE(stalled.jog.czy_release());
}

// ---------------------------------------------------------------- rules

TEST(WindowRules, TypedTargetsWithinTheirRanges) {
    GoniometerStatus s;
    // C's custom zero at global -100 and γ's at global 2 shift their typed ranges; Z's range stays
    // -130 to 0.
    s.position_3_wzg_kran = -100;  // custom zero of C at global -100
    s.position_3_custom = 0;
    s.position_1_wzg_kran = 2;  // custom zero of γ at global 2
    s.position_1_custom = 0;
    EXPECT_EQ(custom_target_range(s, kAxisC), (Range{-100, 300}));
    EXPECT_EQ(custom_target_range(s, kAxisGamma), (Range{-95, 91}));
    EXPECT_EQ(custom_target_range(s, kAxisZ), (Range{-130, 0}));
    EXPECT_EQ(global_entry_range(s, kAxisGamma), (Range{-103, 103}));

    struct Case {
        const char* text;
        Range range;
        bool accepted;
        double target;
    };
    const Range c_custom{-100, 300}, gamma_global{-103, 103}, z_global{-130, 0};
    // decide_target accepts a number within the inclusive range, ignoring spaces; text that is
    // empty, not a number, nan or uses a decimal comma, or lies outside, is refused and keeps the
    // fallback 7.
    const Case cases[] = {
        {"300", c_custom, true, 300},     {"-100", c_custom, true, -100},   {"-150", c_custom, false, 7},
        {" 12.5 ", c_custom, true, 12.5}, {"abc", c_custom, false, 7},      {"", c_custom, false, 7},
        {"nan", c_custom, false, 7},      {"103", gamma_global, true, 103}, {"103.5", gamma_global, false, 7},
        {"5", z_global, false, 7},        {"-130", z_global, true, -130},   {"1,5", z_global, false, 7},
    };
    for (const auto& c : cases) {
        const auto d = decide_target(c.text, 7, c.range);
        EXPECT_EQ(d.accepted, c.accepted) << c.text;
        EXPECT_EQ(d.target, c.target) << c.text;
    }
}

TEST(WindowRules, TypedSpeedsExcludeBothBounds) {
    // Typed speeds must lie strictly between 0.1 and 100; lid_speed takes only a positive number.
    const std::pair<const char*, bool> cases[] = {{"0.1", false}, {"100", false}, {"0.11", true},
                                                  {"99.9", true}, {"0.5", true},  {"x", false}};
    for (const auto& [text, ok] : cases) EXPECT_EQ(decide_speed(text, 3).accepted, ok) << text;
    EXPECT_EQ(lid_speed("0.255"), 0.255);
    EXPECT_FALSE(lid_speed("0"));
    EXPECT_FALSE(lid_speed("-1"));
    EXPECT_FALSE(lid_speed(""));
}

TEST(WindowRules, CustomZeroOnlyNearTheGlobalZeros) {
    struct Case {
        double gamma, c;
        const char* refusal;
    };
    const char* y = "Not possible due to exceeding the adjustment range for the y-axis.";
    const char* c = "Not possible due to exceeding the adjustment range for the C-axis.";
    // A custom zero needs |γ| of at most 3 and C from -110 up to below 10; γ is checked first, so
    // (3.01, 50) reports the y refusal.
    const Case cases[] = {
        {3, -110, nullptr}, {-3, 9.99, nullptr}, {3, 10, c}, {0, -110.01, c}, {3.01, 0, y}, {3.01, 50, y},
    };
    for (const auto& cs : cases) {
        GoniometerStatus s;
        s.position_1_wzg_kran = cs.gamma;
        s.position_3_wzg_kran = cs.c;
        const auto r = custom_zero_refusal(s);
        EXPECT_EQ(r.has_value(), cs.refusal != nullptr) << cs.gamma << " " << cs.c;
        if (r && cs.refusal) {
            EXPECT_EQ(*r, cs.refusal);
        }
    }
    // γ at -3.5 warns; C at 10 does not warn though it is refused above, while -110.5 does.
    GoniometerStatus s;
    s.position_1_wzg_kran = -3.5;
    s.position_3_wzg_kran = 10;
    EXPECT_TRUE(gamma_custom_warning(s));
    EXPECT_FALSE(c_custom_warning(s));
    s.position_3_wzg_kran = -110.5;
    EXPECT_TRUE(c_custom_warning(s));
}

TEST(WindowRules, RunHoursAndEntryHold) {
    // 15000 hours gives 0.5, so 30000 fills the bar; 45000.7 is capped at 1.0 and a negative count
    // gives 0.
    EXPECT_EQ(run_hours_fraction(45000.7), 1.0);
    EXPECT_EQ(run_hours_fraction(15000), 0.5);
    EXPECT_EQ(run_hours_fraction(-1), 0.0);
    // The label drops the fraction: 45000.7 shows as 45000.
    EXPECT_EQ(run_hours_label("γ [h]: ", 45000.7), "γ [h]: 45000");
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    struct Case {
        bool keypad_bound, focused;
        std::chrono::milliseconds since_touch;  // negative: the typed value was taken
        bool follows;
    };
    // The entry follows the driver unless the keypad is on it, or it is focused and was touched at
    // most 15 s ago (15000 ms still holds, 15001 does not); a taken value (no touch time) follows
    // at once.
    const Case cases[] = {
        {false, false, 0ms, true},      // nobody types into it
        {false, true, 15000ms, false},  // focused, touched within the hold
        {false, true, 15001ms, true},   // the hold is over
        {true, true, 60000ms, false},   // the keypad is open on it, however long
        {true, false, 60000ms, false},
        {false, true, -1ms, true},      // the value was taken: follows at once
    };
    for (const auto& c : cases) {
        // A negative since_touch stands for no touch time, and the clock is then read at t0.
        const auto touch = c.since_touch < 0ms ? std::nullopt : std::optional(t0);
        EXPECT_EQ(entry_follows_driver(c.keypad_bound, c.focused, t0 + std::max(c.since_touch, 0ms), touch), c.follows)
            << c.keypad_bound << c.focused << c.since_touch.count();
    }
}

}  // namespace
}  // namespace q58::goniometer
