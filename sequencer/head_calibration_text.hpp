#pragma once
// Number texts of the head calibration's messages and rows.
#include <cmath>
#include <cstdint>
#include <string>

#include "foundations/formats/number_text.hpp"

namespace q58::sequencer::calibration_text {

// A whole-number angle of a 1° scan: "-3", "15".
inline std::string whole_text(double v) { return foundations::repr(static_cast<std::int64_t>(std::llround(v))); }

// The settle time: held as the whole number 1 until a search picks a fraction, so 1 shows as
// "1", a fraction in its shortest form or to `decimals` places.
inline std::string step_text(double t, int decimals = -1) {
    if (t == std::floor(t) && std::abs(t) < 1e15) return whole_text(t);
    return decimals < 0 ? foundations::repr(t) : foundations::rounded_text(t, decimals);
}

// A number field of the scale and spot rows: one blank, then the shortest form.
inline std::string field(double v) { return " " + foundations::repr(v); }

// A 16-bit position as a percentage of 65536, to `decimals` places.
inline std::string percent_text(double position, int decimals) {
    return foundations::rounded_text(position / 65536.0 * 100, decimals);
}

// The same as a field of the scale and spot rows.
inline std::string percent_field(double position, int decimals) { return " " + percent_text(position, decimals); }

}  // namespace q58::sequencer::calibration_text
