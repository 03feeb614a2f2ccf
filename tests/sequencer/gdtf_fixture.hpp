#pragma once
// Synthetic GDTF files for the tests: a description built from a few channel lines, zipped
// with libzip.
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace q58::sequencer::test {

struct ChannelSpec {
    ChannelSpec(std::string offsets, std::string function, double from = 0, double to = 1, std::string fn_default = "",
                std::string ch_default = "", std::string attribute = "Dimmer")
        : offsets(std::move(offsets)),
          function(std::move(function)),
          from(from),
          to(to),
          fn_default(std::move(fn_default)),
          ch_default(std::move(ch_default)),
          attribute(std::move(attribute)) {}
    std::string offsets;     // "1,2"; "" for a channel without DMX
    std::string function;    // first channel function's name
    double from, to;         // physical range
    std::string fn_default;  // "32768/2"; "" for none
    std::string ch_default;  // the channel's own Default; "" for none
    std::string attribute;
};

struct ModeSpec {
    std::string name;
    std::vector<ChannelSpec> channels;
};

inline std::string gdtf_description(const std::string& fixture, const std::vector<ModeSpec>& modes) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GDTF DataVersion=\"1.1\">\n<FixtureType Name=\"" +
                    fixture + "\" ShortName=\"\">\n<DMXModes>\n";
    for (const auto& m : modes) {
        x += "<DMXMode Name=\"" + m.name + "\" Geometry=\"Base\"><DMXChannels>\n";
        for (const auto& c : m.channels) {
            x += "<DMXChannel DMXBreak=\"1\" Offset=\"" + (c.offsets.empty() ? std::string("None") : c.offsets) +
                 "\" Geometry=\"Yoke\"";
            if (!c.ch_default.empty()) x += " Default=\"" + c.ch_default + "\"";
            x += "><LogicalChannel Attribute=\"" + c.attribute + "\"><ChannelFunction Name=\"" + c.function +
                 "\" Attribute=\"" + c.attribute + "\" PhysicalFrom=\"" + std::to_string(c.from) + "\" PhysicalTo=\"" +
                 std::to_string(c.to) + "\"";
            if (!c.fn_default.empty()) x += " Default=\"" + c.fn_default + "\"";
            x += "/></LogicalChannel></DMXChannel>\n";
        }
        x += "</DMXChannels></DMXMode>\n";
    }
    x += "</DMXModes>\n</FixtureType>\n</GDTF>\n";
    return x;
}

// Writes a zip holding the given members (name, content).
inline void write_zip(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string, std::string>>& members) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("zip_open failed");
    for (const auto& [name, content] : members) {
        void* copy = std::malloc(content.size() ? content.size() : 1);
        std::memcpy(copy, content.data(), content.size());
        zip_source_t* src = zip_source_buffer(z, copy, content.size(), 1);
        if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) < 0)
            throw std::runtime_error("zip add failed");
    }
    if (zip_close(z) != 0) throw std::runtime_error("zip_close failed");
}

inline void write_gdtf(const std::filesystem::path& path, const std::string& description) {
    write_zip(path, {{"description.xml", description}});
}

// A head with a 16-bit PAN (±270°) at offsets 1,2 and a 16-bit TILT (±115°) at 3,4, a dimmer
// and a one-byte "Pan/Tilt Speed" channel; a second mode with a one-byte PAN.
inline std::vector<ModeSpec> standard_modes() {
    return {
        {"Standard 6ch",
         {{"1,2", "Pan", -270, 270, "32768/2", "", "Pan"},
          {"3,4", "Tilt", -115, 115, "32895/2", "", "Tilt"},
          {"5", "Dimmer", 0, 1, "0/1", "", "Dimmer"},
          {"6", "Pan/Tilt Speed", -540, 540, "0/1", "", "PanTiltSpeed"}}},
        {"Basic 3ch",
         {{"1", "Pan", -270, 270, "128/1", "", "Pan"},
          {"2", "Tilt", -115, 115, "128/1", "", "Tilt"},
          {"3", "Dimmer", 0, 1, "255/1", "", "Dimmer"}}},
    };
}

}  // namespace q58::sequencer::test
