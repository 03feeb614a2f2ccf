// Point measurement and the stability-in-time run without widgets: the N rule, the reading of a
// point from the emulator, the statistics and CSV text, and whole runs on a fake clock.
#include "app/stability.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "device_test_support.hpp"

using namespace q58::app;
using namespace std::chrono_literals;

TEST(PointMeasurement, SpectraPerPointFollowTheExposureRule) {
    struct Case {
        double t;
        int n_max, worker, blocking;
    };
    // The worker counts fit max(1, min(n_max, ⌊200000 / t⌋)): 100000 gives 2, 40000 gives 5
    // (capped to 3 when n_max is 3), and 11 µs reaches the n_max of 50. The blocking counts take
    // n_max up to 100000 and 1 above it, with 100000.5 just past that bound.
    const Case cases[] = {
        {250000, 5, 1, 1}, {100001, 3, 1, 1}, {100000, 3, 2, 3}, {40000, 3, 3, 3},
        {40000, 10, 5, 10}, {11, 1, 1, 1},    {11, 50, 50, 50}, {200001 / 2.0, 4, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(point_spectra_worker(c.t, c.n_max), c.worker) << c.t << " " << c.n_max;
        EXPECT_EQ(point_spectra_blocking(c.t, c.n_max), c.blocking) << c.t << " " << c.n_max;
    }
}

TEST(PointMeasurement, ResultRoundingAndTheTristimulusValues) {
    // The tristimulus values come from Y and the chromaticity: X = x / y × Y = 0.3127 / 0.3290 ×
    // 100 ≈ 95.046 and Z = (1 − x − y) / y × Y ≈ 108.906. A missing CCT is stored as 0.
    const PointResult p = point_from_colour(100.0, 0.3127, 0.3290, std::nullopt);
    EXPECT_NEAR(p.X, 95.046, 1e-3);
    EXPECT_NEAR(p.Z, 108.906, 1e-3);
    EXPECT_EQ(p.CCT, 0.0);
    // With y = 0, X is 0 instead of a division by zero.
    EXPECT_EQ(point_from_colour(5, 0.3, 0.0, 6500.0).X, 0.0);
    // Y, X and Z round to three decimals (12.34567 → 12.346), x and y to four (0.312751 → 0.3128,
    // 0.329049 → 0.329), and CCT to whole kelvin, with 6504.5 going to 6504.
    const PointResult r = round_point({12.34567, 1.0005, 2.0015, 0.312751, 0.329049, 6504.5});
    EXPECT_EQ(r, (PointResult{12.346, 1.0, 2.002, 0.3128, 0.329, 6504.0}));
}

namespace {

using q58::device::test::EmulatorLink;

class PointRig : public ::testing::Test {
protected:
    // Builds a driver over a temporary copy of the installation calibration, with a manual clock
    // and fake ports. It is wired to the shared emulator and marked connected before any test
    // starts a point.
    void SetUp() override {
        q58::device::test::copy_installation_calibration(tmp.path());
        driver = std::make_unique<q58::device::spectrometr_new>(
            q58::device::test::test_options(tmp.path(), std::make_shared<q58::device::test::ManualClock>(),
                                            std::make_shared<q58::device::test::FakePorts>()));
        emu->erase_eeprom();  // no EEPROM comparison matters here
        driver->set_link(std::make_shared<EmulatorLink>(emu));
        driver->set_czy_connected(true);
    }
    q58::test::TempDir tmp;
    std::shared_ptr<q58::emulator::SpectrometerEmulator> emu =
        std::make_shared<q58::emulator::SpectrometerEmulator>(q58::emulator::EmulatorOptions{.exposure_scale = 0});
    std::unique_ptr<q58::device::spectrometr_new> driver;
};

// Polls every 10 ms for up to 3000 rounds, about 30 s, then evaluates once more so the return
// reflects the final state.
bool wait_for(const std::function<bool()>& f) {
    for (int i = 0; i < 3000 && !f(); ++i) std::this_thread::sleep_for(10ms);
    return f();
}

}  // namespace

TEST_F(PointRig, TheWorkerReadsAPointAndAFailedPointIsAFailedPoint) {
    // The point computes colour over 380..780 nm at 1 nm; start takes the driver's integration
    // time and N = 1.
    PointMeasurement point(*driver, colour_over_range(380, 780, 1));
    ASSERT_TRUE(point.start(driver->time_2(), 1));
    // czy_ret_LID_measure rises when the worker has a result, whether the reading succeeded or
    // failed.
    ASSERT_TRUE(wait_for([&] { return point.czy_ret_LID_measure(); }));
    const PointResult good = point.result_measure_for_LID();
    EXPECT_GT(good.Y, 0) << "the emulator's source is seen";
    EXPECT_GT(good.x, 0.2);
    EXPECT_GT(good.CCT, 1000);
    // The last reading keeps the full 500-point spectrum.
    EXPECT_EQ(point.last_reading().values.size(), 500u);
    EXPECT_FALSE(driver->ret_mulitple()) << "the point takes its spectrum";

    // The link goes away: the flag still rises, with a failed reading.
    q58::emulator::Faults f;
    // A drop_after of 0 makes the emulator's link fail on the next exchange, so this second point
    // cannot read.
    f.drop_after = 0;
    emu->set_faults(f);
    ASSERT_TRUE(point.start(driver->time_2(), 1));
    ASSERT_TRUE(wait_for([&] { return point.czy_ret_LID_measure(); }));
    EXPECT_TRUE(point.result_measure_for_LID().failed());
}

TEST_F(PointRig, APointInTheDarkHasAnIlluminanceButNoColour) {
    // The dark source gives a spectrum with too little light for a colour.
    emu->set_source(q58::emulator::source_by_name("dark"));
    PointMeasurement point(*driver, colour_over_range(380, 780, 1));
    ASSERT_TRUE(point.start(driver->time_2(), 1));
    ASSERT_TRUE(wait_for([&] { return point.czy_ret_LID_measure(); }));
    const PointReading r = point.last_reading();
    EXPECT_FALSE(r.result.failed()) << "a dark point is a reading, not a failure";
    EXPECT_FALSE(r.verdict.gives_colour);
    // Without colour the amounts still stand, so the point keeps its illuminance while x, y and
    // CCT are NaN.
    EXPECT_TRUE(r.verdict.amounts_stand());
    EXPECT_EQ(r.result.spectra_averaged, 1);
    EXPECT_TRUE(std::isnan(r.result.x) && std::isnan(r.result.y) && std::isnan(r.result.CCT))
        << "x " << r.result.x << " y " << r.result.y << " CCT " << r.result.CCT;
}

TEST(StabilityStatistics, MaxMinSpreadAndTheMeanOfTheLastFive) {
    // Builds rows with time i, E taken from the list, and a fixed x of 0.31, y of 0.32 and CCT of
    // 5000.
    auto rows = [](std::vector<double> e) {
        std::vector<StabilityRow> r;
        for (std::size_t i = 0; i < e.size(); ++i) r.push_back({double(i), e[i], 0.31, 0.32, 5000});
        return r;
    };
    // A single row gives 0 for every statistic, not that row's value.
    const auto one = stability_statistics(rows({7}), StabilityQuantity::E);
    EXPECT_EQ(one.max, 0.0);
    EXPECT_EQ(one.mean_last_5, 0.0);
    // The last five of 1..5 are all five: their mean is 3.
    const auto five = stability_statistics(rows({1, 2, 3, 4, 5}), StabilityQuantity::E);
    EXPECT_EQ(five.mean_last_5, 3.0);
    // The first value, 100, counts in max and delta but falls outside the last five, whose mean is
    // (2 + 3 + 4 + 5 + 6) / 5 = 4.
    const auto six = stability_statistics(rows({100, 2, 3, 4, 5, 6}), StabilityQuantity::E);
    EXPECT_EQ(six.max, 100.0);
    EXPECT_EQ(six.min, 2.0);
    EXPECT_EQ(six.delta, 98.0);
    EXPECT_EQ(six.mean_last_5, 4.0);
    EXPECT_EQ(stability_statistics(rows({1, 2}), StabilityQuantity::CCT).max, 5000.0);
    EXPECT_EQ(stability_captions(StabilityQuantity::CCT).delta, "➤  ΔCCT = ");

    // Points too weak for a colour take no part in x, y and CCT; E counts them.
    const double na = std::nan("");
    // The NaN rows drop out of x, y and CCT, leaving CCT values 4000 and 6000: delta 2000 and mean
    // 5000. E still counts its 1 as the minimum.
    const std::vector<StabilityRow> mixed{
        {0, 10, 0.30, 0.31, 4000}, {1, 1, na, na, na}, {2, 12, 0.32, 0.33, 6000}, {3, 2, na, na, na}};
    const auto cct = stability_statistics(mixed, StabilityQuantity::CCT);
    EXPECT_EQ(cct.max, 6000.0);
    EXPECT_EQ(cct.min, 4000.0);
    EXPECT_EQ(cct.delta, 2000.0);
    EXPECT_EQ(cct.mean_last_5, 5000.0);
    EXPECT_EQ(stability_statistics(mixed, StabilityQuantity::E).min, 1.0);
    // When no row has a colour, every statistic of x is NaN instead of 0.
    const std::vector<StabilityRow> dark{{0, 1, na, na, na}, {1, 2, na, na, na}};
    const auto none = stability_statistics(dark, StabilityQuantity::x);
    EXPECT_TRUE(std::isnan(none.max) && std::isnan(none.min) && std::isnan(none.delta) && std::isnan(none.mean_last_5));
    // The placeholder entry maps to the illuminance quantity, with the unit " lx".
    EXPECT_EQ(stability_captions(stability_quantity("-Data to draw-")).unit, " lx");
}

TEST(StabilityExport, CsvWithDecimalPointAndWholeCct) {
    // The CSV uses decimal points and whole-kelvin CCT. Time keeps one decimal (0.0), and small
    // values appear in exponent form (1e-05).
    const std::vector<StabilityRow> rows{{0.0, 512.25, 0.3127, 0.329, 6504, 5}, {0.5, 1e-05, 0.31, 0.3, 2700, 1}};
    EXPECT_EQ(stability_csv(rows),
              "Time [min];E [lx];x [-];y [-];CCT [K];Spectra averaged\r\n0.0;512.25;0.3127;0.329;6504;5\r\n"
              "0.5;1e-05;0.31;0.3;2700;1\r\n");
    const double na = std::nan("");
    // No colour: x, y and CCT n/a; saturated: E too.
    EXPECT_EQ(stability_csv({{1.0, 0.002, na, na, na, 1}, {1.5, na, na, na, na, 1}}),
              "Time [min];E [lx];x [-];y [-];CCT [K];Spectra averaged\r\n1.0;0.002;n/a;n/a;n/a;1\r\n"
              "1.5;n/a;n/a;n/a;n/a;1\r\n");
    // A lost link: a line of its own where it fell, whether the link came back or not.
    EXPECT_EQ(stability_csv(rows, {{0.25, 0.4}}),
              "Time [min];E [lx];x [-];y [-];CCT [K];Spectra averaged\r\n0.0;512.25;0.3127;0.329;6504;5\r\n"
              "0.25;n/a;n/a;n/a;n/a;;no measurement until 0.4 min: the link to the spectrometer was lost\r\n"
              "0.5;1e-05;0.31;0.3;2700;1\r\n");
    // A gap with no end time is placed after the 0.5 row and says the run ended before the link
    // came back.
    EXPECT_EQ(stability_csv(rows, {{0.75, std::nullopt}}),
              "Time [min];E [lx];x [-];y [-];CCT [K];Spectra averaged\r\n0.0;512.25;0.3127;0.329;6504;5\r\n"
              "0.5;1e-05;0.31;0.3;2700;1\r\n"
              "0.75;n/a;n/a;n/a;n/a;;no measurement: the link to the spectrometer was lost and the run ended before "
              "it came back\r\n");
}

TEST(StabilityEntries, DecimalMinutesAndWholeAveraging) {
    // Minutes accept 0 and decimals with a point. Empty, negative, comma, NaN and infinite entries
    // are refused. Averaging takes whole numbers of at least 1 only.
    EXPECT_EQ(parse_stability_minutes("1"), 1.0);
    EXPECT_EQ(parse_stability_minutes("0"), 0.0);
    for (const char* bad : {"", "-1", "abc", "1,5", "nan", "inf"}) EXPECT_FALSE(parse_stability_minutes(bad)) << bad;
    EXPECT_EQ(parse_stability_averaging("3"), 3);
    for (const char* bad : {"0", "2.5", "x", ""}) EXPECT_FALSE(parse_stability_averaging(bad)) << bad;
}

namespace {

// A run on a fake clock whose points come from a script.
class Run : public ::testing::Test {
protected:
    Run() {
        // The hooks let the test script the run: start_point refuses while worker_busy and
        // otherwise records its argument, take_point consumes the prepared result, and status is
        // stored as "colour:text".
        StabilityRun::Hooks h;
        h.connected = [this] { return connected; };
        h.start_point = [this](bool tab) {
            if (worker_busy) return false;
            starts.push_back(tab);
            ready = false;
            return true;
        };
        h.point_ready = [this] { return ready; };
        h.take_point = [this] {
            ready = false;
            return next;
        };
        h.abandon_point = [this] { ++abandoned; };
        h.run_started = [this] { ++runs; };
        h.info = [this](const std::string& l) { info.push_back(l); };
        h.status = [this](const std::string& t, const std::string& c) { status.push_back(c + ":" + t); };
        h.recorded = [](const StabilityRow&, int, double) {};
        h.stopped = [this] { ++stops; };
        // The clock returns `now`, so time moves only when a test advances it.
        run = std::make_unique<StabilityRun>(state, h, [this] { return now; });
    }
    // Prepares a point whose Y is the illuminance; the tests use Y = −1 for a failed point.
    void deliver(double Y) {
        next = PointResult{Y, 1, 1, 0.31, 0.32, 5000, 5};
        ready = true;
    }
    // Each step() is one poll of the run, so a test controls exactly how many decisions the run
    // makes.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) run->step();
    }

    AppState state;
    std::chrono::steady_clock::time_point now{};
    bool connected = true, ready = false, worker_busy = false;
    PointResult next;
    std::vector<bool> starts;
    std::vector<std::string> info, status;
    int abandoned = 0, runs = 0, stops = 0;
    std::unique_ptr<StabilityRun> run;
};

}  // namespace

TEST_F(Run, ADurationOfZeroTakesOnePointAndEndsTwoTicksLater) {
    state.duration_t_stability = 0;
    run->do_stability_custom();
    tick(2);  // state 0, then the point starts
    ASSERT_EQ(starts, std::vector<bool>{false});
    // The point returns 3 s after the run started, so its row time is 3 / 60 = 0.05 min.
    now += 3s;
    deliver(512.25);
    tick();
    ASSERT_EQ(state.tablica_stability.size(), 1u);
    EXPECT_EQ(state.tablica_stability[0], (StabilityRow{0.05, 512.25, 0.31, 0.32, 5000, 5}));
    EXPECT_EQ(info.back(), "Time : 0 min 3.0 s   ///  Measured Value : 512.25 lx // 5 spectra averaged");
    EXPECT_EQ(status.back(), "white:Measured Value :  E= 512.25 lx  // CCT= 5000 K // 5 spectra averaged");
    // The first tick after the point leaves the run going; the second ends it and reports the stop
    // once.
    tick();
    EXPECT_TRUE(state.czy_stability_custom);
    tick();
    EXPECT_FALSE(state.czy_stability_custom);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(info.back(), "### END Stability Measurement");
}

TEST_F(Run, APointWithoutColourSaysSoInsteadOfACct) {
    state.duration_t_stability = 0;
    run->do_stability_custom();
    tick(2);
    next = PointResult{0.004, 0, 0, std::nan(""), std::nan(""), std::nan(""), 1};
    ready = true;
    tick();
    ASSERT_EQ(state.tablica_stability.size(), 1u);
    // A point without colour is reported in orange, with CCT as n/a, the singular "spectrum" for
    // one spectrum, and the no-light reason.
    EXPECT_EQ(status.back(),
              "orange:Measured Value :  E= 0.004 lx  // CCT= n/a // 1 spectrum averaged. No light: the spectrum is "
              "too weak to give a colour.");
    // Column 4 of the row is the CCT, stored as NaN.
    EXPECT_TRUE(std::isnan(state.tablica_stability[0][4]));
    // The run's last word counts such points: a run in darkness does not end as a plain one.
    tick(3);
    ASSERT_FALSE(state.czy_stability_custom);
    // The end message counts the points without colour, here 1 of 1.
    EXPECT_TRUE(status.back().starts_with("orange:END Stability Measurement. 1 of 1 points gave no colour."))
        << status.back();
}

// A saturated point is a point (the run goes on), with neither E nor a colour, and says why.
TEST_F(Run, ASaturatedPointHasNoValueAndSaysWhy) {
    state.duration_t_stability = 0;
    run->do_stability_custom();
    tick(2);
    const double na = std::nan("");
    next = PointResult{na, na, na, na, na, na, 1};
    ready = true;
    tick();
    ASSERT_EQ(state.tablica_stability.size(), 1u);
    // Column 1, the illuminance, is NaN for a saturated point.
    EXPECT_TRUE(std::isnan(state.tablica_stability[0][1]));
    EXPECT_EQ(status.back(),
              "orange:Measured Value :  E= n/a  // CCT= n/a: the spectrum was saturated (shorten the "
              "integration time) // 1 spectrum averaged");
    // Two saturated rows give no E to the statistics, so even the maximum is NaN.
    EXPECT_TRUE(std::isnan(
        stability_statistics({state.tablica_stability[0], state.tablica_stability[0]}, StabilityQuantity::E).max))
        << "no E takes part";
}

TEST_F(Run, PointsFollowTheStepAfterEachResultAndTheRowsGrowByOnePerPoint) {
    // The step is 1 min and the duration 5 min.
    state.step_t_stability = 1;
    state.duration_t_stability = 5;
    run->do_stability_custom();
    tick(2);
    for (int i = 0; i < 4; ++i) {
        // Each point returns 10 s after its start. Another 59 s is not yet a whole step after the
        // result, so no new point starts. One more second reaches 60 s, and two ticks then start
        // it.
        now += 10s;
        deliver(100 + i);
        tick();
        now += 59s;
        tick();
        EXPECT_EQ(starts.size(), static_cast<std::size_t>(i + 1)) << "not before a whole step";
        now += 1s;
        tick(2);
    }
    EXPECT_EQ(state.tablica_stability.size(), 4u);
    // The fifth point returns; two minutes later the run has passed its duration and ends with
    // five rows.
    now += 10s;
    deliver(200);
    tick();
    now += 2min;
    tick(2);
    EXPECT_FALSE(state.czy_stability_custom);
    EXPECT_EQ(state.tablica_stability.size(), 5u);
}

TEST_F(Run, AFailedPointIsMeasuredAgainAfterAPauseAndThreeInARowEndTheRunInRed) {
    run->do_stability_custom();
    tick(2);
    // A failed point adds no row, and the next start waits kRetryPause so that a lost link can be
    // seen first.
    deliver(-1);
    tick();
    EXPECT_EQ(starts.size(), 1u) << "not again at once: a lost link is noticed first";
    now += StabilityRun::kRetryPause;
    tick();
    EXPECT_EQ(starts.size(), 2u) << "measured again after the pause";
    EXPECT_TRUE(state.tablica_stability.empty());
    deliver(50);
    tick();
    EXPECT_EQ(state.tablica_stability.size(), 1u);

    // Three failures in a row: the run ends, and its last word is the failure, in red, for good.
    now += 1min;
    tick(2);
    // Each failure is followed by the pause and a restart, so three failures come in a row.
    for (int i = 0; i < 3; ++i) {
        deliver(-1);
        tick();
        now += StabilityRun::kRetryPause;
        tick();
    }
    // Extra ticks let the run settle on its end after the third failure.
    tick(5);
    EXPECT_FALSE(state.czy_stability_custom);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(state.tablica_stability.size(), 1u) << "a failed point is never a row";
    // The last status is the failure, in red, and it stays the last word.
    EXPECT_EQ(status.back(), "red:Stability run stopped: 3 points in a row failed.");
    EXPECT_EQ(info.back(), "### 3 points in a row failed");
}

// A network drop of two seconds: the points that fail before the keep-alive notices it are no
// failures of the run, which waits for the link and goes on.
TEST_F(Run, ALinkDroppedForTwoSecondsDoesNotEndTheRun) {
    state.duration_t_stability = 60;
    run->do_stability_custom();
    tick(2);
    deliver(-1);  // the link went while the point was measured
    tick();
    now += 1s;
    tick();
    connected = false;  // the keep-alive noticed
    tick();
    // zmiana_stanu becomes 0.5 once the link is seen as lost: the run waits instead of measuring.
    EXPECT_EQ(state.zmiana_stanu, 0.5);
    // 20 ticks at 100 ms span the two seconds the link is away.
    for (int i = 0; i < 20; ++i) {
        now += 100ms;
        tick();
    }
    EXPECT_EQ(starts.size(), 1u) << "no point while the link is away";
    connected = true;
    tick(2);
    // After the link returns, two ticks start a new point.
    ASSERT_EQ(starts.size(), 2u);
    deliver(-1);
    tick();
    now += StabilityRun::kRetryPause;
    tick();
    deliver(-1);
    tick();
    // The failure before the drop no longer counts, so two further failures leave the run going.
    EXPECT_TRUE(state.czy_stability_custom) << "two failures after the link came back, not three";
    now += StabilityRun::kRetryPause;
    tick();
    deliver(40);
    tick();
    EXPECT_TRUE(state.czy_stability_custom);
    // The run keeps its single good row, and the failures added no rows.
    EXPECT_EQ(state.tablica_stability.size(), 1u);
}

TEST_F(Run, ALatePointIsStartedAgainOnlyOnceItsWorkerHasEnded) {
    run->do_stability_custom();
    tick(2);
    // 16 s without a result makes the point late, and the run abandons it.
    now += 16s;
    worker_busy = true;
    // The worker is still busy, so the new start is refused and counted only as abandoned.
    tick();
    EXPECT_EQ(abandoned, 1);
    EXPECT_EQ(starts.size(), 1u) << "no second worker beside the first";
    // While the worker stays busy, further ticks still start nothing.
    tick(3);
    EXPECT_EQ(starts.size(), 1u);
    worker_busy = false;
    tick();
    // The start is accepted on the first tick after the worker ends. The second start passes true
    // where the first passed false.
    EXPECT_EQ(starts, (std::vector<bool>{false, true}));
}

TEST_F(Run, ALostLinkWaitsAndMeasuresAgainOnceItIsBack) {
    run->do_stability_custom();
    tick(2);
    connected = false;
    // The link is lost while the point is running: the run enters its waiting state, shows the red
    // status and abandons the point.
    tick();
    EXPECT_EQ(state.zmiana_stanu, 0.5);
    EXPECT_EQ(status.back(), "red:Error comunication with spectrometer.Waiting  for reconnect.");
    EXPECT_EQ(abandoned, 1);
    now += 1s;
    // A second later, still without a link, no point starts.
    tick(2);
    EXPECT_EQ(starts.size(), 1u) << "no point before the link is back";
    connected = true;
    // Two ticks after the link is back, the point is measured again.
    tick(2);
    EXPECT_EQ(starts.size(), 2u);
}
