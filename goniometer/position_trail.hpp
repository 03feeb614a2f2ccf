#pragma once
// PositionTrail: the γ positions the controller reported, each with the moment it was read (the
// steady clock), so a measurement that knows when it saw its light can ask where the arm stood
// then. Written by the driver's thread, read by any thread.
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace q58::goniometer {

class PositionTrail {
public:
    using time_point = std::chrono::steady_clock::time_point;
    // Readings kept: a minute of the live stream (one reading every 25 ms).
    static constexpr std::size_t kKept = 2400;
    // How far past its last reading the trail still answers (at the last reading's pace).
    static constexpr std::chrono::milliseconds kReach{250};

    void record(double position, time_point read_at = std::chrono::steady_clock::now());
    // The position at `t`: on the straight line between the readings on either side of it, or
    // carried on from the last two readings up to kReach past the last; empty before the first
    // reading or further past the last one.
    std::optional<double> at(time_point t) const;
    // The longest stretch without a reading that [from, to] touches: from the last reading at or
    // before `from` to the next one, and so on up to the first reading after `to` (or to `to`
    // itself when none came after it yet). Empty when no reading came at or before `from`.
    std::optional<std::chrono::steady_clock::duration> longest_silence(time_point from, time_point to) const;
    void clear();

private:
    mutable std::mutex m_;
    std::deque<std::pair<time_point, double>> readings_;
};

}  // namespace q58::goniometer
