#pragma once
// Reading a GDTF fixture file: a zip archive whose member "description.xml" describes the
// fixture. Only what the DMX head driver needs is kept: the fixture's name, its DMX modes and,
// per DMX channel, the byte offsets, the default and the first channel function of the first
// logical channel.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace q58::sequencer {

// The file cannot be used: not a zip, no description, malformed XML or values. The message
// names the file and the fault.
class GdtfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Largest unpacked description accepted; real descriptions stay far below it.
inline constexpr std::size_t kMaxGdtfDescriptionBytes = 16u << 20;

struct GdtfChannelFunction {
    std::string name;
    double physical_from = 0.0;
    double physical_to = 1.0;
    std::optional<std::int64_t> default_value;
};

struct GdtfChannel {
    std::string name;          // "Geometry_Attribute" unless the file names it
    std::vector<int> offsets;  // 1-based within the mode, coarse byte first; empty: no DMX
    std::optional<std::int64_t> default_value;
    std::optional<GdtfChannelFunction> function;  // first function of the first logical channel
};

struct GdtfMode {
    std::string name;
    std::vector<GdtfChannel> channels;  // in file order
};

struct GdtfFixture {
    std::string name;
    std::vector<GdtfMode> modes;  // at least one
};

// Parses the text of description.xml. Document type declarations are never processed, so no
// entity of the file's own (least of all an external one) is ever expanded.
GdtfFixture parse_gdtf_description(std::string_view xml, const std::string& source = "description.xml");

// Reads a .gdtf file whole before returning: nothing is half-read on error.
GdtfFixture read_gdtf_file(const std::filesystem::path& path,
                           std::size_t max_description_bytes = kMaxGdtfDescriptionBytes);

// The number of a GDTF DMX value ("32768/2", "255/1", or a bare "128"); nullopt for "None".
// Throws GdtfError for any other text.
std::optional<std::int64_t> parse_dmx_value(std::string_view text);

}  // namespace q58::sequencer
