/*
 * Computes the colour rendering indices of a test spectrum on a grid within 380..780 nm. A
 * reference illuminant is chosen from the test CCT: daylight at 5000 K and above, Planckian
 * radiation below. All 14 test colour samples are then summed under both sources at once, through
 * a 16-column padded table, in vectorised passes. Each sample's colour shift after adaptation, in
 * U*V*W* space, gives Rn = 100 − 4.6·ΔE, and Ra is the mean of the first eight.
 */
#include "colorimetry/cri.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "colorimetry/cct.hpp"
#include "colorimetry/console.hpp"
#include "colorimetry/detail.hpp"
#include "colorimetry/vector_targets.hpp"

namespace q58::colorimetry {

Point uv_to_cd(double u, double v) {
    // A v of 0 would divide by zero, so it maps to (0, 0).
    if (v == 0) return {0.0, 0.0};
    return {(4 - u - 10 * v) / v, (1.708 * v + 0.404 - 1.481 * u) / v};
}

Point cd_to_upvp(double cr, double ct, double cti, double dr, double dt, double dti) {
    // If either chromaticity has a zero c or d, the result is (0, 0) rather than a division by
    // zero.
    if (ct * dt == 0) return {0.0, 0.0};
    const double c = cr * cti / ct, d = dr * dti / dt;
    const double N = 16.518 + 1.481 * c - d;
    return {(10.872 + 0.404 * c - 4 * d) / N, 5.52 / N};
}

std::array<double, 3> Yproc_utvt_to_UVW(double Yproc, double upi, double up0, double vpi, double vp0) {
    // Example: Y = 100 gives W = 25·4.6416 − 17 ≈ 99.04.
    const double W = 25 * std::pow(Yproc, 1.0 / 3.0) - 17;
    return {13 * W * (upi - up0), 13 * W * (vpi - vp0), W};
}

double DU_DV_DW_to_DE(double dU, double dV, double dW) { return std::sqrt(dU * dU + dV * dV + dW * dW); }

namespace {

constexpr std::size_t kSamples = 14;
constexpr std::size_t kMaxRows = 401;

struct Colour {
    double X, Y, Z, u, v, c, d;
};

// The test colour samples padded to 16 columns (two zero samples), so that the sums below run
// over whole vector registers.
constexpr std::size_t kPadded = 16;
struct alignas(64) PaddedSamples {
    double factors[kMaxRows][kPadded];
};

// The table is built once on first use; a static local initialiser runs exactly once, even with
// concurrent callers. Columns 14 and 15 stay zero from t{}, and column 0 of the source table is
// skipped.
const PaddedSamples& padded_samples() {
    static const PaddedSamples table = [] {
        PaddedSamples t{};
        for (std::size_t r = 0; r < kMaxRows; ++r)
            for (std::size_t k = 0; k < kSamples; ++k) t.factors[r][k] = SRF_380_780_1NM(r, k + 1);
        return t;
    }();
    return table;
}

struct SampleSums {
    alignas(64) double X[kPadded];
    alignas(64) double Y[kPadded];
    alignas(64) double Z[kPadded];
};

// Σ (source · factor) · CMF over the grid rows for every sample at once.
Q58_VECTOR_TARGETS void sample_sums(const double* source, std::size_t n, std::size_t first, std::size_t stride,
                                    SampleSums& out) {
    // Four lanes of four samples each, held in registers for the whole pass.
    using Lanes = double __attribute__((vector_size(32)));
    const PaddedSamples& samples = padded_samples();
    Lanes X[4] = {}, Y[4] = {}, Z[4] = {};
    for (std::size_t i = 0; i < n; ++i) {
        // Row r of the 1 nm tables holds 380 + r nm. Example: l1 = 400 and s = 5 give first = 20,
        // so i = 3 reads row 35, which is 415 nm.
        const std::size_t row = first + i * stride;
        const double* c = CMF_2DEG_380_780_1NM.row(row);
        const double* r = samples.factors[row];
        const double s = source[i], cx = c[1], cy = c[2], cz = c[3];
#pragma GCC unroll 4
        for (std::size_t k = 0; k < 4; ++k) {
            Lanes factors;
            std::memcpy(&factors, r + 4 * k, sizeof factors);
            const Lanes p = s * factors;
            X[k] += p * cx;
            Y[k] += p * cy;
            Z[k] += p * cz;
        }
    }
    // These are raw sums; callers multiply them by 0.683 and the step.
    std::memcpy(out.X, X, sizeof X);
    std::memcpy(out.Y, Y, sizeof Y);
    std::memcpy(out.Z, Z, sizeof Z);
}

// The chromaticities go from xy to uv, and then to the c, d pair that the adaptation needs.
Colour colour_of(double X, double Y, double Z) {
    Colour col{X, Y, Z, 0, 0, 0, 0};
    auto [x, y] = XYZ_to_xy(X, Y, Z);
    std::tie(col.u, col.v) = xy_to_uv(x, y);
    std::tie(col.c, col.d) = uv_to_cd(col.u, col.v);
    return col;
}

}  // namespace

namespace {

CRIResult cri_core(const SPDTable& test_SPD, int l1, int l2, int s, bool printing, const XYZ* known_xyz,
                   const detail::CCTOutcome* known_cct) {
    say("");
    say("=== Starting calculate_CRI ===");
    // first is the row offset of l1 in the 1 nm tables, and stride is the step in rows.
    const std::size_t n = detail::grid_rows(l1, l2, s);
    const std::size_t first = static_cast<std::size_t>(l1 - 380), stride = static_cast<std::size_t>(s);

    // Test source.
    XYZ test_xyz;
    // The callers that pass in a known XYZ and CCT still get the same trace lines, through
    // trace_cmf_selection and report_CCT.
    if (known_xyz) {
        detail::trace_cmf_selection(l1, l2, s);
        test_xyz = *known_xyz;
    } else {
        test_xyz = *SPD_to_XYZ_range_step(test_SPD, l1, l2, s);
    }
    const Colour test = colour_of(test_xyz.X, test_xyz.Y, test_xyz.Z);
    std::optional<double> cct;
    if (known_cct) {
        detail::report_CCT(*known_cct, true);
        cct = known_cct->cct;
    } else {
        auto [xt, yt] = XYZ_to_xy(test_xyz.X, test_xyz.Y, test_xyz.Z);
        cct = xy_to_CCT(xt, yt, true);
    }
    if (printing) {
        say("Normalized XYZ");
        say(100 * test_xyz.X / test_xyz.Y, ' ', 100 * test_xyz.Y / test_xyz.Y, ' ', 100 * test_xyz.Z / test_xyz.Y);
    }

    // Reference illuminant on the same grid; without a CCT its temperature is undefined and
    // every index comes out NaN.
    const double T = cct.value_or(std::numeric_limits<double>::quiet_NaN());
    // Rows past n stay zero, so sample_sums never reads stale reference values.
    std::array<double, kMaxRows> ref{};
    if (T >= 5000) {
        say("CCT = ", ' ', T, " >= 5000 - daylight");
        const auto [M1, M2] = detail::daylight_M1_M2(T, false);
        for (std::size_t i = 0; i < n; ++i) {
            const double* c = DAYLIGHT_S0_S1_S2_380_780_1NM.row(first + i * stride);
            ref[i] = c[1] + M1 * c[2] + M2 * c[3];
        }
    } else {
        say("CCT = ", ' ', T, " < 5000 - radiator");
        detail::planck_grid(T, l1, s, n, ref.data());
    }
    // Scaled to 100 at 560 nm when the grid has that row.
    if (560 >= l1 && 560 <= l2 && (560 - l1) % s == 0) {
        // Example: l1 = 380 and s = 5 scale by row 36. With l1 = 381 and s = 2, 560 nm is not a
        // grid row, and the reference keeps its raw scale.
        const double divisor = ref[static_cast<std::size_t>((560 - l1) / s)];
        for (std::size_t i = 0; i < n; ++i) ref[i] /= divisor;
    }

    // Tristimulus sums of the reference and of the 28 sample products, each summed in row order
    // as 0.683 · Σ (source · factor) · CMF · step.
    for (int k = 0; k < 1 + 2 * static_cast<int>(kSamples); ++k) detail::trace_cmf_selection(l1, l2, s);
    std::array<double, kMaxRows> test_values;
    // Test values are taken by row position, so row i of test_SPD must lie at l1 + i·s.
    for (std::size_t i = 0; i < n; ++i) test_values[i] = test_SPD[i][1];
    SampleSums tsum{}, rsum{};
    sample_sums(test_values.data(), n, first, stride, tsum);
    sample_sums(ref.data(), n, first, stride, rsum);
    double rX = 0, rY = 0, rZ = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double* c = CMF_2DEG_380_780_1NM.row(first + i * stride);
        rX += ref[i] * c[1];
        rY += ref[i] * c[2];
        rZ += ref[i] * c[3];
    }
    const auto& tX = tsum.X;
    const auto& tY = tsum.Y;
    const auto& tZ = tsum.Z;
    const auto& sX = rsum.X;
    const auto& sY = rsum.Y;
    const auto& sZ = rsum.Z;
    // Only the reference's own sums are taken straight here. Its sample sums come from rsum.
    const Colour reference = colour_of(0.683 * rX * s, 0.683 * rY * s, 0.683 * rZ * s);

    std::array<double, kSamples> R{};
    for (std::size_t k = 0; k < kSamples; ++k) {
        const Colour ts = colour_of(0.683 * tX[k] * s, 0.683 * tY[k] * s, 0.683 * tZ[k] * s);
        const Colour rs = colour_of(0.683 * sX[k] * s, 0.683 * sY[k] * s, 0.683 * sZ[k] * s);
        // The test sample's c, d are shifted by the ratio of reference to test source, which puts
        // it in the reference's u′v′.
        auto [up_t, vp_t] = cd_to_upvp(reference.c, test.c, ts.c, reference.d, test.d, ts.d);
        // A test Y of 0 makes that sample's index NaN. A reference Y of 0 takes the relative
        // luminance as 0.
        const double Yt = test.Y == 0 ? std::numeric_limits<double>::quiet_NaN() : 100 * ts.Y / test.Y;
        const double Yr = reference.Y == 0 ? 0.0 : 100 * rs.Y / reference.Y;
        const auto uvw_t = Yproc_utvt_to_UVW(Yt, up_t, reference.u, vp_t, reference.v);
        const auto uvw_r = Yproc_utvt_to_UVW(Yr, rs.u, reference.u, rs.v, reference.v);
        const double dE = DU_DV_DW_to_DE(uvw_r[0] - uvw_t[0], uvw_r[1] - uvw_t[1], uvw_r[2] - uvw_t[2]);
        // Example: ΔE = 2 gives R = 100 − 9.2 = 90.8.
        R[k] = 100 - 4.6 * dE;
    }
    double sum = 0;
    // Only the first eight samples make up Ra; R keeps all 14 samples.
    for (std::size_t k = 0; k < 8; ++k) sum += R[k];
    say("=== Finished calculate_CRI ===");
    say("");
    return {sum / 8, R};
}

}  // namespace

CRIResult SPD_to_CRI(const SPDTable& test_SPD, GridNumber lambda1, GridNumber lambda2, GridNumber step, bool printing) {
    // A grid outside the accepted set gives a default-constructed result, and no sum is made.
    if (!l1_l2_step_valid_380_780_1_2_5_10(lambda1, lambda2, step)) {
        say("INVALID PARAMS");
        return {};
    }
    return cri_core(test_SPD, lambda1.as_int(), lambda2.as_int(), step.as_int(), printing, nullptr, nullptr);
}

namespace detail {

CRIResult SPD_to_CRI_known_test(const SPDTable& test_SPD, int lambda1, int lambda2, int step, bool printing,
                                const XYZ& test_xyz, const CCTOutcome& test_cct) {
    // The test XYZ and CCT are passed by address, so cri_core uses them instead of computing them
    // again.
    return cri_core(test_SPD, lambda1, lambda2, step, printing, &test_xyz, &test_cct);
}

}  // namespace detail

}  // namespace q58::colorimetry
