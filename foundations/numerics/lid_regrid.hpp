#pragma once
// Re-gridding one curve of a luminous intensity distribution onto a fixed angle grid by
// straight-line interpolation between neighbouring samples.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "foundations/numerics/row_table.hpp"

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
    RowTable rows;  // c_grid.size() rows of gamma_grid.size() values
};
RegriddedLid regrid_distribution(std::span<const double> c_angles, std::span<const double> gamma_angles,
                                 const std::vector<std::vector<double>>& rows);

// The same re-grid for several tables over the same angles (intensities, then X, Y and Z): the
// angles are checked, ordered and placed on the grids once, and the working rows are kept from
// one table to the next. The constructor throws as regrid_distribution does for the angles.
// Unlike the single-curve operations, both take a distribution of the upper half-space only
// (γ 90 to 180, as LM-63 allows): on the grid from 0 to 179.95 it is 0 below γ 90.
class LidRegridder {
public:
    LidRegridder(std::span<const double> c_angles, std::span<const double> gamma_angles);

    const std::vector<double>& c_grid() const { return c_grid_; }
    const std::vector<double>& gamma_grid() const { return gamma_grid_; }

    // One row per C angle, each with at least one value per γ angle (further values are
    // ignored); std::invalid_argument otherwise.
    RowTable regrid(std::span<const std::span<const double>> rows);
    RowTable regrid(const std::vector<std::vector<double>>& rows);

private:
    // Where the γ grid point k lies among the ordered γ angles: the sample at or above it, whether
    // it sits on that sample, and its distance from the sample below.
    struct GammaPoint {
        std::size_t i;
        bool exact;
        double from_below;
    };
    // One plane over γ onto the γ grid.
    void regrid_plane(std::span<const double> row, double* out);
    // The plane's values in γ order and the slopes between them.
    void take_plane(std::span<const double> row, std::vector<double>& y, std::vector<double>& slope) const;

    std::size_t n_gamma_angles_ = 0;
    std::vector<std::size_t> g_order_;  // the first sample of each γ angle, ascending
    std::vector<double> gx_;            // those angles
    std::size_t dark_below_ = 0;        // γ grid points below an upward-only file's first γ: 0 cd
    std::vector<GammaPoint> g_points_;  // the γ grid points from there on
    std::vector<std::size_t> c_order_;  // every C sample, ascending
    std::vector<double> cx_;
    struct CPoint {
        std::size_t i;
        bool exact;
    };
    std::vector<CPoint> c_points_;
    std::vector<double> c_grid_, gamma_grid_;
    // Working rows, kept between tables.
    std::vector<double> y_, slope_, lo_, hi_;
    std::vector<std::span<const double>> row_spans_;
};

}  // namespace q58::foundations
