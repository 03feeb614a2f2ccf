// The channel map of a GDTF mode: PAN and TILT slots, travels, defaults in the frame.
#include "sequencer/dmx_channel_map.hpp"

#include <gtest/gtest.h>

#include "gdtf_fixture.hpp"

namespace q58::sequencer {
namespace {

using test::ChannelSpec;
using test::ModeSpec;

// Tests build_channel_map, which turns one mode of a parsed GDTF fixture into DMX slot numbers for
// the pan and tilt coarse and fine bytes, their travels in degrees, the preferred pan range, each
// slot's default byte in a 513-byte frame, and the CSV rows naming the head, its modes and its
// channels. fixture_of builds a description of a head named "MH 5" from mode specs and parses it.
// map_at copies a base map, sets only its start address and mode number, and builds from that
// copy. A test can therefore pre-fill fields in the base and check which ones the build keeps or
// overwrites.
GdtfFixture fixture_of(const std::vector<ModeSpec>& modes) {
    return parse_gdtf_description(test::gdtf_description("MH 5", modes));
}

// base is taken by value, so the caller's map is never changed; nr_mode counts modes from 1.
ChannelMapResult map_at(const GdtfFixture& f, int start, int mode = 1, DmxChannelMap base = {}) {
    base.dmx_start = start;
    base.nr_mode = mode;
    return build_channel_map(f, base);
}

// Each channel's slot is the start plus its offset minus one, so offsets 1 to 4 land on slots 10
// to 13 and the six channels fill slots 10 to 15.
TEST(DmxChannelMap, SixteenBitPanAndTiltAtStartTen) {
    const ChannelMapResult r = map_at(fixture_of(test::standard_modes()), 10);
    const DmxChannelMap& m = r.map;
    EXPECT_EQ(m.nr_pan1, 10);
    EXPECT_EQ(m.nr_pan2, 11);
    EXPECT_EQ(m.nr_tilt1, 12);
    EXPECT_EQ(m.nr_tilt2, 13);
    EXPECT_DOUBLE_EQ(m.zakres_Pan, 540);
    EXPECT_DOUBLE_EQ(m.zakres_Tilt, 230);
    EXPECT_EQ(m.pan_kalmin, 80);
    EXPECT_EQ(m.pan_kalmax, 85);
    // Defaults: 32768 -> 128, 0; 32895 -> 128, 127; the start values follow the frame.
    EXPECT_EQ(r.frame[10], 128);
    EXPECT_EQ(r.frame[11], 0);
    EXPECT_EQ(r.frame[12], 128);
    EXPECT_EQ(r.frame[13], 127);
    EXPECT_EQ((std::array{m.start_pan1, m.start_pan2, m.start_tilt1, m.start_tilt2}), (std::array{128, 0, 128, 127}));
    EXPECT_EQ(m.csv_kanaly, (std::vector<std::string>{"Yoke_Pan", "Yoke_Pan", "Yoke_Tilt", "Yoke_Tilt", "Yoke_Dimmer",
                                                      "Yoke_PanTiltSpeed"}));
    EXPECT_EQ(m.csv_modes, (std::vector<std::string>{"Standard 6ch", "Basic 3ch"}));
    EXPECT_EQ(m.head_name, "MH 5");
    EXPECT_EQ(m.csv_glowa, (std::vector<std::vector<std::string>>{
                               {"Nazwa glowy", "MH 5"}, {"MODE numer: ", "Standard 6ch"}, {"   "}}));
    // Slot 0, the start code, and every slot outside 10..15 must stay 0, because the build writes
    // only the mode's own slots.
    for (std::size_t s = 0; s < r.frame.size(); ++s) {
        if (s < 10 || s > 15) {
            EXPECT_EQ(r.frame[s], 0) << "slot " << s;
        }
    }
}

// The speed channel's travel is excluded by the slash in its name, and the pan and tilt travels
// are not wide enough, so no axis is found; neither travel is set and the slot numbers from the
// base survive.
TEST(DmxChannelMap, OnlyAWideTravelWithoutSlashIsPanOrTilt) {
    DmxChannelMap before;
    before.nr_pan1 = 7;
    before.nr_pan2 = 8;
    before.nr_tilt1 = 9;
    before.nr_tilt2 = 10;
    const ChannelMapResult r = map_at(fixture_of({{"M",
                                                   {{"1,2", "Pan/Tilt Speed", -540, 540, "", "", "PanTiltSpeed"},
                                                    {"3,4", "Pan", -50, 50, "", "", "Pan"},
                                                    {"5,6", "Tilt", 0, 100, "", "", "Tilt"}}}}),
                                      1, 1, before);
    // -1 marks a travel that was not found.
    EXPECT_EQ(r.map.zakres_Pan, -1);
    EXPECT_EQ(r.map.zakres_Tilt, -1);
    EXPECT_EQ((std::array{r.map.nr_pan1, r.map.nr_pan2, r.map.nr_tilt1, r.map.nr_tilt2}), (std::array{7, 8, 9, 10}));
}

// Mode 2 has one-byte axes, so each fine slot is kNoSlot and start_pan2 stays 0; slot 3 holds the
// third channel's default of 255.
TEST(DmxChannelMap, OneByteAxesHaveNoFineSlot) {
    const ChannelMapResult r = map_at(fixture_of(test::standard_modes()), 1, 2);
    EXPECT_EQ(r.map.nr_pan1, 1);
    EXPECT_EQ(r.map.nr_pan2, kNoSlot);
    EXPECT_EQ(r.map.nr_tilt1, 2);
    EXPECT_EQ(r.map.nr_tilt2, kNoSlot);
    EXPECT_EQ(r.map.start_pan1, 128);
    EXPECT_EQ(r.map.start_pan2, 0);
    EXPECT_EQ(r.frame[3], 255);
}

TEST(DmxChannelMap, ModeAtAddress500KeepsTheSlotsUpTo512) {
    std::vector<ChannelSpec> channels;
    // Channel i has offset i and default i, so a slot's value shows which channel reached it.
    for (int i = 1; i <= 20; ++i) channels.push_back({std::to_string(i), "Ch", 0, 1, std::to_string(i) + "/1"});
    // At start 500 only offsets 1 to 13 fit below slot 512, so 13 channel names are kept and slot
    // s holds s - 499 (slot 500 holds 1, slot 512 holds 13).
    const ChannelMapResult r = map_at(fixture_of({{"20ch", channels}}), 500);
    EXPECT_EQ(r.map.csv_kanaly.size(), 13u);
    for (int slot = 500; slot <= 512; ++slot) EXPECT_EQ(r.frame[static_cast<std::size_t>(slot)], slot - 499);
}

TEST(DmxChannelMap, DefaultsGoWhereTheirOffsetsSayClampedToTheirBytes) {
    // Listed out of offset order and with a gap at slot 4: each default still lands on its
    // offsets; a default larger than its bytes hold is clamped, and the larger of the channel's
    // and its function's default counts.
    const ChannelMapResult r = map_at(fixture_of({{"M",
                                                   {{"5", "Dimmer", 0, 1, "300/1"},
                                                    {"1,2", "Pan", -270, 270, "70000/2", "", "Pan"},
                                                    {"3", "Zoom", 0, 1, "10/1", "20/1", "Zoom"}}}}),
                                      3);
    // Pan's 70000 exceeds the 65535 that two bytes hold, so slots 3 and 4 are both 255; Zoom's
    // function default 20 beats its channel's 10 at slot 5; offset 4 is empty, so slot 6 is 0 and
    // its name is ""; Dimmer's 300 is clamped to 255 at slot 7.
    EXPECT_EQ(r.frame[3], 255);
    EXPECT_EQ(r.frame[4], 255);
    EXPECT_EQ(r.frame[5], 20);
    EXPECT_EQ(r.frame[6], 0);
    EXPECT_EQ(r.frame[7], 255);
    EXPECT_EQ(r.map.nr_pan1, 3);
    EXPECT_EQ(r.map.nr_pan2, 4);
    EXPECT_EQ(r.map.csv_kanaly, (std::vector<std::string>{"Yoke_Pan", "Yoke_Pan", "Yoke_Zoom", "", "Yoke_Dimmer"}));
}

// The file has two modes, so mode 9 falls back to "Standard 6ch" with its six channels.
TEST(DmxChannelMap, ModeOutsideTheFileFallsBackToTheFirst) {
    const ChannelMapResult r = map_at(fixture_of(test::standard_modes()), 1, 9);
    EXPECT_EQ(r.map.csv_glowa.at(1).at(1), "Standard 6ch");
    EXPECT_EQ(r.map.csv_kanaly.size(), 6u);
}

// A found travel prints with one decimal place, while -1 (not found) and 0 print as bare integers.
TEST(DmxChannelMap, TravelTexts) {
    EXPECT_EQ(travel_text(540), "540.0");
    EXPECT_EQ(travel_text(228.5), "228.5");
    EXPECT_EQ(travel_text(-1), "-1");
    EXPECT_EQ(travel_text(0), "0");
}

}  // namespace
}  // namespace q58::sequencer
