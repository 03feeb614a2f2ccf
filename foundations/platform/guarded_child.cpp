/*
 * Starts an outside program through the guard executable found beside the running binary, handing
 * the guard our pid, the resolved program path and the program's own argument list. The guard gets
 * standard input from /dev/null, standard output and error from a capture pipe or /dev/null, and
 * descriptor 3 as a report pipe. start learns of a failed start by reading one int from that pipe;
 * anything short of a full int counts as success. running, wait and stop all go through drain and
 * reap, which gather output without blocking and record status_ once the guard is reaped. On
 * Windows each operation is a stub that fails or does nothing.
 */
#include "foundations/platform/guarded_child.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace q58::foundations {

#ifndef _WIN32
namespace {

// The guard's orders (q58_child_guard, beside our program): SIGTERM asks the program's group to
// end, SIGUSR1 kills it; our end (the parent-death signal) kills it too.
constexpr int kEndGently = SIGTERM;
constexpr int kEndNow = SIGUSR1;
constexpr const char* kGuardProgram = "q58_child_guard";
// The descriptor on which the guard reports why the program could not be started.
constexpr int kReportFd = 3;

// The guard program beside the running one; empty when that cannot be told.
std::string guard_program() {
    // readlink does not NUL-terminate, so the length n builds the string; for example
    // "/opt/q58/bin/app" gives "/opt/q58/bin/q58_child_guard".
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    const std::string exe(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return exe.substr(0, slash + 1) + kGuardProgram;
}

// Moves `fd` above the standard descriptors and the report's, so that the guard's descriptors
// can be set from it in any order.
int above_standard(int fd) {
    // Only descriptors 0 to 3 are moved, and a negative fd is returned unchanged so the caller's
    // check sees it. F_DUPFD_CLOEXEC takes the lowest free number from 4 up and keeps
    // close-on-exec, so later dup2 steps into 0 to 3 never overwrite a source that is still
    // needed.
    if (fd < 0 || fd > kReportFd) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kReportFd + 1);
    ::close(fd);
    return moved;
}

// Searches PATH the way a shell does, with "/usr/bin:/bin" when it is unset. An empty entry means
// the current folder, so "/usr/bin::/bin" tries "./prog" second. Because the loop runs while begin
// <= size, a trailing ":" also tries ".". The result is empty when no candidate is executable.
std::string resolve(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t begin = 0;
    while (begin <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
        const std::string dir = dirs.substr(begin, end - begin);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        begin = end + 1;
    }
    return {};
}

}  // namespace

// stop(0) skips the gentle request and sends kEndNow at once.
GuardedChild::~GuardedChild() {
    if (guard_ > 0 && !status_) stop(std::chrono::milliseconds(0));
    if (output_fd_ >= 0) ::close(output_fd_);
}

GuardedChild::GuardedChild(GuardedChild&& other) noexcept { *this = std::move(other); }

// The target's own running guard is stopped before it takes over the other's. The other is left
// with guard_ and output_fd_ at -1, so its destructor neither stops nor closes anything.
GuardedChild& GuardedChild::operator=(GuardedChild&& other) noexcept {
    if (this != &other) {
        if (guard_ > 0 && !status_) stop(std::chrono::milliseconds(0));
        if (output_fd_ >= 0) ::close(output_fd_);
        guard_ = std::exchange(other.guard_, -1);
        output_fd_ = std::exchange(other.output_fd_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
        output_ = std::move(other.output_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool GuardedChild::start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, bool capture_output) {
    error_.clear();
    status_.reset();
    output_.clear();
    const std::string path = resolve(program);
    if (path.empty()) {
        error_ = "cannot start " + program + ": no such program on the search path";
        return false;
    }
    const std::string guard = guard_program();
    if (guard.empty() || ::access(guard.c_str(), X_OK) != 0) {
        error_ = "cannot start " + program + ": its guard program " + (guard.empty() ? kGuardProgram : guard) +
                 " is missing";
        return false;
    }
    // The guard's command line: our process id, the program's path, then its own argument list.
    std::vector<std::string> args = {guard, std::to_string(::getpid()), path, program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers point into args and env, which outlive the posix_spawn call.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // The name length includes the "=", so "LANG=C" is dropped when `environment` holds
        // "LANG=de_DE.UTF-8", while "LANGUAGE=x" is not matched by it. An entry without "=" is
        // compared whole.
        const std::size_t name = eq ? std::size_t(eq - *e + 1) : std::strlen(*e);
        bool replaced = false;
        for (const std::string& v : env) replaced = replaced || v.compare(0, name, *e, name) == 0;
        if (!replaced) envp.push_back(*e);
    }
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    int out[2] = {-1, -1};
    if (capture_output) {
        // Close-on-exec from the start: a program another thread starts meanwhile must not keep them.
        if (::pipe2(out, O_CLOEXEC) != 0) {
            error_ = std::string("no pipe for its output: ") + std::strerror(errno);
            return false;
        }
        // Only the write end is moved, since only it is duplicated into the guard.
        out[1] = above_standard(out[1]);
        if (out[1] < 0) {
            error_ = std::string("no pipe for its output: ") + std::strerror(errno);
            ::close(out[0]);
            return false;
        }
    }
    // The guard reports here why the program could not be started; the pipe closes unread when it was.
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error_ = std::string("no pipe: ") + std::strerror(errno);
        for (int fd : out)
            if (fd >= 0) ::close(fd);
        return false;
    }
    report[1] = above_standard(report[1]);
    if (report[1] < 0) {
        error_ = std::string("no pipe: ") + std::strerror(errno);
        for (int fd : {out[0], out[1], report[0]})
            if (fd >= 0) ::close(fd);
        return false;
    }

    // The guard gets the program's standard descriptors and the report pipe, nothing else of
    // ours; it waits for its orders with every signal blocked from its first instruction, in a
    // process group of its own.
    posix_spawn_file_actions_t files;
    ::posix_spawn_file_actions_init(&files);
    ::posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    // out[1] and report[1] are both above 3, so these steps can run in this order: stderr copies
    // the new stdout, and dup2 clears close-on-exec on the targets only, so descriptors 0 to 3
    // alone survive the exec.
    if (out[1] >= 0)
        ::posix_spawn_file_actions_adddup2(&files, out[1], 1);
    else
        ::posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&files, 1, 2);
    ::posix_spawn_file_actions_adddup2(&files, report[1], kReportFd);
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    // The guard starts with every signal blocked. Every disposition except SIGKILL and SIGSTOP,
    // which cannot be changed, is reset to its default. A pgroup of 0 makes the guard lead a new
    // group.
    sigset_t all, defaults;
    sigfillset(&all);
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    ::posix_spawnattr_setsigmask(&attr, &all);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno.
    const int spawn_error = ::posix_spawn(&pid, guard.c_str(), &files, &attr, argv.data(), envp.data());
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&files);
    ::close(report[1]);
    // Closing our write ends lets the read below see end of file once the guard's copy is closed
    // by its exec.
    if (out[1] >= 0) ::close(out[1]);
    if (spawn_error != 0) {
        error_ = "cannot start " + program + ": its guard program " + guard + " did not start: " +
                 std::strerror(spawn_error);
        ::close(report[0]);
        if (out[0] >= 0) ::close(out[0]);
        return false;
    }
    // The pid is stored before reading, so the failure path can reap the guard.
    guard_ = pid;
    int err = 0;
    ssize_t n = 0;
    // This read blocks until the guard writes an error number or the last write end closes.
    do {
        n = ::read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (out[0] >= 0) {
        output_fd_ = out[0];
        ::fcntl(output_fd_, F_SETFL, ::fcntl(output_fd_, F_GETFL) | O_NONBLOCK);
    }
    // A full int means the program failed to start. The blocking reap collects the guard, so no
    // zombie remains.
    if (n == static_cast<ssize_t>(sizeof err)) {
        error_ = "cannot start " + program + ": " + std::strerror(err);
        reap(true);
        return false;
    }
    return true;
}

void GuardedChild::drain() {
    if (output_fd_ < 0) return;
    char buffer[4096];
    while (true) {
        // The loop ends on end of file (0) or, on the non-blocking descriptor, on EAGAIN once
        // nothing is pending.
        const ssize_t n = ::read(output_fd_, buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
}

const std::string& GuardedChild::output() {
    drain();
    return output_;
}

// Once status_ is set, waitpid is never called again. Exit code 0 gives 0, a guard ended by
// SIGTERM (15) gives 143, and a waitpid failure such as ECHILD gives -1. A WNOHANG result of 0
// leaves status_ empty.
void GuardedChild::reap(bool block) {
    if (guard_ <= 0 || status_) return;
    int status = 0;
    pid_t r = 0;
    do {
        r = ::waitpid(guard_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == guard_)
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    else if (r < 0)
        status_ = -1;  // reaped elsewhere
}

bool GuardedChild::running() {
    // Draining while polling keeps a program that writes a lot from blocking on a full pipe.
    drain();
    reap(false);
    return guard_ > 0 && !status_;
}

std::optional<int> GuardedChild::wait(std::chrono::milliseconds limit) {
    // Polls every 20 ms; a limit of 0 checks only once. The result stays empty while the guard
    // runs.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    drain();
    return status_;
}

void GuardedChild::stop(std::chrono::milliseconds grace) {
    // Signals go to the guard, which acts on the program's group as set out at kEndGently. A grace
    // of 0 skips SIGTERM.
    if (!running()) return;
    if (grace.count() > 0) {
        ::kill(guard_, kEndGently);
        if (wait(grace)) return;
    }
    ::kill(guard_, kEndNow);
    // The guard gets 5 seconds to act on kEndNow before it is killed.
    if (wait(std::chrono::seconds(5))) return;
    // A guard that does not answer (stopped by a debugger): its group and itself.
    ::kill(guard_, SIGKILL);
    reap(true);
}

#else

GuardedChild::~GuardedChild() = default;
GuardedChild::GuardedChild(GuardedChild&&) noexcept = default;
GuardedChild& GuardedChild::operator=(GuardedChild&&) noexcept = default;
// start always fails, so guard_ stays -1 and every other stub has nothing to act on.
bool GuardedChild::start(const std::string&, const std::vector<std::string>&, const std::vector<std::string>&, bool) {
    error_ = "not available on this system";
    return false;
}
bool GuardedChild::running() { return false; }
std::optional<int> GuardedChild::wait(std::chrono::milliseconds) { return status_; }
void GuardedChild::stop(std::chrono::milliseconds) {}
const std::string& GuardedChild::output() { return output_; }
void GuardedChild::reap(bool) {}
void GuardedChild::drain() {}

#endif

}  // namespace q58::foundations
