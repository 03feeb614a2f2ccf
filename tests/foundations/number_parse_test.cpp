/*
 * Checks the decimal parser against std::strtod on twenty thousand random values printed in fixed
 * and general notation. It then runs a table of accepted and refused spellings, comparing both
 * value and sign, and finally checks the wrappers that trim surrounding whitespace for decimals
 * and integers.
 */
#include "foundations/formats/number_parse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

using namespace q58::foundations;

TEST(NumberParse, AgreesWithStrtodOnPlainAndOtherForms) {
    std::mt19937_64 rng(58);
    std::uniform_real_distribution<double> mag(-8, 8);
    char buf[64];
    for (int i = 0; i < 20000; ++i) {
        // Magnitudes span 1e-8 to 1e8, and every value whose index divides by three is negative.
        const double x = std::copysign(std::pow(10.0, mag(rng)), (i % 3) ? 1.0 : -1.0);
        // Odd indices print in fixed form and even ones in general form, with a precision of i %
        // 18.
        std::snprintf(buf, sizeof buf, i % 2 ? "%.*f" : "%.*g", static_cast<int>(i % 18), x);
        double v;
        ASSERT_TRUE(parse_decimal_token(buf, v)) << buf;
        ASSERT_EQ(v, std::strtod(buf, nullptr)) << buf;
    }
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    for (const Case& c : {Case{"+5", true, 5}, Case{"-0", true, -0.0}, Case{".5", true, 0.5}, Case{"1.", true, 1},
                          Case{"1e3", true, 1000}, Case{"1.5E-2", true, 0.015},
                          Case{"0.1234567890123456789", true, 0.1234567890123456789}, Case{".", false, 0},
                          Case{"", false, 0}, Case{"+-1", false, 0}, Case{"1.2.3", false, 0}, Case{"12a", false, 0},
                          Case{"1,5", false, 0}, Case{"--1", false, 0}}) {
        double v = 0;
        EXPECT_EQ(parse_decimal_token(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            // Equality alone cannot tell -0.0 from 0.0, so the sign bit is compared too.
            EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
        }
    }
    EXPECT_EQ(parse_decimal(" 2.5\r\n"), 2.5);
    EXPECT_EQ(parse_integer(" +7 "), 7);
    // A text with a decimal point is refused as an integer.
    EXPECT_FALSE(parse_integer("7.0"));
}
