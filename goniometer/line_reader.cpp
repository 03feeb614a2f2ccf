#include "goniometer/line_reader.hpp"

#include <algorithm>

namespace q58::goniometer {

bool LineReader::has_input(device::Link& link) { return !pending_.empty() || link.in_waiting() > 0; }

void LineReader::reset() {
    pending_.clear();
    skipping_ = false;
}

bool LineReader::skip_rest() {
    const auto lf = pending_.find('\n');
    if (lf == std::string::npos) {
        pending_.clear();
        return false;
    }
    pending_.erase(0, lf + 1);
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
            if (lf != std::string::npos && lf < max_line_) {
                std::string line = pending_.substr(0, lf + 1);
                pending_.erase(0, lf + 1);
                return line;
            }
            if (pending_.size() >= max_line_) {
                std::string line = pending_.substr(0, max_line_);
                pending_.erase(0, max_line_);
                skipping_ = true;
                skip_rest();
                return line;
            }
        }
        if (clock.now() >= deadline) break;
        const std::size_t waiting = link.in_waiting();
        const std::size_t room = max_line_ - std::min(pending_.size(), max_line_ - 1);
        pending_ += link.read(std::clamp<std::size_t>(waiting, 1, room));
    }
    if (skipping_ || pending_.empty()) return std::nullopt;
    std::string line;
    line.swap(pending_);
    return line;
}

}  // namespace q58::goniometer
