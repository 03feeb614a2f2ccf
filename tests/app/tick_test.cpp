// The tick's rules without widgets: block order and gates, the one chain of passes, immediate
// passes, errors inside a block, and the once-a-second housekeeping, on a fake clock and fake
// timers.
#include "app/tick.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace q58::app;
using namespace std::chrono_literals;

namespace {

// Stands in for the driver: status() hands back the public field s as the test left it, set_host
// writes only s.host, and the ping-thread calls do nothing, so no thread or socket is involved.
class FakeSpectrometer : public SpectrometerAccess {
public:
    SpectrometerStatus status() const override { return s; }
    void set_host(const std::string& host) override { s.host = host; }
    void start_ping_thread() override {}
    void end_ping_thread() override {}
    // The status the tick reads; tests set its fields directly, as the Wi-Fi test does with
    // czy_cnnected_by_wifi.
    SpectrometerStatus s;
};

// Time moves only when the test says so; timers fire only when the test fires them.
struct Harness {
    AppState state;
    FakeSpectrometer spectrometer;
    // Starts one hour past the steady clock's epoch and changes only when a test adds to it; the
    // tick reads it through the clock lambda below.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    // Every callback the tick hands to its scheduler, oldest first; its size is the number of
    // timers armed and not yet fired.
    std::deque<std::function<void()>> timers;
    std::vector<std::chrono::milliseconds> delays;
    // Names of the blocks run, in run order, mixed with one "connect" entry for each housekeeping
    // connect call.
    std::vector<std::string> calls;
    std::vector<std::string> errors;
    // Declared after every member it refers to, so state, spectrometer, now, delays and timers are
    // built before the Tick that holds them; the scheduler only records, so nothing it is handed
    // runs until fire_timer.
    Tick tick{state, spectrometer, [this] { return now; },
              [this](std::chrono::milliseconds d, std::function<void()> fn) {
                  delays.push_back(d);
                  timers.push_back(std::move(fn));
              }};

    Harness() {
        state.time_spect_conn = now;  // as the start-up sets it
        // Rethrows the handed exception to read its message; only exceptions derived from
        // std::exception are caught and recorded.
        tick.report_error = [this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                errors.emplace_back(x.what());
            }
        };
        tick.housekeeping.connect_spectrometr = [this] { calls.emplace_back("connect"); };
        // Both gates open, so in the order tests only the state decides which sequencer blocks
        // run.
        tick.gates.goniometer_window_exists = [] { return true; };
        tick.gates.head_driver_exists = [] { return true; };
        // Gives every block a recorder with its own name, so calls lists exactly the blocks the
        // tick ran, in its order; the cast takes TickBlock's values to be 0 to kTickBlocks-1.
        for (std::size_t i = 0; i < kTickBlocks; ++i) {
            const auto b = static_cast<TickBlock>(i);
            tick.set_block(b, [this, b] { calls.emplace_back(tick_block_name(b)); });
        }
    }

    // Takes the oldest timer off the queue before running it, so a pass that arms its successor
    // adds to an already shortened queue and timers.size() stays the number armed; the ASSERT
    // returns from this function when nothing is armed.
    void fire_timer() {
        ASSERT_FALSE(timers.empty());
        auto fn = std::move(timers.front());
        timers.pop_front();
        fn();
    }

    std::vector<std::string> blocks_called() const {
        std::vector<std::string> b;
        for (const auto& c : calls)
            if (c != "connect") b.push_back(c);
        return b;
    }
};

using Names = std::vector<std::string>;

// One row: set is applied to a fresh Harness's state before start, and expected lists the block
// names the first pass must run, in order.
struct OrderCase {
    const char* name;
    std::function<void(AppState&)> set;
    Names expected;
};

}  // namespace

// start runs a first pass at once, so each case checks the blocks right after it without firing a
// timer; a new Harness per case keeps one case's state from reaching the next.
TEST(TickOrder, BlocksRunInTheirOrderBehindTheirGates) {
    const std::vector<OrderCase> cases = {
        {"nothing armed", [](AppState&) {}, {}},
        {"every Custom run armed",
         [](AppState& s) {
             s.co_robimy = "Custom";
             s.czy_pomiar_bryly = s.kalibracja_dmx = s.pomiar_dmx = s.czy_stability_custom = true;
         },
         {"goniometer LID", "moving-head calibration", "moving-head measurement", "stability"}},
        {"head measurement without a plan mode",
         [](AppState& s) {
             s.co_robimy = "Custom";
             s.pomiar_dmx = true;
             // With this plan mode the head measurement block stays out though pomiar_dmx is set
             // and the mode is Custom.
             s.tryb_pomiaru = " ";
         },
         {}},
        {"Custom runs paused in Measure",
         [](AppState& s) {
             // The Custom flags are set but the mode is Measure, so none of their blocks runs.
             s.co_robimy = "Measure";
             s.czy_stability_custom = s.czy_pomiar_bryly = true;
         },
         {}},
        {"Measure runs paused in live view",
         [](AppState& s) {
             // The dark flag and filter choice that run two blocks in Measure run none in live
             // view; czy_live is off, so no live redraw either.
             s.co_robimy = "live";
             s.czy_measure_dark = true;
             s.wybrany_typ_pomiaru = "-- Filter Measurements --";
         },
         {}},
        {"dark sweep and filter",
         [](AppState& s) {
             s.co_robimy = "Measure";
             s.czy_measure_dark = true;
             s.wybrany_typ_pomiaru = "-- Filter Measurements --";
         },
         {"dark current", "filter"}},
        {"measurement redraw",
         [](AppState& s) {
             s.co_robimy = "Measure";
             s.wybrany_typ_pomiaru = "-- Measurements --";
         },
         {"measurement redraw"}},
        {"view change with no Measure sub-panel chosen",
         [](AppState& s) {
             s.co_robimy = "Measure";
             s.wybrany_typ_pomiaru = "";
             // In Measure a view change with no sub-panel chosen brings no redraw, unlike the load
             // case below where the same flag gives two.
             s.czy_zmieniono_podglad = true;
         },
         {}},
        {"view change after loading a file",
         [](AppState& s) {
             s.co_robimy = "load";
             s.czy_zmieniono_podglad = true;
         },
         {"loaded spectrum redraw", "live redraw"}},
        {"live view with a stability run on",
         [](AppState& s) {
             s.co_robimy = "live";
             s.czy_live = true;
             s.czy_stability_custom = true;
         },
         {"live redraw"}},
    };
    for (const auto& c : cases) {
        Harness h;
        c.set(h.state);
        h.tick.start();
        EXPECT_EQ(h.blocks_called(), c.expected) << c.name;
    }
}

// With both gates false the goniometer LID, calibration and measurement blocks stay out though
// armed; the stability block is not behind these gates and still runs.
TEST(TickOrder, GatesOutsideTheStateKeepTheSequencerBlocksOut) {
    Harness h;
    h.tick.gates.goniometer_window_exists = [] { return false; };
    h.tick.gates.head_driver_exists = [] { return false; };
    h.state.co_robimy = "Custom";
    h.state.czy_pomiar_bryly = h.state.kalibracja_dmx = h.state.pomiar_dmx = h.state.czy_stability_custom = true;
    h.tick.start();
    EXPECT_EQ(h.blocks_called(), Names{"stability"});
}

TEST(TickOrder, EachGateIsReadWhenItsStepIsReached) {
    // A Custom block that switches to "Measure" lets the Measure group run in the same pass;
    // a redraw that clears the view-change flag keeps the later redraw from running.
    Harness h;
    h.state.co_robimy = "Custom";
    h.state.czy_stability_custom = true;
    h.state.wybrany_typ_pomiaru = "-- Measurements --";
    h.state.czy_zmieniono_podglad = true;
    // Trace: stability turns the mode to Measure, so the measurement redraw, reached later, runs;
    // it turns the mode to load, so the loaded redraw runs; that clears the view-change flag, so
    // the live redraw after it finds the flag false and is skipped.
    h.tick.set_block(TickBlock::Stability, [&] {
        h.calls.emplace_back("stability");
        h.state.co_robimy = "Measure";
    });
    h.tick.set_block(TickBlock::MeasurementRedraw, [&] {
        h.calls.emplace_back("measurement redraw");
        h.state.co_robimy = "load";
    });
    h.tick.set_block(TickBlock::LoadedRedraw, [&] {
        h.calls.emplace_back("loaded spectrum redraw");
        h.state.czy_zmieniono_podglad = false;
    });
    h.tick.start();
    EXPECT_EQ(h.blocks_called(), (Names{"stability", "measurement redraw", "loaded spectrum redraw"}));
}

// The second start arms no second chain; the first delay is 50 ms, and each fired timer arms
// exactly one successor, so one timer is always pending.
TEST(TickChain, OneChainEachPassArmingTheNextAfterItsEnd) {
    Harness h;
    h.tick.start();
    h.tick.start();
    ASSERT_EQ(h.timers.size(), 1u);
    EXPECT_EQ(h.delays.front(), 50ms);
    for (int i = 0; i < 5; ++i) {
        h.fire_timer();
        EXPECT_EQ(h.timers.size(), 1u);
        EXPECT_EQ(h.tick.pending_timers(), 1);
    }
}

TEST(TickChain, ImmediatePassesRunTheBlocksButArmNothing) {
    Harness h;
    h.state.co_robimy = "Custom";
    h.state.kalibracja_dmx = true;
    h.tick.start();
    for (int i = 0; i < 3; ++i) h.tick.immediate_pass();
    // One block from start plus one from each of the three immediate passes; none of them adds a
    // timer beside the chain's one.
    EXPECT_EQ(h.blocks_called().size(), 4u);
    EXPECT_EQ(h.timers.size(), 1u);
}

TEST(TickChain, AnImmediatePassAskedForInsideAPassDoesNotNest) {
    // The STOP handler called from the block that ends its own run.
    Harness h;
    h.state.co_robimy = "Custom";
    h.state.kalibracja_dmx = true;
    int depth = 0, deepest = 0;
    // depth counts how deep the block's calls stack; the block clears its own flag and asks for an
    // immediate pass while the pass that called it is still running.
    h.tick.set_block(TickBlock::HeadCalibration, [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        h.calls.emplace_back("calibration");
        h.state.kalibracja_dmx = false;
        h.tick.immediate_pass();
        --depth;
    });
    h.tick.start();
    // The request made inside the block neither stacks a second call of the block nor arms a
    // timer.
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(h.blocks_called(), Names{"calibration"});
    EXPECT_EQ(h.timers.size(), 1u);
}

TEST(TickChain, AChainPassThatFindsAPassRunningKeepsTheChainWithoutNesting) {
    // An immediate pass whose block serves a nested event loop (a modal dialog) while the
    // chain's timer comes due.
    Harness h;
    h.state.co_robimy = "Custom";
    h.state.czy_stability_custom = true;
    h.tick.start();
    int runs = 0;
    // Replaced after start, so the first pass has already run; its first call fires the chain's
    // timer from inside the running immediate pass.
    h.tick.set_block(TickBlock::Stability, [&] {
        ++runs;
        if (runs == 1) h.fire_timer();
    });
    h.tick.immediate_pass();
    // The chain pass that found a pass running ran no block, yet it armed the next timer, so the
    // chain goes on; the next firing runs the block normally.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(h.tick.pending_timers(), 1);
    EXPECT_EQ(h.timers.size(), 1u);
    h.fire_timer();
    EXPECT_EQ(runs, 2);
}

TEST(TickErrors, AThrowingBlockEndsItsPassAndTheChainGoesOn) {
    Harness h;
    h.state.co_robimy = "Custom";
    h.state.czy_stability_custom = true;
    h.state.czy_live = true;
    h.tick.set_block(TickBlock::Stability, [] { throw std::runtime_error("stability step failed"); });
    // Advanced two seconds before start, as the housekeeping test does before its first connect.
    h.now += 2s;
    h.tick.start();
    EXPECT_EQ(h.errors, std::vector<std::string>{"stability step failed"});
    EXPECT_TRUE(h.blocks_called().empty()) << "the live redraw after the failing block was skipped";
    ASSERT_EQ(h.timers.size(), 1u);

    // Every pass fails again while the cause lasts; the housekeeping still comes once a second.
    for (int i = 0; i < 40; ++i) {
        h.now += 50ms;
        h.fire_timer();
    }
    // Trace: one failing pass at start plus 40 fired passes gives 41 errors; the second connect
    // comes at step 21 (1050 ms, more than a second after the first) and by step 40 only 950 ms
    // more have passed, so two connects.
    EXPECT_EQ(h.errors.size(), 41u);
    EXPECT_EQ(std::count(h.calls.begin(), h.calls.end(), "connect"), 2);
    // The running mark is cleared although every pass ended in a throw.
    EXPECT_FALSE(h.tick.pass_running());
}

TEST(TickHousekeeping, OnceASecondFromTheFirstPass) {
    Harness h;
    h.now += 2000ms;  // start_spectr comes 2 s after the build
    h.tick.start();
    EXPECT_EQ(h.calls, Names{"connect"});
    for (int i = 0; i < 20; ++i) {  // 1.0 s: not more than one second yet
        h.now += 50ms;
        h.fire_timer();
    }
    // Exactly 1000 ms after the first connect is not more than one second, so no second connect
    // yet; the extra 1 ms below makes 1001 ms and brings it.
    EXPECT_EQ(h.calls.size(), 1u);
    h.now += 1ms;
    h.fire_timer();
    EXPECT_EQ(h.calls.size(), 2u);
}

// Each case hands one address over through take_wifi_address and expects exactly one of
// adopt_address or refuse_address to receive it: the IPv4 and IPv6 literals are taken, and the
// other three are refused.
TEST(TickHousekeeping, WifiAddressesAreTakenOnlyWhenTheyAreAddressLiterals) {
    struct Case {
        const char* handed_over;
        bool adopted;
    };
    for (const Case c : {Case{"192.168.1.50", true}, Case{"fe80::1", true}, Case{"192.168.1.500", false},
                         Case{"spectrometer.local", false}, Case{"", false}}) {
        Harness h;
        std::optional<std::string> waiting = std::string(c.handed_over);
        std::vector<std::string> adopted, refused;
        bool wifi_button_green = false;
        // std::exchange hands the address back once and leaves nullopt, so a later call finds
        // nothing; the check that waiting is empty shows the first pass took it.
        h.tick.housekeeping.take_wifi_address = [&] { return std::exchange(waiting, std::nullopt); };
        h.tick.housekeeping.adopt_address = [&](const std::string& a) { adopted.push_back(a); };
        h.tick.housekeeping.refuse_address = [&](const std::string& a) { refused.push_back(a); };
        // The fake status says connected by Wi-Fi, so every case must report the Wi-Fi link kind,
        // adopted or not.
        h.tick.housekeeping.show_link_kind = [&](bool wifi) { wifi_button_green = wifi; };
        h.spectrometer.s.czy_cnnected_by_wifi = true;
        h.now += 2s;
        h.tick.start();
        EXPECT_EQ(adopted.size(), c.adopted ? 1u : 0u) << c.handed_over;
        EXPECT_EQ(refused.size(), c.adopted ? 0u : 1u) << c.handed_over;
        EXPECT_FALSE(waiting.has_value());
        EXPECT_TRUE(wifi_button_green);
    }
}
