/*
 * Converts between tristimulus XYZ and the chromaticity coordinates xy, CIE 1960 uv and CIE 1976
 * u'v'. The uv and u'v' forms share one denominator and differ only by v' = 1.5·v, so the uv
 * routes back to xy pass through u'v'. XYZ_to_xy and normalise_XYZ_to_Y return zeros for a zero
 * divisor, while xyY_to_XYZ throws.
 */
#include "colorimetry/chromaticity.hpp"

#include "colorimetry/console.hpp"
#include "colorimetry/errors.hpp"

namespace q58::colorimetry {

Point XYZ_to_xy(double X, double Y, double Z, bool printing) {
    const double s = X + Y + Z;
    if (s == 0) {
        if (printing) say("It's not possible to calculate xy, because X+Y+Z=0. Setting x=0, y=0.");
        return {0.0, 0.0};
    }
    return {X / s, Y / s};
}

Point xy_to_uv(double x, double y) {
    // Example: x = 0.3127, y = 0.3290 gives d = −0.6254 + 3.948 + 3 = 6.3226, so u ≈ 0.1978 and v
    // ≈ 0.3122.
    const double d = -2 * x + 12 * y + 3;
    return {4 * x / d, 6 * y / d};
}

Point xy_to_upvp(double x, double y) {
    const double d = -2 * x + 12 * y + 3;
    return {4 * x / d, 9 * y / d};
}

Point upvp_to_xy(double up, double vp) {
    // Inverse of xy_to_upvp: u' = 0.1978, v' = 0.4683 gives e ≈ 5.694, so x ≈ 0.3127 and y ≈
    // 0.3290.
    const double e = 6 * up - 16 * vp + 12;
    return {9 * up / e, 4 * vp / e};
}

Point upvp_to_uv(double up, double vp) { return {up, vp * 2 / 3}; }

Point uv_to_upvp(double u, double v) { return {u, v * 3 / 2}; }

Point uv_to_xy(double u, double v) {
    auto [up, vp] = uv_to_upvp(u, v);
    return upvp_to_xy(up, vp);
}

// Returns only the xy pair, the same result as uv_to_xy.
Point uv_to_xyY(double u, double v) { return uv_to_xy(u, v); }

Point XYZ_to_uv(double X, double Y, double Z) {
    auto [x, y] = XYZ_to_xy(X, Y, Z);
    return xy_to_uv(x, y);
}

XYZ xyY_to_XYZ(double x, double y, double Y) {
    if (y == 0) throw ColorimetryError("xyY_to_XYZ: y = 0 (division by zero)");
    return {x * Y / y, Y, (1 - x - y) * Y / y};
}

XYZ normalise_XYZ_to_Y(double X, double Y, double Z) {
    if (Y == 0) return {0, 0, 0};
    // Keeps the ratios while making Y equal to 100; for example, (50, 25, 10) becomes (200, 100,
    // 40).
    return {100 * X / Y, 100.0, 100 * Z / Y};
}

std::array<double, 3> XYZ_to_RGB(double X, double Y, double Z, const Matrix3& m) {
    std::array<double, 3> out{};
    // Each output is the dot product of matrix row r with (X, Y, Z), so the matrix is read row by
    // row.
    for (std::size_t r = 0; r < 3; ++r) out[r] = m[r][0] * X + m[r][1] * Y + m[r][2] * Z;
    return out;
}

}  // namespace q58::colorimetry
