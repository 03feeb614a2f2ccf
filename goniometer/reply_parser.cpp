/*
 * Turns each line the controller sends into updates of the shared GoniometerStatus and a
 * ParseEffects record for the caller. handle_response sends a line with a colon to reply_line,
 * which stores "key: number" replies in the matching Reported field, stamped with the time from
 * asked_at. A line without a colon goes to text_line, which handles log events, the safety latch,
 * the limit switch and the end of homing. A value that is no number falls back to
 * extract_value_by_prefix, which recovers P10 and P30 from replies run together.
 */
#include "goniometer/reply_parser.hpp"

#include <algorithm>
#include <cmath>

#include "foundations/formats/number_parse.hpp"
#include "goniometer/controller_events.hpp"

namespace q58::goniometer {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A number of the limits reply at text[i]: an optional sign and digits with at most one
// decimal point ("12", "12.5", ".5", "12."). Returns its end, or npos.
std::size_t scan_limit_number(std::string_view t, std::size_t i, double& value) {
    // The number is rebuilt in a plain form before parsing; e.g. "+.5" is parsed as "0.5" and
    // "12." as "12".
    std::string text;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-') text.push_back('-');
        ++i;
    }
    std::string whole, fraction;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (is_digit(t[i])) {
            (point ? fraction : whole).push_back(t[i]);
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // A sign or a point with no digit is no number.
    if (whole.empty() && fraction.empty()) return std::string_view::npos;
    text += whole.empty() ? std::string("0") : whole;
    if (!fraction.empty()) text += "." + fraction;
    const auto v = foundations::parse_decimal(text);
    if (!v) return std::string_view::npos;
    value = *v;
    return i;
}

std::size_t skip_blanks(std::string_view t, std::size_t i) {
    while (i < t.size() && is_blank(t[i])) ++i;
    return i;
}

// "word", blanks, "=", blanks, a number at text[i]; returns the end or npos.
std::size_t scan_assignment(std::string_view t, std::size_t i, std::string_view word, double& value) {
    // The word must start exactly at i; no blanks before it are skipped.
    if (t.substr(i, word.size()) != word) return std::string_view::npos;
    i = skip_blanks(t, i + word.size());
    if (i >= t.size() || t[i] != '=') return std::string_view::npos;
    i = skip_blanks(t, i + 1);
    return scan_limit_number(t, i, value);
}

// Code points [from, to) of UTF-8 text, and the number of code points.
std::size_t code_points(std::string_view t) {
    std::size_t n = 0;
    for (char c : t) {
        // Every byte that is not a continuation byte (10xxxxxx) counts, so a malformed sequence
        // still counts each lead byte or stray byte once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::string_view code_point_slice(std::string_view t, std::size_t from, std::size_t to) {
    std::size_t cp = 0, begin = t.size(), end = t.size();
    // begin and end start at the text's end, so a range past the last code point gives an empty
    // slice or the tail; e.g. "ab" with from 1 and to 6 gives "b".
    for (std::size_t i = 0; i < t.size(); ++i) {
        if ((static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) continue;
        if (cp == from) begin = i;
        if (cp == to) {
            end = i;
            break;
        }
        ++cp;
    }
    return begin >= end ? std::string_view{} : t.substr(begin, end - begin);
}

// The keys whose replies are positions; a line of run-together replies is scanned for each of
// them.
constexpr std::string_view kPositionKeys[] = {"P1", "P2", "P3", "P10", "P20", "P30", "PE"};

bool is_position_key(std::string_view key) {
    for (auto k : kPositionKeys) {
        if (key == k) return true;
    }
    return false;
}

std::optional<double> reply_number(std::string_view value) {
    const auto v = foundations::parse_decimal(value);
    // A parsed value that is not finite is refused, just like text that does not parse.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace

std::string_view strip_blanks(std::string_view text) { return foundations::trim_blanks(text); }

// Valid sequences are copied byte for byte; each byte that starts no valid sequence becomes one
// U+FFFD, and decoding resumes at the next byte.
std::string decode_utf8_replacing(std::string_view b) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(b.size());
    std::size_t i = 0;
    while (i < b.size()) {
        const auto c = static_cast<unsigned char>(b[i]);
        std::size_t len = 0;
        char32_t min = 0;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, min = 0x10000;
        }
        // A sequence cut off by the end of the text is replaced as well.
        bool ok = len > 0 && i + len <= b.size();
        char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(b[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, values past U+10FFFF and surrogates are refused even when well formed;
        // e.g. E0 80 80 decodes below 0x800 and becomes three replacement characters.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.append(b.substr(i, len));
            i += len;
        } else {
            out.append(kReplacement);
            ++i;
        }
    }
    return out;
}

std::optional<std::pair<double, double>> odczytaj_min_max(std::string_view line) {
    // Each "min" is tried in turn, so an earlier "min" that fails does not stop the search; e.g.
    // "min = -103, max = 103" gives (-103, 103).
    for (std::size_t pos = line.find("min"); pos != std::string_view::npos; pos = line.find("min", pos + 1)) {
        double lo = 0, hi = 0;
        std::size_t i = scan_assignment(line, pos, "min", lo);
        // The comma must follow the number directly, with no blank before it.
        if (i == std::string_view::npos || i >= line.size() || line[i] != ',') continue;
        i = skip_blanks(line, i + 1);
        if (scan_assignment(line, i, "max", hi) == std::string_view::npos) continue;
        return std::pair{lo, hi};
    }
    return std::nullopt;
}

std::optional<double> last_value_after(std::string_view line, std::string_view key) {
    std::optional<double> last;
    const std::string pattern = std::string(key) + ":";
    // Every "key:" is read and the last readable value wins; e.g. "P10: 1.5P10: 2.5" gives 2.5.
    // The colon keeps "P1:" from matching inside "P10:".
    for (std::size_t pos = line.find(pattern); pos != std::string_view::npos; pos = line.find(pattern, pos + 1)) {
        std::size_t i = skip_blanks(line, pos + pattern.size());
        const std::size_t start = i;
        if (i < line.size() && line[i] == '-') ++i;
        const std::size_t digits_start = i;
        while (i < line.size() && is_digit(line[i])) ++i;
        if (i == digits_start) continue;
        // A point counts only with a digit after it, so "12." reads as 12 and a leading "+" reads
        // as nothing.
        if (i + 1 < line.size() && line[i] == '.' && is_digit(line[i + 1])) {
            ++i;
            while (i < line.size() && is_digit(line[i])) ++i;
        }
        if (auto v = foundations::parse_decimal(line.substr(start, i - start))) last = v;
    }
    return last;
}

ParseEffects ReplyParser::handle_response(std::string_view line, time_point now) {
    ParseEffects fx;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        text_line(line, fx);
    } else {
        // Every colon counts as a reply, so "P10: 1P10: 2" counts 2 although one ParseEffects
        // describes the line.
        fx.replies = static_cast<int>(std::count(line.begin(), line.end(), ':'));
        reply_line(line, colon, now, fx);
    }
    return fx;
}

void ReplyParser::reply_line(std::string_view line, std::size_t colon, time_point now, ParseEffects& fx) {
    const std::string_view key = line.substr(0, colon);
    std::string value;
    // Blanks around the value are trimmed, and any CR or LF left inside it is dropped.
    for (char c : strip_blanks(line.substr(colon + 1))) {
        if (c != '\r' && c != '\n') value.push_back(c);
    }
    // A limits reply holds two numbers after its key and skips the single-number path.
    const bool limits = contains(key, "Ograniczenia");
    std::optional<double> v;
    if (!limits) {
        v = reply_number(value);
        // A value that does not read as a number, such as two live replies run together, is handed
        // to extract_value_by_prefix.
        if (!v) {
            extract_value_by_prefix(line, now, fx);
            return;
        }
        fx.reading = ParseEffects::Reading::answer;
        // Only exact position keys are listed as answered, not speeds or run times.
        if (is_position_key(key)) fx.answered_keys.emplace_back(key);
    }
    // Stores the stamped value and reports the axis that moved (0 γ, 1 Z, 2 C) and the key.
    auto position = [&](Reported& field, int axis) {
        set_stamped(field, key, *v, now);
        fx.position_axis = axis;
        fx.position_key = std::string(key);
        fx.position_value = *v;
    };
    if (key == "P1") {
        // The γ copy is refreshed at most once a second of reply time, from the value before this
        // reply; e.g. with t_update_ at 0 s, replies at 0.4 s and 1.2 s refresh it only at 1.2 s.
        if (now - t_update_ > std::chrono::seconds(1)) {
            s_.position_1_wzg_kran_last = s_.position_1_wzg_kran.load();
            t_update_ = now;
        }
        position(s_.position_1_wzg_kran, 0);
    } else if (key == "P2") {
        // Z and C copy their old value before every new one is set.
        s_.position_2_wzg_kran_last = s_.position_2_wzg_kran.load();
        position(s_.position_2_wzg_kran, 1);
    } else if (key == "P3") {
        s_.position_3_wzg_kran_last = s_.position_3_wzg_kran.load();
        position(s_.position_3_wzg_kran, 2);
    } else if (key == "P10") {
        position(s_.position_1_custom, 0);
        // Custom γ also goes to the trail, under the same reading time as its stamp.
        s_.position_1_custom_trail.record(*v, now);
    } else if (key == "P20") {
        position(s_.position_2_custom, 1);
    } else if (key == "P30") {
        position(s_.position_3_custom, 2);
    } else if (key == "PE") {
        // PE is stamped but reports no position move in the effects.
        set_stamped(s_.position_1_enkoder, key, *v, now);
    } else if (key == "getSpeed1") {
        set_stamped(s_.speed_1, key, *v, now);
    } else if (key == "getSpeed2") {
        set_stamped(s_.speed_2, key, *v, now);
    } else if (key == "getSpeed3") {
        set_stamped(s_.speed_3, key, *v, now);
    } else if (contains(key, "Czas pracy M")) {
        // Run times are set without stamps, through plain assignment.
        s_.time_ax_1 = *v;
    } else if (contains(key, "Czas pracy N")) {
        s_.time_ax_2 = *v;
    } else if (contains(key, "Czas pracy L")) {
        s_.time_ax_3 = *v;
    } else if (limits) {
        Reported* lo = nullptr;
        Reported* hi = nullptr;
        if (contains(key, "Ograniczenia silnika M")) {
            lo = &s_.min_y, hi = &s_.max_y;
        } else if (contains(key, "Ograniczenia silnika N")) {
            lo = &s_.min_bench, hi = &s_.max_bench;
        } else if (contains(key, "Ograniczenia silnika L")) {
            lo = &s_.min_C, hi = &s_.max_C;
        }
        // A limits key naming no known motor is ignored: no field or reading kind is set.
        if (!lo) return;
        if (auto mm = odczytaj_min_max(line)) {
            // The two bounds are written one after the other, so a reader may see the new min
            // beside the old max.
            fx.reading = ParseEffects::Reading::answer;
            *lo = mm->first;
            *hi = mm->second;
        } else {
            fx.reading = ParseEffects::Reading::unreadable;
        }
    }
}

// A value that is no number: live "P10" replies run together are still read; anything else is
// an answer that cannot be read.
void ReplyParser::extract_value_by_prefix(std::string_view line, time_point now, ParseEffects& fx) {
    // It stays unreadable unless a P30 or P10 value is found below.
    fx.reading = ParseEffects::Reading::unreadable;
    // answered_keys lists every position key with a readable value anywhere in the line, even keys
    // whose value is not stored here.
    for (auto key : kPositionKeys) {
        if (last_value_after(line, key)) fx.answered_keys.emplace_back(key);
    }
    auto found = [&](Reported& field, const char* key, int axis, double v) {
        set_stamped(field, key, v, now);
        fx.reading = ParseEffects::Reading::answer;
        fx.position_axis = axis;
        fx.position_key = key;
        fx.position_value = v;
    };
    // P30 is handled before P10, so when both appear the effects name P10.
    if (auto v = last_value_after(line, "P30")) found(s_.position_3_custom, "P30", 2, *v);
    if (auto v = last_value_after(line, "P10")) {
        found(s_.position_1_custom, "P10", 0, *v);
        s_.position_1_custom_trail.record(*v, now);
    }
}

void ReplyParser::set_stamped(Reported& field, std::string_view key, double v, time_point now) {
    // Without an asked_at callback, the query time is taken to be the reply time, as for a reply
    // nobody asked for.
    field.set(v, now, asked_at ? asked_at(key, now) : now);
}

void ReplyParser::text_line(std::string_view line, ParseEffects& fx) {
    bool homing_ended = false;
    bool unlocked = false;
    // The event id is the five code points after "["; e.g. a line starting "[log12" has the id
    // "log12".
    if (line.starts_with("[log") && code_points(line) >= 6) {
        const std::string_view id = code_point_slice(line, 1, 6);
        const std::string description = describe_event(id);
        fx.notices.push_back(Notice::log("[GONIO-LOG] " + description));
        if (contains(description, "Rozjazd silnika M z enko")) {
            fx.notices.push_back(Notice::status("y axis Calibration required!!", "red"));
        }
        // homing_ended keeps the plain-text check below from ending homing a second time for the
        // same line.
        if (contains(description, "Zakończenie bazowania")) {
            end_of_homing(description, line, fx);
            homing_ended = true;
        }
        // Decided from the event id alone; the latch is set below only when no unlock event came.
        unlocked = is_unlock_event(id);
        fx.limit_axis = limit_event_axis(id);
    }
    // The latch follows the controller: set by its demand to unlock, cleared only by its
    // report that it is unlocked, never by an unrelated or empty line.
    if (unlocked) {
        s_.czy_grzyb = false;
    } else if (contains(line, "Odblokuj") || contains(line, "reset")) {
        s_.czy_grzyb = true;
        fx.notices.push_back(Notice::status("Safety!! Lets Unlock!!!", "orange"));
    }
    // Any line containing "LS" counts as one answer, and the switch state is set from whether
    // "LOW" appears in it.
    if (contains(line, "LS")) {
        s_.czy_krancowka = contains(line, "LOW");
        fx.reading = ParseEffects::Reading::answer;  // the answer to "LS1"
        fx.replies = 1;
    }
    if (contains(line, "Zakończenie bazowania") && !homing_ended) end_of_homing({}, line, fx);
    if (contains(line, "Rozjazd silnika M z enkoderem")) {
        fx.notices.push_back(Notice::status("y axis Calibration required!!", "red"));
        s_.czy_krancowka = contains(line, "LOW");
    }
}

void ReplyParser::end_of_homing(std::string_view description, std::string_view line, ParseEffects& fx) {
    s_.czy_kalibracja = false;
    fx.notices.push_back(Notice::status("Finished Calibration", "white"));
    // Homing of motor L asks the caller to back C off, whether the text comes from the event
    // description or from the line itself.
    if (contains(description, " silnika L") || contains(line, " silnika L")) fx.back_off_c = true;
}

}  // namespace q58::goniometer
