#pragma once
// Tristimulus values of a spectrum (CIE 1931 2° observer) and the chromaticity and CIELAB
// coordinates computed from them.
#include <optional>

#include "colorimetry/colour_types.hpp"
#include "colorimetry/spectral_grid.hpp"
#include "colorimetry/table.hpp"

namespace q58::colorimetry {

// X, Y, Z = 0.683 · Σ S·CMF · step over the first (λ2 − λ1)/step + 1 rows (the wavelength
// column is not read); empty for an illegal grid; std::out_of_range for a shorter table.
std::optional<XYZ> SPD_to_XYZ_range_step(const SPDTable& spd, GridNumber lambda1, GridNumber lambda2, GridNumber step,
                                         bool printing = false);
// Fixed 401-row (1 nm) and 81-row (5 nm) grids with single-precision colour-matching functions.
std::optional<XYZ> SPD_380_780_1nm_2deg_to_XYZ(const SPDTable& spd);
std::optional<XYZ> SPD_380_780_5nm_2deg_to_XYZ(const SPDTable& spd);
// Picks the fixed grid by step or, without one, by row count; (0, 0, 0) for other steps.
std::optional<XYZ> SPD_to_XYZ(const SPDTable& spd, std::optional<int> step = std::nullopt);

// On 380..780 nm at 1 nm.
xyY SPD_to_xyY(const SPDTable& spd);
// Throws ColorimetryError when the spectrum does not have 401 rows.
xyYLabanbn SPD_to_xyYLabanbn(const SPDTable& spd);

}  // namespace q58::colorimetry
