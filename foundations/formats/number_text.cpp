#include "foundations/formats/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace q58::foundations {

std::string repr(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";

    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+02".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    if (res.ec != std::errc{}) throw std::runtime_error("repr: conversion failed");
    std::string sci(buf, res.ptr);

    bool negative = sci[0] == '-';
    std::size_t epos = sci.find('e');
    std::string mant = sci.substr(negative ? 1 : 0, epos - (negative ? 1 : 0));
    int exp10 = std::atoi(sci.c_str() + epos + 1);

    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;

    std::string out = negative ? "-" : "";
    if (exp10 < -4 || exp10 >= 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
        return out + e;
    }
    if (exp10 < 0) {
        out += "0." + std::string(static_cast<std::size_t>(-exp10 - 1), '0') + digits;
        return out;
    }
    auto int_len = static_cast<std::size_t>(exp10 + 1);
    if (digits.size() <= int_len) {
        out += digits + std::string(int_len - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, int_len) + "." + digits.substr(int_len);
    }
    return out;
}

std::string repr(std::int64_t x) { return std::to_string(x); }

std::string fixed_text(double x, int decimals) {
    if (decimals < 0) throw std::invalid_argument("fixed_text: negative decimals");
    if (!std::isfinite(x)) return repr(x);
    // to_chars converts the exact binary value, breaks exact ties to even and, unlike printf,
    // always writes "." whatever the locale of the program's user.
    std::string s(static_cast<std::size_t>(decimals) + 320, '\0');
    auto res = std::to_chars(s.data(), s.data() + s.size(), x, std::chars_format::fixed, decimals);
    if (res.ec != std::errc{}) throw std::runtime_error("fixed_text: conversion failed");
    s.resize(static_cast<std::size_t>(res.ptr - s.data()));
    return s;
}

double round_half_even(double x, int decimals) {
    if (!std::isfinite(x)) return x;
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
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

}  // namespace q58::foundations
