// Fatal errors end the process, so each case runs in a child process (crash_child) that
// installs the logs of a temporary folder and then fails.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.hpp"

using q58::test::read_text;
using q58::test::TempDir;
namespace fs = std::filesystem;

extern char** environ;

namespace {

struct ChildEnd {
    int status = 0;
    std::string output;
};

ChildEnd run_crash_child(const fs::path& log_dir, const std::string& kind) {
    const std::string program = (fs::path(Q58_BIN_DIR) / "q58_crash_child").string();
    const std::string dir = log_dir.string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(dir.c_str()),
                            const_cast<char*>(kind.c_str()), nullptr};
    int out[2];
    if (::pipe(out) != 0) return {-1, "no pipe"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ChildEnd end;
    if (rc != 0) {
        ::close(out[0]);
        end.output = "cannot start " + program + ": " + std::strerror(rc);
        return end;
    }
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) end.output.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, &end.status, 0);
    return end;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

}  // namespace

// A fatal signal writes the stack of every thread, the crashing one and the parked one, into
// the fault log, and the process still ends by that signal.
TEST(CrashPaths, FatalSignalDumpsEveryThread) {
    struct Case {
        const char* kind;
        int signal;
        const char* name;
    };
    for (const Case& c : {Case{"segv", SIGSEGV, "SEGV"}, Case{"abort", SIGABRT, "ABRT"}}) {
        SCOPED_TRACE(c.kind);
        TempDir tmp;
        const ChildEnd end = run_crash_child(tmp.path(), c.kind);
        ASSERT_TRUE(WIFSIGNALED(end.status)) << end.output;
        EXPECT_EQ(WTERMSIG(end.status), c.signal);
        ASSERT_TRUE(end.output.starts_with("worker ")) << end.output;
        const std::string worker = end.output.substr(7, end.output.find('\n') - 7);

        const std::string log = read_text(tmp / "faulthandler.log");
        EXPECT_EQ(count(log, "FAULTHANDLER ENABLED"), 1u) << log;
        EXPECT_NE(log.find("Fatal error: signal " + std::to_string(c.signal) + " (" + c.name + ")"), std::string::npos)
            << log;
        EXPECT_EQ(count(log, "Current thread "), 1u) << log;
        // The parked thread's own stack: it waits in pause().
        const auto other = log.find("Other thread " + worker + " (most recent call first):");
        ASSERT_NE(other, std::string::npos) << log;
        EXPECT_NE(log.find("(pause+", other), std::string::npos) << log;
    }
}

// An error nobody catches on the main thread is written to both logs before the process ends.
TEST(CrashPaths, UncaughtMainThreadErrorReachesTheLogs) {
    TempDir tmp;
    const ChildEnd end = run_crash_child(tmp.path(), "throw");
    ASSERT_TRUE(WIFSIGNALED(end.status)) << end.output;
    EXPECT_EQ(WTERMSIG(end.status), SIGABRT);

    const std::string entries = read_text(tmp / "errors_unhandled.log");
    EXPECT_EQ(
        count(entries, " - UNHANDLED EXCEPTION (main thread)\nstd::runtime_error: calibration table is corrupt\n"), 1u)
        << entries;
    EXPECT_TRUE(entries.ends_with("\n\n" + std::string(80, '-') + "\n")) << entries;
    const std::string log = read_text(tmp / "app.log");
    EXPECT_NE(log.find(" CRITICAL [root] UNHANDLED (main thread): calibration table is corrupt\n"), std::string::npos)
        << log;
    // The abort that ends the process leaves its stack dump as well.
    EXPECT_NE(read_text(tmp / "faulthandler.log").find("Fatal error: signal 6 (ABRT)"), std::string::npos);
}
