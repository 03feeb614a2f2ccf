#pragma once
// ProcessRunner over QProcess: the program and its arguments as a list, never a shell string.
#include <atomic>
#include <chrono>

#include "foundations/platform/process_runner.hpp"

namespace q58::foundations::ui {

class QProcessRunner : public ProcessRunner {
public:
    explicit QProcessRunner(std::chrono::milliseconds limit = std::chrono::seconds(30)) : limit_(limit) {}
    ProcessResult run(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& standard_input = {}) override;
    void cancel() override { cancelled_ = true; }
    void resume() override { cancelled_ = false; }

private:
    std::chrono::milliseconds limit_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace q58::foundations::ui
