// The goniometer's installation settings: read when present; the service code's only default
// is the installation's settings file, which completes the local one.
#include "goniometer/goniometer_settings.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace q58::goniometer {
namespace {

namespace fs = std::filesystem;

TEST(GoniometerSettings, ReadWhenPresentDefaultsOtherwise) {
    q58::test::TempDir tmp;
    const auto local = tmp / "Q58 Spectrometer" / "files";
    const auto installation = tmp / "installation";
    q58::test::write_text(installation / kGoniometerSettingsFile,
                          R"({"unit_serial_numbers": ["GON2024A01"], "service_code": "1357"})");
    std::string problem;
    // No local file: the installation's settings, kept locally for the owner only.
    auto s = read_goniometer_settings(local, &problem, installation);
    EXPECT_EQ(s.service_code, "1357");
    EXPECT_EQ(s.unit_serial_numbers, std::vector<std::string>{"GON2024A01"});
    ASSERT_TRUE(fs::exists(local / kGoniometerSettingsFile));
    EXPECT_EQ(fs::status(local / kGoniometerSettingsFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    q58::test::write_text(local / kGoniometerSettingsFile,
                          R"({"unit_serial_numbers": ["GON2024A17", "", 5], "service_code": "4711",
                         "login_attempts_before_wait": 0, "login_first_wait_s": 12.5})");
    problem.clear();
    s = read_goniometer_settings(local, &problem, installation);
    EXPECT_TRUE(problem.empty());
    EXPECT_EQ(s.unit_serial_numbers, std::vector<std::string>{"GON2024A17"});
    EXPECT_EQ(s.service_code, "4711");
    EXPECT_EQ(s.login_attempts_before_wait, 1);
    EXPECT_EQ(s.login_first_wait_s, 12.5);

    // A local file without the code takes the installation's and keeps the rest.
    q58::test::write_text(local / kGoniometerSettingsFile, R"({"unit_serial_numbers": ["GON2024A17"]})");
    s = read_goniometer_settings(local, &problem, installation);
    EXPECT_EQ(s.service_code, "1357");
    EXPECT_EQ(s.unit_serial_numbers, std::vector<std::string>{"GON2024A17"});
    EXPECT_NE(q58::test::read_text(local / kGoniometerSettingsFile).find("\"service_code\": \"1357\""),
              std::string::npos);

    // A broken local file is left alone; the code still comes from the installation.
    q58::test::write_text(local / kGoniometerSettingsFile, "{ broken");
    s = read_goniometer_settings(local, &problem, installation);
    EXPECT_EQ(s.service_code, "1357");
    EXPECT_NE(problem.find("goniometer_settings.json"), std::string::npos);
    EXPECT_EQ(q58::test::read_text(local / kGoniometerSettingsFile), "{ broken");

    // Nowhere a code: none at all (the login then opens nothing).
    fs::remove(local / kGoniometerSettingsFile);
    s = read_goniometer_settings(local, &problem, tmp / "nowhere");
    EXPECT_TRUE(s.service_code.empty());
    EXPECT_NE(problem.find("no service code"), std::string::npos);
}

}  // namespace
}  // namespace q58::goniometer
