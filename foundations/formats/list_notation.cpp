#include "foundations/formats/list_notation.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/formats/utf8.hpp"

namespace q58::foundations {

namespace {

// Assigned code points above ASCII that are not printable: controls, format characters,
// separators other than the ASCII blank, and private use. Unassigned code points are written
// as themselves.
constexpr std::pair<char32_t, char32_t> kNonPrintable[] = {
    {0x80, 0xA0},       {0xAD, 0xAD},         {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},
    {0x70F, 0x70F},     {0x890, 0x891},       {0x8E2, 0x8E2},     {0x1680, 0x1680},   {0x180E, 0x180E},
    {0x2000, 0x200F},   {0x2028, 0x202F},     {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},
    {0xE000, 0xF8FF},   {0xFEFF, 0xFEFF},     {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x13438}, {0x1BCA0, 0x1BCA3},   {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD},
};

// ASCII counts as printable from 0x20 to 0x7E. Above ASCII, the code does a linear scan of the
// inclusive ranges in kNonPrintable. For example, U+00AD falls in {0xAD, 0xAD}, so it is not
// printable and write_text writes it as \xad.
bool printable(char32_t c) {
    if (c < 0x80) return c >= 0x20 && c != 0x7F;
    for (auto [lo, hi] : kNonPrintable)
        if (c >= lo && c <= hi) return false;
    return true;
}

// Double quotes are chosen only when the text holds a single quote and no double quote, so "it's"
// needs no escape. A text holding both kinds, or neither, is written in single quotes. Bytes are
// decoded one code point at a time, so an invalid sequence throws with its starting byte offset.
void write_text(std::string& out, std::string_view s) {
    bool has_single = s.find('\'') != std::string_view::npos;
    bool has_double = s.find('"') != std::string_view::npos;
    char quote = has_single && !has_double ? '"' : '\'';
    out += quote;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t at = i;
        char32_t cp;
        if (!decode_utf8(s, i, cp))
            throw NotationError("text is not valid UTF-8 at byte " + std::to_string(at) + ": cannot be written");
        // Only the chosen quote has to be escaped; the other quote character is copied as it is.
        if (cp == '\\' || cp == static_cast<char32_t>(quote)) {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (!printable(cp)) {
            // The longest output, a backslash, "U", eight digits and a NUL, takes 11 bytes, which
            // fits in 16.
            char buf[16];
            if (cp <= 0xFF)
                std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
            else if (cp <= 0xFFFF)
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            else
                std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            // Printable code points are copied as their original bytes (at to i) rather than being
            // encoded again.
            out.append(s.substr(at, i - at));
        }
    }
    out += quote;
}

// None, True and False are written as bare words, and integers in plain decimal. Lists recurse
// with ", " between items and no trailing comma, so an empty list gives "[]".
void write_value(std::string& out, const NotationValue& v) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out += "None";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += x ? "True" : "False";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out += std::to_string(x);
            } else if constexpr (std::is_same_v<T, double>) {
                append_repr(out, x);
            } else if constexpr (std::is_same_v<T, std::string>) {
                write_text(out, x);
            } else {
                out += '[';
                for (std::size_t k = 0; k < x.size(); ++k) {
                    if (k) out += ", ";
                    write_value(out, x[k]);
                }
                out += ']';
            }
        },
        v.value);
}

// parse_all starts at depth 0 and each '[' adds one before parse_list checks the limit. Up to 64
// nested lists are accepted and the 65th fails, which bounds the recursion.
constexpr int kMaxDepth = 64;

class ListParser {
public:
    explicit ListParser(std::string_view text) : s_(text) {}

    // Blanks are allowed before and after the value, and nothing else is. An empty or all-blank
    // text fails with "missing value".
    NotationValue parse_all() {
        skip_blanks();
        NotationValue v = parse_value(0);
        skip_blanks();
        if (pos_ != s_.size()) fail("unexpected text after the value");
        return v;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;

    // The offset is pos_ at the moment of the call. Some callers move pos_ back first so that the
    // offset points at the start of the bad item.
    [[noreturn]] void fail(const std::string& what) const {
        throw NotationError("not a literal list: " + what + " at offset " + std::to_string(pos_));
    }

    bool at_end() const { return pos_ >= s_.size(); }
    char peek() const { return at_end() ? '\0' : s_[pos_]; }

    // Only space, tab, LF and CR count as blanks; any other white space makes the text fail.
    void skip_blanks() {
        while (!at_end() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
    }

    // A word matches only as an exact, case-sensitive prefix that is not followed by a letter,
    // digit, '_' or '.'. When it does not match, pos_ stays where it was, so the next alternative
    // can be tried. For example, "True]" matches, while "True_x" falls through to parse_number and
    // fails.
    bool take_word(std::string_view w) {
        if (s_.substr(pos_, w.size()) != w) return false;
        std::size_t end = pos_ + w.size();
        // "Truex" or "None1" is a name, not a literal.
        if (end < s_.size()) {
            char c = s_[end];
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') return false;
        }
        pos_ = end;
        return true;
    }

    // The first character decides lists and texts; the words are tried next and numbers last.
    // "-inf" must be tried here because parse_number never reads letters. "-5" fails that word and
    // parses as a number. "+inf" and "Infinity" are not words, so they fail as numbers.
    NotationValue parse_value(int depth) {
        if (at_end()) fail("missing value");
        char c = peek();
        if (c == '[') return parse_list(depth + 1);
        if (c == '\'' || c == '"') return parse_text();
        if (take_word("True")) return NotationValue(true);
        if (take_word("False")) return NotationValue(false);
        if (take_word("None")) return NotationValue();
        if (take_word("nan")) return NotationValue(std::numeric_limits<double>::quiet_NaN());
        if (take_word("inf")) return NotationValue(std::numeric_limits<double>::infinity());
        if (take_word("-inf")) return NotationValue(-std::numeric_limits<double>::infinity());
        return parse_number();
    }

    // "[ ]" gives an empty list, and a single trailing comma is accepted: "[1, 2,]" gives [1, 2].
    // "[,]" fails because parse_value finds no value at the comma.
    NotationValue parse_list(int depth) {
        if (depth > kMaxDepth) fail("lists nested too deeply");
        ++pos_;  // '['
        NotationList items;
        skip_blanks();
        if (peek() == ']') {
            ++pos_;
            return NotationValue(std::move(items));
        }
        for (;;) {
            skip_blanks();
            items.push_back(parse_value(depth));
            skip_blanks();
            if (peek() == ',') {
                ++pos_;
                skip_blanks();
                if (peek() == ']') {  // a trailing comma closes the list as well
                    ++pos_;
                    break;
                }
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                break;
            }
            fail(at_end() ? "unterminated list" : "expected ',' or ']'");
        }
        return NotationValue(std::move(items));
    }

    // Reads exactly count hex digits, in either case, and fails if fewer remain. Eight digits
    // shifted by four each time fill the 32 bits of char32_t exactly.
    char32_t hex_digits(int count) {
        if (pos_ + static_cast<std::size_t>(count) > s_.size()) fail("truncated escape");
        char32_t v = 0;
        for (int k = 0; k < count; ++k) {
            char c = s_[pos_++];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                fail("bad hexadecimal escape");
            v = v << 4 | static_cast<char32_t>(d);
        }
        return v;
    }

    // The opening quote decides which character ends the text, so the other quote may appear
    // unescaped. Raw line ends are rejected. Other bytes are decoded only to check that they are
    // valid UTF-8 and are then copied as they are. On a bad sequence pos_ is moved back, so the
    // offset names its first byte.
    NotationValue parse_text() {
        char quote = s_[pos_++];
        std::string out;
        for (;;) {
            if (at_end()) fail("unterminated text");
            char c = s_[pos_];
            if (c == quote) {
                ++pos_;
                break;
            }
            if (c == '\n' || c == '\r') fail("line end inside a text");
            if (c != '\\') {
                std::size_t at = pos_;
                char32_t cp;
                if (!decode_utf8(s_, pos_, cp)) {
                    pos_ = at;
                    fail("invalid UTF-8");
                }
                out.append(s_.substr(at, pos_ - at));
                continue;
            }
            ++pos_;
            if (at_end()) fail("unterminated text");
            char e = s_[pos_++];
            char32_t cp;
            switch (e) {
                case '\\':
                    out += '\\';
                    continue;
                case '\'':
                    out += '\'';
                    continue;
                case '"':
                    out += '"';
                    continue;
                case 't':
                    out += '\t';
                    continue;
                case 'n':
                    out += '\n';
                    continue;
                case 'r':
                    out += '\r';
                    continue;
                case 'x':
                    cp = hex_digits(2);
                    break;
                case 'u':
                    cp = hex_digits(4);
                    break;
                case 'U':
                    cp = hex_digits(8);
                    break;
                default:
                    // Steps back so that the reported offset points at the unknown escape letter.
                    --pos_;
                    fail("unknown escape");
            }
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) fail("escape names no character");
            append_utf8(out, cp);
        }
        return NotationValue(std::move(out));
    }

    // A number is an optional sign, then digits, an optional fraction and an optional exponent. It
    // is an integer unless it has a point or an exponent: "5" is an integer, while "5.", ".5" and
    // "1e3" are reals. A lone sign or "." rewinds to the start and fails. Leading zeros such as
    // "007" read as 7.
    NotationValue parse_number() {
        std::size_t start = pos_;
        if (peek() == '+' || peek() == '-') ++pos_;
        std::size_t int_digits = 0, frac_digits = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_, ++int_digits;
        bool real = false;
        if (peek() == '.') {
            real = true;
            ++pos_;
            while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_, ++frac_digits;
        }
        if (int_digits + frac_digits == 0) {
            pos_ = start;
            fail("not a literal");
        }
        if (peek() == 'e' || peek() == 'E') {
            real = true;
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            std::size_t exp_digits = 0;
            while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_, ++exp_digits;
            if (exp_digits == 0) fail("exponent without digits");
        }
        // A number runs into a name ("12abc") or a second point ("1.2.3"): no literal.
        char after = peek();
        if (std::isalpha(static_cast<unsigned char>(after)) || after == '_' || after == '.') fail("not a literal");
        std::string_view text = s_.substr(start, pos_ - start);
        // std::from_chars rejects a leading '+', so the sign is stripped here, after the syntax
        // has been checked.
        if (text[0] == '+') text.remove_prefix(1);
        if (real) {
            double d = 0;
            auto r = std::from_chars(text.data(), text.data() + text.size(), d);
            // Out of range follows the usual reading: overflow to infinity, underflow to the
            // nearest subnormal or zero, as the C library's conversion in the "C" locale gives.
            if (r.ec == std::errc::result_out_of_range) {
                d = strtod_c_locale(text);
            } else if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) {
                fail("bad real");
            }
            return NotationValue(d);
        }
        std::int64_t v = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        // Integers do not widen to reals. 9223372036854775808 fails here instead of being read as
        // a double.
        if (r.ec == std::errc::result_out_of_range) fail("integer out of range");
        if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) fail("bad integer");
        return NotationValue(v);
    }
};

// Marked noreturn, so as_number can end after calling it without a return statement.
[[noreturn]] void wrong_kind(const char* wanted) { throw NotationError(std::string("value is not ") + wanted); }

}  // namespace

// Each element becomes a real item, so {1, 2} is written through append_repr. The int overload
// below makes integer items, written as "[1, 2]".
NotationValue::NotationValue(const std::vector<double>& numbers) {
    NotationList l;
    l.reserve(numbers.size());
    for (double d : numbers) l.emplace_back(d);
    value = std::move(l);
}

NotationValue::NotationValue(const std::vector<int>& numbers) {
    NotationList l;
    l.reserve(numbers.size());
    for (int i : numbers) l.emplace_back(i);
    value = std::move(l);
}

bool NotationValue::as_bool() const {
    if (!is_bool()) wrong_kind("a boolean");
    return std::get<bool>(value);
}

std::int64_t NotationValue::as_int() const {
    if (!is_int()) wrong_kind("an integer");
    return std::get<std::int64_t>(value);
}

double NotationValue::as_real() const {
    if (!is_real()) wrong_kind("a real");
    return std::get<double>(value);
}

// Integers are converted to double, so magnitudes above 2^53 round to the nearest representable
// double.
double NotationValue::as_number() const {
    if (is_int()) return static_cast<double>(std::get<std::int64_t>(value));
    if (is_real()) return std::get<double>(value);
    wrong_kind("a number");
}

const std::string& NotationValue::as_text() const {
    if (!is_text()) wrong_kind("a text");
    return std::get<std::string>(value);
}

const NotationList& NotationValue::as_list() const {
    if (!is_list()) wrong_kind("a list");
    return std::get<NotationList>(value);
}

std::string to_notation(const NotationValue& v) {
    std::string out;
    write_value(out, v);
    return out;
}

NotationValue parse_notation(std::string_view text) { return ListParser(text).parse_all(); }

// Gives the same text as to_notation applied to a list of reals, without building the
// NotationValue tree. The reserve guesses 20 bytes per number plus the brackets. An empty span
// gives "[]".
std::string to_notation(std::span<const double> numbers) {
    std::string out;
    out.reserve(2 + numbers.size() * 20);
    out += '[';
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        if (k) out += ", ";
        append_repr(out, numbers[k]);
    }
    out += ']';
    return out;
}

// Integer and real items may be mixed. Any other item, nested lists included, throws. An empty
// list gives an empty vector.
std::vector<double> to_doubles(const NotationValue& v) {
    if (!v.is_list()) throw NotationError("value is not a list of numbers");
    std::vector<double> out;
    out.reserve(v.as_list().size());
    for (const auto& x : v.as_list()) {
        if (!x.is_number()) throw NotationError("value is not a list of numbers");
        out.push_back(x.as_number());
    }
    return out;
}

// decode_utf8 advances i past each sequence it accepts. An empty text counts as valid.
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    char32_t cp;
    while (i < text.size())
        if (!decode_utf8(text, i, cp)) return false;
    return true;
}

}  // namespace q58::foundations
