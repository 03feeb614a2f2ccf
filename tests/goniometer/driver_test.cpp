// The driver on virtual time against the in-process controller: what each operation queues,
// the speed ranges, discovery, STOP ahead of the queue, the start-up queries, reconnection
// and the bounds on what the controller can make the driver hold.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>

#include "goniometer/goniometer_driver.hpp"
#include "goniometer/port_discovery.hpp"
#include "goniometer_test_support.hpp"

namespace q58::goniometer {
namespace {

using namespace std::chrono_literals;
using test::VirtualRig;

std::vector<std::string> queued_by(new_goniometr& d, const std::function<void(new_goniometr&)>& op) {
    const auto before = d.command_queue().snapshot();
    op(d);
    const auto after = d.command_queue().snapshot();
    return {after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end()};
}

struct OpCase {
    const char* name;
    std::function<void(new_goniometr&)> op;
    std::vector<std::string> queued;
};

TEST(DriverOperations, EachQueuesItsCommandWhileConnected) {
    const OpCase cases[] = {
        {"P1", [](auto& d) { d.get_position_1(); }, {"P1"}},
        {"P2", [](auto& d) { d.get_position_2(); }, {"P2"}},
        {"P3", [](auto& d) { d.get_position_3(); }, {"P3"}},
        {"P10", [](auto& d) { d.get_position_01(); }, {"P10"}},
        {"P20", [](auto& d) { d.get_position_02(); }, {"P20"}},
        {"P30", [](auto& d) { d.get_position_03(); }, {"P30"}},
        {"PE", [](auto& d) { d.get_position_enkoder(); }, {"PE"}},
        {"speeds",
         [](auto& d) { d.get_speed_1(), d.get_speed_2(), d.get_speed_3(); },
         {"getSpeed1", "getSpeed2", "getSpeed3"}},
        {"hours",
         [](auto& d) { d.get_time_ax_1(), d.get_time_ax_2(), d.get_time_ax_3(); },
         {"runtime1", "runtime2", "runtime3"}},
        {"limits",
         [](auto& d) { d.get_limits_1(), d.get_limits_2(), d.get_limits_3(); },
         {"limits1", "limits2", "limits3"}},
        {"LS1", [](auto& d) { d.read_krancowka(); }, {"LS1"}},
        {"M real", [](auto& d) { d.obrot_w_poziom(1.0); }, {"M 1.0"}},
        {"M int", [](auto& d) { d.obrot_w_poziom(-12); }, {"M -12"}},
        {"N", [](auto& d) { d.przesuniecie_w_poziom(0.25); }, {"N 0.25"}},
        {"L", [](auto& d) { d.obrot_w_pion(-4.1); }, {"L -4.1"}},
        {"LIVE", [](auto& d) { d.start_live(-90); }, {"LIVE-90"}},
        {"LIVE real", [](auto& d) { d.start_live(12.5); }, {"LIVE12.5"}},
        {"zeros",
         [](auto& d) { d.go_to_zero_custom_1(), d.go_to_zero_custom_3(), d.go_to_zero_custom_all(); },
         {"H2", "G2", "T"}},
        {"custom zero",
         [](auto& d) { d.set_new_custom_0_1(), d.set_new_custom_0_2(), d.set_new_custom_0_3(); },
         {"A", "S", "D"}},
        {"unlock", [](auto& d) { d.odblokuj(); }, {"Odblokuj"}},
        {"speed1 int", [](auto& d) { d.set_speed_1(10); }, {"speed1 10"}},
        {"speed1 low end", [](auto& d) { d.set_speed_1(0.05); }, {"speed1 0.05"}},
        {"speed1 high end", [](auto& d) { d.set_speed_1(20.0); }, {"speed1 20.0"}},
        {"speed2", [](auto& d) { d.set_speed_2(50); }, {"speed2 50"}},
        {"speed3", [](auto& d) { d.set_speed_3(0.1); }, {"speed3 0.1"}},
        // Z and C are not bounded here: a LID run turns C at 75 °/s.
        {"speed3 of a LID run", [](auto& d) { d.set_speed_3(75); }, {"speed3 75"}},
        {"speed2 beyond the sliders", [](auto& d) { d.set_speed_2(99.9); }, {"speed2 99.9"}},
    };
    for (const auto& c : cases) {
        VirtualRig rig;
        ASSERT_TRUE(rig.driver->czy_connected());
        EXPECT_EQ(queued_by(*rig.driver, c.op), c.queued) << c.name;
        VirtualRig off({}, /*connect=*/false);
        EXPECT_TRUE(queued_by(*off.driver, c.op).empty()) << c.name;
    }
}

TEST(DriverOperations, GammaSpeedsOutsideTheirRangeSendNothingAndSaySo) {
    struct Case {
        std::function<void(new_goniometr&, double)> op;
        double value;
        const char* message;
    };
    const Case cases[] = {
        {[](auto& d, double v) { d.set_speed_1(v); }, 0.04, " Incorrect speed for y axis!"},
        {[](auto& d, double v) { d.set_speed_1(v); }, 20.01, " Incorrect speed for y axis!"},
        {[](auto& d, double v) { d.set_speed_1(v); }, std::nan(""), " Incorrect speed for y axis!"},
    };
    for (const auto& c : cases) {
        VirtualRig rig;
        EXPECT_TRUE(queued_by(*rig.driver, [&](auto& d) { c.op(d, c.value); }).empty()) << c.message << c.value;
        const auto statuses = rig.host.status_list();
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0], (std::pair<std::string, std::string>{c.message, "orange"}));
    }
}

TEST(DriverOperations, HomingStartsOnceAndBlocksGammaMoves) {
    VirtualRig rig;
    auto& d = *rig.driver;
    EXPECT_EQ(queued_by(d, [](auto& d) { d.go_to_bazowanie_3(); }), std::vector<std::string>{"G"});
    EXPECT_TRUE(d.status.czy_kalibracja);
    EXPECT_TRUE(queued_by(d, [](auto& d) { d.go_to_bazowanie_1(), d.go_to_bazowanie_2(); }).empty());
    EXPECT_TRUE(queued_by(d, [](auto& d) { d.obrot_w_poziom(1.0); }).empty());
    EXPECT_EQ(queued_by(d, [](auto& d) { d.obrot_w_pion(1.0), d.przesuniecie_w_poziom(1.0); }),
              (std::vector<std::string>{"L 1.0", "N 1.0"}));
    EXPECT_EQ(rig.host.status_list().front(),
              (std::pair<std::string, std::string>{"Start C axis calibration", "white"}));
}

TEST(DriverLink, StopIsWrittenTwiceAheadOfQueuedMoves) {
    VirtualRig rig;
    rig.run_for(50ms);
    rig.controller->clear_received();
    auto& d = *rig.driver;
    d.obrot_w_poziom(1.0);
    d.obrot_w_pion(2.0);
    d.stop_motor();
    rig.run_for(20ms);
    EXPECT_EQ(rig.controller->received(), (std::vector<std::string>{"STOP", "STOP", "M 1.0", "L 2.0"}));
    EXPECT_FALSE(d.status.czy_do_stop);
}

// The program's end stops whatever the controller was told: a live sweep (its stream no longer
// read) or a long move. The end of the driver itself writes STOP before the port closes, so the
// arm stands still also when nothing stopped it before: 1 s and 5 s later it has not moved.
TEST(DriverLink, TheProgramsEndLeavesTheArmStandingStill) {
    const struct {
        const char* what;
        bool live;
        bool stopped_first;  // stop_for_program_end before the driver goes
    } cases[] = {{"live sweep, stopped, then the driver's end", true, true},
                 {"live sweep, the driver's end alone", true, false},
                 {"move, the driver's end alone", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualRig rig;
        rig.run_for(30ms);
        auto& d = *rig.driver;
        if (c.live)
            d.start_live(170);
        else
            d.obrot_w_poziom(170);
        d.get_position_01();  // waits in the queue behind the move
        rig.run_for(2s);
        ASSERT_TRUE(rig.controller->positions().moving[0]);
        rig.controller->clear_received();
        if (c.stopped_first) {
            d.obrot_w_pion(10);  // a move still queued is dropped
            d.stop_for_program_end();
            EXPECT_FALSE(d.status.czy_live_p10);
            rig.run_for(20ms);
            EXPECT_EQ(rig.controller->received(), (std::vector<std::string>{"STOP", "STOP"}));
            EXPECT_FALSE(rig.controller->positions().moving[0]);
        }
        rig.driver.reset();
        const auto received = rig.controller->received();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back(), "STOP");
        const double stood = rig.controller->positions().gamma;
        for (const auto later : {1s, 4s}) {
            rig.clock->advance(later);
            EXPECT_FALSE(rig.controller->positions().moving[0]);
            EXPECT_DOUBLE_EQ(rig.controller->positions().gamma, stood);
        }
        EXPECT_LT(stood, 100.0);
    }
}

TEST(DriverLink, ConnectAsksForRunHoursAndAReopenForEverything) {
    VirtualRig rig;
    rig.run_for(30ms);
    EXPECT_EQ(rig.controller->received(), (std::vector<std::string>{"runtime1", "runtime2", "runtime3"}));
    EXPECT_DOUBLE_EQ(rig.driver->status.time_ax_3, 2345.75);

    rig.controller->clear_received();
    rig.bridge->unplug();
    rig.driver->get_position_1();
    rig.run_for(20ms);  // the write fails, the port is closed and nothing is found
    EXPECT_FALSE(rig.driver->czy_connected());
    EXPECT_FALSE(rig.driver->port_open());
    rig.run_for(3s);  // attempts a second apart, while unplugged
    const int attempts = rig.driver->reconnects();
    EXPECT_GE(attempts, 3);
    EXPECT_LE(attempts, 5);
    EXPECT_TRUE(rig.driver->command_queue().empty());  // commands given while unplugged are dropped

    rig.bridge->replug();
    rig.run_for(1500ms);
    EXPECT_TRUE(rig.driver->czy_connected());
    EXPECT_EQ(rig.controller->received(),
              (std::vector<std::string>{"limits1", "limits2", "limits3", "runtime1", "runtime2", "runtime3", "P10",
                                        "P20", "P30", "P1", "P2", "P3"}));
    // The replugged controller's start-up events reach the log.
    const auto logs = rig.logs();
    EXPECT_NE(std::find(logs.begin(), logs.end(), "[GONIO-LOG] Potwierdzenie zakończenia setupu"), logs.end());
}

TEST(DriverLink, QueuedCommandsSurviveALostLink) {
    VirtualRig rig;
    rig.run_for(30ms);
    rig.controller->clear_received();
    rig.controller->set_faults({.silent = true});
    rig.driver->przesuniecie_w_poziom(-5);
    rig.driver->obrot_w_pion(3);
    rig.bridge->unplug();
    rig.run_for(5ms);  // the first write fails: that command is lost, the other stays queued
    rig.bridge->replug();
    rig.run_for(1500ms);
    const auto got = rig.controller->received();
    EXPECT_NE(std::find(got.begin(), got.end(), "L 3"), got.end());
}

TEST(Discovery, MatchesTheControllersBridgesOnly) {
    using device::PortInfo;
    auto port = [](std::string dev, int vid, int pid, std::optional<std::string> serial) {
        PortInfo p;
        p.device = std::move(dev);
        p.vid = vid;
        p.pid = pid;
        p.serial_number = std::move(serial);
        return p;
    };
    const std::vector<std::string> units{"GON2024A17"};
    struct Case {
        PortInfo p;
        bool match;
    };
    const Case cases[] = {
        {port("a", 0x10C4, 0xEA60, "0001"), true},  {port("a", 0x10C4, 0xEA60, "AB0001CD"), true},
        {port("a", 0x10C4, 0xEA60, "0002"), false}, {port("a", 0x10C4, 0xEA60, std::nullopt), false},
        {port("a", 0x10C4, 0xEA61, "0001"), false}, {port("a", 0x1A86, 0x55D3, "xxGON2024A17"), true},
        {port("a", 0x1A86, 0x55D3, "0001"), false}, {port("a", 0x1A86, 0x55D3, std::nullopt), false},
        {port("a", 0x1B85, 0x0001, "0001"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_goniometer_port(c.p, units), c.match) << c.p.vid << " " << c.p.serial_number.value_or("-");
    }
    // An empty entry in the settings never matches every WCH bridge.
    EXPECT_FALSE(is_goniometer_port(port("a", 0x1A86, 0x55D3, "ANY"), {""}));
    // Several matches: the last one in enumeration order.
    EXPECT_EQ(find_goniometer_port({port("first", 0x10C4, 0xEA60, "0001"), port("x", 1, 2, "0001"),
                                    port("second", 0x1A86, 0x55D3, "GON2024A17")},
                                   units),
              "second");
    EXPECT_FALSE(find_goniometer_port({port("x", 1, 2, "0001")}, units));
}

TEST(Discovery, DriverTakesTheLastMatchingPortAndWithoutOneStaysUnconnected) {
    VirtualRig rig({}, /*connect=*/false);
    device::PortInfo other;
    other.device = "/dev/ttyUSB9";
    other.vid = 0x10C4;
    other.pid = 0xEA60;
    rig.ports->add_port(other);  // no serial number: skipped
    rig.driver->check_goniometr_plug_in();
    EXPECT_TRUE(rig.driver->czy_plug_in);
    EXPECT_EQ(rig.driver->esp32_port(), "emulated-goniometer");

    rig.bridge->unplug();
    rig.driver->connect();  // the communication thread looks at its next pass
    rig.driver->communication_pass();
    EXPECT_FALSE(rig.driver->czy_plug_in);
    EXPECT_FALSE(rig.driver->port_open());
    EXPECT_FALSE(rig.driver->czy_connected());
}

TEST(DriverBounds, ALineWithoutAnEndIsCutAndSkipped) {
    VirtualRig rig;
    rig.run_for(30ms);
    rig.driver->take_notices();
    rig.controller->inject(std::string(1'000'000, 'x'));
    rig.controller->inject("\n[log99]\n");
    rig.run_for(2s);
    EXPECT_EQ(rig.logs(), (std::vector<std::string>{"[GONIO-LOG] Nieznany log: log99"}));
    EXPECT_TRUE(rig.driver->czy_connected());
}

TEST(DriverBounds, AFloodOfEventsIsHeldToABoundedOutbox) {
    VirtualRig rig;
    rig.run_for(30ms);
    rig.driver->take_notices();
    std::string flood;
    for (int i = 0; i < 5000; ++i) flood += "[log36]\n";
    rig.controller->inject(flood);
    rig.run_for(6s);
    const auto notices = rig.driver->take_notices();
    EXPECT_LE(notices.size(), 2001u);
    EXPECT_GE(notices.size(), 1999u);
    // After the reader drained the box, new lines arrive again with a note of the dropped ones.
    rig.controller->inject("[log30]\n");
    rig.run_for(10ms);
    const auto after = rig.logs();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[0].find("dropped"), std::string::npos);
    EXPECT_EQ(after[1], "[GONIO-LOG] System odblokowany");
    EXPECT_GE(rig.host.wakeups.load(), 2);
}

TEST(DriverStatus, ValuesShowAsIntegersUntilTheControllerAnswers) {
    VirtualRig rig;
    auto& s = rig.driver->status;
    EXPECT_EQ(s.speed_1.text(), "50");
    EXPECT_EQ(s.speed_2.text(), "2");
    EXPECT_EQ(s.position_1_wzg_kran.text(), "0");
    rig.driver->get_speed_1();
    rig.driver->get_position_1();
    rig.run_for(30ms);
    EXPECT_EQ(s.speed_1.text(), "10.0");
    EXPECT_EQ(s.position_1_wzg_kran.text(), "0.0");
}

}  // namespace
}  // namespace q58::goniometer

namespace q58::goniometer {
namespace {

// How often a notice of this text was handed to the window, as a log line and as a status text.
std::pair<int, int> notices_of(std::vector<Notice> notices, const std::string& text, const std::string& colour) {
    int logs = 0, statuses = 0;
    for (const auto& n : notices) {
        if (n.text != text) continue;
        if (n.kind == Notice::Kind::log) ++logs;
        if (n.kind == Notice::Kind::status && n.colour == colour) ++statuses;
    }
    return {logs, statuses};
}

// A reply's value and its time stamps, written by the communication thread while another thread
// reads them: a stamp is never seen with the value before its reply, and a reading holds the
// value and stamps of one reply.
TEST(DriverStatus, AReplysStampIsNeverSeenWithAnOlderValue) {
    Reported r{0};
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    constexpr int kReplies = 300000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= kReplies; ++i) r.set(i, t0 + std::chrono::microseconds(i));
        done = true;
    });
    long older = 0, mixed = 0, looks = 0;
    while (!done.load()) {
        ++looks;
        if (const auto at = r.read_at()) {
            const double v = r.load();
            if (v < static_cast<double>((*at - t0) / 1us)) ++older;
        }
        const Reported::Reading one = r.reading();
        if (one.read_at && one.value != static_cast<double>((*one.read_at - t0) / 1us)) ++mixed;
        if (one.asked_at != one.read_at) ++mixed;
    }
    writer.join();
    EXPECT_EQ(older, 0) << "of " << looks;
    EXPECT_EQ(mixed, 0) << "of " << looks;
}

// Faults of the controller's answers: the last good values stay, and a controller that leaves
// its queries without a readable answer for a second is named once, as long as it lasts, and
// again when it answers.
TEST(DriverFaults, ControllerFaultsLeaveTheLastGoodValuesAndAreNamed) {
    struct Case {
        const char* name;
        goniometer_emulator::ControllerFaults faults;
        double expected_gamma;  // position_1_wzg_kran after asking at γ = 7
        ControllerFault fault;
    };
    const Case cases[] = {
        {"healthy", {}, 7.0, ControllerFault::none},
        {"silent", {.silent = true}, 0.0, ControllerFault::no_answer},
        {"malformed", {.malformed_values = true}, 0.0, ControllerFault::unreadable},
        {"empty lines", {.empty_lines = true}, 7.0, ControllerFault::none},
        {"run together", {.run_together = true}, 7.0, ControllerFault::none},
        {"slow", {.reply_delay = 400ms}, 7.0, ControllerFault::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualRig rig;
        rig.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(AnswerWatch::kOpenGrace));
        rig.controller->place(goniometer_emulator::Axis::gamma, 7.0);
        rig.controller->set_faults(c.faults);
        rig.driver->status.czy_grzyb = true;  // latched: no stray line may clear it
        for (int i = 0; i < 3; ++i) rig.driver->get_position_1();
        rig.run_for(900ms);
        EXPECT_EQ(rig.driver->controller_fault(), ControllerFault::none);  // not yet a second
        rig.run_for(600ms);
        EXPECT_EQ(rig.driver->status.position_1_wzg_kran.load(), c.expected_gamma);
        EXPECT_TRUE(rig.driver->status.czy_grzyb);
        EXPECT_TRUE(rig.driver->czy_connected());
        EXPECT_EQ(rig.driver->controller_fault(), c.fault);
        // The window's poll goes on asking: the fault is named once.
        for (int i = 0; i < 20; ++i) {
            rig.driver->get_position_1();
            rig.run_for(100ms);
        }
        EXPECT_EQ(rig.driver->controller_fault(), c.fault);
        auto notices = rig.driver->take_notices();
        const std::string text = fault_text(c.fault);
        if (c.fault != ControllerFault::none) {
            EXPECT_EQ(notices_of(notices, text, "red"), std::make_pair(1, 1));
        } else {
            for (const auto& n : notices) EXPECT_NE(n.colour, "red") << n.text;
        }
        // Answered again: the fault ends and the window hears of it.
        rig.controller->set_faults({});
        rig.driver->get_position_1();
        rig.run_for(100ms);
        EXPECT_EQ(rig.driver->controller_fault(), ControllerFault::none);
        EXPECT_EQ(rig.driver->status.position_1_wzg_kran.load(), 7.0);
        notices = rig.driver->take_notices();
        EXPECT_EQ(notices_of(notices, "The controller answers again", "white"),
                  c.fault != ControllerFault::none ? std::make_pair(1, 1) : std::make_pair(0, 0));
    }
}

// When "No answer from the controller" is named: a query unanswered for a second, with a small
// margin, so a reply a hair after the second does not name it for a moment; and not in the first
// two seconds after the port was opened, before the controller's first replies can come.
TEST(DriverFaults, NoAnswerIsNamedAfterASecondButNotRightAfterOpening) {
    using time_point = AnswerWatch::time_point;
    struct Case {
        const char* name;
        std::chrono::milliseconds asked_after_open;
        std::optional<std::chrono::milliseconds> reply_after;  // after the query; none: silent
        std::chrono::milliseconds looked_after;                // after the query
        ControllerFault fault;
    };
    const Case cases[] = {
        {"silent, settled link", 5000ms, std::nullopt, 1200ms, ControllerFault::no_answer},
        {"silent, just under a second", 5000ms, std::nullopt, 900ms, ControllerFault::none},
        {"a reply at 1.05 s", 5000ms, 1050ms, 1100ms, ControllerFault::none},
        {"silent from the opening, at 1.5 s", 0ms, std::nullopt, 1500ms, ControllerFault::none},
        {"silent from the opening, at 2.1 s", 0ms, std::nullopt, 2100ms, ControllerFault::no_answer},
    };
    // A reply to "P1" and one to "P10".
    auto answer = [](const char* key) {
        ParseEffects fx;
        fx.reading = ParseEffects::Reading::answer;
        fx.replies = 1;
        fx.answered_keys = {key};
        return fx;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const time_point opened = time_point{} + std::chrono::hours(1);
        AnswerWatch w;
        w.reset(opened);
        const time_point asked = opened + c.asked_after_open;
        if (c.asked_after_open > 0ms) {
            // The controller had answered before.
            w.written("P1", asked - 100ms);
            w.read(answer("P1"), asked - 90ms);
        }
        w.written("P10", asked);
        // Looked at every 10 ms, as the communication thread does more often still.
        ControllerFault worst = ControllerFault::none;
        for (auto t = 0ms; t <= c.looked_after; t += 10ms) {
            if (c.reply_after && t == *c.reply_after) w.read(answer("P10"), asked + t);
            if (const auto f = w.evaluate(asked + t, false); f != ControllerFault::none) worst = f;
        }
        EXPECT_EQ(worst, c.fault);
    }
}

// An axis that stays where it stands when a move is sent, while the controller goes on
// answering, is named; an axis that moves, one held at its limit and a latched controller are
// not, nor is a controller nobody asks where its axes stand.
TEST(DriverFaults, AnAxisThatDoesNotMoveWhenSentIsNamed) {
    struct Case {
        const char* name;
        std::function<void(VirtualRig&)> prepare;
        std::function<void(new_goniometr&)> move;
        bool polled;
        ControllerFault fault;
    };
    auto stuck = [](goniometer_emulator::Axis a) {
        return [a](VirtualRig& rig) {
            goniometer_emulator::ControllerFaults f;
            f.stuck[static_cast<std::size_t>(a)] = true;
            rig.controller->set_faults(f);
        };
    };
    const Case cases[] = {
        {"γ stuck", stuck(goniometer_emulator::Axis::gamma), [](new_goniometr& d) { d.obrot_w_poziom(5.0); }, true,
         ControllerFault::stuck_gamma},
        {"γ stuck, live move", stuck(goniometer_emulator::Axis::gamma), [](new_goniometr& d) { d.start_live(-90); },
         true, ControllerFault::stuck_gamma},
        {"C stuck", stuck(goniometer_emulator::Axis::c), [](new_goniometr& d) { d.obrot_w_pion(15); }, true,
         ControllerFault::stuck_c},
        {"Z stuck", stuck(goniometer_emulator::Axis::z), [](new_goniometr& d) { d.przesuniecie_w_poziom(-5); }, true,
         ControllerFault::stuck_z},
        {"γ moves slowly", [](VirtualRig&) {},
         [](new_goniometr& d) {
             d.set_speed_1(0.05);
             d.obrot_w_poziom(5.0);
         },
         true, ControllerFault::none},
        // 12.35 - 12.34 computes as a hair less than 0.01: still a move of one hundredth.
        {"γ moved one hundredth", [](VirtualRig& rig) { rig.controller->place(goniometer_emulator::Axis::gamma, 12.34); },
         [](new_goniometr& d) { d.obrot_w_poziom(0.01); }, true, ControllerFault::none},
        {"γ at its limit", [](VirtualRig& rig) { rig.controller->place(goniometer_emulator::Axis::gamma, 103.0); },
         [](new_goniometr& d) { d.obrot_w_poziom(5.0); }, true, ControllerFault::none},
        {"latched", [](VirtualRig& rig) { rig.controller->press_safety(); },
         [](new_goniometr& d) { d.obrot_w_poziom(5.0); }, true, ControllerFault::none},
        {"γ stuck, nobody asks", stuck(goniometer_emulator::Axis::gamma),
         [](new_goniometr& d) { d.obrot_w_poziom(5.0); }, false, ControllerFault::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualRig rig;
        c.prepare(rig);
        auto poll = [&](std::chrono::milliseconds span) {
            for (auto t = 0ms; t < span; t += 100ms) {
                if (c.polled) {
                    // The window's poll of the positions.
                    auto& d = *rig.driver;
                    d.get_position_01();
                    d.get_position_02();
                    d.get_position_03();
                    d.get_position_1();
                    d.get_position_2();
                    d.get_position_3();
                }
                rig.run_for(100ms);
            }
        };
        poll(500ms);
        c.move(*rig.driver);
        poll(2500ms);
        EXPECT_EQ(rig.driver->controller_fault(), ControllerFault::none);  // not yet three seconds
        poll(1000ms);
        EXPECT_EQ(rig.driver->controller_fault(), c.fault);
        if (c.fault == ControllerFault::none) continue;
        EXPECT_EQ(notices_of(rig.driver->take_notices(), fault_text(c.fault), "red"), std::make_pair(1, 1));
        // STOP ends the move that was waited for.
        rig.driver->stop_motor();
        poll(200ms);
        EXPECT_EQ(rig.driver->controller_fault(), ControllerFault::none);
    }
}

// γ counts as read after a move only from a reply to a query written after the move was
// written: a slow controller's reply to the query written just before it, read after the move
// went out, is not such a reading, nor is any reading while the move still waits in the queue.
TEST(DriverFaults, OnlyAQueryWrittenAfterAMoveReadsGammaAfterIt) {
    VirtualRig rig;
    rig.controller->set_faults({.reply_delay = 300ms});
    auto& d = *rig.driver;
    d.get_position_01();  // the query just before the move
    const auto queued = rig.clock->now();
    d.obrot_w_poziom(5.0);
    EXPECT_FALSE(d.gamma_read_after_move(queued));  // the move still waits
    rig.run_for(400ms);
    // The reply to the earlier query has been read after the move was queued and written; it
    // holds where γ stood before the move.
    ASSERT_TRUE(d.status.position_1_custom.read_at());
    EXPECT_GT(*d.status.position_1_custom.read_at(), queued);
    EXPECT_EQ(d.status.position_1_custom.load(), 0.0);
    EXPECT_FALSE(d.gamma_read_after_move(queued));
    d.get_position_01();  // asked after the move
    rig.run_for(400ms);
    const auto after = d.gamma_read_after_move(queued);
    ASSERT_TRUE(after);
    EXPECT_GT(*after, 0.0);  // the arm had begun its move when asked
    // A move written before the caller queued its own is not the caller's move.
    EXPECT_FALSE(d.gamma_read_after_move(rig.clock->now()));
}

TEST(DriverFaults, LiveRepliesRunTogetherStillGiveTheLastPosition) {
    goniometer_emulator::ControllerOptions o;
    o.speed[0] = 10.0;
    VirtualRig rig(o);
    rig.controller->set_faults({.run_together = true});
    rig.driver->start_live(-10);
    EXPECT_TRUE(rig.driver->status.czy_live_p10);
    std::vector<double> seen;
    for (int i = 0; i < 1300; ++i) {
        rig.run_for(1ms);
        if (seen.empty() || seen.back() != rig.driver->status.position_1_custom) {
            seen.push_back(rig.driver->status.position_1_custom);
        }
    }
    EXPECT_EQ(rig.driver->status.position_1_custom.load(), -10.0);
    EXPECT_GT(seen.size(), 10u);  // the stream was followed, not only its end
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
}
// The window's poll asks for every axis while the controller leaves γ's positions alone
// unanswered: the silence is named for γ about a second later, once, and its end is told. A
// healthy controller, one whose replies run together or come late, names nothing.
TEST(DriverFaults, PositionsOfOneAxisLeftUnansweredAreNamed) {
    struct Case {
        const char* name;
        goniometer_emulator::ControllerFaults faults;
        ControllerFault fault;
    };
    const Case cases[] = {
        {"γ silent", {.silent_gamma = true}, ControllerFault::no_answer_gamma},
        {"healthy", {}, ControllerFault::none},
        {"run together", {.run_together = true}, ControllerFault::none},
        {"slow", {.reply_delay = 400ms}, ControllerFault::none},
        {"empty lines", {.empty_lines = true}, ControllerFault::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualRig rig;
        rig.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(AnswerWatch::kOpenGrace));
        rig.driver->take_notices();
        rig.controller->set_faults(c.faults);
        auto poll = [&](int passes) {
            for (int i = 0; i < passes; ++i) {
                auto& d = *rig.driver;
                d.get_position_01();
                d.get_position_02();
                d.get_position_03();
                d.get_position_1();
                d.get_position_enkoder();
                d.get_position_2();
                d.get_position_3();
                d.get_speed_1();
                rig.run_for(100ms);
            }
        };
        poll(9);
        EXPECT_EQ(rig.driver->controller_fault(), ControllerFault::none);  // not yet a second
        poll(30);
        EXPECT_EQ(rig.driver->controller_fault(), c.fault);
        auto notices = rig.driver->take_notices();
        if (c.fault != ControllerFault::none) {
            EXPECT_EQ(fault_text(c.fault), "No answer from the controller for γ");
            EXPECT_EQ(notices_of(notices, fault_text(c.fault), "red"), std::make_pair(1, 1));
        } else {
            for (const auto& n : notices) EXPECT_NE(n.colour, "red") << n.text;
        }
        rig.controller->set_faults({});
        poll(3);
        EXPECT_EQ(rig.driver->controller_fault(), ControllerFault::none);
        notices = rig.driver->take_notices();
        EXPECT_EQ(notices_of(notices, "The controller answers again", "white"),
                  c.fault != ControllerFault::none ? std::make_pair(1, 1) : std::make_pair(0, 0));
    }
}

// Bytes held in memory; reads never wait.
class HeldBytes : public device::Link {
public:
    void write(std::string_view) override {}
    std::string readline() override { return read(bytes.size()); }
    std::string read(std::size_t n) override {
        std::string out = bytes.substr(0, n);
        bytes.erase(0, out.size());
        return out;
    }
    std::size_t in_waiting() override { return bytes.size(); }
    void reset_input_buffer() override { bytes.clear(); }
    bool is_open() const override { return true; }
    void open() override {}
    void close() override {}
    std::string description() const override { return "held bytes"; }
    std::string bytes;
};

// Lines that arrived together and wait in the reader for later passes carry the moment they
// arrived: a position read 50 ms after its bytes came is not stamped as 50 ms newer.
TEST(DriverBounds, ALineTakenLaterCarriesTheMomentItArrived) {
    test::FakeClock clock;
    HeldBytes link;
    LineReader reader;
    link.bytes = "P10:1.00\nP10:2.00\n";
    const auto arrived = clock.now();
    const auto first = reader.read_line(link, clock, 100ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "P10:1.00\n");
    EXPECT_EQ(reader.arrived_at(), arrived);
    clock.advance(50ms);
    link.bytes = "P10:3.00\n";  // comes meanwhile
    const auto second = reader.read_line(link, clock, 100ms);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, "P10:2.00\n");
    EXPECT_EQ(reader.arrived_at(), arrived);
    const auto third = reader.read_line(link, clock, 100ms);
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, "P10:3.00\n");
    EXPECT_EQ(reader.arrived_at(), arrived + 50ms);
}

}  // namespace
}  // namespace q58::goniometer
