// The description rows of a spectrum, the integration-time text, the N combo and the pollers'
// decisions.
#include "app/measurement.hpp"

#include <gtest/gtest.h>

#include <optional>

using namespace q58::app;
using namespace std::chrono_literals;

// The rows come from the settings and a date-time given as year, month, day, hour and minute.
// Booleans are written "True"/"False". The time is hour and minute joined by an underscore with no
// zero padding, so 9 and 5 give "9_5".
TEST(MeasurementInfo, RowsOneToSevenInTheirOrderAndForm) {
    MeasurementSettings s{"Channel 1", 1500, 2500, true, false, true};
    const InfoRows rows = generata_data(s, {2026, 4, 8, 9, 5});
    const InfoRows expected{{"Date:", "2026-04-08"}, {"Time:", "9_5"},         {"Channel:", "Channel 1"},
                            {"Time [us]:", "1500"},  {"Delete dark:", "True"}, {"Calibration:", "False"},
                            {"Denoising:", "True"}};
    EXPECT_EQ(rows, expected);
    // With kanal "Channel 1" the time row shows the first integer (1500). Switching kanal to
    // "Both" makes row 3 show the second one (2500), so that row follows the channel.
    s.kanal = "Both";
    EXPECT_EQ(generata_data(s, {2026, 12, 31, 23, 59})[3].second, "2500");
    // The value 5 occurs at both 451 and 452; the row names 451, the first of the equal largest
    // values.
    EXPECT_EQ(dominant_wavelength_row({450, 451, 452}, {1, 5, 5}),
              (std::pair<std::string, std::string>{"Dominant wavelenght:", "451"}));
}

TEST(FormatTime, SwitchesUnitsAtAThousandAndAMillion) {
    // Below 1000 the text stays in whole microseconds, from 1000 it is milliseconds with two
    // decimals, and from 1 000 000 it is seconds with three. Because the switch goes by the raw
    // microseconds, 999999 µs prints as "1000.00 ms" and not as seconds.
    const std::pair<long long, const char*> cases[] = {
        {500, "500 µs"},        {999, "999 µs"},      {1000, "1.00 ms"},   {40000, "40.00 ms"},
        {999999, "1000.00 ms"}, {1000000, "1.000 s"}, {3000000, "3.000 s"}};
    for (const auto& [us, text] : cases) EXPECT_EQ(format_time(us), text) << us;
}

// Only a whole number replaces the value passed second; the placeholder and "5.5" leave 2 or 10 in
// force.
TEST(NMultiple, OnlyAWholeNumberReplacesTheValueInForce) {
    EXPECT_EQ(n_multiple_choice("--N---", 2), 2);
    EXPECT_EQ(n_multiple_choice("50", 2), 50);
    EXPECT_EQ(n_multiple_choice("5.5", 10), 10);
}

TEST(Poller, AStoredResultWinsThenStopThenFailureThenTheTimeOut) {
    struct Case {
        WorkerOutcome outcome;
        bool stop;
        std::chrono::milliseconds elapsed;
        PollDecision expected;
    };
    const auto limit = averaged_limit(2);  // 10 s
    // A stored result is done even with a stop request 20 s in. A stop beats a failure, and a
    // failure beats the clock. The limit is inclusive: exactly 10 s still waits, while 10 001 ms
    // times out.
    const Case cases[] = {
        {WorkerOutcome::stored, true, 20s, PollDecision::done},
        {WorkerOutcome::running, true, 1s, PollDecision::interrupted},
        {WorkerOutcome::failed, true, 1s, PollDecision::interrupted},
        {WorkerOutcome::failed, false, 1s, PollDecision::failed},
        {WorkerOutcome::running, false, 10s, PollDecision::wait},
        {WorkerOutcome::running, false, 10001ms, PollDecision::timed_out},
    };
    for (const auto& c : cases)
        EXPECT_EQ(poll_measurement(c.outcome, c.stop, c.elapsed, limit), c.expected)
            << static_cast<int>(c.outcome) << " " << c.stop << " " << c.elapsed.count();
    // 2500 ms shows 2 s here and 3500 ms shows 4 s below, which fits rounding half to even.
    EXPECT_EQ(progress_text(false, 2500ms), "Measurement in progess.... Time= 2 s");

    // A measurement that still receives frames is not timed out: the time-out moves to two
    // exposures and 3 s after the last frame; a silent one keeps the fixed time-out.
    const struct {
        std::optional<std::chrono::milliseconds> last_frame;
        long long time_us;
        std::chrono::milliseconds limit;
    } limits[] = {
        {std::nullopt, 3000000, 10s},  // no frame yet
        {2s, 40000, 10s},              // an early frame at a short time
        {9s, 3000000, 18s},            // an exposure search at 3 s
        {20s, 1000000, 25s},
    };
    // The cases fit the larger of the fixed limit and "last frame + two exposures + 3 s". For
    // example 9 s + 2 × 3 s + 3 s = 18 s and 20 s + 2 × 1 s + 3 s = 25 s, while 2 s + 0.08 s + 3 s
    // = 5.08 s stays under the fixed 10 s.
    for (const auto& l : limits)
        EXPECT_EQ(measurement_limit(limit, l.last_frame, l.time_us), l.limit)
            << (l.last_frame ? l.last_frame->count() : -1) << " ms, " << l.time_us << " us";
    // With a known silence the text gives both the total wait and how long no frame came; without
    // one it says no frame came at all.
    EXPECT_EQ(timed_out_text(12s, 8s),
              "Measurement  error. No spectrum after 12 s: the spectrometer has sent no frame "
              "for 8 s; the results shown are those of the previous measurement.");
    EXPECT_EQ(timed_out_text(25s, std::nullopt),
              "Measurement  error. No spectrum after 25 s: the spectrometer sent no "
              "frame; the results shown are those of the previous measurement.");
    EXPECT_EQ(progress_text(true, 3500ms), "Multiple measurement in progess.... Time= 4 s");
}
