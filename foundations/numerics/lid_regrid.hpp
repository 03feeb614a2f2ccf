#pragma once
// Re-gridding one curve of a luminous intensity distribution onto a fixed angle grid by
// straight-line interpolation between neighbouring samples.
#include <span>
#include <string>
#include <vector>

namespace q58::foundations {

struct Regridded {
    std::vector<double> grid;
    std::vector<double> values;
};

// One C plane over γ onto γ = k·0.05° below 90° (1800 points), or below 180° (3600 points) when
// the largest angle is exactly 180. A repeated angle counts once, with its first value; values
// beyond the number of angles are ignored. No extrapolation: std::out_of_range when the plane
// does not start at 0° (or below) or does not reach the last grid point; std::invalid_argument
// for fewer values than angles, fewer than two distinct angles or an angle that is not finite.
Regridded slinear_interoplation_0_90(std::span<const double> angles, std::span<const double> values);
Regridded slinear_interoplation_0_90(std::span<const double> angles, const std::vector<std::string>& values);

// One curve over γ onto γ = 0 .. 90° at `step`, after adding the points at 0° and 90° along
// the curve's straight pieces (extended beyond its ends) where it lacks them. A step that does
// not divide 90 is refused with std::invalid_argument; otherwise the last point is exactly 90.
Regridded slinear_interoplation_0_90_step(std::span<const double> angles, std::span<const double> values,
                                          double step = 0.05);
Regridded slinear_interoplation_0_90_step(std::span<const double> angles, const std::vector<std::string>& values,
                                          double step = 0.05);

// One γ column over C onto C = 0, 2, … 358° (180 points). Exactly one value per angle;
// repeated angles stay (a grid point on them takes the first one's value). std::out_of_range
// when the C angles do not cover 0° to 358°.
Regridded slinear_interoplation_0_360(std::span<const double> angles, std::span<const double> values);
Regridded slinear_interoplation_0_360(std::span<const double> angles, const std::vector<std::string>& values);

// A whole distribution re-gridded as the visualiser shows it: every plane onto the 0.05° γ grid,
// then every γ column onto the 2° C grid; the result has one row per new C plane. The same
// values as the three operations above, with the interpolation positions worked out once.
struct RegriddedLid {
    std::vector<double> c_grid;
    std::vector<double> gamma_grid;
    std::vector<std::vector<double>> rows;  // c_grid.size() rows of gamma_grid.size() values
};
RegriddedLid regrid_distribution(std::span<const double> c_angles, std::span<const double> gamma_angles,
                                 const std::vector<std::vector<double>>& rows);

}  // namespace q58::foundations
