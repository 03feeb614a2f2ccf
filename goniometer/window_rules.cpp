/*
 * Rules the goniometer window applies to status and typed text. Per-axis lookups map C, γ and Z
 * onto the driver's _3, _1 and _2 fields. Other functions decide whether to accept or keep typed
 * targets and speeds, refuse γ moves beyond the encoder guard or a custom zero out of range, and
 * compute the run-hour bar and label. Only move_axis acts on the driver; the rest read a
 * GoniometerStatus or plain values and return a result.
 */
#include "goniometer/window_rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"
#include "goniometer/goniometer_driver.hpp"

namespace q58::goniometer {

namespace {

// γ custom targets are bounded at ±93 whatever min_y and max_y say. A custom zero needs γ within
// ±3 and C in [-110, 10).
constexpr double kGammaCustomLimit = 93.0;
constexpr double kGammaZeroLimit = 3.0;
constexpr double kCZeroLow = -110.0, kCZeroHigh = 10.0;

}  // namespace

double global_position(const GoniometerStatus& s, int axis) {
    switch (axis) {
        case kAxisC:
            return s.position_3_wzg_kran;
        case kAxisGamma:
            return s.position_1_wzg_kran;
        default:
            return s.position_2_wzg_kran;
    }
}

double custom_position(const GoniometerStatus& s, int axis) {
    switch (axis) {
        case kAxisC:
            return s.position_3_custom;
        case kAxisGamma:
            return s.position_1_custom;
        default:
            return s.position_2_custom;
    }
}

Range global_entry_range(const GoniometerStatus& s, int axis) {
    switch (axis) {
        case kAxisC:
            return {s.min_C, s.max_C};
        case kAxisGamma:
            return {s.min_y, s.max_y};
        default:
            return {s.min_bench, s.max_bench};
    }
}

// Shifts the axis's global range by the offset between its global and custom positions. Example: C
// range [-120, 20], global 30, custom 10 gives an offset of 20, so custom targets may run from
// -140 to 0.
Range custom_target_range(const GoniometerStatus& s, int axis) {
    const Range global =
        axis == kAxisGamma ? Range{-kGammaCustomLimit, kGammaCustomLimit} : global_entry_range(s, axis);
    const double o = global_position(s, axis) - custom_position(s, axis);
    return {global.lo - o, global.hi - o};
}

// An unparsable or out-of-range entry returns false with the value in force, so the entry can fall
// back to it.
TargetDecision decide_target(std::string_view text, double value_in_force, const Range& range) {
    const auto v = foundations::parse_decimal(text);
    if (v && range.contains(*v)) return {true, *v};
    return {false, value_in_force};
}

// Both bounds are exclusive: 0.1 and 100 are refused.
TargetDecision decide_speed(std::string_view text, double value_in_force) {
    const auto v = foundations::parse_decimal(text);
    if (v && *v > 0.1 && *v < 100.0) return {true, *v};
    return {false, value_in_force};
}

std::optional<double> lid_speed(std::string_view text) {
    const auto v = foundations::parse_decimal(text);
    if (v && std::isfinite(*v) && *v > 0) return v;
    return std::nullopt;
}

// Past the guard, only moves back toward zero pass. Above +guard, positive steps are refused;
// below -guard, negative ones are. A zero step always passes.
bool gamma_move_refused(double encoder, double step) {
    return (encoder > kEncoderGuard && step > 0) || (encoder < -kEncoderGuard && step < 0);
}

// Returns false only for a refused γ move; C and Z always send.
bool move_axis(new_goniometr& driver, int axis, CommandNumber step) {
    if (axis == kAxisGamma && gamma_move_refused(driver.status.position_1_enkoder, step.value)) return false;
    switch (axis) {
        case kAxisC:
            driver.obrot_w_pion(step);
            break;
        case kAxisGamma:
            driver.obrot_w_poziom(step);
            break;
        default:
            driver.przesuniecie_w_poziom(step);
            break;
    }
    return true;
}

// The negated checks also refuse NaN positions. C's upper bound is exclusive: -110 passes and 10
// is refused.
std::optional<std::string> custom_zero_refusal(const GoniometerStatus& s) {
    const double gamma = s.position_1_wzg_kran;
    const double c = s.position_3_wzg_kran;
    if (!(gamma >= -kGammaZeroLimit && gamma <= kGammaZeroLimit)) {
        return "Not possible due to exceeding the adjustment range for the y-axis.";
    }
    if (!(c >= kCZeroLow && c < kCZeroHigh))
        return "Not possible due to exceeding the adjustment range for the C-axis.";
    return std::nullopt;
}

bool gamma_custom_warning(const GoniometerStatus& s) {
    return std::abs(s.position_1_wzg_kran.load()) > kGammaZeroLimit;
}

bool c_custom_warning(const GoniometerStatus& s) {
    const double c = s.position_3_wzg_kran;
    return c > kCZeroHigh || c < kCZeroLow;
}

// A keypad-bound entry never follows the driver. Otherwise it follows when it is unfocused, has
// never been touched, or was last touched longer ago than kEntryHold.
bool entry_follows_driver(bool keypad_bound, bool has_focus, std::chrono::steady_clock::time_point now,
                          std::optional<std::chrono::steady_clock::time_point> last_touch) {
    if (keypad_bound) return false;
    return !has_focus || !last_touch || now - *last_touch > kEntryHold;
}

// Zero, negative and NaN hours give 0, and the result is capped at 1, so hours beyond
// kFullRunHours show a full bar.
double run_hours_fraction(double hours) {
    if (!(hours > 0)) return 0.0;
    return std::min(1.0, hours / kFullRunHours);
}

// Whole hours, truncated toward zero: 12.9 shows 12, and NaN or infinity shows 0.
std::string run_hours_label(const std::string& prefix, double hours) {
    const double whole = std::isfinite(hours) ? std::trunc(hours) : 0.0;
    return prefix + foundations::repr(static_cast<std::int64_t>(whole));
}

std::string value_text(double v) { return foundations::repr(v); }

}  // namespace q58::goniometer
