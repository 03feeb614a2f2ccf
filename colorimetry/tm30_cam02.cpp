// CIECAM02 and CAM02-UCS at the TM-30-18 viewing conditions.
#include <cmath>

#include "colorimetry/tm30_functions.hpp"
#include "colorimetry/vector_targets.hpp"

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

using Mat3 = double[3][3];
constexpr Mat3 M_CAT02{{0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.003, 0.0136, 0.9834}};
constexpr Mat3 M_CAT02_INV{
    {1.096124, -0.278869, 0.182745}, {0.454369, 0.473533, 0.072098}, {-0.009628, -0.005698, 1.015326}};
constexpr Mat3 M_HPE{{0.38971, 0.68898, -0.07868}, {-0.22981, 1.1834, 0.04641}, {0.0, 0.0, 1.0}};

constexpr std::size_t B = TM30_CAM02_BATCH;

double row(const Mat3& m, int r, double x, double y, double z) { return m[r][0] * x + m[r][1] * y + m[r][2] * z; }

// Argument of the compression, FL * v / 100, of the three Hunt-Pointer-Estevez responses of
// each stimulus after CAT02 with the white's von Kries gains. A negative response is taken as
// 0 (rather than compressing its magnitude and keeping the sign).
Q58_VECTOR_TARGETS
void compression_arguments(const std::array<double, 3>& gain, double FL, double scale, const double* X, const double* Y,
                           const double* Z, std::size_t n, double (&q)[3][B]) {
    for (std::size_t i = 0; i < n; ++i) {
        const double x = scale * X[i], y = scale * Y[i], z = scale * Z[i];
        const double r = row(M_CAT02, 0, x, y, z) * gain[0];
        const double g = row(M_CAT02, 1, x, y, z) * gain[1];
        const double b = row(M_CAT02, 2, x, y, z) * gain[2];
        const double xc = row(M_CAT02_INV, 0, r, g, b);
        const double yc = row(M_CAT02_INV, 1, r, g, b);
        const double zc = row(M_CAT02_INV, 2, r, g, b);
        for (int k = 0; k < 3; ++k) {
            const double v = row(M_HPE, k, xc, yc, zc);
            q[k][i] = FL * (v < 0.0 ? 0.0 : v) / 100.0;
        }
    }
}

// Post-adaptation responses R'a, G'a, B'a.
void responses(const std::array<double, 3>& gain, double FL, double scale, const double* X, const double* Y,
               const double* Z, std::size_t n, double (&ra)[3][B]) {
    compression_arguments(gain, FL, scale, X, Y, Z, n, ra);
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < n; ++i) {
            const double p = std::pow(ra[k][i], 0.42);
            ra[k][i] = 400.0 * p / (p + 27.13) + 0.1;
        }
}

double achromatic(double r, double g, double b, double Nbb) { return (2.0 * r + g + 0.05 * b - 0.305) * Nbb; }

struct Opponent {
    double a[B], b[B], ratio[B], den[B];
};

Q58_VECTOR_TARGETS
void opponent(const Cam02Surround& s, const double (&ra)[3][B], std::size_t n, Opponent& o) {
    for (std::size_t i = 0; i < n; ++i) {
        const double r = ra[0][i], g = ra[1][i], b = ra[2][i];
        o.a[i] = r - 12.0 * g / 11.0 + b / 11.0;
        o.b[i] = (r + g - 2.0 * b) / 9.0;
        o.ratio[i] = achromatic(r, g, b, s.Nbb) / s.Aw;
        o.den[i] = r + g + 1.05 * b;
    }
}

// Hue angle in degrees and in radians (both with the twelve-decimal pi).
Q58_VECTOR_TARGETS
void hue_angles(const double* angle, const double* b, std::size_t n, double* h, double* hr) {
    for (std::size_t i = 0; i < n; ++i) {
        h[i] = 360.0 * angle[i] / (2.0 * PI_TM30) + (b[i] < 0.0 ? 360.0 : 0.0);
        hr[i] = h[i] * PI_TM30 / 180.0;
    }
}

// Eccentricity and t; J' from J.
Q58_VECTOR_TARGETS
void chroma_terms(const Cam02Surround& s, const Opponent& o, const double* cos_h, const double* sin_h, const double* J,
                  std::size_t n, double* t, double* Jp) {
    for (std::size_t i = 0; i < n; ++i) {
        // cos(hr + 2) from the angle's own cosine and sine (equal to within rounding).
        const double et = 0.25 * (cos_h[i] * COS_2 - sin_h[i] * SIN_2 + 3.8);
        t[i] = (50000.0 / 13.0) * NC * s.Nbb * et * std::sqrt(o.a[i] * o.a[i] + o.b[i] * o.b[i]) / o.den[i];
        Jp[i] = 1.7 * J[i] / (1.0 + 0.007 * J[i]);
    }
}

// Chroma C and the argument 1 + 0.0228 M of the M' logarithm.
Q58_VECTOR_TARGETS
void colourfulness(const Cam02Surround& s, const double* t09, const double* J, std::size_t n, double* C,
                   double* log_arg) {
    for (std::size_t i = 0; i < n; ++i) {
        C[i] = t09[i] * std::sqrt(J[i] / 100.0) * s.chroma_factor;
        log_arg[i] = 1.0 + 0.0228 * (C[i] * s.FL_quarter);
    }
}

// The steps after the opponent signals, each over all samples: the library functions in loops
// of their own, the arithmetic in loops the compiler turns into vector operations.
void finish(const Cam02Surround& s, const Opponent& o, std::size_t n, Cam02Ucs* out) {
    double work[B], h[B], hr[B], cos_h[B], sin_h[B], J[B], t[B], Jp[B], C[B];
    for (std::size_t i = 0; i < n; ++i) work[i] = std::atan2(o.b[i], o.a[i]);
    hue_angles(work, o.b, n, h, hr);
    for (std::size_t i = 0; i < n; ++i) {
        cos_h[i] = std::cos(hr[i]);
        sin_h[i] = std::sin(hr[i]);
        J[i] = 100.0 * std::pow(o.ratio[i], s.cz);
    }
    chroma_terms(s, o, cos_h, sin_h, J, n, t, Jp);
    for (std::size_t i = 0; i < n; ++i) work[i] = std::pow(t[i], 0.9);
    colourfulness(s, work, J, n, C, t);
    for (std::size_t i = 0; i < n; ++i) {
        Cam02Ucs& u = out[i];
        u.Mp = std::log(t[i]) / 0.0228;
        u.Jp = Jp[i];
        u.ap = u.Mp * cos_h[i];
        u.bp = u.Mp * sin_h[i];
        u.C = C[i];
        u.h = h[i];
    }
}

}  // namespace

Cam02Surround tm30_cam02_surround(double X_src, double Y_src, double Z_src) {
    Cam02Surround s;
    s.Yw = Y_src;
    const double k = 1.0 / (5.0 * LA + 1.0);
    const double k4 = k * k * k * k;
    s.FL = 0.2 * k4 * (5.0 * LA) + 0.1 * (1.0 - k4) * (1.0 - k4) * std::pow(5.0 * LA, 1.0 / 3.0);
    s.n = YB / Y_src;
    s.Nbb = 0.725 * std::pow(s.n, -0.2);
    s.cz = C_SURROUND * (1.48 + std::sqrt(s.n));
    for (int c = 0; c < 3; ++c) s.gain[c] = D_ADAPT * Y_src / row(M_CAT02, c, X_src, Y_src, Z_src) + 1.0 - D_ADAPT;
    double ra[3][B];
    responses(s.gain, s.FL, 1.0, &X_src, &Y_src, &Z_src, 1, ra);
    s.Aw = achromatic(ra[0][0], ra[1][0], ra[2][0], s.Nbb);
    s.chroma_factor = std::pow(1.64 - std::pow(0.29, s.n), 0.73);
    s.FL_quarter = std::pow(s.FL, 0.25);
    return s;
}

void tm30_cam02_ucs_batch(const Cam02Surround& s, double scale, const double* X, const double* Y, const double* Z,
                          std::size_t n, Cam02Ucs* out) {
    if (n > B) n = B;
    double ra[3][B];
    responses(s.gain, s.FL, scale, X, Y, Z, n, ra);
    Opponent o;
    opponent(s, ra, n, o);

    finish(s, o, n, out);
}

Cam02Ucs tm30_cam02_ucs(const Cam02Surround& s, double X_smpl, double Y_smpl, double Z_smpl) {
    Cam02Ucs out;
    tm30_cam02_ucs_batch(s, 1.0, &X_smpl, &Y_smpl, &Z_smpl, 1, &out);
    return out;
}

Cam02Ucs TM_30_18_CalcCAM02(double X_src, double Y_src, double Z_src, double X_smpl, double Y_smpl, double Z_smpl) {
    return tm30_cam02_ucs(tm30_cam02_surround(X_src, Y_src, Z_src), X_smpl, Y_smpl, Z_smpl);
}

}  // namespace q58::colorimetry
