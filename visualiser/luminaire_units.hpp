#pragma once
// What the codes and lengths of an IES file's luminaire data mean: the photometric type and the
// unit type as words, and the width, length and height in metres whatever unit the file gives
// them in (LM-63: unit type 1 feet, 2 metres).
#include <optional>
#include <string>

#include "foundations/formats/ies_file.hpp"

namespace q58::visualiser {

inline constexpr double kMetresPerFoot = 0.3048;

// "type C", "type B", "type A", or the code with "(unknown)".
std::string photometric_type_text(const foundations::LampValue& code);
// "feet", "metres", or the code with "(unknown)".
std::string unit_type_text(const foundations::LampValue& code);
// The unit's short name: "ft", "m", or "unit code 3" for a code that is neither.
std::string length_unit_symbol(const foundations::LampValue& code);
// Metres per unit of the file's lengths; none for a code that is neither feet nor metres.
std::optional<double> metres_per_unit(const foundations::LampValue& code);

// The luminaire length at `index` (x_dimension, y_dimension, z_dimension) in metres, rounded to
// the micrometre; none when it is no number or its unit is unknown.
std::optional<double> length_in_metres(const foundations::LampInfoList& lamp_info, std::size_t index);

// How the Fixture Info panel shows that length under its "[m]" label: the file's value when it is
// in metres; converted, with the file's value and unit beside it, when it is in feet ("0.6096
// (2.0 ft)"); the file's value with its unknown unit otherwise.
std::string length_display(const foundations::LampInfoList& lamp_info, std::size_t index);

}  // namespace q58::visualiser
