/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread. The handler writes the signal's
 * number as one byte into a non-blocking pipe. A QSocketNotifier on the pipe's read end wakes the
 * event loop, and its slot drains the pipe and hands the last number to the stored callback. The
 * pipe, the saved earlier handlers and the receiver are process-wide state. Destroying the
 * notifier, with its context, puts the earlier handlers back; on Windows nothing is installed.
 */
#include "foundations/ui/termination_signals.hpp"

#include <QSocketNotifier>

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace q58::foundations::ui {

const char* termination_signal_name(int sig) {
    switch (sig) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
#ifndef _WIN32
        case SIGHUP:
            return "SIGHUP";
#endif
        default:
            // Any other number still gives the log line "Signal of another kind received".
            return "of another kind";
    }
}

#ifndef _WIN32
namespace {

int signal_pipe[2] = {-1, -1};
std::atomic<bool> close_requested{false};
bool installed = false;  // GUI thread
struct sigaction previous_term {}, previous_int {}, previous_hup {};

// Only async-signal-safe calls here.
void on_termination(int sig) {
    // The first signal finds false and goes on to the pipe; every later one finds true until
    // handle_termination_signals resets the flag.
    if (close_requested.exchange(true)) {
        // Asked again while the close runs: ended as the signal's default does.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    const int saved = errno;
    // Signal numbers are small positive values, so one byte carries them, and a zero byte never
    // comes from here.
    const unsigned char byte = static_cast<unsigned char>(sig);
    // The pipe is non-blocking, so when it is full the write fails instead of stalling the
    // handler; errno is put back because the interrupted code may be reading it.
    [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

struct Receiver {
    QSocketNotifier* notifier = nullptr;
    std::function<void(int)> on_signal;
};

Receiver& receiver() {
    static Receiver r;
    return r;
}

}  // namespace

bool handle_termination_signals(QObject* context, std::function<void(int)> on_signal) {
    Receiver& r = receiver();
    // A new registration accepts a first signal again, even after an earlier close had begun.
    close_requested = false;
    r.on_signal = std::move(on_signal);
    // The pipe is made once and kept for every later call; only a failure here returns false.
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        spdlog::error("SIGTERM, SIGINT and SIGHUP cannot be handled: {}", std::strerror(errno));
        return false;
    }
    if (!installed) {
        installed = true;
        struct sigaction sa {};
        sa.sa_handler = on_termination;
        sigemptyset(&sa.sa_mask);
        // SA_RESTART lets system calls interrupted by the handler resume instead of failing with
        // EINTR.
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, &previous_term);
        ::sigaction(SIGINT, &sa, &previous_int);
        // A closed terminal and a logout's session end send SIGHUP beside (or instead of) SIGTERM.
        ::sigaction(SIGHUP, &sa, &previous_hup);
    }
    if (r.notifier) {
        // The destroyed hook is cut before the old notifier goes, or its restore would uninstall
        // the handlers this call keeps.
        QObject::disconnect(r.notifier, &QObject::destroyed, nullptr, nullptr);
        delete r.notifier;
    }
    r.notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(r.notifier, &QSocketNotifier::activated, context, [] {
        unsigned char byte = 0;
        int sig = 0;
        while (::read(signal_pipe[0], &byte, 1) == 1) sig = byte;
        // A wake-up with nothing read (sig stays 0) calls nothing.
        if (sig == 0) return;
        // Looked up at call time, so a callback replaced by a later call is the one used.
        Receiver& current = receiver();
        spdlog::info("Signal {} received: the program closes", termination_signal_name(sig));
        if (current.on_signal) current.on_signal(sig);
    });
    // Without its receiver a signal does what it did before.
    QObject::connect(r.notifier, &QObject::destroyed, [] {
        receiver().notifier = nullptr;
        ::sigaction(SIGTERM, &previous_term, nullptr);
        ::sigaction(SIGINT, &previous_int, nullptr);
        ::sigaction(SIGHUP, &previous_hup, nullptr);
        // Cleared so that the next call installs the handlers again.
        installed = false;
    });
    return true;
}

#else

// On Windows nothing is installed and the caller is told so.
bool handle_termination_signals(QObject*, std::function<void(int)>) { return false; }

#endif

}  // namespace q58::foundations::ui
