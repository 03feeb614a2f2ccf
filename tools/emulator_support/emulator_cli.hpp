#pragma once
// What the emulator programs' main() share: the option walk, stopping on SIGINT/SIGTERM and the
// address line that scripts read.
#include <chrono>
#include <functional>
#include <string>

namespace q58::emulator_cli {

// The command line, one option at a time.
class Options {
public:
    Options(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // Moves to the next option; false past the last one.
    bool next();
    const std::string& name() const { return name_; }
    // The argument after the option; std::invalid_argument "<option> needs a value" without one.
    std::string value();

private:
    int argc_;
    char** argv_;
    int i_ = 0;
    std::string name_;
};

// From now on SIGINT and SIGTERM ask the program to stop. Call it before any thread starts:
// the signals are held back in the calling thread and in those started after it, for
// wait_for_stop to take.
void stop_on_signals();
// Returns once asked to stop, calling `each` (when given) every `poll` meanwhile.
void wait_for_stop(std::chrono::milliseconds poll, const std::function<void()>& each = {});
// "<kind> <where>" on a line of its own, flushed at once.
void announce(const std::string& kind, const std::string& where);

}  // namespace q58::emulator_cli
