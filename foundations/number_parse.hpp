#pragma once
// Reading numbers from text the way the program's files and entries need it: the whole text
// must be the number (surrounding blanks and line breaks aside), "." is the decimal point, an
// optional sign, an exponent, "inf" and "nan" are accepted.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace q58::foundations {

inline std::string_view trim_blanks(std::string_view s) {
    const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

// A token that is exactly one decimal number (no surrounding blanks).
inline bool parse_decimal_token(std::string_view s, double& value) {
    const char* b = s.data();
    const char* e = b + s.size();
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
