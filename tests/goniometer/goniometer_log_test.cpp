// The goniometer log: the day's file chosen at creation, one time-stamped line per message.
#include "goniometer/goniometer_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "test_support.hpp"

namespace q58::goniometer {
namespace {

using namespace std::chrono_literals;

using q58::test::local_time;

TEST(GoniometerLog, LinesGoToTheFileOfTheCreationDayInOrder) {
    q58::test::TempDir tmp;
    const auto files = tmp.path() / "files";
    // The creation time alone picks the file, so the line stamped after midnight below still goes
    // to log_2024-03-09.txt and no file for the 10th is made.
    GoniometerLog log(files, local_time(2024, 3, 9, 23, 59, 58));
    EXPECT_TRUE(std::filesystem::is_directory(files / "LOGS"));
    EXPECT_EQ(log.logs_path(), files / "LOGS" / "log_2024-03-09.txt");
    // Before the first append, read_all yields nothing.
    EXPECT_FALSE(log.read_all());

    EXPECT_EQ(log.append("Set Custom New 0", local_time(2024, 3, 9, 23, 59, 59)),
              "[2024-03-09 23:59:59] Set Custom New 0\n");
    // The 400 ms fraction is dropped from the stamp, as the expected text shows.
    log.append("[GONIO-LOG] Zakończenie bazowania silnika L", local_time(2024, 3, 9, 23, 59, 59) + 400ms);
    log.append("after midnight", local_time(2024, 3, 10, 0, 0, 1));
    EXPECT_EQ(*log.read_all(),
              "[2024-03-09 23:59:59] Set Custom New 0\n"
              "[2024-03-09 23:59:59] [GONIO-LOG] Zakończenie bazowania silnika L\n"
              "[2024-03-10 00:00:01] after midnight\n");
    EXPECT_FALSE(std::filesystem::exists(files / "LOGS" / "log_2024-03-10.txt"));

    // A second window (the next run) appends to the same day's file.
    GoniometerLog again(files, local_time(2024, 3, 9, 8, 0, 0));
    again.append("next", local_time(2024, 3, 9, 8, 0, 1));
    // Both logs name the same file, so the first reads the second's line at its end, even though
    // its stamp is earlier: lines go in call order.
    EXPECT_TRUE(log.read_all()->ends_with("[2024-03-09 08:00:01] next\n"));
    EXPECT_TRUE(log.ok());
}

TEST(GoniometerLog, AnUnwritableFolderLosesTheLineButNotTheCaller) {
    q58::test::TempDir tmp;
    // A plain file stands where the folder must be made, so the log cannot be set up and ok()
    // stays false, yet append still returns the formatted line.
    q58::test::write_text(tmp / "files", "a file where the folder should be");
    GoniometerLog log(tmp / "files");
    EXPECT_FALSE(log.ok());
    EXPECT_EQ(log.append("x", local_time(2024, 1, 1, 1, 1, 1)), "[2024-01-01 01:01:01] x\n");
    EXPECT_FALSE(log.ok());
}

TEST(LogCoalescer, RepeatsBecomeOneCountedLineOnChangeOrEachSecond) {
    using T = LogCoalescer::time_point;
    const T t0{};
    struct Step {
        int at_ms;
        const char* message;  // nullptr: flush
        std::vector<std::string> written;
    };
    // The first message of a run is written at once and repeats are only counted; the count is
    // written when another message comes, a second after the first repeat (300 ms gives 1300 ms),
    // or on flush. A flush with no repeats writes nothing.
    const Step steps[] = {
        {0, "STOP", {"STOP"}},
        {50, "STOP", {}},
        {100, "STOP", {}},
        {150, "Odblokuj", {"STOP (repeated 2 times)", "Odblokuj"}},
        {200, "STOP", {"STOP"}},
        {300, "STOP", {}},  // the first repeat: a second from here
        {900, "STOP", {}},
        {1300, "STOP", {"STOP (repeated 3 times)"}},
        {1400, "STOP", {}},
        {1500, nullptr, {"STOP (repeated 1 time)"}},
        {1600, nullptr, {}},
        {1700, "STOP", {}},  // still the same line: counted, not written again
        {1800, nullptr, {"STOP (repeated 1 time)"}},
    };
    LogCoalescer c;
    for (const auto& s : steps) {
        const T now = t0 + std::chrono::milliseconds(s.at_ms);
        EXPECT_EQ(s.message ? c.add(s.message, now) : c.flush(), s.written) << s.at_ms;
    }
    // The last flush leaves no count waiting.
    EXPECT_FALSE(c.pending());
}

}  // namespace
}  // namespace q58::goniometer
