#pragma once
// JSON text whose bytes matter: a writer that lays a value out exactly as the program's
// configuration files are laid out (4-space indent, ": " between key and value, every
// non-ASCII character as a \u escape or, for files written as UTF-8 text, as itself, NaN and
// Infinity as bare words, no final newline), and a reader that takes those files back, bare
// NaN and Infinity included.
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace q58::foundations {

class JsonTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How characters outside ASCII are written: as \uXXXX escapes, or as themselves in UTF-8.
enum class NonAscii { escape, raw };

// Writes `value` with `indent` spaces per level (members one per line) or, with a negative
// indent, on one line with ", " and ": " between members. Object members keep their order.
// Floats are written in their shortest round-trip form ("350.0", "1e-05"), not-a-number as
// NaN and infinities as Infinity / -Infinity.
std::string json_text(const nlohmann::ordered_json& value, int indent = 4, NonAscii non_ascii = NonAscii::escape);

// The JSON string literal of `text` (UTF-8), quotes included: ", \ and control characters
// escaped, every character outside printable ASCII as \uXXXX (surrogate pairs above U+FFFF),
// or, with NonAscii::raw, every character from DEL up as itself (an invalid UTF-8 sequence as
// U+FFFD).
std::string json_string_literal(std::string_view text, NonAscii non_ascii = NonAscii::escape);

// Parses one JSON value (surrounding white space allowed). Accepts the bare words NaN,
// Infinity and -Infinity as numbers; a repeated key keeps its first place and its last value.
// Throws JsonTextError naming the line and column of the first fault.
nlohmann::ordered_json parse_json_text(std::string_view text);

}  // namespace q58::foundations
