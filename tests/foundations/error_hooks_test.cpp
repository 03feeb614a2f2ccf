// Each test case runs in a process of its own under ctest, so installing the hooks here
// does not leak into other cases.
#include "foundations/platform/error_hooks.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <regex>
#include <stdexcept>
#include <thread>

#include "test_support.hpp"

using namespace q58::foundations;
using q58::test::read_text;
using q58::test::TempDir;
namespace fs = std::filesystem;

namespace {
// Separator of eighty dashes: an entry in errors_unhandled.log ends with it, and the fault log
// header opens with it.
const std::string kRule = std::string(80, '-');
// Regex for the time stamp at the start of each record, such as 2025-01-01 12:00:00,123, with the
// milliseconds after a comma.
const std::string kStamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3})";
}  // namespace

TEST(ErrorHooks, RecordLayoutAndLevels) {
    TempDir tmp;
    // Capture has to start before setup_error_handlers so that everything the console sink prints
    // afterwards lands in the captured text.
    testing::internal::CaptureStderr();
    setup_error_handlers(tmp.path());
    spdlog::debug("a debugging note");
    spdlog::warn("careful");
    const std::string console = testing::internal::GetCapturedStderr();
    std::string log = read_text(tmp / "app.log");
    // The temp directory path is escaped character by character ($& puts back the matched
    // character after a backslash), so a '.' in the path matches only itself; the file must hold
    // exactly the three records, with WARNING spelled in full.
    std::regex first("^" + kStamp + R"( INFO \[root\] Error handlers initialized\. Logs in: )" +
                     std::regex_replace(tmp.path().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "\n" +
                     kStamp + R"( DEBUG \[root\] a debugging note\n)" + kStamp + R"( WARNING \[root\] careful\n$)");
    // Because the DEBUG record appears in the file, the file sink keeps levels that the console
    // sink drops.
    EXPECT_TRUE(std::regex_match(log, first)) << log;
    // The terminal shows INFO and up only.
    EXPECT_EQ(console.find("a debugging note"), std::string::npos) << console;
    EXPECT_NE(console.find("WARNING [root] careful"), std::string::npos) << console;
}

TEST(ErrorHooks, WorkerThreadErrorIsLoggedAndWritten) {
    TempDir tmp;
    setup_error_handlers(tmp.path());
    // The exception leaves the lambda through guarded and is logged there, so join returns
    // normally and the process goes on to read the logs.
    std::thread t(guarded("live-worker", [] { throw std::runtime_error("sensor gone"); }));
    t.join();

    std::string log = read_text(tmp / "app.log");
    // In app.log the CRITICAL record names the thread; the line after it gives the exception type
    // and message.
    EXPECT_NE(log.find("CRITICAL [root] UNHANDLED (thread live-worker): sensor gone\nstd::runtime_error: sensor gone"),
              std::string::npos)
        << log;
    std::string entry = read_text(tmp / "errors_unhandled.log");
    EXPECT_TRUE(std::regex_search(
        entry, std::regex("^" + kStamp +
                          R"( - UNHANDLED EXCEPTION \(thread live-worker\)\nstd::runtime_error: sensor gone\n)")))
        << entry;
    // Each unhandled entry ends with a blank line and then the separator, which sets entries apart
    // when several are appended.
    EXPECT_TRUE(entry.ends_with("\n\n" + kRule + "\n")) << entry;
}

TEST(ErrorHooks, JthreadStopTokenReachesTheGuardedFunction) {
    bool saw_token = false;
    {
        // jthread passes its stop token as the first argument when the callable takes one, so the
        // wrapper from guarded must forward it; the destructor at the closing brace requests stop
        // and joins before saw_token is checked.
        std::jthread t(guarded("stoppable", [&](std::stop_token st) { saw_token = st.stop_possible(); }));
    }
    EXPECT_TRUE(saw_token);
}

TEST(ErrorHooks, RotationKeepsFiveBackups) {
    TempDir tmp;
    setup_error_handlers(tmp.path());
    // Each record is about 1040 bytes: the 1000-character payload plus the stamp, level, logger
    // name and counter.
    const std::string payload(1000, 'x');
    // About 13 MB: enough to rotate six times.
    for (int i = 0; i < 13'000; ++i) spdlog::info("{} {}", i, payload);
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(fs::exists(tmp / ("app.log." + std::to_string(i)))) << i;
        EXPECT_LT(fs::file_size(tmp / ("app.log." + std::to_string(i))), kAppLogMaxBytes);
        // A file rotates when the next record would not fit, so each backup falls short of the
        // limit by about one record; 2100 bytes leaves room for two.
        EXPECT_GT(fs::file_size(tmp / ("app.log." + std::to_string(i))), kAppLogMaxBytes - 2100);
    }
    // Only five backups are kept: the sixth rotation drops the oldest one rather than adding
    // app.log.6.
    EXPECT_FALSE(fs::exists(tmp / "app.log.6"));
    EXPECT_LT(fs::file_size(tmp / "app.log"), kAppLogMaxBytes);
    // The newest backup ends where the current file begins.
    std::string current = read_text(tmp / "app.log");
    std::string newest = read_text(tmp / "app.log.1");
    auto number_of = [](const std::string& line) { return std::stoi(line.substr(line.find("] ") + 2)); };
    // The search for the last newline starts at size - 2, past the trailing newline, so it finds
    // the break before the last record.
    std::string last_of_newest = newest.substr(newest.rfind('\n', newest.size() - 2) + 1);
    // Consecutive counters show that no record was lost or written twice across the rotation.
    EXPECT_EQ(number_of(current.substr(0, current.find('\n'))), number_of(last_of_newest) + 1);
}

TEST(ErrorHooks, FaultLogHeaderAndDumpOnRequest) {
    TempDir tmp;
    setup_error_handlers(tmp.path());
    append_fault_log_header(tmp.path());
    std::atomic<bool> stop{false};
    // A second thread runs while SIGUSR1 is raised, so the dump has an "Other thread" section as
    // well as the current one.
    std::thread other([&] {
        while (!stop) std::this_thread::yield();
    });
    ::raise(SIGUSR1);
    // raise returns only after the handler has finished in this thread, so the dump is already in
    // the file when the spinner is released.
    stop = true;
    other.join();
    std::string log = read_text(tmp / "faulthandler.log");
    EXPECT_TRUE(std::regex_search(log, std::regex("^" + kRule + "\n" + kStamp + " - FAULTHANDLER ENABLED\n"))) << log;
    EXPECT_NE(log.find("Stack dump on request (SIGUSR1):"), std::string::npos);
    EXPECT_NE(log.find("Current thread "), std::string::npos);
    EXPECT_NE(log.find("Other thread "), std::string::npos) << log;
}
