// Reading GDTF files: the parts the head driver uses, refused files, the size cap and entities.
#include "sequencer/gdtf_reader.hpp"

#include <gtest/gtest.h>

#include "gdtf_fixture.hpp"
#include "test_support.hpp"

namespace q58::sequencer {
namespace {

using test::ChannelSpec;
using test::gdtf_description;
using test::write_gdtf;
using test::write_zip;

// The hand-written description checks which parts the reader takes: each DMX channel keeps only
// the first function of its first logical channel, so "Pan 2" and the "Other" logical channel
// leave no trace, and the channel and its function each keep their own Default.
TEST(GdtfReader, ReadsNameModesOffsetsDefaultsAndFirstFunction) {
    q58::test::TempDir dir;
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<GDTF DataVersion="1.0"><FixtureType Name="Głowa MH 5">
<DMXModes>
  <DMXMode Name="Extended">
    <DMXChannels>
      <DMXChannel Offset="1,2" Default="100/2" Geometry="Yoke">
        <LogicalChannel Attribute="Pan">
          <ChannelFunction Name="Pan" PhysicalFrom="-270.000000" PhysicalTo="270.000000" Default="32768/2"/>
          <ChannelFunction Name="Pan 2" PhysicalFrom="0" PhysicalTo="1" Default="7/2"/>
        </LogicalChannel>
        <LogicalChannel Attribute="Other"><ChannelFunction Name="Other"/></LogicalChannel>
      </DMXChannel>
      <DMXChannel Offset="None" Geometry="Head"><LogicalChannel Attribute="Virtual"/></DMXChannel>
      <DMXChannel Name="Shutter" Offset="3" Geometry="Head">
        <LogicalChannel Attribute="Shutter1"><ChannelFunction Attribute="Shutter1"/></LogicalChannel>
      </DMXChannel>
    </DMXChannels>
  </DMXMode>
  <DMXMode Name="Basic"><DMXChannels/></DMXMode>
</DMXModes></FixtureType></GDTF>)";
    write_gdtf(dir / "head.gdtf", xml);
    const GdtfFixture f = read_gdtf_file(dir / "head.gdtf");
    EXPECT_EQ(f.name, "Głowa MH 5");
    ASSERT_EQ(f.modes.size(), 2u);
    EXPECT_EQ(f.modes[0].name, "Extended");
    EXPECT_EQ(f.modes[1].name, "Basic");
    ASSERT_EQ(f.modes[0].channels.size(), 3u);
    const GdtfChannel& pan = f.modes[0].channels[0];
    // This channel has no Name, so it goes by its geometry and its logical channel's attribute
    // joined by an underscore: "Yoke" and "Pan" give "Yoke_Pan"; the shutter's own Name is kept as
    // it stands.
    EXPECT_EQ(pan.name, "Yoke_Pan");
    EXPECT_EQ(pan.offsets, (std::vector<int>{1, 2}));
    // The channel's own Default "100/2" reads as 100, apart from its function's "32768/2", which
    // reads as 32768 below.
    EXPECT_EQ(pan.default_value, 100);
    ASSERT_TRUE(pan.function);
    EXPECT_EQ(pan.function->name, "Pan");
    EXPECT_DOUBLE_EQ(pan.function->physical_from, -270);
    EXPECT_DOUBLE_EQ(pan.function->physical_to, 270);
    EXPECT_EQ(pan.function->default_value, 32768);
    // Offset="None" leaves the offsets empty, and a logical channel without any ChannelFunction
    // leaves no function.
    EXPECT_TRUE(f.modes[0].channels[1].offsets.empty());
    EXPECT_FALSE(f.modes[0].channels[1].function);
    const GdtfChannel& shutter = f.modes[0].channels[2];
    EXPECT_EQ(shutter.name, "Shutter");
    // A function without a name goes by its attribute; absent physical values are 0 and 1.
    EXPECT_EQ(shutter.function->name, "Shutter1");
    EXPECT_DOUBLE_EQ(shutter.function->physical_from, 0);
    EXPECT_DOUBLE_EQ(shutter.function->physical_to, 1);
    // A function without a Default gives an empty optional, not 0.
    EXPECT_FALSE(shutter.function->default_value);
}

// Each case writes its own bad.gdtf at one path, and the message must hold both that path and a
// phrase for the particular failure.
TEST(GdtfReader, RefusesBrokenFilesWithAMessageNamingThem) {
    q58::test::TempDir dir;
    const std::string good = gdtf_description("X", {{"M", {ChannelSpec{"1", "Dimmer"}}}});
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> members;  // empty: not a zip at all
        const char* message_part;
    };
    // Swaps the first occurrence of `from` in the good description; each case passes a `from` that
    // the generated text contains.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string x = good;
        x.replace(x.find(from), from.size(), to);
        return x;
    };
    // The cases go from the outside in: archive, member, XML, fixture type, modes, then single
    // attribute values, where an offset of 0 is refused like a non-number.
    const Case cases[] = {
        {"not a zip", {}, "not a readable GDTF archive"},
        {"no description", {{"thumbnail.png", "png"}}, "no description.xml"},
        {"malformed XML", {{"description.xml", "<GDTF><FixtureType>"}}, "malformed XML"},
        {"no fixture type", {{"description.xml", "<GDTF/>"}}, "no GDTF FixtureType"},
        {"no mode",
         {{"description.xml", "<GDTF><FixtureType Name=\"A\"><DMXModes/></FixtureType></GDTF>"}},
         "no DMX mode"},
        {"bad offset", {{"description.xml", replaced("Offset=\"1\"", "Offset=\"1,x\"")}}, "Offset"},
        {"offset 0", {{"description.xml", replaced("Offset=\"1\"", "Offset=\"0\"")}}, "Offset"},
        {"bad physical value",
         {{"description.xml", replaced("PhysicalFrom=\"", "PhysicalFrom=\"abc")}},
         "PhysicalFrom"},
        {"bad default",
         {{"description.xml", replaced("<ChannelFunction ", "<ChannelFunction Default=\"x/1\" ")}},
         "not a DMX value"},
    };
    for (const Case& c : cases) {
        const auto path = dir / "bad.gdtf";
        if (c.members.empty()) {
            // The text begins with the two letters a zip archive begins with, yet it is no
            // archive.
            q58::test::write_text(path, "PK this is not a zip archive");
        } else {
            write_zip(path, c.members);
        }
        try {
            read_gdtf_file(path);
            // Getting here means the broken file was read; the test fails and the loop goes on
            // with the next case.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const GdtfError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(path.string()), std::string::npos) << c.what << ": " << m;
            EXPECT_NE(m.find(c.message_part), std::string::npos) << c.what << ": " << m;
        }
    }
}

// The cap is on the description's unpacked bytes, not on the archive's size on disk.
TEST(GdtfReader, CapsTheUnpackedSizeOfTheDescription) {
    q58::test::TempDir dir;
    const std::string xml = gdtf_description("X", {{"M", {ChannelSpec{"1", "Dimmer"}}}});
    // A small archive that unpacks past the cap: the description padded with white space.
    write_gdtf(dir / "big.gdtf", xml + std::string(kMaxGdtfDescriptionBytes, ' '));
    // The inner catch checks the message and then rethrows, so that EXPECT_THROW still sees the
    // GdtfError.
    EXPECT_THROW(
        {
            try {
                read_gdtf_file(dir / "big.gdtf");
            } catch (const GdtfError& e) {
                EXPECT_NE(std::string(e.what()).find("unpacks to more than"), std::string::npos) << e.what();
                throw;
            }
        },
        GdtfError);
    // White space packs tightly, so an archive that unpacks past kMaxGdtfDescriptionBytes stays
    // under 200 000 bytes: only the unpacked size can have tripped the cap.
    EXPECT_LT(std::filesystem::file_size(dir / "big.gdtf"), 200'000u);
    // Within the cap the same description reads.
    write_gdtf(dir / "ok.gdtf", xml + std::string(1000, ' '));
    // The second argument sets the cap: the exact unpacked size reads and one byte less throws, so
    // a description of exactly the cap's size is allowed.
    EXPECT_EQ(read_gdtf_file(dir / "ok.gdtf", xml.size() + 1000).modes.size(), 1u);
    EXPECT_THROW(read_gdtf_file(dir / "ok.gdtf", xml.size() + 999), GdtfError);
}

// The external entity would pull in the secret file's text, and "b" would expand to a hundred A's;
// neither may reach the fixture's name.
TEST(GdtfReader, NeverExpandsEntitiesTheFileDeclares) {
    q58::test::TempDir dir;
    q58::test::write_text(dir / "secret.txt", "TOPSECRET");
    const std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE GDTF [\n<!ENTITY xxe SYSTEM \"file://" +
                            (dir / "secret.txt").string() +
                            "\">\n<!ENTITY a \"AAAAAAAAAA\">\n<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n]>\n"
                            "<GDTF><FixtureType Name=\"&xxe;&b;\"><DMXModes><DMXMode Name=\"&amp;M\"/></DMXModes>"
                            "</FixtureType></GDTF>";
    write_gdtf(dir / "xxe.gdtf", xml);
    const GdtfFixture f = read_gdtf_file(dir / "xxe.gdtf");
    EXPECT_EQ(f.name.find("TOPSECRET"), std::string::npos);
    EXPECT_EQ(f.name.find("AAAA"), std::string::npos);
    // The predefined &amp; still decodes, so dropping the declared entities keeps ordinary escapes
    // working.
    EXPECT_EQ(f.modes.at(0).name, "&M");  // XML's own entities still read
}

// A DMX value is written as "value/bytes"; a bare number with spaces around it reads too, and
// "None" gives no value.
TEST(GdtfReader, DmxValues) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    for (const Case& c :
         {Case{"32768/2", 32768}, Case{"255/1", 255}, Case{" 128 ", 128}, Case{"None", std::nullopt}, Case{"0/1", 0}}) {
        EXPECT_EQ(parse_dmx_value(c.text), c.value) << c.text;
    }
    // Refused: empty text, non-numbers, a negative value, a byte count of 9, a missing value or
    // byte count, and a fraction.
    for (const char* bad : {"", "abc", "-1/1", "5/9", "5/", "1.5/1", "/1"}) {
        EXPECT_THROW(parse_dmx_value(bad), GdtfError) << bad;
    }
}

}  // namespace
}  // namespace q58::sequencer
