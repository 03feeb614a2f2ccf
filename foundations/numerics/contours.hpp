#pragma once
// Contour lines and filled contour bands of a regular grid (marching squares), the level
// values of a contour chart and the number formats of its labels.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundations/numerics/scattered_grid.hpp"

namespace q58::foundations {

struct Point2 {
    double x;
    double y;
};
using Polyline = std::vector<Point2>;

// True when hi - lo is lost in the rounding of values of their size: a constant field computed
// cell by cell (the CCT of one spectrum scaled) differs by a few units in the last place.
bool range_lost_in_rounding(double lo, double hi);

// Up to about `count` level values at a simple step (1, 2, 2.5 or 5 times a power of ten)
// covering [vmin, vmax]. A constant range gives that one value.
std::vector<double> contour_levels(double vmin, double vmax, int count);

// Levels for contour lines: those strictly inside the grid's value range.
std::vector<double> line_levels(const RegularGrid& grid, int count);

// Lines where the grid crosses `level`; cells with a blank corner are skipped. Segments are
// joined into polylines (closed ones end on their first point).
std::vector<Polyline> contour_lines(const RegularGrid& grid, double level);
// The same for several levels in one pass over the grid: the lines of levels[i] at [i].
std::vector<std::vector<Polyline>> contour_lines(const RegularGrid& grid, const std::vector<double>& levels);

// Polygons covering the part of the grid whose value lies in [lo, hi], from the grid's
// cells split into two triangles each and clipped linearly.
std::vector<Polyline> filled_band(const RegularGrid& grid, double lo, double hi);

// The same polygons handed one by one to `piece` (its corners and their number), in the same
// order, without keeping them: for callers that store them their own way.
void visit_filled_band(const RegularGrid& grid, double lo, double hi,
                       const std::function<void(const Point2* corners, std::size_t count)>& piece);
// The same with a grid cell that lies wholly in the band handed to `cell` as its column and row
// (its corners would be (xs[ix], ys[iy]), (xs[ix+1], ys[iy]), (xs[ix+1], ys[iy+1]), (xs[ix], ys[iy+1])).
void visit_filled_band(const RegularGrid& grid, double lo, double hi,
                       const std::function<void(std::size_t ix, std::size_t iy)>& cell,
                       const std::function<void(const Point2* corners, std::size_t count)>& piece);

// The bands between consecutive `levels` (ascending) in one pass over the grid: each cell is
// looked at once and handed, for every band it reaches, to `cell` when it lies wholly in that
// band or clipped to `piece` otherwise, with the band's index (band i lies between levels[i]
// and levels[i + 1]) and the interpolated value at each corner (a corner where the band's
// edge cut the cell has the level's value exactly). The pieces of one band are those
// visit_filled_band gives, in the same order; the bands come interleaved, cell by cell.
void visit_filled_bands(
    const RegularGrid& grid, const std::vector<double>& levels,
    const std::function<void(std::size_t ix, std::size_t iy, std::size_t band)>& cell,
    const std::function<void(const Point2* corners, const double* values, std::size_t count, std::size_t band)>& piece);

// The band (numbered as visit_filled_bands numbers them) at the points of a width × height raster
// over the grid's extent, row by row from the grid's first row: the point of column i and row j
// lies at x = xs.front() + (i + 0.5) / width · (xs.back() - xs.front()), y likewise. The value at
// a point is the grid's taken linearly over the cell's two triangles, as the bands' pieces are
// cut, so a point lies in the band of the piece that covers it. A point in a cell with a blank
// corner, or whose value lies outside the levels, gets -1.
std::vector<std::int16_t> band_raster(const RegularGrid& grid, const std::vector<double>& levels, int width,
                                      int height);

// The point at `fraction` (0..1) of the way along a line, by arc length.
Point2 point_along(const Polyline& line, double fraction);

// Where an inline label of a contour line goes by default: the point halfway along the line.
Point2 label_position(const Polyline& line);

// printf-style text of one value ("%1.0f", "%1.1f", "%1.3f").
std::string format_value(const std::string& printf_format, double value);

// Labels keep the chart's plain format when the largest grid value is above 10 and show
// three decimals otherwise (chromaticity maps).
std::string three_decimal_rule(double largest_grid_value, const std::string& plain_format);

}  // namespace q58::foundations
