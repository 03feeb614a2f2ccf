#pragma once
// The CIE illuminants the colour tests start from, on the 380-780 nm, 1 nm grid.
#include "colorimetry/colorimetry_functions.hpp"

namespace q58::colorimetry::test {

inline SPDTable d65() { return spd_from_table(STANDARD_ILLUMINANT_D65_380_780_1NM); }

}  // namespace q58::colorimetry::test
