#include "foundations/platform/guarded_child.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "test_support.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using q58::foundations::GuardedChild;

namespace {

std::string text_of(const fs::path& p) {
    try {
        return q58::test::read_text(p);
    } catch (const std::exception&) {
        return {};  // not (or no longer) there
    }
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Running: neither gone nor a zombie waiting for its parent.
bool running(pid_t pid) {
    const std::string stat = text_of(fs::path("/proc") / std::to_string(pid) / "stat");
    const std::size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

}  // namespace

// The guard is the small guard program beside ours, not a copy of this (large, threaded)
// program: it neither keeps our memory nor answers to our name.
TEST(GuardedChild, TheGuardIsTheGuardProgramNotACopyOfUs) {
    GuardedChild child;
    ASSERT_TRUE(child.start("sleep", {"30"})) << child.error();
    const fs::path proc = fs::path("/proc") / std::to_string(child.pid());
    const fs::path ours = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(fs::read_symlink(proc / "exe"), ours.parent_path() / "q58_child_guard");
    EXPECT_EQ(trimmed(text_of(proc / "comm")), "q58_child_guard");
    EXPECT_NE(text_of(proc / "comm"), text_of("/proc/self/comm"));
    EXPECT_TRUE(child.running());
    child.stop(0ms);
    EXPECT_EQ(child.status(), 128 + SIGKILL);
}

// The program's end as a shell reports it, its output and errors when kept, the environment
// given, standard input /dev/null and no file of ours open.
TEST(GuardedChild, RunsTheProgramAsAskedAndReportsItsEnd) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> environment;
        bool capture;
        int status;
        std::string output;
    };
    ::setenv("Q58_GUARDED_REPLACED", "old", 1);
    const Case cases[] = {
        {"exit status", "exit 3", {}, true, 3, ""},
        {"ended by a signal", "kill -TERM $$", {}, true, 128 + SIGTERM, ""},
        {"output and errors kept", "echo out; echo err >&2", {}, true, 0, "out\nerr\n"},
        {"output not kept", "echo out; echo err >&2", {}, false, 0, ""},
        {"environment added and replaced", R"(printf '%s|%s' "$Q58_GUARDED_ADDED" "$Q58_GUARDED_REPLACED")",
         {"Q58_GUARDED_ADDED=a b", "Q58_GUARDED_REPLACED=new"}, true, 0, "a b|new"},
        {"input is /dev/null, only the standard files are open", "readlink /proc/$$/fd/0; ls /proc/$$/fd", {}, true, 0,
         "/dev/null\n0\n1\n2\n"},
    };
    for (const Case& c : cases) {
        GuardedChild child;
        ASSERT_TRUE(child.start("/bin/sh", {"-c", c.script}, c.environment, c.capture)) << c.name << ": " << child.error();
        EXPECT_EQ(child.wait(20s), c.status) << c.name;
        EXPECT_EQ(child.output(), c.output) << c.name;
    }
    ::unsetenv("Q58_GUARDED_REPLACED");

    GuardedChild missing;
    EXPECT_FALSE(missing.start("q58-no-such-program", {}));
    EXPECT_EQ(missing.error(), "cannot start q58-no-such-program: no such program on the search path");
}

// A stop takes the program's whole group with it, what it started included: asked first
// (SIGTERM), killed without a grace.
TEST(GuardedChild, StopEndsTheProgramsWholeGroup) {
    for (const auto grace : {5000ms, 0ms}) {
        GuardedChild child;
        ASSERT_TRUE(child.start("/bin/sh", {"-c", "sleep 600 & echo $!; wait"}, {}, true)) << child.error();
        pid_t grandchild = 0;
        for (int i = 0; i < 200 && child.output().find('\n') == std::string::npos; ++i) std::this_thread::sleep_for(20ms);
        ASSERT_EQ(std::sscanf(child.output().c_str(), "%d", &grandchild), 1);
        ASSERT_TRUE(running(grandchild));
        child.stop(grace);
        EXPECT_EQ(child.status(), 128 + (grace.count() > 0 ? SIGTERM : SIGKILL)) << grace.count();
        for (int i = 0; i < 100 && running(grandchild); ++i) std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(running(grandchild)) << grace.count();
        if (running(grandchild)) ::kill(grandchild, SIGKILL);  // not left behind by a failing run
    }
}

// Run by the test below from a folder without the guard program (skipped otherwise).
TEST(GuardedChildAlone, StartsNothing) {
    if (!std::getenv("Q58_GUARDED_CHILD_ALONE")) GTEST_SKIP() << "started only by GuardedChild.StartsNothingWithoutItsGuardProgram";
    GuardedChild child;
    const bool started = child.start("sleep", {"30"});
    std::printf(started ? "started\n" : "refused: %s\n", child.error().c_str());
    std::fflush(stdout);
}

// Without the guard program beside ours nothing is started (never a copy of us instead).
TEST(GuardedChild, StartsNothingWithoutItsGuardProgram) {
    q58::test::TempDir dir;
    const fs::path alone = dir / "tests alone";
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    fs::create_hard_link(self, alone, ec);  // the program itself, without a copy
    if (ec) fs::copy_file(self, alone);
    ::setenv("Q58_GUARDED_CHILD_ALONE", "1", 1);
    q58::test::ChildProcess program(alone.string(), {"--gtest_filter=GuardedChildAlone.*"});
    ::unsetenv("Q58_GUARDED_CHILD_ALONE");
    EXPECT_EQ(program.line_starting_with("refused: ", 20000),
              "refused: cannot start sleep: its guard program " + (dir / "q58_child_guard").string() + " is missing")
        << program.seen();
    EXPECT_EQ(program.exit_code(20000), 0);
}

// A guard that starts nothing says why on its report pipe, so that a start never counts as
// made: a wrong command line (a guard of another version beside the program), or a parent other
// than the one named (we ended before it could hear of it).
TEST(GuardedChild, AGuardThatStartsNothingReportsWhy) {
    const fs::path guard = fs::read_symlink("/proc/self/exe").parent_path() / "q58_child_guard";
    const struct {
        const char* name;
        std::vector<std::string> args;
        int reported;
    } cases[] = {
        {"no program", {std::to_string(::getpid())}, EINVAL},
        {"no process id", {"x", "/bin/true", "true"}, EINVAL},
        {"another parent", {"1", "/bin/true", "true"}, ESRCH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        posix_spawn_file_actions_t files;
        ::posix_spawn_file_actions_init(&files);
        ::posix_spawn_file_actions_adddup2(&files, report[1], 3);
        std::vector<std::string> words{guard.string()};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, guard.c_str(), &files, nullptr, argv.data(), environ), 0);
        ::posix_spawn_file_actions_destroy(&files);
        ::close(report[1]);
        int err = 0;
        EXPECT_EQ(::read(report[0], &err, sizeof err), static_cast<ssize_t>(sizeof err));
        EXPECT_EQ(err, c.reported);
        ::close(report[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}
