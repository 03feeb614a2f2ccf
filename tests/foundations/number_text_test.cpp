#include "foundations/formats/number_text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace q58::foundations;

TEST(NumberText, ReprMatchesTheFileLayout) {
    struct Case {
        double x;
        const char* text;
    };
    const Case cases[] = {
        {350.0, "350.0"},
        {0.0001, "0.0001"},
        {1e-05, "1e-05"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {123456.789, "123456.789"},
        {-2.5, "-2.5"},
        {1e-300, "1e-300"},
        {0.00012345, "0.00012345"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(repr(c.x), c.text) << c.text;
}

TEST(NumberText, RoundHalfEvenOnTheBinaryValue) {
    struct Case {
        double x;
        int decimals;
        const char* fixed;
        const char* shown;
    };
    const Case cases[] = {
        {0.125, 2, "0.12", "0.12"},    {0.375, 2, "0.38", "0.38"}, {2.675, 2, "2.67", "2.67"},
        {2.5, 0, "2", "2.0"},          {3.5, 0, "4", "4.0"},       {-2.5, 0, "-2", "-2.0"},
        {0.31, 4, "0.3100", "0.31"},   {1.0, 3, "1.000", "1.0"},   {1234.5678, 1, "1234.6", "1234.6"},
        {0.0625, 3, "0.062", "0.062"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixed_text(c.x, c.decimals), c.fixed) << c.x;
        EXPECT_EQ(rounded_text(c.x, c.decimals), c.shown) << c.x;
    }
    EXPECT_EQ(round_to_int(2.5), 2);
    EXPECT_EQ(round_to_int(3.5), 4);
    EXPECT_EQ(round_to_int(-0.5), 0);
    EXPECT_THROW(round_to_int(std::nan("")), std::domain_error);
}

// A program with a GUI runs in the user's locale, where the decimal separator may be a comma.
// scripts/setup.sh provides pl_PL.UTF-8.
TEST(NumberText, FixedTextKeepsItsPointInACommaLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "pl_PL.UTF-8"), nullptr) << "the locale pl_PL.UTF-8 is missing";
    const std::string point = std::localeconv()->decimal_point;
    const std::string fixed = fixed_text(2.675, 2), rounded = rounded_text(1234.5678, 1), shortest = repr(0.1);
    const double half_even = round_half_even(0.375, 2);
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(point, ",");
    EXPECT_EQ(fixed, "2.67");
    EXPECT_EQ(rounded, "1234.6");
    EXPECT_EQ(shortest, "0.1");
    EXPECT_EQ(half_even, 0.38);
}

TEST(NumberText, CsvDatesAndTimes) {
    EXPECT_EQ(csv_number(350.0), "350,0");
    EXPECT_EQ(csv_number(0.00012), "0,00012");
    EXPECT_EQ(csv_number(1e-05), "1e-05");
    EXPECT_EQ(hour_minute_text(9, 5), "9_5");
    EXPECT_EQ(hour_minute_text(14, 30), "14_30");
    EXPECT_EQ(hour_minute_second_text(0, 0, 7), "0_0_7");
    EXPECT_EQ(date_text(2026, 3, 7), "2026-03-07");
}
