// The panel's Wi-Fi scan and join against a fake process runner: what the tools' output gives,
// the argument lists, and the Windows profile that must not outlive its import.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "goniometer/wifi_networks.hpp"
#include "test_support.hpp"

namespace q58::goniometer {
namespace {

namespace fs = std::filesystem;

// One process call as the fake saw it; file_seen and file_user_only are filled only when an
// argument begins with "filename=", because the join deletes that profile afterwards and the test
// can inspect it only during the call.
struct Call {
    std::string program;
    std::vector<std::string> arguments;
    std::string input;
    std::string file_seen;  // the profile's text when a filename= argument names one
    bool file_user_only = false;
};

// Answers every call with the same `next` result, so a test sets `next` before the step it wants
// to succeed or fail; calls keeps arrival order, so back() is the latest run.
class FakeRunner : public ProcessRunner {
public:
    ProcessResult next{true, 0, ""};
    std::vector<Call> calls;
    ProcessResult run(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input) override {
        Call c{program, arguments, input, {}, false};
        for (const auto& a : arguments)
            if (a.rfind("filename=", 0) == 0) {
                // substr(9) drops the nine characters of "filename=", so
                // "filename=/tmp/d/wifi/wifi_profile.xml" yields "/tmp/d/wifi/wifi_profile.xml".
                const fs::path file = a.substr(9);
                // The file is read while run() is still on the stack, the only moment the test can
                // see the profile before the join removes it.
                std::ifstream in(file);
                std::stringstream ss;
                ss << in.rdbuf();
                c.file_seen = ss.str();
                const auto perms = fs::status(file).permissions();
                // User-only holds only if neither the file nor its parent folder grants any group
                // or others bit; a private file in a folder others can enter or list fails the
                // check.
                c.file_user_only = (perms & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none &&
                                   (fs::status(file.parent_path()).permissions() &
                                    (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
            }
        calls.push_back(std::move(c));
        return next;
    }
};

TEST(WiFiNetworks, ParsesTheToolsOutput) {
    const std::string netsh =
        "Interface name : Wi-Fi\r\nThere are 3 networks currently visible.\r\n\r\n"
        "SSID 1 : Lab\r\n    Network type            : Infrastructure\r\n"
        "SSID 2 : Lab\r\n    Authentication          : WPA2-Personal\r\n"
        "SSID 3 : Guest:5G\r\n    Encryption              : CCMP\r\n";
    // Lines that do not begin with an SSID entry are skipped, duplicates are kept, and the name
    // ends at the next colon, so "Guest:5G" yields "Guest".
    EXPECT_EQ(parse_netsh_networks(netsh), (std::vector<std::string>{"Lab", "Lab", "Guest"}));
    // nmcli gives one name per line: trailing spaces are trimmed ("My Net " becomes "My Net"),
    // blank or space-only lines are dropped, and duplicates are kept.
    EXPECT_EQ(parse_nmcli_networks("Lab\n  \nMy Net \nLab\n"),
              (std::vector<std::string>{"Lab", "My Net", "Lab"}));
}

TEST(WiFiNetworks, ScanDeduplicatesAndKeepsTheListOnFailure) {
    q58::test::TempDir dir;
    FakeRunner runner;
    WiFiNetworks win("Windows", runner, dir.path() / "private");
    runner.next.output = "SSID 1 : Lab\nSSID 2 : Lab\n";
    // scan() removes the duplicate that the parser keeps, so two "Lab" entries yield one.
    EXPECT_EQ(win.scan(), (std::vector<std::string>{"Lab"}));
    EXPECT_EQ(runner.calls.back().arguments, (std::vector<std::string>{"wlan", "show", "networks"}));

    WiFiNetworks lin("Linux", runner, dir.path());
    runner.next.output = "\n";
    // Output with no names yields the single placeholder kNoNetworks rather than an empty list.
    EXPECT_EQ(lin.scan(), (std::vector<std::string>{kNoNetworks}));
    EXPECT_EQ(runner.calls.back().program, "nmcli");
    EXPECT_EQ(runner.calls.back().arguments, (std::vector<std::string>{"-t", "-f", "SSID", "dev", "wifi"}));

    // The process ran but exited with 8, so the scan fails (nullopt) despite readable output, and
    // the status line reports the error.
    runner.next = {true, 8, "Lab\n"};
    EXPECT_EQ(lin.scan(), std::nullopt);
    EXPECT_EQ(lin.status(), "Scan Network Error");
    // A process that could not be started (ran false, exit -1) is a failed scan too.
    runner.next = {false, -1, ""};
    EXPECT_EQ(lin.scan(), std::nullopt);

    const auto before = runner.calls.size();
    // An unsupported platform name refuses both scan and connect without running any program, so
    // the call count stays at `before`.
    WiFiNetworks mac("Darwin", runner, dir.path());
    EXPECT_EQ(mac.scan(), std::nullopt);
    EXPECT_FALSE(mac.connect("Lab", "secret"));
    EXPECT_EQ(runner.calls.size(), before);
}

TEST(WiFiNetworks, LinuxJoinPassesThePassPhraseOnStandardInput) {
    q58::test::TempDir dir;
    FakeRunner runner;
    WiFiNetworks lin("Linux", runner, dir.path());
    // Quotes, a semicolon and a tilde reach nmcli as one unchanged argument, which holds only
    // because no shell parses the list.
    const std::string ssid = "Lab \"5G\"; rm -rf ~";
    EXPECT_TRUE(lin.connect(ssid, "p@ss word"));
    const auto& c = runner.calls.back();
    EXPECT_EQ(c.arguments, (std::vector<std::string>{"--ask", "dev", "wifi", "connect", ssid}));
    // The passphrase goes on standard input with a trailing newline, kept out of the argument
    // list.
    EXPECT_EQ(c.input, "p@ss word\n");
    // Any nonzero exit makes the join fail and sets the "Connection Error" status.
    runner.next.exit_code = 10;
    EXPECT_FALSE(lin.connect(ssid, "x"));
    EXPECT_EQ(lin.status(), "Connection Error");
    // Nothing chosen: nothing runs.
    const auto before = runner.calls.size();
    // An empty name and the placeholder both count as nothing chosen, so they return false before
    // any program runs.
    EXPECT_FALSE(lin.connect("", "x"));
    EXPECT_FALSE(lin.connect(kNoNetworks, "x"));
    EXPECT_EQ(runner.calls.size(), before);
}

TEST(WiFiNetworks, WindowsJoinImportsAnEscapedUserOnlyProfileAndDeletesIt) {
    q58::test::TempDir dir;
    const fs::path folder = dir.path() / "wifi";
    // Each case runs with a fresh runner, so calls[0] and calls[1] are always this case's
    // add-profile and connect.
    for (const bool import_fails : {false, true}) {
        FakeRunner runner;
        // `next` answers both calls, so in the failing case the connect step also sees exit code
        // 1.
        runner.next.exit_code = import_fails ? 1 : 0;
        WiFiNetworks win("Windows", runner, folder);
        // A refused import (a wrong profile) is no join, though both steps ran.
        EXPECT_EQ(win.connect("R&D <lab>", "a\"b'c"), !import_fails);
        EXPECT_EQ(win.status(), import_fails ? "Connection Error" : "Connected");
        ASSERT_EQ(runner.calls.size(), 2u);
        const auto& add = runner.calls[0];
        EXPECT_EQ(add.program, "netsh");
        EXPECT_EQ(add.arguments, (std::vector<std::string>{"wlan", "add", "profile",
                                                           "filename=" + (folder / "wifi_profile.xml").string()}));
        // All five XML specials are escaped in the profile: & < > in the name here, " and ' in the
        // key below.
        EXPECT_NE(add.file_seen.find("<name>R&amp;D &lt;lab&gt;</name>"), std::string::npos);
        EXPECT_NE(add.file_seen.find("<keyMaterial>a&quot;b&apos;c</keyMaterial>"), std::string::npos);
        EXPECT_NE(add.file_seen.find("<authentication>WPA2PSK</authentication>"), std::string::npos);
        EXPECT_TRUE(add.file_user_only);
        // The connect step passes the raw name, unescaped, after "name=", since no XML is
        // involved.
        EXPECT_EQ(runner.calls[1].arguments, (std::vector<std::string>{"wlan", "connect", "name=R&D <lab>"}));
        // The profile is gone after the call whether the import succeeded or failed.
        EXPECT_FALSE(fs::exists(folder / "wifi_profile.xml"));
    }
}

}  // namespace
}  // namespace q58::goniometer
