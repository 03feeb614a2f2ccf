#pragma once
// The building blocks of the TM-30-18 evaluation: sums over the wavelength grid, the gamut
// polygon area, CIECAM02 / CAM02-UCS at the TM-30-18 viewing conditions, the blended reference
// spectrum and the display colour of a sample.
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "colorimetry/tm30_result.hpp"

namespace q58::colorimetry {

// Sum of x[g] * y[g]; empty (after a console line) when the lengths differ.
std::optional<double> TM_30_18_sumproduct(std::span<const double> x, std::span<const double> y);
// Sum of x[h] * y[h] * z[h]; empty (after console lines naming the three lengths) when they differ.
std::optional<double> TM_30_18_sum3product(std::span<const double> x, std::span<const double> y,
                                           std::span<const double> z);
double TM_30_18_sumarray(std::span<const double> x);

// One row of the hue-bin table: 0 count; 1, 2 mean test a', b'; 3, 4 mean reference a', b';
// 5 mean delta E; 6 bin angle; 7, 8 relative a', b' shift; 9, 10 cos, sin of the angle;
// 11, 12 the test point of the vector graphic.
using Tm30BinRow = std::array<double, 13>;

// Shoelace area of the polygon (Xary[i][c1], Xary[i][c2]), i = 0 .. Count - 1, closed from the
// last row back to the first. A NaN vertex gives NaN.
double TM_30_18_PolygonArea(std::span<const Tm30BinRow> Xary, int c1, int c2, int Count);

// CAM02-UCS appearance of a sample: J', a', b', chroma C, M' and hue angle h in [0, 360).
struct Cam02Ucs {
    double Jp = 0.0;
    double ap = 0.0;
    double bp = 0.0;
    double C = 0.0;
    double Mp = 0.0;
    double h = 0.0;
};

// Everything of a source white that the appearance of its samples needs: computed once per
// source and shared by its 99 samples.
struct Cam02Surround {
    double Yw = 0.0;
    double FL = 0.0;
    double n = 0.0;
    double Nbb = 0.0;              // equals Ncb
    double cz = 0.0;               // c * z, the exponent of J
    std::array<double, 3> gain{};  // von Kries factors of the three CAT02 channels
    double Aw = 0.0;               // achromatic response of the white
    double chroma_factor = 0.0;    // (1.64 - 0.29^n)^0.73
    double FL_quarter = 0.0;       // FL^0.25
};

Cam02Surround tm30_cam02_surround(double X_src, double Y_src, double Z_src);
Cam02Ucs tm30_cam02_ucs(const Cam02Surround& surround, double X_smpl, double Y_smpl, double Z_smpl);

// Largest number of samples tm30_cam02_ucs_batch takes at once.
inline constexpr std::size_t TM30_CAM02_BATCH = 100;

// CAM02-UCS of the samples (scale * X[i], scale * Y[i], scale * Z[i]), i < n <= TM30_CAM02_BATCH,
// into out[i]. It runs each step of the model over all samples before the next, so the
// arithmetic steps become vector operations and the transcendental ones overlap; every sample
// gets the very same operations as from tm30_cam02_ucs, and so the same bits.
void tm30_cam02_ucs_batch(const Cam02Surround& surround, double scale, const double* X, const double* Y,
                          const double* Z, std::size_t n, Cam02Ucs* out);

// CIECAM02 of a sample under a source at the TM-30-18 viewing conditions (D = 1, LA = 100,
// Yb = 20, average surround), converted to CAM02-UCS.
Cam02Ucs TM_30_18_CalcCAM02(double X_src, double Y_src, double Z_src, double X_smpl, double Y_smpl, double Z_smpl);

// Planck radiator and CIE daylight as value lists for the blended reference. Both count their
// wavelengths from 380 nm (value i lies at 380 + i nm) and keep those of low + i that are at
// most `high` and divisible by `step`.
std::vector<double> CalcBlackbodySPD(double CCT, int low = 380, int high = 780, int step = 1);
std::vector<double> CalcDaylightSPD(double CCT, int low = 380, int high = 780, int step = 1);

// Reference for 4000 K < CCT < 5000 K: Planck radiator and daylight, each normalised by its
// sum with ybar10 (`y10`, on the same grid), weighted (5000 - CCT) / 1000 and the rest.
std::vector<double> TM_30_18_CalcMixedRefSPD(double CCT, std::span<const double> y10, int low = 380, int high = 780,
                                             int step = 1);
std::vector<double> CalcMixedRefSPD(double CCT, std::span<const double> y10, int low = 380, int high = 780,
                                    int step = 1);
// The same on 380..780 nm at 1 nm, written into `out` without allocating.
void tm30_mixed_reference(double CCT, std::span<const double, 401> y10, std::span<double, 401> out);

// Display colour (0..255 nominally, values above 255 occur) of a sample seen under a source
// whose white is (WX, WY, WZ), adapted toward D65.
std::array<int, 3> TM_30_18_XYZ2RGB(const std::array<double, 3>& XYZ, double WX, double WY, double WZ);

// One row of the sample table: CAM02-UCS J', a', b' under the test source and under the
// reference, and the reference hue angle h in degrees.
struct Tm30Sample {
    double Jt, at, bt;
    double Jr, ar, br;
    double h;
};

// Hue bin 1..16 of a reference hue angle: floor(h / 22.5) + 1, so 22.5 falls in bin 2; a hue
// rounded up to 360 stays in bin 16; 0 for a hue that is not a number.
int tm30_hue_bin(double h);

// Fidelity on the TM-30-18 scale of a colour difference: 10 ln(exp((100 - 6.73 dE) / 10) + 1).
double tm30_fidelity(double delta_e);

// From the sample table: the sample fidelities, Rf, and per hue bin the local fidelity, chroma
// and hue shifts and the vector graphic's points, and Rg. A bin without samples gets NaN in
// every bin field and leaves Rg empty; so does a gamut ratio that is not a finite number.
void tm30_rate_samples(std::span<const Tm30Sample, TM30_SAMPLE_COUNT> samples, TM30Result& out);

}  // namespace q58::colorimetry
