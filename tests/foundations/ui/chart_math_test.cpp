/*
 * Checks the numeric helpers behind the charts against fixed expectations: conversion from
 * wavelength to colour, a correlated colour temperature estimate from chromaticity x and y, a
 * two-way compressive axis mapping, angle labels placed on a rectangular frame around a polar
 * plot, a closed spline through a polygon, and tick selection. Each test calls the free functions
 * directly and compares plain numbers, so no window and no shared state is involved.
 */
#include "foundations/numerics/chart_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace fnd = q58::foundations;

TEST(ChartMath, WavelengthColour) {
    struct Case {
        double w, r, g, b;
    };
    // Both ends of the visible range are covered: 379.9 and everything from 780 up give black,
    // while 380 already gives a dim violet with equal red and blue.
    const Case cases[] = {{379.9, 0, 0, 0},    {380, 0.3036, 0, 0.3036}, {555, 0.6457, 1, 0}, {645, 1, 0, 0},
                          {700, 0.5957, 0, 0}, {780, 0, 0, 0},           {850, 0, 0, 0},      {440, 0, 0, 1}};
    for (const Case& c : cases) {
        const auto rgb = fnd::nm_to_RGB(c.w);
        EXPECT_NEAR(rgb[0], c.r, 5e-5) << c.w;
        EXPECT_NEAR(rgb[1], c.g, 5e-5) << c.w;
        EXPECT_NEAR(rgb[2], c.b, 5e-5) << c.w;
    }
    // A NaN wavelength must give black, checked as a zero sum of the three channels.
    const auto nan = fnd::nm_to_RGB(std::nan(""));
    EXPECT_EQ(nan[0] + nan[1] + nan[2], 0.0);
}

TEST(ChartMath, CctEstimate) {
    EXPECT_NEAR(fnd::calc_CCT_from_xy(0.3127, 0.3290), 6515.5, 0.05);
    EXPECT_NEAR(fnd::calc_CCT_from_xy(0.44757, 0.40745), 2864.0, 0.05);
    // With x at 0.332 the result does not depend on y, so all three rows give the same value; y =
    // 0.1858 makes the estimate NaN.
    for (double y : {0.1, 0.3, 0.5}) EXPECT_DOUBLE_EQ(fnd::calc_CCT_from_xy(0.332, y), 5524.31);
    EXPECT_TRUE(std::isnan(fnd::calc_CCT_from_xy(0.3, 0.1858)));
}

TEST(ChartMath, CompressiveAxis) {
    const double M = 1000;
    const std::vector<double> y{5, 10, 100, 1000};
    // The top is a fixed point (1000 maps to M itself), while 10 and 100 are pulled far up, so the
    // middle of the range takes more room on the axis.
    const std::vector<double> expected{2, 203.69, 625.93, 1000};
    const auto yt = fnd::forward(y, M);
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(yt[i], expected[i], 0.005) << y[i];
    const auto back = fnd::inverse(yt, M);
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(back[i], y[i], 1e-9 * M);
    // Beyond both ends the pieces continue.
    EXPECT_DOUBLE_EQ(fnd::forward(-10, M), -4);
    // Both 5 → 2 and -10 → -4 lie on the line y = 0.4·x, so the low piece continues below zero;
    // 2500, above M, must still invert back within 1e-6.
    EXPECT_NEAR(fnd::inverse(fnd::forward(2500, M), M), 2500, 1e-6);
}

TEST(ChartMath, PolarFrameLabelSets) {
    auto angles = [](int step) {
        std::vector<int> a;
        for (const auto& l : fnd::polar_frame_labels(1.0, step, 0.75)) a.push_back(l.angle_deg);
        return a;
    };
    // Labels near 180° are left out except 180 itself: 150 and 210 with a 30° step, and 135 to 225
    // with a 15° step.
    EXPECT_EQ(angles(30), (std::vector<int>{0, 30, 60, 90, 120, 180, 240, 270, 300, 330}));
    EXPECT_EQ(angles(15),
              (std::vector<int>{0, 15, 30, 45, 60, 75, 90, 105, 120, 180, 240, 255, 270, 285, 300, 315, 330, 345}));
}

TEST(ChartMath, PolarFrameLabelGeometry) {
    const double off = 0.15 * 0.15;  // 0.15·m beyond the side
    std::map<int, fnd::AngleLabel> by_angle;
    for (const auto& l : fnd::polar_frame_labels(1.0, 15, 0.75)) by_angle[l.angle_deg] = l;
    // Angle 0 points down, so its label lies below the bottom side, shifted by off; 90, 180 and
    // 270 go to the right, top and left sides.
    EXPECT_EQ(by_angle[0].side, fnd::FrameSide::bottom);
    EXPECT_NEAR(by_angle[0].x, 0.5, 1e-12);
    EXPECT_NEAR(by_angle[0].y, -off, 1e-12);
    EXPECT_EQ(by_angle[0].text, "0\u00B0");
    EXPECT_EQ(by_angle[90].side, fnd::FrameSide::right);
    EXPECT_NEAR(by_angle[90].x, 1 + off, 1e-12);
    EXPECT_NEAR(by_angle[90].y, 0.75, 1e-12);
    EXPECT_EQ(by_angle[180].side, fnd::FrameSide::top);
    EXPECT_NEAR(by_angle[180].y, 1 + off, 1e-12);
    EXPECT_EQ(by_angle[270].side, fnd::FrameSide::left);
    EXPECT_NEAR(by_angle[270].x, -off, 1e-12);
    // 45° from (0.5, 0.75) meets the right side at y = 0.25.
    EXPECT_EQ(by_angle[45].side, fnd::FrameSide::right);
    // The offset is applied along the 45° ray, so y drops by off/√2 below the crossing. At 30° the
    // ray direction is (0.5, −0.866): it reaches y = 0 after a length of 0.866, at x ≈ 0.93,
    // before reaching x = 1, so the bottom side is met first.
    EXPECT_NEAR(by_angle[45].y, 0.25 - off / std::sqrt(2.0), 1e-12);
    // 30°: the bottom side is met first.
    EXPECT_EQ(by_angle[30].side, fnd::FrameSide::bottom);
}

TEST(ChartMath, PolarPointPointsDownAtZero) {
    // Angles run from straight down toward +x: 0° with radius 2 gives (0, −2), and 90° with radius
    // 1 gives (1, 0).
    const auto down = fnd::polar_point(0, 2);
    EXPECT_NEAR(down[0], 0, 1e-12);
    EXPECT_NEAR(down[1], -2, 1e-12);
    const auto right = fnd::polar_point(90, 1);
    EXPECT_NEAR(right[0], 1, 1e-12);
    EXPECT_NEAR(right[1], 0, 1e-12);
}

TEST(ChartMath, PeriodicSplineThroughCircle) {
    std::vector<double> x, y;
    for (int j = 0; j < 16; ++j) {
        // Sixteen points on the unit circle, offset by half a step (11.25°), so no sample lies on
        // an axis.
        const double t = (j + 0.5) * 3.14159265358979323846 / 8;
        x.push_back(std::cos(t));
        y.push_back(std::sin(t));
    }
    std::vector<double> ox, oy;
    fnd::periodic_spline_contour(x, y, 300, ox, oy);
    ASSERT_EQ(ox.size(), 300u);
    EXPECT_DOUBLE_EQ(ox.front(), x.front());
    // The last output point repeats the first, which closes the curve, and every point must stay
    // within 0.002 of the circle.
    EXPECT_NEAR(ox.back(), ox.front(), 1e-12);
    EXPECT_NEAR(oy.back(), oy.front(), 1e-12);
    for (std::size_t i = 0; i < ox.size(); ++i) EXPECT_NEAR(std::hypot(ox[i], oy[i]), 1.0, 2e-3);

    // Two points cannot make a closed curve: the polygon comes back as it is.
    fnd::periodic_spline_contour({0, 1}, {0, 1}, 300, ox, oy);
    // With two points only three x values come back, not the 300 asked for.
    EXPECT_EQ(ox.size(), 3u);
}

TEST(ChartMath, NiceTicks) {
    // EXPECT_EQ compares doubles exactly, so each tick must equal its literal bit for bit; the
    // steps here are 20 and 0.05.
    EXPECT_EQ(fnd::nice_ticks(0, 100, 5), (std::vector<double>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(fnd::nice_ticks(-0.1, 0.1, 4), (std::vector<double>{-0.1, -0.05, 0, 0.05, 0.1}));
}
