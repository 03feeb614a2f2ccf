// Where the engine's diagnostic lines go when nobody routes them: the process log at DEBUG,
// never the terminal.
#include "colorimetry/console.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>

using namespace q58::colorimetry;

// The test requires the unrouted default to be log_console_sink. It then points the default spdlog
// logger at a string stream with pattern "%l %v", so each record reads as level and message.
TEST(ColourConsole, LinesAreDebugRecordsOfTheLog) {
    ASSERT_EQ(console_sink(), &log_console_sink);
    std::ostringstream records;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(records);
    sink->set_pattern("%l %v");
    auto log = std::make_shared<spdlog::logger>("console-test", sink);
    const auto previous = spdlog::default_logger();
    spdlog::set_default_logger(log);

    testing::internal::CaptureStdout();
    // At info level the first say produces no record and console_wanted reports false. At debug
    // level the same call becomes exactly one debug record, and nothing reaches stdout.
    log->set_level(spdlog::level::info);
    say("zakres: ", 380, " ", 780.5, " ", 1);
    EXPECT_FALSE(console_wanted());
    log->set_level(spdlog::level::debug);
    say("zakres: ", 380, " ", 780.5, " ", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    spdlog::set_default_logger(previous);

    EXPECT_EQ(records.str(), "debug zakres: 380 780.5 1\n");
}
