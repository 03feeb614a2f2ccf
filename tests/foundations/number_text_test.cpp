/*
 * Pins the text forms of doubles. repr is checked against a fixed table and against a reference
 * that rebuilds the layout from the shortest scientific digits, over edge values and random bit
 * patterns, and append_repr must produce the same texts. Further tests cover round-half-even on
 * the exact binary value, independence from a comma decimal locale, and the CSV, time and date
 * helpers.
 */
#include "foundations/formats/number_text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

namespace {

// The text as the files have always had it, built the long way from the shortest scientific
// digits: what the spectrum files written before hold.
std::string repr_the_long_way(double x) {
    // Non-finite values never reach to_chars and get their spellings here.
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    char buf[64];
    // Scientific to_chars without a precision gives the shortest digits that read back to x, e.g.
    // "3.5e+02" for 350.0.
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const bool negative = sci[0] == '-';
    const std::size_t epos = sci.find('e');
    // The mantissa without its sign, up to the 'e': for "-3.5e+02", epos is 4 and this takes
    // "3.5".
    const std::string mant = sci.substr(negative ? 1 : 0, epos - (negative ? 1 : 0));
    const int exp10 = std::atoi(sci.c_str() + epos + 1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;
    std::string out = negative ? "-" : "";
    // Exponent form is used below 1e-4 or from 1e16 up; %02d keeps at least two exponent digits,
    // so 1e-05 and 1e-300 both come out as written.
    if (exp10 < -4 || exp10 >= 16) {
        out += digits.substr(0, 1);
        // A single digit gets no point, so 1e16 prints "1e+16".
        if (digits.size() > 1) out += "." + digits.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
        return out + e;
    }
    // For 1.2345e-04, exp10 is -4, so three zeros follow "0." before the digits, giving
    // "0.00012345".
    if (exp10 < 0) return out + "0." + std::string(static_cast<std::size_t>(-exp10 - 1), '0') + digits;
    const auto int_len = static_cast<std::size_t>(exp10 + 1);
    // When every digit lies before the point, zeros pad to the integer length and ".0" is added:
    // "35" with int_len 3 becomes "350.0".
    if (digits.size() <= int_len) return out + digits + std::string(int_len - digits.size(), '0') + ".0";
    // Otherwise the point goes after int_len digits: 123456.789 has exp10 5, giving "123456" then
    // "789".
    return out + digits.substr(0, int_len) + "." + digits.substr(int_len);
}

}  // namespace

// The same text for every kind of double: around each switch between the layouts, the ends of
// the range, subnormals, and random bit patterns; appended texts follow what is there.
TEST(NumberText, ReprGivesTheTextOfTheFilesWrittenBefore) {
    std::vector<double> xs = {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 0.1, 1.0 / 3};
    // The neighbours on both sides of each power of ten, and values just under the next power,
    // probe every switch between layouts from underflow to overflow.
    for (int e = -330; e <= 310; ++e) {
        const double p = std::pow(10.0, e);
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, 2 * p), 1.25 * p, 9.999999999999999 * p})
            xs.push_back(x);
    }
    std::mt19937_64 random(49);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = random();
        double x = 0;
        std::memcpy(&x, &bits, sizeof x);
        xs.push_back(x);
        // The top 53 bits scaled by 2^-53 lie in [0, 1), so these values lie in [0, 1000).
        xs.push_back(std::ldexp(static_cast<double>(bits >> 11), -53) * 1000.0);  // spectrum-like values
    }
    std::string appended = "[";
    std::string expected = "[";
    for (double x : xs) {
        // Each value and its negation, so both signs of zero and infinity are covered.
        for (double v : {x, -x}) {
            const std::string text = repr_the_long_way(v);
            ASSERT_EQ(repr(v), text) << text;
            append_repr(appended, v);
            expected += text;
        }
    }
    // append_repr must only add to the string, so the whole equals the reference texts joined in
    // order.
    EXPECT_EQ(appended, expected);
}

TEST(NumberText, RoundHalfEvenOnTheBinaryValue) {
    struct Case {
        double x;
        int decimals;
        const char* fixed;
        const char* shown;
    };
    // 2.675 is stored just below itself and rounds down, while 0.125 and 0.375 are exact halves
    // and go to the even digit. The shown form drops trailing zeros but keeps one digit after the
    // point.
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
    // -0.5 is an exact half and rounds to the even 0.
    EXPECT_EQ(round_to_int(-0.5), 0);
    EXPECT_THROW(round_to_int(std::nan("")), std::domain_error);
}

// A program with a GUI runs in the user's locale, where the decimal separator may be a comma.
// scripts/setup.sh provides pl_PL.UTF-8.
TEST(NumberText, FixedTextKeepsItsPointInACommaLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "pl_PL.UTF-8"), nullptr) << "the locale pl_PL.UTF-8 is missing";
    // The separator is read while the locale is set, and the locale is restored before the
    // assertions, so a failure cannot leave it in force for later tests.
    const std::string point = std::localeconv()->decimal_point;
    const std::string fixed = fixed_text(2.675, 2), rounded = rounded_text(1234.5678, 1), shortest = repr(0.1);
    const double half_even = round_half_even(0.375, 2);
    std::setlocale(LC_NUMERIC, saved.c_str());
    // Confirms that the locale really uses a comma, so a point in the texts proves they ignore it.
    ASSERT_EQ(point, ",");
    EXPECT_EQ(fixed, "2.67");
    EXPECT_EQ(rounded, "1234.6");
    EXPECT_EQ(shortest, "0.1");
    EXPECT_EQ(half_even, 0.38);
}

TEST(NumberText, CsvDatesAndTimes) {
    // CSV numbers take a decimal comma in fixed layout but keep the exponent form unchanged.
    EXPECT_EQ(csv_number(350.0), "350,0");
    EXPECT_EQ(csv_number(0.00012), "0,00012");
    EXPECT_EQ(csv_number(1e-05), "1e-05");
    // Time parts are unpadded and joined by underscores, while the date is zero-padded.
    EXPECT_EQ(hour_minute_text(9, 5), "9_5");
    EXPECT_EQ(hour_minute_text(14, 30), "14_30");
    EXPECT_EQ(hour_minute_second_text(0, 0, 7), "0_0_7");
    EXPECT_EQ(date_text(2026, 3, 7), "2026-03-07");
}
