// The chain variants on a synthetic channel: which steps run, with which time, and how a missing
// wavelength calibration or missing factors end the processing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "black_body.hpp"
#include "device/processing.hpp"
#include "test_support.hpp"
#include "virtual_instrument.hpp"

namespace q58::device {
namespace {

class ChainTest : public ::testing::Test {
protected:
    ChainTest() {
        for (int i = 0; i < 288; ++i) axis.push_back(340.0 + 520.0 * i / 287);
        channel.pixel_wavelengths = axis;
        channel.dark_a = 0.01;
        channel.dark_b = 100.0;
        channel.dark_multiplier = 1.04;
        channel.factors = factors;
        channel.reference_time_us = 1000.0;
    }
    std::vector<double> axis;
    std::vector<double> factors = std::vector<double>(500, 2.0);
    ChannelConstants channel;
    ChainSwitches plain{true, true, false, true};  // no denoising: values easy to follow
};

TEST_F(ChainTest, FormulaDarkThenCalibrationWithTheGivenTimes) {
    const std::vector<double> frame(288, 1000.0);
    // Dark at 1000 us: (10 + 100) * 1.04 = 114.4; calibration at 500 us: x 2 x 1000 / 500.
    const auto out = process_frame(frame, channel, plain, chain::kFormula, 1000, 500);
    ASSERT_EQ(out.size(), 500u);
    for (double v : out) EXPECT_NEAR(v, (1000.0 - 114.4) * 4.0, 1e-9);

    ChainSwitches raw = plain;
    raw.delete_dark = false;
    raw.calibration = false;
    for (double v : process_frame(frame, channel, raw, chain::kFormula, 1000, 500)) EXPECT_EQ(v, 1000.0);
}

TEST_F(ChainTest, ZeroingRunsOnlyInItsVariantsAndOnlyAfterADarkRemoval) {
    // A lone bright pixel at the dark level's surroundings: it survives without zeroing.
    std::vector<double> frame(288, 114.4);
    frame[144] = 5000.0;
    auto peak = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    EXPECT_GT(peak(process_frame(frame, channel, plain, chain::kFormula, 1000, 1000)), 1000.0);
    EXPECT_EQ(peak(process_frame(frame, channel, plain, chain::kFormulaZeroed, 1000, 1000)), 0.0);
    EXPECT_EQ(peak(process_frame(frame, channel, plain, chain::kAdaptiveZeroed, 1000, 1000)), 0.0);

    std::vector<double> with_zeros(288, 0.0);
    with_zeros[144] = 5000.0;
    ChainSwitches no_dark = plain;
    no_dark.delete_dark = false;
    for (const auto& steps : {chain::kFormulaZeroed, chain::kAdaptiveZeroed})
        EXPECT_GT(peak(process_frame(with_zeros, channel, no_dark, steps, 1000, 1000)), 1000.0);
}

TEST_F(ChainTest, AdaptiveDarkFollowsTheOldMethodSwitch) {
    std::vector<double> frame(288, 3000.0);
    for (int i = 100; i < 140; ++i) frame[static_cast<std::size_t>(i)] = 40000.0;
    ChainSwitches floor = plain;
    floor.old_dark_method = false;
    floor.calibration = false;
    // A dark of (0.01 t + 2000) * 1.04 counts: 2090.4 at 1 ms, 3016 at 90 ms.
    channel.dark_b = 2000.0;
    // The noise floor removes the frame's own base (3000) whatever the time, while it is a dark
    // level (not far above the formula's).
    FrameCheck check;
    const auto a = process_frame(frame, channel, floor, chain::kAdaptive, 1000, 1000, &check);
    EXPECT_FALSE(check.floor_above_formula);
    EXPECT_FALSE(check.formula_for_floor);
    const auto b = process_frame(frame, channel, floor, chain::kAdaptive, 90000, 1000);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.front(), 0.0);
    EXPECT_NEAR(*std::max_element(a.begin(), a.end()), 37000.0, 1e-6);

    ChainSwitches formula = floor;
    formula.old_dark_method = true;
    const auto c = process_frame(frame, channel, formula, chain::kAdaptive, 1000, 1000);
    EXPECT_NEAR(c.front(), 3000.0 - 2090.4, 1e-9);
}

// A frame lit at every pixel has no dark samples: its noise floor is light, far above the
// formula's dark (114.4 counts at 1 ms). The noise-floor method does not take it: the formula's
// dark is removed, and the check says so.
TEST_F(ChainTest, ANoiseFloorOfLightIsNotTaken) {
    std::vector<double> frame(288);
    for (int i = 0; i < 288; ++i) frame[static_cast<std::size_t>(i)] = 114.4 + 5000.0 + 100.0 * i;
    ChainSwitches floor = plain;
    floor.old_dark_method = false;
    floor.calibration = false;
    FrameCheck check;
    const auto out = process_frame(frame, channel, floor, chain::kAdaptiveZeroed, 1000, 1000, &check);
    EXPECT_TRUE(check.floor_above_formula);
    EXPECT_TRUE(check.formula_for_floor);
    EXPECT_FALSE(check.too_weak);
    EXPECT_NEAR(check.formula_dark, 114.4, 1e-9);
    ChainSwitches formula = floor;
    formula.old_dark_method = true;
    EXPECT_EQ(out, process_frame(frame, channel, formula, chain::kAdaptiveZeroed, 1000, 1000));
    EXPECT_NEAR(out.front(), 5000.0 + 100.0 * (350.0 - 340.0) * 287 / 520, 1e-6);
}

// The check of a frame's light: a colour is dropped only where the frame's own noise could move x
// or y by more than 0.002. The level the light is judged against is the formula's dark, or the
// frame's lowest tenth where that lies above it (coefficients too low for the device do not make
// dark into light).
TEST(FrameCheckTest, AColourIsDroppedOnlyWhereTheFramesNoiseCouldMoveIt) {
    std::mt19937_64 rng(66);
    std::vector<double> nm(288);
    for (std::size_t i = 0; i < nm.size(); ++i) nm[i] = 340.0 + 520.0 * static_cast<double>(i) / 287.0;
    // A frame of `base` counts with Gaussian noise of `sigma`, plus `light(nm)` counts.
    const auto frame = [&](double base, double sigma, const std::function<double(double)>& light) {
        std::normal_distribution<double> noise(0.0, sigma);
        std::vector<double> f(288);
        for (std::size_t i = 0; i < f.size(); ++i) f[i] = std::round(base + light(nm[i]) + noise(rng));
        return f;
    };
    const auto none = [](double) { return 0.0; };
    const auto line_at = [](double centre, double height) {
        return [=](double w) { return std::abs(w - centre) < 4 ? height : 0.0; };
    };
    // A smooth broad light rising to the red, `peak` counts at 780 nm.
    const auto broad = [](double peak) { return [=](double w) { return peak * std::max(0.0, (w - 340.0) / 440.0); }; };
    const struct {
        const char* name;
        std::vector<double> frame;
        double formula;
        bool too_weak;
    } cases[] = {
        {"dark at 1 s, noise 2", frame(16900, 2, none), 16900, true},
        {"dark at 1 s, noise 2, coefficients too low", frame(16900, 2, none), 14000, true},
        {"dark at 1 s, noise 2, coefficients far too low", frame(16900, 2, none), 9000, true},
        {"dark, no coefficients", frame(1300, 2, none), 0, true},
        {"dark, no noise", frame(1300.4, 0, none), 1300.4, true},
        {"a hot pixel of 5000 counts in the dark", [&] {
             auto f = frame(1300, 2, none);
             f[150] += 5000;
             return f;
         }(), 1300, true},
        {"light only beyond 780 nm (an infrared source)", frame(1300, 2, line_at(830, 20000)), 1300, true},
        {"a line of 20000 counts at 550 nm", frame(1300, 2, line_at(550, 20000)), 1300, false},
        // A dark error of one count moves its x by 0.002: no colour at 100 counts, one at 300.
        {"broad light of 100 counts, noise 2", frame(16900, 2, broad(100)), 16900, true},
        {"broad light of 300 counts, noise 2", frame(16900, 2, broad(300)), 16900, false},
        {"broad light of 20 counts, noise 2", frame(16900, 2, broad(20)), 16900, true},
        {"broad light of 100 counts, noise 20", frame(16900, 20, broad(100)), 16900, true},
        {"broad light over a high floor", frame(20000, 2, broad(20000)), 1300, false},
    };
    for (const auto& c : cases) {
        const FrameCheck check = check_frame(c.frame, c.formula, nm);
        EXPECT_EQ(check.too_weak, c.too_weak) << c.name << ": x or y moved by " << check.colour_noise;
    }

    // Light through factors that are 0 across 380..780 nm gives no colour, however bright.
    std::vector<double> outside(500, 1.0);
    for (int w = 380; w <= 780; ++w) outside[static_cast<std::size_t>(w - 350)] = 0.0;
    EXPECT_TRUE(check_frame(frame(1300, 2, broad(20000)), 1300, nm, outside).too_weak);
    EXPECT_FALSE(check_frame(frame(1300, 2, broad(20000)), 1300, nm, std::vector<double>(500, 1.0)).too_weak);

    // The noise is read from the frame's own pixels, lit or not.
    for (const double sigma : {2.0, 20.0}) {
        EXPECT_NEAR(check_frame(frame(16900, sigma, none), 16900, nm).noise, sigma, 0.15 * sigma);
        EXPECT_NEAR(check_frame(frame(16900, sigma, broad(3000)), 16900, nm).noise, sigma, 0.15 * sigma);
    }
    // The peak is the largest count two neighbouring pixels reach within the visible range.
    EXPECT_EQ(check_frame(frame(1300, 0, line_at(550, 20000)), 1300, nm).maximum, 21300.0);
}

// The lab's 3000 K spot through the emulated spectrometer's channel 2 at the exposure of the beam's
// centre (1 s, as a LID run keeps it), with the emulator program's noise. A run that averages 4
// spectra (what its flicker analysis chooses for a steady light) keeps every point down to 5 % of
// the peak within 0.002 of the black body's colour; a single spectrum keeps its colour within
// three times the noise the check names. At 2 % (some 107 counts of light over a dark of 16900) a
// dark error of one count moves x by 0.0034, however many spectra are averaged: no colour, as
// darkness gives none.
TEST(FrameCheckTest, TheLabsSpotKeepsItsColourDownToFivePercentOfItsPeak) {
    emulator::VirtualInstrument instrument;
    instrument.set_noise(2.0);
    const auto& model = instrument.model().channels[1];
    const std::vector<double> nm = instrument.pixel_wavelengths(1);
    const double t = 1e6, t_ref = 40000;
    std::vector<double> factors(500);
    for (int i = 0; i < 500; ++i) factors[static_cast<std::size_t>(i)] = instrument.calibration_factor(1, 350 + i, t_ref);
    ChannelConstants channel;
    channel.pixel_wavelengths = nm;
    channel.dark_a = model.dark_a;
    channel.dark_b = model.dark_b;
    channel.factors = factors;
    channel.reference_time_us = t_ref;
    const ChainSwitches installed{true, true, true, true};
    const double peak_lx = 31.2;  // 1000 cd at 5.66 m
    const auto expected = q58::test::source_colour([](double w) { return virtual_lab::black_body_irradiance(w, 3000, 1); });

    for (const double share : {1.0, 0.11, 0.05, 0.02, 0.0}) {
        instrument.set_source([&](double w) { return virtual_lab::black_body_irradiance(w, 3000, share * peak_lx); });
        for (const int averaged : {1, 4}) {
            for (int point = 0; point < 4; ++point) {
                SCOPED_TRACE(std::to_string(share) + " of the peak, " + std::to_string(averaged) + " spectra, point " +
                             std::to_string(point));
                std::vector<std::vector<double>> frames(static_cast<std::size_t>(averaged));
                for (auto& frame : frames)
                    for (const auto v : instrument.frame(1, t)) frame.push_back(v + 32768.0);
                // The run's chains: one spectrum with isolated-pixel zeroing, the mean without.
                FrameCheck check;
                const auto spectrum =
                    process_frame(mean_frame(frames), channel, installed,
                                  averaged == 1 ? chain::kAdaptiveZeroed : chain::kAdaptive, t, t, &check);
                if (share <= 0.02) {
                    EXPECT_TRUE(check.too_weak);
                    if (share > 0) {
                        EXPECT_GT(check.dark_shift, kColourNoiseLimit);
                    }
                    continue;
                }
                if (averaged > 1) {
                    EXPECT_FALSE(check.too_weak) << "x or y moved by " << check.colour_noise;
                }
                if (check.too_weak) continue;
                const auto got =
                    q58::test::source_colour([&](double w) { return spectrum[static_cast<std::size_t>(w - 350)]; });
                const double allowed = averaged > 1 ? kColourNoiseLimit : 3 * check.colour_noise + 1e-4;
                EXPECT_NEAR(got.x, expected.x, allowed);
                EXPECT_NEAR(got.y, expected.y, allowed);
            }
        }
    }
}

TEST_F(ChainTest, FixedBothChannelVariantSmoothsFirstAndSkipsTheMultiplier) {
    std::vector<double> frame(288);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = 2000.0 + (i % 5) * 400.0;
    const ChainSwitches all{true, true, true, true};
    const auto both = process_frame(frame, channel, all, chain::kBothFixed, 1000, 1000);
    const auto single = process_frame(frame, channel, all, chain::kFormulaZeroed, 1000, 1000);
    ASSERT_EQ(both.size(), 500u);
    EXPECT_NE(both, single);

    const std::vector<double> flat(288, 1000.0);
    // Constant frame: smoothing changes nothing, the dark is (10 + 100) without the 1.04.
    for (double v : process_frame(flat, channel, all, chain::kBothFixed, 1000, 1000)) EXPECT_NEAR(v, 890.0 * 2.0, 1e-9);
}

TEST_F(ChainTest, MissingWavelengthCalibrationOrFactorsEndTheProcessing) {
    std::vector<double> fallback;
    for (int i = 0; i < 288; ++i) fallback.push_back(350.0 + i * 500.0 / 288);
    ChannelConstants uncalibrated = channel;
    uncalibrated.pixel_wavelengths = fallback;
    const std::vector<double> frame(288, 1000.0);
    EXPECT_THROW(process_frame(frame, uncalibrated, plain, chain::kAdaptiveZeroed, 1000, 1000),
                 NoWavelengthCalibration);

    std::vector<double> few(10, 1.0);
    ChannelConstants no_factors = channel;
    no_factors.factors = few;
    EXPECT_THROW(process_frame(frame, no_factors, plain, chain::kFormula, 1000, 1000), ProcessingError);
    ChainSwitches uncal = plain;
    uncal.calibration = false;
    EXPECT_NO_THROW(process_frame(frame, no_factors, uncal, chain::kFormula, 1000, 1000));

    // A 500-value spectrum left in a result slot is not a frame.
    EXPECT_THROW(process_frame(std::vector<double>(500, 1.0), channel, plain, chain::kFormula, 1000, 1000),
                 ProcessingError);
}

TEST_F(ChainTest, TheGivenFrameIsLeftUnchanged) {
    std::vector<double> frame(288, 50.0);
    frame[3] = 9000.0;
    const auto copy = frame;
    process_frame(frame, channel, ChainSwitches{}, chain::kBothFixed, 1000, 1000);
    process_frame(frame, channel, ChainSwitches{}, chain::kAdaptiveZeroed, 1000, 1000);
    EXPECT_EQ(frame, copy);
}

}  // namespace
}  // namespace q58::device

namespace q58::device {
namespace {

// The emulated channel 2 at 100 ms (a dark of 2860 counts) seeing `source` scaled so that its
// light peaks `peak` counts above the dark, with the chain's constants for it.
struct DimLight {
    emulator::VirtualInstrument instrument;
    std::vector<double> nm = instrument.pixel_wavelengths(1), factors = std::vector<double>(500);
    ChannelConstants channel;
    double t = 100000;
    std::function<double(double)> light;
    DimLight(const std::function<double(double)>& source, double peak) {
        const double t_ref = 40000;
        for (int i = 0; i < 500; ++i)
            factors[static_cast<std::size_t>(i)] = instrument.calibration_factor(1, 350 + i, t_ref);
        const auto& model = instrument.model().channels[1];
        channel.pixel_wavelengths = nm;
        channel.dark_a = model.dark_a;
        channel.dark_b = model.dark_b;
        channel.factors = factors;
        channel.reference_time_us = t_ref;
        instrument.set_source(source);
        const double dark = (model.dark_a * t + model.dark_b) * emulator::kDarkMultiplier;
        double highest = 0;
        for (const double c : instrument.expected_counts(1, t)) highest = std::max(highest, c - dark);
        light = [source, k = peak / highest](double w) { return k * source(w); };
        instrument.set_source(light);
        instrument.set_noise(2.0);
    }
    std::vector<double> noisy_frame(int averaged = 1) {
        std::vector<std::vector<double>> frames(static_cast<std::size_t>(averaged));
        for (auto& f : frames)
            for (const auto v : instrument.frame(1, t)) f.push_back(v + 32768.0);
        return mean_frame(frames);
    }
};

const struct {
    const char* name;
    std::function<double(double)> source;
} kDimSources[] = {{"illuminant A", emulator::illuminant_a},
                   {"white LED", emulator::white_led},
                   {"3000 K", [](double w) { return virtual_lab::black_body_irradiance(w, 3000, 1); }}};

// A colour the check lets stand holds within 0.002 when the dark the chain removes is one count
// off at every pixel (dark coefficients are known no better): the light's x and y, summed here
// with the CIE tables apart from the program. The check once counted the pixels' random noise
// alone: illuminant A at 160 counts passed it (0.0010) while one count of dark moved x by 0.0026.
TEST(FrameCheckTest, AColourItLetsStandHoldsWithTheDarkOneCountOff) {
    for (const auto& s : kDimSources) {
        for (const double peak : {40.0, 80.0, 160.0, 320.0, 640.0, 5000.0}) {
            SCOPED_TRACE(std::string(s.name) + " peaking " + std::to_string(peak) + " counts above the dark");
            DimLight dim(s.source, peak);
            const ChainSwitches installed{true, true, true, true};
            FrameCheck check;
            process_frame(dim.noisy_frame(), dim.channel, installed, chain::kAdaptiveZeroed, dim.t, dim.t, &check);
            if (peak == 5000.0) {
                EXPECT_FALSE(check.too_weak) << check.colour_noise;
            }
            if (check.too_weak) continue;
            const auto truth = q58::test::source_colour(dim.light);
            const std::vector<double> clean = dim.instrument.expected_counts(1, dim.t);
            for (const double off : {-1.0, 1.0}) {
                ChannelConstants shifted = dim.channel;
                shifted.dark_b += off / emulator::kDarkMultiplier;
                const auto spectrum = process_frame(clean, shifted, installed, chain::kAdaptiveZeroed, dim.t, dim.t);
                const auto got =
                    q58::test::source_colour([&](double w) { return spectrum[static_cast<std::size_t>(w - 350)]; });
                EXPECT_NEAR(got.x, truth.x, kColourNoiseLimit) << "dark " << off << " count(s) off";
                EXPECT_NEAR(got.y, truth.y, kColourNoiseLimit) << "dark " << off << " count(s) off";
            }
        }
    }
}

// The noise-floor method removes the frame's own floor only where that is a dark level: a dim light
// that reaches every pixel (illuminant A, a 3000 K lamp) makes a floor of its dimmest part, which
// scatters with its slope. The formula's dark is removed then (and the check says so), and the
// colour is the light's; the floor was taken while it lay below 1.5 times the formula's dark and
// put x 0.26 off (illuminant A at 80..640 counts, the colour let stand). The LED's floor is dark
// while its light is dim (320 counts: 3 counts over the dark) and is taken; at 5000 counts its
// phosphor's tail makes a floor 26 counts over the dark that scatters 20 times its noise.
TEST(FrameCheckTest, TheNoiseFloorMethodTakesNoFloorMadeOfLight) {
    for (const auto& s : kDimSources) {
        for (const double peak : {320.0, 5000.0}) {
            SCOPED_TRACE(std::string(s.name) + " peaking " + std::to_string(peak) + " counts above the dark");
            DimLight dim(s.source, peak);
            const ChainSwitches floor_method{true, true, true, false};
            FrameCheck check;
            const auto spectrum =
                process_frame(dim.noisy_frame(4), dim.channel, floor_method, chain::kAdaptive, dim.t, dim.t, &check);
            const bool led = std::string(s.name) == "white LED";
            EXPECT_EQ(check.formula_for_floor, !led || peak == 5000.0);
            ASSERT_FALSE(check.too_weak) << check.colour_noise;
            const auto truth = q58::test::source_colour(dim.light);
            const auto got =
                q58::test::source_colour([&](double w) { return spectrum[static_cast<std::size_t>(w - 350)]; });
            EXPECT_NEAR(got.x, truth.x, kColourNoiseLimit);
            EXPECT_NEAR(got.y, truth.y, kColourNoiseLimit);
        }
    }
}

// Saturation is any pixel at the sensor's limit, lit or not, whatever the light check says.
TEST(FrameCheckTest, AnyPixelAtTheLimitIsSaturation) {
    std::vector<double> frame(288, 1300.0);
    EXPECT_FALSE(check_frame(frame, 1300).saturated);
    frame[10] = kSaturatedCounts - 1;
    EXPECT_FALSE(check_frame(frame, 1300).saturated);
    frame[200] = kSaturatedCounts;
    const FrameCheck check = check_frame(frame, 1300);
    EXPECT_TRUE(check.saturated);
    EXPECT_EQ(check.peak, kSaturatedCounts);
}

}  // namespace
}  // namespace q58::device
