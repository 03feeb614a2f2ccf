#pragma once
// The goniometer window's rules that need no widget: which typed targets and speeds are
// accepted, where a new custom zero may be set, when an entry follows the driver again, and
// how run hours are shown. Axes in the window's order: 0 = C, 1 = γ, 2 = Z.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "goniometer/command_text.hpp"
#include "goniometer/goniometer_status.hpp"

namespace q58::goniometer {

class new_goniometr;

enum WindowAxis : int { kAxisC = 0, kAxisGamma = 1, kAxisZ = 2 };

struct Range {
    double lo = 0, hi = 0;
    bool contains(double v) const { return v >= lo && v <= hi; }  // false for NaN
    bool operator==(const Range&) const = default;
};

double global_position(const GoniometerStatus& s, int axis);
double custom_position(const GoniometerStatus& s, int axis);

// The global range of the global entry: C min_C..max_C, γ min_y..max_y, Z min_bench..max_bench.
Range global_entry_range(const GoniometerStatus& s, int axis);
// The custom targets whose end position lies within the axis' range (γ within -93..93):
// L − o .. U − o with o = global − custom position.
Range custom_target_range(const GoniometerStatus& s, int axis);

// A typed value against its range.
struct TargetDecision {
    bool accepted = false;
    double target = 0;  // the typed value, or the value in force when refused
};
TargetDecision decide_target(std::string_view text, double value_in_force, const Range& range);

// Typed speeds are accepted when 0.1 < v < 100.
TargetDecision decide_speed(std::string_view text, double value_in_force);

// The LID speed entries take any number above 0.
std::optional<double> lid_speed(std::string_view text);

// The γ encoder guard: beyond ±98° the window stops γ.
inline constexpr double kEncoderGuard = 98.0;
// Whether a γ move by `step` heads further out while the encoder reads beyond the guard
// (moves back in are always let through).
bool gamma_move_refused(double encoder, double step);

// The relative move of an axis with its driver operation (C "L", γ "M", Z "N"). A γ move
// further out while the encoder reads beyond the guard is refused: false, nothing sent.
bool move_axis(new_goniometr& driver, int axis, CommandNumber step);

// Why a new custom zero may not be set here, or nullopt: γ within -3..3, then C within
// -110 <= C < 10.
std::optional<std::string> custom_zero_refusal(const GoniometerStatus& s);
// The custom entries warn while the global position lies where no custom zero may be set.
bool gamma_custom_warning(const GoniometerStatus& s);
bool c_custom_warning(const GoniometerStatus& s);

// An entry is rewritten from the driver unless the operator is typing into it: the keypad is
// open on it, or it has the keyboard focus and was touched (focused, tapped, a key typed)
// within the hold. `last_touch` empty: the typed value was taken, and the entry follows the
// driver again at once.
inline constexpr std::chrono::seconds kEntryHold{15};
bool entry_follows_driver(bool keypad_bound, bool has_focus, std::chrono::steady_clock::time_point now,
                          std::optional<std::chrono::steady_clock::time_point> last_touch);

// Run hours: the bar is full at 30000 h; the label gives the whole hours.
inline constexpr double kFullRunHours = 30000.0;
double run_hours_fraction(double hours);
std::string run_hours_label(const std::string& prefix, double hours);

// The text an entry shows for a value it takes in ("0.0", "12.5").
std::string value_text(double v);

}  // namespace q58::goniometer
