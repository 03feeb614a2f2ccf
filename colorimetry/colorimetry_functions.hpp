#pragma once
// Stateless colorimetric functions, one header per quantity:
//   spectral_grid          the legal wavelength grid and grid selections of the 1 nm tables
//   tristimulus            XYZ of a spectrum, and xyY / CIELAB straight from a spectrum
//   chromaticity           xy, uv, u'v' conversions
//   cielab                 CIELAB and colour differences
//   dominant_wavelength    dominant and complementary wavelength
//   reference_spectra      Planck and CIE daylight spectra, colour temperature conversions
//   chromaticity_geometry  lines and the spectral-locus polygon
//   spectrum_utilities     test spectra, spectrum checks, display and comparison helpers
//   colour_types           the value types they share
//
// A bad input is reported by one console line and an empty, false or zero result; only the
// faults named at each function throw (ColorimetryError, or std::out_of_range for a table
// shorter than its grid).
#include "colorimetry/chromaticity.hpp"
#include "colorimetry/chromaticity_geometry.hpp"
#include "colorimetry/cielab.hpp"
#include "colorimetry/colour_types.hpp"
#include "colorimetry/dominant_wavelength.hpp"
#include "colorimetry/errors.hpp"
#include "colorimetry/reference_spectra.hpp"
#include "colorimetry/spectral_grid.hpp"
#include "colorimetry/spectrum_utilities.hpp"
#include "colorimetry/table.hpp"
#include "colorimetry/tables.hpp"
#include "colorimetry/tristimulus.hpp"
