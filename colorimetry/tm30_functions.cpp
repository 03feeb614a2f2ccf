/*
 * Numeric helpers of the TM-30 evaluation: sums over wavelength lists that check their lengths,
 * the shoelace area for the gamut polygons, Planck and CIE daylight spectra on a grid counted from
 * 380 nm, their blend as a reference spectrum, and a sample's display colour. Both spectrum
 * builders walk the grid through on_grid, and both daylight paths take their S1, S2 weights from
 * daylight_mix. tm30_mixed_reference repeats TM_30_18_CalcMixedRefSPD on fixed 401-value spans, so
 * it needs no allocation.
 */
#include "colorimetry/tm30_functions.hpp"

#include <cmath>
#include <limits>

#include "colorimetry/console.hpp"
#include "colorimetry/tables.hpp"

namespace q58::colorimetry {

namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;
using Vec3 = std::array<double, 3>;

constexpr Vec3 mul(const Mat3& m, const Vec3& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

}  // namespace

std::optional<double> TM_30_18_sumproduct(std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size()) {
        say("Error in sumproduct: dimensions are not the same!");
        return std::nullopt;
    }
    double s = 0.0;
    for (std::size_t g = 0; g < x.size(); ++g) s += x[g] * y[g];
    return s;
}

std::optional<double> TM_30_18_sum3product(std::span<const double> x, std::span<const double> y,
                                           std::span<const double> z) {
    if (x.size() != y.size() || x.size() != z.size()) {
        say("Error in sum3product: dimensions are not the same!");
        say("n1");
        say(x.size());
        say("n2");
        say(y.size());
        say("n3");
        say(z.size());
        return std::nullopt;
    }
    double s = 0.0;
    for (std::size_t h = 0; h < x.size(); ++h) s += x[h] * y[h] * z[h];
    return s;
}

double TM_30_18_sumarray(std::span<const double> x) {
    double s = 0.0;
    for (double v : x) s += v;
    return s;
}

// Row Count - 1 pairs with row 0 through the modulo, which closes the polygon; the absolute value
// makes the orientation irrelevant. A Count of 0 gives 0.
double TM_30_18_PolygonArea(std::span<const Tm30BinRow> Xary, int c1, int c2, int Count) {
    double area = 0.0;
    for (int i = 0; i < Count; ++i) {
        int j = (i + 1) % Count;
        area += Xary[i][c1] * Xary[j][c2] - Xary[j][c1] * Xary[i][c2];
    }
    return std::abs(area) / 2.0;
}

namespace {

template <typename ValueAt>
std::vector<double> on_grid(int low, int high, int step, ValueAt value_at) {
    std::vector<double> out;
    // A step of 0 or less gives an empty list and avoids the modulo by zero below.
    if (step <= 0) return out;
    out.reserve(401);
    // value_at gets the index from 380 nm, and only wl = low + i decides whether a value is kept.
    // For low 380, high 780 and step 5, i = 0, 5, ... 400 are kept: 81 values.
    for (int i = 0; i <= 400; ++i) {
        const int wl = low + i;
        if (wl <= high && wl % step == 0) out.push_back(value_at(i));
    }
    return out;
}

// Planck radiator at wavelength 380 + i nm.
double blackbody_value(double CCT, int i) {
    const double wl = (380.0 + i) * 1e-9;
    const double wl5 = wl * wl * wl * wl * wl;
    return 3.741832e-16 / wl5 / (std::exp(0.014388 / (CCT * wl)) - 1.0);
}

// CIE daylight of a temperature as the weights of its S1 and S2 components.
struct DaylightMix {
    double M1;
    double M2;
    double value(int i) const {
        const ConstTable& d = DAYLIGHT_S0_S1_S2_380_780_1NM;
        // S0 plus the M1 and M2 weighted S1 and S2 columns of the daylight table.
        return d(i, 1) + M1 * d(i, 2) + M2 * d(i, 3);
    }
};

DaylightMix daylight_mix(double T) {
    // The daylight chromaticity xD is a cubic in 1 / T with separate coefficients up to and above
    // 7000 K; yD follows from xD, and M1, M2 from both.
    const double xD = T <= 7000.0 ? -4607000000.0 / (T * T * T) + 2967800.0 / (T * T) + 99.11 / T + 0.244063
                                  : -2006400000.0 / (T * T * T) + 1901800.0 / (T * T) + 247.48 / T + 0.23704;
    const double yD = -3.0 * xD * xD + 2.87 * xD - 0.275;
    const double den = 0.0241 + 0.2562 * xD - 0.7341 * yD;
    return {(-1.3515 - 1.7703 * xD + 5.9114 * yD) / den, (0.03 - 31.4424 * xD + 30.0717 * yD) / den};
}

}  // namespace

std::vector<double> CalcBlackbodySPD(double CCT, int low, int high, int step) {
    return on_grid(low, high, step, [CCT](int i) { return blackbody_value(CCT, i); });
}

std::vector<double> CalcDaylightSPD(double CCT, int low, int high, int step) {
    const DaylightMix mix = daylight_mix(CCT);
    return on_grid(low, high, step, [&mix](int i) { return mix.value(i); });
}

void tm30_mixed_reference(double CCT, std::span<const double, 401> y10, std::span<double, 401> out) {
    std::array<double, 401> D;
    const DaylightMix mix = daylight_mix(CCT);
    for (int i = 0; i < 401; ++i) {
        out[i] = blackbody_value(CCT, i);
        D[i] = mix.value(i);
    }
    // Both spans hold 401 values, so the sums are never empty and value() does not throw.
    const double s1 = TM_30_18_sumproduct(out, y10).value();
    const double s2 = TM_30_18_sumproduct(D, y10).value();
    // 4500 K gives w = 0.5; 4000 K gives 1 (Planck only) and 5000 K gives 0 (daylight only).
    // Outside that range w leaves [0, 1].
    const double w = (5000.0 - CCT) / 1000.0;
    // Each spectrum is divided by its sum with y10, so both parts carry the same weighted
    // luminance before they are mixed.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = w * out[i] / s1 + (1.0 - w) * D[i] / s2;
}

std::vector<double> TM_30_18_CalcMixedRefSPD(double CCT, std::span<const double> y10, int low, int high, int step) {
    const std::vector<double> P = CalcBlackbodySPD(CCT, low, high, step);
    const std::vector<double> D = CalcDaylightSPD(CCT, low, high, step);
    // Here a length mismatch gives NaN in every output value instead of throwing.
    const double s1 = TM_30_18_sumproduct(P, y10).value_or(NAN);
    const double s2 = TM_30_18_sumproduct(D, y10).value_or(NAN);
    const double w = (5000.0 - CCT) / 1000.0;
    // D comes from the same on_grid walk as P, so it has P's length.
    std::vector<double> out(P.size());
    for (std::size_t i = 0; i < P.size(); ++i) out[i] = w * P[i] / s1 + (1.0 - w) * D[i] / s2;
    return out;
}

std::vector<double> CalcMixedRefSPD(double CCT, std::span<const double> y10, int low, int high, int step) {
    return TM_30_18_CalcMixedRefSPD(CCT, y10, low, high, step);
}

std::array<int, 3> TM_30_18_XYZ2RGB(const std::array<double, 3>& XYZ, double WX, double WY, double WZ) {
    constexpr double D = 0.70633449968381;
    constexpr Mat3 M_CMC{{{0.7982, 0.3389, -0.1371}, {-0.5918, 1.5512, 0.0406}, {0.0008, 0.0239, 0.9753}}};
    constexpr Mat3 M_CMC_INV{{{1.0765, -0.2377, 0.1612}, {0.411, 0.5543, 0.0347}, {-0.011, -0.0134, 1.0243}}};
    constexpr Mat3 M_SRGB{{{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.204, 1.057}}};

    // Sample and white are normalised to Y = 1 before the matrix, and Ys restores the sample's
    // scale after adaptation.
    const double Ys = XYZ[1];
    const Vec3 sample = mul(M_CMC, {XYZ[0] / Ys, 1.0, XYZ[2] / Ys});
    const Vec3 white = mul(M_CMC, {WX / WY, 1.0, WZ / WY});
    const Vec3 d65 = mul(M_CMC, {0.95048, 1.0, 1.0888});
    Vec3 adapted{};
    // D ≈ 0.706 makes the adaptation partial: each channel is scaled by D * (d65 / white) + 1 - D,
    // which is 1 when the white equals the D65 vector.
    for (int k = 0; k < 3; ++k) adapted[k] = (D * (d65[k] / white[k]) + 1.0 - D) * sample[k] * Ys;
    Vec3 xyz = mul(M_CMC_INV, adapted);
    // Divided by 100, so a sample with Y = 100 reaches 1 in linear RGB.
    for (double& v : xyz) v /= 100.0;
    const Vec3 lin = mul(M_SRGB, xyz);
    std::array<int, 3> out{};
    for (int k = 0; k < 3; ++k) {
        // Negative linear values are clipped before the 1 / 2.2 power; values above 1 are not,
        // which is how results above 255 arise.
        const double v = lin[k] < 0.0 ? 0.0 : lin[k];
        const double c = 255.0 * std::pow(v, 1.0 / 2.2);
        // A black sample (Y = 0) gives 0 / 0 above: it stays black. Values beyond the range of
        // int are limited rather than converted, which would be undefined.
        out[k] = !(c >= 0.0) ? 0 : c >= 2147483647.0 ? std::numeric_limits<int>::max() : static_cast<int>(c);
    }
    return out;
}

}  // namespace q58::colorimetry
