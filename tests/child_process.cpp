/*
 * Starts a helper program with posix_spawnp and sends its standard output and standard error into
 * one pipe, which line_starting_with reads line by line under a deadline. With `input`, a second
 * pipe feeds the program's standard input through send. status_ holds the raw wait status once
 * reap has collected it, and -1 until then. Every waiting method goes through reap, and the
 * destructor sends signals only to a program that is still unreaped.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace q58::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamps at 0 so that poll is never handed a negative timeout, which would make it wait without
// limit; a deadline already passed by 3 ms gives 0.
int ms_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, bool input) {
    int fds[2];
    // O_CLOEXEC keeps the original pipe ends out of the child. Only the copies made by the dup2
    // actions reach it.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    int in_fds[2] = {-1, -1};
    // Without `input`, in_fds stays {-1, -1} and in_ stays -1, so send refuses.
    if (input && ::pipe2(in_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    // The strings outlive the spawn call. const_cast only matches the char* array that
    // posix_spawnp takes.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    if (input) ::posix_spawn_file_actions_adddup2(&actions, in_fds[0], STDIN_FILENO);
    // posix_spawnp searches PATH and returns an error number rather than setting errno.
    const int rc = ::posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
    if (input) {
        ::close(in_fds[0]);
        in_ = in_fds[1];
    }
    if (rc != 0) {
        pid_ = -1;
        // WIFEXITED reads this raw status as exited with code 127, so reap returns true at once
        // and pid_ of -1 keeps the signals away.
        status_ = 127 << 8;  // as a shell reports a program it cannot start
    }
}

ChildProcess::~ChildProcess() {
    // SIGTERM gets 5 s to work before SIGKILL and a further 2 s wait.
    if (pid_ > 0 && status_ < 0) {
        ::kill(pid_, SIGTERM);
        if (!reap(5000)) {
            ::kill(pid_, SIGKILL);
            reap(2000);
        }
    }
    if (out_ >= 0) ::close(out_);
    if (in_ >= 0) ::close(in_);
}

bool ChildProcess::send(const std::string& text) {
    if (in_ < 0) return false;
    // A program that has ended must fail the write, not end the test.
    static const bool sigpipe_ignored = [] {
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)sigpipe_ignored;
    std::size_t done = 0;
    // write may take only part of the text, so the loop resumes at `done` until every byte is
    // written.
    while (done < text.size()) {
        const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string ChildProcess::line_starting_with(const std::string& prefix, int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Buffer "a\r\nOK 1\n" with prefix "OK" puts "a" into seen_ and returns "OK 1". Anything
        // after that line stays in buffer_ for the next call.
        for (std::size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (line.rfind(prefix, 0) == 0) return line;
            seen_ += line + "\n";
        }
        pollfd p{out_, POLLIN, 0};
        // Each poll waits only for what remains of one overall deadline. A timeout or an error
        // ends the search.
        if (::poll(&p, 1, ms_left(deadline)) <= 0) break;
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) break;  // the program closed its output
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    // The unterminated tail goes to seen_ as well, so seen() shows everything that was not
    // returned.
    seen_ += buffer_;
    buffer_.clear();
    return {};
}

bool ChildProcess::finish(int ms) { return exit_code(ms) == 0; }

int ChildProcess::exit_code(int ms) { return reap(ms) && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

int ChildProcess::stop(int ms) {
    if (pid_ > 0 && status_ < 0) ::kill(pid_, SIGTERM);
    return exit_code(ms);
}

bool ChildProcess::reap(int ms) {
    // A status already collected is reused, so repeated finish, exit_code or stop calls return at
    // once.
    if (status_ >= 0) return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int st = 0;
        // WNOHANG lets the loop check the deadline every 10 ms. A negative result from waitpid
        // ends the wait as a failure.
        const pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = st;
            return true;
        }
        if (r < 0 || ms_left(deadline) == 0) return false;
        ::usleep(10000);
    }
}

}  // namespace q58::test
