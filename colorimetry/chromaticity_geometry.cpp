/*
 * Straight-line helpers in the chromaticity plane and a point-in-polygon test against the
 * tabulated spectral locus. two_points_to_line gives the slope and intercept that
 * linear_interpolation_of_points evaluates.
 */
#include "colorimetry/chromaticity_geometry.hpp"

#include <algorithm>

#include "colorimetry/errors.hpp"
#include "colorimetry/tables.hpp"

namespace q58::colorimetry {

Point two_points_to_line(Point p1, Point p2) {
    // A vertical line has no finite slope, so equal abscissas cannot give an (a, b) pair.
    if (p2.first == p1.first) throw ColorimetryError("two_points_to_line: equal abscissas (division by zero)");
    const double a = (p2.second - p1.second) / (p2.first - p1.first);
    return {a, p1.second - a * p1.first};
}

double linear_interpolation_of_points(double x1, double x2, double y1, double y2, double x) {
    auto [a, b] = two_points_to_line({x1, y1}, {x2, y2});
    return a * x + b;
}

// Strictly above: a point lying exactly on the line counts as not over it.
bool is_point_over_the_line(double xp, double yp, double a, double b) { return yp > a * xp + b; }

bool point_in_gamut(double x, double y) {
    const ConstTable& poly = SPECTRAL_LOCUS_POLYGON;
    bool inside = false;
    const std::size_t n = poly.rows;
    for (std::size_t i = 0; i < n; ++i) {
        const double px = poly(i, 0), py = poly(i, 1);
        // The modulo joins the last vertex back to the first, which closes the polygon.
        const double qx = poly((i + 1) % n, 0), qy = poly((i + 1) % n, 1);
        // A ray is cast towards +x. An edge counts when y lies in its half-open span, with the
        // lower end excluded and the upper end included, so a vertex shared by two edges is
        // counted only once.
        if (y > std::min(py, qy) && y <= std::max(py, qy) && x <= std::max(px, qx)) {
            if (px == qx) {
                inside = !inside;
            } else if (py != qy) {
                // Abscissa where the edge crosses the horizontal line through y; the point toggles
                // the state only if it lies left of that crossing or on it.
                const double x_cross = (y - py) * (qx - px) / (qy - py) + px;
                if (x <= x_cross) inside = !inside;
            }
        }
    }
    return inside;
}

}  // namespace q58::colorimetry
