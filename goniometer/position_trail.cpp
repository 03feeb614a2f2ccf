/*
 * Keeps a bounded, time-ordered deque of γ readings behind a mutex and answers from it by binary
 * search: at draws a line between neighbouring readings, and longest_silence measures the gaps
 * between them. record keeps the order that both searches rely on.
 */
#include "goniometer/position_trail.hpp"

#include <algorithm>

namespace q58::goniometer {

void PositionTrail::record(double position, time_point read_at) {
    std::lock_guard lock(m_);
    // Readings come in order; one that would go back in time is taken as read now.
    if (!readings_.empty() && read_at < readings_.back().first) read_at = readings_.back().first;
    readings_.emplace_back(read_at, position);
    // The oldest reading is dropped, so at most kKept stay.
    if (readings_.size() > kKept) readings_.pop_front();
}

std::optional<double> PositionTrail::at(time_point t) const {
    std::lock_guard lock(m_);
    if (readings_.empty() || t < readings_.front().first) return std::nullopt;
    // after is the first reading later than t; since t is not before the front, a reading before
    // it always exists.
    const auto after = std::upper_bound(readings_.begin(), readings_.end(), t,
                                        [](time_point v, const auto& r) { return v < r.first; });
    const auto line = [t](const std::pair<time_point, double>& a, const std::pair<time_point, double>& b) {
        const double span = std::chrono::duration<double>(b.first - a.first).count();
        // Two readings at the same moment give the later value instead of dividing by zero.
        if (span <= 0) return b.second;
        const double f = std::chrono::duration<double>(t - a.first).count() / span;
        return a.second + f * (b.second - a.second);
    };
    if (after != readings_.end()) return line(*std::prev(after), *after);
    const auto& last = readings_.back();
    // Past the last reading, the line through the last two is extended; e.g. 10 at 0 ms and 12 at
    // 25 ms, asked at 50 ms, gives 14.
    if (t - last.first > kReach) return std::nullopt;
    // A single reading is held flat up to kReach.
    if (readings_.size() < 2) return last.second;
    return line(readings_[readings_.size() - 2], last);
}

std::optional<std::chrono::steady_clock::duration> PositionTrail::longest_silence(time_point from,
                                                                                 time_point to) const {
    std::lock_guard lock(m_);
    // The first reading after `from`: the one before it is the last heard at that moment.
    auto it = std::upper_bound(readings_.begin(), readings_.end(), from,
                               [](time_point v, const auto& r) { return v < r.first; });
    // No reading came at or before from.
    if (it == readings_.begin()) return std::nullopt;
    time_point heard = std::prev(it)->first;
    std::chrono::steady_clock::duration longest{0};
    for (; it != readings_.end() && it->first <= to; ++it) {
        longest = std::max(longest, it->first - heard);
        heard = it->first;
    }
    // The gap that spans `to` is counted up to the next reading; e.g. readings at 0, 30 and 100 ms
    // with from 10 and to 50 give the gaps 30 and 70, so 70 ms.
    if (it != readings_.end()) return std::max(longest, it->first - heard);
    return std::max(longest, to - heard);
}

void PositionTrail::clear() {
    std::lock_guard lock(m_);
    readings_.clear();
}

}  // namespace q58::goniometer
