/*
 * Checks the curve routines against small curves whose answers are known exactly, such as a
 * Gaussian mirrored about 7, a V with its tip at 3, or a sine continued by a shifted copy. Each
 * test compares the exact shift, score, resampled values or knots with numbers worked out from
 * those curves, and compares the exact text of each refusal through message_of. The spline tests
 * check polynomials of the spline's own degree everywhere and arbitrary data at its points.
 */
#include "foundations/numerics/curves.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace q58::foundations;

namespace {

// Inclusive at both ends: whole_numbers(-90, 90) yields 181 values.
std::vector<double> whole_numbers(int from, int to) {
    std::vector<double> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

// Only invalid_argument is caught; any other exception passes through and fails the calling test.
std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(Curves, SymmetrySearchFindsTheAxis) {
    const auto x = whole_numbers(-90, 90);
    std::vector<double> y;
    // Both terms are centred on 7, so on the whole-number grid the curve is exactly
    // mirror-symmetric about x = 7.
    for (double v : x) y.push_back(std::exp(-(v - 7) * (v - 7) / 200) + 0.1 * std::cos((v - 7) / 10));
    const SymmetryResult r = symetrize_x(x, y);
    EXPECT_EQ(r.shift, 7.0);
    EXPECT_EQ(r.score, 0.0);
    ASSERT_EQ(r.x.size(), x.size());
    // The returned abscissae are the inputs moved by the found shift, so −90 becomes −97, while
    // the values stay as given.
    EXPECT_EQ(r.x.front(), -97.0);
    EXPECT_EQ(r.y, y);
}

TEST(Curves, SymmetrySearchEdgeCases) {
    // A constant curve: shifts up to −19 leave too few comparison points, −18 is the first to score.
    const auto x = whole_numbers(-20, 20);
    const std::vector<double> flat(x.size(), 5.0);
    const SymmetryResult c = symetrize_x(x, flat);
    EXPECT_EQ(c.shift, -18.0);
    EXPECT_EQ(c.score, 0.0);

    // Three points are too few to score any shift: the result keeps shift 0, an infinite score and
    // the abscissae unchanged.
    const std::vector<double> tiny = {0, 1, 2}, tiny_y = {1, 2, 3};
    const SymmetryResult t = symetrize_x(tiny, tiny_y);
    EXPECT_EQ(t.shift, 0.0);
    EXPECT_EQ(t.score, std::numeric_limits<double>::infinity());
    EXPECT_EQ(t.x, tiny);

    // A profile through the nadir carries γ = 0 twice: one sample goes.
    std::vector<double> px, py;
    // Both halves take 19 samples in steps of 5, so the joined profile has 38 samples, with x = 0
    // appearing twice, and 37 remain.
    for (int g = 90; g >= 0; g -= 5) px.push_back(-g), py.push_back(100 - g);
    for (int g = 0; g <= 90; g += 5) px.push_back(g), py.push_back(100 - g);
    const SymmetryResult n = symetrize_x(px, py);
    EXPECT_EQ(n.x.size(), px.size() - 1);
    EXPECT_EQ(n.shift, 0.0);

    // Passing 30 and 0 as the two trailing arguments is refused, and so is y shorter than x.
    EXPECT_THROW(symetrize_x(tiny, tiny_y, 30, 0), std::invalid_argument);
    EXPECT_THROW(symetrize_x(tiny, std::vector<double>{1, 2}), std::invalid_argument);
}

TEST(Curves, SplitAtZero) {
    const std::vector<double> x = {-2, -1, 1, 2}, y = {0, 1, 3, 4};
    // Zero is not sampled, so each half gets a point at 0 whose y, 2, is interpolated between (−1,
    // 1) and (1, 3).
    const auto [left, right] = split_at_zero(x, y);
    EXPECT_EQ(left.x, (std::vector<double>{-2, -1, 0}));
    EXPECT_EQ(left.y, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(right.x, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(right.y, (std::vector<double>{2, 3, 4}));

    // With zero sampled twice, the left half ends at the first zero's 6, and the right half starts
    // there and also keeps the second zero's 7.
    const std::vector<double> twice = {-1, 0, 0, 1}, twice_y = {5, 6, 7, 8};
    const auto [l2, r2] = split_at_zero(twice, twice_y);
    EXPECT_EQ(l2.y, (std::vector<double>{5, 6}));
    EXPECT_EQ(r2.y, (std::vector<double>{6, 7, 8}));

    const std::vector<double> positive = {1, 2}, positive_y = {3, 4};
    // With no negative samples, the left half is the single point 0, and the right half starts
    // with a point at 0 that holds the first value, 3.
    const auto [l3, r3] = split_at_zero(positive, positive_y);
    EXPECT_EQ(l3.x, (std::vector<double>{0}));
    EXPECT_EQ(r3.y, (std::vector<double>{3, 3, 4}));  // the end value outside the curve
}

TEST(Curves, ResampleOutsideModes) {
    // The samples are unsorted; ordered they are (0, 0), (10, 10), (20, 30). Linear mode continues
    // the end segments, slope 1 to the left and slope 2 to the right, so −5 gives −5 and 25 gives
    // 40. Edge mode holds 0 and 30, and nan mode leaves both outside targets undefined.
    const std::vector<double> x = {20, 0, 10}, y = {30, 0, 10}, targets = {-5, 5, 25};
    struct Case {
        const char* mode;
        std::vector<double> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{"linear", {-5, 5, 40}}, Case{"edge", {0, 5, 30}}, Case{"nan", {nan, 5, nan}}}) {
        const auto r = resample_to_given_x(x, y, targets, c.mode);
        ASSERT_EQ(r.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            if (std::isnan(c.expected[i]))
                EXPECT_TRUE(std::isnan(r[i])) << c.mode;
            else
                EXPECT_DOUBLE_EQ(r[i], c.expected[i]) << c.mode;
        }
    }
    // Two end samples on one abscissa: the end value is held.
    const std::vector<double> dx = {0, 10, 10}, dy = {0, 5, 7}, beyond = {12};
    // Of the two samples at x = 10, the later one, 7, is held, not 5.
    EXPECT_EQ(resample_to_given_x(dx, dy, beyond)[0], 7.0);
    EXPECT_EQ(message_of([&] { resample_to_given_x(x, y, targets, "cubic"); }),
              "fill_outside musi być jednym z: 'linear', 'edge', 'nan'");
}

TEST(Curves, VariableScaleRamp) {
    const std::vector<double> ten(10, 1.0), three(3, 1.0), twenty(20, 1.0), none;
    // With the defaults, ten ones come back with only the first one halved.
    EXPECT_EQ(variable_scale_function(ten), (std::vector<double>{0.5, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(variable_scale_function(three, 0.25, 0.5, "end"), (std::vector<double>{1, 1, 0.5}));
    // Over the last quarter of 20 ones, five values, the ramp falls in steps of 0.125 from 1 to
    // 0.5.
    const auto r = variable_scale_function(twenty, 0.25, 0.5, "end");
    EXPECT_EQ(std::vector<double>(r.begin() + 14, r.end()), (std::vector<double>{1, 1, 0.875, 0.75, 0.625, 0.5}));
    EXPECT_TRUE(variable_scale_function(none).empty());
    EXPECT_EQ(message_of([&] { variable_scale_function(ten, 0.25, 0.5, "middle"); }),
              "side musi być 'start' lub 'end'");
}

TEST(Curves, SimplerCentringAndFixedRange) {
    const std::vector<double> x = {0, 1, 2, 3}, y = {0, 1, 1, 0};
    // The default gives the same result here, because for this symmetric y the middle of [0, 3]
    // and its weighted centre are both 1.5.
    EXPECT_EQ(symetrize_x_old(x, y, "center").first, (std::vector<double>{-1.5, -0.5, 0.5, 1.5}));
    EXPECT_EQ(symetrize_x_old(x, y).first, (std::vector<double>{-1.5, -0.5, 0.5, 1.5}));
    EXPECT_EQ(message_of([&] { symetrize_x_old(x, y, "median"); }), "method must be 'center' or 'weighted'");

    // 901 points ending at 90, with these values, fit a grid from 0 to 90 in steps of 0.1. Index 5
    // is x = 0.5 on the rising segment from 0 to 1, and x = 90 lies on the line y = 3 − x through
    // the last segment.
    const auto [grid, values] = resample_to_fixed_range(x, y);
    ASSERT_EQ(grid.size(), 901u);
    EXPECT_EQ(grid.back(), 90.0);
    EXPECT_DOUBLE_EQ(values[5], 0.5);
    EXPECT_DOUBLE_EQ(values[900], -87.0);  // continued along the last segment
    const std::vector<double> one = {1};
    EXPECT_EQ(message_of([&] { resample_to_fixed_range(one, one); }),
              "Potrzebne min. 2 punkty do interpolacji/ekstrapolacji.");
    // The grid arguments are acceptable, so the unknown mode "x" is what is refused.
    EXPECT_EQ(message_of([&] { resample_to_fixed_range(x, y, 0, 1, 3, "x"); }),
              "fill_outside musi być w {'linear','edge','nan'}");

    // The whole-curve search of the simpler variant: a V centred on 3.
    const auto vx = whole_numbers(-20, 20);
    std::vector<double> vy;
    for (double v : vx) vy.push_back(std::abs(v - 3));
    // Its note of the best shift and score goes to the log, not to the terminal.
    testing::internal::CaptureStdout();
    // |x − 3| mirrors exactly about 3 on the whole-number grid, so the best shift is 3 with a
    // score of 0.
    const SymmetryResult g = symetrize_x_good(vx, vy, 10, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g.shift, 3.0);
    EXPECT_EQ(g.score, 0.0);
}

TEST(Curves, ContinuationScoresAndSearch) {
    const std::vector<double> a = {1, 2, 3, 4}, flat = {5, 5, 5, 5};
    // 1..4 has mean 2.5 and population deviation √1.25 ≈ 1.118, so the first z-score is −1.5 /
    // 1.118 ≈ −1.3416.
    const auto z = _zscore(a);
    EXPECT_NEAR(z[0], -1.3416407864998738, 1e-15);
    // A constant has no spread, and its z-scores come out as zeros rather than NaN.
    EXPECT_EQ(_zscore(flat), (std::vector<double>{0, 0, 0, 0}));
    const std::vector<double> g1 = {1, 2, 4, 8}, g2 = {2, 4, 8, 16};
    const PairScore same = _score_pair(g1, g2);
    // g2 is g1 doubled, so the correlation of the values and of their differences are both exactly
    // 1.
    EXPECT_DOUBLE_EQ(same.corr, 1.0);
    EXPECT_DOUBLE_EQ(same.corr_d, 1.0);
    EXPECT_DOUBLE_EQ(same.score, 0.7 + 0.09);
    // Against a constant, the correlation is undefined and comes out as NaN.
    EXPECT_TRUE(std::isnan(_score_pair(a, flat).corr));

    // Curve 2 continues a sine wave but is given 5 units too far to the left.
    std::vector<double> x1, y1, x2, y2;
    for (int i = 0; i <= 50; ++i) x1.push_back(i * 0.2), y1.push_back(std::sin(i * 0.2));
    // At x2 = 5 the value is sin(10), which curve 1 would have at x = 10, so curve 2 belongs 5
    // units further right. That is the estimate dx_est recovers.
    for (int i = 0; i <= 50; ++i) x2.push_back(i * 0.2 + 5), y2.push_back(std::sin(i * 0.2 + 10));
    const auto [dx, rec] = find_best_shift_continuation(x1, y1, x2, y2);
    EXPECT_DOUBLE_EQ(rec.dx_est, 5.0);
    EXPECT_DOUBLE_EQ(rec.window_length, 2.5);
    // The lower bound of the search range is 5 − 1.6 = 3.4, and the found shift may lie up to 0.8
    // beyond either bound.
    EXPECT_DOUBLE_EQ(rec.search_range.first, 5.0 - 0.08 * 20);
    EXPECT_GE(dx, rec.search_range.first - 0.25 * 3.2);
    EXPECT_LE(dx, rec.search_range.second + 0.25 * 3.2);
    EXPECT_TRUE(std::isfinite(rec.score));
    // The window is the last 2.5 of curve 1 with 600 points. Its first point x = 7.5 falls between
    // samples spaced 0.2 apart, so y1 only nearly matches sin(7.5), while y2 starts on its real
    // first sample.
    const auto w = _edge_windows(x1, y1, x2, y2, 5.0, 2.5);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->t.size(), 600u);
    EXPECT_NEAR(w->y1g.front(), std::sin(7.5), 0.01);  // between samples
    EXPECT_DOUBLE_EQ(w->y2g.front(), std::sin(10.0));
}

TEST(Curves, InterpolatingBSplineReproducesItsDegreeAndPassesThroughItsPoints) {
    struct Case {
        int degree;
        std::function<double(double)> f;
    } cases[] = {
        {3, [](double x) { return 2 - x + 0.5 * x * x - 0.25 * x * x * x; }},
        {5, [](double x) { return 1 + x - 0.3 * std::pow(x, 3) + 0.02 * std::pow(x, 5); }},
        {1, [](double x) { return 3 * x - 7; }},
    };
    // Uneven abscissae, as the joined profiles of a file with a fine beam and coarse sides.
    const std::vector<double> x = {-3, -2.5, -1, -0.2, 0, 0.1, 0.9, 1.5, 2.6, 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degree);
        std::vector<double> y;
        for (double v : x) y.push_back(c.f(v));
        const InterpolatingBSpline s(x, y, c.degree);
        // A degree-k spline through n points has n + k + 1 knots; the 10 points at degree 3 give
        // 14.
        EXPECT_EQ(s.knots().size(), x.size() + c.degree + 1u);
        // Because a polynomial of the spline's own degree is reproduced exactly, the match holds
        // across the whole range, not only at the data points.
        for (double t = -3; t <= 3; t += 0.05) EXPECT_NEAR(s(t), c.f(t), 1e-9) << t;
        std::vector<double> at;
        // Seven even points over [−3, 3] are 1 apart, so index 3 falls on 0.
        const auto even = s.evenly(7, &at);
        EXPECT_EQ(at.front(), -3.0);
        EXPECT_EQ(at.back(), 3.0);
        EXPECT_NEAR(even[3], c.f(0), 1e-9);
    }
    // Arbitrary data: through every point, whatever happens between them.
    const std::vector<double> y = {0, 5, 1, 8, 2, 2, 9, 0, 4, 1};
    for (int degree : {3, 5}) {
        const InterpolatingBSpline s(x, y, degree);
        for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(s(x[i]), y[i], 1e-9);
    }
}

TEST(Curves, InterpolatingBSplineRefusesWhatItCannotFit) {
    const std::vector<double> five = {0, 1, 2, 3, 4}, six = {0, 1, 2, 3, 4, 5};
    EXPECT_THROW(InterpolatingBSpline(five, five, 5), std::invalid_argument);  // needs six points
    EXPECT_NO_THROW(InterpolatingBSpline(six, six, 5));
    EXPECT_THROW(InterpolatingBSpline(six, six, 4), std::invalid_argument);   // even degree
    const std::vector<double> repeated = {0, 1, 1, 2, 3, 4};
    // Repeated abscissae are refused, and so is a NaN among the values.
    EXPECT_THROW(InterpolatingBSpline(repeated, six, 3), std::invalid_argument);
    const std::vector<double> bad = {0, 1, std::nan(""), 3, 4, 5};
    EXPECT_THROW(InterpolatingBSpline(six, bad, 3), std::invalid_argument);
    const InterpolatingBSpline s(six, six, 3);
    // Evaluation outside [0, 5] is a domain error, not an extrapolation.
    EXPECT_THROW(s(5.5), std::domain_error);
}

// Steffen's cubic: through its points at the even abscissae, a straight line through two, and
// refusals of points it cannot take.
TEST(Curves, MonotoneCubicPassesThroughItsPointsAndRefusesWhatItCannotTake) {
    const std::vector<double> x = {0, 1, 2, 3, 4}, y = {0, 5, 1, 8, 8};
    std::vector<double> at;
    // Nine even points over [0, 4] are 0.5 apart, so every second one, index 2i, falls on x[i].
    const auto v = steffen_evenly(x, y, 9, &at);
    ASSERT_EQ(at.size(), 9u);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(v[2 * i], y[i], 1e-12) << x[i];
    // Between two equal points it stays flat; between others within their values.
    EXPECT_NEAR(v[7], 8, 1e-12);
    EXPECT_GE(v[1], 0);
    EXPECT_LE(v[1], 5);
    const std::vector<double> two_x = {10, 20}, two_y = {100, 0};
    // Two points give a straight line: 100 at 10, 50 at 15 and 0 at 20.
    EXPECT_EQ(steffen_evenly(two_x, two_y, 3), (std::vector<double>{100, 50, 0}));

    const std::vector<double> one = {1}, repeated = {0, 1, 1, 2, 3}, bad = {0, std::nan(""), 1, 2, 3};
    EXPECT_THROW(steffen_evenly(one, one, 3), std::invalid_argument);
    EXPECT_THROW(steffen_evenly(repeated, y, 3), std::invalid_argument);
    EXPECT_THROW(steffen_evenly(x, bad, 3), std::invalid_argument);
    EXPECT_THROW(steffen_evenly(x, two_y, 3), std::invalid_argument);  // lengths differ
}
