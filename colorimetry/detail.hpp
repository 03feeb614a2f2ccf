#pragma once
// Internal helpers of the colour engine shared by its source files; not part of its interface.
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

#include "colorimetry/colorimetry_functions.hpp"
#include "colorimetry/console.hpp"
#include "colorimetry/cri.hpp"

namespace q58::colorimetry::detail {

inline constexpr double PLANCK_C1 = 3.74177185e-16;  // W·m²
inline constexpr double PLANCK_C2 = 0.014388;        // m·K

inline double planck_value(double nm, double T) {
    const double lm = nm * 1e-9;
    return PLANCK_C1 / (lm * lm * lm * lm * lm) / (std::exp(PLANCK_C2 / lm / T) - 1.0);
}

// The type, range and step rules of a grid, with the caller's message prefixes.
bool grid_type_range_step_valid(GridNumber lambda1, GridNumber lambda2, GridNumber step, const char* type_prefix,
                                const char* step_prefix);

// Number of grid rows of a legal grid.
inline std::size_t grid_rows(int lambda1, int lambda2, int step) {
    return static_cast<std::size_t>((lambda2 - lambda1) / step + 1);
}

// A spectrum must hold at least the grid's rows.
inline void require_rows(const SPDTable& spd, std::size_t n, const char* what) {
    if (spd.size() < n)
        throw std::out_of_range(std::string(what) + ": spectrum of " + std::to_string(spd.size()) +
                                " rows is shorter than its grid of " + std::to_string(n) + " rows");
}

// The trace line of the 2° selection that every grid sum writes.
inline void trace_cmf_selection(int lambda1, int lambda2, int step) {
    say("zakres: ", lambda1, ' ', lambda2, ' ', step);
}

// 0.683 · Σ S_i·CMF_i · step over the grid rows of the 1 nm 2° table, summed in row order.
inline XYZ xyz_sum_2deg(const SPDTable& spd, int lambda1, int step, std::size_t n) {
    double X = 0, Y = 0, Z = 0;
    const std::size_t first = static_cast<std::size_t>(lambda1 - 380);
    for (std::size_t i = 0; i < n; ++i) {
        const double* c = CMF_2DEG_380_780_1NM.row(first + i * static_cast<std::size_t>(step));
        const double s = spd[i][1];
        X += s * c[1];
        Y += s * c[2];
        Z += s * c[3];
    }
    return {0.683 * X * step, 0.683 * Y * step, 0.683 * Z * step};
}

// M1, M2 of the CIE daylight of correlated colour temperature T (the range message with printing).
std::pair<double, double> daylight_M1_M2(double T, bool printing);

// Per-wavelength factors of the Planck law on 380..780 nm at 1 nm, computed once: c2/λ and
// c1/λ⁵, so that a spectrum value is c1/λ⁵ / (exp(c2/λ / T) − 1).
struct PlanckFactors {
    std::array<double, 401> c2_over_l;
    std::array<double, 401> c1_over_l5;
};
const PlanckFactors& planck_factors();

// Planck spectrum of T at 380 + i·step nm, i < n, into `out`.
inline void planck_grid(double T, int lambda1, int step, std::size_t n, double* out) {
    const PlanckFactors& f = planck_factors();
    const std::size_t first = static_cast<std::size_t>(lambda1 - 380), stride = static_cast<std::size_t>(step);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t r = first + i * stride;
        out[i] = f.c1_over_l5[r] / (std::exp(f.c2_over_l[r] / T) - 1.0);
    }
}

// (u, v) of the Planck radiator of T on 380–780 nm at 1 nm, without building a table.
inline Point planck_uv_380_780(double T) {
    std::array<double, 401> s;
    planck_grid(T, 380, 1, 401, s.data());
    double X = 0, Y = 0, Z = 0;
    for (std::size_t i = 0; i < 401; ++i) {
        const double* c = CMF_2DEG_380_780_1NM.row(i);
        X += s[i] * c[1];
        Y += s[i] * c[2];
        Z += s[i] * c[3];
    }
    X *= 0.683;
    Y *= 0.683;
    Z *= 0.683;
    auto [x, y] = XYZ_to_xy(X, Y, Z);
    return xy_to_uv(x, y);
}

// CCT of a chromaticity without console output, with what uv_to_CCT would write about it, so
// that an evaluation can reuse one CCT and still write the lines of each use.
struct CCTOutcome {
    std::optional<double> cct;
    double u = 0, v = 0;
    const char* refusal = nullptr;  // gate or distance message
    bool outside_table = false;     // stopped at the first isotherm
    bool checked = false;           // the distance check ran (it writes the 2° selection trace)
};
CCTOutcome evaluate_CCT(double u, double v);
void report_CCT(const CCTOutcome& outcome, bool printing);

// SPD_to_CRI with the test source's tristimulus values and CCT already computed from the same
// spectrum on the same legal grid; writes the same console lines.
CRIResult SPD_to_CRI_known_test(const SPDTable& test_SPD, int lambda1, int lambda2, int step, bool printing,
                                const XYZ& test_xyz, const CCTOutcome& test_cct);

}  // namespace q58::colorimetry::detail
