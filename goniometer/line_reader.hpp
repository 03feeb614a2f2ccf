#pragma once
// Reading the controller's lines from a link with a bound: a line ends at LF or at the read
// time-out, and no line grows beyond a fixed length, so a controller that sends without end
// cannot make the driver hold more than that.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "device/clock.hpp"
#include "device/link.hpp"

namespace q58::goniometer {

class LineReader {
public:
    static constexpr std::size_t kMaxLine = 4096;

    explicit LineReader(std::size_t max_line = kMaxLine) : max_line_(max_line) {}

    // Bytes are held here or waiting on the link.
    bool has_input(device::Link& link);

    // One line with its LF; or what arrived before the time-out; or the first `max_line`
    // bytes of a longer line, whose rest is then skipped up to its LF. nullopt when nothing
    // arrived. Link errors go to the caller.
    std::optional<std::string> read_line(device::Link& link, device::Clock& clock, std::chrono::milliseconds timeout);

    // Forgets held bytes (a new link).
    void reset();

    // When the last line read_line gave arrived: the moment the bytes that ended it were taken
    // from the link, not when it was asked for (lines held here wait for later passes).
    std::optional<device::Clock::time_point> arrived_at() const { return arrived_at_; }

private:
    // Drops held bytes of a line being skipped; true when its end was found.
    bool skip_rest();
    // Takes the first n held bytes out, noting when the last of them arrived.
    std::string take(std::size_t n);

    std::size_t max_line_;
    std::string pending_;
    // Per read from the link: the end of its bytes in pending_ and when they were read.
    std::deque<std::pair<std::size_t, device::Clock::time_point>> chunks_;
    std::optional<device::Clock::time_point> arrived_at_;
    bool skipping_ = false;
};

}  // namespace q58::goniometer
