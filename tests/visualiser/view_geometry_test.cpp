#include "visualiser/view_geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>

#include "foundations/numerics/curves.hpp"
#include "test_support.hpp"
#include "visualiser/lid_loading.hpp"

using namespace q58::visualiser;

namespace {

using q58::test::steps;

}  // namespace

TEST(ViewGeometry, JoinedProfilePutsTheOppositePlaneAtNegativeAngles) {
    const std::vector<double> c = {0, 90, 180, 270, 360}, g = {0, 30, 60, 90};
    const Rows rows = {{10, 11, 12, 13}, {20, 21, 22, 23}, {30, 31, 32, 33}, {40, 41, 42, 43}, {10, 11, 12, 13}};
    const auto p = joined_profile(c, 0, rows, g);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->angles, (std::vector<double>{-90, -60, -30, -0.0, 0, 30, 60, 90}));
    EXPECT_EQ(p->values, (std::vector<double>{33, 32, 31, 30, 10, 11, 12, 13}));
    // γ0 twice: the smoothing keeps the opposite plane's value there.
    const Profile d = distinct_sorted(*p);
    EXPECT_EQ(d.angles.size(), 7u);
    EXPECT_EQ(d.values[3], 30);

    EXPECT_FALSE(joined_profile(c, 45, rows, g));   // no such plane
    EXPECT_FALSE(joined_profile(c, 270, rows, g));  // no 450°
    EXPECT_TRUE(joined_profile(c, 180, rows, g));   // its opposite is 360

    // Upper half-space: γ 90..180, the opposite plane at 360 − γ, through 180°.
    const std::vector<double> up = {90, 120, 150, 180};
    const auto u = joined_profile(c, 0, rows, up, ProfileForm::upper_half);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->angles, (std::vector<double>{180, 210, 240, 270, 90, 120, 150, 180}));
    EXPECT_EQ(distinct_sorted(*u).angles, (std::vector<double>{90, 120, 150, 180, 210, 240, 270}));
}

TEST(ViewGeometry, SmoothingNeedsDegreePlusOneDistinctAngles) {
    const std::vector<double> c = {0, 180};
    const Rows three = {{100, 80, 10}, {90, 70, 5}};
    const auto p = joined_profile(c, 0, three, std::vector<double>{0, 45, 90});
    ASSERT_TRUE(p);
    const Profile cart = smooth_profile(*p, kCartesianDegree);  // five distinct angles: enough for degree 3
    EXPECT_EQ(cart.angles.size(), 300u);
    EXPECT_EQ(cart.angles.front(), -90);
    EXPECT_EQ(cart.angles.back(), 90);
    EXPECT_NEAR(cart.values.front(), 5, 1e-9);
    EXPECT_THROW(smooth_profile(*p, kPolarDegree), SmoothingError);
}

TEST(ViewGeometry, PolarPlacement) {
    struct Case {
        double peak_angle, largest_angle;
        double limit;
        double y;
    } cases[] = {
        {10, 90, 150, kLow},      // narrow downward beam
        {45, 90, 150, kLow},      // 45° is not beyond 45°
        {-45.1, 90, 220, kCentred},
        {60, 90, 220, kCentred},  // wide beam
        {0, 180, 220, kCentred},  // a curve that reaches 180°
    };
    for (const auto& c : cases) {
        const PolarPlacement p = polar_placement(c.peak_angle, c.largest_angle, 100);
        EXPECT_NEAR(p.radial_limit, c.limit, 1e-9) << c.peak_angle;
        EXPECT_EQ(p.y_srodek, c.y) << c.peak_angle;
    }
}

TEST(ViewGeometry, PolarTextsNameTheFirstLargestIntensity) {
    auto u = prepare_distribution_update({0, 90, 180, 270, 360}, steps(0, 90, 10),
                                         {std::vector<double>(10, 5), {5, 7, 9, 9, 5, 5, 5, 5, 5, 5},
                                          {5, 5, 9, 5, 5, 5, 5, 5, 5, 5}, std::vector<double>(10, 5),
                                          std::vector<double>(10, 5)});
    const auto t = polar_texts(1234.5, u.distribution);
    EXPECT_EQ(t[0], "Flux: 1234.5 lm");
    EXPECT_EQ(t[1], "Maximum I: 9.0 cd");
    EXPECT_EQ(t[2], "Position: C=90.0\u00B0 y=20.0\u00B0");

    // General renderer on an upper half-space profile: 200° is plane c + 180 at γ 160°.
    Profile p{{160, 200, 90}, {1, 7.25, 2}};
    const auto g = general_polar_texts(p, 30);
    EXPECT_EQ(g[0], "Maximum I: 7.2 cd");
    EXPECT_EQ(g[1], "Position: C=210.0\u00B0 y=160.0\u00B0");
    EXPECT_EQ(general_polar_texts(Profile{{-20, 0}, {9, 1}}, 0, true)[1], "Position: C=180\u00B0 y=20.0\u00B0");
}

TEST(ViewGeometry, CartesianMarksTakeTheNearestValueAndWidenABatwing) {
    const std::vector<double> g = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    // Downward beam: 50 % nearest at 20°, 10 % nearest at 40°.
    const std::vector<double> beam = {100, 80, 52, 30, 11, 5, 2, 1, 0, 0};
    CartesianMarks m = cartesian_marks(beam, beam, g);
    EXPECT_EQ(m.y50_right, 20);
    EXPECT_EQ(m.y10_right, 40);
    EXPECT_EQ(m.y50_left, -20);
    EXPECT_EQ(m.y10_left, -40);
    // A row that never comes near half: still the nearest value, wherever it lies (first on ties).
    const std::vector<double> flat = {100, 90, 95, 90, 90, 90, 90, 90, 90, 90};
    m = cartesian_marks(flat, flat, g);
    EXPECT_EQ(m.y50_right, 10);
    EXPECT_EQ(m.y10_right, 10);
    // Batwing: the opposite plane peaks at 60°, beyond its 10 % angle (10°): the left mark is −90.
    const std::vector<double> bat = {10, 1, 20, 40, 60, 80, 100, 30, 5, 0};
    m = cartesian_marks(beam, bat, g);
    EXPECT_EQ(m.y10_left, -90);
    EXPECT_EQ(left_field_angle(bat, g), -90);
    EXPECT_EQ(left_field_angle(beam, g), -40);
}

TEST(ViewGeometry, WireframeStridesAndBoxAspect) {
    const auto gamma = wireframe_lines(1800);  // 0.05° steps up to 89.95°
    EXPECT_EQ(gamma.size(), 26u);
    EXPECT_EQ(gamma[1], 72u);   // 3.6°
    EXPECT_EQ(gamma[24], 1728u);  // 86.4°
    EXPECT_EQ(gamma.back(), 1799u);  // 89.95°
    const auto c = wireframe_lines(180);  // 2° steps up to 358°
    EXPECT_EQ(c.size(), 24u);
    EXPECT_EQ(c[1], 8u);      // 16°
    EXPECT_EQ(c[22], 176u);   // 352°
    EXPECT_EQ(c.back(), 179u);  // 358°
    const auto full = wireframe_lines(3600);  // γ up to 179.95°: every 7.2°
    EXPECT_EQ(full[1], 144u);
    EXPECT_EQ(full[24], 3456u);
    EXPECT_EQ(full.back(), 3599u);
    EXPECT_EQ(wireframe_lines(1), (std::vector<std::size_t>{0}));
    EXPECT_TRUE(wireframe_lines(0).empty());

    EXPECT_EQ(solid_box_aspect(2, 4, 3), (std::array<double, 3>{2, 4, 3}));      // exactly twice: unchanged
    EXPECT_EQ(solid_box_aspect(2, 5, 3), (std::array<double, 3>{2, 3, 3}));      // long beam: 0.6
}

TEST(ViewGeometry, IntensityTableShowsThePlanesUpToTheLargestC) {
    // Two planes: the completion adds C45, C90 and C135 as whole numbers.
    q58::foundations::IesReadResult read;
    read.c_angles = {0, 180};
    read.gamma_angles = steps(0, 90, 45);
    read.candela = {{100, 50, 0}, {80, 40, 0}};
    LoadedDistribution d = complete_and_regrid(read);
    IntensityTable t = intensity_table(180, d, d.tablica_swiatlosci_unchnge);
    EXPECT_EQ(t.headers, (std::vector<std::string>{"\ny [\u00B0]", "\nC 0.0", "\nC 45", "\nC 90", "\nC 135",
                                                    "\nC 180.0"}));
    EXPECT_EQ(t.columns[0], (std::vector<double>{100, 50, 0}));
    EXPECT_EQ(t.columns[4], (std::vector<double>{80, 40, 0}));
    EXPECT_EQ(t.gamma, (std::vector<double>{0, 45, 90}));

    // A file whose planes end at C90: only C0..C90 are shown.
    read.c_angles = {0, 45, 90};
    read.candela = {{100, 50, 0}, {90, 45, 0}, {80, 40, 0}};
    d = complete_and_regrid(read);
    t = intensity_table(90, d, d.tablica_swiatlosci_unchnge);
    EXPECT_EQ(t.headers.size(), 4u);
    EXPECT_EQ(t.headers.back(), "\nC 90.0");

    // Rows that do not fit the γ list are refused.
    Rows short_rows = d.tablica_swiatlosci_unchnge;
    short_rows[1].pop_back();
    EXPECT_THROW(intensity_table(90, d, short_rows), std::invalid_argument);
}

// Where the two planes' γ0 values differ (1500 cd in C0, 500 cd in C180), the smoothing stays
// within each half: no value beyond the file's values near the join, a step at γ0.
TEST(ViewGeometry, JoinedHalvesAreSmoothedApartAtTheJoin) {
    const std::vector<double> c = {0, 180}, g = {0, 5, 10, 15, 20, 30, 45, 60, 90};
    const Rows rows = {{1500, 1450, 1300, 1100, 900, 600, 300, 100, 0}, {500, 520, 560, 600, 640, 600, 400, 150, 0}};
    const auto p = joined_profile(c, 0, rows, g);
    ASSERT_TRUE(p);
    const Profile s = smooth_joined_halves(*p, kCartesianDegree);
    ASSERT_EQ(s.angles.size(), std::size_t(kSmoothedPoints));
    EXPECT_EQ(s.angles.front(), -90);
    EXPECT_EQ(s.angles.back(), 90);
    for (std::size_t i = 0; i < s.angles.size(); ++i) {
        if (std::fabs(s.angles[i]) > 20) continue;
        const bool own = s.angles[i] > 0 || (s.angles[i] == 0 && i > 0 && s.angles[i - 1] == 0);
        // Through the file's points a spline may round a peak by a fraction of a percent.
        const double lo = own ? 900 : 500, hi = own ? 1500 : 640;
        EXPECT_GE(s.values[i], 0.99 * lo) << s.angles[i];
        EXPECT_LE(s.values[i], 1.01 * hi) << s.angles[i];
    }
    // Both γ0 values are on the curve, one after the other.
    const auto zero = std::find(s.angles.begin(), s.angles.end(), 0.0) - s.angles.begin();
    ASSERT_LT(zero + 1, std::ptrdiff_t(s.angles.size()));
    EXPECT_NEAR(s.values[std::size_t(zero)], 500, 1e-6);
    EXPECT_EQ(s.angles[std::size_t(zero) + 1], 0.0);
    EXPECT_NEAR(s.values[std::size_t(zero) + 1], 1500, 1e-6);

    // Few angles: a half of three points is smoothed at a lower degree; too few in all is refused.
    const auto three = joined_profile(c, 0, Rows{{100, 80, 10}, {90, 70, 5}}, std::vector<double>{0, 45, 90});
    ASSERT_TRUE(three);
    const Profile t = smooth_joined_halves(*three, kCartesianDegree);
    EXPECT_NEAR(t.values.front(), 5, 1e-9);
    EXPECT_NEAR(t.values.back(), 10, 1e-9);
    const auto two = joined_profile(c, 0, Rows{{100, 80}, {90, 70}}, std::vector<double>{0, 45});
    ASSERT_TRUE(two);
    EXPECT_THROW(smooth_joined_halves(*two, kCartesianDegree), SmoothingError);
}

// The framed polar picture shows ±0.5 of the radial limit across; 0.25 up and 0.75 down when
// low, 0.5 both ways when centred. The fitted limit holds every point with 8 % to spare.
TEST(ViewGeometry, FittedRadialLimitHoldsEveryPoint) {
    struct Case {
        const char* what;
        PolarPlacement placement;
        Profile curve;
        double limit;
    } cases[] = {
        {"peak straight down fits the placement's own", {1500, kLow}, {{0}, {1000}}, 1500},
        {"a lobe at 55° reaches across", {1500, kLow}, {{55}, {1000}}, 1.08 * 1000 * std::sin(55 * std::numbers::pi / 180) / 0.5},
        {"a lobe at 40° to the other side", {1500, kLow}, {{-40}, {1200}}, 1.08 * 1200 * std::sin(40 * std::numbers::pi / 180) / 0.5},
        {"upwards when low", {1500, kLow}, {{180}, {400}}, 1.08 * 400 / 0.25},
        {"down beyond 0.75 when low", {1500, kLow}, {{0}, {1200}}, 1.08 * 1200 / 0.75},
        {"centred", {2200, kCentred}, {{90}, {1100}}, 1.08 * 1100 / 0.5},
        {"not a number is left out", {100, kCentred}, {{90, 10}, {std::nan(""), 10}}, 100},
    };
    for (const auto& c : cases) EXPECT_NEAR(fitted_radial_limit(c.placement, {c.curve}), c.limit, 1e-6) << c.what;
}

namespace {

// The largest distance, as a fraction of the largest value, by which a curve leaves the values of
// the two points around each of its samples (0 when it keeps within them).
double overshoot(const Profile& points, const Profile& curve) {
    double peak = 0, worst = 0;
    for (double v : points.values) peak = std::max(peak, std::fabs(v));
    for (std::size_t i = 0; i < curve.angles.size(); ++i) {
        const auto hi_it = std::lower_bound(points.angles.begin(), points.angles.end(), curve.angles[i]);
        const std::size_t k1 =
            std::clamp<std::size_t>(std::size_t(hi_it - points.angles.begin()), 1, points.angles.size() - 1);
        const double a = points.values[k1 - 1], b = points.values[k1];
        const double v = curve.values[i];
        worst = std::max({worst, std::min(a, b) - v, v - std::max(a, b)});
    }
    return worst / peak;
}

// The quintic through the points as the polar view drew every curve before (not-a-knot, GSL).
Profile quintic(const Profile& points) {
    const q58::foundations::InterpolatingBSpline s(points.angles, points.values, kPolarDegree);
    Profile out;
    out.values = s.evenly(kSmoothedPoints, &out.angles);
    return out;
}

Profile profile_of(const std::vector<double>& gamma, const std::function<double(double)>& intensity) {
    Profile p;
    for (auto it = gamma.rbegin(); it != gamma.rend(); ++it) {
        p.angles.push_back(-*it);
        p.values.push_back(intensity(*it));
    }
    for (double g : gamma) {
        p.angles.push_back(g);
        p.values.push_back(intensity(g));
    }
    return p;
}

}  // namespace

// On a coarse γ grid the quintic swings far beyond the file's points (a spot on a 30° grid:
// 1000, 200, 0 and 0 cd gets lobes of light beside the beam and negative intensities, which the
// polar chart draws on the opposite side): the curve keeps the data's shape there, monotone
// between neighbouring points and never below 0. Fine grids keep the quintic as it was.
TEST(ViewGeometry, CoarseGridsKeepTheShapeOfTheDataFineGridsTheSpline) {
    const double deg = std::numbers::pi / 180;
    const struct Case {
        const char* what;
        Profile points;
        bool coarse;
    } cases[] = {
        {"spot on a 30° grid", profile_of(steps(0, 90, 30), [](double g) { return g == 0    ? 1000
                                                                                  : g == 30 ? 200
                                                                                            : 0; }),
         true},
        {"up-down on a 30° grid",
         profile_of(steps(0, 180, 30),
                    [](double g) {
                        const std::map<double, double> v{{0, 1000}, {30, 200},  {60, 0},   {90, 0},
                                                         {120, 0},  {150, 250}, {180, 500}};
                        return v.at(g);
                    }),
         true},
        {"Lambertian on a 5° grid", profile_of(steps(0, 90, 5), [&](double g) { return 1000 * std::cos(g * deg); }),
         false},
        {"wide beam on a 2.5° grid",
         profile_of(steps(0, 90, 2.5), [](double g) { return 1000 * std::exp(-(g / 30) * (g / 30)); }), false},
        {"narrow beam on a 5° grid", profile_of(steps(0, 90, 5), [](double g) { return 2000 * std::exp(-g * g / 64); }),
         false},
        {"batwing on a 5° grid",
         profile_of(steps(0, 90, 5),
                    [&](double g) {
                        return g <= 45 ? 500 + 500 * std::sin(2 * g * deg) : 1000 * std::cos(2 * (g - 45) * deg);
                    }),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Profile points = distinct_sorted(c.points);
        const Profile before = quintic(points);
        const Profile drawn = smooth_profile(c.points, kPolarDegree);
        std::printf("%s: the quintic leaves the points by %.4f %% of the peak, the drawn curve by %.4f %%\n", c.what,
                    100 * overshoot(points, before), 100 * overshoot(points, drawn));
        ASSERT_EQ(drawn.angles, before.angles);
        if (!c.coarse) {
            // The quintic as it was; where it dips a hair below 0 beside a dark zone, 0.
            for (std::size_t i = 0; i < drawn.values.size(); ++i)
                EXPECT_EQ(drawn.values[i], std::max(before.values[i], 0.0)) << drawn.angles[i];
            continue;
        }
        EXPECT_GT(overshoot(points, before), 2 * kOvershootTolerance);  // what the view drew before
        EXPECT_LE(overshoot(points, drawn), 1e-12);
        for (double v : drawn.values) EXPECT_GE(v, 0.0);
        // Monotone between neighbouring points, in the direction the points go.
        for (std::size_t i = 1; i < drawn.angles.size(); ++i) {
            const auto k = std::upper_bound(points.angles.begin(), points.angles.end(), drawn.angles[i - 1]) -
                           points.angles.begin();
            if (k >= std::ptrdiff_t(points.angles.size()) || drawn.angles[i] > points.angles[std::size_t(k)]) continue;
            const double rise = points.values[std::size_t(k)] - points.values[std::size_t(k) - 1];
            const double step = drawn.values[i] - drawn.values[i - 1];
            EXPECT_GE(step * (rise >= 0 ? 1 : -1), -1e-9) << drawn.angles[i];
        }
    }
}
