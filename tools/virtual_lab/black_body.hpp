#pragma once
// The lab's light sources shine as black bodies of their colour temperature.
#include <cmath>

namespace q58::virtual_lab {

// Planck's law at `nm` for `kelvin`, up to a constant factor (callers take ratios).
inline double planck(double nm, double kelvin) {
    const double l = nm * 1e-9;
    return 1.0 / (std::pow(l, 5) * (std::exp(1.4388e-2 / (l * kelvin)) - 1.0));
}

}  // namespace q58::virtual_lab
