#pragma once
// The lab's light sources shine as black bodies of their colour temperature. Their light reaches
// the spectrometer as spectral irradiance in the units of the program's calibrated spectra,
// mW/(m²·nm), whose illuminance is 0.683 lm/mW · Σ E(λ)·ȳ(λ) · 1 nm: a lab source of E lx reads
// E lx through the installed calibration.
#include <cmath>

namespace q58::virtual_lab {

// Planck's law at `nm` for `kelvin`, up to a constant factor (callers take ratios).
inline double planck(double nm, double kelvin) {
    const double l = nm * 1e-9;
    return 1.0 / (std::pow(l, 5) * (std::exp(1.4388e-2 / (l * kelvin)) - 1.0));
}

// The spectral irradiance at 560 nm, mW/(m²·nm), of a black body of `kelvin` that gives 1 lx,
// by the CIE 1931 ȳ over 360..830 nm.
double black_body_at_560_per_lx(double kelvin);

// The spectral irradiance, mW/(m²·nm), at `nm` of a black body of `kelvin` that gives `lx`.
double black_body_irradiance(double nm, double kelvin, double lx);

// The chromaticity x, y (CIE 1931 2°, 360..830 nm at 1 nm) of a black body of `kelvin`: the
// colour the lab's light of that temperature has.
struct Chromaticity {
    double x = 0, y = 0;
};
Chromaticity black_body_chromaticity(double kelvin);

}  // namespace q58::virtual_lab
