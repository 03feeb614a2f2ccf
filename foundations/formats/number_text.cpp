/*
 * Turns doubles and integers into the program's number texts. write_repr asks std::to_chars for
 * the shortest round-trip digits in scientific form, splits them into a digit string and a decimal
 * exponent, and lays them out as a plain decimal or as scientific text; repr and append_repr run
 * it over a 32-character stack buffer. fixed_text, round_half_even and rounded_text rest on
 * to_chars' fixed form, and the CSV, time and date texts are built from these or from integer
 * text.
 */
#include "foundations/formats/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace q58::foundations {

namespace {

// The repr of x written at `out` (room for 32 characters); returns the end.
char* write_repr(char* out, double x) {
    auto put = [&out](const char* s) {
        while (*s) *out++ = *s++;
    };
    if (std::isnan(x)) {
        put("nan");
        return out;
    }
    if (std::isinf(x)) {
        put(x < 0 ? "-inf" : "inf");
        return out;
    }
    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+02".
    char sci[48];
    // The shortest form has at most 17 significant digits, so the digit copy fits in the 24 bytes
    // of digits and the laid-out text stays under 32 characters.
    const auto res = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
    if (res.ec != std::errc{}) throw std::runtime_error("repr: conversion failed");
    const char* p = sci;
    if (*p == '-') *out++ = *p++;
    char digits[24];
    std::size_t n = 0;
    for (; p != res.ptr && *p != 'e'; ++p)
        if (*p != '.') digits[n++] = *p;
    int exp10 = 0;
    // p stands on the 'e'. A '+' is skipped because integer from_chars does not accept it, while a
    // '-' is kept and read as part of the number: "1e-05" gives exp10 -5.
    std::from_chars(p + (*(p + 1) == '+' ? 2 : 1), res.ptr, exp10);

    // Outside 1e-4 up to below 1e16 the text is scientific with at least two exponent digits: 1e-5
    // gives "1e-05" and 1.5e16 gives "1.5e+16".
    if (exp10 < -4 || exp10 >= 16) {
        *out++ = digits[0];
        if (n > 1) {
            *out++ = '.';
            for (std::size_t i = 1; i < n; ++i) *out++ = digits[i];
        }
        *out++ = 'e';
        *out++ = exp10 < 0 ? '-' : '+';
        const int e = std::abs(exp10);
        if (e < 10) *out++ = '0';
        return std::to_chars(out, out + 4, e).ptr;
    }
    // Small magnitudes get leading zeros: 0.0001 comes as digit "1" with exponent -4, giving "0."
    // then three zeros then "1".
    if (exp10 < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = 0; i < -exp10 - 1; ++i) *out++ = '0';
        for (std::size_t i = 0; i < n; ++i) *out++ = digits[i];
        return out;
    }
    const auto int_len = static_cast<std::size_t>(exp10 + 1);
    // When every digit lies before the point, zeros pad to the integer length and ".0" closes it:
    // 350.0 is "35" with exponent 2, giving "350.0", and -0.0 gives "-0.0". Otherwise the point
    // splits the digits: 123.45 gives "123.45".
    if (n <= int_len) {
        for (std::size_t i = 0; i < n; ++i) *out++ = digits[i];
        for (std::size_t i = n; i < int_len; ++i) *out++ = '0';
        put(".0");
    } else {
        for (std::size_t i = 0; i < int_len; ++i) *out++ = digits[i];
        *out++ = '.';
        for (std::size_t i = int_len; i < n; ++i) *out++ = digits[i];
    }
    return out;
}

}  // namespace

std::string repr(double x) {
    char buf[32];
    return std::string(buf, write_repr(buf, x));
}

void append_repr(std::string& out, double x) {
    char buf[32];
    out.append(buf, write_repr(buf, x));
}

std::string repr(std::int64_t x) { return std::to_string(x); }

std::string fixed_text(double x, int decimals) {
    if (decimals < 0) throw std::invalid_argument("fixed_text: negative decimals");
    if (!std::isfinite(x)) return repr(x);
    // to_chars converts the exact binary value, breaks exact ties to even and, unlike printf,
    // always writes "." whatever the locale of the program's user.
    std::string s(static_cast<std::size_t>(decimals) + 320, '\0');
    // The extra 320 characters cover the sign and the up to 309 integer digits of the largest
    // finite double.
    auto res = std::to_chars(s.data(), s.data() + s.size(), x, std::chars_format::fixed, decimals);
    if (res.ec != std::errc{}) throw std::runtime_error("fixed_text: conversion failed");
    s.resize(static_cast<std::size_t>(res.ptr - s.data()));
    return s;
}

double round_half_even(double x, int decimals) {
    if (!std::isfinite(x)) return x;
    // Rounds through the text: the fixed digits are read back as the nearest double, so 0.375 at
    // two places becomes "0.38" and then 0.38.
    const std::string s = fixed_text(x, decimals);
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

std::int64_t round_to_int(double x) {
    if (!std::isfinite(x)) throw std::domain_error("round_to_int: value is not finite");
    return static_cast<std::int64_t>(std::nearbyint(x));  // default mode: ties to even
}

std::string rounded_text(double x, int decimals) { return repr(round_half_even(x, decimals)); }

// 22.5 gives "22.5" and then "22,5"; a scientific text such as "1e-05" has no point and stays as
// it is.
std::string csv_number(double x) { return decimal_comma(repr(x)); }

std::string decimal_comma(std::string text) {
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

std::string hour_minute_text(int hour, int minute) { return std::to_string(hour) + "_" + std::to_string(minute); }

std::string hour_minute_second_text(int hour, int minute, int second) {
    return hour_minute_text(hour, minute) + "_" + std::to_string(second);
}

std::string date_text(int year, int month, int day) {
    char buf[32];
    // Each field is zero-padded to its width but never cut, so a wider value simply makes the text
    // longer.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

}  // namespace q58::foundations
