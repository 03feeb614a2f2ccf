// The γ positions the driver read, with their moments: where the arm stood between readings, a
// little past the last, and nowhere outside what was read.
#include "goniometer/position_trail.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace q58::goniometer {
namespace {

using namespace std::chrono_literals;

TEST(PositionTrail, GivesThePositionBetweenAndJustPastItsReadings) {
    const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
    PositionTrail trail;
    EXPECT_FALSE(trail.at(t0));
    // The live stream of an arm rising at 1 °/s, one reading every 25 ms; then it stops.
    for (int i = 0; i <= 40; ++i) trail.record(-10.0 + 0.025 * i, t0 + 25ms * i);
    trail.record(-9.0, t0 + 1025ms);
    struct Case {
        std::chrono::milliseconds after_t0;
        std::optional<double> gamma;
    } cases[] = {
        {-1ms, std::nullopt},   // before the first reading
        {0ms, -10.0},           // on a reading
        {510ms, -9.49},         // between two readings
        {1025ms, -9.0},         // the last reading
        {1200ms, -9.0},         // carried on from the last two, which stand still
        {1300ms, std::nullopt}, // too long after the last reading
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after_t0.count());
        const auto at = trail.at(t0 + c.after_t0);
        ASSERT_EQ(at.has_value(), c.gamma.has_value());
        if (at) {
            EXPECT_NEAR(*at, *c.gamma, 1e-9);
        }
    }
    // Still moving at the last reading: the position runs on at its pace.
    PositionTrail moving;
    moving.record(5.0, t0);
    moving.record(5.1, t0 + 100ms);
    EXPECT_NEAR(*moving.at(t0 + 200ms), 5.2, 1e-9);
}

TEST(PositionTrail, TellsTheLongestSilenceAroundAStretch) {
    const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
    PositionTrail trail;
    EXPECT_FALSE(trail.longest_silence(t0, t0 + 1s));
    // The stream every 25 ms up to 500 ms, then nothing until 1200 ms, then the stream again.
    for (int i = 0; i <= 20; ++i) trail.record(0.05 * i, t0 + 25ms * i);
    for (int i = 0; i <= 8; ++i) trail.record(3.0 + 0.05 * i, t0 + 1200ms + 25ms * i);
    struct Case {
        std::chrono::milliseconds from, to;
        std::optional<std::chrono::milliseconds> silence;
    } cases[] = {
        {-1ms, 100ms, std::nullopt},  // before the first reading: nothing known of it
        {10ms, 120ms, 25ms},          // within the stream
        {450ms, 550ms, 700ms},        // a measurement that began as the silence did
        {700ms, 750ms, 700ms},        // one that lies wholly in it
        {1180ms, 1300ms, 700ms},      // one that began just before the replies came back
        {1210ms, 1300ms, 25ms},       // after it
        {1400ms, 1500ms, 100ms},      // the last reading (1400) and then nothing up to 1500
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.count()) + ".." + std::to_string(c.to.count()));
        const auto got = trail.longest_silence(t0 + c.from, t0 + c.to);
        ASSERT_EQ(got.has_value(), c.silence.has_value());
        if (got) {
            EXPECT_EQ(*got, std::chrono::steady_clock::duration(*c.silence));
        }
    }
}

}  // namespace
}  // namespace q58::goniometer
