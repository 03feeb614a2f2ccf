#pragma once
// AnswerWatch and ControllerFault: whether the controller still answers as it should. Every query
// the driver writes waits for a readable reply; a controller that leaves its queries unanswered
// for about a second, that answers only with values that cannot be read, that goes on answering
// but leaves one axis' position queries unanswered, or that leaves an axis standing where a move
// was commanded while it goes on answering, is named by a fault.
#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "goniometer/reply_parser.hpp"

namespace q58::goniometer {

enum class ControllerFault {
    none,
    no_answer,
    unreadable,
    stuck_gamma,
    stuck_z,
    stuck_c,
    // The controller answers, but not where one axis stands.
    no_answer_gamma,
    no_answer_z,
    no_answer_c
};

// The text the window, its log and a run show for a fault ("No answer from the controller", ...);
// empty for none.
std::string fault_text(ControllerFault fault);

// A fault that means the controller cannot be trusted to answer (as against an axis that does
// not move).
inline bool is_answer_fault(ControllerFault f) {
    return f == ControllerFault::no_answer || f == ControllerFault::unreadable;
}
// The positions of one axis are no longer answered.
inline bool is_axis_silence(ControllerFault f) {
    return f == ControllerFault::no_answer_gamma || f == ControllerFault::no_answer_z ||
           f == ControllerFault::no_answer_c;
}

class AnswerWatch {
public:
    using time_point = std::chrono::steady_clock::time_point;
    // A query without a readable answer for this long: the controller does not answer.
    static constexpr auto kNoAnswer = std::chrono::milliseconds(1000);
    // Given on top of kNoAnswer before the fault is named, so a reply that comes a hair after
    // the second does not name it for a moment.
    static constexpr auto kNoAnswerMargin = std::chrono::milliseconds(100);
    // After the port was opened, the controller's first replies may take this long: no answer
    // fault is named before.
    static constexpr auto kOpenGrace = std::chrono::milliseconds(2000);
    // An axis whose position replies have not changed for this long after a move was written to
    // it does not move.
    static constexpr auto kStuck = std::chrono::milliseconds(3000);
    // A move shorter than this is not watched, and a reported position that changed by less than
    // this did not move (replies hold hundredths).
    static constexpr double kMoved = 0.01;

    // A command line written to the controller (without its LF).
    void written(std::string_view command, time_point now);
    // A line read and parsed.
    void read(const ParseEffects& fx, time_point now);
    // The fault as of now; `latched`: the controller's safety latch, which refuses moves by design.
    ControllerFault evaluate(time_point now, bool latched);
    // Forgets everything: a new link, opened at `opened`.
    void reset(time_point opened);

    // Queries written and not yet answered.
    int unanswered() const { return static_cast<int>(asked_.size()); }

private:
    struct MoveWatch {
        bool active = false;
        time_point since{};
        bool late_reply = false;                 // a position reply came after half of kStuck
        std::map<std::string, double> baseline;  // per position key, the value at the move
    };

    // When each query still waiting for its reply was written, oldest first (the controller
    // answers in order); bounded, so a controller silent for long holds no more than this.
    static constexpr std::size_t kMaxAsked = 1000;
    std::deque<time_point> asked_;
    // The same per position query ("P10", "PE", ...): a silence of one key among answers to
    // the others.
    std::map<std::string, std::deque<time_point>, std::less<>> asked_by_key_;
    std::optional<time_point> opened_;             // when the link was opened
    std::optional<time_point> last_answer_;        // the last readable answer
    std::optional<time_point> unreadable_since_;   // the first unreadable one since then
    std::map<std::string, double> last_position_;  // per position key
    std::array<MoveWatch, 3> moves_{};
};

}  // namespace q58::goniometer
