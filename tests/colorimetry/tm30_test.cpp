/*
 * Evaluates TM-30 on known spectra and compares the results with published or derived values.
 * fl2_1nm builds FL2 on the 1 nm grid, and evaluate runs evaluate_TM30 with the console captured
 * and requires an ok status. Several sources must rate 100 because each is its own reference: D65,
 * A and a Planck radiator. Further tests cover the published FL2 indices and bins, the
 * normalisation and chromaticity fields of the result, and which reference follows from the CCT.
 * They also cover chromaticity warnings that leave the result intact, and the Planck and daylight
 * blend at its ends and midpoint.
 */
#include "colorimetry/tm30.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "colorimetry/colorimetry_functions.hpp"
#include "colorimetry/tables.hpp"
#include "colorimetry/tm30_functions.hpp"
#include "console_capture.hpp"

namespace q58::colorimetry {
namespace {

// Console lines of the engine, collected while a test runs.
using test::ConsoleCapture;

// CIE FL2 from its 5 nm table, linearly interpolated to 1 nm.
SPDTable fl2_1nm() {
    // 80 intervals of 5 points give 400 points from 380 to 779 nm, and the last table row adds 780
    // nm for 401; for r = 0 and k = 2 the point is 382 nm, at a + 0.4 * (b - a).
    SPDTable spd;
    for (int r = 0; r < 80; ++r) {
        // Rows r and r + 1 bound each 5 nm interval in column 2 of the table.
        const double a = FL1_FL12_380_780_5NM(r, 2), b = FL1_FL12_380_780_5NM(r + 1, 2);
        for (int k = 0; k < 5; ++k) spd.push_back({380.0 + 5 * r + k, a + (b - a) * k / 5.0});
    }
    spd.push_back({780.0, FL1_FL12_380_780_5NM(80, 2)});
    return spd;
}

// A status other than ok fails the test, but the result is still returned.
TM30Result evaluate(const SPDTable& spd) {
    ConsoleCapture quiet;
    TM30Result r;
    EXPECT_EQ(evaluate_TM30(spd, r), Tm30Status::ok);
    return r;
}

TEST(Tm30, Fl2MatchesPublishedValues) {
    const TM30Result r = evaluate(fl2_1nm());
    EXPECT_EQ(r.Rf, 70);
    EXPECT_EQ(r.Rg, 86);
    EXPECT_NEAR(r.CCT_test, 4225.0, 2.0);
    ASSERT_TRUE(r.Duv_test);
    EXPECT_NEAR(*r.Duv_test, 0.0019, 0.0001);

    // Each tolerance is larger than half a unit in the last published digit: 0.75 for Rf, 1 for
    // Rcs and 0.02 for Rhs.
    const double rf_bin[16] = {60, 61, 53, 68, 80, 88, 77, 73, 76, 62, 70, 77, 81, 71, 64, 65};
    const double rcs_bin[16] = {-25, -18, -9, 5, 11, 4, -8, -15, -17, -15, -4, 5, 11, 7, -6, -16};
    const double rhs_bin[16] = {-0.02, 0.14, 0.24, 0.20, 0.09,  -0.07, -0.12, -0.08,
                                0.01,  0.17, 0.19, 0.11, -0.08, -0.15, -0.26, -0.17};
    for (int j = 0; j < 16; ++j) {
        SCOPED_TRACE("bin " + std::to_string(j + 1));
        EXPECT_NEAR(r.Rfbin[j], rf_bin[j], 0.75);
        EXPECT_NEAR(r.Rcsbin[j], rcs_bin[j], 1.0);
        EXPECT_NEAR(r.Rhsbin[j], rhs_bin[j], 0.02);
        // The vector graphic: reference points on the unit circle at the bin centres.
        const double theta = (j + 0.5) * std::numbers::pi / 8.0;
        // Bin j + 1 is centred at (j + 0.5) * 22.5 degrees; for example, bin 1 is at 11.25
        // degrees.
        EXPECT_NEAR(r.path_x_ref[j], std::cos(theta), 1e-12);
        EXPECT_NEAR(r.path_y_ref[j], std::sin(theta), 1e-12);
    }
    for (double v : r.fidelity_vals) {
        EXPECT_GT(v, 0.0);
        EXPECT_LT(v, 100.0005);
    }
}

TEST(Tm30, ReferenceIlluminantsRateOneHundred) {
    struct Case {
        const char* name;
        SPDTable spd;
        double cct;
        double cct_tol;
    };
    // These are the expected CCTs of D65 and A, with a few kelvin allowed for the CCT method.
    const Case cases[] = {
        {"D65", spd_from_table(STANDARD_ILLUMINANT_D65_380_780_1NM), 6504.0, 5.0},
        {"A", spd_from_table(STANDARD_ILLUMINANT_A_380_780_1NM), 2856.0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TM30Result r = evaluate(c.spd);
        EXPECT_EQ(r.Rf, 100);
        EXPECT_EQ(r.Rg, 100);
        EXPECT_NEAR(r.CCT_test, c.cct, c.cct_tol);
        for (int j = 0; j < 16; ++j) {
            EXPECT_EQ(r.Rcsbin[j], 0.0) << "bin " << j + 1;
            // The chroma shift must be exactly 0, while the hue shift may stray by up to 0.011.
            EXPECT_NEAR(r.Rhsbin[j], 0.0, 0.011) << "bin " << j + 1;
        }
    }
}

TEST(Tm30, PlanckSourceMatchesItsOwnReference) {
    // A Planck radiator is its own reference (up to the CCT's interpolation), so every sample
    // sits at the top of the scale, 10 ln(e^10 + 1).
    const SPDTable spd = planck_SPD_from_T(3000.0).value();
    const TM30Result r = evaluate(spd);
    // The CCT found must be within 1 K of the radiator's own temperature.
    EXPECT_NEAR(r.CCT_test, 3000.0, 1.0);
    for (double v : r.fidelity_vals) EXPECT_NEAR(v, 100.000454, 0.002);
    EXPECT_EQ(r.Rf, 100);
    EXPECT_EQ(r.Rg, 100);
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(r.Rcsbin[j], 0.0);
        EXPECT_EQ(r.Rhsbin[j], 0.0);
    }
    // WV_BASE is the 380 to 780 nm grid the evaluation works on.
    EXPECT_DOUBLE_EQ(r.WV_BASE.front(), 380.0);
    EXPECT_DOUBLE_EQ(r.WV_BASE.back(), 780.0);
}

TEST(Tm30, ResultFieldsAreConsistent) {
    const TM30Result r = evaluate(fl2_1nm());
    // Both spectra are normalised to sum(S * ybar10) = 100.
    double st = 0.0, sr = 0.0;
    for (int l = 0; l < 401; ++l) {
        // Column 2 of the 10 degree CMF table is ybar10, the weight in the normalisation.
        st += r.SPD_test[l] * CMF_10DEG_380_780_1NM(l, 2);
        sr += r.SPD_ref[l] * CMF_10DEG_380_780_1NM(l, 2);
    }
    EXPECT_NEAR(st, 100.0, 1e-9);
    EXPECT_NEAR(sr, 100.0, 1e-9);
    // The test chromaticity of FL2 and its luminous efficacy of radiation (independent sums
    // over the same 1 nm spectrum).
    EXPECT_NEAR(r.x_test, 0.37208488909538645, 1e-12);
    EXPECT_NEAR(r.y_test, 0.37528959977322585, 1e-12);
    // u and v must be exactly the xy_to_uv conversion of the stored x and y.
    const Point uv = xy_to_uv(r.x_test, r.y_test);
    EXPECT_DOUBLE_EQ(r.u_test, uv.first);
    EXPECT_DOUBLE_EQ(r.v_test, uv.second);
    EXPECT_NEAR(r.LER_test, 336.6452549826833, 1e-9);
    // Sample colours from the display table, clamped to 255.
    EXPECT_EQ(r.test_colors_hex[0], "#ffb9b2");
    EXPECT_EQ(r.test_colors_hex[20], "#ffb64f");
    EXPECT_EQ(r.test_colors_hex[98], "#b94969");
}

// A (about 2856 K) must get a pure Planck reference, FL2 (about 4225 K) the blend, and D65 (about
// 6504 K) the daylight one; the blend spans 4000 to 5000 K, as the last test shows.
TEST(Tm30, ReferenceIlluminantFollowsTheCct) {
    std::vector<double> y10(401);
    for (int l = 0; l < 401; ++l) y10[l] = CMF_10DEG_380_780_1NM(l, 2);
    struct Case {
        const char* name;
        SPDTable spd;
        std::vector<double> (*reference)(double cct, const std::vector<double>& y10);
    };
    const Case cases[] = {
        {"A: Planck", spd_from_table(STANDARD_ILLUMINANT_A_380_780_1NM),
         [](double cct, const std::vector<double>&) {
             std::vector<double> v;
             const SPDTable planck = planck_SPD_from_T(cct).value();
             for (const auto& row : planck) v.push_back(row[1]);
             return v;
         }},
        {"FL2: blend", fl2_1nm(),
         [](double cct, const std::vector<double>& y) { return TM_30_18_CalcMixedRefSPD(cct, y); }},
        {"D65: daylight", spd_from_table(STANDARD_ILLUMINANT_D65_380_780_1NM),
         [](double cct, const std::vector<double>&) {
             std::vector<double> v;
             for (const auto& row : illuminant_D_from_T(cct)) v.push_back(row[1]);
             return v;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TM30Result r = evaluate(c.spd);
        // The reference is rebuilt at the CCT the evaluation found, then normalised as SPD_ref is,
        // to 100 * ref / sum(ref * y10).
        std::vector<double> ref = c.reference(r.CCT_test, y10);
        double s = 0.0;
        for (int l = 0; l < 401; ++l) s += ref[l] * y10[l];
        // Every 20th nanometre (21 points) is compared, with a tolerance relative to the value.
        for (int l = 0; l < 401; l += 20) EXPECT_NEAR(r.SPD_ref[l], 100.0 * ref[l] / s, 1e-9 * r.SPD_ref[l]);
    }
}

// Every case must still evaluate ok and give both indices; only the printed warnings differ.
TEST(Tm30, ChromaticityWarningsAreNotesOnly) {
    const std::string far_off = "Error: The chromaticity of the SPD is too far off blackbody locus.";
    const std::string ansi =
        "The chromaticity is outside the range specified in ANSI C78.377-2017. Interpret results with caution.";
    SPDTable greenish = spd_from_table(STANDARD_ILLUMINANT_D65_380_780_1NM);
    const SPDTable green = monochromatic_light(380, 780, 1, 540, 30, 200);
    // Adding the green line to D65 moves its chromaticity well off the locus.
    for (int l = 0; l < 401; ++l) greenish[l][1] += green[l][1];
    struct Case {
        const char* name;
        SPDTable spd;
        bool far_off, ansi;
    } const cases[] = {
        {"illuminant A", spd_from_table(STANDARD_ILLUMINANT_A_380_780_1NM), false, false},
        {"Planck 2000 K: below 2136 K", planck_SPD_from_T(2000.0).value(), false, true},
        {"D65 with a green line: Duv 0.048", greenish, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        TM30Result r;
        EXPECT_EQ(evaluate_TM30(c.spd, r), Tm30Status::ok);
        EXPECT_EQ(console.contains(far_off), c.far_off);
        EXPECT_EQ(console.contains(ansi), c.ansi);
        // Both indices must be present despite the warnings.
        EXPECT_TRUE(r.Rf && r.Rg);
    }
}

// The blend must be pure Planck at 4000 K and pure daylight at 5000 K, each normalised so that
// sum(S * ybar10) = 1.
TEST(Tm30, BlendedReferenceMeetsThePureOnesAtItsEnds) {
    std::vector<double> y10(401);
    for (int l = 0; l < 401; ++l) y10[l] = CMF_10DEG_380_780_1NM(l, 2);
    auto normalised = [&](const SPDTable& spd) {
        std::vector<double> v(401);
        double s = 0.0;
        for (int l = 0; l < 401; ++l) s += spd[l][1] * y10[l];
        for (int l = 0; l < 401; ++l) v[l] = spd[l][1] / s;
        return v;
    };
    const std::vector<double> planck = normalised(planck_SPD_from_T(4000.0).value());
    const std::vector<double> daylight5000 = normalised(illuminant_D_from_T(5000.0));
    const std::vector<double> at4000 = TM_30_18_CalcMixedRefSPD(4000.0, y10);
    const std::vector<double> at5000 = CalcMixedRefSPD(5000.0, y10);
    ASSERT_EQ(at4000.size(), 401u);
    for (int l = 0; l < 401; ++l) {
        // The relative tolerance is 1e-12 at the Planck end and 1e-9 at the daylight end.
        EXPECT_NEAR(at4000[l], planck[l], 1e-12 * planck[l]);
        EXPECT_NEAR(at5000[l], daylight5000[l], 1e-9 * daylight5000[l]);
    }
    // Halfway: equal parts of the two normalised spectra.
    const std::vector<double> p45 = normalised(planck_SPD_from_T(4500.0).value());
    // This spectrum is divided below by its own ybar10 sum, sd, as normalised does for the Planck
    // half.
    const std::vector<double> d45 = CalcDaylightSPD(4500.0);
    double sd = 0.0;
    for (int l = 0; l < 401; ++l) sd += d45[l] * y10[l];
    const std::vector<double> at4500 = TM_30_18_CalcMixedRefSPD(4500.0, y10);
    // The tolerance is absolute, 1e-12, at every 50th nanometre: 380, 430 and so on up to 780.
    for (int l = 0; l < 401; l += 50) EXPECT_NEAR(at4500[l], 0.5 * p45[l] + 0.5 * d45[l] / sd, 1e-12);
}

}  // namespace
}  // namespace q58::colorimetry
