/*
 * Tests the correlated colour temperature code against the shipped isotherm table. Each row of
 * that table holds a temperature in mired, a locus point (u, v), and the slope a and intercept b
 * of its isotherm line. The tests rebuild the table from a kelvin series and check the cubic
 * spline helpers. They also check uv_to_CCT and uv_to_Duv on reference and locus points, the
 * refusal messages captured by ConsoleCapture, the McCamy approximation and the grid searches.
 */
#include "colorimetry/cct.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "console_capture.hpp"

using namespace q58::colorimetry;
using q58::colorimetry::test::ConsoleCapture;

// 1e6 over column 0 must give a whole kelvin, and the locus point must lie on its own line, v =
// a·u + b.
TEST(ColorimetryIsotherms, RowsAreWholeKelvinsOnTheirLines) {
    const ConstTable& t = QUORVANE_EQUIDISTANT_ISOTERMS;
    for (std::size_t r = 0; r < t.rows; ++r) {
        const double kelvin = 1e6 / t(r, 0);
        EXPECT_NEAR(kelvin, std::round(kelvin), 1e-6) << r;
        EXPECT_NEAR(t(r, 2), t(r, 3) * t(r, 1) + t(r, 4), 1e-12) << r;
        if (r > 0) {
            // Mired rise from row to row, so temperatures fall from 129728 K in row 0 to 1000 K in
            // row 121.
            EXPECT_GT(t(r, 0), t(r - 1, 0));
        }
    }
    // 1e6 / 7.7084361124814995 is 129728 K, and 1000 mired is 1000 K.
    EXPECT_DOUBLE_EQ(t(0, 0), 7.7084361124814995);
    EXPECT_EQ(t(121, 0), 1000.0);
}

// The shipped table is what the builders make from the Planckian locus.
TEST(ColorimetryIsotherms, RebuildMatchesShippedTable) {
    const auto kelvins = create_kelvin_series(1000, 100000, 0.0025, std::nullopt, LocusRange::nm_360_830);
    const double expected_kelvins[] = {
        129728, 57698, 37970, 28682, 23252, 19652, 17090, 15171, 13658, 12443, 11435, 10590, 9870, 9243, 8693, 8203,
        7771,   7384,  7032,  6712,  6416,  6143,  5891,  5660,  5443,  5245,  5059,  4885,  4723, 4567, 4422, 4287,
        4157,   4037,  3922,  3812,  3707,  3607,  3515,  3427,  3343,  3263,  3187,  3111,  3039, 2971, 2905, 2842,
        2782,   2725,  2671,  2617,  2566,  2518,  2470,  2425,  2380,  2338,  2296,  2257,  2218, 2179, 2143, 2107,
        2073,   2039,  2007,  1975,  1945,  1915,  1887,  1859,  1831,  1805,  1779,  1753,  1729, 1705, 1681, 1657,
        1635,   1613,  1591,  1569,  1549,  1529,  1509,  1489,  1469,  1451,  1433,  1415,  1397, 1379, 1361, 1345,
        1329,   1313,  1298,  1283,  1268,  1253,  1239,  1225,  1211,  1197,  1183,  1170,  1157, 1144, 1131, 1118,
        1105,   1093,  1081,  1069,  1057,  1045,  1033,  1022,  1011,  1000};
    ASSERT_EQ(kelvins.size(), 122u);
    // The series ascends from 1000 K while the table starts at its hottest row, so kelvins[i]
    // pairs with row 121 - i.
    for (std::size_t i = 0; i < 122; ++i) EXPECT_EQ(kelvins[i], expected_kelvins[121 - i]);

    const auto rows = kelvins_to_UCS_1960_mired_isotherms(kelvins, false, false, LocusRange::nm_360_830);
    const ConstTable& t = QUORVANE_EQUIDISTANT_ISOTERMS;
    ASSERT_EQ(rows.size(), t.rows);
    for (std::size_t r = 0; r < t.rows; ++r)
        for (std::size_t c = 0; c < 5; ++c)
            EXPECT_NEAR(rows[r][c], t(r, c), 1e-9 * std::max(1.0, std::fabs(t(r, c)))) << r << ',' << c;

    // Rows with known values, including the pair where the isotherms pass through the vertical.
    const struct {
        std::size_t row;
        double u, v, a, b;
    } known[] = {
        {0, 0.18051320228414922, 0.2653339481406921, -0.25190134418121213, 0.31080546643852436},
        {80, 0.34089475846572076, 0.36053229168676665, -525.0535490103318, 179.34853506313334},
        {81, 0.3435059845599551, 0.3605313010030862, 380.0482247406752, -130.18830831880567},
        {121, 0.4480108946407479, 0.35462498085811367, 11.534561419537267, -4.812984199997432},
    };
    for (const auto& k : known) {
        SCOPED_TRACE(k.row);
        EXPECT_NEAR(t(k.row, 1), k.u, 1e-12);
        EXPECT_NEAR(t(k.row, 2), k.v, 1e-12);
        // Slopes and intercepts near the vertical run into the hundreds, so these checks use
        // relative tolerances.
        EXPECT_NEAR(t(k.row, 3), k.a, 1e-9 * std::fabs(k.a));
        EXPECT_NEAR(t(k.row, 4), k.b, 1e-9 * std::fabs(k.b));
    }
}

TEST(ColorimetryIsotherms, SplineReproducesCubicsAndFindsNormals) {
    std::vector<double> x, y;
    for (int i = 0; i < 8; ++i) {
        // Knots fall at 0, 0.6, 1.2, 1.5, 2.1, 2.7, 3.0 and 3.6: they rise strictly but unevenly.
        const double xi = i * 0.5 + (i % 3) * 0.1;
        x.push_back(xi);
        y.push_back(xi * xi * xi - 2 * xi + 1);
    }
    const CubicSpline spline(x, y);  // not-a-knot reproduces a cubic exactly
    for (double xi : {0.3, 1.7, 3.2}) {
        EXPECT_NEAR(spline(xi), xi * xi * xi - 2 * xi + 1, 1e-12);
        EXPECT_NEAR(tangent_at(spline, xi), 3 * xi * xi - 2, 1e-11);
    }
    // The normal slope is -1 over the tangent. At 1.7 the tangent is 3·2.89 - 2 = 6.67, so the
    // normal is about -0.15.
    EXPECT_NEAR(normal_at(spline, 1.7), -1 / (3 * 1.7 * 1.7 - 2), 1e-12);
    const CubicSpline flat({0, 1, 2, 3}, {1, 1, 1, 1});
    // A flat spline has tangent 0, and its normal slope comes out as infinity.
    EXPECT_EQ(normal_at(flat, 1.5), std::numeric_limits<double>::infinity());
    // The test expects three knots to be refused with ColorimetryError.
    EXPECT_THROW(CubicSpline({0, 1, 2}, {0, 1, 2}), ColorimetryError);
    EXPECT_EQ(mireds_to_UCS_1960_mired_isotherms().rows(), 15u);
    EXPECT_EQ(kelvins_to_UCS_1960_mired_isotherms(std::nullopt, true).size(), 30u);
    EXPECT_EQ(kelvins_to_UCS_1960_mired_isotherms().size(), 40u);
}

TEST(ColorimetryCCT, ReferenceChromaticities) {
    ConsoleCapture console;
    // D65 is expected near 6504 K and Duv 0.0032, and illuminant A near 2856 K with Duv close to
    // 0.
    auto [u65, v65] = xy_to_uv(0.31271, 0.32902);
    EXPECT_NEAR(*uv_to_CCT(u65, v65), 6504, 2);
    EXPECT_NEAR(*uv_to_Duv(u65, v65), 0.0032, 0.0002);
    auto [ua, va] = xy_to_uv(0.44757, 0.40745);
    EXPECT_NEAR(*xy_to_CCT(0.44757, 0.40745), 2856, 2);
    EXPECT_NEAR(*uv_to_Duv(ua, va), 0.0000084, 0.0002);
}

// Points of the locus the table was made from read back their temperature, also far above
// 20,000 K where the isotherms lie thousands of kelvins apart (interpolation in mired).
TEST(ColorimetryCCT, LocusPointsReadBackTheirTemperature) {
    ConsoleCapture console;
    const struct {
        double T, tolerance;
    } cases[] = {{1000.5, 0.5}, {1620, 0.5}, {2856, 0.5}, {4000, 0.5},
                 {6504, 1},     {10000, 1},  {25000, 50}, {100000, 1000}};
    for (const auto& c : cases) {
        const XYZ xyz = kelvin_to_XYZ_360_830(c.T);
        auto [u, v] = XYZ_to_uv(xyz.X, xyz.Y, xyz.Z);
        // With false, uv_to_CCT writes none of the "Too…" refusal lines; RefusalsAndMessages
        // checks that.
        const auto cct = uv_to_CCT(u, v, false);
        ASSERT_TRUE(cct) << c.T;
        EXPECT_NEAR(*cct, c.T, c.tolerance);
    }
    // Between the rows where the isotherm slope changes sign.
    auto [u, v] = kelvin_to_uv(1625);
    const auto cct = uv_to_CCT(u, v);
    ASSERT_TRUE(cct);
    EXPECT_GE(*cct, 1613);
    EXPECT_LE(*cct, 1635);
}

TEST(ColorimetryCCT, PointOnAnIsothermGivesItsTemperature) {
    ConsoleCapture console;
    const ConstTable& t = QUORVANE_EQUIDISTANT_ISOTERMS;
    for (std::size_t r : {10u, 40u, 80u, 81u, 100u}) {
        // A point a little off the locus along the isotherm line.
        const double a = t(r, 3), b = t(r, 4);
        // Moving du in u and a·du in v covers a length of du·sqrt(1+a²) = 0.001, so the point
        // stays on row r's line.
        const double du = 0.001 / std::sqrt(1 + a * a);
        const double u = t(r, 1) + du, v = a * u + b;
        const auto cct = uv_to_CCT(u, v, false);
        ASSERT_TRUE(cct) << r;
        EXPECT_NEAR(*cct, 1e6 / t(r, 0), 1e-6) << r;
    }
}

TEST(ColorimetryCCT, RefusalsAndMessages) {
    ConsoleCapture console;
    EXPECT_FALSE(uv_to_CCT(0.18, 0.2));  // below the blue gate line
    EXPECT_TRUE(console.contains("Too blueish to calc CCT"));
    EXPECT_FALSE(uv_to_CCT(0.46, 0.30));  // beyond the red gate line
    EXPECT_TRUE(console.contains("Too reddish to calc CCT"));
    auto [u, v] = kelvin_to_uv(4000);
    // 0.06 in v above the 4000 K locus point exceeds the delta C limit. At 436, 0.0501 fails as
    // well.
    EXPECT_FALSE(uv_to_CCT(u, v + 0.06));
    EXPECT_TRUE(console.contains("CCT outside the delta C limits"));
    // Clearing the lines lets the none_of check see only the quiet call that follows.
    console.lines().clear();
    EXPECT_FALSE(uv_to_CCT(0.18, 0.2, false));
    EXPECT_TRUE(std::none_of(console.lines().begin(), console.lines().end(),
                             [](const std::string& l) { return l.starts_with("Too"); }));
    EXPECT_FALSE(uv_to_CCT(std::nan(""), 0.3, false));

    EXPECT_FALSE(uv_to_Duv(1, 0.3));
    EXPECT_FALSE(uv_to_Duv(0.2, 0));
    EXPECT_FALSE(uv_to_Duv(0.18, 0.2, true));
    EXPECT_TRUE(console.contains("Too blueish to calc Duv"));
    EXPECT_FALSE(uv_to_Duv(1.5, 0.3, true));
    EXPECT_TRUE(console.contains("u is out of range"));
    // The out-of-range message reports both the value and its type.
    EXPECT_TRUE(console.contains("u = 1.5, type: double"));
    EXPECT_TRUE(check_CCTuv_for_delta_C(4000, u, v));
    EXPECT_FALSE(check_CCTuv_for_delta_C(4000, u, v + 0.0501));
}

TEST(ColorimetryCCT, McCamyApproximation) {
    ConsoleCapture console;
    EXPECT_NEAR(xy_to_CCT_approx(0.31271, 0.32902), 6504, 5);
    // The approximation returns 0 when x or y lies outside (0, 1) and logs which coordinate was at
    // fault.
    EXPECT_EQ(xy_to_CCT_approx(0.3, 1), 0);
    EXPECT_TRUE(console.contains("ERR in calc_CCT_from_xy: y out of range (0;1)"));
    EXPECT_EQ(xy_to_CCT_approx(0, 0.3), 0);
    EXPECT_TRUE(console.contains("ERR in calc_CCT_from_xy: x out of range (0;1)"));
    // This red point is clamped to 1000 K, and the clamp is the last line logged.
    EXPECT_EQ(xy_to_CCT_approx(0.72, 0.25), 1000);
    EXPECT_EQ(console.lines().back().rfind("Limiting CCT = ", 0), 0u);
    EXPECT_NE(xy_to_CCT_approx(0.31271, 0.32902, 2), xy_to_CCT_approx(0.31271, 0.32902, 3));
    // An unknown formula number falls back to formula 1 and says so.
    EXPECT_EQ(xy_to_CCT_approx(0.31271, 0.32902, 7), xy_to_CCT_approx(0.31271, 0.32902, 1));
    EXPECT_TRUE(console.contains("Don't have formula 7. Calculations made using formula 1"));
}

TEST(ColorimetryCCT, GridSearches) {
    ConsoleCapture console;
    auto [u, v] = kelvin_to_uv(2856);
    auto [x, y] = uv_to_xy(u, v);
    EXPECT_NEAR(find_closest_CCT(x, y, 1700, 10000, 200), 2856, 3);
    EXPECT_TRUE(console.contains("Duv is ok for CCT calculation"));
    const double recursive = find_closest_CCT_recursive(x, y, 1, 2, 3);
    EXPECT_NEAR(recursive, 2856, 3);
    // The test expects the recursive search to give the same result for bounds 1, 2, 3 as for
    // 5000, 9000, 50.
    EXPECT_EQ(find_closest_CCT_recursive(x, y, 5000, 9000, 50), recursive);
    auto [xf, yf] = uv_to_xy(u, v + 0.06);
    // A point too far from the locus makes the grid search return 0 with a Duv message.
    EXPECT_EQ(find_closest_CCT(xf, yf), 0);
    EXPECT_TRUE(console.contains("Duv too high for CCT calculation"));
}
