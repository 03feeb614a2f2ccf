#pragma once
// Stateless colorimetric functions: the legal wavelength grid, tristimulus values,
// chromaticity conversions, CIELAB and colour differences, dominant wavelength, Planck and
// CIE daylight spectra, test spectra and small geometric helpers.
//
// A bad input is reported by one console line and an empty, false or zero result; only the
// faults named at each function throw (ColorimetryError, or std::out_of_range for a table
// shorter than its grid).
#include <array>
#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "colorimetry/chromaticity.hpp"
#include "colorimetry/chromaticity_geometry.hpp"
#include "colorimetry/cielab.hpp"
#include "colorimetry/colour_types.hpp"
#include "colorimetry/dominant_wavelength.hpp"
#include "colorimetry/errors.hpp"
#include "colorimetry/reference_spectra.hpp"
#include "colorimetry/spectral_grid.hpp"
#include "colorimetry/table.hpp"
#include "colorimetry/tables.hpp"
#include "colorimetry/tristimulus.hpp"

namespace q58::colorimetry {

// --- Test spectra and checks -----------------------------------------------------------------

SPDTable monochromatic_light(double lambda1 = 380, double lambda2 = 780, double step = 1, double peak_wv = 555,
                             double bandwidth = 30, double amplitude = 100);
std::optional<SPDTable> generate_random_spd(GridNumber lambda1 = 380, GridNumber lambda2 = 780, GridNumber step = 1);
bool is_valid_SPD(const Table& table, GridNumber lambda1 = 380, GridNumber lambda2 = 780, GridNumber step = 1);
bool is_valid_SPD(const SPDTable& spd, GridNumber lambda1 = 380, GridNumber lambda2 = 780, GridNumber step = 1);

// --- Lines, polygon and other helpers --------------------------------------------------------

// Rows 0, 5, ..., 400 of a 1 nm table; std::out_of_range for fewer than 401 rows.
Table from_1nm_to_5nm(const Table& table);
SPDTable from_1nm_to_5nm(const SPDTable& spd);
std::array<double, 3> nm_to_RGB(double wavelength);
std::string rgb_to_hex(int r, int g, int b);
std::array<double, 3> combine_xyY(const std::vector<double>& x, const std::vector<double>& y,
                                  const std::vector<double>& Y);
std::optional<double> bergen(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace q58::colorimetry
