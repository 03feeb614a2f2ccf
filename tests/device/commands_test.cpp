// Every command byte for byte against a scripted link.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "device_test_support.hpp"

namespace q58::device::test {
namespace {

class CommandsTest : public ::testing::Test {
protected:
    // Each test gets a driver built from a copied installation calibration, a manual clock and
    // fake ports, marked connected so that commands go out.
    void SetUp() override {
        copy_installation_calibration(dir.path());
        driver = std::make_unique<spectrometr_new>(test_options(dir.path(), clock, ports));
        driver->set_czy_connected(true);
    }
    // Installs a fresh scripted link that hands out replies in order and records every line
    // written; link->written holds the exact text sent.
    std::shared_ptr<ScriptedLink> script(std::deque<std::string> replies) {
        auto link = std::make_shared<ScriptedLink>(std::move(replies));
        driver->set_link(link);
        return link;
    }

    q58::test::TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakePorts> ports = std::make_shared<FakePorts>();
    std::unique_ptr<spectrometr_new> driver;
};

// A frame reply is the header q42020100, then one four-character sample repeated 288 times.
std::string spectrum_reply(const std::string& sample) {
    std::string s = "q42020100";
    for (int i = 0; i < 288; ++i) s += sample;
    return s + "\r\n";
}

TEST_F(CommandsTest, CommandTable) {
    struct Row {
        const char* name;
        std::deque<std::string> replies;
        std::function<std::string(spectrometr_new&)> op;
        std::vector<std::string> sent;
        std::string result;
    };
    // A reply with the wrong letter, or no reply at all, gives an empty result, yet the command is
    // still written.
    const std::vector<Row> rows = {
        {"name", {"i0500Q58G1\r\n"}, [](auto& d) { return d.read_nazwa_i_seria(); }, {"I\r\n"}, "Q58G1"},
        {"name, wrong letter", {"x0500Q58G1\r\n"}, [](auto& d) { return d.read_nazwa_i_seria(); }, {"I\r\n"}, ""},
        {"name, silent", {}, [](auto& d) { return d.read_nazwa_i_seria(); }, {"I\r\n"}, ""},
        {"serial", {"n0300abc\r\n"}, [](auto& d) { return d.read_serial_number(); }, {"N\n"}, "abc"},
        {"serial, wrong letter", {"i0300abc\r\n"}, [](auto& d) { return d.read_serial_number(); }, {"N\n"}, ""},
        {"channel A",
         {"k010001\r\n"},
         [](auto& d) {
             // Every row starts from Channel 2. The channel changes only on a matching k reply: a
             // t reply or silence leaves Channel 2, while a t line before k010003 is skipped and
             // gives Both.
             d.set_measure_channel_A_single();
             return std::string(channel_name(d.kanal()));
         },
         {"K010001\n"},
         "Channel 1"},
        {"channel AB, another command's reply",
         {"t0000\r\n"},
         [](auto& d) {
             d.set_measure_channel_AB_single();
             return std::string(channel_name(d.kanal()));
         },
         {"K010003\n"},
         "Channel 2"},
        {"channel AB, a late reply before its own",
         {"t0000\r\nk010003\r\n"},
         [](auto& d) {
             d.set_measure_channel_AB_single();
             return std::string(channel_name(d.kanal()));
         },
         {"K010003\n"},
         "Both"},
        {"channel A, silent",
         {},
         [](auto& d) {
             d.set_measure_channel_A_single();
             return std::string(channel_name(d.kanal()));
         },
         {"K010001\n"},
         "Channel 2"},
        {"offsets",
         {"o0000\r\n", "o0000\r\n"},
         [](auto& d) {
             // Each offset command carries the channel as 00 or 01 before the value.
             d.change_offset_A(0);
             d.change_offset_B(0);
             return std::string();
         },
         {"O0300000000\n", "O0300010000\n"},
         ""},
        {"time read-back",
         {"x0300510000\r\n"},
         [](auto& d) { return std::to_string(d.get_time()); },
         {"X0000\n"},
         "26"},
        {"time read-back, silent", {}, [](auto& d) { return std::to_string(d.get_time()); }, {"X0000\n"}, "200"},
        {"trigger",
         {"m0000\r\n"},
         [](auto& d) { return std::to_string(d.wyzol_pomiar_dla_ustalonego_trybu()); },
         {"M\n"},
         "1"},
        {"trigger, silent",
         {},
         [](auto& d) { return std::to_string(d.wyzol_pomiar_dla_ustalonego_trybu()); },
         {"M\n"},
         "0"},
        {"channel A frame",
         {spectrum_reply("0080")},
         [](auto& d) {
             // The sample "0080" reads as 0 here; "ff7f" in the B row reads as 65535.
             auto f = d.read_channel_A();
             return std::to_string(f.size()) + ":" + std::to_string(f[5]);
         },
         {"Q010000\n"},
         "288:0.000000"},
        {"channel B frame",
         {"r010080\r\n", spectrum_reply("ff7f")},
         [](auto& d) {
             // Channel B polls with R010008 until the reply ends in 80 rather than 00, then asks
             // for the frame with Q010001. Two busy polls therefore mean three R lines.
             auto f = d.read_channel_B();
             return std::to_string(f.size()) + ":" + std::to_string(f[0]);
         },
         {"R010008\n", "Q010001\n"},
         "288:65535.000000"},
        {"channel B after two busy polls",
         {"r010000\r\n", "r010000\r\n", "r010080\r\n", spectrum_reply("0000")},
         [](auto& d) { return std::to_string(d.read_channel_B().size()); },
         {"R010008\n", "R010008\n", "R010008\n", "Q010001\n"},
         "288"},
        {"EEPROM read", {"g02003f00\r\n"}, [](auto& d) { return d.read_infor_eproomm(2089); }, {"G02002908\r\n"}, "3f"},
        {"EEPROM read, short reply",
         {"g00\r\n"},
         [](auto& d) { return d.read_infor_eproomm(45); },
         {"G02002d00\r\n"},
         ""},
        {"EEPROM write",
         {"h0000\r\n"},
         [](auto& d) {
             // Address 45 goes out low byte first as "2d00", then the value 3f. The read of 2089
             // likewise sends "2908".
             d.write_to_eproom(45, 0x3f);
             return std::string();
         },
         {"H03002d003f\r\n"},
         ""},
        {"Wi-Fi off",
         {},
         [](auto& d) {
             d.off_wifi_mode();
             return std::string();
         },
         {"\x1a", "|010000\r\n"},
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The 200 set here is what the silent time row returns. Each row must leave the busy flag
        // clear.
        driver->set_kanal(Channel::Two);
        driver->set_time_2(200);
        auto link = script(row.replies);
        EXPECT_EQ(row.op(*driver), row.result);
        EXPECT_EQ(link->written, row.sent);
        EXPECT_FALSE(driver->czy_trwa_pomiar());
    }
}

TEST_F(CommandsTest, TimeChangesWithinBoundsOnlyWhileConnected) {
    auto link = script({"t0000\r\n", "x0300940900\r\n"});
    // The expected codes fit code = 5·time − 48, sent as three bytes, low first. 500 gives 2452 =
    // 0x000994, shown as "940900"; 11 gives 7; 3000000 gives 0xe4e190. The read-back "510000" is
    // 81, and (81 + 48)/5 = 25.8, shown as 26.
    driver->change_TIME_1(500);
    EXPECT_EQ(link->written, std::vector<std::string>{"T0300940900\n"});
    EXPECT_EQ(driver->time_1(), 500);
    driver->set_time_2(300);
    // get_TIME_2 gives 500 from the device's reply, not the 300 just stored, and time_1 is
    // untouched.
    EXPECT_EQ(driver->get_TIME_2(), 500);
    EXPECT_EQ(driver->time_1(), 500);

    link = script({});
    driver->set_time_1(300);
    driver->change_TIME_1(40000);  // silent: time_1 stays
    driver->change_TIME_2(40000);  // silent: time_2 taken all the same
    EXPECT_EQ(driver->time_1(), 300);
    EXPECT_EQ(driver->time_2(), 40000);

    link = script({"t\n", "t\n", "t\n", "t\n"});
    // 10 and 3000001 lie outside 11..3000000 and send nothing; the bounds themselves are sent.
    for (int t : {10, 3000001}) {
        driver->change_TIME_1(t);
        driver->change_TIME_2(t);
    }
    EXPECT_TRUE(link->written.empty());
    driver->change_TIME_1(11);
    driver->change_TIME_2(3000000);
    EXPECT_EQ(link->written, (std::vector<std::string>{"T0300070000\n", "T030090e1e4\n"}));

    link = script({"t\n"});
    // When disconnected, no time is sent, and get_TIME_2 returns the stored 3000000 without
    // asking.
    driver->set_czy_connected(false);
    driver->change_TIME_1(1000);
    driver->change_TIME_2(1000);
    EXPECT_EQ(driver->get_TIME_2(), 3000000);
    EXPECT_TRUE(link->written.empty());
}

TEST_F(CommandsTest, TimeWithoutA24BitCodeIsNotSent) {
    auto link = script({"t\n", "t\n", "t\n"});
    // change_time returns false for each of these, writes nothing and leaves the busy flag clear.
    for (double t : {5.0, 4000000.0, std::nan("")}) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(driver->change_time(t));
        EXPECT_FALSE(driver->czy_trwa_pomiar());
    }
    EXPECT_TRUE(link->written.empty());
    // With code = 5t − 48, 9 gives −3 and 3355453 gives 16777217, one past 0xFFFFFF, so both
    // throw. 3355452.6 lands exactly on 0xFFFFFF.
    EXPECT_THROW(time_to_code(9.0), std::out_of_range);
    EXPECT_EQ(time_to_code(3355452.6), 0xFFFFFFu);
    EXPECT_THROW(time_to_code(3355453), std::out_of_range);
}

TEST_F(CommandsTest, PendingInputIsDiscardedBeforeTimeAndFrameCommands) {
    auto link = script({"x0300100d03\r\n"});
    // The stale line waits before get_time starts and must be dropped. The x reply then gives
    // 0x030d10 = 199952, and (199952 + 48)/5 = 40000.
    link->push_input("stale line\r\n");
    EXPECT_EQ(driver->get_time(), 40000);
}

TEST_F(CommandsTest, NeverReadyDeviceStillGetsTheFrameCommandAfterOneSecond) {
    // The busy replies outlast a second of polling. The manual clock must advance at least one
    // second, after which a last R poll is followed by the frame command anyway.
    std::deque<std::string> replies(100000, "r010000\r\n");
    auto link = script(replies);
    const auto start = clock->now();
    driver->read_channel_B();
    EXPECT_GE(clock->now() - start, std::chrono::seconds(1));
    ASSERT_GE(link->written.size(), 3u);
    EXPECT_EQ(link->written.back(), "Q010001\n");
    EXPECT_EQ(link->written[link->written.size() - 2], "R010008\n");
}

TEST_F(CommandsTest, ALentLinkKeepsTheKeepAliveSilentUntilGivenBack) {
    auto link = script({"i0000\r\n"});
    {
        auto lease = driver->lend_link();
        EXPECT_EQ(lease.link(), link.get());
        EXPECT_TRUE(driver->status().czy_trwa_pomiar);
        int unanswered = 0;
        driver->keep_alive_cycle(unanswered);  // the lender's own thread: the lock lets it in
        EXPECT_TRUE(link->written.empty());
    }
    EXPECT_FALSE(driver->czy_trwa_pomiar());
    int unanswered = 0;
    driver->keep_alive_cycle(unanswered);
    EXPECT_EQ(link->written, std::vector<std::string>{"I\n"});
}

TEST_F(CommandsTest, LinkErrorsAreCaughtOrPassedOnAsEachCommandDoes) {
    auto link = script({});
    // With every write failing, the name, time, trigger and frame commands catch the error and
    // return empty, false or the stored time 200; the rest throw LinkError. All leave the busy
    // flag clear.
    link->fail_writes = true;
    driver->set_czy_trwa_pomiar(false);
    EXPECT_EQ(driver->read_nazwa_i_seria(), "");
    EXPECT_FALSE(driver->change_time(500));
    EXPECT_EQ(driver->get_time(), 200);
    EXPECT_FALSE(driver->wyzol_pomiar_dla_ustalonego_trybu());
    EXPECT_TRUE(driver->read_channel_A().empty());
    EXPECT_TRUE(driver->read_channel_B().empty());
    EXPECT_THROW(driver->read_serial_number(), LinkError);
    EXPECT_THROW(driver->set_measure_channel_B_single(), LinkError);
    EXPECT_THROW(driver->change_offset_A(0), LinkError);
    EXPECT_THROW(driver->read_infor_eproomm(21), LinkError);
    EXPECT_THROW(driver->write_to_eproom(21, 1), LinkError);
    EXPECT_THROW(driver->off_wifi_mode(), LinkError);
    EXPECT_FALSE(driver->czy_trwa_pomiar());

    // A command inside a longer operation leaves the flag as that operation set it.
    driver->set_czy_trwa_pomiar(true);
    // Inside a longer operation, the flag stays set after both the caught error and the thrown
    // one.
    EXPECT_EQ(driver->read_nazwa_i_seria(), "");
    EXPECT_THROW(driver->read_serial_number(), LinkError);
    EXPECT_TRUE(driver->czy_trwa_pomiar());

    driver->set_link(nullptr);  // no link at all
    driver->set_czy_trwa_pomiar(false);
    // With no link, frames still come back empty and the serial read still throws LinkError.
    EXPECT_TRUE(driver->read_channel_A().empty());
    EXPECT_THROW(driver->read_serial_number(), LinkError);
}

}  // namespace
}  // namespace q58::device::test
