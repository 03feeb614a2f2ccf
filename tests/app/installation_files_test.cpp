// The installation's configuration files: their formats, what the start-up takes from them
// and their fall-backs.
#include "app/installation_files.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

using namespace q58::app;
using q58::test::read_text;
using q58::test::TempDir;
using q58::test::write_text;
namespace fs = std::filesystem;

// Each case gives the file text, the values it must read to and how many problems are reported.
// Only the first comma field of a line counts ("1,ignored" reads as 1), a quoted "" or a blank
// line leaves no address, " 2 " and "+1" read as numbers, and lines past the sixth are ignored. In
// the last case "yes" and "1.5" are one problem each and keep 0, so the count is 2.
TEST(AddFile, ReadingTakesTheFirstFieldOfEachLine) {
    struct Case {
        const char* text;
        InstallationSettingsFile expected;
        std::size_t problems;
    };
    // Builds the expected struct with its fields in order: service, address, wifi, LID, DMX, old
    // dark method.
    auto v = [](int service, std::optional<std::string> address, int wifi, int lid, int dmx, int dark) {
        return InstallationSettingsFile{service, std::move(address), wifi, lid, dmx, dark};
    };
    const Case cases[] = {
        {"0\r\n192.168.4.1\r\n1\r\n1\r\n1\r\n0\r\n", v(0, "192.168.4.1", 1, 1, 1, 0), 0},
        {"1\n10.0.0.7\n", v(1, "10.0.0.7", 0, 0, 0, 0), 0},
        {"1\n", v(1, std::nullopt, 0, 0, 0, 0), 0},
        {"1,ignored\n\"fe80::1\"\n0\n1\n0\n1\n", v(1, "fe80::1", 0, 1, 0, 1), 0},
        {"0\n\"\"\n1\n", v(0, std::nullopt, 1, 0, 0, 0), 0},
        {" 2 \n\n+1\n-1\n0\n0\nseventh line\n", v(2, std::nullopt, 1, -1, 0, 0), 0},
        // Malformed: the value keeps its default and is reported; the rest is read.
        {"", v(0, std::nullopt, 0, 0, 0, 0), 1},
        {"service\n192.168.4.1\n1\n", v(0, "192.168.4.1", 1, 0, 0, 0), 1},
        {"0\n192.168.4.1\nyes\n1\n1.5\n", v(0, "192.168.4.1", 0, 1, 0, 0), 2},
    };
    // Each field is compared on its own, so a failure names the field that differs, with the input
    // text as context.
    for (const auto& c : cases) {
        const AddFileReading r = parse_add_file(c.text);
        const auto& e = c.expected;
        EXPECT_EQ(r.values.czy_service_version, e.czy_service_version) << c.text;
        EXPECT_EQ(r.values.address, e.address) << c.text;
        EXPECT_EQ(r.values.czy_wifi_version, e.czy_wifi_version) << c.text;
        EXPECT_EQ(r.values.czy_LID_addon, e.czy_LID_addon) << c.text;
        EXPECT_EQ(r.values.czy_DMX_addon, e.czy_DMX_addon) << c.text;
        EXPECT_EQ(r.values.czy_dark_old_method, e.czy_dark_old_method) << c.text;
        EXPECT_EQ(r.problems.size(), c.problems) << c.text;
    }
}

// A file that does not exist is not an error: every value keeps its default and exactly one
// problem is reported, naming the file.
TEST(AddFile, AMissingFileGivesTheDefaultsAndOneProblem) {
    TempDir dir;
    const AddFileReading r = read_add_file(dir / "nothing.txt");
    EXPECT_EQ(r.values.czy_service_version, 0);
    EXPECT_FALSE(r.values.address);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_NE(r.problems[0].find("nothing.txt"), std::string::npos);
}

// Records end in CRLF. An empty address is written as a quoted "", so that reading it back gives
// an empty address rather than none. An address with a semicolon or a quote is quoted, with its
// inner quotes doubled; substr(3) skips the leading "1\r\n". Each host must read back with no
// problems, and value_or turns an absent address into "" for the comparison.
TEST(AddFile, WritingGivesSixCsvRecordsThatReadBack) {
    const InstallationSettingsFile values{1, std::nullopt, 0, 1, 0, 1};
    EXPECT_EQ(add_file_text(values, "10.0.0.9"), "1\r\n10.0.0.9\r\n0\r\n1\r\n0\r\n1\r\n");
    EXPECT_EQ(add_file_text(values, ""), "1\r\n\"\"\r\n0\r\n1\r\n0\r\n1\r\n");
    EXPECT_EQ(add_file_text(values, "a;\"b\"").substr(3), "\"a;\"\"b\"\"\"\r\n0\r\n1\r\n0\r\n1\r\n");
    for (const char* host : {"10.0.0.9", "fe80::1", ""}) {
        const AddFileReading back = parse_add_file(add_file_text(values, host));
        EXPECT_TRUE(back.problems.empty()) << host;
        EXPECT_EQ(back.values.address.value_or(""), host);
        EXPECT_EQ(back.values.czy_LID_addon, 1);
        EXPECT_EQ(back.values.czy_dark_old_method, 1);
    }
}

// Both files are rewritten with the new address. The ip file holds the bare address with no line
// ending, while the add file holds six CRLF records.
TEST(AddFile, UpdateRewritesBothFilesOrReportsWhyNot) {
    TempDir dir;
    const auto paths = installation_file_paths(dir.path());
    write_text(paths.add_file, "0\n1.1.1.1\n");
    write_text(paths.ip_path, "1.1.1.1");
    write_add_and_ip_files(paths, {0, std::nullopt, 1, 0, 0, 0}, "192.168.1.20");
    EXPECT_EQ(read_text(paths.add_file), "0\r\n192.168.1.20\r\n1\r\n0\r\n0\r\n0\r\n");
    EXPECT_EQ(read_text(paths.ip_path), "192.168.1.20");

    // A "libs" that is no folder: the address cannot be kept, and the caller hears of it.
    fs::remove_all(paths.ip_path.parent_path());
    write_text(paths.ip_path.parent_path(), "not a folder");
    // The failure to write into the plain file is not swallowed: it reaches the caller as
    // std::filesystem::error.
    EXPECT_THROW(write_add_and_ip_files(paths, {}, "10.0.0.1"), fs::filesystem_error);
}

// settle_address returns the ip file's content as it stands, even when it is empty or ends in
// CRLF. Only when there is no ip file does it take the add file's address and write that as the
// new ip file. With neither, it returns no address and creates no file. No case reports a problem.
TEST(DeviceAddress, IpFileFirstThenTheAddFileWhichCreatesIt) {
    struct Case {
        const char* name;
        std::optional<std::string> ip_file;  // content, or no file
        std::optional<std::string> add_file_address;
        std::optional<std::string> address;
        std::optional<std::string> ip_file_after;
    };
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"add file only", std::nullopt, "10.0.0.5", "10.0.0.5", "10.0.0.5"},
        {"ip file wins", "10.0.0.9\r\n", "10.0.0.5", "10.0.0.9", "10.0.0.9\r\n"},
        {"an empty ip file wins too", "", "10.0.0.5", "", ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The libs folder is made first, so that the add-file case can create the ip file.
        const fs::path ip = dir / "libs/ip_adress.txt";
        fs::create_directories(ip.parent_path());
        if (c.ip_file) write_text(ip, *c.ip_file);
        std::vector<std::string> problems;
        EXPECT_EQ(settle_address(ip, c.add_file_address, problems), c.address) << c.name;
        EXPECT_EQ(fs::exists(ip), c.ip_file_after.has_value()) << c.name;
        if (c.ip_file_after) {
            EXPECT_EQ(read_text(ip), *c.ip_file_after) << c.name;
        }
        EXPECT_TRUE(problems.empty()) << c.name;
    }
}

// The folder named in the setting file is used only if it exists. Otherwise home/Documents is
// used, and it is written back to the setting file, but only when the setting file's folder
// already exists. Whichever folder is chosen gets a Tarvek subfolder.
TEST(ResultFolders, ANamedFolderOrDocumentsWithItsTarvekSubfolder) {
    struct Case {
        const char* name;
        bool settings_folder;
        std::optional<std::string> named;  // "<tmp>" stands for an existing folder
        bool documents_used;
        bool written_back;
    };
    const Case cases[] = {
        {"existing folder", true, "<tmp>", false, false},
        {"folder deleted since", true, "/nonexistent/results", true, true},
        {"empty file", true, "", true, true},
        {"no file", true, std::nullopt, true, true},
        {"no settings folder", false, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path home = dir / "home";  // without Documents: it is made with its parents
        const fs::path results = dir / "results";
        fs::create_directories(results);
        const fs::path setting = dir / "files/libs/pliki_ies_raport/setting_path.txt";
        if (c.settings_folder) fs::create_directories(setting.parent_path());
        // "<tmp>" is replaced by the path of the results folder that really exists.
        if (c.named) write_text(setting, *c.named == "<tmp>" ? results.string() : *c.named);
        std::vector<std::string> problems;
        const std::string folder = resolve_result_folder(setting, home, problems);
        const fs::path expected = c.documents_used ? home / "Documents" : results;
        EXPECT_EQ(folder, expected.string()) << c.name;
        EXPECT_TRUE(fs::is_directory(expected / "Tarvek")) << c.name;
        if (c.written_back) {
            EXPECT_EQ(read_text(setting), (home / "Documents").string()) << c.name;
        }
        // Resolving never creates the setting file's own folder.
        if (!c.settings_folder) {
            EXPECT_FALSE(fs::exists(setting.parent_path())) << c.name;
        }
        EXPECT_TRUE(problems.empty()) << c.name;
    }
}

// Here home is a file, so Documents/Tarvek cannot be created. The failure comes back as one
// problem that mentions Tarvek, not as an exception.
TEST(ResultFolders, AFolderThatCannotBeMadeIsReported) {
    TempDir dir;
    write_text(dir / "home", "a file where the home folder should be");
    std::vector<std::string> problems;
    resolve_result_folder(dir / "setting_path.txt", dir / "home", problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("Tarvek"), std::string::npos);
}

// Only a bare IPv4 dotted quad or an IPv6 literal is accepted. Octets over 255, three parts,
// surrounding spaces, leading zeros, brackets, zone suffixes, host names, the empty string and a
// port suffix are all rejected.
TEST(SetIp, OnlyAddressLiteralsAreAccepted) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"192.168.4.1", true}, {"0.0.0.0", true},     {"::1", true},           {"2001:db8::8a2e:370:7334", true},
        {"256.1.1.1", false},  {"1.2.3", false},      {" 1.2.3.4", false},     {"1.2.3.4 ", false},
        {"01.2.3.4", false},   {"[::1]", false},      {"fe80::1%eth0", false}, {"spectrometer.local", false},
        {"", false},           {"1.2.3.4:23", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_ip_literal(c.text), c.ok) << '"' << c.text << '"';
}
