#pragma once
// GuardedChild: an outside program that cannot outlive us. The program runs under a small guard
// process of ours, the program q58_child_guard beside the running one (started, never a copy of
// us): the guard starts it in a process group of its own and, on Linux, hears of our end through
// the parent-death signal, however we end (kill -9 included), and then stops the program's whole
// group, the grandchildren a launcher script leaves (an office suite's real program under its
// launcher) with it. The guard ends with the program and reports its end as a shell does: its
// exit status, or 128 + the signal that ended it. Without the guard program nothing is started.
// POSIX only.
//
// The parent-death signal comes when the thread that started the guard ends: start guarded
// programs from threads that live as long as they may (the GUI thread, a worker kept to the end
// of the program, a thread that waits for the program).
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace q58::foundations {

class GuardedChild {
public:
    GuardedChild() = default;
    // Stops the program (as stop(0)) when it still runs.
    ~GuardedChild();
    GuardedChild(const GuardedChild&) = delete;
    GuardedChild& operator=(const GuardedChild&) = delete;
    GuardedChild(GuardedChild&& other) noexcept;
    GuardedChild& operator=(GuardedChild&& other) noexcept;

    // Starts `program` (looked up on the search path unless it holds a "/") with `arguments`;
    // `environment` replaces or adds variables ("NAME=value"). Standard input is /dev/null;
    // standard output and error are kept for output() when `capture_output`, else /dev/null.
    // False, with the reason in error(), when the program cannot be started.
    bool start(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}, bool capture_output = false);

    // The guard's process id, -1 before a start.
    pid_t pid() const { return guard_; }
    // Whether it still runs; reaps it when it has ended.
    bool running();
    // Waits at most `limit` for the end: its status (exit status or 128 + signal), none while it
    // still runs.
    std::optional<int> wait(std::chrono::milliseconds limit);
    // Asks the program's group to end (SIGTERM), gives it `grace`, then kills the group, and
    // waits for the guard.
    void stop(std::chrono::milliseconds grace);
    // What the program wrote so far (with capture_output).
    const std::string& output();
    const std::string& error() const { return error_; }
    // The status once ended.
    std::optional<int> status() const { return status_; }

private:
    void reap(bool block);
    void drain();

    pid_t guard_ = -1;
    int output_fd_ = -1;
    std::optional<int> status_;
    std::string output_;
    std::string error_;
};

}  // namespace q58::foundations
