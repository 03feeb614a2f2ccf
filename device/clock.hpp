#pragma once
// Time as the driver sees it. The steady clock in production; tests substitute a clock whose
// waits pass at once so that keep-alive cycles and set-up pauses cost no real time.
#include <chrono>
#include <memory>
#include <stop_token>

namespace q58::device {

class Clock {
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual time_point now() = 0;
    // Waits d; returns false when the stop token was triggered before d had passed.
    virtual bool sleep_for(duration d, std::stop_token stop = {}) = 0;
};

class SteadyClock : public Clock {
public:
    time_point now() override;
    bool sleep_for(duration d, std::stop_token stop = {}) override;
};

std::shared_ptr<Clock> steady_clock();

// A span given in (fractional) microseconds, as exposure times are, on the driver's clock.
inline Clock::duration micros(double us) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(us));
}

}  // namespace q58::device
