/*
 * Splits bytes read from a link into lines, holding unread bytes in pending_ and, for each read,
 * where its bytes end and when they arrived. read_line cuts lines out with take, which moves
 * arrived_at_ to the read that held a line's last byte. An over-long line is cut at max_line_, and
 * skipping_ stays set until skip_rest finds its LF, possibly on a later call.
 */
#include "goniometer/line_reader.hpp"

#include <algorithm>

namespace q58::goniometer {

bool LineReader::has_input(device::Link& link) { return !pending_.empty() || link.in_waiting() > 0; }

void LineReader::reset() {
    pending_.clear();
    chunks_.clear();
    arrived_at_.reset();
    skipping_ = false;
}

std::string LineReader::take(std::size_t n) {
    n = std::min(n, pending_.size());
    std::string out = pending_.substr(0, n);
    pending_.erase(0, n);
    for (auto it = chunks_.begin(); it != chunks_.end(); ++it) {
        // The first read ending at or after n holds the taken text's last byte; e.g. reads ending
        // at 5 and 12 with n = 8 give the second read's time.
        if (it->first >= n) {
            if (n > 0) arrived_at_ = it->second;
            break;
        }
    }
    while (!chunks_.empty() && chunks_.front().first <= n) chunks_.pop_front();
    // Reads that were wholly taken are dropped and the rest shifted, so every end stays an offset
    // into pending_.
    for (auto& c : chunks_) c.first -= n;
    if (pending_.empty()) chunks_.clear();
    return out;
}

bool LineReader::skip_rest() {
    const auto lf = pending_.find('\n');
    if (lf == std::string::npos) {
        pending_.clear();
        chunks_.clear();
        return false;
    }
    const auto arrived = arrived_at_;  // the skipped rest is no line
    take(lf + 1);
    arrived_at_ = arrived;
    skipping_ = false;
    return true;
}

std::optional<std::string> LineReader::read_line(device::Link& link, device::Clock& clock,
                                                 std::chrono::milliseconds timeout) {
    const auto deadline = clock.now() + timeout;
    for (;;) {
        if (skipping_) skip_rest();
        if (!skipping_) {
            const auto lf = pending_.find('\n');
            // The test `lf < max_line_` keeps a line, LF included, within max_line_ bytes.
            if (lf != std::string::npos && lf < max_line_) return take(lf + 1);
            // The cut line is returned at once; its rest is dropped now or on later passes.
            if (pending_.size() >= max_line_) {
                std::string line = take(max_line_);
                skipping_ = true;
                skip_rest();
                return line;
            }
        }
        if (clock.now() >= deadline) break;
        const std::size_t waiting = link.in_waiting();
        // A read never pushes pending_ past max_line_ and always asks for at least one byte; e.g.
        // with max_line_ 4096 and 4000 bytes held, room is 96.
        const std::size_t room = max_line_ - std::min(pending_.size(), max_line_ - 1);
        const std::string got = link.read(std::clamp<std::size_t>(waiting, 1, room));
        if (!got.empty()) {
            pending_ += got;
            chunks_.emplace_back(pending_.size(), clock.now());
        }
    }
    // At the time-out a partial line is returned as it stands.
    if (skipping_ || pending_.empty()) return std::nullopt;
    return take(pending_.size());
}

}  // namespace q58::goniometer
