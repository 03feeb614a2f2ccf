/*
 * Tests the general colorimetry functions. These include the wavelength-grid check shared by the
 * range/step functions, table selections on that grid, and tristimulus sums on 1, 5 and 10 nm
 * grids. Also covered are chromaticity and Lab conversions, dominant wavelength, Planck and
 * daylight spectra, test spectra, SPD validation, and geometry and colour helpers. Most tests hold
 * a ConsoleCapture and assert the exact line printed on refusal, because refusal usually returns
 * an empty optional or false. Some bad inputs throw ColorimetryError or std::out_of_range instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "colorimetry/colorimetry_functions.hpp"
#include "console_capture.hpp"
#include "standard_spectra.hpp"

using namespace q58::colorimetry;
using q58::colorimetry::test::ConsoleCapture;
using q58::colorimetry::test::d65;

namespace {
SPDTable illuminant_a() { return spd_from_table(STANDARD_ILLUMINANT_A_380_780_1NM); }
}  // namespace

TEST(ColorimetryGrid, LegalAndRefusedGrids) {
    // Bounds are GridNumber values so that literals such as 380.0 can be passed and refused for
    // their type rather than their value.
    struct Case {
        GridNumber l1, l2, step;
        bool ok;
        const char* message;
    };
    // Both 380 and 780 are accepted as bounds, while 379, 781 and equal bounds are refused. The
    // two misaligned-step cases print different messages, and each refusal prints exactly one
    // line.
    const Case cases[] = {
        {380, 780, 1, true, nullptr},
        {380, 780, 5, true, nullptr},
        {380, 780, 10, true, nullptr},
        {400, 600, 2, true, nullptr},
        {380, 781, 1, false, "Parameters condition: 380 < lambda1 < lambda2 < 780"},
        {400, 400, 1, false, "Parameters condition: 380 < lambda1 < lambda2 < 780"},
        {379, 780, 1, false, "Parameters condition: 380 < lambda1 < lambda2 < 780"},
        {380, 780, 20, false, "Invalid step. step (20) not in [1, 2, 5, 10]"},
        {382, 390, 5, false, "cannot apply step 5 to range 382-390"},
        {385, 395, 10, false, "lambda1 (385) must be divisible by step (10)"},
        {380.0, 780, 1, false, "Invalid parameter type. type(lambda1): double. int required"},
        {380, 780.0, 1, false, "Invalid parameter type. type(lambda2): double. int required"},
        {380, 780, 1.0, false, "Invalid parameter type. type(step): double. int required"},
    };
    for (const auto& c : cases) {
        // A capture per case clears the vector on entry and restores the sink at the end of each
        // iteration, so every case sees only its own output.
        ConsoleCapture console;
        EXPECT_EQ(l1_l2_step_valid_380_780_1_2_5_10(c.l1, c.l2, c.step), c.ok);
        if (c.message) {
            ASSERT_EQ(console.lines().size(), 1u);
            EXPECT_EQ(console.lines()[0], c.message);
        } else {
            EXPECT_TRUE(console.lines().empty());
        }
    }
}

TEST(ColorimetryGrid, Selections) {
    ConsoleCapture console;
    // The 380–780 nm range at 1 nm gives 401 rows, and the selection prints its range as a
    // "zakres" line.
    EXPECT_EQ(generate_CMF_2DEG_range_step(380, 780, 1)->rows(), 401u);
    EXPECT_TRUE(console.contains("zakres: 380 780 1"));
    auto cmf5 = generate_CMF_2DEG_range_step(380, 780, 5);
    ASSERT_TRUE(cmf5);
    EXPECT_EQ(cmf5->rows(), 81u);
    // At step 5 the selection keeps every fifth row, so row 1 is 385 nm.
    EXPECT_EQ((*cmf5)(1, 0), 385);
    EXPECT_EQ(generate_CMF_10DEG_range_step(380, 780, 10)->rows(), 41u);
    auto ces = generate_CES_range_step(400, 700, 10);
    ASSERT_TRUE(ces);
    // The selection keeps all 100 CES columns. Row 2 of the 400–700 nm, 10 nm selection is 420 nm,
    // which is row 40 of the 380-based 1 nm table.
    EXPECT_EQ(ces->cols(), 100u);
    EXPECT_EQ((*ces)(2, 5), TM_30_CES_380_780_1NM(40, 5));
    auto srf = generate_SRF_range_step(380, 780, 2);
    (*srf)(0, 1) = 99;  // a selection is a copy
    // The library table is unchanged after the selection is edited.
    EXPECT_NE(SRF_380_780_1NM(0, 1), 99);

    console.lines().clear();
    EXPECT_FALSE(generate_Daylight_Components_S0_S1_S2_range_step(380, 780, 20));
    // The daylight selection's refusal names generate_Daylight_range_step, and the expected text
    // is matched as printed.
    EXPECT_TRUE(console.contains("invalid parameters in function generate_Daylight_range_step"));
    EXPECT_FALSE(generate_CES_range_step(380, 790, 1));
    EXPECT_TRUE(console.contains("invalid parameters in function generate_CES_range_step"));
}

TEST(ColorimetryXYZ, IlluminantsOnTheFullGrid) {
    ConsoleCapture console;
    auto xyz = SPD_to_XYZ_range_step(d65(), 380, 780, 1);
    ASSERT_TRUE(xyz);
    auto [x, y] = XYZ_to_xy(xyz->X, xyz->Y, xyz->Z);
    EXPECT_NEAR(x, 0.3127, 1e-4);
    EXPECT_NEAR(y, 0.3291, 1e-4);
    // Y is the raw weighted sum, about 7217.3 for D65, not normalised to 100.
    EXPECT_NEAR(xyz->Y, 7217.3, 0.1);
    auto a = SPD_to_xyY(illuminant_a());
    EXPECT_NEAR(a.x, 0.4476, 1e-4);
    EXPECT_NEAR(a.y, 0.4075, 1e-4);
}

TEST(ColorimetryXYZ, StepReadsRowsInOrderWithoutWavelengths) {
    ConsoleCapture console;
    const SPDTable spd = d65();
    auto xyz5 = SPD_to_XYZ_range_step(spd, 380, 780, 5, true);
    // rows 0..80 are taken as 380, 385, ... 780 nm
    double Y = 0;
    // Row i of the 1 nm spectrum is paired with CMF row 5i. The sum is then scaled by 0.683 and by
    // the 5 nm step width, as the next line expects.
    for (std::size_t i = 0; i < 81; ++i) Y += spd[i][1] * CMF_2DEG_380_780_1NM(5 * i, 2);
    EXPECT_DOUBLE_EQ(xyz5->Y, 0.683 * Y * 5);
    // The trailing true adds trace lines with the sample count and the index range.
    EXPECT_TRUE(console.contains("\nliczba próbek (dlugosc) : 81"));
    EXPECT_TRUE(console.contains("zakres indeksów i przy liczeniu XYZ od 0 do 400"));
}

TEST(ColorimetryXYZ, BadGridsAndShortTables) {
    ConsoleCapture console;
    EXPECT_FALSE(SPD_to_XYZ_range_step(d65(), 380, 780, 20));
    EXPECT_TRUE(console.contains("Invalid step. step (20) not in [1, 2, 5, 10]"));
    EXPECT_TRUE(console.contains("INVALID PARAMS"));
    SPDTable short_spd(100, {0, 1});
    // A table too short for the grid throws instead of returning an empty optional.
    EXPECT_THROW(SPD_to_XYZ_range_step(short_spd, 380, 780, 1), std::out_of_range);
    // Negative and NaN values pass through.
    SPDTable odd = d65();
    odd[10][1] = -5;
    // A negative sample still gives a finite X, while a NaN sample makes X NaN.
    EXPECT_TRUE(std::isfinite(SPD_to_XYZ_range_step(odd, 380, 780, 1)->X));
    odd[11][1] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(SPD_to_XYZ_range_step(odd, 380, 780, 1)->X));
}

TEST(ColorimetryXYZ, FixedGrids) {
    ConsoleCapture console;
    const SPDTable spd = d65();
    auto a = SPD_to_XYZ(spd);
    auto b = SPD_to_XYZ_range_step(spd, 380, 780, 1);
    EXPECT_NEAR(a->Y, b->Y, 1e-3);  // single-precision functions
    // Exact equality shows that, for an 81-row table, SPD_to_XYZ gives the same Y as the dedicated
    // 5 nm function.
    EXPECT_EQ(SPD_to_XYZ(from_1nm_to_5nm(spd))->Y, SPD_380_780_5nm_2deg_to_XYZ(from_1nm_to_5nm(spd))->Y);
    SPDTable hundred(100, {400, 1});
    // A 100-row table is handled differently by each call. The default call returns empty with a
    // message, step 2 returns zeros with a warning, and step 1 or SPD_to_xyYLabanbn throws
    // ColorimetryError.
    EXPECT_FALSE(SPD_to_XYZ(hundred));
    EXPECT_TRUE(console.contains("Non normative SPD length"));
    EXPECT_EQ(SPD_to_XYZ(hundred, 2), (XYZ{0, 0, 0}));
    EXPECT_TRUE(console.contains("Warning! Allowable steps: 1nm, 5nm"));
    EXPECT_FALSE(SPD_380_780_1nm_2deg_to_XYZ(hundred));
    EXPECT_TRUE(console.contains("Warning"));
    EXPECT_THROW(SPD_to_XYZ(hundred, 1), ColorimetryError);
    EXPECT_THROW(SPD_to_xyYLabanbn(hundred), ColorimetryError);
}

TEST(ColorimetryConversions, ChromaticityRoundTripsAndGuards) {
    ConsoleCapture console;
    // With X + Y + Z = 0, the result is (0, 0) and the trailing true prints an explanation.
    EXPECT_EQ(XYZ_to_xy(0, 0, 0, true), (Point{0, 0}));
    EXPECT_TRUE(console.contains("It's not possible to calculate xy, because X+Y+Z=0. Setting x=0, y=0."));
    EXPECT_EQ(xy_to_uv(0, 0), (Point{0, 0}));
    auto [u, v] = xy_to_uv(0.31271, 0.32902);
    auto [x, y] = uv_to_xy(u, v);
    EXPECT_NEAR(x, 0.31271, 1e-15);
    EXPECT_NEAR(y, 0.32902, 1e-15);
    auto [up, vp] = xy_to_upvp(0.31271, 0.32902);
    EXPECT_DOUBLE_EQ(up, u);
    // v′ is 1.5·v while u′ equals u, and upvp_to_uv reverses this with the factor 2/3.
    EXPECT_DOUBLE_EQ(vp, 1.5 * v);
    EXPECT_EQ(upvp_to_uv(up, vp).second, vp * 2 / 3);
    auto xyz = xyY_to_XYZ(0.4, 0.5, 100);
    // X = x·Y/y = 0.4·100/0.5 = 80, and Z = (1 − x − y)·Y/y = 0.1·200 = 20.
    EXPECT_DOUBLE_EQ(xyz.X, 80);
    EXPECT_DOUBLE_EQ(xyz.Z, 20);
    // A y of zero throws instead of dividing by it.
    EXPECT_THROW(xyY_to_XYZ(0.4, 0, 100), ColorimetryError);
    EXPECT_EQ(normalise_XYZ_to_Y(5, 0, 3), (XYZ{0, 0, 0}));
    // Scaling by 100/Y: Y = 50 doubles every component to (10, 100, 6). Y = 0 gives all zeros.
    EXPECT_EQ(normalise_XYZ_to_Y(5, 50, 3), (XYZ{10, 100, 6}));
    EXPECT_EQ(kelvin_to_mired(5000), 200);
    // Zero mired maps to 1e20 K rather than infinity.
    EXPECT_EQ(mired_to_kelvin(0), 1e20);
    EXPECT_EQ(mired_to_kelvin(200), 5000);
    const Matrix3 m{{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}};
    // The matrix multiplies the XYZ column, so the diagonal (1, 2, 3) times (1, 1, 1) gives (1, 2,
    // 3).
    EXPECT_EQ(XYZ_to_RGB(1, 1, 1, m), (std::array<double, 3>{1, 2, 3}));
}

TEST(ColorimetryConversions, Lab) {
    auto zero = XYZ_to_Lab(0, 0, 0);
    EXPECT_EQ(zero.L, 0);
    EXPECT_EQ(zero.a, 0);
    EXPECT_EQ(zero.b, 0);
    // These XYZ values give L = 100 and a = b = 0, so they act as the white point.
    auto white = XYZ_to_Lab(95.047, 100, 108.883);
    EXPECT_NEAR(white.L, 100, 1e-12);
    EXPECT_NEAR(white.a, 0, 1e-12);
    EXPECT_NEAR(white.b, 0, 1e-12);
    // At 0.008856 the linear branch (903.3·t + 16)/116 applies. At 0.125 the cube root gives 0.5.
    EXPECT_DOUBLE_EQ(f_Lab(0.008856), (903.3 * 0.008856 + 16) / 116);
    EXPECT_DOUBLE_EQ(f_Lab(0.125), 0.5);
    auto n = Lab_to_Lanbn(0, 5, 5);
    // With L = 0, an is 0 rather than a division by zero.
    EXPECT_EQ(n.an, 0);
    auto full = XYZ_to_Labanbn(20, 30, 40);
    EXPECT_DOUBLE_EQ(full.an, full.a / full.L);
    const struct { double a, b, h; } hues[] = {{10, 0, 0}, {0, 10, 90}, {-10, 0, 180}, {0, -10, 270}};
    // Hue is in degrees from 0 to 360, so (0, −10) gives 270 rather than −90.
    for (const auto& c : hues) EXPECT_DOUBLE_EQ(Lab_to_LCHab(50, c.a, c.b).h, c.h);
    // C = √(3² + 4²) = 5.
    EXPECT_DOUBLE_EQ(Lab_to_LCHab(50, 3, 4).C, 5);
    EXPECT_DOUBLE_EQ(deltaE_Lab(0, 0, 0, 1, 2, 2), 3);
    EXPECT_DOUBLE_EQ(deltaE_ab(0, 0, 3, 4), 5);
    EXPECT_DOUBLE_EQ(deltaC(0, 0, 0.03, 0.04), 0.05);
    EXPECT_DOUBLE_EQ(deltaE_Lab_CMC_1994(50, 10, 10, 50, 10, 10), 0);
    // A pure lightness difference of 10 gives exactly 10, so the lightness term is unweighted
    // here.
    EXPECT_NEAR(deltaE_Lab_CMC_1994(50, 0, 0, 60, 0, 0), 10, 1e-12);
    // same hue, different chroma: the hue term must not turn into NaN
    EXPECT_FALSE(std::isnan(deltaE_Lab_CMC_1994(50, 30, 40, 50, 3, 4)));
}

TEST(ColorimetryConversions, DominantWavelength) {
    // The white point gets neither wavelength, but the type is still "dominant".
    auto white = find_dominant_wavelength(0.3127, 0.329);
    EXPECT_FALSE(white.dominant_wavelength);
    EXPECT_FALSE(white.complementary_wavelength);
    EXPECT_EQ(white.type, "dominant");
    const double x700 = cie_spectral(34, 1), y700 = cie_spectral(34, 2);
    ASSERT_EQ(cie_spectral(34, 0), 700);
    // A point halfway from white to the 700 nm locus point, which is row 34 of cie_spectral,
    // resolves to 700.
    auto red = find_dominant_wavelength(0.3127 + 0.5 * (x700 - 0.3127), 0.329 + 0.5 * (y700 - 0.329));
    EXPECT_EQ(red.dominant_wavelength, 700);
    EXPECT_EQ(red.type, "dominant");
    // The nearest direction wins whatever its sign: a purple point takes the violet end.
    auto purple = find_dominant_wavelength(0.35, 0.2);
    EXPECT_EQ(purple.type, "dominant");
    ASSERT_TRUE(purple.dominant_wavelength);
    EXPECT_LE(*purple.dominant_wavelength, 410);
    EXPECT_FALSE(purple.complementary_wavelength);
    // A NaN coordinate yields no wavelength and does not throw.
    auto nan = find_dominant_wavelength(std::nan(""), 0.3);
    EXPECT_FALSE(nan.dominant_wavelength);
}

TEST(ColorimetrySpectra, Planck) {
    ConsoleCapture console;
    // A temperature of 0 or an absent one returns empty without printing anything.
    EXPECT_FALSE(planck_SPD_from_T(0));
    EXPECT_FALSE(planck_SPD_from_T(std::nullopt));
    EXPECT_TRUE(console.lines().empty());
    // On the 5 nm grid the spectrum has 81 rows with wavelengths in column 0. The trailing true
    // prints the start line.
    auto p5 = planck_SPD_from_T(3000, 380, 780, 5, true);
    ASSERT_TRUE(p5);
    EXPECT_EQ(p5->size(), 81u);
    EXPECT_EQ((*p5)[1][0], 385);
    EXPECT_EQ((*p5)[80][0], 780);
    EXPECT_TRUE(console.contains("Starting Planck SPD calculation in 380 - 780 nm range..."));
    const double lm = 560e-9;
    // Row 180 of the 1 nm grid is 560 nm. The value is c1/(λ⁵·(exp(c2/(λ·T)) − 1)) with λ in
    // metres, c1 = 3.74177185e-16 and c2 = 0.014388.
    EXPECT_DOUBLE_EQ((*planck_SPD_from_T(3000))[180][1],
                     3.74177185e-16 / (std::pow(lm, 5) * (std::exp(0.014388 / (lm * 3000)) - 1)));
    EXPECT_FALSE(planck_SPD_from_T(3000, 380, 780, 3));
    EXPECT_TRUE(console.contains("invalid parameters in function planck_SPD_from_T"));
    auto [u, v] = kelvin_to_uv(2856);
    auto [xa, ya] = uv_to_xy(u, v);
    EXPECT_NEAR(xa, 0.4476, 2e-4);
    EXPECT_NEAR(ya, 0.4074, 2e-4);
}

TEST(ColorimetrySpectra, Daylight) {
    ConsoleCapture console;
    // The temperatures include both sides of 7000 K and values beyond 25000 K. Every spectrum is
    // expected to be 100 at row 180 (560 nm).
    for (double T : {3000.0, 4000.0, 5000.0, 6500.0, 7000.0, 7001.0, 25000.0, 40000.0}) {
        auto d = illuminant_D_from_T(T);
        ASSERT_EQ(d.size(), 401u);
        EXPECT_DOUBLE_EQ(d[180][1], 100.0) << T;
    }
    // Below the daylight range the function prints an error block but still returns a spectrum
    // instead of failing.
    illuminant_D_from_T(3000, 380, 780, 1, true);
    EXPECT_TRUE(console.contains(
        "\n!!! ERROR !!!\nTemperature 3000.0 K out of range in illuminant D SPD calculation\nStarting calculation as "
        "if  it was less than 25000 K"));
    // 3000 K takes the 7000-25000 K formula.
    const double T = 3000;
    const double xD = 0.237040 + 0.24748e3 / T + 1.9018e6 / (T * T) - 2.0064e9 / (T * T * T);
    const double yD = -3.000 * xD * xD + 2.870 * xD - 0.275;
    const double M = 0.0241 + 0.2562 * xD - 0.7341 * yD;
    // xD follows the cubic in 1/T, yD the quadratic in xD, and M1 and M2 are the component weights
    // divided by M.
    const double M1 = (-1.3515 - 1.7703 * xD + 5.9114 * yD) / M, M2 = (0.0300 - 31.4424 * xD + 30.0717 * yD) / M;
    const auto d3000 = illuminant_D_from_T(T);
    for (std::size_t r : {0u, 100u, 400u}) {
        const double* c = DAYLIGHT_S0_S1_S2_380_780_1NM.row(r);
        // Rows 0, 100 and 400 (380, 480 and 780 nm) must equal S0 + M1·S1 + M2·S2 with no further
        // scaling.
        EXPECT_NEAR(d3000[r][1], c[1] + M1 * c[2] + M2 * c[3], 1e-9) << r;
    }
    auto d6504 = illuminant_D_from_T(6504);
    // A 6504 K daylight spectrum lands within 2e-4 of the D65 chromaticity.
    auto xyz = SPD_to_XYZ_range_step(d6504, 380, 780, 1);
    auto [x, y] = XYZ_to_xy(xyz->X, xyz->Y, xyz->Z);
    EXPECT_NEAR(x, 0.3127, 2e-4);
    EXPECT_NEAR(y, 0.3291, 2e-4);
    // Unlike the selection functions, a bad step here throws instead of returning empty.
    EXPECT_THROW(illuminant_D_from_T(6500, 380, 780, 20), ColorimetryError);
    // The 400–700 nm range at 10 nm gives 31 rows.
    EXPECT_EQ(illuminant_D_from_T(6500, 400, 700, 10).size(), 31u);
}

TEST(ColorimetrySpectra, TestSpectraAndValidity) {
    ConsoleCapture console;
    auto mono = monochromatic_light();
    ASSERT_EQ(mono.size(), 401u);
    // The default peak is row 175 (555 nm) at 100. Row 190 is 15 nm away and reads 100·e^(−0.5),
    // which puts the default bandwidth at 30 nm.
    EXPECT_DOUBLE_EQ(mono[175][1], 100);
    EXPECT_NEAR(mono[190][1], 100 * std::exp(-0.5), 1e-12);  // one standard deviation = bandwidth / 2
    auto random = generate_random_spd(380, 780, 5);
    ASSERT_TRUE(random);
    EXPECT_EQ(random->size(), 81u);
    // The random spectrum starts at 0 and never goes negative.
    EXPECT_EQ((*random)[0][1], 0);
    for (const auto& row : *random) EXPECT_GE(row[1], 0);
    const struct {
        GridNumber l1, l2, step;
        const char* message;
    } bad[] = {{370, 780, 1, "lambda1 too low"},
               {380, 790, 1, "lambda2 too high"},
               {380, 780, 3, "step not in [1, 2, 5, 10]"},
               {380.5, 780, 1, "lambda1 not int"},
               {382, 390, 5, "cannot apply step 5 to range 382-390"}};
    for (const auto& c : bad) {
        console.lines().clear();
        EXPECT_FALSE(generate_random_spd(c.l1, c.l2, c.step));
        EXPECT_TRUE(console.contains(c.message)) << c.message;
    }

    console.lines().clear();
    EXPECT_TRUE(is_valid_SPD(spd_from_table(STANDARD_ILLUMINANT_D65_380_780_1NM)));
    // A valid spectrum is accepted silently.
    EXPECT_TRUE(console.lines().empty());
    // A 401-row table does not match a 5 nm grid, which needs 81 rows.
    EXPECT_FALSE(is_valid_SPD(spd_from_table(STANDARD_ILLUMINANT_D65_380_780_1NM), 380, 780, 5));
    EXPECT_TRUE(console.contains("Invalid SPD. Provided SPD doesnt match provided parameters"));
    EXPECT_FALSE(is_valid_SPD(mono, 380.0, 780, 1));
    EXPECT_TRUE(console.contains("Invalid SPD. type(lambda1): double. int required"));
    EXPECT_FALSE(is_valid_SPD(mono, 380, 780, 3));
    EXPECT_TRUE(console.contains("Invalid SPD. step (3) not in [1, 2, 5, 10]"));
    // A three-column table is refused with a single message line, and an empty table is refused
    // too.
    Table three(401, 3);
    for (std::size_t r = 0; r < 401; ++r) three(r, 0) = 380.0 + r;
    console.lines().clear();
    EXPECT_FALSE(is_valid_SPD(three));
    EXPECT_EQ(console.lines().size(), 1u);
    EXPECT_FALSE(is_valid_SPD(Table{}));
}

TEST(ColorimetryHelpers, LinesPolygonAndColours) {
    auto [a, b] = two_points_to_line({0, 1}, {2, 5});
    // The line through (0, 1) and (2, 5) has slope 2 and intercept 1.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    // Interpolating the same line at x = 1 gives 2·1 + 1 = 3.
    EXPECT_EQ(linear_interpolation_of_points(0, 2, 1, 5, 1), 3);
    // Equal x coordinates define a vertical line, which throws.
    EXPECT_THROW(two_points_to_line({1, 1}, {1, 2}), ColorimetryError);
    // A point exactly on y = 2x + 1 is not over the line; a point 0.0001 above it is.
    EXPECT_FALSE(is_point_over_the_line(1, 3, 2, 1));
    EXPECT_TRUE(is_point_over_the_line(1, 3.0001, 2, 1));
    // The white point and a green point lie inside the gamut; points near the corners and beyond
    // the locus do not.
    EXPECT_TRUE(point_in_gamut(0.3127, 0.329));
    EXPECT_TRUE(point_in_gamut(0.2, 0.6));
    EXPECT_FALSE(point_in_gamut(0.05, 0.05));
    EXPECT_FALSE(point_in_gamut(0.7, 0.6));
    EXPECT_FALSE(point_in_gamut(0.1, 0.9));
    // Components are clamped to 255 and written as two lowercase hex digits, so 258 gives ff and 5
    // gives 05.
    EXPECT_EQ(rgb_to_hex(258, 185, 178), "#ffb9b2");
    EXPECT_EQ(rgb_to_hex(0, 5, 255), "#0005ff");
    // A wavelength outside the visible range gives black.
    EXPECT_EQ(nm_to_RGB(300), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(nm_to_RGB(465), (std::array<double, 3>{0, 0.5, 1}));
    EXPECT_EQ(nm_to_RGB(645)[0], 1);
    auto mix = combine_xyY({0.3, 0.5}, {0, 0}, {10, 20});
    // When both y values are 0 the mix falls back to x = y = 0 while still summing Y to 30.
    EXPECT_EQ(mix, (std::array<double, 3>{0, 0, 30}));
    auto same = combine_xyY({0.3, 0.3}, {0.4, 0.4}, {10, 20});
    EXPECT_DOUBLE_EQ(same[0], 0.3);
    EXPECT_DOUBLE_EQ(same[1], 0.4);
    // Two sources of the same chromaticity keep it, and their Y values add to 30.
    EXPECT_EQ(same[2], 30);
    EXPECT_EQ(bergen({1, 2, 3}, {1, 2, 3}), 100);
    ConsoleCapture console;
    // The capture starts only here, so the single line counted is the refusal of the lists of
    // unequal length.
    EXPECT_FALSE(bergen({1, 2}, {1, 2, 3}));
    EXPECT_EQ(console.lines().size(), 1u);
}

TEST(ColorimetryHelpers, FromOneToFiveNm) {
    ConsoleCapture console;
    SPDTable long_spd(402);
    for (std::size_t i = 0; i < 402; ++i) long_spd[i] = {380.0 + i, double(i)};
    // A 402-row input still yields 81 rows from rows 0, 5, …, 400, so the last value is 400. The
    // function prints the row count and an error block instead of failing.
    auto five = from_1nm_to_5nm(long_spd);
    ASSERT_EQ(five.size(), 81u);
    EXPECT_EQ(five[80][1], 400);
    EXPECT_TRUE(console.contains("rows = 402"));
    EXPECT_TRUE(console.contains("\n!!! ERROR !!!\nNumber of rows in the input table has to be 401"));
    // Fewer than 401 rows throws std::out_of_range.
    EXPECT_THROW(from_1nm_to_5nm(SPDTable(300)), std::out_of_range);
    Table t(401, 3);
    // The Table overload keeps every column of its input.
    EXPECT_EQ(from_1nm_to_5nm(t).cols(), 3u);
}
