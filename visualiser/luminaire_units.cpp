/*
 * Turns the codes and lengths of an IES file's luminaire data into words and metres. Each code is
 * first reduced to a whole number by whole_code, so an integer 1, a double 1.0 or any other value
 * equal to 1 picks the same case. A value that is not a whole number falls to the switch's
 * default. The unit code is the lamp_info entry at lamp_info::unit. length_in_metres scales a
 * length by metres_per_unit of that code and rounds it, and length_display builds its text from
 * the file's own value, adding converted metres only when the unit is feet.
 */
#include "visualiser/luminaire_units.hpp"

#include <cmath>

#include "foundations/formats/number_text.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

namespace {

// The whole number a code holds ("1", 1, 1.0); none for anything else.
std::optional<std::int64_t> whole_code(const fnd::LampValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    // A double counts only when it is finite and has no fractional part, and the 1e9 bound keeps
    // the cast to int64 in range, so 2.5, NaN or 1e12 give none.
    if (const auto* d = std::get_if<double>(&v))
        if (std::isfinite(*d) && *d == std::trunc(*d) && std::fabs(*d) < 1e9) return static_cast<std::int64_t>(*d);
    return std::nullopt;
}

// Any finite number counts, fractional or not, with an integer widened to double; a text or a
// non-finite double gives none.
std::optional<double> numeric_lamp_value(const fnd::LampValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v))
        if (std::isfinite(*d)) return *d;
    return std::nullopt;
}

std::string unknown_code_text(const fnd::LampValue& v) { return fnd::lamp_value_text(v) + " (unknown)"; }

// The unit-type entry of the luminaire data, or an empty text when the list is too short;
// whole_code gives none for that text, so the unit counts as unknown.
const fnd::LampValue& unit_value(const fnd::LampInfoList& info) {
    static const fnd::LampValue none = std::string();
    return fnd::lamp_info::unit < info.size() ? info[fnd::lamp_info::unit].value : none;
}

}  // namespace

std::string photometric_type_text(const fnd::LampValue& code) {
    // A code that is not a whole number becomes 0, which matches no case and so ends in the
    // default text with the code as read.
    switch (whole_code(code).value_or(0)) {
        case 1:
            return "type C";
        case 2:
            return "type B";
        case 3:
            return "type A";
        default:
            return unknown_code_text(code);
    }
}

std::string unit_type_text(const fnd::LampValue& code) {
    switch (whole_code(code).value_or(0)) {
        case 1:
            return "feet";
        case 2:
            return "metres";
        default:
            return unknown_code_text(code);
    }
}

std::string length_unit_symbol(const fnd::LampValue& code) {
    switch (whole_code(code).value_or(0)) {
        case 1:
            return "ft";
        case 2:
            return "m";
        default:
            // Here the code is shown as read, so 3 gives "unit code 3" and a text code gives its
            // text.
            return "unit code " + fnd::lamp_value_text(code);
    }
}

std::optional<double> metres_per_unit(const fnd::LampValue& code) {
    switch (whole_code(code).value_or(0)) {
        case 1:
            return kMetresPerFoot;
        case 2:
            return 1.0;
        default:
            return std::nullopt;
    }
}

std::optional<double> length_in_metres(const fnd::LampInfoList& info, std::size_t index) {
    if (index >= info.size()) return std::nullopt;
    const auto value = numeric_lamp_value(info[index].value);
    const auto scale = metres_per_unit(unit_value(info));
    // Either part missing makes the length unknown, for example a text dimension or unit code 3.
    if (!value || !scale) return std::nullopt;
    // 1 ft is 0.3048 m exactly: six decimals keep every length of a file to the micrometre.
    return fnd::round_half_even(*value * *scale, 6);
}

std::string length_display(const fnd::LampInfoList& info, std::size_t index) {
    if (index >= info.size()) return {};
    const fnd::LampValue& value = info[index].value;
    const fnd::LampValue& unit = unit_value(info);
    const std::string as_read = fnd::lamp_value_text(value);
    const auto scale = metres_per_unit(unit);
    const auto number = numeric_lamp_value(value);
    // A length in metres is returned exactly as written, so "0.60" stays "0.60" rather than being
    // reformatted.
    if ((scale && *scale == 1.0) || (number && *number == 0.0)) return as_read;  // 0 is 0 in any unit
    const auto metres = length_in_metres(info, index);
    // Reached for an unknown unit or for a feet value that is not a number, for example "1.5 (unit
    // code 3)".
    if (!metres) return as_read + " (" + length_unit_symbol(unit) + ")";
    // Only feet get here, so 2.0 ft gives 2.0 × 0.3048 = 0.6096 and the text "0.6096 (2.0 ft)".
    return fnd::repr(*metres) + " (" + as_read + " ft)";
}

}  // namespace q58::visualiser
