#include "colorimetry/tm30_functions.hpp"

#include <cmath>

#include "colorimetry/console.hpp"
#include "colorimetry/tables.hpp"

namespace q58::colorimetry {

namespace {

// Pi to twelve decimals for the hue angle and the a', b' projection: the hue bins and the
// vector graphic are defined with this value.
constexpr double PI_TM30 = 3.141592653589;

const double COS_2 = std::cos(2.0);
const double SIN_2 = std::sin(2.0);

// Viewing conditions of TM-30-18.
constexpr double D_ADAPT = 1.0;
constexpr double LA = 100.0;
constexpr double YB = 20.0;
constexpr double NC = 1.0;
constexpr double C_SURROUND = 0.69;

using Mat3 = std::array<std::array<double, 3>, 3>;
using Vec3 = std::array<double, 3>;

constexpr Mat3 M_CAT02{{{0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.003, 0.0136, 0.9834}}};
constexpr Mat3 M_CAT02_INV{
    {{1.096124, -0.278869, 0.182745}, {0.454369, 0.473533, 0.072098}, {-0.009628, -0.005698, 1.015326}}};
constexpr Mat3 M_HPE{{{0.38971, 0.68898, -0.07868}, {-0.22981, 1.1834, 0.04641}, {0.0, 0.0, 1.0}}};

constexpr Vec3 mul(const Mat3& m, const Vec3& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Post-adaptation responses R'a, G'a, B'a of a stimulus: CAT02, von Kries with the white's
// gains, back to XYZ, Hunt-Pointer-Estevez, negative responses set to 0 (rather than
// compressing the magnitude and keeping the sign), then compression.
Vec3 adapted_responses(const Vec3& gain, double FL, double X, double Y, double Z) {
    Vec3 rgb = mul(M_CAT02, {X, Y, Z});
    for (int k = 0; k < 3; ++k) rgb[k] *= gain[k];
    Vec3 lms = mul(M_HPE, mul(M_CAT02_INV, rgb));
    Vec3 out{};
    for (int k = 0; k < 3; ++k) {
        double v = lms[k] < 0.0 ? 0.0 : lms[k];
        double p = std::pow(FL * v / 100.0, 0.42);
        out[k] = 400.0 * p / (p + 27.13) + 0.1;
    }
    return out;
}

double achromatic(const Vec3& ra, double Nbb) { return (2.0 * ra[0] + ra[1] + 0.05 * ra[2] - 0.305) * Nbb; }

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

double TM_30_18_PolygonArea(std::span<const Tm30BinRow> Xary, int c1, int c2, int Count) {
    double area = 0.0;
    for (int i = 0; i < Count; ++i) {
        int j = (i + 1) % Count;
        area += Xary[i][c1] * Xary[j][c2] - Xary[j][c1] * Xary[i][c2];
    }
    return std::abs(area) / 2.0;
}

Cam02Surround tm30_cam02_surround(double X_src, double Y_src, double Z_src) {
    Cam02Surround s;
    s.Yw = Y_src;
    const double k = 1.0 / (5.0 * LA + 1.0);
    const double k4 = k * k * k * k;
    s.FL = 0.2 * k4 * (5.0 * LA) + 0.1 * (1.0 - k4) * (1.0 - k4) * std::pow(5.0 * LA, 1.0 / 3.0);
    s.n = YB / Y_src;
    s.Nbb = 0.725 * std::pow(s.n, -0.2);
    s.cz = C_SURROUND * (1.48 + std::sqrt(s.n));
    Vec3 rgb_w = mul(M_CAT02, {X_src, Y_src, Z_src});
    for (int k3 = 0; k3 < 3; ++k3) s.gain[k3] = D_ADAPT * Y_src / rgb_w[k3] + 1.0 - D_ADAPT;
    s.Aw = achromatic(adapted_responses(s.gain, s.FL, X_src, Y_src, Z_src), s.Nbb);
    s.chroma_factor = std::pow(1.64 - std::pow(0.29, s.n), 0.73);
    s.FL_quarter = std::pow(s.FL, 0.25);
    return s;
}

Cam02Ucs tm30_cam02_ucs(const Cam02Surround& s, double X_smpl, double Y_smpl, double Z_smpl) {
    const Vec3 ra = adapted_responses(s.gain, s.FL, X_smpl, Y_smpl, Z_smpl);
    const double a = ra[0] - 12.0 * ra[1] / 11.0 + ra[2] / 11.0;
    const double b = (ra[0] + ra[1] - 2.0 * ra[2]) / 9.0;
    double h = 360.0 * std::atan2(b, a) / (2.0 * PI_TM30);
    if (b < 0.0) h += 360.0;
    const double J = 100.0 * std::pow(achromatic(ra, s.Nbb) / s.Aw, s.cz);
    const double hr = h * PI_TM30 / 180.0;
    const double cos_h = std::cos(hr), sin_h = std::sin(hr);
    // cos(hr + 2) from the angle's own cosine and sine (equal to within rounding).
    const double et = 0.25 * (cos_h * COS_2 - sin_h * SIN_2 + 3.8);
    const double t = (50000.0 / 13.0) * NC * s.Nbb * et * std::sqrt(a * a + b * b) / (ra[0] + ra[1] + 1.05 * ra[2]);
    const double C = std::pow(t, 0.9) * std::sqrt(J / 100.0) * s.chroma_factor;
    const double M = C * s.FL_quarter;

    Cam02Ucs out;
    out.Mp = std::log(1.0 + 0.0228 * M) / 0.0228;
    out.Jp = 1.7 * J / (1.0 + 0.007 * J);
    out.ap = out.Mp * cos_h;
    out.bp = out.Mp * sin_h;
    out.C = C;
    out.h = h;
    return out;
}

Cam02Ucs TM_30_18_CalcCAM02(double X_src, double Y_src, double Z_src, double X_smpl, double Y_smpl, double Z_smpl) {
    return tm30_cam02_ucs(tm30_cam02_surround(X_src, Y_src, Z_src), X_smpl, Y_smpl, Z_smpl);
}

namespace {

template <typename ValueAt>
std::vector<double> on_grid(int low, int high, int step, ValueAt value_at) {
    std::vector<double> out;
    if (step <= 0) return out;
    out.reserve(401);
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
        return d(i, 1) + M1 * d(i, 2) + M2 * d(i, 3);
    }
};

DaylightMix daylight_mix(double T) {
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
    const double s1 = TM_30_18_sumproduct(out, y10).value();
    const double s2 = TM_30_18_sumproduct(D, y10).value();
    const double w = (5000.0 - CCT) / 1000.0;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = w * out[i] / s1 + (1.0 - w) * D[i] / s2;
}

std::vector<double> TM_30_18_CalcMixedRefSPD(double CCT, std::span<const double> y10, int low, int high, int step) {
    const std::vector<double> P = CalcBlackbodySPD(CCT, low, high, step);
    const std::vector<double> D = CalcDaylightSPD(CCT, low, high, step);
    const double s1 = TM_30_18_sumproduct(P, y10).value_or(NAN);
    const double s2 = TM_30_18_sumproduct(D, y10).value_or(NAN);
    const double w = (5000.0 - CCT) / 1000.0;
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

    const double Ys = XYZ[1];
    const Vec3 sample = mul(M_CMC, {XYZ[0] / Ys, 1.0, XYZ[2] / Ys});
    const Vec3 white = mul(M_CMC, {WX / WY, 1.0, WZ / WY});
    const Vec3 d65 = mul(M_CMC, {0.95048, 1.0, 1.0888});
    Vec3 adapted{};
    for (int k = 0; k < 3; ++k) adapted[k] = (D * (d65[k] / white[k]) + 1.0 - D) * sample[k] * Ys;
    Vec3 xyz = mul(M_CMC_INV, adapted);
    for (double& v : xyz) v /= 100.0;
    const Vec3 lin = mul(M_SRGB, xyz);
    std::array<int, 3> out{};
    for (int k = 0; k < 3; ++k) {
        const double v = lin[k] < 0.0 ? 0.0 : lin[k];
        out[k] = static_cast<int>(255.0 * std::pow(v, 1.0 / 2.2));
    }
    return out;
}

}  // namespace q58::colorimetry
