/*
 * Opens a .gdtf zip archive with libzip, finds description.xml, unpacks it into memory under a
 * byte limit and parses it with pugixml into a GdtfFixture. The anonymous Reader holds the source
 * name, so every GdtfError it raises begins with it. fixture() walks GDTF/FixtureType, its
 * DMXModes and their DMXChannels, and channel() reduces each DMXChannel to its offsets, default
 * and first ChannelFunction. All numbers pass through trim, whole_number and real_number, which
 * allow surrounding whitespace and one leading plus sign but reject any other extra text.
 */
#include "sequencer/gdtf_reader.hpp"

#include <zip.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <pugixml.hpp>

namespace q58::sequencer {

namespace {

constexpr const char* kDescription = "description.xml";

// Strips only space, tab, CR and LF at both ends; any other whitespace stays and makes the number
// parsers fail.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// from_chars takes no leading '+', so one is removed first. The trimmed text must be consumed
// whole, so "12x", an empty string or a value outside int64 gives nullopt.
std::optional<std::int64_t> whole_number(std::string_view s) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Same rules as whole_number; "inf" and "nan" parse under from_chars but are refused by the
// isfinite test.
std::optional<double> real_number(std::string_view s) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

class Reader {
public:
    explicit Reader(std::string source) : source_(std::move(source)) {}

    [[noreturn]] void fail(const std::string& what) const { throw GdtfError(source_ + ": " + what); }

    // An absent attribute and the text "None" both give nullopt. A malformed value is thrown again
    // with the element and attribute names, and fail() puts the source first: "x.gdtf: DMXChannel
    // Default: not a DMX value: ...".
    std::optional<std::int64_t> dmx_value(const pugi::xml_node& node, const char* attr) const {
        const pugi::xml_attribute a = node.attribute(attr);
        if (!a) return std::nullopt;
        try {
            return parse_dmx_value(a.value());
        } catch (const GdtfError& e) {
            fail(std::string(node.name()) + " " + attr + ": " + e.what());
        }
    }

    // An absent attribute gives the fallback; a present one that is not a finite number is always
    // an error, never the fallback.
    double real(const pugi::xml_node& node, const char* attr, double fallback) const {
        const pugi::xml_attribute a = node.attribute(attr);
        if (!a) return fallback;
        const auto v = real_number(a.value());
        if (!v) fail(std::string(node.name()) + " " + attr + " is not a number: \"" + a.value() + "\"");
        return *v;
    }

    // An empty Offset or "None" gives an empty list. Items are split at commas and each must be a
    // whole number 1..512, so an empty item ("1,,2" or a trailing comma) fails. Trace for "1,2":
    // from 0, comma 1, push 1; from 2, find gives npos clamped to 3, push 2; from 4 exceeds 3 and
    // ends.
    std::vector<int> offsets(const pugi::xml_node& channel) const {
        std::vector<int> out;
        const std::string_view text = trim(channel.attribute("Offset").value());
        if (text.empty() || text == "None") return out;
        std::size_t from = 0;
        while (from <= text.size()) {
            const std::size_t comma = std::min(text.find(',', from), text.size());
            const auto v = whole_number(text.substr(from, comma - from));
            if (!v || *v < 1 || *v > 512)
                fail("DMXChannel Offset is not a list of slots 1..512: \"" + std::string(text) + "\"");
            out.push_back(static_cast<int>(*v));
            from = comma + 1;
        }
        return out;
    }

    // Without a Name attribute the channel is named Geometry + "_" + the Attribute of its first
    // LogicalChannel. With no LogicalChannel, pugixml returns an empty node whose attributes read
    // as "", which gives a name such as "Head_". PhysicalFrom and PhysicalTo default to 0 and 1
    // when absent.
    GdtfChannel channel(const pugi::xml_node& node) const {
        GdtfChannel ch;
        ch.offsets = offsets(node);
        ch.default_value = dmx_value(node, "Default");
        const pugi::xml_node logical = node.child("LogicalChannel");
        if (const pugi::xml_attribute name = node.attribute("Name")) {
            ch.name = name.value();
        } else {
            ch.name = std::string(node.attribute("Geometry").value()) + "_" + logical.attribute("Attribute").value();
        }
        if (const pugi::xml_node fn = logical.child("ChannelFunction")) {
            GdtfChannelFunction f;
            // The function's name falls back to its Attribute when it has no Name.
            f.name = fn.attribute("Name") ? fn.attribute("Name").value() : fn.attribute("Attribute").value();
            f.physical_from = real(fn, "PhysicalFrom", 0.0);
            f.physical_to = real(fn, "PhysicalTo", 1.0);
            f.default_value = dmx_value(fn, "Default");
            ch.function = std::move(f);
        }
        return ch;
    }

    GdtfFixture fixture(std::string_view xml) const {
        pugi::xml_document doc;
        // The default options leave a DOCTYPE unparsed and expand only XML's own character
        // references, so entities declared by the file stay literal text.
        const pugi::xml_parse_result parsed =
            doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
        if (!parsed) {
            fail(std::string("malformed XML (") + parsed.description() + " at byte " + std::to_string(parsed.offset) +
                 ")");
        }
        // Only the first GDTF root element and its first FixtureType are read; other ones are
        // ignored.
        const pugi::xml_node type = doc.child("GDTF").child("FixtureType");
        if (!type) fail("no GDTF FixtureType element");
        GdtfFixture out;
        out.name = type.attribute("Name").value();
        for (const pugi::xml_node mode : type.child("DMXModes").children("DMXMode")) {
            GdtfMode m;
            m.name = mode.attribute("Name").value();
            for (const pugi::xml_node ch : mode.child("DMXChannels").children("DMXChannel")) {
                m.channels.push_back(channel(ch));
            }
            out.modes.push_back(std::move(m));
        }
        // Refusing a fixture without modes means every returned GdtfFixture has at least one mode.
        if (out.modes.empty()) fail("the fixture has no DMX mode");
        return out;
    }

private:
    std::string source_;
};

// zip_discard closes the read-only archive without writing anything back to it.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Turns the libzip error code that zip_open reports into its message text.
std::string zip_error_text(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return text;
}

}  // namespace

// The number before the slash is returned unscaled; the byte count after it is only checked to lie
// in 1..4. "32768/2" gives 32768 and "128" gives 128, while "5/0", "-1/1" and "" throw.
std::optional<std::int64_t> parse_dmx_value(std::string_view text) {
    text = trim(text);
    if (text == "None") return std::nullopt;
    const std::size_t slash = text.find('/');
    const auto value = whole_number(text.substr(0, slash));
    bool ok = value.has_value() && *value >= 0;
    if (ok && slash != std::string_view::npos) {
        const auto bytes = whole_number(text.substr(slash + 1));
        ok = bytes && *bytes >= 1 && *bytes <= 4;
    }
    if (!ok) throw GdtfError("not a DMX value: \"" + std::string(text) + "\"");
    return value;
}

GdtfFixture parse_gdtf_description(std::string_view xml, const std::string& source) {
    return Reader(source).fixture(xml);
}

GdtfFixture read_gdtf_file(const std::filesystem::path& path, std::size_t max_description_bytes) {
    const std::string name = path.string();
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(name.c_str(), ZIP_RDONLY, &code));
    if (!archive) throw GdtfError(name + ": not a readable GDTF archive (" + zip_error_text(code) + ")");
    // The exact member name is tried first and a case-insensitive match only after it.
    zip_int64_t index = zip_name_locate(archive.get(), kDescription, 0);
    if (index < 0) index = zip_name_locate(archive.get(), kDescription, ZIP_FL_NOCASE);
    if (index < 0) throw GdtfError(name + ": the archive holds no description.xml");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0)
        throw GdtfError(name + ": cannot read description.xml (" + zip_strerror(archive.get()) + ")");
    const std::string too_large =
        name + ": description.xml unpacks to more than " + std::to_string(max_description_bytes) + " bytes";
    // This early check applies only when the stat actually reports a size.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > max_description_bytes) throw GdtfError(too_large);
    // Declared after the archive, so it is destroyed first: the member is closed before the
    // archive is discarded.
    std::unique_ptr<zip_file_t, ZipFileCloser> member(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!member) throw GdtfError(name + ": cannot open description.xml (" + zip_strerror(archive.get()) + ")");
    // The size in the archive's directory is the writer's claim; the bytes actually unpacked
    // are counted too.
    std::string xml;
    char buf[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(member.get(), buf, sizeof buf);
        if (got < 0) {
            throw GdtfError(name + ": description.xml is damaged (" + zip_file_strerror(member.get()) + ")");
        }
        if (got == 0) break;
        // The total is checked before each append, so a member that unpacks beyond its stated size
        // still stops at the limit. With the 16 MiB default, a chunk that would take the text past
        // 16 MiB throws and is not kept.
        if (xml.size() + static_cast<std::size_t>(got) > max_description_bytes) throw GdtfError(too_large);
        xml.append(buf, static_cast<std::size_t>(got));
    }
    return parse_gdtf_description(xml, name);
}

}  // namespace q58::sequencer
