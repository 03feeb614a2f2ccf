// The computation-range entries, the spectrum chart's drag, wheel and full view, and the touch
// navigation's clamping, zoom, fit and double tap.
#include "app/chart_navigation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace q58::app;
using namespace std::chrono_literals;

// A start entry needs a whole number from 380 up and below the end in force; an end entry needs a
// whole number up to 780 and above the start in force. Spaces around the number are allowed. "780"
// as a start against an end of 780 is refused, and "401" as an end against a start of 400 is the
// first one accepted.
TEST(RangeEntries, AcceptWholeNumbersInsideTheirBoundsOnly) {
    struct Case {
        const char* text;
        bool start;  // "Start Wav.:" (else "End Wav.:")
        int other;   // the other end in force
        std::optional<int> accepted;
    };
    const Case cases[] = {
        {"381", true, 780, 381},           {"379", true, 780, std::nullopt},
        {"780", true, 780, std::nullopt},  {"381.5", true, 780, std::nullopt},
        {"abc", true, 780, std::nullopt},  {"", true, 780, std::nullopt},
        {" 400 ", true, 780, 400},         {"380", true, 780, 380},
        {"780", false, 380, 780},          {"781", false, 380, std::nullopt},
        {"400", false, 400, std::nullopt}, {"401", false, 400, 401},
    };
    for (const auto& c : cases) {
        const auto got = c.start ? accept_range_start(c.text, c.other) : accept_range_end(c.text, c.other);
        EXPECT_EQ(got, c.accepted) << c.text << (c.start ? " start" : " end");
    }
}

// Any range other than exactly 380..780 is highlighted, even when only one end differs.
TEST(RangeEntries, TheLabelIsHighlightedAwayFrom380To780) {
    EXPECT_EQ(range_label(380, 780).text, "Parameters in range\n380nm - 780nm");
    EXPECT_FALSE(range_label(380, 780).highlighted);
    EXPECT_TRUE(range_label(381, 780).highlighted);
    EXPECT_TRUE(range_label(380, 700).highlighted);
}

TEST(DragPan, TheViewFollowsThePointerAndStopsAtTheLimits) {
    struct Case {
        AxisRange view;
        double dx, width;
        AxisRange expected;
    };
    // The shift is span*dx/width. For a 200 nm view on 500 px, dx = -250 moves it 100 nm up. dx =
    // 100 would give 360..560, so it is pushed back to 380..580 with the span kept. In the last
    // case the 70 nm view stops at 710..780.
    const Case cases[] = {
        {{380, 780}, 100, 500, {380, 780}},   // already at the left limit
        {{400, 600}, -250, 500, {500, 700}},  // half the width to the left
        {{400, 600}, 100, 500, {380, 580}},   // the left edge stops at 380
        {{700, 770}, -500, 500, {710, 780}},  // the right edge stops at 780
    };
    for (const auto& c : cases) {
        const AxisRange got = drag_pan(c.view, c.dx, c.width);
        EXPECT_DOUBLE_EQ(got.lo, c.expected.lo) << c.view.lo << " " << c.dx;
        EXPECT_DOUBLE_EQ(got.hi, c.expected.hi) << c.view.lo << " " << c.dx;
    }
}

TEST(WheelZoom, KeepsThePointerInPlaceWithinTheZoomLevelGates) {
    struct Case {
        AxisRange view;
        double pointer;
        int zoom;
        bool away;
        AxisRange expected;
        int expected_zoom;
    };
    // Away narrows the span to 0.9 and towards widens it to 1.1 about the pointer: 400 nm becomes
    // 360 (400..760) or 440 (360..800), with 580 kept at the same fraction of the view. At level
    // 100, towards changes only the level. At the 1000 gate, a 55 nm view ends at 50 nm and then
    // stops.
    const Case cases[] = {
        {{380, 780}, 580, 100, true, {400, 760}, 139},
        {{380, 780}, 580, 100, false, {380, 780}, 125},  // towards at 100: only the level moves
        {{380, 780}, 580, 125, false, {360, 800}, 114},
        {{500, 555}, 527.5, 909, true, {503, 553}, 1000},  // 55 nm view: one step gives 50 nm
        {{503, 553}, 528, 1000, true, {503, 553}, 1000},   // and the next changes nothing
    };
    for (const auto& c : cases) {
        const WheelStep got = wheel_zoom(c.view, c.pointer, c.zoom, c.away);
        EXPECT_EQ(got.view, c.expected) << c.view.lo << "-" << c.view.hi << " at " << c.pointer;
        EXPECT_EQ(got.zoom_level, c.expected_zoom) << c.view.lo << "-" << c.view.hi;
    }
}

TEST(TouchNavigation, ZoomAndPanNeverLeaveTheDataOfAStabilityChart) {
    const Bounds data{0, 30, 1, 2};
    ChartView v{{0, 30}, {1, 2}};
    // Forty zoom-ins by 1.2 around 29, each clamped, never carry the view past either end of the
    // 0..30 data.
    for (int i = 0; i < 40; ++i) {
        v.x = zoom_around(v.x, 29, 1.2);
        v = clamp_to_bounds(v, data, 1e-9, 1e-9);
        EXPECT_GE(v.x.lo, 0);
        EXPECT_LE(v.x.hi, 30);
    }
    // Zooming out by 1/1.2 sixty times around 3 ends back at exactly the full 0..30 range, not
    // beyond it.
    for (int i = 0; i < 60; ++i) v = clamp_to_bounds({zoom_around(v.x, 3, 1 / 1.2), v.y}, data, 1e-9, 1e-9);
    EXPECT_EQ(v.x, (AxisRange{0, 30}));
    // A span below the minimum is widened about its middle; bounds that are not finite leave it.
    EXPECT_EQ(clamp_axis({10, 10}, 0, 30, 2), (AxisRange{9, 11}));
    const ChartView odd{{-5, 50}, {0, 1}};
    // One bound is NaN, so the view comes back unchanged even though it reaches outside 0..30.
    EXPECT_EQ(clamp_to_bounds(odd, {0, std::numeric_limits<double>::quiet_NaN(), 0, 1}, 1e-9, 1e-9), odd);
}

TEST(TouchNavigation, FitShowsTheDataWithTheChartsMargins) {
    // Each call gives the fitted view as a fixed pair of ranges for those data bounds; the three
    // calls differ only in the bounds and the flag.
    EXPECT_EQ(reset_view({10, 60, 0, 100}, false), (ChartView{{-90, 90}, {0, 105}}));
    EXPECT_EQ(reset_view({0, 60, 0, 100}, false), (ChartView{{0, 90}, {0, 105}}));
    EXPECT_EQ(reset_view({0, 30, 100, 200}, true), (ChartView{{0, 30}, {95, 210}}));
}

TEST(TouchNavigation, DataBoundsSkipPointsThatAreNotFinite) {
    ChartContent c;
    c.xs = {{1, 2, NAN, 9}, {}};
    c.ys = {{5, -1, 100, INFINITY}, {}};
    // A point is dropped when either of its coordinates is not finite. (NaN, 100) and (9, inf)
    // therefore do not count, which keeps y1 at 5 and x1 at 2. The image extent {0.5, 1.5, 0, 3}
    // lowers x0 to 0.5.
    c.image_extents = {{0.5, 1.5, 0, 3}, {NAN, 1, 1, 1}};
    const auto b = data_bounds(c);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->x0, 0.5);
    EXPECT_EQ(b->x1, 2);
    EXPECT_EQ(b->y0, -1);
    EXPECT_EQ(b->y1, 5);
    // Content with no points and no images has no bounds at all.
    EXPECT_FALSE(data_bounds({}));
}

TEST(TouchNavigation, ADoubleTapIsTwoPressesCloseInTimeAndPlace) {
    struct Case {
        std::chrono::milliseconds apart;
        double distance;
        bool reset;
    };
    // 500 ms apart passes and 700 ms fails; a 14 px distance passes and 20 px fails. Presses at
    // the same instant count as a double tap.
    const Case cases[] = {{500ms, 10, true}, {700ms, 10, false}, {500ms, 20, false}, {0ms, 14, true}};
    for (const auto& c : cases) {
        DoubleTap tap;
        const auto t0 = DoubleTap::Clock::time_point{} + 1s;
        EXPECT_FALSE(tap.press(100, 100, t0));
        EXPECT_EQ(tap.press(100 + c.distance, 100, t0 + c.apart), c.reset) << c.apart.count() << " " << c.distance;
    }
    // After a double tap the memory is disarmed: a third press starts over.
    DoubleTap tap;
    const auto t0 = DoubleTap::Clock::time_point{} + 1s;
    // After the press at +100 ms reports a double tap, the press at +200 ms starts a new sequence
    // instead of pairing with it.
    tap.press(0, 0, t0);
    EXPECT_TRUE(tap.press(0, 0, t0 + 100ms));
    EXPECT_FALSE(tap.press(0, 0, t0 + 200ms));
}
