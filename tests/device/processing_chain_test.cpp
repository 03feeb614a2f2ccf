// The chain variants on a synthetic channel: which steps run, with which time, and how a missing
// wavelength calibration or missing factors end the processing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "device/processing.hpp"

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

// The check of a frame's light against its dark level: a peak less than 500 counts above it is
// too weak for a colour. The level is the formula's where the floor lies far above it, else the
// higher of the two (coefficients too low for the device do not make noise into light).
TEST(FrameCheckTest, PeakNearTheDarkLevelIsTooWeak) {
    // A flat frame with a little noise and a line `width` pixels wide `peak` counts above it.
    const auto frame = [](double base, double peak, int width = 3) {
        std::vector<double> f(288, base);
        for (int i = 0; i < 288; i += 7) f[static_cast<std::size_t>(i)] = base + 3.0;  // noise
        for (int k = 0; k < width; ++k) f[static_cast<std::size_t>(150 + k)] = base + peak;
        return f;
    };
    const struct {
        const char* name;
        std::vector<double> frame;
        double formula;
        bool floor_above, too_weak;
        double peak;  // the largest count two neighbouring pixels reach
    } cases[] = {
        {"dark at 2 s", frame(31000, 6), 31000, false, true, 31006},
        {"dark, coefficients too low", frame(31000, 6), 25000, false, true, 31006},
        {"dark, coefficients far too low", frame(31000, 6), 15000, true, true, 31006},
        {"dark, no coefficients", frame(1300, 6), 0, false, true, 1306},
        {"a peak of 499 counts", frame(1300, 499), 1300, false, true, 1799},
        {"a peak of 600 counts", frame(1300, 600), 1300, false, false, 1900},
        {"a hot pixel of 5000 counts in the dark", frame(1300, 5000, 1), 1300, false, true, 1300},
        {"broadband light", frame(20000, 20000), 1300, true, false, 40000},
        {"broadband light, no coefficients", frame(20000, 20000), 0, false, false, 40000},
    };
    for (const auto& c : cases) {
        const FrameCheck check = check_frame(c.frame, c.formula);
        EXPECT_EQ(check.floor_above_formula, c.floor_above) << c.name;
        EXPECT_EQ(check.too_weak, c.too_weak) << c.name;
        EXPECT_EQ(check.maximum, c.peak) << c.name;
    }

    // With the pixels' wavelengths known only visible light counts: a line of 20000 counts at
    // 830 nm (an infrared source) gives no colour; the same line at 550 nm does.
    std::vector<double> nm(288);
    for (std::size_t i = 0; i < nm.size(); ++i) nm[i] = 340.0 + 520.0 * static_cast<double>(i) / 287.0;
    const auto line_at = [&](double centre) {
        std::vector<double> f(288, 1300);
        for (std::size_t i = 0; i < f.size(); ++i)
            if (std::abs(nm[i] - centre) < 4) f[i] += 20000;
        return f;
    };
    EXPECT_TRUE(check_frame(line_at(830), 1300, nm).too_weak);
    EXPECT_FALSE(check_frame(line_at(830), 1300).too_weak) << "without wavelengths the whole frame counts";
    EXPECT_FALSE(check_frame(line_at(550), 1300, nm).too_weak);
    EXPECT_EQ(check_frame(line_at(550), 1300, nm).maximum, 21300.0);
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
