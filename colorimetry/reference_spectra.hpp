#pragma once
// Reference illuminants: the Planck radiator and CIE daylight of a colour temperature, the Planck
// locus point of a temperature, and mired conversions.
#include <optional>

#include "colorimetry/colour_types.hpp"
#include "colorimetry/spectral_grid.hpp"
#include "colorimetry/table.hpp"

namespace q58::colorimetry {

// Planck radiator (W·m⁻³, not normalised); empty for T = 0 or no T, and for an illegal grid.
std::optional<SPDTable> planck_SPD_from_T(std::optional<double> T, GridNumber lambda1 = 380, GridNumber lambda2 = 780,
                                          GridNumber step = 1, bool printing = false);
// CIE daylight of correlated colour temperature T (100 at 560 nm); throws ColorimetryError for an
// illegal grid.
SPDTable illuminant_D_from_T(double T, GridNumber lambda1 = 380, GridNumber lambda2 = 780, GridNumber step = 1,
                             bool printing = false);
Point kelvin_to_uv(double T);
double kelvin_to_mired(double T);
double mired_to_kelvin(double mired);

}  // namespace q58::colorimetry
