#include "emulator_cli.hpp"

#include <csignal>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace q58::emulator_cli {

namespace {
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }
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
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
}

void wait_for_stop(std::chrono::milliseconds poll, const std::function<void()>& each) {
    while (!g_stop) {
        std::this_thread::sleep_for(poll);
        if (each) each();
    }
}

void announce(const std::string& kind, const std::string& where) { std::cout << kind << ' ' << where << std::endl; }

}  // namespace q58::emulator_cli
