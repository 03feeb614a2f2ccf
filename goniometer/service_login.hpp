#pragma once
// The service login's rules: the typed code against the installation's service code, compared
// in constant time, with a limit of wrong codes in a row after which the technician must wait,
// the wait doubling with every further wrong code. Kept for the whole run, so closing and
// reopening the login window does not reset it. The code itself is never logged or shown.
#include <chrono>
#include <string>

#include "device/clock.hpp"

namespace q58::goniometer {

class ServiceLoginGuard {
public:
    enum class Outcome { granted, wrong, wait };

    ServiceLoginGuard(std::string service_code, device::Clock& clock, int attempts_before_wait = 3,
                      std::chrono::milliseconds first_wait = std::chrono::seconds(30));

    // `typed` against the code; while a wait runs nothing is compared.
    Outcome check(const std::string& typed);
    // Whole seconds left of the wait (0 when none runs).
    int wait_left_s() const;
    int failures() const { return failures_; }

private:
    std::string code_;
    device::Clock& clock_;
    int attempts_before_wait_;
    std::chrono::milliseconds first_wait_;
    int failures_ = 0;
    device::Clock::time_point wait_until_{};
};

// Equal texts, in a time that depends only on the typed text's length.
bool same_code(const std::string& typed, const std::string& code);

}  // namespace q58::goniometer
