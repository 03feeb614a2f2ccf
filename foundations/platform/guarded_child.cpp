#include "foundations/platform/guarded_child.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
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

// The guard's orders, besides the parent-death signal: SIGTERM asks the program's group to end,
// SIGUSR1 kills it.
constexpr int kEndGently = SIGTERM;
constexpr int kEndNow = SIGUSR1;
constexpr int kParentGone = SIGHUP;


// Everything between fork and exec (or the guard's end) uses only async-signal-safe calls.
[[noreturn]] void run_program(const char* path, char* const* argv, char* const* envp, int out_fd, int report_fd) {
    ::setpgid(0, 0);
    const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null_in, 0);
    ::dup2(out_fd >= 0 ? out_fd : null_out, 1);
    ::dup2(out_fd >= 0 ? out_fd : null_out, 2);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, envp);
    const int err = errno;
    [[maybe_unused]] const ssize_t n = ::write(report_fd, &err, sizeof err);
    ::_exit(127);
}

[[noreturn]] void guard(pid_t parent, const char* path, char* const* argv, char* const* envp, int out_fd,
                        int report_fd, int max_fd) {
    ::setpgid(0, 0);
    ::signal(SIGCHLD, SIG_DFL);
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, kParentGone);
#endif
    if (::getppid() != parent) ::_exit(1);  // we ended before the guard could hear of it
    const pid_t program = ::fork();
    if (program == 0) run_program(path, argv, envp, out_fd, report_fd);
    if (program > 0) ::setpgid(program, program);  // before any order reaches its group
    if (program < 0) {
        const int err = errno;
        [[maybe_unused]] const ssize_t n = ::write(report_fd, &err, sizeof err);
        ::_exit(127);
    }
    // The guard keeps no file of ours open (a pipe's reader would not see its end).
    for (int fd = 3; fd < max_fd; ++fd) ::close(fd);
    sigset_t orders;
    sigemptyset(&orders);
    for (int sig : {SIGCHLD, kEndGently, kEndNow, kParentGone}) sigaddset(&orders, sig);
    while (true) {
        int sig = 0;
        if (::sigwait(&orders, &sig) != 0) continue;
        if (sig == kEndGently) {
            ::kill(-program, SIGTERM);
        } else if (sig == kEndNow || sig == kParentGone) {
            ::kill(-program, SIGKILL);
        } else if (sig == SIGCHLD) {
            int status = 0;
            if (::waitpid(program, &status, WNOHANG) != program) continue;
            // What the program left in its group goes with it.
            ::kill(-program, SIGKILL);
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
    }
}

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

GuardedChild::~GuardedChild() {
    if (guard_ > 0 && !status_) stop(std::chrono::milliseconds(0));
    if (output_fd_ >= 0) ::close(output_fd_);
}

GuardedChild::GuardedChild(GuardedChild&& other) noexcept { *this = std::move(other); }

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
    // Everything the child needs is made before the fork.
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        const std::size_t name = eq ? std::size_t(eq - *e + 1) : std::strlen(*e);
        bool replaced = false;
        for (const std::string& v : env) replaced = replaced || v.compare(0, name, *e, name) == 0;
        if (!replaced) envp.push_back(*e);
    }
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    struct rlimit files {};
    const int max_fd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                           ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 65536))
                           : 4096;

    int out[2] = {-1, -1};
    if (capture_output) {
        // Close-on-exec from the start: a program another thread starts meanwhile must not keep them.
        if (::pipe2(out, O_CLOEXEC) != 0) {
            error_ = std::string("no pipe for its output: ") + std::strerror(errno);
            return false;
        }
    }
    // The child reports here why the program could not be started; the pipe closes unread when it was.
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error_ = std::string("no pipe: ") + std::strerror(errno);
        for (int fd : out)
            if (fd >= 0) ::close(fd);
        return false;
    }

    // The guard waits for its orders with every signal blocked from its first instruction.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &old);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) guard(parent, path.c_str(), argv.data(), envp.data(), out[1], report[1], max_fd);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    if (out[1] >= 0) ::close(out[1]);
    if (pid < 0) {
        error_ = std::string("cannot start ") + program + ": " + std::strerror(fork_error);
        ::close(report[0]);
        if (out[0] >= 0) ::close(out[0]);
        return false;
    }
    guard_ = pid;
    int err = 0;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (out[0] >= 0) {
        output_fd_ = out[0];
        ::fcntl(output_fd_, F_SETFL, ::fcntl(output_fd_, F_GETFL) | O_NONBLOCK);
    }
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
    drain();
    reap(false);
    return guard_ > 0 && !status_;
}

std::optional<int> GuardedChild::wait(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    drain();
    return status_;
}

void GuardedChild::stop(std::chrono::milliseconds grace) {
    if (!running()) return;
    if (grace.count() > 0) {
        ::kill(guard_, kEndGently);
        if (wait(grace)) return;
    }
    ::kill(guard_, kEndNow);
    if (wait(std::chrono::seconds(5))) return;
    // A guard that does not answer (stopped by a debugger): its group and itself.
    ::kill(guard_, SIGKILL);
    reap(true);
}

#else

GuardedChild::~GuardedChild() = default;
GuardedChild::GuardedChild(GuardedChild&&) noexcept = default;
GuardedChild& GuardedChild::operator=(GuardedChild&&) noexcept = default;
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
