#pragma once
// Dominant and complementary wavelength of a chromaticity.
#include <optional>
#include <string>

#include "colorimetry/colour_types.hpp"

namespace q58::colorimetry {

struct DominantWavelengthResult {
    std::optional<double> dominant_wavelength;
    std::optional<double> complementary_wavelength;
    std::string type;  // "dominant" or "complementary"
};

// The spectral-locus wavelength nearest in angle to the direction from the white point to (x, y):
// dominant when on the same side, complementary when opposite.
DominantWavelengthResult find_dominant_wavelength(double x, double y, Point white_point = {0.3127, 0.329});

}  // namespace q58::colorimetry
