#include "colorimetry/tm30_functions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "console_capture.hpp"

namespace q58::colorimetry {
namespace {

using test::ConsoleCapture;

TEST(Tm30Functions, SumsRefuseMismatchedLengths) {
    ConsoleCapture console;
    const std::vector<double> a{1, 2, 3}, b{4, 5, 6}, c{1, 1};
    EXPECT_EQ(TM_30_18_sumproduct(a, b), 32.0);
    EXPECT_EQ(TM_30_18_sum3product(a, b, b), 1 * 16 + 2 * 25 + 3 * 36.0);
    EXPECT_EQ(TM_30_18_sumarray(a), 6.0);
    EXPECT_TRUE(ConsoleCapture::lines().empty());

    EXPECT_FALSE(TM_30_18_sumproduct(a, c));
    EXPECT_EQ(ConsoleCapture::lines(), std::vector<std::string>{"Error in sumproduct: dimensions are not the same!"});
    ConsoleCapture::lines().clear();
    EXPECT_FALSE(TM_30_18_sum3product(a, b, c));
    const std::vector<std::string> expected{
        "Error in sum3product: dimensions are not the same!", "n1", "3", "n2", "3", "n3", "2"};
    EXPECT_EQ(ConsoleCapture::lines(), expected);
}

TEST(Tm30Functions, PolygonAreaClosesTheRing) {
    // Unit square in columns 1, 2 (clockwise) and a 2 x 3 rectangle in columns 3, 4.
    std::vector<Tm30BinRow> rows(4);
    const double sq[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const double rect[4][2] = {{0, 0}, {2, 0}, {2, 3}, {0, 3}};
    for (int i = 0; i < 4; ++i) {
        rows[i][1] = sq[i][0];
        rows[i][2] = sq[i][1];
        rows[i][3] = rect[i][0];
        rows[i][4] = rect[i][1];
    }
    EXPECT_DOUBLE_EQ(TM_30_18_PolygonArea(rows, 1, 2, 4), 1.0);
    EXPECT_DOUBLE_EQ(TM_30_18_PolygonArea(rows, 3, 4, 4), 6.0);
    EXPECT_DOUBLE_EQ(TM_30_18_PolygonArea(rows, 3, 4, 3), 3.0);  // only the first three rows
    rows[2][1] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(TM_30_18_PolygonArea(rows, 1, 2, 4)));
}

TEST(Tm30Functions, Cam02OfTheWhiteItself) {
    // The adopted white has lightness 100 (J' = 1.7 * 100 / 1.7) and, in the Hunt-Pointer-
    // Estevez space, a small residual colourfulness only.
    const Cam02Ucs w = TM_30_18_CalcCAM02(94.81, 100.0, 107.32, 94.81, 100.0, 107.32);
    EXPECT_NEAR(w.Jp, 100.0, 1e-9);
    EXPECT_LT(std::hypot(w.ap, w.bp), 0.05);
    // A sample darker than the white keeps its hue whatever its luminance factor.
    const Cam02Ucs a = TM_30_18_CalcCAM02(94.81, 100.0, 107.32, 30.0, 20.0, 10.0);
    const Cam02Ucs b = TM_30_18_CalcCAM02(94.81, 100.0, 107.32, 15.0, 10.0, 5.0);
    EXPECT_GT(a.Jp, b.Jp);
    EXPECT_NEAR(a.h, b.h, 5.0);
    EXPECT_GE(a.h, 0.0);
    EXPECT_LT(a.h, 360.0);
    EXPECT_NEAR(std::hypot(a.ap, a.bp), a.Mp, 1e-9);
}

TEST(Tm30Functions, Cam02BatchEqualsOneByOne) {
    // Vector passes over many samples and the single-sample path give the same bits.
    const Cam02Surround white = tm30_cam02_surround(97.1, 100.0, 61.3);
    std::vector<double> X, Y, Z;
    for (int i = 0; i < 37; ++i) {
        X.push_back(5.0 + 2.1 * i);
        Y.push_back(4.0 + 1.7 * ((i * 7) % 37));
        Z.push_back(i % 5 == 0 ? -1.0 : 3.0 + 0.9 * ((i * 11) % 37));
    }
    std::vector<Cam02Ucs> batch(X.size());
    tm30_cam02_ucs_batch(white, 0.5, X.data(), Y.data(), Z.data(), X.size(), batch.data());
    for (std::size_t i = 0; i < X.size(); ++i) {
        const Cam02Ucs one = tm30_cam02_ucs(white, 0.5 * X[i], 0.5 * Y[i], 0.5 * Z[i]);
        EXPECT_EQ(batch[i].Jp, one.Jp) << i;
        EXPECT_EQ(batch[i].ap, one.ap) << i;
        EXPECT_EQ(batch[i].bp, one.bp) << i;
        EXPECT_EQ(batch[i].h, one.h) << i;
    }
}

TEST(Tm30Functions, NegativeConeResponsesCountAsZero) {
    // Every response of this stimulus is negative: each is taken as 0, so the sample is black
    // (J' = 0) instead of the not-a-number a fractional power of a negative value gives.
    const Cam02Ucs k = TM_30_18_CalcCAM02(95.0, 100.0, 108.0, -10.0, -10.0, -10.0);
    EXPECT_NEAR(k.Jp, 0.0, 1e-12);
    EXPECT_NEAR(k.Mp, 0.0, 1e-6);
    EXPECT_FALSE(std::isnan(k.h));
}

TEST(Tm30Functions, BlackbodyAndDaylightGrids) {
    EXPECT_EQ(CalcBlackbodySPD(3000.0).size(), 401u);
    EXPECT_EQ(CalcBlackbodySPD(3000.0, 380, 780, 5).size(), 81u);
    EXPECT_EQ(CalcDaylightSPD(6500.0, 400, 700, 10).size(), 31u);
    // Daylight is 100 at 560 nm, where the components are 100, 0, 0.
    EXPECT_DOUBLE_EQ(CalcDaylightSPD(4500.0)[180], 100.0);
    EXPECT_DOUBLE_EQ(CalcDaylightSPD(9000.0)[180], 100.0);
    // Planck radiator at 560 nm and 3000 K with c1 = 3.741832e-16, c2 = 0.014388.
    EXPECT_NEAR(CalcBlackbodySPD(3000.0)[180], 1296596944312.4487, 1e-3);
    // Counted from 380 nm whatever the first wavelength: value 0 of 400..780 lies at 380 nm.
    EXPECT_DOUBLE_EQ(CalcBlackbodySPD(3000.0, 400)[0], CalcBlackbodySPD(3000.0)[0]);
}

TEST(Tm30Functions, SampleDisplayColour) {
    // A neutral sample under D65 stays neutral; negative linear values are cut to 0 and nothing
    // limits the top.
    const auto grey = TM_30_18_XYZ2RGB({95.047 * 0.2, 20.0, 108.883 * 0.2}, 95.047, 100.0, 108.883);
    EXPECT_NEAR(grey[0], grey[1], 2);
    EXPECT_NEAR(grey[1], grey[2], 2);
    const auto bright = TM_30_18_XYZ2RGB({150.0, 150.0, 150.0}, 95.047, 100.0, 108.883);
    EXPECT_GT(bright[0], 255);
    // A black sample (Y = 0) is black, and a channel too large for a whole number is limited
    // instead of wrapping round.
    EXPECT_EQ(TM_30_18_XYZ2RGB({0.0, 0.0, 0.0}, 95.047, 100.0, 108.883), (std::array<int, 3>{0, 0, 0}));
    const auto blinding = TM_30_18_XYZ2RGB({1e30, 1e30, 1e30}, 95.047, 100.0, 108.883);
    EXPECT_EQ(blinding[1], std::numeric_limits<int>::max());
}

TEST(Tm30Bins, HueBinOfReferenceHue) {
    const struct {
        double h;
        int bin;
    } cases[] = {{0.0, 1},       {22.499999, 1}, {22.5, 2},
                 {45.0, 3},      {337.49, 15},   {337.5, 16},
                 {359.9999, 16}, {360.0, 16},    {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) EXPECT_EQ(tm30_hue_bin(c.h), c.bin) << c.h;
}

// 99 samples, each at the centre hue of bin (i mod 16) with reference chroma 10 + i; the test
// source scales a', b' by `gain` and keeps J'. `skip_bin` (1..16) moves its samples to the next
// bin.
std::array<Tm30Sample, 99> scaled_samples(double gain, int skip_bin = 0) {
    std::array<Tm30Sample, 99> s{};
    for (int i = 0; i < 99; ++i) {
        int bin = i % 16 + 1;
        if (bin == skip_bin) bin = bin % 16 + 1;
        const double h = (bin - 0.5) * 22.5;
        const double c = 10.0 + i;
        const double ar = c * std::cos(h * std::numbers::pi / 180.0), br = c * std::sin(h * std::numbers::pi / 180.0);
        s[i] = {50.0, gain * ar, gain * br, 50.0, ar, br, h};
    }
    return s;
}

TEST(Tm30Bins, UniformChromaGainGivesItsShiftsAndGamut) {
    TM30Result r;
    tm30_rate_samples(scaled_samples(1.1), r);
    EXPECT_EQ(r.Rg, 121);  // the test polygon is the reference one scaled by 1.1
    for (int j = 0; j < 16; ++j) {
        SCOPED_TRACE(j + 1);
        EXPECT_EQ(r.Rcsbin[j], 10.0);
        EXPECT_EQ(r.Rhsbin[j], 0.0);
        const double theta = (j + 0.5) * std::numbers::pi / 8.0;
        EXPECT_NEAR(r.path_x_test[j], 1.1 * std::cos(theta), 1e-12);
        EXPECT_NEAR(r.path_y_test[j], 1.1 * std::sin(theta), 1e-12);
    }
    // Sample i differs by 0.1 of its chroma; Rf comes from the mean difference.
    for (int i = 0; i < 99; ++i) EXPECT_NEAR(r.fidelity_vals[i], tm30_fidelity(0.1 * (10.0 + i)), 1e-9);
    EXPECT_EQ(r.Rf, 60);  // mean difference 5.9: 10 ln(exp((100 - 6.73 * 5.9) / 10) + 1) = 60.3
}

TEST(Tm30Bins, IdenticalSamplesRateTopOfScale) {
    TM30Result r;
    tm30_rate_samples(scaled_samples(1.0), r);
    for (double v : r.fidelity_vals) EXPECT_NEAR(v, 100.000454, 1e-6);
    EXPECT_EQ(r.Rf, 100);
    EXPECT_EQ(r.Rg, 100);
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(r.Rcsbin[j], 0.0);
        EXPECT_EQ(r.Rhsbin[j], 0.0);
        EXPECT_NEAR(r.Rfbin[j], 100.000454, 1e-6);
    }
}

TEST(Tm30Bins, EmptyBinGivesNoGamutAndNaNBin) {
    TM30Result r;
    tm30_rate_samples(scaled_samples(1.1, 5), r);
    EXPECT_FALSE(r.Rg);
    ASSERT_TRUE(r.Rf);
    for (int j = 0; j < 16; ++j) {
        SCOPED_TRACE(j + 1);
        const double* fields[] = {&r.Rfbin[j],      &r.Rcsbin[j],      &r.Rhsbin[j],     &r.path_x_ref[j],
                                  &r.path_y_ref[j], &r.path_x_test[j], &r.path_y_test[j]};
        for (const double* f : fields) EXPECT_EQ(std::isnan(*f), j == 4);
    }
    EXPECT_EQ(r.Rcsbin[5], 10.0);
}

}  // namespace
}  // namespace q58::colorimetry
