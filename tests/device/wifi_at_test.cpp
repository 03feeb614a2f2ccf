// The Wi-Fi module's AT exchange: the escaping of operator text, the scan lines of both
// firmware forms, the order and icons, and joins against the emulator's module.
#include "device/wifi_at.hpp"

#include <gtest/gtest.h>

#include "device_test_support.hpp"

using namespace q58::device;
using namespace q58::device::wifi;
using namespace q58::device::test;

TEST(WifiText, OperatorTextIsEscapedAndControlCharactersAreRefused) {
    // Quote, comma and backslash each gain a backslash, and other characters, non-ASCII ones
    // included, pass unchanged. So '",AT+RST' becomes '\"\,AT+RST' and cannot close the quoted
    // field or start a new field.
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Lab", "Lab"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"a,b", "a\\,b"},
        {"back\\slash", "back\\\\slash"},
        {"\",AT+RST", "\\\"\\,AT+RST"},
        {"Żółw ☕", "Żółw ☕"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_at_text(c.in), c.out) << c.in;
    // CR, LF, tab, 0x1A and 0x7F throw AtTextError instead of being escaped.
    for (const char* bad : {"a\r\nAT+RST", "tab\there", "\x1a", "del\x7f"})
        EXPECT_THROW(escape_at_text(bad), AtTextError) << bad;
}

TEST(WifiText, ScanLinesOfBothFormsGiveTheSameRecord) {
    // Network is ssid, signal, channel, MAC. The first number in the line is not part of it. The
    // long form's trailing fields and the spaces around fields and the line are ignored.
    const Network lab{"Lab", -48, 1, "aa:bb:cc:00:00:01"};
    EXPECT_EQ(parse_cwlap_line("+CWLAP:(3,\"Lab\",-48,\"aa:bb:cc:00:00:01\",1)"), lab);
    EXPECT_EQ(parse_cwlap_line("  +CWLAP:( 3 , \"Lab\" , -48 , \"aa:bb:cc:00:00:01\" , 1 , -1,-1,4,4,7,1 )  "), lab);
    // Escaped quotes and commas inside the SSID come back unescaped.
    EXPECT_EQ(parse_cwlap_line("+CWLAP:(4,\"say \\\"hi\\\", ok\",-70,\"m\",11)")->ssid, "say \"hi\", ok");
    EXPECT_EQ(parse_cwlap_line("+CWLAP:(4,\"Żółw\",-70,\"m\",11)")->ssid, "Żółw");
    // "OK", an empty line, an empty MAC, a non-numeric signal, a missing closing parenthesis and a
    // missing channel all give no record.
    for (const char* other : {"OK", "", "+CWLAP:(3,\"Lab\",-48,\"\",1)", "+CWLAP:(3,\"Lab\",x,\"m\",1)",
                              "+CWLAP:(3,\"Lab\",-48,\"m\",1", "+CWLAP:(3,\"Lab\",-48,\"m\")"})
        EXPECT_FALSE(parse_cwlap_line(other)) << other;
}

TEST(WifiText, StrongestFirstEqualsInAnswerOrderAndTheIcons) {
    std::vector<Network> n{{"a", -70, 1, "m"}, {"b", -40, 1, "m"}, {"c", -70, 1, "m"}, {"d", -90, 1, "m"}};
    // The sort keeps equal signals in their given order: a and c both have -70 and stay a before
    // c.
    sort_by_signal(n);
    std::string order;
    for (const auto& x : n) order += x.ssid;
    EXPECT_EQ(order, "bacd");
    // Four dots at -50, three from -51 to -60, two from -61 to -70, and one at -71.
    const std::pair<int, const char*> icons[] = {{-50, "●●●●"}, {-51, "●●●○"}, {-60, "●●●○"},
                                                 {-61, "●●○○"}, {-70, "●●○○"}, {-71, "●○○○"}};
    for (const auto& [rssi, icon] : icons) EXPECT_STREQ(wifi_signal_icon(rssi), icon) << rssi;
}

TEST(WifiText, AddressAndMask) {
    // Only the quoted ip: value is taken, not the gateway's.
    EXPECT_EQ(find_ip("AT+CIPSTA?\n+CIPSTA:ip:\"10.0.0.7\"\n+CIPSTA:gateway:\"10.0.0.1\"\nOK"), "10.0.0.7");
    EXPECT_EQ(find_ip("OK"), std::nullopt);
    // Both the escaped secret in the command and the raw secret in the error text become eight
    // stars. An empty secret changes nothing.
    EXPECT_EQ(mask_secret("AT+CWJAP=\"Lab\",\"p\\\"w\"\nERROR p\"w", "p\"w"),
              "AT+CWJAP=\"Lab\",\"********\"\nERROR ********");
    EXPECT_EQ(mask_secret("nothing", ""), "nothing");
}

namespace {

class WifiExchange : public ::testing::Test {
protected:
    // Each call replaces the emulator, the link and the session. The session is built on *link and
    // on clock, which are declared before it, so it is destroyed before them.
    std::shared_ptr<q58::emulator::SpectrometerEmulator> make(q58::emulator::WifiModuleOptions wifi = {}) {
        q58::emulator::EmulatorOptions o;
        o.wifi = std::move(wifi);
        emu = std::make_shared<q58::emulator::SpectrometerEmulator>(o);
        link = std::make_shared<EmulatorLink>(emu);
        session = std::make_unique<AtSession>(*link, clock);
        return emu;
    }
    std::vector<std::string> log;
    // Collects every line the provisioning calls log, for the checks on order and on leaked
    // secrets.
    Log logger = [this](const std::string& l) { log.push_back(l); };
    ManualClock clock;
    std::shared_ptr<q58::emulator::SpectrometerEmulator> emu;
    std::shared_ptr<EmulatorLink> link;
    std::unique_ptr<AtSession> session;
};

}  // namespace

TEST_F(WifiExchange, ScanListsTheModulesNetworksStrongestFirstInEitherForm) {
    for (const bool long_form : {false, true}) {
        q58::emulator::WifiModuleOptions w;
        w.long_form = long_form;
        // The networks are given weakest first and out of order. The scan must still return the
        // -45 network first and the -80 one last, with its SSID unescaped in the log.
        w.networks = {{"Weak", -80, 3, "m:1", ""}, {"A \"quoted\", name", -45, 6, "m:2", ""}, {"Mid", -60, 9, "m:3", ""}};
        make(w);
        log.clear();
        const auto networks = provisioning_scan(*session, logger);
        ASSERT_EQ(networks.size(), 3u) << long_form;
        EXPECT_EQ(networks[0].ssid, "A \"quoted\", name");
        EXPECT_EQ(networks[2].ssid, "Weak");
        EXPECT_EQ(log.front(), "  SSID=\"A \"quoted\", name\"  RSSI=-45 dBm  CH=6  MAC=m:2");
        EXPECT_EQ(log.back(), "[OK] The End of Scan. Found: 3");
        EXPECT_FALSE(emu->pass_through()) << "the scan leaves the pass-through";
    }
}

TEST_F(WifiExchange, JoinSucceedsWithTheRightPassPhraseAndFailsWithoutLeakingIt) {
    q58::emulator::WifiModuleOptions w;
    // A pass phrase with backslash, quote and comma is read back by the module unchanged, which
    // shows that the escaping is undone exactly.
    w.networks = {{"Lab, 2nd \"floor\"", -50, 1, "m", "p\\a\"ss,word"}};
    make(w);
    const auto ok = provisioning_join(*session, "Lab, 2nd \"floor\"", "p\\a\"ss,word", logger);
    EXPECT_TRUE(ok.ok) << ok.raw;
    EXPECT_EQ(ok.ip, "192.168.1.57");
    EXPECT_EQ(emu->wifi_received_password(), "p\\a\"ss,word") << "the module reads back what was typed";
    EXPECT_EQ(log.back(), "[i] Try to Connect with SSID=\"Lab, 2nd \"floor\"\" ...");

    // The failed join's raw answer holds the echoed pass phrase. mask_secret removes it, and no
    // logged line ever contains it.
    const auto bad = provisioning_join(*session, "Lab, 2nd \"floor\"", "wrong\"pass", logger);
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.ip);
    EXPECT_NE(bad.raw.find("ERROR"), std::string::npos);
    EXPECT_NE(bad.raw.find("wrong"), std::string::npos) << "the module echoes the command";
    EXPECT_EQ(mask_secret(bad.raw, "wrong\"pass").find("wrong"), std::string::npos);
    for (const auto& l : log) EXPECT_EQ(l.find("wrong"), std::string::npos) << l;

    // Injected text never reaches the module.
    const auto lines_before = emu->received_lines().size();
    // The CR LF in the pass phrase is refused before any line reaches the emulator, so the count
    // of lines it received stays the same.
    EXPECT_THROW(provisioning_join(*session, "Lab", "x\r\nAT+RST", logger), AtTextError);
    EXPECT_EQ(emu->received_lines().size(), lines_before);
}

TEST_F(WifiExchange, ShowIpFindsTheAddressOnlyOnceJoined) {
    make();
    EXPECT_EQ(provisioning_show_ip(*session, logger), "0.0.0.0") << "a quoted ip: value counts, whatever it is";
    ASSERT_TRUE(provisioning_join(*session, "Lab", "secret", logger).ok);
    EXPECT_EQ(provisioning_show_ip(*session, logger), "192.168.1.57");
    provisioning_wifi_on(*session, logger);
    EXPECT_TRUE(emu->wifi_mode());
    provisioning_wifi_off(*session, logger);
    EXPECT_FALSE(emu->wifi_mode());
}
