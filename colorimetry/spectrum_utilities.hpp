#pragma once
// Test spectra, spectrum checks and conversions, and small helpers for showing and comparing
// spectra.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "colorimetry/spectral_grid.hpp"
#include "colorimetry/table.hpp"

namespace q58::colorimetry {

// Test spectra and checks.
SPDTable monochromatic_light(double lambda1 = 380, double lambda2 = 780, double step = 1, double peak_wv = 555,
                             double bandwidth = 30, double amplitude = 100);
std::optional<SPDTable> generate_random_spd(GridNumber lambda1 = 380, GridNumber lambda2 = 780, GridNumber step = 1);
bool is_valid_SPD(const Table& table, GridNumber lambda1 = 380, GridNumber lambda2 = 780, GridNumber step = 1);
bool is_valid_SPD(const SPDTable& spd, GridNumber lambda1 = 380, GridNumber lambda2 = 780, GridNumber step = 1);

// Rows 0, 5, ..., 400 of a 1 nm table; std::out_of_range for fewer than 401 rows.
Table from_1nm_to_5nm(const Table& table);
SPDTable from_1nm_to_5nm(const SPDTable& spd);
// Display colour of a wavelength (0..1 per channel) and its #rrggbb text.
std::array<double, 3> nm_to_RGB(double wavelength);
std::string rgb_to_hex(int r, int g, int b);
// x, y, Y of sources mixed together, from their x, y, Y.
std::array<double, 3> combine_xyY(const std::vector<double>& x, const std::vector<double>& y,
                                  const std::vector<double>& Y);
// Likeness of two equally long curves in percent (100 for equal curves); empty for unequal lengths.
std::optional<double> bergen(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace q58::colorimetry
