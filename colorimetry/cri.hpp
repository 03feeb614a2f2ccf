#pragma once
// CIE 13.3 colour rendering: the general index Ra and the special indices R1..R14 by the
// test-colour-sample method, on any legal wavelength grid.
#include <array>
#include <optional>

#include "colorimetry/colorimetry_functions.hpp"

namespace q58::colorimetry {

struct CRIResult {
    std::optional<double> Ra;                 // mean of R1..R8; empty for a refused grid
    std::optional<std::array<double, 14>> R;  // R1..R14 (R9 at index 8), unrounded
};

// Ra and R1..R14 of a test spectrum on the grid (λ1, λ2, step). The reference is the Planckian
// radiator below 5000 K and CIE daylight from 5000 K on, at the test source's CCT; without a CCT
// every index is NaN.
CRIResult SPD_to_CRI(const SPDTable& test_SPD, GridNumber lambda1, GridNumber lambda2, GridNumber step,
                     bool printing = false);

// c, d of the adaptation (both 0 for v = 0).
Point uv_to_cd(double u, double v);
// Von Kries adapted (u', v') of a test sample; (0, 0) when ct·dt = 0.
Point cd_to_upvp(double cr, double ct, double cti, double dr, double dt, double dti);
// CIE 1964 U*, V*, W* of a sample of Y% against the white point (up0, vp0).
std::array<double, 3> Yproc_utvt_to_UVW(double Yproc, double upi, double up0, double vpi, double vp0);
double DU_DV_DW_to_DE(double dU, double dV, double dW);

}  // namespace q58::colorimetry
