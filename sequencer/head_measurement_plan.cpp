/*
 * Builds the plan of a moving-head run: the γ list of a plane, the order of the C planes, the C
 * values announced for a step, the fallback step and averaging values, the run's result folder,
 * and one line of its .txt file. The plane order is built one plane at a time by next_head_plane,
 * each time checked against every plane already in the list. head_result_folder works out the
 * folder path from the start time and a cleaned head name. create_head_result_folder only makes
 * the folders on that path, so it needs a folder from head_result_folder first.
 */
#include "sequencer/head_measurement_plan.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"
#include "sequencer/result_folder.hpp"

namespace q58::sequencer {

using foundations::repr;

// A whole angle is rounded to an integer before printing, so C 180 reads "180". A fraction is
// printed by repr with its decimals.
std::string HeldAngle::text() const {
    return whole ? repr(static_cast<std::int64_t>(std::llround(value))) : repr(value);
}

std::string list_text(const std::vector<HeldAngle>& angles) {
    std::string out = "[";
    for (std::size_t i = 0; i < angles.size(); ++i) {
        if (i) out += ", ";
        out += angles[i].text();
    }
    return out + "]";
}

std::vector<HeldAngle> head_gamma_plan(double step) {
    // Example: step 2.5 gives 0, 2.5, … 87.5 and then the whole 90. Step 0.1 gives 0.0 … 89.9; at
    // i = 900 the rounded 90.0 stops the loop, so 90 appears only once.
    if (!std::isfinite(step) || step <= 0) step = 0.1;
    step = std::max(step, 0.001);
    std::vector<HeldAngle> plan;
    // The only exit is v reaching 90; the 0.001 floor keeps this to at most 90000 rounds.
    for (long i = 0;; ++i) {
        const double v = foundations::round_half_even(static_cast<double>(i) * step, 3);
        if (v >= 90) break;
        plan.push_back({v, false});
    }
    plan.push_back({90, true});
    return plan;
}

// Example for step 30: 0, 180, 30, 210, 60, …, 150, 330; then 330 − 180 + 30 = 180 ends the order.
// The opposite plane keeps the whole flag, so 0 is followed by a whole 180.
std::optional<HeldAngle> next_head_plane(const HeldAngle& c, double step_c, const std::vector<HeldAngle>& done) {
    HeldAngle next;
    if (c.value < 180) {
        next = {c.value + 180, c.whole};
    } else {
        next = {c.value - 180 + step_c, false};
        // This is an exact comparison. A step that never lands exactly on 180 is stopped only by
        // the 360, repeat or count checks below.
        if (next.value == 180) return std::nullopt;
    }
    if (next.value >= 360 || done.size() >= kMaxHeadPlanes) return std::nullopt;
    const bool measured =
        std::any_of(done.begin(), done.end(), [&](const HeldAngle& d) { return std::abs(d.value - next.value) < 1e-9; });
    if (measured) return std::nullopt;
    return next;
}

std::vector<HeldAngle> head_plane_order(double step_c) {
    std::vector<HeldAngle> order{{0, true}};
    while (auto next = next_head_plane(order.back(), step_c, order)) order.push_back(*next);
    return order;
}

std::vector<HeldAngle> announced_c_values(double step_c) {
    std::vector<HeldAngle> values{{0, true}};
    // The negated test also catches NaN, so such a step announces only C 0.
    if (!(step_c > 0)) return values;
    for (long i = 1;; ++i) {
        const double c = static_cast<double>(i) * step_c;
        if (c >= 360) break;
        values.push_back({c, false});
    }
    return values;
}

double step_from_text(const std::string& text, double fallback) {
    const auto v = foundations::parse_decimal(text);
    // The fallback is returned for text that does not parse, for an infinite or NaN value, and for
    // 0 or below.
    if (!v || !std::isfinite(*v) || *v <= 0) return fallback;
    return *v;
}

int fallback_averaging(int time_2_us) {
    if (time_2_us <= 0) return kMaxFallbackAveraging;
    // Integer division: 1000 µs gives 1 + 50 = 51. 100 µs gives 501, which is capped to 300.
    return std::min(kMaxFallbackAveraging, 1 + 50000 / time_2_us);
}

// ---- result folder ----

std::string head_folder_name(const std::string& head_name) {
    // `chars` counts characters, not bytes, so the 64-character limit never splits a multi-byte
    // character.
    std::string out;
    int chars = 0;
    for (std::size_t i = 0; i < head_name.size() && chars < 64;) {
        const auto c = static_cast<unsigned char>(head_name[i]);
        // The length is clamped to the bytes that are left, so a truncated sequence at the end
        // never reads past the string.
        const std::size_t len = std::min(utf8_char_length(c), head_name.size() - i);
        ++chars;
        switch (c) {
            case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|': case 0x7F:
                out += '_';
                break;
            default:
                if (c < 0x20) out += '_';
                else out += head_name.substr(i, len);
        }
        i += len;
    }
    return out;
}

HeadResultFolder head_result_folder(const std::string& result_folder, const std::string& head_name,
                                    const std::tm& start) {
    HeadResultFolder f;
    f.start = start;
    // tm_year counts from 1900 and tm_mon from 0.
    f.data_dzisiejsza = foundations::date_text(start.tm_year + 1900, start.tm_mon + 1, start.tm_mday);
    f.godzina_pomiaru = foundations::hour_minute_second_text(start.tm_hour, start.tm_min, start.tm_sec);
    const std::filesystem::path p = std::filesystem::path(result_folder) / "Tarvek" / "DMX_LID" / f.data_dzisiejsza /
                                    (f.godzina_pomiaru + "_" + head_folder_name(head_name));
    f.katalog_pomiarow = p.string();
    return f;
}

std::optional<std::string> create_head_result_folder(const HeadResultFolder& f) {
    namespace fs = std::filesystem;
    const fs::path run = f.katalog_pomiarow;
    // Three parents up from the run folder give the date, DMX_LID and Tarvek levels. They are
    // passed from the outermost level inward, below the result folder.
    const fs::path date = run.parent_path(), dmx = date.parent_path(), tarvek = dmx.parent_path();
    return create_folder_levels(tarvek.parent_path(), {tarvek, dmx, date, run});
}

// ---- files ----

std::string txt_line(const std::vector<double>& values) {
    std::string line;
    char buf[64];
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) line += ' ';
        if (std::isnan(values[i])) {
            line += "nan";
            continue;
        }
        // 64 bytes is well above the longest %.18e text, which has a sign, 19 digits, a point and
        // a signed exponent.
        std::snprintf(buf, sizeof buf, "%.18e", values[i]);
        line += buf;
    }
    return line + '\n';
}

}  // namespace q58::sequencer
