#pragma once
// IES TM-30-18 colour rendition of one light source: fidelity Rf, gamut Rg, the 99 sample
// fidelities and the 16 hue bins, with the source's chromaticity, CCT, Duv and LER.
#include "colorimetry/errors.hpp"
#include "colorimetry/table.hpp"
#include "colorimetry/tm30_host.hpp"
#include "colorimetry/tm30_result.hpp"

namespace q58::colorimetry {

// Why an evaluation stopped early; the console line naming it has been written.
enum class Tm30Status {
    ok,
    steps_wrong,       // (lambda2 - lambda1) / step is no whole number: "steps wrong"
    zero_division,     // sum(S * ybar10) of the spectrum is 0: "zerodivision"
    unsupported_grid,  // a whole number of steps, but not 380..780 nm at 1 nm
    no_cct,            // neither the isotherms nor the cubic approximation give a temperature
};

// Evaluates the rows of `SPD` whose wavelength lies on lambda1, lambda1 + step, ... lambda2
// and writes every field of `out`. On a status other than ok, `out` holds no usable result.
// Throws ColorimetryError when the spectrum does not give exactly one value per grid
// wavelength (401). Reusing `out` across calls makes an evaluation free of allocations apart
// from those of the reference-spectrum builders.
Tm30Status evaluate_TM30(const SPDTable& SPD, TM30Result& out, int lambda1 = 380, int lambda2 = 780, int step = 1);

// The hosts' evaluation: runs evaluate_TM30 and hands the result to `host` in its order of
// deliveries. After any failure, a thrown error included (which is passed on to the caller),
// the host is told to clear its results instead.
void calculate_TM(Tm30Host& host, const SPDTable& SPD, int lambda1 = 380, int lambda2 = 780, int step = 1);

}  // namespace q58::colorimetry
