// q58_child_guard: the guard process of foundations::GuardedChild, a small program of its own so
// that the guard is not a copy of the (large, multi-threaded) program that starts it.
//
//   q58_child_guard <our process id> <program's path> <program's name> [arguments...]
//
// Started with every signal blocked, standard input, output and error already those the program
// gets, and file descriptor 3 the pipe on which it reports (an errno value) why the program could
// not be started. It hears of our end through the parent-death signal, starts the program in a
// process group of its own and waits for it; its orders: SIGTERM asks the program's group to
// end, SIGUSR1 kills it, and so does our end (SIGHUP). It ends with the program, reporting its
// end as a shell does: its exit status, or 128 + the signal that ended it. Without a start it
// reports ESRCH (we ended before the guard could hear of it) or EINVAL (a wrong command line).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

extern char** environ;

namespace {

constexpr int kReportFd = 3;
constexpr int kEndGently = SIGTERM;
constexpr int kEndNow = SIGUSR1;
constexpr int kParentGone = SIGHUP;

[[noreturn]] void report_and_end(int err) {
    [[maybe_unused]] const ssize_t n = ::write(kReportFd, &err, sizeof err);
    ::_exit(127);
}

}  // namespace

int main(int argc, char** argv) {
    // Started with every signal blocked; its orders stay blocked, taken by sigwait below.
    sigset_t orders;
    sigemptyset(&orders);
    for (int sig : {SIGCHLD, kEndGently, kEndNow, kParentGone}) sigaddset(&orders, sig);
    ::sigprocmask(SIG_BLOCK, &orders, nullptr);
    if (argc < 4) report_and_end(EINVAL);
    char* end = nullptr;
    const long parent = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || parent < 1) report_and_end(EINVAL);
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, kParentGone);
#endif
    if (::getppid() != static_cast<pid_t>(parent)) report_and_end(ESRCH);  // we ended before it could hear of it

    // The program keeps neither the report pipe (its end tells that the program started) nor
    // any other file of ours.
    ::fcntl(kReportFd, F_SETFD, FD_CLOEXEC);
    bool closed = false;
#ifdef __linux__
    closed = ::close_range(kReportFd + 1, ~0U, 0) == 0;
#endif
    if (!closed) {  // a kernel without close_range
        const long open_max = ::sysconf(_SC_OPEN_MAX);
        for (int fd = kReportFd + 1; fd < (open_max > 0 && open_max < 65536 ? open_max : 65536); ++fd) ::close(fd);
    }

    // The program starts in a group of its own (made before it runs, so no order misses a part
    // of it), with the signals' defaults and none blocked.
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t program = -1;
    const int err = ::posix_spawn(&program, argv[2], nullptr, &attr, argv + 3, environ);
    ::posix_spawnattr_destroy(&attr);
    if (err != 0) report_and_end(err);
    ::close(kReportFd);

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
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
}
