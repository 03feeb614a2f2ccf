/*
 * Production clock: steady time, and sleeps that a stop token can cut short.
 */
#include "device/clock.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace q58::device {

Clock::time_point SteadyClock::now() { return std::chrono::steady_clock::now(); }

bool SteadyClock::sleep_for(duration d, std::stop_token stop) {
    if (!stop.stop_possible()) {
        std::this_thread::sleep_for(d);
        return true;
    }
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // The predicate never holds, so the wait runs the full span unless a stop is requested; the
    // result is true only when no stop was requested.
    return !cv.wait_for(lock, stop, d, [] { return false; }) && !stop.stop_requested();
}

std::shared_ptr<Clock> steady_clock() {
    static auto clock = std::make_shared<SteadyClock>();
    return clock;
}

}  // namespace q58::device
