#pragma once
// Chromaticity coordinates: xy, uv (CIE 1960), u'v' (CIE 1976), and tristimulus values from them.
#include <array>

#include "colorimetry/colour_types.hpp"

namespace q58::colorimetry {

Point XYZ_to_xy(double X, double Y, double Z, bool printing = false);
Point xy_to_uv(double x, double y);
Point xy_to_upvp(double x, double y);
Point upvp_to_xy(double up, double vp);
Point upvp_to_uv(double up, double vp);
Point uv_to_upvp(double u, double v);
Point uv_to_xy(double u, double v);
Point uv_to_xyY(double u, double v);
Point XYZ_to_uv(double X, double Y, double Z);
// Throws ColorimetryError for y = 0.
XYZ xyY_to_XYZ(double x, double y, double Y);
XYZ normalise_XYZ_to_Y(double X, double Y, double Z);
std::array<double, 3> XYZ_to_RGB(double X, double Y, double Z, const Matrix3& matrix);

}  // namespace q58::colorimetry
