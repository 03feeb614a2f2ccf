/*
 * Runs real programs through QProcessRunner and checks what each run reports: whether it started,
 * its exit code and its captured output. It also checks a cancel sent from another thread while a
 * run is blocked.
 */
#include "foundations/ui/process_runner_qt.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using q58::foundations::ui::QProcessRunner;

TEST(QProcessRunnerTest, OutputAndExitCodeOfAFinishedProgram) {
    QProcessRunner runner;
    const auto done = runner.run("sh", {"-c", "printf 'a b\\n'; exit 3"});
    EXPECT_TRUE(done.started);
    EXPECT_EQ(done.exit_code, 3);
    EXPECT_EQ(done.output, "a b\n");
    const auto missing = runner.run("/nonexistent folder/tool", {});
    EXPECT_FALSE(missing.started);
}

TEST(QProcessRunnerTest, ACancelEndsTheRunningProgramAndRefusesLaterRunsUntilResumed) {
    QProcessRunner runner(std::chrono::minutes(1));
    const auto begun = std::chrono::steady_clock::now();
    // The run blocks, so it is started on another thread; the cancel after 300 ms ends it and the
    // run reports exit code -1.
    auto running = std::async(std::launch::async, [&] { return runner.run("sleep", {"30"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    runner.cancel();
    const auto ended = running.get();
    // Far below the program's 30 s: the run did not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
    EXPECT_EQ(ended.exit_code, -1);
    // After a cancel, runs are refused without starting until resume is called.
    EXPECT_FALSE(runner.run("true", {}).started);
    runner.resume();
    const auto again = runner.run("true", {});
    EXPECT_TRUE(again.started);
    EXPECT_EQ(again.exit_code, 0);
}

}  // namespace
