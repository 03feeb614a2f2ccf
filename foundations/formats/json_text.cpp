/*
 * Writes and parses JSON text for nlohmann::ordered_json. json_text walks the value recursively
 * through write_value, quoting every string and key with json_string_literal and writing floats
 * through repr, with NaN, Infinity and -Infinity as bare words. parse_json_text runs a JsonParser
 * once over the whole text. It reads a single value recursively by advancing one shared position,
 * accepts those same three words, and keeps object members in file order. Every parse error throws
 * JsonTextError with the line and column where it occurred.
 */
#include "foundations/formats/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/formats/utf8.hpp"

namespace q58::foundations {

namespace {

using Json = nlohmann::ordered_json;

// Decodes one UTF-8 sequence at text[i]; an invalid sequence yields U+FFFD and one byte.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    char32_t cp;
    if (decode_utf8(text, i, cp)) return cp;
    ++i;
    return 0xFFFD;
}

void append_u_escape(std::string& out, unsigned value) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// The bare words written here are the same ones parse_value reads back.
std::string float_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    return repr(x);
}

void write_value(std::string& out, const Json& v, int indent, int level, NonAscii non_ascii) {
    // A negative indent gives single-line output with ", " between items. An indent of 0 or more
    // puts each item on its own line, indented by indent·(level+1) spaces, with the closing
    // bracket at indent·level spaces. For example, [1,2] with indent 2 becomes "[\n  1,\n  2\n]",
    // and with -1 it becomes "[1, 2]".
    const bool pretty = indent >= 0;
    auto newline = [&](int lvl) {
        out += '\n';
        out.append(static_cast<std::size_t>(indent * lvl), ' ');
    };
    switch (v.type()) {
        case Json::value_t::null:
            out += "null";
            return;
        case Json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
            out += std::to_string(v.get<std::int64_t>());
            return;
        // Unsigned integers are printed on their own path, so values above the int64 maximum come
        // out exactly.
        case Json::value_t::number_unsigned:
            out += std::to_string(v.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            out += float_text(v.get<double>());
            return;
        case Json::value_t::string:
            out += json_string_literal(v.get_ref<const std::string&>(), non_ascii);
            return;
        case Json::value_t::array: {
            // An empty container is written as [] or {} with no newline inside, even in pretty
            // mode.
            if (v.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& item : v) {
                if (!first) out += pretty ? "," : ", ";
                first = false;
                if (pretty) newline(level + 1);
                write_value(out, item, indent, level + 1, non_ascii);
            }
            if (pretty) newline(level);
            out += ']';
            return;
        }
        case Json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            // ordered_json iterates in insertion order, so keys come out in the order they were
            // parsed or added.
            for (const auto& [key, item] : v.items()) {
                if (!first) out += pretty ? "," : ", ";
                first = false;
                if (pretty) newline(level + 1);
                out += json_string_literal(key, non_ascii);
                out += ": ";
                write_value(out, item, indent, level + 1, non_ascii);
            }
            if (pretty) newline(level);
            out += '}';
            return;
        }
        default:
            out += "null";  // binary and discarded values have no text form
            return;
    }
}

// The parser is used once: pos_ only moves forward through text_, and parse_document reads one
// value from it.
class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    Json parse_document() {
        skip_space();
        Json value = parse_value(0);
        skip_space();
        // Whitespace after the value is allowed, but anything else is an error.
        if (pos_ != text_.size()) fail("extra data after the value");
        return value;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;

    [[noreturn]] void fail(const std::string& what) const {
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw JsonTextError("JSON: " + what + " at line " + std::to_string(line) + ", column " +
                            std::to_string(column));
    }

    void skip_space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // substr shortens at the end of the text, so a word cut off by the end of input does not
    // match.
    bool take_word(std::string_view word) {
        if (text_.substr(pos_, word.size()) == word) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

    Json parse_value(int depth) {
        // Input nested more than 512 levels deep throws instead of recursing further.
        if (depth > 512) fail("nesting too deep");
        if (pos_ >= text_.size()) fail("unexpected end of text");
        const char c = text_[pos_];
        if (c == '{') return parse_object(depth);
        if (c == '[') return parse_array(depth);
        if (c == '"') return parse_string();
        if (take_word("true")) return true;
        if (take_word("false")) return false;
        if (take_word("null")) return nullptr;
        // These three words are not standard JSON but match float_text. "-Infinity" is tried
        // before parse_number because its leading '-' would otherwise send it there and fail.
        if (take_word("NaN")) return std::numeric_limits<double>::quiet_NaN();
        if (take_word("Infinity")) return std::numeric_limits<double>::infinity();
        if (take_word("-Infinity")) return -std::numeric_limits<double>::infinity();
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
        // fail never returns, so no value is needed after it.
        fail("unexpected character");
    }

    Json parse_object(int depth) {
        ++pos_;
        Json obj = Json::object();
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return obj;
        }
        // The members in file order; a repeated key keeps its first place and takes the last
        // value. Keys are looked up by hash once an object grows beyond a few members. They are
        // gathered with movable keys and placed once: the object's own list copies its members
        // whenever it grows.
        std::vector<std::pair<std::string, Json>> members;
        std::unordered_map<std::string, std::size_t> index;
        // The first 16 members are searched linearly. When a 17th key arrives, the hash index is
        // built once from the existing members and kept current from then on.
        constexpr std::size_t kLinearLookup = 16;
        while (true) {
            skip_space();
            if (pos_ >= text_.size() || text_[pos_] != '"') fail("expected a key in double quotes");
            std::string key = parse_string();
            skip_space();
            if (pos_ >= text_.size() || text_[pos_] != ':') fail("expected ':'");
            ++pos_;
            skip_space();
            Json value = parse_value(depth + 1);
            std::size_t at = members.size();
            if (members.size() < kLinearLookup) {
                for (std::size_t k = 0; k < members.size(); ++k)
                    if (members[k].first == key) at = k;
            } else {
                if (index.empty())
                    for (std::size_t k = 0; k < members.size(); ++k) index.emplace(members[k].first, k);
                // emplace returns the stored index for a repeated key, or records members.size()
                // for a new one, which is where the new member is then added. For example,
                // {"a":1,"b":2,"a":3} gives a:3, b:2.
                at = index.emplace(key, members.size()).first->second;
            }
            if (at < members.size())
                members[at].second = std::move(value);
            else
                members.emplace_back(std::move(key), std::move(value));
            skip_space();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                // The gathered members, whose keys are already unique, are moved straight into the
                // ordered_json's underlying container in a single reserved pass.
                auto& placed = static_cast<Json::object_t::Container&>(obj.get_ref<Json::object_t&>());
                placed.reserve(members.size());
                for (auto& [key, value] : members) placed.emplace_back(std::move(key), std::move(value));
                return obj;
            }
            fail("expected ',' or '}'");
        }
    }

    Json parse_array(int depth) {
        ++pos_;
        Json arr = Json::array();
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return arr;
        }
        while (true) {
            skip_space();
            // After a comma a value is required, so a trailing comma like "[1,]" fails as an
            // unexpected character. Objects likewise need a quoted key after a comma.
            arr.push_back(parse_value(depth + 1));
            skip_space();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                return arr;
            }
            fail("expected ',' or ']'");
        }
    }

    unsigned parse_hex4() {
        // Exactly four hex digits in either case are required, and a short remainder fails before
        // any digit is read.
        if (pos_ + 4 > text_.size()) fail("short \\u escape");
        unsigned value = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = text_[pos_++];
            value <<= 4;
            if (h >= '0' && h <= '9')
                value |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                value |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                value |= static_cast<unsigned>(h - 'A' + 10);
            else
                fail("invalid \\u escape");
        }
        return value;
    }

    std::string parse_string() {
        ++pos_;
        std::string out;
        while (true) {
            // Plain characters in one piece.
            const std::size_t run = pos_;
            while (pos_ < text_.size()) {
                const auto u = static_cast<unsigned char>(text_[pos_]);
                // The run stops at a quote, a backslash, a control byte or any non-ASCII byte, and
                // each of these is handled below.
                if (u == '"' || u == '\\' || u < 0x20 || u >= 0x80) break;
                ++pos_;
            }
            out.append(text_.substr(run, pos_ - run));
            if (pos_ >= text_.size()) fail("unterminated string");
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
            if (static_cast<unsigned char>(c) >= 0x80) {
                // The program's files are UTF-8; other bytes would come back changed when saved.
                const std::size_t from = pos_;
                char32_t cp;
                if (!decode_utf8(text_, pos_, cp)) fail("bytes that are not UTF-8 text");
                out.append(text_.substr(from, pos_ - from));
                continue;
            }
            if (c != '\\') {
                out += c;
                ++pos_;
                continue;
            }
            ++pos_;
            if (pos_ >= text_.size()) fail("unterminated string");
            const char e = text_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    char32_t cp = parse_hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
                        const std::size_t save = pos_;
                        pos_ += 2;
                        const unsigned low = parse_hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF)
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        else
                            pos_ = save;
                    }
                    // A surrogate left unpaired becomes U+FFFD.
                    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate
                    append_utf8(out, cp);
                    break;
                }
                default:
                    fail("invalid escape");
            }
        }
    }

    // The grammar is an optional minus, then either a single 0 or one or more digits, then an
    // optional fraction and exponent that each need at least one digit. In "01" only the 0 is
    // taken, so the caller then fails on the '1'.
    Json parse_number() {
        const std::size_t start = pos_;
        if (text_[pos_] == '-') ++pos_;
        auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        if (pos_ < text_.size() && text_[pos_] == '0') {
            ++pos_;
        } else if (digits() == 0) {
            fail("invalid number");
        }
        bool is_float = false;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            is_float = true;
            if (digits() == 0) fail("invalid number");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            is_float = true;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (digits() == 0) fail("invalid number");
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        // Integer text is tried as int64 first, then as uint64. Anything larger, such as
        // 18446744073709551616, is read as a double.
        if (!is_float) {
            std::int64_t i = 0;
            auto r = std::from_chars(first, last, i);
            if (r.ec == std::errc() && r.ptr == last) return i;
            std::uint64_t u = 0;
            r = std::from_chars(first, last, u);
            if (r.ec == std::errc() && r.ptr == last) return u;
        }
        double d = 0;
        auto r = std::from_chars(first, last, d);
        // Too large for a double: the sign's infinity; too small: the nearest subnormal or zero.
        if (r.ec == std::errc::result_out_of_range) return strtod_c_locale(std::string_view(first, pos_ - start));
        if (r.ec != std::errc() || r.ptr != last) fail("invalid number");
        return d;
    }
};

}  // namespace

std::string json_string_literal(std::string_view text, NonAscii non_ascii) {
    std::string out;
    // Reserving room for the two quotes covers plain text. Escapes can grow the string beyond
    // that.
    out.reserve(text.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = next_code_point(text, i);
        switch (cp) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\b':
                out += "\\b";
                continue;
            case '\f':
                out += "\\f";
                continue;
            default:
                break;
        }
        if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (non_ascii == NonAscii::raw && cp >= 0x7F) {
            append_utf8(out, cp);
        } else if (cp < 0x10000) {
            append_u_escape(out, static_cast<unsigned>(cp));
        } else {
            const char32_t v = cp - 0x10000;
            append_u_escape(out, static_cast<unsigned>(0xD800 + (v >> 10)));
            append_u_escape(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        }
    }
    out += '"';
    return out;
}

// indent and non_ascii work as described at write_value, and the output has no trailing newline.
std::string json_text(const nlohmann::ordered_json& value, int indent, NonAscii non_ascii) {
    std::string out;
    write_value(out, value, indent, 0, non_ascii);
    return out;
}

// Throws JsonTextError on any malformed, truncated or non-UTF-8 input.
nlohmann::ordered_json parse_json_text(std::string_view text) { return JsonParser(text).parse_document(); }

}  // namespace q58::foundations
