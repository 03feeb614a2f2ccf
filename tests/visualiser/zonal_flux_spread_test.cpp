#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "test_support.hpp"
#include "visualiser/spread_angles.hpp"
#include "visualiser/zonal_flux.hpp"

using namespace q58::visualiser;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

using q58::test::steps;

// Every plane of C 0, c_step, ..., 360 with the same profile I(γ).
struct Solid {
    std::vector<double> c, gamma;
    std::vector<std::vector<double>> rows;
};
Solid rotational(const std::vector<double>& gamma, const std::function<double(double)>& profile,
                 double c_step = 15) {
    Solid s{steps(0, 360, c_step), gamma, {}};
    std::vector<double> row;
    for (double g : gamma) row.push_back(profile(g));
    s.rows.assign(s.c.size(), row);
    return s;
}

}  // namespace

TEST(ZonalFlux, KnownSolids) {
    struct Case {
        const char* name;
        std::vector<double> gamma;
        std::function<double(double)> profile;
        double lm;
    } cases[] = {
        {"isotropic 100 cd, lower half", steps(0, 90, 5), [](double) { return 100.0; }, 628.3},
        {"isotropic 100 cd, whole sphere", steps(0, 180, 10), [](double) { return 100.0; }, 1256.6},
        // The zone formula is exact for a Lambertian emitter, however coarse or uneven the γ grid.
        {"Lambertian, 5 degrees", steps(0, 90, 5), [](double g) { return 1000 * std::cos(g * kDeg); }, 3141.6},
        {"Lambertian, 0 and 90", {0, 90}, [](double g) { return 1000 * std::cos(g * kDeg); }, 3141.6},
        {"Lambertian, uneven", {0, 2.5, 30, 31, 77, 90}, [](double g) { return 1000 * std::cos(g * kDeg); }, 3141.6},
    };
    for (const auto& c : cases) {
        const Solid s = rotational(c.gamma, c.profile);
        EXPECT_NEAR(analiza_wynikow(s.c, s.gamma, s.rows), c.lm, 0.05) << c.name;
    }
}

TEST(ZonalFlux, PlanesCountByTheAzimuthTheyStandFor) {
    const std::vector<double> gamma = steps(0, 90, 5);
    const std::vector<double> r100(gamma.size(), 100.0), r400(gamma.size(), 400.0);
    const double one = 2 * 3.14159265358979323846 * 100;

    // A closing plane at 360 repeats C0 and is left out: 24 planes either way.
    std::vector<std::vector<double>> rows(25, r100);
    rows[24] = r400;  // would change the result if it counted
    EXPECT_NEAR(analiza_wynikow(steps(0, 360, 15), gamma, rows), one, 1e-9);
    rows.pop_back();
    EXPECT_NEAR(analiza_wynikow(steps(0, 345, 15), gamma, rows), one, 1e-9);

    // Uneven planes: C0 stands for 140°, C10 for 45°, C90 for 175° of the circle (not a third each).
    const std::vector<double> c{0, 10, 90};
    EXPECT_NEAR(analiza_wynikow(c, gamma, {r100, r100, r400}), (140 * one + 45 * one + 175 * 4 * one) / 360, 1e-9);
    const auto w = azimuth_weights(c);
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-12);

    EXPECT_EQ(analiza_wynikow(std::vector<double>{}, gamma, {}), 0.0);
}

TEST(SpreadAngles, EdgeRowOfOnePlane) {
    const std::vector<double> gamma{0, 10, 20, 30};
    struct Case {
        std::vector<double> row;
        std::optional<double> half;
    } cases[] = {
        {{100, 60, 8, 0}, 20},    // 60 is the smallest ≥ 10; mean 34 > 10: the next row
        {{100, 60, 18, 0}, 20},   // 18; mean 9 is not above 10: its own row
        {{100, 30, 30, 0}, 30},   // a plateau: its outer row, 30 at 20° and 0 at 30°, the edge nearer 30°
        {{100, 80, 60, 40}, {}},  // never down to 10: the last row has no next row
        {{5, 4, 3, 2}, {}},       // nothing reaches the threshold
    };
    for (const auto& c : cases) EXPECT_EQ(plane_half_angle(gamma, c.row, 10.0), c.half);
    // An uplight still above T at the pole spreads to γ 180, where a plane ending at 90 has no edge.
    EXPECT_EQ(plane_half_angle(std::vector<double>{0, 90, 180}, std::vector<double>{100, 0, 60}, 10.0), 180.0);
    EXPECT_EQ(plane_half_angle(std::vector<double>{0, 45, 90}, std::vector<double>{100, 60, 40}, 10.0), std::nullopt);
}

// The outermost γ where the analytic profile crosses T, found on a 0.001° scan of the formula.
double outer_edge(const std::function<double(double)>& profile, double top, double threshold) {
    for (double g = top; g >= 0; g -= 0.001)
        if (profile(g) >= threshold) return g;
    return 0;
}

// That edge on a 5° grid: of the two grid angles around it, the one nearer to where the straight
// line between their intensities crosses T.
double edge_on_grid(const std::function<double(double)>& profile, double top, double threshold) {
    const double a = 5.0 * std::floor(outer_edge(profile, top, threshold) / 5.0);
    const double crossing = a + (profile(a) - threshold) / (profile(a) - profile(a + 5)) * 5.0;
    return crossing - a > 2.5 ? a + 5 : a;
}

TEST(SpreadAngles, EdgesOfTwoLobeAndSinglePeakedPlanes) {
    // Lobes that are not at γ 0: the edge is the outer flank of the outermost lobe, where the
    // light ends, not the dip between the lobes. Single-peaked planes keep their edges.
    const auto lobe = [](double g, double at, double width) { return std::exp(-std::pow((g - at) / width, 2)); };
    struct Case {
        const char* name;
        double top;  // the last γ of the plane
        std::function<double(double)> profile;
        double beam_half, field_half;  // on the 5° grid, as a hand check of the scan
    } cases[] = {
        // Batwing: lobes at 50° over 300 cd straight down; the light ends at 63.5° (beam) and 77.5°
        // (field). The dip between the lobes once gave a beam half-angle of 40°.
        {"batwing", 90, [&](double g) { return 300 * std::cos(g * kDeg) + 700 * lobe(g, 50, 15); }, 65, 80},
        // Up-down: 1000 cd down and an up-light ring of 800 cd at γ 150; the light ends at 158.2°
        // and 167.3°, not on the down lobe's flank (once 15° and 30°).
        {"up-down", 180, [&](double g) { return 1000 * lobe(g, 0, 20) + 800 * lobe(g, 150, 12); }, 160, 170},
        // Single-peaked: the cos^10 spot (edges 21.1° and 37.4°) and a Gaussian of 12° (10.0°, 18.2°).
        {"cos^10", 90, [](double g) { return 1000 * std::pow(std::cos(g * kDeg), 10); }, 20, 40},
        {"gauss 12", 90, [&](double g) { return 1000 * lobe(g, 0, 12); }, 10, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> gamma = steps(0, c.top, 5);
        std::vector<double> row;
        for (double g : gamma) row.push_back(c.profile(g));
        const double i_max = *std::max_element(row.begin(), row.end());
        for (auto [fraction, half] : {std::pair{kBeamFraction, c.beam_half}, std::pair{kFieldFraction, c.field_half}}) {
            const double t = fraction * i_max;
            EXPECT_EQ(edge_on_grid(c.profile, c.top, t), half);
            EXPECT_LE(std::fabs(half - outer_edge(c.profile, c.top, t)), 5.0);
            EXPECT_EQ(plane_half_angle(gamma, row, t), half);
        }
        // The whole distribution, every plane alike: each pair spans twice the edge, where the
        // edge lies below the horizontal; an edge beyond γ 90 opens no downward cone.
        const Solid s = rotational(gamma, c.profile);
        for (auto [fraction, half] : {std::pair{kBeamFraction, c.beam_half}, std::pair{kFieldFraction, c.field_half}}) {
            const SpreadAngle spread = spread_angle(s.c, s.gamma, s.rows, fraction);
            if (half <= 90) {
                EXPECT_EQ(spread.mean, 2 * half);
            } else {
                EXPECT_EQ(spread.mean, std::nullopt);
                EXPECT_EQ(spread.missing, NoSpread::past_90);
            }
        }
    }
}

// Light that keeps above the threshold beyond γ 90 (an up-down luminaire, an uplight) has no
// downward cone: no mean and the reason, where a field of 320° or 360° was given and drawn as a
// cone of "0.00 m" diameters. An uplight below the threshold leaves the downward angle as it is.
TEST(SpreadAngles, LightBeyondTheHorizontalHasNoDownwardCone) {
    const auto lobe = [](double g, double at, double width) { return std::exp(-std::pow((g - at) / width, 2)); };
    const std::vector<double> gamma = steps(0, 180, 5);
    struct Case {
        const char* name;
        std::function<double(double)> profile;
        std::optional<double> beam, field;  // the gauss 12 spot alone: edges 10° and 20° on the 5° grid
    } cases[] = {
        {"up-down, a strong up-light", [&](double g) { return 1000 * lobe(g, 0, 12) + 800 * lobe(g, 150, 12); }, {}, {}},
        {"up-down, an up-light between 10 % and 50 %",
         [&](double g) { return 1000 * lobe(g, 0, 12) + 300 * lobe(g, 150, 12); }, 20.0, {}},
        {"upward only, dark below γ 90", [&](double g) { return g < 90 ? 0.0 : 1000 * lobe(g, 180, 30); }, {}, {}},
        {"a down-light with a faint up-light", [&](double g) { return 1000 * lobe(g, 0, 12) + 50 * lobe(g, 150, 12); },
         20.0, 40.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Solid s = rotational(gamma, c.profile);
        for (auto [fraction, expected] : {std::pair{kBeamFraction, c.beam}, std::pair{kFieldFraction, c.field}}) {
            const SpreadAngle spread = spread_angle(s.c, s.gamma, s.rows, fraction);
            EXPECT_EQ(spread.mean, expected) << fraction;
            if (expected) {
                EXPECT_EQ(spread.missing, std::nullopt);
            } else {
                EXPECT_EQ(spread.missing, NoSpread::past_90);
                for (const auto& pair : spread.pair_angles) EXPECT_EQ(pair, std::nullopt);
            }
        }
    }
    // The reason names the angle it takes away, and only that one.
    EXPECT_EQ(no_angle_text(NoSpread::past_90, "field"),
              "a plane or its opposite half-plane stays above 10 % of the largest intensity beyond γ 90° (the light "
              "reaches upward): no field angle");
    EXPECT_EQ(no_angle_text(NoSpread::no_edge, "beam"),
              "a plane or its opposite half-plane does not reach 50 % of the largest intensity, or does not fall to "
              "it before its last γ angle: no beam angle");
}

TEST(SpreadAngles, BeamAndFieldOfKnownProfilesOnAFiveDegreeGrid) {
    struct Case {
        const char* name;
        double power;
        double c_step;
        std::size_t pairs;  // C0 with C180 ... every plane below 180 with its opposite
        double beam, field;
    } cases[] = {
        {"Lambertian", 1, 15, 12, 120.0, 170.0},
        {"cos^2", 2, 15, 12, 90.0, 140.0},
        {"cos^10", 10, 15, 12, 40.0, 80.0},
        // An odd number of planes (0 ... 320): C0 pairs with C180 between C160 and C200, not with C160.
        {"Lambertian, C step 40", 1, 40, 5, 120.0, 170.0},
        {"cos^10, C step 40", 10, 40, 5, 40.0, 80.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Solid s = rotational(
            steps(0, 90, 5), [&](double g) { return 1000 * std::pow(std::cos(g * kDeg), c.power); }, c.c_step);
        const auto beam = spread_angle(s.c, s.gamma, s.rows, kBeamFraction);
        const auto field = spread_angle(s.c, s.gamma, s.rows, kFieldFraction);
        EXPECT_EQ(beam.pair_angles.size(), c.pairs);
        EXPECT_EQ(beam.mean, c.beam);
        EXPECT_EQ(field.mean, c.field);
    }
}

TEST(SpreadAngles, TheOppositeHalfPlaneIsInterpolatedBetweenItsNeighbours) {
    // Planes 0, 120, 240 (and 360): C0's opposite, C180, lies halfway between C120 (Lambertian)
    // and C240 (half as bright), so it holds 0.75 of the Lambertian profile.
    Solid s = rotational(steps(0, 90, 5), [](double g) { return 1000 * std::cos(g * kDeg); }, 120);
    for (double& v : s.rows[2]) v /= 2;
    const auto field = spread_angle(s.c, s.gamma, s.rows, kFieldFraction);
    ASSERT_EQ(field.pair_c, (std::vector<double>{0, 120}));
    std::vector<double> c180;
    for (double g : s.gamma) c180.push_back(750 * std::cos(g * kDeg));
    const auto opposite_edge = plane_half_angle(s.gamma, c180, 100);
    ASSERT_TRUE(opposite_edge);
    EXPECT_EQ(field.pair_angles[0], 85 + *opposite_edge);
    EXPECT_EQ(field.first_edge, 85.0);
}

TEST(SpreadAngles, APlaneThatStaysAboveTheThresholdLeavesTheAngleOpen) {
    // A wide beam: C0 and C180 narrow, the planes at 90 and 270 still above 10 % at 90°.
    Solid s = rotational(steps(0, 90, 5), [](double g) { return 1000 * std::cos(g * kDeg); });
    s.c = {0, 90, 180, 270, 360};
    s.rows.resize(5);
    for (std::size_t k = 0; k < s.gamma.size(); ++k) s.rows[1][k] = 500 + 500 * std::cos(s.gamma[k] * kDeg);
    const auto field = spread_angle(s.c, s.gamma, s.rows, kFieldFraction);
    ASSERT_EQ(field.pair_angles.size(), 2u);
    EXPECT_EQ(field.pair_angles[0], 170.0);
    EXPECT_FALSE(field.pair_angles[1].has_value());
    EXPECT_FALSE(field.mean.has_value());
    EXPECT_EQ(field.missing, NoSpread::no_edge);
}

TEST(SpreadAngles, ConeOfAFieldAngle) {
    const ConeData cone = cone_data(30.0, 10.0, 2500.0);
    ASSERT_EQ(cone.distances.size(), 11u);
    EXPECT_EQ(cone.distances[5], 5.0);
    EXPECT_EQ(cone.diameters[10], 5.36);
    EXPECT_EQ(cone.labels[5], "100.0lx");
    EXPECT_EQ(cone.labels[1], "2500.0lx");
    EXPECT_EQ(cone.labels[0], "0.0lx");
    EXPECT_EQ(cone.caption_angle, 30.0);

    const ConeData small = cone_data(123.456, 0.5, 1.0);
    EXPECT_EQ(small.distances[1], 0.05);
    EXPECT_EQ(small.caption_angle, 123.5);
}
