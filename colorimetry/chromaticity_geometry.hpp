#pragma once
// Lines and the spectral-locus polygon on the chromaticity diagram.
#include "colorimetry/colour_types.hpp"

namespace q58::colorimetry {

// (a, b) of y = a·x + b; throws ColorimetryError for equal abscissas.
Point two_points_to_line(Point p1, Point p2);
double linear_interpolation_of_points(double x1, double x2, double y1, double y2, double x);
bool is_point_over_the_line(double xp, double yp, double a, double b);
// Inside the CIE 1931 spectral-locus polygon (even–odd rule).
bool point_in_gamut(double x, double y);

}  // namespace q58::colorimetry
