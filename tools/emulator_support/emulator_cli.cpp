#include "emulator_cli.hpp"

#include <signal.h>

#include <csignal>
#include <iostream>
#include <stdexcept>

namespace q58::emulator_cli {

namespace {
sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
}  // namespace

bool Options::next() {
    if (++i_ >= argc_) return false;
    name_ = argv_[i_];
    return true;
}

std::string Options::value() {
    if (i_ + 1 >= argc_) throw std::invalid_argument(name_ + " needs a value");
    return argv_[++i_];
}

void stop_on_signals() {
    // Held back in every thread (the threads started later inherit the mask) and taken by
    // wait_for_stop alone. An asynchronous handler setting a flag could lose the signal under
    // the thread sanitizer, which defers handlers: now and then an emulator went on serving
    // after SIGTERM. One sent before wait_for_stop waits as pending.
    const sigset_t set = stop_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wait_for_stop(std::chrono::milliseconds poll, const std::function<void()>& each) {
    const sigset_t set = stop_signals();
    const auto ms = poll.count() > 0 ? poll.count() : 1;
    const timespec step{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    for (;;) {
        const int sig = sigtimedwait(&set, nullptr, &step);
        if (sig == SIGINT || sig == SIGTERM) return;
        if (each) each();
    }
}

void announce(const std::string& kind, const std::string& where) { std::cout << kind << ' ' << where << std::endl; }

}  // namespace q58::emulator_cli
