/*
 * Keeps command lines in a deque guarded by one mutex, so any thread may push while another pops.
 * It also filters the queue in place: one filter keeps only the first of each repeated position,
 * encoder or speed query, and another removes the commands that move an axis. Each filter keeps
 * the order of what remains.
 */
#include "goniometer/command_queue.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "goniometer/command_text.hpp"

namespace q58::goniometer {

namespace {

bool is_purged_query(std::string_view command) {
    static constexpr std::array<std::string_view, 10> kQueries = {"P1",  "P10",       "P2",        "P20",       "P3",
                                                                  "P30", "getSpeed1", "getSpeed2", "getSpeed3", "PE"};
    // Only the first word decides, so trailing text on a query line does not hide it from the
    // purge.
    const std::string_view first = command_word(command);
    return std::find(kQueries.begin(), kQueries.end(), first) != kQueries.end();
}

bool is_motion(std::string_view command) {
    static constexpr std::array<std::string_view, 9> kMoves = {"M", "N", "L", "H", "JS", "G", "H2", "G2", "T"};
    const std::string_view first = command_word(command);
    // A live move carries its degrees right after the word ("LIVE-90"), so its first word is
    // matched by prefix.
    return first.starts_with("LIVE") || std::find(kMoves.begin(), kMoves.end(), first) != kMoves.end();
}

template <typename Container>
Container purged(const Container& commands) {
    Container out;
    std::set<std::string> seen;
    for (const auto& c : commands) {
        // Duplicates are judged by the whole line, and only for purged queries; for example P1, M
        // 2, P1, P1 becomes P1, M 2.
        if (is_purged_query(c) && !seen.insert(c).second) continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace

void CommandQueue::push(std::string command) {
    std::lock_guard lock(m_);
    q_.push_back(std::move(command));
}

std::optional<std::string> CommandQueue::pop() {
    std::lock_guard lock(m_);
    if (q_.empty()) return std::nullopt;
    std::string c = std::move(q_.front());
    q_.pop_front();
    return c;
}

bool CommandQueue::empty() const {
    std::lock_guard lock(m_);
    return q_.empty();
}

std::size_t CommandQueue::size() const {
    std::lock_guard lock(m_);
    return q_.size();
}

std::vector<std::string> CommandQueue::snapshot() const {
    std::lock_guard lock(m_);
    // The copy is taken under the lock, so it shows one consistent moment of the queue.
    return {q_.begin(), q_.end()};
}

void CommandQueue::purge_selected_duplicates() {
    std::lock_guard lock(m_);
    // The whole rewrite happens under the lock, so a push from another thread waits instead of
    // landing in the discarded deque.
    q_ = purged(q_);
}

void CommandQueue::drop_motion() {
    std::lock_guard lock(m_);
    std::erase_if(q_, [](const std::string& c) { return is_motion(c); });
}

std::vector<std::string> purge_selected_duplicates(const std::vector<std::string>& commands) {
    return purged(commands);
}

}  // namespace q58::goniometer
