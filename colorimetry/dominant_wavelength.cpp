/*
 * Finds the spectral-locus row whose direction from the white point makes the smallest angle with
 * the direction to (x, y), and reports that row's wavelength as dominant when their dot product is
 * positive, else as complementary.
 */
#include "colorimetry/dominant_wavelength.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "colorimetry/tables.hpp"

namespace q58::colorimetry {

DominantWavelengthResult find_dominant_wavelength(double x, double y, Point white_point) {
    const double dx = x - white_point.first, dy = y - white_point.second;
    const double dn = std::sqrt(dx * dx + dy * dy);
    std::optional<double> best_nm;
    double best_theta = std::numeric_limits<double>::infinity();
    bool dominant = true;
    for (std::size_t r = 0; r < cie_spectral.rows; ++r) {
        const double vx = cie_spectral(r, 1) - white_point.first, vy = cie_spectral(r, 2) - white_point.second;
        const double norms = dn * std::sqrt(vx * vx + vy * vy);
        // A zero norm (the sample or a locus row at the white point) has no angle; a sample on the
        // white point skips every row, leaving type "dominant" with no wavelength set.
        if (norms == 0) continue;
        const double dot = dx * vx + dy * vy;
        const double theta = std::acos(std::clamp(dot / norms, -1.0, 1.0));
        if (theta < best_theta) {
            best_nm = cie_spectral(r, 0);
            best_theta = theta;
            dominant = dot > 0;
        }
    }
    DominantWavelengthResult result;
    result.type = dominant ? "dominant" : "complementary";
    if (dominant)
        result.dominant_wavelength = best_nm;
    else
        result.complementary_wavelength = best_nm;
    return result;
}

}  // namespace q58::colorimetry
