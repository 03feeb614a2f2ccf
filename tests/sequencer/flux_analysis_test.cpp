// The flux analysis of measured half-planes: completion of short planes from their partners and
// the zonal integration of total, beam and field flux.
#include "sequencer/flux_analysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "test_support.hpp"

namespace q58::sequencer {
namespace {

// A plane at C over the given γ angles with values f(γ).
HalfPlane plane(double c, const std::vector<double>& gammas, const std::function<double(double)>& f) {
    HalfPlane p;
    for (double g : gammas) {
        p.c.push_back(c);
        p.gamma.push_back(plane_text(g, 4));
        p.values.push_back(plane_text(f(g), 1));
        p.illuminance.push_back(plane_text(f(g) / 32.0356, 1));
    }
    return p;
}
using q58::test::steps;
std::vector<double> gammas_of(const HalfPlane& p) {
    std::vector<double> out;
    for (const auto& t : p.gamma) out.push_back(plane_number(t));
    return out;
}

TEST(FluxAnalysis, IntegratesTheHemisphere) {
    const auto grid = steps(0, 90, 2.5);
    struct Case {
        const char* name;
        std::function<double(double)> f;
        double total, beam, field;
    } cases[] = {
        {"uniform 100 cd", [](double) { return 100.0; }, 2 * std::numbers::pi * 100, 2 * std::numbers::pi * 100,
         2 * std::numbers::pi * 100},
        {"1000 cos γ", [](double g) { return 1000 * std::cos(g * std::numbers::pi / 180); }, 1000 * std::numbers::pi,
         0, 0},
    };
    for (const auto& c : cases) {
        HalfPlaneLists lists;
        for (double cc : {0.0, 90.0, 180.0, 270.0}) lists.push_back(plane(cc, grid, c.f));
        const FluxAnalysis a = analiza_wynikow(lists);
        if (c.total > 0) {
            EXPECT_NEAR(a.total, c.total, c.total * 0.001) << c.name;
        }
        if (c.beam > 0) {
            EXPECT_NEAR(a.beam, c.beam, 1e-6) << c.name;
            EXPECT_NEAR(a.field, c.field, 1e-6) << c.name;
        }
    }
    // A step to half the axis value at 30°: a zone whose upper end is exactly 50 % is no beam zone.
    HalfPlaneLists half{plane(0, grid, [](double g) { return g <= 30 ? 100.0 : 50.0; })};
    const FluxAnalysis a = analiza_wynikow(half);
    const double beam = 2 * std::numbers::pi * 100 * (1 - std::cos(std::numbers::pi / 6));
    EXPECT_NEAR(a.beam, beam, 1e-6);
    EXPECT_NEAR(a.field, a.total, 1e-9);
    EXPECT_LT(a.beam, a.total);
}

TEST(FluxAnalysis, GoniometerPlanesBorrowFromThePlaneHalfTheCountFurther) {
    struct Case {
        double a_end, b_end;
        std::size_t a_points, b_points;  // after completion
    } cases[] = {
        {90, 90, 19, 19},  // complete planes stay as they are
        {60, 90, 19, 19},  // A gains B's points above 60
        {70, 80, 17, 17},  // A gains up to 80; B gains nothing (A has nothing above 80)
    };
    for (const auto& c : cases) {
        HalfPlaneLists lists{plane(0, steps(0, c.a_end, 5), [](double) { return 10.0; }),
                             plane(90, steps(0, 90, 5), [](double) { return 10.0; }),
                             plane(180, steps(0, c.b_end, 5), [](double) { return 20.0; }),
                             plane(270, steps(0, 90, 5), [](double) { return 10.0; })};
        const HalfPlaneLists before = lists;
        const FluxAnalysis a = analiza_wynikow(lists);
        EXPECT_EQ(a.completed[0].size(), c.a_points) << c.a_end;
        EXPECT_EQ(a.completed[2].size(), c.b_points) << c.a_end;
        if (c.a_end < c.b_end) {
            // Appended points carry the partner's C and its values.
            EXPECT_EQ(a.completed[0].c.back(), 180.0);
            EXPECT_EQ(a.completed[0].values.back(), " 20.0");
            EXPECT_EQ(gammas_of(a.completed[0]).back(), c.b_end);
        }
        EXPECT_EQ(lists[0].gamma, before[0].gamma);  // the caller's lists stay
    }
    // An odd number of planes is not completed.
    HalfPlaneLists odd{plane(0, steps(0, 60, 5), [](double) { return 1.0; }), plane(90, steps(0, 90, 5), [](double) { return 1.0; }),
                       plane(180, steps(0, 90, 5), [](double) { return 1.0; })};
    EXPECT_EQ(analiza_wynikow(odd).completed[0].size(), 13u);
}

TEST(FluxAnalysis, MovingHeadPairsAreConsecutiveAndZonesAbsolute) {
    HalfPlaneLists lists{plane(0, steps(0, 45, 1), [](double) { return 5.0; }),
                         plane(180, steps(0, 30, 1), [](double) { return 5.0; }),
                         plane(90, steps(0, 30, 1), [](double) { return 5.0; }),
                         plane(270, steps(-31, -1, 1), [](double) { return 5.0; })};
    const FluxAnalysis a = analiza_wynikow_dmx(lists);
    EXPECT_EQ(a.completed[0].size(), 46u);
    ASSERT_EQ(a.completed[1].size(), 46u);  // 31 + the 15 points above |30|
    EXPECT_EQ(gammas_of(a.completed[1])[31], 31.0);
    // Equal counts: nothing moves, whatever the last angles.
    EXPECT_EQ(a.completed[2].size(), 31u);
    EXPECT_EQ(a.completed[3].size(), 31u);

    // A plane listed from 90 down to 0: negative for the goniometer, positive for the head.
    auto down = steps(0, 90, 5);
    std::reverse(down.begin(), down.end());
    const HalfPlaneLists falling{plane(0, down, [](double) { return 100.0; })};
    EXPECT_NEAR(analiza_wynikow(falling).total, -2 * std::numbers::pi * 100, 1e-6);
    EXPECT_NEAR(analiza_wynikow_dmx(falling).total, 2 * std::numbers::pi * 100, 1e-6);
}

}  // namespace
}  // namespace q58::sequencer
