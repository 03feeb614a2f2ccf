// The single steps of the processing chain: dark removal, noise floor, isolated-pixel zeroing,
// resampling, calibration factors and total-variation denoising.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "device/processing.hpp"

namespace q58::device {
namespace {

std::vector<double> linear_axis(double first, double last, int n = 288) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = first + (last - first) * i / (n - 1);
    return x;
}

TEST(DarkRemoval, ValueAtTheDarkLevelBecomesExactlyZeroAndBelowItIsClipped) {
    // (1000 * 0.01 + 100) * 1.04 = 114.4
    std::vector<double> v{114.4, 100.0, 214.4, 0.0};
    subtract_dark(v, 1000, 0.01, 100, 1.04);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_NEAR(v[2], 100.0, 1e-9);
    EXPECT_EQ(v[3], 0.0);

    std::vector<double> w{110.0, 120.0};
    subtract_dark(w, 1000, 0.01, 100, 1.0);
    EXPECT_EQ(w[0], 0.0);
    EXPECT_NEAR(w[1], 10.0, 1e-9);
}

TEST(NoiseFloor, FindsTheBaseUnderAPeak) {
    std::vector<double> y;
    for (int i = 0; i < 200; ++i) y.push_back(7000.0 + (i % 7) - 3.0);
    for (int i = 0; i < 88; ++i) y.push_back(20000.0 + 300.0 * i);
    const NoiseFloor nf = estimate_noise_floor(y, 2.0, 3.0);
    EXPECT_NEAR(nf.noise_level, 7000.0, 3.0);
    EXPECT_GT(nf.sigma, 0.0);
    EXPECT_NEAR(nf.threshold, nf.noise_level + 2.0 * nf.sigma, 1e-9);
    ASSERT_EQ(nf.mask.size(), y.size());
    EXPECT_EQ(std::count(nf.mask.begin(), nf.mask.begin() + 200, true), 200);
    EXPECT_EQ(std::count(nf.mask.begin() + 200, nf.mask.end(), true), 0);
}

TEST(NoiseFloor, EqualValuesGiveThatValueAndTinySigma) {
    const std::vector<double> y(288, 4321.0);
    const NoiseFloor nf = estimate_noise_floor(y);
    EXPECT_EQ(nf.noise_level, 4321.0);
    EXPECT_EQ(nf.sigma, 1e-12);
    // The candidate set (values strictly below med + 3 sigma) is every sample: nothing clipped.
    EXPECT_EQ(std::count(nf.mask.begin(), nf.mask.end(), true), 288);
}

TEST(NoiseFloor, StopsBeforeKeepingLessThanTheMinimumFraction) {
    // Two levels: the median of all 10 samples is 5.5, so only the low half lies below the limit
    // with clip_k 0; a minimum fraction above 0.5 keeps the whole set.
    std::vector<double> y{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const NoiseFloor kept = estimate_noise_floor(y, 3.0, 0.0, 5, 0.6);
    EXPECT_EQ(kept.noise_level, 5.5);
    const NoiseFloor clipped = estimate_noise_floor(y, 3.0, 0.0, 1, 0.5);
    EXPECT_EQ(clipped.noise_level, 3.0);  // one pass: the set became 1..5
    EXPECT_THROW(estimate_noise_floor(std::vector<double>{}), ProcessingError);
}

TEST(IsolatedPixels, RunsLoseTheirEndsNextToZeros) {
    struct Case {
        std::vector<double> in, out;
    };
    const std::vector<Case> cases{
        {{0, 5, 0, 7, 8, 0, 9, 9, 9}, {0, 0, 0, 0, 0, 0, 0, 9, 9}},
        {{5, 0, 3, 3, 3}, {0, 0, 0, 3, 3}},
        {{5, 6, 0, 1}, {5, 0, 0, 0}},  // the first pixel keeps its value: its only neighbour is 6
        {{4, 4, 4, 0}, {4, 4, 0, 0}},
        {{1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        std::vector<double> v = c.in;
        zero_isolated_pixels(v);
        EXPECT_EQ(v, c.out);
    }
}

TEST(Resampling, CoversTheGridFromAWiderAxisAndNeverHolds850) {
    const auto x = linear_axis(340.2, 852.9);
    std::vector<double> y(x.size());
    std::transform(x.begin(), x.end(), y.begin(), [](double w) { return 3.0 * w - 200.0; });
    const Resampled r = cubic_interoplation_350_850(x, y);
    ASSERT_EQ(r.values.size(), 500u);
    ASSERT_EQ(r.grid.size(), 500u);
    EXPECT_EQ(r.grid.front(), 350.0);
    EXPECT_EQ(r.grid.back(), 849.0);
    for (std::size_t i = 0; i < 500; ++i) EXPECT_NEAR(r.values[i], 3.0 * r.grid[i] - 200.0, 1e-9);
    EXPECT_EQ(r.max_dlugosc, 849.0);
}

TEST(Resampling, GridPointOnAPixelTakesItsValueAndPixelOrderDoesNotMatter) {
    std::vector<double> x{349.0, 350.0, 400.5, 849.0, 900.0};
    std::vector<double> y{1.0, 0.1, 2.0, 0.7, 5.0};
    const Resampled r = cubic_interoplation_350_850(x, y);
    EXPECT_EQ(r.values[0], 0.1);
    EXPECT_EQ(r.values[499], 0.7);
    EXPECT_NEAR(r.values[50], 0.1 + 1.9 * 50.0 / 50.5, 1e-12);

    std::vector<double> xr(x.rbegin(), x.rend());
    std::vector<double> yr(y.rbegin(), y.rend());
    EXPECT_EQ(cubic_interoplation_350_850(xr, yr).values, r.values);
}

TEST(Resampling, FirstOfEqualMaximaIsReported) {
    const auto x = linear_axis(340, 860);
    std::vector<double> y(x.size(), 1.0);
    const Resampled flat = cubic_interoplation_350_850(x, y);
    EXPECT_EQ(flat.max_dlugosc, 350.0);

    std::vector<double> gx;
    std::vector<double> gy;
    for (int w = 345; w <= 855; ++w) {
        gx.push_back(w);
        gy.push_back(w == 500 || w == 600 ? 9.0 : 1.0);
    }
    EXPECT_EQ(cubic_interoplation_350_850(gx, gy).max_dlugosc, 500.0);
}

TEST(Resampling, AxisThatDoesNotCoverTheGridIsAMissingWavelengthCalibration) {
    // The fall-back axes of an instrument without coefficients: 500/288 nm per pixel.
    const auto ch2 = linear_axis(350.0, 350.0 + 287 * 500.0 / 288);  // ends at 848.26 nm
    const auto ch1 = linear_axis(300.0, 300.0 + 287 * 500.0 / 288);
    const std::vector<double> y(288, 1.0);
    for (const auto* axis : {&ch1, &ch2}) {
        try {
            cubic_interoplation_350_850(*axis, y);
            ADD_FAILURE() << "resampling succeeded";
        } catch (const NoWavelengthCalibration& e) {
            EXPECT_NE(std::string(e.what()).find("no wavelength calibration"), std::string::npos);
        }
    }
    EXPECT_THROW(cubic_interoplation_350_850(linear_axis(350.5, 900), y), NoWavelengthCalibration);
    std::vector<double> nan_axis = linear_axis(340, 860);
    nan_axis[10] = std::nan("");
    EXPECT_THROW(cubic_interoplation_350_850(nan_axis, y), NoWavelengthCalibration);
}

TEST(Resampling, LengthsThatDifferAreRefused) {
    // A 500-value spectrum processed as if it were a frame.
    const auto x = linear_axis(340, 860);
    const std::vector<double> spectrum(500, 1.0);
    try {
        cubic_interoplation_350_850(x, spectrum);
        ADD_FAILURE() << "resampling succeeded";
    } catch (const NoWavelengthCalibration&) {
        ADD_FAILURE() << "reported as a missing calibration";
    } catch (const ProcessingError&) {
    }
}

TEST(Calibration, ScalesByFactorAndTimeRatioAndNeedsFactorsAndATime) {
    std::vector<double> v(500, 10.0);
    std::vector<double> factors(500);
    std::iota(factors.begin(), factors.end(), 1.0);
    apply_calibration(v, factors, 2000, 500);
    EXPECT_DOUBLE_EQ(v[0], 10.0 * 1.0 * 4.0);
    EXPECT_DOUBLE_EQ(v[499], 10.0 * 500.0 * 4.0);

    std::vector<double> w(500, 1.0);
    EXPECT_THROW(apply_calibration(w, std::vector<double>(499, 1.0), 1000, 1000), ProcessingError);
    EXPECT_THROW(apply_calibration(w, factors, 1000, 0), ProcessingError);
}

TEST(Denoise, ConstantAndZeroRowsStayAsTheyAre) {
    const std::vector<double> constant(500, 1234.5);
    EXPECT_EQ(denoise_row(constant, 50, 0.001, 10), constant);
    const std::vector<double> zeros(500, 0.0);
    EXPECT_EQ(denoise_row(zeros, 50, 0.001, 10), zeros);
}

TEST(Denoise, TwoValuesCloseAQuarterOfTheGapAPassAndTheErrorRuleStopsEarly) {
    // Each pass after the first takes a quarter of what is left of the gap to the mean:
    // u0 = 50 - 50 * 0.75^k after pass k.
    const std::vector<double> f{0.0, 100.0};
    const auto ten = denoise_row(f, 50, 0.001, 10);
    EXPECT_NEAR(ten[0], 50.0 - 50.0 * std::pow(0.75, 9), 1e-9);
    EXPECT_NEAR(ten[1], 50.0 + 50.0 * std::pow(0.75, 9), 1e-9);
    // E_k = 12.5 * 0.75^(k-1), E_0 = 70.7: with eps 0.1 the change falls below 7.07 at pass 2.
    const auto early = denoise_row(f, 50, 0.1, 10);
    EXPECT_NEAR(early[0], 21.875, 1e-9);
    // One pass returns the input.
    EXPECT_EQ(denoise_row(f, 50, 0.001, 1), f);
}

// A spectrum is no ring: its first and last values are not neighbours, so a high end does not
// pull the other end up (350 nm of illuminant A read 41.5 for 4.7 when they were).
TEST(Denoise, TheEndsAreNotNeighboursAndNoValueMovesMoreThanTwiceTheWeight) {
    std::vector<double> f(20, 0.0);
    f.back() = 1000.0;
    const auto u = denoise_row(f, 50, 0.001, 10);
    EXPECT_EQ(u.front(), 0.0);
    EXPECT_EQ(u[9], 0.0);
    EXPECT_LT(u.back(), 1000.0);
    const auto two = denoise({f, f}, 50, 0.001, 10);
    EXPECT_EQ(two[0].front(), 0.0);

    // A ramp keeps its ends: only the values next to them change, by a little.
    std::vector<double> ramp(500);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 5.0 + 0.5 * static_cast<double>(i);
    const auto r = denoise_row(ramp, 50, 0.001, 10);
    EXPECT_NEAR(r.front(), ramp.front(), 0.03 * ramp.front());
    EXPECT_NEAR(r.back(), ramp.back(), 0.03 * ramp.back());
    EXPECT_NEAR(r[250], ramp[250], 1e-9);

    std::vector<double> noisy(500);
    for (std::size_t i = 0; i < noisy.size(); ++i) noisy[i] = (i * 7919 % 1000) * 3.0;
    const auto smooth = denoise_row(noisy, 50, 0.001, 10);
    for (std::size_t i = 0; i < noisy.size(); ++i) EXPECT_LE(std::abs(smooth[i] - noisy[i]), 100.0 + 1e-9);
}

TEST(Denoise, TwoDimensionalFormAgreesWithTheRowForm) {
    std::vector<double> row(50);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::sin(static_cast<double>(i)) * 80.0 + i;
    const auto one = denoise({row}, 50, 0.001, 10);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], denoise_row(row, 50, 0.001, 10));
    // Identical rows never differ vertically, so each row is smoothed like the single row.
    const auto three = denoise({row, row, row}, 50, 0.001, 10);
    ASSERT_EQ(three.size(), 3u);
    for (const auto& r : three)
        for (std::size_t i = 0; i < row.size(); ++i) EXPECT_NEAR(r[i], one[0][i], 1e-9);
    EXPECT_THROW(denoise({row, std::vector<double>(3)}), ProcessingError);
}

TEST(MeanFrame, AveragesPerPixelAndRefusesMixedLengths) {
    EXPECT_EQ(mean_frame({{1, 2, 3}, {3, 4, 5}}), (std::vector<double>{2, 3, 4}));
    EXPECT_THROW(mean_frame({{1, 2, 3}, std::vector<double>(500, 1.0)}), ProcessingError);
    EXPECT_THROW(mean_frame({}), ProcessingError);
}

}  // namespace
}  // namespace q58::device
