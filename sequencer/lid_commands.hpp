#pragma once
// What the LID run's states share in talking to the goniometer.
#include <cmath>
#include <string>

#include "goniometer/goniometer_driver.hpp"

namespace q58::sequencer::lid {

// A setting as a command number: a whole value is sent as an integer ("speed1 5", "L 15").
inline goniometer::CommandNumber num(double v) {
    if (std::fabs(v) < 1e9 && v == std::floor(v)) return goniometer::CommandNumber(static_cast<int>(v));
    return goniometer::CommandNumber(v);
}

// A value as a whole number's text ("98" for the guard's 98.0).
inline std::string whole_text(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

// Positions that a wait or an arrival accepts as reached: the controller reports to the
// hundredth and may stop a hair short of a target.
inline constexpr double kAt = 0.05;

}  // namespace q58::sequencer::lid
