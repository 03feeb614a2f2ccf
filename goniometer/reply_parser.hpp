#pragma once
// The driver's reading of one controller line: "key:value" replies into the status fields,
// colon-less lines as events, the safety latch, the limit switch and the end of homing.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "goniometer/goniometer_status.hpp"
#include "goniometer/notices.hpp"

namespace q58::goniometer {

// What a line asks of the driver besides the fields it sets, and what it tells of the
// controller's answers.
struct ParseEffects {
    std::vector<Notice> notices;
    bool back_off_c = false;  // the C axis finished homing: move it off its switch ("L -4.1")

    // An answer to a query that could be read, one that could not (a value that is no
    // number), or no answer at all (an event, a text line).
    enum class Reading { none, answer, unreadable };
    Reading reading = Reading::none;
    // How many replies the line holds (live replies may run together into one line).
    int replies = 0;
    // A position reply: its axis (0 γ, 1 Z, 2 C), its key ("P1", "P10", ...) and its value.
    int position_axis = -1;
    std::string position_key;
    double position_value = 0;
    // The position keys answered with a readable value ("P10", "PE", ...), one per reply.
    std::vector<std::string> answered_keys;
    // A motor reported at its limit (events of motors M, N, L below their minimum or beyond
    // their maximum): 0 γ, 1 Z, 2 C.
    int limit_axis = -1;
};

class ReplyParser {
public:
    using time_point = std::chrono::steady_clock::time_point;

    // `created`: the time from which the once-a-second copy of the γ position is counted.
    ReplyParser(GoniometerStatus& status, time_point created) : s_(status), t_update_(created) {}

    // One line, already decoded and stripped of surrounding white space.
    ParseEffects handle_response(std::string_view line, time_point now);

    // When the query a position or speed reply of `key` ("P10", "getSpeed1", ...) answers was
    // written, asked as each such reply is read at `now`; empty: the reply counts as asked when
    // it is read.
    std::function<time_point(std::string_view key, time_point now)> asked_at;

private:
    void reply_line(std::string_view line, std::size_t colon, time_point now, ParseEffects& fx);
    void text_line(std::string_view line, ParseEffects& fx);
    void end_of_homing(std::string_view description, std::string_view line, ParseEffects& fx);
    void extract_value_by_prefix(std::string_view line, time_point now, ParseEffects& fx);
    // A value of a reply with its reading time and the time its query was written.
    void set_stamped(Reported& field, std::string_view key, double v, time_point now);

    GoniometerStatus& s_;
    time_point t_update_;
};

// "min = <number>, max = <number>" anywhere in the line; nullopt without that pattern.
std::optional<std::pair<double, double>> odczytaj_min_max(std::string_view line);

// The number after the last "<key>:" (optional blanks, an optional "-", digits, optionally "."
// and digits) in the line; nullopt when there is none.
std::optional<double> last_value_after(std::string_view line, std::string_view key);

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string decode_utf8_replacing(std::string_view bytes);

// The text without leading and trailing white space.
std::string_view strip_blanks(std::string_view text);

}  // namespace q58::goniometer
