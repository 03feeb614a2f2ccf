#pragma once
// JSON text whose bytes matter: a writer that lays a value out exactly as the program's
// configuration files are laid out (4-space indent, ": " between key and value, every
// non-ASCII character as a \u escape, NaN and Infinity as bare words, no final newline), and
// a reader that takes those files back, bare NaN and Infinity included.
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace q58::foundations {

class JsonTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `value` with `indent` spaces per level (members one per line) or, with a negative
// indent, on one line with ", " and ": " between members. Object members keep their order.
// Floats are written in their shortest round-trip form ("350.0", "1e-05"), not-a-number as
// NaN and infinities as Infinity / -Infinity.
std::string json_text(const nlohmann::ordered_json& value, int indent = 4);

// The JSON string literal of `text` (UTF-8), quotes included: ", \ and control characters
// escaped, every character outside printable ASCII as \uXXXX (surrogate pairs above U+FFFF).
std::string json_string_literal(std::string_view text);

// Parses one JSON value (surrounding white space allowed). Accepts the bare words NaN,
// Infinity and -Infinity as numbers; a repeated key keeps its first place and its last value.
// Throws JsonTextError naming the line and column of the first fault.
nlohmann::ordered_json parse_json_text(std::string_view text);

}  // namespace q58::foundations
