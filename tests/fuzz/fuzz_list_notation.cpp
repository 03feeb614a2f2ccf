// List notation: any text parses to a value or NotationError; a parsed value is written and
// read back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundations/formats/list_notation.hpp"

using namespace q58::foundations;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    NotationValue v;
    try {
        v = parse_notation(text);
    } catch (const NotationError&) {
        return 0;
    }
    const std::string written = to_notation(v);
    if (to_notation(parse_notation(written)) != written) std::abort();
    try {
        (void)to_doubles(v);
    } catch (const NotationError&) {
    }
    return 0;
}
