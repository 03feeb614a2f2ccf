/*
 * Computes CIE 1931 2° tristimulus values from a spectrum table whose column 1 holds the power at
 * each grid row, then derives chromaticity and CIELAB from them. The range variant checks the
 * grid, makes sure the table is long enough and sums through a shared helper. The fixed-grid
 * variants read every step-th row of the 1 nm colour-matching table. SPD_to_XYZ sends each
 * spectrum to a fixed grid, chosen by step or by row count.
 */
#include "colorimetry/tristimulus.hpp"

#include <string>

#include "colorimetry/chromaticity.hpp"
#include "colorimetry/cielab.hpp"
#include "colorimetry/console.hpp"
#include "colorimetry/detail.hpp"
#include "colorimetry/errors.hpp"
#include "colorimetry/tables.hpp"

namespace q58::colorimetry {

std::optional<XYZ> SPD_to_XYZ_range_step(const SPDTable& spd, GridNumber lambda1, GridNumber lambda2, GridNumber step,
                                         bool printing) {
    // An illegal grid is reported on the console and gives an empty result instead of an
    // exception.
    if (!l1_l2_step_valid_380_780_1_2_5_10(lambda1, lambda2, step)) {
        say("INVALID PARAMS");
        return std::nullopt;
    }
    const int l1 = lambda1.as_int(), l2 = lambda2.as_int(), s = step.as_int();
    // The 2° rows are read in place from the constant table; the selection's trace line is kept.
    detail::trace_cmf_selection(l1, l2, s);
    const std::size_t n = detail::grid_rows(l1, l2, s);
    if (printing) {
        say("\nliczba próbek (dlugosc) : ", n);
        say("zakres indeksów i przy liczeniu XYZ od ", l1 - 380, " do ", l2 - 380);
    }
    // Checked before summing, so a short table throws rather than being read past its end.
    detail::require_rows(spd, n, "SPD_to_XYZ_range_step");
    return detail::xyz_sum_2deg(spd, l1, s, n);
}

namespace {

XYZ fixed_grid_xyz(const SPDTable& spd, int step) {
    const std::size_t n = detail::grid_rows(380, 780, step);
    double X = 0, Y = 0, Z = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The 1 nm table is sampled every step rows, so on the 5 nm grid spectrum row 2 meets
        // table row 10, the 390 nm entry.
        const double* c = CMF_2DEG_380_780_1NM.row(i * static_cast<std::size_t>(step));
        const double s = spd[i][1];
        // Each matching-function value is narrowed to float before it multiplies the spectrum, so
        // the weights carry single precision.
        X += s * static_cast<double>(static_cast<float>(c[1]));
        Y += s * static_cast<double>(static_cast<float>(c[2]));
        Z += s * static_cast<double>(static_cast<float>(c[3]));
    }
    return {0.683 * X * step, 0.683 * Y * step, 0.683 * Z * step};
}

}  // namespace

std::optional<XYZ> SPD_380_780_1nm_2deg_to_XYZ(const SPDTable& spd) {
    if (spd.size() != 401) {
        say("Warning");
        return std::nullopt;
    }
    return fixed_grid_xyz(spd, 1);
}

std::optional<XYZ> SPD_380_780_5nm_2deg_to_XYZ(const SPDTable& spd) {
    if (spd.size() != 81) {
        say("Warning");
        return std::nullopt;
    }
    return fixed_grid_xyz(spd, 5);
}

std::optional<XYZ> SPD_to_XYZ(const SPDTable& spd, std::optional<int> step) {
    // Without a step the row count decides, so the inferred step always fits and the throw below
    // can only follow an explicitly given step.
    if (!step) {
        if (spd.size() == 401)
            step = 1;
        else if (spd.size() == 81)
            step = 5;
        else {
            say("Non normative SPD length");
            return std::nullopt;
        }
    }
    if (*step == 1 || *step == 5) {
        auto xyz = *step == 1 ? SPD_380_780_1nm_2deg_to_XYZ(spd) : SPD_380_780_5nm_2deg_to_XYZ(spd);
        if (!xyz)
            throw ColorimetryError("SPD_to_XYZ: a spectrum of " + std::to_string(spd.size()) +
                                   " rows does not fit the " + std::to_string(*step) + " nm grid of 380-780 nm");
        return xyz;
    }
    say("Warning! Allowable steps: 1nm, 5nm");
    return XYZ{0, 0, 0};
}

xyY SPD_to_xyY(const SPDTable& spd) {
    // Uses the range variant, so a table shorter than 401 rows throws there and rows past the
    // 401st are not read.
    const XYZ xyz = *SPD_to_XYZ_range_step(spd, 380, 780, 1);
    auto [x, y] = XYZ_to_xy(xyz.X, xyz.Y, xyz.Z);
    return {x, y, xyz.Y};
}

xyYLabanbn SPD_to_xyYLabanbn(const SPDTable& spd) {
    // Uses the fixed 1 nm grid, which demands exactly 401 rows, unlike SPD_to_xyY.
    const auto xyz = SPD_380_780_1nm_2deg_to_XYZ(spd);
    if (!xyz)
        throw ColorimetryError("SPD_to_xyYLabanbn: a spectrum of " + std::to_string(spd.size()) +
                               " rows, 401 required");
    auto [x, y] = XYZ_to_xy(xyz->X, xyz->Y, xyz->Z);
    const Labanbn lab = XYZ_to_Labanbn(xyz->X, xyz->Y, xyz->Z);
    return {x, y, xyz->Y, lab.L, lab.a, lab.b, lab.an, lab.bn};
}

}  // namespace q58::colorimetry
