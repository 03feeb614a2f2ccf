// Measurements of the driver against a scripted device: raw shots, fixed-time spectra, the
// exposure searches (which times are tried, where they end), N-shot averages and their abort.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <string>

#include "measurement_device.hpp"

namespace q58::device::test {
namespace {

std::vector<int> rbs(std::vector<int> ts) {
    for (int& t : ts) t = rb(t);
    return ts;
}

FrameSource constant(double peak) {
    return [peak](int, int, int) { return std::optional(peaked(peak)); };
}

TEST(RawShots, Channel2DropsSaturatedFramesChannel1DoesNot) {
    double peak = 65000;
    bool answer = true;
    DriverOnDevice d([&](int, int, int) { return answer ? std::optional(peaked(peak)) : std::nullopt; });
    // Each shot says whether it stored a frame: a dropped or missing one leaves the old frame.
    EXPECT_FALSE(d.driver->measure_2_short_bez_kalibracji());
    EXPECT_TRUE(d.driver->get_pomiar_2().empty());
    peak = 64999;
    EXPECT_TRUE(d.driver->measure_2_short_bez_kalibracji());
    EXPECT_EQ(frame_maximum(d.driver->get_pomiar_2()), 64999);
    peak = 65535;
    EXPECT_FALSE(d.driver->measure_2_short_bez_kalibracji());
    EXPECT_EQ(frame_maximum(d.driver->get_pomiar_2()), 64999);
    EXPECT_TRUE(d.driver->last_raw_saturated());
    EXPECT_TRUE(d.driver->measure_1_short_bez_kalibracji());
    EXPECT_EQ(frame_maximum(d.driver->get_pomiar_1()), 65535);
    answer = false;
    EXPECT_FALSE(d.driver->measure_1_short_bez_kalibracji());
    EXPECT_FALSE(d.driver->measure_2_short_bez_kalibracji());
    EXPECT_EQ(frame_maximum(d.driver->get_pomiar_2()), 64999);
    // A silent device is not a saturated one (the dark sweep would send the operator to cover
    // the input).
    EXPECT_FALSE(d.driver->last_raw_saturated());
    EXPECT_FALSE(d.driver->ret());
    EXPECT_FALSE(d.driver->czy_trwa_pomiar());
}

TEST(FixedTime, StoresSpectraAndRaisesRetOnlyWhenAFrameCame) {
    bool answer = true;
    DriverOnDevice d([&](int, int, int) { return answer ? std::optional(peaked(40000)) : std::nullopt; });
    d.driver->measure_2_short();
    EXPECT_TRUE(d.driver->ret());
    EXPECT_EQ(d.driver->get_pomiar_2().size(), 500u);
    d.driver->measure_1_short();
    EXPECT_EQ(d.driver->get_pomiar_1().size(), 500u);

    answer = false;
    const auto before = d.driver->get_pomiar_2();
    d.driver->measure_2_short();
    EXPECT_FALSE(d.driver->ret());
    EXPECT_EQ(d.driver->get_pomiar_2(), before);

    d.driver->set_czy_connected(false);
    d.device->clear_log();
    d.driver->set_ret(true);
    d.driver->measure_2_short();
    d.driver->measure_both_short();
    d.driver->measure_2_short_bez_kalibracji();
    EXPECT_TRUE(d.device->lines().empty());
    EXPECT_TRUE(d.driver->ret());
}

TEST(FixedTime, BothChannelsShareOneTriggerAndSmoothBeforeDarkRemoval) {
    DriverOnDevice d(constant(40000));
    d.driver->measure_both_short();
    EXPECT_EQ(d.device->count('M'), 1);
    EXPECT_EQ(d.device->reads(1), 1);
    EXPECT_EQ(d.device->reads(2), 1);
    EXPECT_TRUE(d.driver->ret());
    const auto both = d.driver->get_pomiar_2();
    ASSERT_EQ(both.size(), 500u);
    d.driver->measure_2_short();
    EXPECT_NE(d.driver->get_pomiar_2(), both);
}

struct SearchCase {
    const char* name;
    int start;
    int time_max;
    std::function<double(int time_us, int read)> peak;
    std::vector<int> times;  // requested, in order
    bool spectrum;
};

TEST(AutomaticChannel2, ExposureSequences) {
    const std::vector<SearchCase> cases{
        {"56000 accepted", 1000, 3000000, [](int, int) { return 56000.0; }, {}, true},
        {"32000 accepted inside the band", 1000, 3000000, [](int, int) { return 32000.0; }, {}, true},
        {"20000 at time_max accepted", 500000, 500000, [](int, int) { return 20000.0; }, {}, true},
        {"too dark", 1000, 3000000, [](int t, int) { return 11.0 * t; }, {3000}, true},
        {"too bright down to 11", 100, 3000000, [](int, int) { return 60000.0; }, {11}, true},
        {"57000 starts the search",
         1000,
         3000000,
         [](int t, int) { return t >= 900 ? 57000.0 : 40000.0; },
         {100},
         true},
        {"dark at time_max stops", 400000, 1000000, [](int, int) { return 10.0; }, {1000000}, true},
        {"above 800000 starts at 50000", 1000000, 3000000, [](int, int) { return 40000.0; }, {50000}, true},
        {"800000 is kept", 800000, 3000000, [](int, int) { return 40000.0; }, {}, true},
        // Saturated at the shortest time: the last look's saturated frame is the result, and its
        // check says so (the measurement once ended with no word but "no spectrum came").
        {"saturated to the end", 100, 3000000, [](int, int) { return 65535.0; }, {11}, true},
        // No light at all: asks for the longest time instead of dividing by zero.
        {"zero maximum", 1000, 1000000, [](int, int) { return 0.0; }, {1000000}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverOnDevice d([&](int, int t, int read) {
            const double p = c.peak(t, read);
            return std::optional(p == 0.0 ? flat(0.0) : peaked(p, std::min(2000.0, p)));
        });
        d.set_time(c.start);
        d.driver->measure_2_auto_short(c.time_max);
        EXPECT_EQ(d.device->times(), rbs(c.times));
        EXPECT_EQ(d.driver->ret(), c.spectrum);
        // Without a spectrum the slot keeps what it held before: nothing, here.
        EXPECT_EQ(d.driver->get_pomiar_2().size(), c.spectrum ? 500u : 0u);
        EXPECT_FALSE(d.driver->czy_trwa_pomiar());
        if (c.spectrum) {
            EXPECT_EQ(d.device->count('X'), 1);  // read back before processing
            EXPECT_EQ(d.driver->frame_check(2).saturated, std::string(c.name) == "saturated to the end");
        }
    }
}

TEST(AutomaticChannel2, BouncingSourceEndsAtTheIterationLimit) {
    // Dark on odd looks, bright on even ones: the search never settles.
    DriverOnDevice d([&](int, int, int read) { return std::optional(peaked((read / 2) % 2 ? 20000 : 60000)); });
    d.set_time(5000);
    d.driver->measure_2_auto_short();
    EXPECT_EQ(d.device->times().size(), 10u);
    EXPECT_EQ(d.device->reads(2), 22);  // two shots per look, 11 looks

    DriverOnDevice raw([&](int, int, int read) { return std::optional(peaked(read % 2 ? 20000 : 60000)); });
    raw.set_time(5000);
    const auto frame = raw.driver->measure_2_auto_short_bez_kalibracji();
    EXPECT_EQ(raw.device->times().size(), 11u);
    EXPECT_EQ(frame.size(), 288u);
}

TEST(AutomaticChannel2, EmptyFirstLookEndsWithoutResult) {
    DriverOnDevice d([](int, int, int) { return std::optional<std::vector<double>>(); });
    d.driver->measure_2_auto_short();
    EXPECT_FALSE(d.driver->ret());
    EXPECT_TRUE(d.device->times().empty());
    EXPECT_TRUE(d.driver->measure_2_auto_short_bez_kalibracji().empty());
    EXPECT_THROW(d.driver->measure_2_auto_short_LID(), MeasurementError);
    EXPECT_THROW(d.driver->measure_1_auto_short(), MeasurementError);
    EXPECT_FALSE(d.driver->czy_trwa_pomiar());
}

TEST(AutomaticChannel2, PointVariantDrainsAndResetsLongTimes) {
    DriverOnDevice d([](int, int t, int) { return std::optional(peaked(t > 1000 ? 60000 : 40000)); });
    d.device->ready = false;  // an exposure still running: drained by a full channel-B read
    d.set_time(2000000);
    d.driver->measure_2_auto_short_LID(1000000);
    // 60000 at 2 s: not accepted, the time goes to 500 µs first; the first decision still sees
    // 60000 and asks for int(0.1 * 500) = 50.
    EXPECT_EQ(d.device->times(), rbs({500, 50}));
    EXPECT_TRUE(d.driver->ret());
    EXPECT_EQ(d.driver->get_pomiar_2().size(), 500u);
    EXPECT_EQ(d.device->reads(2), 4);  // drain, first look, extra shot, one search look
}

TEST(AutomaticChannel1, SearchAndItsBoundOnASilentDevice) {
    DriverOnDevice d([](int, int t, int) { return std::optional(peaked(std::min(65535.0, 40.0 * t))); });
    d.set_time(2000);  // 65535: too bright, 0.75 steps
    d.driver->measure_1_auto_short();
    EXPECT_EQ(d.device->times(), rbs({1500}));  // 60000 at 1500 is inside the band
    EXPECT_TRUE(d.driver->ret());
    EXPECT_EQ(d.driver->get_pomiar_1().size(), 500u);

    // A device that never confirms a time keeps time_1, so the search would ask for the same
    // time for ever; it ends at its bound.
    DriverOnDevice silent(constant(64000));
    silent.device->silent_letters = "T";
    silent.driver->measure_1_auto_short();
    EXPECT_EQ(silent.device->count('T'), kChannel1SearchLimit);
    EXPECT_EQ(silent.driver->time_1(), 200);
}

TEST(AutomaticChannel1, RawSearchLimitsAndExtraShot) {
    DriverOnDevice d([](int, int t, int) { return std::optional(peaked(std::min(65535.0, 400.0 * t))); });
    d.set_time(300);
    const auto frame = d.driver->measure_1_auto_short_bez_kalibracji();
    EXPECT_EQ(d.device->times(), rbs({225, 200}));  // 0.75 steps, never below 200
    EXPECT_EQ(frame.size(), 288u);
    EXPECT_EQ(d.device->reads(1), 4);  // first look, two looks of the search (stopped at the floor), extra shot
}

TEST(AutomaticBoth, EndsWithOneTimeForBothChannels) {
    DriverOnDevice d(
        [](int ch, int t, int) { return std::optional(peaked(std::min(65535.0, (ch == 1 ? 50.0 : 20.0) * t))); });
    d.set_time(1000);
    d.driver->measure_both_auto_short();
    EXPECT_EQ(d.driver->time_1(), d.driver->time_2());
    EXPECT_TRUE(d.driver->ret());
    EXPECT_EQ(d.driver->get_pomiar_1().size(), 500u);
    EXPECT_EQ(d.driver->get_pomiar_2().size(), 500u);
}

TEST(NShot, AbortAfterThreeOfFiftyShots) {
    DriverOnDevice d([](int, int, int read) { return std::optional(flat(1000.0 * read)); });
    d.driver->set_czy_auto_time(false);
    d.driver->set_czy_break(true);  // a stale request from before is cleared at the start
    d.device->on_read = [&, first = true](int channel, int read) mutable {
        if (first) {
            EXPECT_FALSE(d.driver->czy_break());
            first = false;
        }
        if (channel == 2 && read == 3) d.driver->set_czy_break(true);
    };
    d.driver->measure_2_short_mulitiple(50);
    EXPECT_EQ(d.device->reads(2), 3);
    EXPECT_FALSE(d.driver->ret_mulitple());
    EXPECT_TRUE(d.driver->get_pomiar_2().empty());  // the slot keeps what it held
}

TEST(FailedMeasurement, ALastShotWithoutFrameLeavesTheSlotAsItWas) {
    struct Case {
        const char* name;
        int channel;
        std::function<double(int read)> peak;  // of the measurement's reads on its channel
        int failing_read;
        std::function<void(spectrometr_new&)> measure;
    };
    const std::vector<Case> cases{
        {"automatic channel 2: second shot of the accepted look", 2, [](int) { return 40000.0; }, 2,
         [](auto& d) { d.measure_2_auto_short(); }},
        {"automatic channel 1: the search's look", 1, [](int read) { return read == 1 ? 40000.0 : 50000.0; }, 2,
         [](auto& d) { d.measure_1_auto_short(); }},
        {"point measurement: the search's look after the extra shot", 2,
         [](int read) { return read == 1 ? 60000.0 : 40000.0; }, 3, [](auto& d) { d.measure_2_auto_short_LID(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int failing = -1;
        DriverOnDevice d([&](int, int, int read) -> std::optional<std::vector<double>> {
            if (read == failing) return std::nullopt;
            return peaked(c.peak(read));
        });
        const auto slot = [&] { return c.channel == 1 ? d.driver->get_pomiar_1() : d.driver->get_pomiar_2(); };
        c.measure(*d.driver);  // a good one first: the slot holds its spectrum
        const auto before = slot();
        ASSERT_EQ(before.size(), 500u);
        d.device->clear_log();
        d.set_time(200);
        failing = c.failing_read;
        c.measure(*d.driver);
        EXPECT_FALSE(d.driver->ret());
        EXPECT_EQ(slot(), before);
    }
}

TEST(NShot, ASaturatedShotIsLeftOutAFailedOneFailsTheAverage) {
    int unanswered = -1;
    // Shot 3 is saturated: channel 2 averages shots 1, 2 and 4, channel 1 all four.
    DriverOnDevice d([&](int, int, int read) -> std::optional<std::vector<double>> {
        if (read == unanswered) return std::nullopt;
        if (read == 3) return flat(65535.0);
        return flat(1000.0 * read);
    });
    d.driver->set_czy_auto_time(false);
    d.driver->set_czy_delete_dark(false);
    d.driver->set_czy_kalibracja(false);
    d.driver->set_czy_denosiing(false);
    d.driver->measure_2_short_mulitiple(4);
    EXPECT_TRUE(d.driver->ret_mulitple());
    const auto mean = d.driver->get_pomiar_2();
    ASSERT_EQ(mean.size(), 500u);
    for (double v : mean) EXPECT_DOUBLE_EQ(v, 7000.0 / 3);
    EXPECT_EQ(d.driver->spectra_averaged(2), 3);
    EXPECT_FALSE(d.driver->frame_check(2).saturated);
    d.device->clear_log();
    d.driver->measure_1_short_mulitiple(4);
    EXPECT_TRUE(d.driver->ret_mulitple());
    for (double v : d.driver->get_pomiar_1()) EXPECT_DOUBLE_EQ(v, (1000.0 + 2000.0 + 65535.0 + 4000.0) / 4);
    // Its mean stays below the limit, but holds a cut frame.
    EXPECT_EQ(d.driver->spectra_averaged(1), 4);
    EXPECT_TRUE(d.driver->frame_check(1).saturated);
    EXPECT_EQ(d.driver->frame_check(1).peak, 65535.0);

    // Shot 2 unanswered: no average of the rest; the slot and the flag stay as they were.
    unanswered = 2;
    for (int channel : {1, 2}) {
        SCOPED_TRACE(channel);
        d.device->clear_log();
        d.driver->set_ret_mulitple(false);
        const auto before = channel == 1 ? d.driver->get_pomiar_1() : d.driver->get_pomiar_2();
        if (channel == 1)
            d.driver->measure_1_short_mulitiple(4);
        else
            d.driver->measure_2_short_mulitiple(4);
        EXPECT_FALSE(d.driver->ret_mulitple());
        EXPECT_EQ(d.device->reads(channel), 2);
        EXPECT_EQ(channel == 1 ? d.driver->get_pomiar_1() : d.driver->get_pomiar_2(), before);
    }
}

// Every frame at the sensor's limit: the measurement ends with the last of them as its spectrum
// and says it is saturated, at a fixed time and after an exposure search that ends at its
// shortest time; an average once said nothing came from the spectrometer, and the point variant
// raised its flag over the slot's earlier spectrum.
TEST(NShot, AllFramesSaturatedGiveASaturatedSpectrum) {
    for (const bool automatic : {false, true}) {
        for (const bool point : {false, true}) {
            SCOPED_TRACE(std::string(automatic ? "automatic" : "fixed time") + (point ? ", point" : ""));
            DriverOnDevice d([](int, int, int) { return std::optional(flat(65535.0)); });
            d.driver->set_czy_auto_time(automatic);
            d.set_time(100);
            if (point)
                d.driver->measure_2_short_mulitiple_LID(3, 1000000);
            else
                d.driver->measure_2_short_mulitiple(3);
            EXPECT_TRUE(d.driver->ret_mulitple());
            EXPECT_EQ(d.driver->get_pomiar_2().size(), 500u);
            const FrameCheck check = d.driver->frame_check(2);
            EXPECT_TRUE(check.saturated);
            EXPECT_EQ(check.peak, 65535.0);
        }
    }
    // A fixed-time single measurement keeps its frames, and its check says what they are.
    DriverOnDevice d([](int, int, int read) { return std::optional(read == 1 ? flat(65000.0) : flat(64999.0)); });
    d.driver->measure_2_short();
    EXPECT_TRUE(d.driver->ret());
    EXPECT_TRUE(d.driver->frame_check(2).saturated);
    d.driver->measure_2_short();
    EXPECT_FALSE(d.driver->frame_check(2).saturated);
    EXPECT_EQ(d.driver->spectra_averaged(2), 1);
}

TEST(NShot, NoFrameOrAFailedChainNeverRaisesTheFlag) {
    DriverOnDevice d([](int, int, int) { return std::optional<std::vector<double>>(); });
    d.driver->set_czy_auto_time(false);
    d.driver->measure_2_short_mulitiple(3);
    EXPECT_FALSE(d.driver->ret_mulitple());
    d.driver->measure_2_short_mulitiple_LID(3);
    EXPECT_FALSE(d.driver->ret_mulitple());
    d.driver->measure_1_short_mulitiple(3);
    EXPECT_FALSE(d.driver->ret_mulitple());

    // Frames without a wavelength calibration: the chain fails, the flag stays down.
    DriverOnDevice u(constant(40000));
    auto c = u.driver->calibration_2();
    c.tablica_dlugosci = default_pixel_wavelengths(2);
    u.driver->set_calibration_2(c);
    u.driver->set_czy_auto_time(false);
    u.driver->measure_2_short_mulitiple(2);
    EXPECT_FALSE(u.driver->ret_mulitple());
    u.driver->measure_2_short_mulitiple_LID(2);
    EXPECT_FALSE(u.driver->ret_mulitple());
    EXPECT_THROW(u.driver->measure_2_short(), NoWavelengthCalibration);
    EXPECT_FALSE(u.driver->ret());
    EXPECT_FALSE(u.driver->czy_trwa_pomiar());
}

TEST(NShot, OneShotWithAutomaticTimeIsTheAutomaticSpectrum) {
    DriverOnDevice d(constant(40000));
    d.driver->measure_2_short_mulitiple(1);
    EXPECT_TRUE(d.driver->ret_mulitple());
    EXPECT_EQ(d.device->reads(2), 2);  // the automatic measurement's first look only
    EXPECT_EQ(d.driver->get_pomiar_2().size(), 500u);

    d.device->clear_log();
    d.driver->set_czy_auto_time(false);
    d.driver->measure_2_short_mulitiple(1);
    EXPECT_EQ(d.device->reads(2), 1);
    EXPECT_TRUE(d.driver->ret_mulitple());
}

TEST(NShot, Channel1IgnoresTheBreakRequest) {
    DriverOnDevice d(constant(40000));
    d.driver->set_czy_auto_time(false);
    d.device->on_read = [&](int, int) { d.driver->set_czy_break(true); };
    d.driver->measure_1_short_mulitiple(5);
    EXPECT_EQ(d.device->reads(1), 5);
    EXPECT_TRUE(d.driver->ret_mulitple());
}

TEST(CallerFrames, DarkOfChannel2FollowsTheMethodSwitch) {
    DriverOnDevice d(constant(40000));
    d.set_time(1000);
    const auto c = d.driver->calibration_2();
    const auto frame = flat(5000.0);
    const double dark = (1000 * c.wsp_a + c.wsp_b) * c.wsp_szumu;
    EXPECT_DOUBLE_EQ(d.driver->delete_dark_2(frame)[0], 5000.0 - dark);
    d.driver->set_old_dark_method(false);
    EXPECT_EQ(d.driver->delete_dark_2(flat(dark + 100.0))[0], 0.0);  // a flat frame near the dark is all floor
    // A floor far above the formula's dark is light, not dark: the formula's dark goes.
    EXPECT_DOUBLE_EQ(d.driver->delete_dark_2(frame)[0], 5000.0 - dark);

    // wzorcowanie: the dark at the driver's time, the calibration at the given one.
    d.driver->set_old_dark_method(true);
    d.driver->set_czy_denosiing(false);
    const auto at_1000 = d.driver->wzorcowanie_pomiaru_kanal_2(frame, 1000);
    const auto at_2000 = d.driver->wzorcowanie_pomiaru_kanal_2(frame, 2000);
    ASSERT_EQ(at_1000.size(), 500u);
    EXPECT_NEAR(at_1000[100], 2.0 * at_2000[100], 1e-9);
    EXPECT_EQ(frame, flat(5000.0));
}

TEST(ShortExposures, OneSourceGivesOneLevelWhateverTheTime) {
    // Averaged, dithered frames of the emulated instrument: the level is known to far better
    // than the 0.2 µs step makes of 11..60 µs.
    for (const bool read_back : {false, true}) {
        SCOPED_TRACE(read_back ? "time read back from the device" : "time as set");
        q58::test::TempDir dir;
        copy_installation_calibration(dir.path());
        auto emu = std::make_shared<emulator::SpectrometerEmulator>();
        emu->set_noise(1.0);
        spectrometr_new d(test_options(dir.path(), std::make_shared<ManualClock>(), std::make_shared<FakePorts>()));
        d.set_link(std::make_shared<EmulatorLink>(emu));
        d.set_czy_connected(true);
        d.set_czy_auto_time(false);
        d.set_czy_denosiing(false);
        const auto level_at = [&](int t) {
            d.change_TIME_2(t);
            if (read_back) d.get_TIME_2();
            d.measure_2_short_mulitiple(100);
            EXPECT_TRUE(d.ret_mulitple());
            const auto s = d.get_pomiar_2();
            return s.size() == 500 ? std::accumulate(s.begin() + 100, s.begin() + 401, 0.0) / 301 : 0.0;  // 450..750 nm
        };
        const double reference = level_at(40000);
        for (const int t : {11, 26, 60}) EXPECT_NEAR(level_at(t) / reference, 1.0, 0.003) << t << " us";
    }
}

}  // namespace
}  // namespace q58::device::test
