#pragma once
// Delaunay triangulation of scattered 2-D points by a radial sweep: the points are taken in
// order of their distance from a seed triangle, each is joined to the hull edges it sees, and
// edges are flipped until every triangle's circumcircle is empty. About O(n log n), a few
// milliseconds for the 14,400 cells of an illuminance plane.
#include <array>
#include <span>
#include <vector>

namespace q58::foundations {

struct SweepTriangulation {
    std::vector<std::array<int, 3>> triangles;  // counter-clockwise, indices into x and y
    std::vector<int> hull;                      // the hull's vertices, counter-clockwise
};

// Repeated points are used once. No triangles when there is no seed triangle (fewer than three
// distinct points, or all on one line).
SweepTriangulation sweep_delaunay(std::span<const double> x, std::span<const double> y);

// True when the hull is convex and the triangles are counter-clockwise, not degenerate and
// cover it exactly once (their areas add up to its area): the check that rounding did not
// spoil the sweep.
bool covers_hull(std::span<const double> x, std::span<const double> y, const SweepTriangulation& t);

}  // namespace q58::foundations
