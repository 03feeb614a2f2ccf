#include "goniometer/answer_watch.hpp"

#include <array>
#include <cmath>

#include "foundations/formats/number_parse.hpp"
#include "goniometer/command_text.hpp"

namespace q58::goniometer {

namespace {

bool is_query(std::string_view word) {
    static constexpr std::array<std::string_view, 17> kQueries = {
        "P1",        "P2",       "P3",       "P10",      "P20",     "P30",     "PE",      "getSpeed1", "getSpeed2",
        "getSpeed3", "runtime1", "runtime2", "runtime3", "limits1", "limits2", "limits3", "LS1"};
    for (auto q : kQueries) {
        if (word == q) return true;
    }
    return false;
}

// The axis whose position a query asks for (0 γ, 1 Z, 2 C); -1 for other queries.
int position_query_axis(std::string_view word) {
    if (word == "P1" || word == "P10" || word == "PE") return 0;
    if (word == "P2" || word == "P20") return 1;
    if (word == "P3" || word == "P30") return 2;
    return -1;
}

// The axis and distance of a relative move ("M 2.5", "N -1", "L 15", "LIVE-90"); nullopt for
// every other command.
std::optional<std::pair<int, double>> relative_move(std::string_view command) {
    const std::string_view c = foundations::trim_blanks(command);
    int axis = -1;
    std::string_view number;
    if (c.starts_with("LIVE")) {
        axis = 0;
        number = c.substr(4);
    } else if (c.size() > 2 && c[1] == ' ' && (c[0] == 'M' || c[0] == 'N' || c[0] == 'L')) {
        axis = c[0] == 'M' ? 0 : c[0] == 'N' ? 1 : 2;
        number = c.substr(2);
    } else {
        return std::nullopt;
    }
    const auto d = foundations::parse_decimal(foundations::trim_blanks(number));
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return std::pair{axis, *d};
}

}  // namespace

std::string fault_text(ControllerFault fault) {
    switch (fault) {
        case ControllerFault::no_answer:
            return "No answer from the controller";
        case ControllerFault::unreadable:
            return "Unreadable answer from the controller";
        case ControllerFault::stuck_gamma:
            return "γ axis does not move";
        case ControllerFault::stuck_z:
            return "Z axis does not move";
        case ControllerFault::stuck_c:
            return "C axis does not move";
        case ControllerFault::no_answer_gamma:
            return "No answer from the controller for γ";
        case ControllerFault::no_answer_z:
            return "No answer from the controller for Z";
        case ControllerFault::no_answer_c:
            return "No answer from the controller for C";
        case ControllerFault::none:
            break;
    }
    return {};
}

void AnswerWatch::written(std::string_view command, time_point now) {
    const std::string_view word = command_word(command);
    if (is_query(word)) {
        asked_.push_back(now);
        if (asked_.size() > kMaxAsked) asked_.pop_front();
        if (position_query_axis(word) >= 0) {
            auto& asked = asked_by_key_[std::string(word)];
            asked.push_back(now);
            if (asked.size() > kMaxAsked) asked.pop_front();
        }
        return;
    }
    if (word == "STOP") {
        for (auto& m : moves_) m.active = false;
        return;
    }
    const auto move = relative_move(command);
    if (!move || std::fabs(move->second) < kMoved) return;
    MoveWatch& m = moves_[static_cast<std::size_t>(move->first)];
    // A move given while the axis is still held to an earlier one keeps that one's start: an
    // axis jogged again and again without moving is still named.
    if (m.active) return;
    m.active = true;
    m.since = now;
    m.late_reply = false;
    m.baseline.clear();
    static constexpr std::array<std::array<const char*, 2>, 3> kKeys = {{{"P1", "P10"}, {"P2", "P20"}, {"P3", "P30"}}};
    for (const char* key : kKeys[static_cast<std::size_t>(move->first)]) {
        if (auto it = last_position_.find(key); it != last_position_.end()) m.baseline[key] = it->second;
    }
}

void AnswerWatch::read(const ParseEffects& fx, time_point now) {
    for (int i = 0; i < fx.replies && !asked_.empty(); ++i) asked_.pop_front();
    for (const auto& key : fx.answered_keys) {
        const auto it = asked_by_key_.find(key);
        if (it == asked_by_key_.end()) continue;
        // Queries of the key left unanswered for longer than a silence takes are not answered
        // any more; this reply answers the oldest one still waiting.
        auto& asked = it->second;
        while (!asked.empty() && now - asked.front() > kNoAnswer) asked.pop_front();
        if (!asked.empty()) asked.pop_front();
    }
    if (fx.reading == ParseEffects::Reading::answer) {
        last_answer_ = now;
        unreadable_since_.reset();
        // The controller answers again: what it left unanswered for longer than a silence
        // takes is not answered any more.
        while (!asked_.empty() && now - asked_.front() > kNoAnswer) asked_.pop_front();
    } else if (fx.reading == ParseEffects::Reading::unreadable && !unreadable_since_) {
        unreadable_since_ = now;
    }
    if (fx.limit_axis >= 0) moves_[static_cast<std::size_t>(fx.limit_axis)].active = false;
    if (fx.position_axis < 0) return;
    last_position_[fx.position_key] = fx.position_value;
    MoveWatch& m = moves_[static_cast<std::size_t>(fx.position_axis)];
    if (!m.active) return;
    const auto base = m.baseline.find(fx.position_key);
    if (base == m.baseline.end()) {
        // The first reply of this key since the move: movement is measured from it.
        m.baseline[fx.position_key] = fx.position_value;
    } else if (std::fabs(fx.position_value - base->second) >= kMoved / 2) {
        // Replies hold hundredths: a change of one (12.35 after 12.34) computes as a hair less
        // than 0.01, and half of it still tells a change from none.
        m.active = false;  // it moves
        return;
    }
    if (now - m.since >= kStuck / 2) m.late_reply = true;
}

ControllerFault AnswerWatch::evaluate(time_point now, bool latched) {
    // Nothing readable for a second, while a query waits that long or the replies cannot be read;
    // not while the link is new.
    constexpr auto kLimit = kNoAnswer + kNoAnswerMargin;
    const bool settled = !opened_ || now - *opened_ >= kOpenGrace;
    const bool quiet = settled && (!last_answer_ || now - *last_answer_ > kLimit);
    if (quiet && unreadable_since_ && now - *unreadable_since_ > kLimit) return ControllerFault::unreadable;
    if (quiet && !asked_.empty() && now - asked_.front() > kLimit) {
        return unreadable_since_ ? ControllerFault::unreadable : ControllerFault::no_answer;
    }
    // One axis' positions unanswered while the rest is answered (a silence of everything is
    // named above).
    static constexpr ControllerFault kSilences[] = {ControllerFault::no_answer_gamma, ControllerFault::no_answer_z,
                                                    ControllerFault::no_answer_c};
    if (settled) {
        for (const auto& [key, asked] : asked_by_key_) {
            if (!asked.empty() && now - asked.front() > kLimit)
                return kSilences[static_cast<std::size_t>(position_query_axis(key))];
        }
    }
    static constexpr ControllerFault kStuckFaults[] = {ControllerFault::stuck_gamma, ControllerFault::stuck_z,
                                                       ControllerFault::stuck_c};
    for (std::size_t i = 0; i < moves_.size(); ++i) {
        MoveWatch& m = moves_[i];
        // A latched controller refuses moves and says so; that is no stuck axis.
        if (latched) m.active = false;
        if (m.active && m.late_reply && now - m.since >= kStuck) return kStuckFaults[i];
    }
    return ControllerFault::none;
}

void AnswerWatch::reset(time_point opened) {
    opened_ = opened;
    asked_.clear();
    asked_by_key_.clear();
    last_answer_.reset();
    unreadable_since_.reset();
    last_position_.clear();
    for (auto& m : moves_) m.active = false;
}

}  // namespace q58::goniometer
