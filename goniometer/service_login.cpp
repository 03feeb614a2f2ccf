#include "goniometer/service_login.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <cmath>

namespace q58::goniometer {

bool same_code(const std::string& typed, const std::string& code) {
    // Compare against a copy of the code padded to the typed length, so neither the position of
    // the first difference nor the code's length shows in the time taken.
    std::string padded(typed.size(), '\0');
    std::copy_n(code.begin(), std::min(code.size(), typed.size()), padded.begin());
    const bool bytes_equal = CRYPTO_memcmp(typed.data(), padded.data(), typed.size()) == 0;
    return bytes_equal && typed.size() == code.size();
}

ServiceLoginGuard::ServiceLoginGuard(std::string service_code, device::Clock& clock, int attempts_before_wait,
                                     std::chrono::milliseconds first_wait)
    : code_(std::move(service_code)),
      clock_(clock),
      attempts_before_wait_(std::max(1, attempts_before_wait)),
      first_wait_(first_wait) {}

ServiceLoginGuard::Outcome ServiceLoginGuard::check(const std::string& typed) {
    if (clock_.now() < wait_until_) return Outcome::wait;
    // Without a code set no typed text opens the tab, the empty one included.
    if (!code_.empty() && same_code(typed, code_)) {
        failures_ = 0;
        return Outcome::granted;
    }
    ++failures_;
    if (failures_ >= attempts_before_wait_) {
        const int doublings = std::min(failures_ - attempts_before_wait_, 10);
        wait_until_ = clock_.now() + first_wait_ * (1 << doublings);
        return Outcome::wait;
    }
    return Outcome::wrong;
}

int ServiceLoginGuard::wait_left_s() const {
    const auto left = wait_until_ - clock_.now();
    if (left <= device::Clock::duration::zero()) return 0;
    return static_cast<int>(std::ceil(std::chrono::duration<double>(left).count()));
}

}  // namespace q58::goniometer
