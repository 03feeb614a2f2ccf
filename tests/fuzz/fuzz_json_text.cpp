// JSON layout files: any text parses or throws JsonTextError; what parses is written and read
// back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundations/formats/json_text.hpp"

using namespace q58::foundations;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::ordered_json v;
    try {
        v = parse_json_text(text);
    } catch (const JsonTextError&) {
        return 0;
    }
    for (int indent : {4, -1}) {
        const std::string written = json_text(v, indent);
        if (json_text(parse_json_text(written), indent) != written) std::abort();
    }
    return 0;
}
