// Filter transmission and the dark-current sweep without widgets: the table, its curve and CSV
// text, a filter run, and a dark sweep against the emulator's dark model down to the EEPROM.
#include "app/filter_dark.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "device_test_support.hpp"
#include "virtual_instrument.hpp"

using namespace q58::app;

namespace {
std::vector<std::vector<double>> measured(std::vector<double> base, std::vector<double> filter) {
    auto t = empty_filter_table(base.size());
    for (std::size_t i = 0; i < base.size(); ++i) t[0][i] = t[2][i] = 350.0 + i;
    t[1] = std::move(base);
    t[3] = std::move(filter);
    return t;
}
}  // namespace

TEST(FilterCurve, FilterOverBaseWhereTheBaseStandsClearOfItsNoiseAndNotAvailableElsewhere) {
    // Without a noise: wherever the base is above 0.
    auto t = measured({2, 3, 0, 4}, {1, 1, 1, 0});
    const FilterCurveOutcome o = calculate_filter_curve(t);
    ASSERT_TRUE(o.ok) << o.why;
    EXPECT_EQ(o.range, "350-351, 353 nm");
    EXPECT_FALSE(o.whole);
    EXPECT_EQ(t[4], t[0]);
    EXPECT_EQ(t[5][0], 0.5);
    EXPECT_EQ(t[5][1], 0.33333);
    EXPECT_TRUE(std::isnan(t[5][2]));
    EXPECT_EQ(t[5][3], 0.0);
    const std::string csv = filter_csv(t);
    EXPECT_NE(csv.find("\r\n352,0;0,0;352,0;1,0;352,0;n/a\r\n"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("nan"), std::string::npos);
    EXPECT_EQ(csv.find("inf"), std::string::npos);

    // With its noise: a base of 4 with a noise of 1 is not ten times its noise.
    auto noisy = measured({2, 3, 0, 4}, {1, 1, 1, 8});
    const FilterCurveOutcome n = calculate_filter_curve(noisy, {0.1, 0.3, 0.1, 1.0});
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.range, "350-351 nm");
    EXPECT_EQ(noisy[5][1], 0.33333);
    EXPECT_TRUE(std::isnan(noisy[5][3])) << noisy[5][3];
    auto clear = measured({2, 3}, {1, 1});
    const FilterCurveOutcome whole = calculate_filter_curve(clear, {0.1, 0.1});
    EXPECT_TRUE(whole.whole);
    EXPECT_EQ(whole.range, "350-351 nm");
}

TEST(FilterCurve, EveryRefusalSaysWhyAndChangesNothing) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> table;
        std::vector<double> noise;
        const char* why;
    };
    auto grids = measured({1, 1, 1, 1}, {1, 1, 1, 1});
    grids[2][0] = 0;
    auto no_filter = measured({1, 1, 1, 1}, {1, 1, 1, 1});
    no_filter[2].assign(4, 0.0);
    const Case cases[] = {
        {"nothing measured", empty_filter_table(4), {}, "no base has been measured"},
        {"a filter without its base",
         [] {
             auto t = measured({0, 0, 0, 0}, {1, 1, 1, 1});
             t[0].assign(4, 0.0);
             return t;
         }(),
         {},
         "no base has been measured"},
        {"a base without its filter", no_filter, {}, "no measurement with the filter"},
        {"two grids", grids, {}, "different wavelengths"},
        {"a base in darkness", measured({0.5, 0.2, 0, 0.1}, {1, 1, 1, 1}), {0.3, 0.3, 0.3, 0.3}, "at no wavelength"},
    };
    for (const Case& c : cases) {
        auto t = c.table;
        const FilterCurveOutcome o = calculate_filter_curve(t, c.noise);
        EXPECT_FALSE(o.ok) << c.name;
        EXPECT_NE(o.why.find(c.why), std::string::npos) << c.name << ": " << o.why;
        EXPECT_EQ(t, c.table) << c.name;
    }
}

// Nothing measured is no data: the export at start writes the head and 500 lines of empty fields,
// a base alone its own two columns.
TEST(FilterCurve, TheExportWritesNoValueForWhatWasNotMeasured) {
    const std::string csv = filter_csv(empty_filter_table());
    EXPECT_TRUE(csv.starts_with("Date:;"));
    EXPECT_NE(csv.find("\r\n;\r\nWavelength Base [nm];Values Base[-];Wavelength 2 [nm];Values 2[-];"
                       "Wavelength Filter [nm];Filter Sepctral Response[-]\r\n"),
              std::string::npos);
    std::size_t empty_lines = 0;
    for (std::size_t p = csv.find("\n;;;;;\r\n"); p != std::string::npos; p = csv.find("\n;;;;;\r\n", p + 1))
        ++empty_lines;
    EXPECT_EQ(empty_lines, 500u);
    EXPECT_EQ(csv.find("0,0"), std::string::npos);

    auto base_only = measured({2, 3}, {0, 0});
    base_only[2].assign(2, 0.0);
    EXPECT_NE(filter_csv(base_only).find("\r\n351,0;3,0;;;;\r\n"), std::string::npos) << filter_csv(base_only);
    EXPECT_EQ(mean_of_shots({{1, 0.0001}, {2, 0.0004}}), (std::vector<double>{1.5, 0.0}));
}

// The noise of a calibrated spectrum is the frame's through the calibration step.
TEST(FilterCurve, TheSpectrumsNoiseIsThePixelNoiseThroughTheCalibration) {
    const std::vector<double> factors{2.0, 4.0};
    EXPECT_EQ(spectrum_noise(0.5, factors, 1000, 500, true, 2), (std::vector<double>{2.0, 4.0}));
    EXPECT_EQ(spectrum_noise(0.5, factors, 1000, 500, false, 2), (std::vector<double>{0.5, 0.5}));
    EXPECT_TRUE(spectrum_noise(0.5, factors, 1000, 500, true, 3).empty()) << "fewer factors than values";
}

TEST(FilterRunSteps, FiveShotsThenTheMeanAsBaseThenTheEnd) {
    AppState s;
    s.czy_measure_base = true;
    int shots = 0, ends = 0;
    std::vector<int> progress;
    FilterRun::Hooks h;
    h.begin = [] {};
    h.shot = [&] { return DeviceShot{{double(++shots), 10}, true}; };
    h.progress = [&](int n) { progress.push_back(n); };
    h.grid = [] { return std::vector<double>{350, 351}; };
    h.stored = [](bool) {};
    h.end = [&](bool base) {
        EXPECT_TRUE(base);
        ++ends;
    };
    FilterRun run(s, h);
    for (int i = 0; i < 9; ++i) run.step();
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(s.tablica_wynikow_filter[1], (std::vector<double>{3, 10}));
    EXPECT_EQ(s.tablica_wynikow_filter[0], (std::vector<double>{350, 351}));
    EXPECT_EQ(ends, 1);
}

// The base's noise is that of the mean of its shots; a base that stands clear of it nowhere (the
// source off, the input covered) ends the run in failure and stores nothing.
TEST(FilterRunSteps, TheBaseKeepsItsNoiseAndABaseInDarknessIsNotStored) {
    struct Case {
        const char* name;
        std::vector<double> shot, noise;
        bool stored;
    } cases[] = {
        {"light", {50, 10}, {2.236, 2.236}, true},
        {"darkness", {2, 0}, {2.236, 2.236}, false},
    };
    for (const Case& c : cases) {
        AppState s;
        s.czy_measure_base = true;
        int ends = 0;
        std::string why;
        FilterRun::Hooks h;
        h.begin = [] {};
        h.shot = [&] { return DeviceShot{c.shot, true, false, c.noise}; };
        h.progress = [](int) {};
        h.grid = [] { return std::vector<double>{350, 351}; };
        h.stored = [](bool) {};
        h.end = [&](bool) { ++ends; };
        h.failed = [&](bool, const std::string& w) {
            why = w;
            s.czy_measure_base = false;
        };
        FilterRun run(s, h);
        for (int i = 0; i < 9 && s.czy_measure_base && ends == 0; ++i) run.step();
        EXPECT_EQ(ends, c.stored ? 1 : 0) << c.name;
        if (c.stored) {
            ASSERT_EQ(s.filter_base_noise.size(), 2u) << c.name;
            EXPECT_NEAR(s.filter_base_noise[0], 1.0, 1e-3) << c.name;  // 2.236 / sqrt(5)
        } else {
            EXPECT_NE(why.find("no light"), std::string::npos) << why;
            EXPECT_TRUE(s.tablica_wynikow_filter.empty()) << c.name;
            EXPECT_TRUE(s.filter_base_noise.empty()) << c.name;
        }
    }
}

// The shared retry: stops at the first fresh shot, gives up after kShotAttempts with the last one.
TEST(FreshShot, StopsAtTheFirstFreshShotAndGivesUpAfterTheAttempts) {
    struct Case {
        int fresh_at;  // the 1-based call that gives a fresh shot
        int calls;
        bool fresh;
    };
    for (const Case c : {Case{1, 1, true}, Case{kShotAttempts, kShotAttempts, true},
                         Case{kShotAttempts + 1, kShotAttempts, false}}) {
        int calls = 0;
        const DeviceShot s = fresh_shot([&] {
            ++calls;
            return DeviceShot{{double(calls)}, calls == c.fresh_at};
        });
        EXPECT_EQ(calls, c.calls) << "fresh at " << c.fresh_at;
        EXPECT_EQ(s.fresh, c.fresh) << "fresh at " << c.fresh_at;
        EXPECT_EQ(s.values, std::vector<double>{double(c.calls)}) << "the last shot taken";
    }
}

// Shots that store nothing new are tried again; a shot that stays stale ends the run without
// storing anything, whichever shot of the run it is.
TEST(FilterRunSteps, OnlyFreshShotsCountAndAShotThatStaysStaleEndsTheRun) {
    struct Case {
        std::vector<bool> fresh;  // what each shot gives, in order (fresh after the list ends)
        bool completes;
    } cases[] = {
        {{}, true},
        {{false, false, true}, true},            // two retries, then a new spectrum
        {{true, true, false, false, false}, false},  // the third needed shot never comes
        {{false, false, false}, false},
    };
    for (const Case& c : cases) {
        AppState s;
        s.czy_measure_filter = true;
        std::size_t n = 0;
        int ends = 0, failures = 0;
        FilterRun::Hooks h;
        h.begin = [] {};
        h.shot = [&] {
            const bool fresh = n < c.fresh.size() ? c.fresh[n] : true;
            ++n;
            return DeviceShot{{fresh ? 1.0 : 99.0}, fresh};
        };
        h.progress = [](int) {};
        h.grid = [] { return std::vector<double>{350}; };
        h.stored = [](bool) {};
        h.end = [&](bool) { ++ends; };
        h.failed = [&](bool base, const std::string& why) {
            EXPECT_FALSE(base);
            EXPECT_NE(why.find("no new spectrum"), std::string::npos) << why;
            ++failures;
            s.czy_measure_filter = false;
        };
        FilterRun run(s, h);
        for (int i = 0; i < 12 && s.czy_measure_filter && ends == 0; ++i) run.step();
        EXPECT_EQ(ends, c.completes ? 1 : 0);
        EXPECT_EQ(failures, c.completes ? 0 : 1);
        // A stale spectrum (99) never reaches the mean; a failed run stores nothing.
        if (c.completes)
            EXPECT_EQ(s.tablica_wynikow_filter.at(3), std::vector<double>{1.0});
        else
            EXPECT_TRUE(s.tablica_wynikow_filter.empty());
    }
}

// A saturated shot (its light cut at the sensor's limit) is no base and no filter: the run ends
// saying so, with its peak and time, and stores nothing. It was averaged in as any other.
TEST(FilterRunSteps, ASaturatedShotEndsTheRunAndStoresNothing) {
    for (const bool base : {true, false}) {
        AppState s;
        (base ? s.czy_measure_base : s.czy_measure_filter) = true;
        int shots = 0, ends = 0;
        std::string failure;
        FilterRun::Hooks h;
        h.begin = [] {};
        h.shot = [&] {
            DeviceShot shot{{1.0}, true};
            shot.saturated = ++shots == 3;
            shot.why = "65535 counts at 1.000 s";
            return shot;
        };
        h.progress = [](int) {};
        h.grid = [] { return std::vector<double>{350}; };
        h.stored = [](bool) {};
        h.end = [&](bool) { ++ends; };
        h.failed = [&](bool, const std::string& why) {
            failure = why;
            (base ? s.czy_measure_base : s.czy_measure_filter) = false;
        };
        FilterRun run(s, h);
        for (int i = 0; i < 12 && (base ? s.czy_measure_base : s.czy_measure_filter) && ends == 0; ++i) run.step();
        EXPECT_EQ(ends, 0);
        EXPECT_EQ(failure, "shot 3 of 5 is saturated (65535 counts at 1.000 s); shorten the integration time");
        EXPECT_TRUE(s.tablica_wynikow_filter.empty());
    }
}

// The device part of a step runs elsewhere: the sweep waits for it, and a sweep ended meanwhile
// takes nothing from it.
TEST(DarkSweepRun, WaitsForEachDeviceStepAndIgnoresOneOfAnEndedSweep) {
    AppState s;
    std::vector<std::function<void()>> pending;  // the GUI parts, in order
    int frames = 0, failures = 0, drawn = 0;
    bool fresh = true;
    DarkSweep::Hooks h;
    h.info = [](const std::string&) {};
    h.status = [](const std::string&, const std::string&) {};
    h.set_times = [](int) {};
    h.raw_frame = [&] {
        ++frames;
        return DeviceShot{{2.0, 4.0}, fresh};
    };
    h.draw_frame = [&](const std::vector<double>&) { ++drawn; };
    h.failed = [&](const std::string&) { ++failures; };
    h.finished = [](const DarkLine&, const auto&) {};
    h.run_device = [&](std::function<void()> device, std::function<void()> done) {
        device();
        pending.push_back(std::move(done));
    };
    DarkSweep sweep(s, h);
    sweep.step();  // start
    sweep.step();  // times set on the device
    EXPECT_TRUE(sweep.waiting());
    sweep.step();
    sweep.step();
    EXPECT_EQ(pending.size(), 1u) << "no second step while the first runs";
    pending.back()();
    EXPECT_FALSE(sweep.waiting());
    EXPECT_EQ(s.zmiana_stanu, 2);
    for (int i = 0; i < 4; ++i) {
        sweep.step();
        pending.back()();
    }
    EXPECT_EQ(frames, 5);  // three settling frames, then two of which the last counts
    ASSERT_EQ(sweep.points().size(), 1u);
    EXPECT_EQ(sweep.points()[0][1], 3.0);
    EXPECT_EQ(drawn, 4);

    // Stale frames at the next time: three tries, then the sweep fails with nothing added.
    fresh = false;
    for (int i = 0; i < 5; ++i) {
        sweep.step();
        pending.back()();
    }
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(sweep.points().size(), 1u);

    // Ended while a step runs: its result is not taken.
    fresh = true;
    s.zmiana_stanu = 1;
    sweep.step();
    sweep.abandon();
    pending.back()();
    EXPECT_FALSE(sweep.waiting());
    EXPECT_EQ(s.zmiana_stanu, 1);
}

TEST(DarkSweepRun, FindsTheEmulatorsDarkLineAndItReachesTheEeprom) {
    using namespace q58::device;
    q58::test::TempDir tmp;
    test::copy_installation_calibration(tmp.path());
    auto emu = std::make_shared<q58::emulator::SpectrometerEmulator>(q58::emulator::EmulatorOptions{.exposure_scale = 0});
    emu->set_source(q58::emulator::source_by_name("dark"));
    spectrometr_new driver(test::test_options(tmp.path(), std::make_shared<test::ManualClock>(),
                                              std::make_shared<test::FakePorts>()));
    driver.set_link(std::make_shared<test::EmulatorLink>(emu));
    driver.set_czy_connected(true);

    AppState s;
    std::vector<int> times;
    bool done = false;
    DarkLine found;
    DarkSweep::Hooks h;
    h.info = [](const std::string&) {};
    h.status = [](const std::string&, const std::string&) {};
    h.set_times = [&](int t) {
        times.push_back(t);
        driver.change_TIME_1(t);
        driver.change_TIME_2(t);
    };
    h.raw_frame = [&] {
        const bool fresh = driver.measure_2_short_bez_kalibracji();
        return DeviceShot{driver.get_pomiar_2(), fresh};
    };
    h.finished = [&](const DarkLine& l, const auto&) {
        found = l;
        done = true;
    };
    DarkSweep sweep(s, h);
    for (int i = 0; i < 200 && !done; ++i) sweep.step();
    ASSERT_TRUE(done);
    EXPECT_EQ(times.size(), 17u);
    EXPECT_EQ(times.back(), 1000000);
    const auto& model = emu->instrument().channels[1];
    EXPECT_NEAR(found.a, model.dark_a * q58::emulator::kDarkMultiplier, 1e-4);
    EXPECT_NEAR(found.b, model.dark_b * q58::emulator::kDarkMultiplier, 5.0);

    auto c2 = driver.calibration_2();
    c2.wsp_a = found.a;
    c2.wsp_b = found.b;
    driver.set_calibration_2(c2);
    driver.zapis_dark_2_do_eproom();
    for (std::size_t j = 0; j < 2; ++j) {
        const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(j == 0 ? found.a : found.b));
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(emu->eeprom(spectrometr_new::ADDRES_START_EPROOM_DARK2 + 4 * j + k),
                      static_cast<std::uint8_t>(bits >> (24 - 8 * k)));
    }
}
