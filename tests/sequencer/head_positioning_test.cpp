// Turning angles and directions into the head's PAN and TILT bytes.
#include "sequencer/head_positioning.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace q58::sequencer {
namespace {

// A two-byte PAN in slots 10/11 and TILT in 12/13, both at 32768 (128, 0).
struct Head {
    // Members are built in declaration order, so frame and map already exist when pos is built
    // from them.
    DmxFrame frame;
    DmxChannelMap map;
    HeadPositioner pos{frame, map};
    int refreshes = 0;

    Head() {
        // The slots are assigned only after pos is built, so the map must not be read before
        // take_start_position below.
        map.nr_pan1 = 10, map.nr_pan2 = 11, map.nr_tilt1 = 12, map.nr_tilt2 = 13;
        // Only the coarse slots are set and the fine slots stay 0, so both axes start at 128 * 256
        // + 0 = 32768.
        for (int s : {10, 12}) frame.set(s, 128);
        pos.take_start_position();
        // The hook is installed after the start is recorded, so refreshes counts only the writes a
        // test makes.
        pos.after_write = [this] { ++refreshes; };
    }
    std::array<int, 4> bytes() const { return {frame.get(10), frame.get(11), frame.get(12), frame.get(13)}; }
};

// Counts per degree for a 540-degree PAN and a 228-degree TILT travel, the same values axis_scale
// returns for those travels.
constexpr double kPanScale = 65536.0 / 540.0;
constexpr double kTiltScale = 65536.0 / 228.0;

TEST(HeadPositioning, DirectionsBecomeBytes) {
    struct Row {
        double c, gamma, alpha, a;
        std::array<int, 4> bytes;
    };
    // Worked example, first row: PAN 10 degrees gives 32768 + 10 * 121.363 = 33981.6, rounded to
    // 33982 = 132 * 256 + 190; second row: TILT 10 gives 32768 + 2874.4 = 35642 = 139 * 256 + 58.
    const Row rows[] = {
        {0, 10, 10, 0, {132, 190, 128, 0}},
        {90, 10, 0, 10, {128, 0, 139, 58}},
        {180, 10, -10, 0, {123, 66, 128, 0}},
        {270, 10, 0, -10, {128, 0, 116, 198}},
        {45, 10, 7.0530, 7.1071, {131, 88, 135, 251}},
        {180, 90, -90, 0, {85, 85, 128, 0}},
        {45, 90, 45, 90, {149, 85, 229, 13}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "C " << r.c << " gamma " << r.gamma);
        const PanTiltAngles a = direction_to_pan_tilt(r.c, r.gamma);
        EXPECT_NEAR(a.pan, r.alpha, 1e-4);
        EXPECT_NEAR(a.tilt, r.a, 1e-4);
        Head h;
        // One call writes both axes and fires after_write once for the pair, as the refresh count
        // of 1 shows.
        const auto move = h.pos.move_head_to_direction(r.c, r.gamma, kPanScale, kTiltScale);
        EXPECT_TRUE(move.moved);
        EXPECT_NEAR(move.tilt_angle, r.a, 1e-4);
        EXPECT_EQ(h.bytes(), r.bytes);
        EXPECT_EQ(h.refreshes, 1);
    }
}

TEST(HeadPositioning, AxisValuesAtTheEndsOfTheSpanAndHalfSteps) {
    struct Row {
        double angle;  // at scale 1 from 32768
        bool written;
        std::array<int, 2> pan;
    };
    // With scale 1 the angle is added straight to 32768; the half-step rows round to the even
    // value, so 32768.5 stays 32768 and 32769.5 becomes 32770.
    const Row rows[] = {
        {32767, true, {255, 255}},  // 65535
        {32768, false, {128, 0}},   // 65536: coarse byte 256
        {-32768, true, {0, 0}},     // 0
        {-32769, false, {128, 0}},  // -1: coarse byte -1
        {0.5, true, {128, 0}},      // 32768.5 -> 32768
        {1.5, true, {128, 2}},      // 32769.5 -> 32770
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.angle);
        Head h;
        // A value whose coarse byte leaves 0..255 is refused and the frame keeps its start bytes.
        EXPECT_EQ(h.pos.move_head_axis(HeadAxis::Pan, r.angle, 1.0), r.written);
        EXPECT_EQ((std::array{h.frame.get(10), h.frame.get(11)}), r.pan);
        EXPECT_EQ(h.frame.get(12), 128) << "the other axis is untouched";
        EXPECT_EQ(h.refreshes, r.written ? 1 : 0);
    }
    // The split floors toward negative infinity: -1 = -1 * 256 + 255, and 65536 gives coarse 256,
    // which is why those values are refused.
    EXPECT_EQ(split_axis_value(-1).coarse, -1);
    EXPECT_EQ(split_axis_value(-1).fine, 255);
    EXPECT_EQ(split_axis_value(65536).coarse, 256);
}

TEST(HeadPositioning, ATwoAxisMoveIsWrittenWholeOrNotAtAll) {
    Head h;
    // PAN 10 degrees is in range, the TILT of C 90 gamma 89.9 at this scale is not.
    ASSERT_TRUE(h.pos.move_head_to_direction(0, 10, kPanScale, kTiltScale).moved);
    const auto before = h.bytes();
    // The quadrupled TILT scale pushes only TILT out of range, yet the in-range PAN is not written
    // either.
    const auto move = h.pos.move_head_to_direction(45, 89.9, kPanScale, kTiltScale * 4);
    EXPECT_FALSE(move.moved);
    EXPECT_EQ(h.bytes(), before);
    // Non-finite angles and scales are refused, not cast.
    EXPECT_FALSE(h.pos.move_head_axis(HeadAxis::Tilt, 1e300, 1e300));
    EXPECT_FALSE(axis_value(0, std::nan(""), 1.0));
}

TEST(HeadPositioning, ReturnToStartRestoresTheRecordedBytes) {
    Head h;
    h.frame.set(11, 7);
    h.frame.set(13, 9);
    // Recording again picks up the changed fine bytes: 128 * 256 + 7 = 32775 for PAN and 128 * 256
    // + 9 for TILT.
    h.pos.take_start_position();
    EXPECT_EQ(h.pos.start_poziom(), 128 * 256 + 7);
    EXPECT_EQ(h.pos.start_pion(), 128 * 256 + 9);
    // Several moves on both axes, then a single-axis move, are all undone by one return.
    for (int i = 0; i < 5; ++i) h.pos.move_head_to_direction(30.0 * i, 5.0 * i, kPanScale, kTiltScale);
    h.pos.move_head_axis(HeadAxis::Tilt, -20, kTiltScale);
    h.pos.return_head_to_start();
    EXPECT_EQ(h.bytes(), (std::array{128, 7, 128, 9}));
}

TEST(HeadPositioning, AOneByteAxisWritesNoFineSlot) {
    DmxFrame frame;
    DmxChannelMap map;
    // kNoSlot marks PAN as coarse-only, so its start is 100 * 256 and only slot 1 is ever written.
    map.nr_pan1 = 1, map.nr_pan2 = kNoSlot, map.nr_tilt1 = 2, map.nr_tilt2 = 3;
    frame.set(1, 100);
    HeadPositioner pos(frame, map);
    pos.take_start_position();
    EXPECT_EQ(pos.start_poziom(), 100 * 256);
    // 2 degrees at 256 counts per degree adds 512 to 25600, giving 26112 = 102 * 256, so the
    // coarse byte is 102.
    ASSERT_TRUE(pos.move_head_axis(HeadAxis::Pan, 2, 256.0));
    EXPECT_EQ(frame.get(1), 102);
    EXPECT_EQ(frame.get(0), 0);
    EXPECT_EQ(frame.get(2), 0);
    pos.return_head_to_start();
    EXPECT_EQ(frame.get(1), 100);
}

TEST(HeadPositioning, ScalesNeedATravelAboveOneDegree) {
    EXPECT_NEAR(*axis_scale(540), 121.36296, 1e-5);
    EXPECT_NEAR(*axis_scale(228), 287.43859, 1e-5);
    // A travel of 1 degree or less, zero, a negative travel or NaN gives no scale.
    for (double bad : {1.0, 0.0, -540.0, std::nan("")}) EXPECT_FALSE(axis_scale(bad)) << bad;
}

}  // namespace
}  // namespace q58::sequencer
