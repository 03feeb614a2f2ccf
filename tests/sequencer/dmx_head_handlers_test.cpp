// The moving-head panel's driver handlers, without widgets.
#include "sequencer/dmx_head_handlers.hpp"

#include <gtest/gtest.h>

#include "dmx_test_support.hpp"
#include "gdtf_fixture.hpp"
#include "test_support.hpp"

namespace q58::sequencer {
namespace {

using Loaded = test::DriverBench;

// Tests the moving-head panel's handlers, which take the driver and the raw text a widget would
// give. They parse and check that text, call the driver, and return messages, a flag or an error
// text. test::DriverBench supplies a driver, a directory holding mh.gdtf, a port list and a
// refuse_open switch for open failures. Each test feeds texts in the order a user would: load a
// file, pick a mode and a start address, change the baud rate, press connect. It then checks the
// driver's map, frame, rate and connection state, and ends with the channel editor's cell layout
// and value parsing.
TEST(DmxHeadHandlers, LoadingAFileAndChoosingItsMode) {
    Loaded l;
    q58::test::write_text(l.dir / "bad.gdtf", "nope");
    const GdtfLoadOutcome bad = load_gdtf(*l.glowa, l.dir / "bad.gdtf");
    EXPECT_FALSE(bad.ok);
    ASSERT_EQ(bad.messages.size(), 1u);
    EXPECT_EQ(bad.messages[0].rfind("The GDTF file cannot be read: ", 0), 0u) << bad.messages[0];
    EXPECT_FALSE(l.glowa->has_file());

    const GdtfLoadOutcome good = load_gdtf(*l.glowa, l.dir / "mh.gdtf");
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.messages, (std::vector<std::string>{"Properly read GDTF file!", "Moving Head: MH 5",
                                                       "Choose MODE and set DMX Channel! "}));
    for (const char* placeholder : {"--choose--", "--------"}) {
        // Placeholder entries are not modes, so nothing is mapped and the channel list stays
        // empty.
        EXPECT_FALSE(change_mode(*l.glowa, placeholder, "1")) << placeholder;
    }
    EXPECT_TRUE(l.glowa->map.csv_kanaly.empty());
    // The start entry's number is taken with the mode; a text that is not one is ignored.
    EXPECT_TRUE(change_mode(*l.glowa, "Basic 3ch", "20"));
    EXPECT_EQ(l.glowa->map.nr_mode, 2);
    EXPECT_EQ(l.glowa->map.dmx_start, 20);
    // "Basic 3ch" is mode 2; at start 20 its third channel, slot 22, takes the default 255.
    EXPECT_EQ(l.glowa->frame.get(22), 255);
    // "x" is ignored, so the map is rebuilt for "Standard 6ch" at the previous start, 20, with pan
    // on slot 20.
    EXPECT_TRUE(change_mode(*l.glowa, "Standard 6ch", "x"));
    EXPECT_EQ(l.glowa->map.dmx_start, 20);
    EXPECT_EQ(l.glowa->map.nr_pan1, 20);
    // The rows show the channel count, the travels formatted by travel_text, and pan_kalmin to
    // pan_kalmax.
    EXPECT_EQ(head_info_rows(*l.glowa),
              (std::vector<std::pair<std::string, std::string>>{{"Number of channels:", "6"},
                                                                {"Pan range:", "540.0"},
                                                                {"Tilt range:", "230.0"},
                                                                {"Preffered Pan:", "80 - 85"}}));
}

TEST(DmxHeadHandlers, StartAddressEntry) {
    Loaded l;
    ASSERT_TRUE(load_gdtf(*l.glowa, l.dir / "mh.gdtf").ok);
    ASSERT_TRUE(change_mode(*l.glowa, "Standard 6ch", "1"));
    // 0 and 501 fall outside 1..500; text, decimals and negative signs are refused, and the start
    // keeps its value.
    for (const char* refused : {"0", "501", "abc", "", "1.5", "-3"}) {
        EXPECT_EQ(change_dmx_channel(*l.glowa, refused), std::string(kIncorrectDmxStart)) << refused;
        EXPECT_EQ(l.glowa->map.dmx_start, 1) << refused;
    }
    // Surrounding blanks are accepted; the map is rebuilt at 500, so slot 500 gets pan's 128 and
    // slot 1 is cleared to 0.
    EXPECT_EQ(change_dmx_channel(*l.glowa, " 500 "), std::nullopt);
    EXPECT_EQ(l.glowa->map.dmx_start, 500);
    EXPECT_EQ(l.glowa->frame.get(500), 128);
    EXPECT_EQ(l.glowa->frame.get(1), 0);
}

TEST(DmxHeadHandlers, BaudRateBox) {
    Loaded l;
    // The placeholder and a rate not on the list are refused; after connecting, any change is
    // refused and 115200 stays.
    EXPECT_FALSE(change_speed_dmx(*l.glowa, "--choose--"));
    EXPECT_FALSE(change_speed_dmx(*l.glowa, "12345"));
    EXPECT_TRUE(change_speed_dmx(*l.glowa, "115200"));
    EXPECT_EQ(l.glowa->speed(), 115200);
    l.ports->set({test::port("/dev/dmx", 0x0403, 0x6001)});
    ASSERT_TRUE(l.glowa->connect_glowa());
    EXPECT_FALSE(change_speed_dmx(*l.glowa, "250000"));
    EXPECT_EQ(l.glowa->speed(), 115200);
}

TEST(DmxHeadHandlers, ConnectButton) {
    Loaded l;
    ConnectOutcome o = toggle_connection(*l.glowa);
    EXPECT_EQ(o.messages, std::vector<std::string>{"Not connected!!"});
    EXPECT_EQ(std::string(connection_status(*l.glowa).text), "Disconnected");
    // A listed adapter that cannot be opened: the reason, on every press.
    *l.refuse_open = true;
    l.ports->set({test::port("/dev/dmx", 0x0403, 0x6001)});
    // With the open refused, every press reports the open error followed by the failure message.
    for (int press = 0; press < 2; ++press) {
        o = toggle_connection(*l.glowa);
        EXPECT_EQ(o.messages, (std::vector<std::string>{"Cannot open USB-DMX converter /dev/dmx: Permission denied",
                                                        "Not connected!!"}));
    }
    // seen counts the errors already shown: the first call returns the new error, the second finds
    // nothing new.
    int seen = 0;
    EXPECT_EQ(new_connection_error(*l.glowa, seen), "Cannot open USB-DMX converter /dev/dmx: Permission denied");
    EXPECT_EQ(new_connection_error(*l.glowa, seen), std::nullopt);
    *l.refuse_open = false;
    // The sender's own attempt connects: waited for as it comes, however busy the machine is.
    ASSERT_TRUE(test::eventually([&] { return l.glowa->czy_connected.load(); }, 60.0));
    EXPECT_EQ(std::string(connection_status(*l.glowa).colour), "darkgreen");
    // A press while connected stops the sender and disconnects; the next press connects again and
    // restarts it.
    o = toggle_connection(*l.glowa);
    EXPECT_EQ(o.messages, std::vector<std::string>{"Properly disconnected with moving head!"});
    EXPECT_FALSE(l.glowa->sender_running());
    EXPECT_FALSE(l.glowa->czy_connected.load());
    o = toggle_connection(*l.glowa);
    EXPECT_EQ(o.messages, std::vector<std::string>{"Properly connected with moving head!"});
    EXPECT_TRUE(l.glowa->sender_running());
}

TEST(DmxHeadHandlers, ChannelEditorCellsAndValues) {
    // 20 bytes: columns of 7 rows.
    EXPECT_EQ(editor_rows(20), 7);
    // With 7 rows, index i goes to row i % 7 + 1 and pair i / 7, so 19 goes to row 6, pair 2.
    const std::pair<int, EditorCell> cells[] = {{0, {1, 0}}, {6, {7, 0}}, {7, {1, 1}}, {19, {6, 2}}};
    for (const auto& [i, cell] : cells) {
        EXPECT_EQ(editor_cell(i, 20).row, cell.row) << i;
        EXPECT_EQ(editor_cell(i, 20).pair, cell.pair) << i;
    }
    EXPECT_EQ(parse_slot_value("0"), 0);
    EXPECT_EQ(parse_slot_value("255"), 255);
    // Only whole decimal numbers from 0 to 255 pass, so "1e2" is refused even though it denotes
    // 100.
    for (const char* bad : {"256", "300", "-1", "abc", "", "1e2"})
        EXPECT_EQ(parse_slot_value(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace q58::sequencer
