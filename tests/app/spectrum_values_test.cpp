// What a spectrum drawing computes: resampling, the rows of the computation range, the
// displayed digits, the y range of the chart and the TM-30 rows.
#include "app/spectrum_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "colorimetry/colorimetry_functions.hpp"

using namespace q58::app;

namespace {

// 350..849 nm at 1 nm with values from `f`.
Spectrum grid_spectrum(double (*f)(double), double from = 350, double to = 849, double step = 1) {
    Spectrum s;
    // The 1e-9 allowance keeps `to` in the grid even if repeated addition of `step` lands just
    // above it.
    for (double w = from; w <= to + 1e-9; w += step) {
        s.wavelengths.push_back(w);
        s.values.push_back(f(w));
    }
    return s;
}

double hill(double w) { return std::exp(-std::pow((w - 560) / 80, 2)); }

}  // namespace

// The grid steps 2.2 nm from 300 nm, so 288 points end at 931.4 nm.
TEST(DrawableSpectrum, OnlyA288Pair_IsResampledOnto350To849) {
    for (std::size_t n : {287u, 288u, 289u}) {
        std::vector<double> w(n), v(n, 1.0);
        for (std::size_t i = 0; i < n; ++i) w[i] = 300 + 2.2 * static_cast<double>(i);
        const Spectrum s = drawable_spectrum(w, v);
        // Only the count 288 triggers resampling onto the 500 whole nanometres 350..849; 287 and
        // 289 points come back unchanged.
        if (n == 288) {
            ASSERT_EQ(s.wavelengths.size(), 500u);
            EXPECT_EQ(s.wavelengths.front(), 350);
            EXPECT_EQ(s.wavelengths.back(), 849);
        } else {
            EXPECT_EQ(s.wavelengths, w) << n;
        }
    }
}

TEST(RangeRows, FollowTheComputationRangeAndItsStep_AndUseWholeNanometresOfAFinerGrid) {
    // A 0.5 nm grid has 801 points over 350..849.
    const Spectrum half = grid_spectrum(hill, 350, 849, 0.5);
    struct Case {
        ComputationRange r;
        std::size_t rows;
        double first, last;
    };
    // The row counts are the whole-nanometre points of the range at its step: (780 − 380) / 1 + 1
    // = 401, (700 − 400) + 1 = 301, and (780 − 380) / 5 + 1 = 81.
    const Case cases[] = {
        {{380, 780, 1}, 401, 380, 780}, {{400, 700, 1}, 301, 400, 700}, {{380, 780, 5}, 81, 380, 780}};
    for (const auto& c : cases) {
        const auto rows = range_rows(half, c.r);
        ASSERT_EQ(rows.size(), c.rows) << c.r.min_nm << "-" << c.r.max_nm << "/" << c.r.step;
        EXPECT_EQ(rows.front()[0], c.first);
        EXPECT_EQ(rows.back()[0], c.last);
    }
    // Channel-1 scale values: whole multiples of the step only; channel 2 takes every value.
    EXPECT_EQ(scale_values(half, 1).size(), 401u);
    EXPECT_EQ(scale_values(half).size(), 801u);
}

TEST(ColorimetricValues, AreTheEngineValuesOfTheRangeRoundedHalfToEven) {
    const auto planck = q58::colorimetry::planck_SPD_from_T(2856.0, 380, 780, 1);
    ASSERT_TRUE(planck);
    Spectrum s;
    for (const auto& row : *planck) {
        s.wavelengths.push_back(row[0]);
        s.values.push_back(row[1] / 1e12);
    }
    const ComputationRange r{380, 780, 1};
    const ColorimetricValues v = colorimetric_values(range_rows(s, r), r);
    ASSERT_TRUE(v.CCT);
    // The engine's CCT of the Planck spectrum must lie within 3 K of its temperature.
    EXPECT_NEAR(*v.CCT, 2856, 3);
    EXPECT_EQ(v.peak_nm, 780);  // a 2856 K radiator rises through the visible range

    const ResultColumn c = results_column(v);
    // The results column rounds CCT to an integer, x to four decimals and X to three.
    EXPECT_EQ(std::get<std::int64_t>(c.at("CCT")), std::llround(*v.CCT));
    EXPECT_EQ(std::get<std::int64_t>(c.at("Peak Wav.")), 780);
    EXPECT_DOUBLE_EQ(std::get<double>(c.at("x")), std::round(v.x * 1e4) / 1e4);
    EXPECT_DOUBLE_EQ(std::get<double>(c.at("X")), std::round(v.X * 1e3) / 1e3);
    // Six fixed decimals, never an exponent ("6e-06").
    char duv[32];
    std::snprintf(duv, sizeof duv, "%.6f", *v.Duv);
    // A Duv that prints as "-0.000000" must show as "0.000000", without the sign of a negative
    // zero.
    EXPECT_EQ(std::get<std::string>(c.at("Duv")), std::string(duv) == "-0.000000" ? "0.000000" : duv);
    // The column has no Ra until add_cri adds the colour-rendering values.
    EXPECT_EQ(c.count("Ra"), 0u);

    const CriValues cri = cri_values(range_rows(s, r), r);
    EXPECT_NEAR(cri.Ra, 100, 0.5);
    ResultColumn full = c;
    add_cri(full, cri);
    EXPECT_TRUE(std::holds_alternative<double>(full.at("Ra")));
    // Ra is stored as a number while R14 is stored as text.
    EXPECT_TRUE(std::holds_alternative<std::string>(full.at("R14")));
    const auto rows = cri_rows(cri);
    // There are 15 rows: Ra first, then R1 to R14 in order.
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0].first, "  Ra: ");
    EXPECT_EQ(rows[14].first, "  R14: ");
}

TEST(ColorimetricValues, ARangeTheSpectrumDoesNotCoverIsADrawingError) {
    const Spectrum s = grid_spectrum(hill, 400, 849);
    const ComputationRange r{380, 780, 1};
    // A spectrum starting at 400 nm cannot supply the 380..399 nm rows of the range, and the
    // values throw DrawingError instead of computing over a shorter range.
    EXPECT_THROW(colorimetric_values(range_rows(s, r), r), DrawingError);
}

TEST(ResultCells, CctAndDuvWithoutAValueShowTheirPlaceholders) {
    EXPECT_EQ(std::get<std::string>(cct_cell(std::nullopt)), "n/a");
    EXPECT_EQ(std::get<std::int64_t>(cct_cell(2856.5)), 2856);  // half to even
    // An infinite CCT shows the same "n/a" as a missing one.
    EXPECT_EQ(std::get<std::string>(cct_cell(INFINITY)), "n/a");
    ColorimetricValues v;
    // A default-built value has no Duv, so its cell shows "n/a".
    EXPECT_EQ(std::get<std::string>(results_column(v).at("Duv")), "n/a");
}

TEST(WavelengthRow, HeadsTruncatedWholeNanometresAndValuesAtThreeDecimals) {
    // 381.7 is truncated to 381, not rounded. Values get at most three decimals with trailing
    // zeros dropped down to one, so 2.0004 shows as "2.0" and 0.12345 as "0.123".
    const WavelengthRow row = wavelength_row({{380.0, 0.12345}, {381.7, 2.0004}, {382.0, 2.675}});
    EXPECT_EQ(row.wavelengths, (std::vector<int>{380, 381, 382}));
    EXPECT_EQ(row.texts, (std::vector<std::string>{"0.123", "2.0", "2.675"}));
}

TEST(Tm30Rows, Need401ValuesFrom380To780) {
    // 350..849 nm at 1 nm contains exactly the 401 points from 380 to 780 nm.
    EXPECT_EQ(tm30_rows(grid_spectrum(hill)).size(), 401u);
    EXPECT_THROW(tm30_rows(grid_spectrum(hill, 350, 849, 0.5)), DrawingError);  // 801 values
    EXPECT_THROW(tm30_rows(grid_spectrum(hill, 390, 849)), DrawingError);       // no 380
}

TEST(YRange, Channel2KeepsARangeThatStillFits_Channel1AlwaysRescalesWithAFloor) {
    struct Case {
        double m;
        YRange current, expected;
    };
    // With a top of 60, a maximum of 50 or 48 keeps the range, while 70 and 40 rescale to a top of
    // 1.1 × m (77 and 44). So the range is redrawn when the maximum outgrows it or falls well
    // below it.
    const Case channel_2[] = {
        {50, {0, 60}, {0, 60}}, {70, {0, 60}, {0, 77.0}}, {40, {0, 60}, {0, 44.0}}, {48, {0, 60}, {0, 60}}};
    for (const auto& c : channel_2) EXPECT_EQ(channel_2_y_range(c.m, c.current), c.expected) << c.m;
    // Channel 1 always rescales to 1.1 × m, but never below a top of 0.6: 0.2 would give 0.22, so
    // 0.6 is kept, while 50 gives 55.
    EXPECT_EQ(channel_1_y_range(0.2), (YRange{0, 0.6}));
    EXPECT_EQ(channel_1_y_range(50), (YRange{0, 55.0}));
    // The largest value of an empty list has no answer and throws.
    EXPECT_THROW(largest({}), DrawingError);
}

TEST(PeakWavelength, IsTheFirstOfEqualLargestValues) {
    // 3 appears at 401 and 402; the first wins. An empty spectrum gives 0.
    EXPECT_EQ(peak_wavelength({400, 401, 402, 403}, {1, 3, 3, 2}), 401);
    EXPECT_EQ(peak_wavelength({}, {}), 0);
}
