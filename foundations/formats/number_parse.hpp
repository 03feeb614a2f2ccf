#pragma once
// Reading numbers from text the way the program's files and entries need it: the whole text
// must be the number (surrounding blanks and line breaks aside), "." is the decimal point, an
// optional sign, an exponent, "inf" and "nan" are accepted.
#include <locale.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace q58::foundations {

inline std::string_view trim_blanks(std::string_view s) {
    const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

// Plain decimals ("-1234.57") with at most 15 digits: the digits as an integer divided by a
// power of ten, both exact in a double, so the one rounding of the division gives the correctly
// rounded value. Anything else is left to std::from_chars.
inline bool parse_plain_decimal(const char* b, const char* e, double& value) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    bool negative = false;
    if (b != e && (*b == '-' || *b == '+')) negative = *b++ == '-';
    std::uint64_t digits = 0;
    int count = 0, decimals = -1;
    for (; b != e; ++b) {
        const char c = *b;
        if (c >= '0' && c <= '9') {
            if (++count > 15) return false;
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            if (decimals >= 0) ++decimals;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    if (count == 0) return false;
    const double v = static_cast<double>(digits) / kPow10[decimals < 0 ? 0 : decimals];
    value = negative ? -v : v;
    return true;
}

// A token that is exactly one decimal number (no surrounding blanks).
inline bool parse_decimal_token(std::string_view s, double& value) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (parse_plain_decimal(b, e, value)) return true;
    if (b != e && *b == '+') {
        ++b;
        if (b != e && (*b == '+' || *b == '-')) return false;
    }
    if (b == e) return false;
    auto r = std::from_chars(b, e, value);
    return r.ec == std::errc{} && r.ptr == e;
}

inline std::optional<double> parse_decimal(std::string_view s) {
    double v;
    if (parse_decimal_token(trim_blanks(s), v)) return v;
    return std::nullopt;
}

// The C library's reading of a real in the "C" locale, for the texts std::from_chars calls out
// of range: overflow gives the signed infinity, underflow the nearest subnormal or zero.
inline double strtod_c_locale(std::string_view text) {
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string copy(text);
    return ::strtod_l(copy.c_str(), nullptr, c_locale);
}

// An integer written without a decimal point or exponent.
inline std::optional<std::int64_t> parse_integer(std::string_view s) {
    s = trim_blanks(s);
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') {
        ++b;
        if (b != e && (*b == '+' || *b == '-')) return std::nullopt;
    }
    if (b == e) return std::nullopt;
    std::int64_t v;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc{} || r.ptr != e) return std::nullopt;
    return v;
}

}  // namespace q58::foundations
