#pragma once
// Interpolation of values known at scattered points of a plane onto a regular grid:
// piecewise linear over a Delaunay triangulation, or C1-smooth Clough–Tocher cubic over the
// same triangulation. Grid points outside the convex hull of the points stay NaN (blank).
#include <array>
#include <span>
#include <stdexcept>
#include <vector>

namespace q58::foundations {

class TriangulationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Delaunay triangulation of 2-D points: a full rectangular lattice split cell by cell, other
// points by a radial sweep, and qhull where the sweep's result does not cover the hull
// exactly. Throws TriangulationError for fewer than three points or points on one line.
class Triangulation {
public:
    Triangulation(std::span<const double> x, std::span<const double> y);

    const std::vector<std::array<int, 3>>& triangles() const { return triangles_; }
    std::span<const double> x() const { return x_; }
    std::span<const double> y() const { return y_; }

private:
    bool triangulate_lattice();

    std::vector<double> x_, y_;
    std::vector<std::array<int, 3>> triangles_;
};

enum class Interpolation { Linear, CloughTocher };

// A regular grid: nx positions from min to max of x (both ends included), ny likewise for y;
// value(ix, iy) = values[iy * nx + ix], NaN outside the hull.
struct RegularGrid {
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<double> values;

    double value(std::size_t ix, std::size_t iy) const { return values[iy * xs.size() + ix]; }
    // Smallest and largest finite value (NaN, NaN when there is none).
    double min_value() const;
    double max_value() const;
};

inline constexpr int kChartGridSize = 300;

// Interpolates z at the points (x, y) onto an n × n grid spanning the points' bounding box.
RegularGrid interpolate_to_grid(std::span<const double> x, std::span<const double> y, std::span<const double> z,
                                Interpolation method, int n = kChartGridSize);

// Same, on an existing triangulation.
RegularGrid interpolate_to_grid(const Triangulation& tri, std::span<const double> z, Interpolation method,
                                int n = kChartGridSize);

}  // namespace q58::foundations
