#include "reports/lid_photometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

#include "foundations/formats/number_text.hpp"

using q58::foundations::round_half_even;
using q58::reports::LidTable;
using q58::reports::photometric_values;

namespace {

// A table of `planes` C planes every 360/planes degrees (plus the closing 360 column) and γ from
// 0 to gamma_end in `step` degrees, each cell from I(C, γ).
LidTable make_table(int planes, double step, double gamma_end, const std::function<double(double, double)>& I,
                    bool round_rows = false) {
    LidTable t;
    for (int j = 0; j <= planes; ++j) t.c_angles.push_back(360.0 * j / planes);
    for (double g = 0; g <= gamma_end + 1e-9; g += step) t.gamma_angles.push_back(g);
    for (double g : t.gamma_angles) {
        std::vector<double> row;
        for (double c : t.c_angles) {
            double v = I(std::fmod(c, 360.0), g);
            if (round_rows) v = round_half_even(v, 2);
            row.push_back(v);
            t.i_max = std::max(t.i_max, v);
        }
        t.rows.push_back(row);
    }
    return t;
}

double lambert(double, double g) { return std::max(0.0, 1000 * std::cos(g * std::numbers::pi / 180)); }

}  // namespace

TEST(LidPhotometry, LambertianFluxesOnAFiveDegreeGrid) {
    struct Case {
        bool rounded_rows;
        double beam, field, total;
    };
    for (const Case c : {Case{false, 2356.19, 3117.73, 3141.59}, Case{true, 2356.20, 3117.74, 3141.6}}) {
        const auto v = photometric_values(make_table(24, 5, 90, lambert, c.rounded_rows), 10);
        ASSERT_TRUE(v.beam_flux && v.field_flux && v.total_flux);
        EXPECT_DOUBLE_EQ(round_half_even(*v.beam_flux, 2), c.beam);
        EXPECT_DOUBLE_EQ(round_half_even(*v.field_flux, 2), c.field);
        EXPECT_DOUBLE_EQ(round_half_even(*v.total_flux, 2), c.total);
        // 50 % at 60°, 10 % between 80° and 85°, nearer 85°.
        EXPECT_DOUBLE_EQ(*v.mean_beam, 120.0);
        EXPECT_DOUBLE_EQ(*v.mean_field, 170.0);
        EXPECT_EQ(v.c_max, 0.0);
        EXPECT_EQ(v.gamma_max, 0.0);
    }
}

TEST(LidPhotometry, ZonesFollowTheListedGammaAnglesOfAnUnevenGrid) {
    // Fine steps near the axis, coarse ones further out: the zone bounds are the listed angles.
    LidTable t = make_table(4, 5, 90, lambert);
    LidTable uneven;
    uneven.c_angles = t.c_angles;
    uneven.gamma_angles = {0, 1, 2, 5, 10, 30, 60, 90};
    for (double g : uneven.gamma_angles) uneven.rows.push_back(std::vector<double>(5, lambert(0, g)));
    uneven.i_max = 1000;
    const auto v = photometric_values(uneven, 10);
    ASSERT_TRUE(v.total_flux);
    EXPECT_NEAR(*v.total_flux, 1000 * std::numbers::pi, 0.02 * 1000 * std::numbers::pi);
    // The beam edge is the listed 60°: the zones between the listed angles up to it.
    EXPECT_DOUBLE_EQ(*v.mean_beam, 120.0);
    double expected = 0;
    for (std::size_t k = 0; k + 1 < 7; ++k) {
        const double a = uneven.gamma_angles[k] * std::numbers::pi / 180,
                     b = uneven.gamma_angles[k + 1] * std::numbers::pi / 180;
        expected += (lambert(0, uneven.gamma_angles[k]) + lambert(0, uneven.gamma_angles[k + 1])) / 2 * 2 *
                    std::numbers::pi * (std::cos(a) - std::cos(b));
    }
    EXPECT_NEAR(*v.beam_flux, expected, 1e-9);
}

TEST(LidPhotometry, MeanAnglesPairEachPlaneWithTheOppositeHalfPlane) {
    // Five planes (0, 72, ..., 288): each plane below 180 pairs with the half-plane opposite it,
    // interpolated between the planes beside it, and the mean divides by the three pairs.
    struct Case {
        const char* what;
        bool dark_288;
        double beam, field;
    } cases[] = {
        {"all lit", false, 120.0, 170.0},
        // C252 and C324 are half as bright: edges 0 (beam) and 80 (field) against 60 and 85.
        {"C288 dark", true, (120.0 + 60 + 60) / 3, (170.0 + 165 + 165) / 3},
    };
    for (const Case& c : cases) {
        auto I = [&](double a, double g) { return c.dark_288 && a >= 288 ? 0.0 : lambert(a, g); };
        const auto v = photometric_values(make_table(5, 5, 90, I), 10);
        ASSERT_TRUE(v.mean_beam) << c.what;
        EXPECT_DOUBLE_EQ(*v.mean_beam, c.beam) << c.what;
        EXPECT_DOUBLE_EQ(*v.mean_field, c.field) << c.what;
    }
}

// Each angle is given when it can be formed, the other left out with its own reason; the fluxes
// need both.
TEST(LidPhotometry, UnreachableEdgesLeaveTheirAngleAndTheFluxesOut) {
    using q58::visualiser::NoSpread;
    // One plane never reaches 10 % of the maximum.
    LidTable dark_plane = make_table(8, 5, 90, [](double c, double g) { return c == 45 ? 1.0 : lambert(c, g); });
    // The edge falls on the last γ row: a wide beam still above 50 % at 90°.
    LidTable wide = make_table(8, 5, 90, [](double, double g) { return 1000 - 4 * g; });
    // A single plane has no pair.
    LidTable single = make_table(1, 5, 90, lambert);
    // Light beyond γ 90: a downlight with an up-light of 600 cd at the pole, and an uplight dark
    // below γ 90; their edges at γ 180 once gave angles of 360°.
    LidTable up_down = make_table(8, 5, 180, [](double, double g) { return g <= 90 ? lambert(0, g) : 600 * (g - 90) / 90; });
    LidTable upward = make_table(8, 5, 180, [](double, double g) { return g <= 90 ? 0.0 : 900 * (g - 90) / 90; });
    // A spot whose 50 % edge lies at γ 15 on the grid (734 cd at γ 10, 499.5 cd at γ 15) with an
    // uplight of 200 cd, 20 % of the maximum: a beam of 30°, no field angle. Both were left out.
    LidTable spot_uplight =
        make_table(8, 5, 180, [](double, double g) { return g <= 90 ? 1000 * std::exp(-(g / 18) * (g / 18)) : 200.0; });
    const struct Case {
        const char* what;
        LidTable table;
        std::optional<double> beam;
        std::optional<NoSpread> no_beam, no_field;
    } cases[] = {
        {"dark plane", dark_plane, {}, NoSpread::no_edge, NoSpread::no_edge},
        {"edge on the last row", wide, {}, NoSpread::no_edge, NoSpread::no_edge},
        {"one plane", single, {}, NoSpread::few_planes, NoSpread::few_planes},
        {"up-down", up_down, {}, NoSpread::past_90, NoSpread::past_90},
        {"upward only", upward, {}, NoSpread::past_90, NoSpread::past_90},
        {"spot with a 20 % uplight", spot_uplight, 30.0, std::nullopt, NoSpread::past_90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto v = photometric_values(c.table, 10);
        EXPECT_EQ(v.mean_beam, c.beam);
        EXPECT_FALSE(v.mean_field);
        EXPECT_EQ(v.no_beam, c.no_beam);
        EXPECT_EQ(v.no_field, c.no_field);
        EXPECT_FALSE(v.total_flux || v.beam_flux || v.field_flux);
        EXPECT_EQ(v.at_distance.size(), 10u);
    }
}

TEST(LidPhotometry, MaximumIsTheFirstCellInCThenGammaOrder) {
    LidTable t = make_table(4, 10, 90, [](double c, double g) { return (c == 90 && g == 30) || c == 180 ? 500 : 1; });
    const auto v = photometric_values(t, 10);
    EXPECT_EQ(v.c_max, 90.0);
    EXPECT_EQ(v.gamma_max, 30.0);
}

TEST(LidPhotometry, IlluminanceOnTheAxisAtTenDistances) {
    LidTable t = make_table(4, 5, 90, lambert);
    const auto v = photometric_values(t, 10);
    ASSERT_EQ(v.at_distance.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_DOUBLE_EQ(v.at_distance[i].distance_m, i + 1.0);
        EXPECT_DOUBLE_EQ(*v.at_distance[i].lux, 1000.0 / ((i + 1.0) * (i + 1.0)));
    }
    // Distances rounded to two decimals; a distance that rounds to 0 has no illuminance.
    const auto small = photometric_values(t, 0.04);
    EXPECT_DOUBLE_EQ(small.at_distance[0].distance_m, 0.0);
    EXPECT_FALSE(small.at_distance[0].lux);
    EXPECT_DOUBLE_EQ(small.at_distance[9].distance_m, 0.04);
}

TEST(LidPhotometry, TablesOfTheWrongShapeAreRefused) {
    LidTable t = make_table(4, 5, 90, lambert);
    t.rows[3].pop_back();
    EXPECT_THROW(photometric_values(t, 10), std::invalid_argument);
    t = make_table(4, 5, 90, lambert);
    t.rows.pop_back();
    EXPECT_THROW(photometric_values(t, 10), std::invalid_argument);
}
