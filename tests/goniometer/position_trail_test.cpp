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

}  // namespace
}  // namespace q58::goniometer
