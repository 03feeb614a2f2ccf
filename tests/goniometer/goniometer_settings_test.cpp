// The goniometer's installation settings: read when present, defaults otherwise.
#include "goniometer/goniometer_settings.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace q58::goniometer {
namespace {

TEST(GoniometerSettings, ReadWhenPresentDefaultsOtherwise) {
    q58::test::TempDir tmp;
    std::string problem;
    auto s = read_goniometer_settings(tmp.path(), &problem);
    EXPECT_EQ(s.service_code, kDefaultServiceCode);
    EXPECT_TRUE(s.unit_serial_numbers.empty());
    EXPECT_FALSE(problem.empty());

    q58::test::write_text(tmp / kGoniometerSettingsFile,
                     R"({"unit_serial_numbers": ["GON2024A17", "", 5], "service_code": "4711",
                         "login_attempts_before_wait": 0, "login_first_wait_s": 12.5})");
    problem.clear();
    s = read_goniometer_settings(tmp.path(), &problem);
    EXPECT_TRUE(problem.empty());
    EXPECT_EQ(s.unit_serial_numbers, std::vector<std::string>{"GON2024A17"});
    EXPECT_EQ(s.service_code, "4711");
    EXPECT_EQ(s.login_attempts_before_wait, 1);
    EXPECT_EQ(s.login_first_wait_s, 12.5);

    q58::test::write_text(tmp / kGoniometerSettingsFile, "{ broken");
    s = read_goniometer_settings(tmp.path(), &problem);
    EXPECT_EQ(s.service_code, kDefaultServiceCode);
    EXPECT_NE(problem.find("goniometer_settings.json"), std::string::npos);
}

}  // namespace
}  // namespace q58::goniometer
