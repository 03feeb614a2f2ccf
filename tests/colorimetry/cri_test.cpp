/*
 * Checks SPD_to_CRI and the chromaticity and CCT functions it relies on against published figures
 * for FL2, F1, A and D65. It also checks which reference the engine reports on the console:
 * radiator below 5000 K, daylight at or above. Further tests cover coarser grids, scaled and cut
 * spectra, refused grids, sources with no CCT, and the small c/d and UVW formula helpers. Every
 * CRI test holds a ConsoleCapture so the engine's trace lines can be asserted.
 */
#include "colorimetry/cri.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "colorimetry/cct.hpp"
#include "console_capture.hpp"

using namespace q58::colorimetry;
using q58::colorimetry::test::ConsoleCapture;

namespace {

// A CIE fluorescent illuminant (column 1 = FL1) from its 5 nm table, linearly interpolated to 1 nm.
SPDTable fluorescent_1nm(std::size_t column) {
    SPDTable spd(401);
    for (std::size_t i = 0; i < 401; ++i) {
        // Each 1 nm row lies between 5 nm rows k and k+1, weighted by j. For i = 7 (387 nm), k = 1
        // and j = 2, so v = (row1·3 + row2·2)/5. For i = 400, j is 0, so row 81 is never read.
        const std::size_t k = i / 5, j = i % 5;
        const double v0 = FL1_FL12_380_780_5NM(k, column);
        const double v = j == 0 ? v0 : (v0 * double(5 - j) + FL1_FL12_380_780_5NM(k + 1, column) * double(j)) / 5;
        spd[i] = {380.0 + double(i), v};
    }
    return spd;
}

}  // namespace

// Published values of independent references (CIE 1931 2°, 1 nm spectra).
TEST(ColorimetryCRI, ReferenceValues) {
    ConsoleCapture console;
    const SPDTable fl2 = fluorescent_1nm(2);
    const CRIResult r = SPD_to_CRI(fl2, 380, 780, 1);
    // Ra and R are optionals; they are asserted present before being dereferenced below.
    ASSERT_TRUE(r.Ra && r.R);
    EXPECT_NEAR(*r.Ra, 64.23, 0.2);
    const double fl2_r[14] = {56.1, 76.7, 90.3, 57.1, 59.0, 67.2, 74.2, 33.3, -83.6, 45.4, 46.0, 53.7, 60.4, 94.1};
    // The streamed label names each failure with its 1-based index, R1 to R14.
    for (std::size_t k = 0; k < 14; ++k) EXPECT_NEAR((*r.R)[k], fl2_r[k], 0.2) << "R" << k + 1;
    const XYZ xyz = *SPD_to_XYZ_range_step(fl2, 380, 780, 1);
    auto [x, y] = XYZ_to_xy(xyz.X, xyz.Y, xyz.Z);
    EXPECT_NEAR(x, 0.3721, 1e-4);
    EXPECT_NEAR(y, 0.3753, 1e-4);
    EXPECT_NEAR(*xy_to_CCT(x, y), 4224, 2);

    const CRIResult f1 = SPD_to_CRI(spd_from_table(STANDARD_ILLUMINANT_F1_380_780_1NM), 380, 780, 1);
    EXPECT_NEAR(*f1.Ra, 75.85, 0.2);
    // Index 8 is R9 and index 7 is R8.
    EXPECT_NEAR((*f1.R)[8], -47.28, 0.2);
    EXPECT_NEAR((*f1.R)[7], 53.4, 0.2);
    const XYZ f1_xyz = *SPD_to_XYZ_range_step(spd_from_table(STANDARD_ILLUMINANT_F1_380_780_1NM), 380, 780, 1);
    auto [xf, yf] = XYZ_to_xy(f1_xyz.X, f1_xyz.Y, f1_xyz.Z);
    EXPECT_NEAR(*xy_to_CCT(xf, yf), 6425, 2);

    // Each entry holds a reference to a static table together with its published x, y, CCT and
    // Duv.
    const struct {
        const ConstTable& table;
        double x, y, cct, duv;
    } illuminants[] = {{STANDARD_ILLUMINANT_A_380_780_1NM, 0.44757, 0.40745, 2856, 0.0},
                       {STANDARD_ILLUMINANT_D65_380_780_1NM, 0.31271, 0.32902, 6504, 0.0032}};
    for (const auto& c : illuminants) {
        const SPDTable spd = spd_from_table(c.table);
        const XYZ s = *SPD_to_XYZ_range_step(spd, 380, 780, 1);
        auto [xi, yi] = XYZ_to_xy(s.X, s.Y, s.Z);
        auto [ui, vi] = xy_to_uv(xi, yi);
        EXPECT_NEAR(xi, c.x, 1e-4);
        EXPECT_NEAR(yi, c.y, 1e-4);
        // CCT and Duv of the published chromaticity (the 380-780 nm D65 spectrum itself sits
        // 3e-5 away, 2 K cooler).
        auto [ur, vr] = xy_to_uv(c.x, c.y);
        EXPECT_NEAR(*uv_to_CCT(ur, vr), c.cct, 2);
        EXPECT_NEAR(*uv_to_Duv(ur, vr), c.duv, 2e-4);
        // The chromaticity computed from the spectrum gets a 3 K tolerance, against 2 K for the
        // published point.
        EXPECT_NEAR(*uv_to_CCT(ui, vi), c.cct, 3);
        EXPECT_NEAR(*uv_to_Duv(ui, vi), c.duv, 2e-4);
        const CRIResult cri = SPD_to_CRI(spd, 380, 780, 1);
        // A reference-like source is expected to score 100 on every index.
        EXPECT_NEAR(*cri.Ra, 100, 0.05);
        for (double ri : *cri.R) EXPECT_NEAR(ri, 100, 0.2);
    }
    EXPECT_TRUE(console.contains("=== Starting calculate_CRI ==="));
    EXPECT_TRUE(console.contains("=== Finished calculate_CRI ==="));
}

TEST(ColorimetryCRI, ReferenceChoiceAndMessages) {
    ConsoleCapture console;
    const XYZ a_xyz = *SPD_to_XYZ_range_step(spd_from_table(STANDARD_ILLUMINANT_A_380_780_1NM), 380, 780, 1);
    auto [xa, ya] = XYZ_to_xy(a_xyz.X, a_xyz.Y, a_xyz.Z);
    // The expected line uses the same repr formatting the engine prints, so the comparison can be
    // exact text.
    const std::string radiator = "CCT =  " + q58::foundations::repr(*xy_to_CCT(xa, ya, false)) + " < 5000 - radiator";
    // Clearing here drops the "zakres" lines printed by the tristimulus sum above, so the indices
    // and the count below see only the CRI run.
    console.lines().clear();
    SPD_to_CRI(spd_from_table(STANDARD_ILLUMINANT_A_380_780_1NM), 380, 780, 1, true);
    EXPECT_TRUE(console.contains("Normalized XYZ"));
    // "CCT = ", the temperature and the choice, joined by single spaces.
    EXPECT_TRUE(console.contains(radiator)) << radiator;
    // The CRI trace opens and closes with an empty line.
    EXPECT_EQ(console.lines()[0], "");
    EXPECT_EQ(console.lines()[1], "=== Starting calculate_CRI ===");
    EXPECT_EQ(console.lines().back(), "");
    // Thirty tristimulus sums, each with the trace of its grid, plus the CCT check.
    EXPECT_EQ(console.count("zakres: 380 780 1"), 31u);

    console.lines().clear();
    SPD_to_CRI(spd_from_table(STANDARD_ILLUMINANT_D65_380_780_1NM), 380, 780, 1);
    // Only the suffix is matched because the digits of the printed CCT are not fixed by the test.
    EXPECT_TRUE(std::any_of(console.lines().begin(), console.lines().end(),
                            [](const std::string& l) { return l.ends_with(" >= 5000 - daylight"); }));

    // A source whose CCT is exactly 5000 K takes the daylight reference.
    const SPDTable d5000 = illuminant_D_from_T(5000);
    const XYZ xyz = *SPD_to_XYZ_range_step(d5000, 380, 780, 1);
    auto [x, y] = XYZ_to_xy(xyz.X, xyz.Y, xyz.Z);
    const double cct = *xy_to_CCT(x, y);
    console.lines().clear();
    SPD_to_CRI(d5000, 380, 780, 1);
    const bool daylight = console.contains("CCT =  " + q58::foundations::repr(cct) + " >= 5000 - daylight");
    // The expectation ties the reported reference to the computed CCT rather than to 5000 K
    // itself. It therefore holds whichever side of the boundary the computed value falls.
    EXPECT_EQ(daylight, cct >= 5000);
}

TEST(ColorimetryCRI, GridsAndScaling) {
    ConsoleCapture console;
    const SPDTable fl2 = fluorescent_1nm(2);
    const CRIResult one = SPD_to_CRI(fl2, 380, 780, 1);
    for (int step : {2, 5, 10}) {
        SPDTable coarse;
        // Keeping every step-th row gives 201 rows for step 2, 81 for step 5 and 41 for step 10.
        // All of them still span 380–780 nm.
        for (std::size_t i = 0; i < 401; i += std::size_t(step)) coarse.push_back(fl2[i]);
        const CRIResult r = SPD_to_CRI(coarse, 380, 780, step);
        ASSERT_TRUE(r.Ra) << step;
        // The 10 nm grid is allowed 3 points of Ra drift and the finer grids 1 point.
        EXPECT_NEAR(*r.Ra, *one.Ra, step == 10 ? 3.0 : 1.0) << step;
    }
    // Only ratios matter: a scaled spectrum gives the same indices.
    SPDTable scaled = fl2;
    for (auto& row : scaled) row[1] *= 3;
    EXPECT_NEAR(*SPD_to_CRI(scaled, 380, 780, 1).Ra, *one.Ra, 1e-9);
    // A grid without a 560 nm row keeps the reference unscaled; such a cut spectrum lies off
    // the locus, so its indices are NaN, without an error.
    SPDTable red(fl2.begin() + 220, fl2.end());
    const CRIResult cut = SPD_to_CRI(red, 600, 780, 1);
    ASSERT_TRUE(cut.Ra);
    EXPECT_TRUE(std::isnan(*cut.Ra));

    console.lines().clear();
    // A refused grid leaves both optionals empty and prints "INVALID PARAMS" instead of throwing.
    const CRIResult refused = SPD_to_CRI(fl2, 380, 780, 20);
    EXPECT_FALSE(refused.Ra);
    EXPECT_FALSE(refused.R);
    EXPECT_TRUE(console.contains("INVALID PARAMS"));
    // A double wavelength of 380.0 is refused for its type even though its value is legal.
    EXPECT_FALSE(SPD_to_CRI(fl2, 380.0, 780, 1).Ra);
    EXPECT_TRUE(console.contains("Invalid parameter type. type(lambda1): double. int required"));
    // A table shorter than the requested grid throws std::out_of_range rather than being refused.
    EXPECT_THROW(SPD_to_CRI(SPDTable(100, {400, 1}), 380, 780, 1), std::out_of_range);
}

TEST(ColorimetryCRI, SourcesWithoutACCT) {
    ConsoleCapture console;
    // Far off the locus (a green band): no CCT, all indices NaN, nothing thrown.
    const CRIResult green = SPD_to_CRI(monochromatic_light(380, 780, 1, 530, 20), 380, 780, 1);
    ASSERT_TRUE(green.Ra && green.R);
    EXPECT_TRUE(std::isnan(*green.Ra));
    for (double r : *green.R) EXPECT_TRUE(std::isnan(r));
    // An all-zero spectrum yields NaN indices rather than an error.
    const CRIResult zero = SPD_to_CRI(SPDTable(401, {0, 0}), 380, 780, 1);
    EXPECT_TRUE(std::isnan(*zero.Ra));
    SPDTable with_nan = spd_from_table(STANDARD_ILLUMINANT_D65_380_780_1NM);
    // Row 50 is 430 nm; the single NaN sample carries through to Ra.
    with_nan[50][1] = std::nan("");
    EXPECT_TRUE(std::isnan(*SPD_to_CRI(with_nan, 380, 780, 1).Ra));
}

TEST(ColorimetryCRI, FormulaHelpers) {
    // With v equal to 0, the helper returns (0, 0) instead of dividing by v.
    EXPECT_EQ(uv_to_cd(0.2, 0), (Point{0, 0}));
    auto [c, d] = uv_to_cd(0.2, 0.3);
    // c = (4 − u − 10v)/v, so (4 − 0.2 − 3)/0.3 = 0.8/0.3. d = (1.708v + 0.404 − 1.481u)/v.
    EXPECT_DOUBLE_EQ(c, (4 - 0.2 - 3) / 0.3);
    EXPECT_DOUBLE_EQ(d, (1.708 * 0.3 + 0.404 - 1.481 * 0.2) / 0.3);
    // With the second argument zero, the helper returns (0, 0).
    EXPECT_EQ(cd_to_upvp(1, 0, 1, 1, 1, 1), (Point{0, 0}));
    // Adapting a sample of the test source's own chromaticity gives the reference white.
    auto [cr, dr] = uv_to_cd(0.2, 0.31);
    auto [ct, dt] = uv_to_cd(0.25, 0.33);
    // The sample's c and d are passed equal to the test source's, which maps it back to the
    // reference u, v.
    auto [up, vp] = cd_to_upvp(cr, ct, ct, dr, dt, dt);
    EXPECT_NEAR(up, 0.2, 1e-3);
    EXPECT_NEAR(vp, 0.31, 1e-3);
    const auto uvw = Yproc_utvt_to_UVW(8, 0.3, 0.2, 0.4, 0.3);
    // W = 25·∛8 − 17 = 33, and U = 13·W·(0.3 − 0.2) uses the second and third arguments.
    EXPECT_DOUBLE_EQ(uvw[2], 25 * 2 - 17);
    EXPECT_DOUBLE_EQ(uvw[0], 13 * 33 * (0.3 - 0.2));
    // The three differences combine as √(1 + 4 + 4) = 3.
    EXPECT_DOUBLE_EQ(DU_DV_DW_to_DE(1, 2, 2), 3);
}
