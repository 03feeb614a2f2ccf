/*
 * Tests the luminous-intensity regridding. slinear_interoplation_0_90 maps one γ curve onto a
 * 0.05° grid that stops short of 90° (1800 points), or of 180° (3600 points) when the data reach
 * 180°. slinear_interoplation_0_90_step maps it onto a grid of a given step that includes 90°.
 * slinear_interoplation_0_360 maps one C column onto a 2° grid of 180 points. regrid_distribution,
 * and LidRegridder reused across tables, first regrid each C plane along γ, then each γ column
 * along C. RowTable holds those result rows in one block that its copies share.
 */
#include "foundations/numerics/lid_regrid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"

using namespace q58::foundations;

namespace {

using q58::test::steps;

// Applies f to each angle in turn.
std::vector<double> values_of(const std::vector<double>& angles, double (*f)(double)) {
    std::vector<double> v;
    for (double a : angles) v.push_back(f(a));
    return v;
}

// A cosine curve offset by 5, so samples are distinct and the value at 90° is still non-zero.
double cosine_law(double a) { return 1000 * std::cos(a * M_PI / 180) + 5; }

}  // namespace

TEST(LidRegrid, PlaneOntoTheFineGammaGrid) {
    // steps includes both ends here: 0 to 90 in 2.5° steps gives 37 angles, with values[36] at
    // 90°.
    const auto angles = steps(0, 90, 2.5);
    const auto values = values_of(angles, cosine_law);
    const Regridded r = slinear_interoplation_0_90(angles, values);
    // 90° itself is not on the grid: indices 0..1799 cover 0..89.95.
    ASSERT_EQ(r.grid.size(), 1800u);
    ASSERT_EQ(r.values.size(), 1800u);
    // Exact equality: each point must be computed as index × 0.05, not by adding 0.05 repeatedly.
    EXPECT_EQ(r.grid[1799], 1799 * 0.05);
    EXPECT_DOUBLE_EQ(r.grid[1799], 89.95);
    EXPECT_EQ(r.values[0], values[0]);
    // Index 50 is 50 × 0.05 = 2.5°, the second sample.
    EXPECT_DOUBLE_EQ(r.values[50], values[1]);                        // 2.5° sits on a sample
    EXPECT_DOUBLE_EQ(r.values[1775], (values[35] + values[36]) / 2);  // 88.75° halfway between 87.5° and 90°

    const auto to180 = steps(0, 180, 5);
    const Regridded full = slinear_interoplation_0_90(to180, values_of(to180, cosine_law));
    ASSERT_EQ(full.grid.size(), 3600u);
    // With data to 180°, the grid doubles to 3600 points; 3599 × 0.05 rounds to this double, not
    // to 179.95.
    EXPECT_EQ(full.grid.back(), 179.95000000000002);
    const auto to175 = steps(0, 175, 5);
    // Data ending at 175° do not reach 180°, so only the 1800-point grid is produced.
    EXPECT_EQ(slinear_interoplation_0_90(to175, values_of(to175, cosine_law)).grid.size(), 1800u);
}

TEST(LidRegrid, RepeatedAnglesCountOnceWithTheirFirstValue) {
    const std::vector<double> angles = {0, 45, 45, 90, 100};
    const std::vector<double> values = {0, 10, 99, 20, 30, 777};  // the extra value is ignored
    // Grid index 900 is 45°, where the first of the two values (10) wins. 67.5° lies halfway
    // between 45° (10) and 90° (20), giving 15. The sample at 100° lies past 90° but short of
    // 180°, so the short grid is used.
    const Regridded r = slinear_interoplation_0_90(angles, values);
    EXPECT_EQ(r.values[900], 10.0);
    EXPECT_DOUBLE_EQ(r.values[1350], 15.0);  // 67.5°
    const std::vector<std::string> text = {"0", "10", "99", "20", "30"};
    // Numbers given as text are read as doubles and give identical results.
    EXPECT_EQ(slinear_interoplation_0_90(angles, text).values, r.values);
}

TEST(LidRegrid, AnUpperHalfSpaceOnlyIsDarkBelowNinetyOtherLateStartsAreRefused) {
    // An up-light, 100·|cos γ| cd from γ 90 to 180 in 10° steps.
    const auto up = steps(90, 180, 10);
    std::vector<double> row;
    for (double g : up) row.push_back(100 * std::fabs(std::cos(g * 3.14159265358979323846 / 180)));
    const std::vector<double> c = {0, 360};
    // Two C planes, at 0° and 360°, with the same row, so every output C plane carries that row.
    const RegriddedLid lid = regrid_distribution(c, up, {row, row});
    ASSERT_EQ(lid.gamma_grid.size(), 3600u);
    ASSERT_EQ(lid.rows.size(), 180u);
    // Row 7 is C = 14°; grid indices 0, 1000 and 1799 are γ 0°, 50° and 89.95°, all below the data
    // and so set to 0.
    for (std::size_t k : {0u, 1000u, 1799u}) EXPECT_EQ(lid.rows[7][k], 0.0) << lid.gamma_grid[k];
    // Index 3400 is 170° = 90° + 8 × 10°, that is up[8].
    EXPECT_NEAR(lid.rows[7][3400], row[8], 1e-9);                       // γ 170 on a sample
    EXPECT_NEAR(lid.rows[7][3500], (row[8] + row[9]) / 2, 1e-9);        // γ 175 between two
    // A plane that starts above 0 elsewhere is still refused.
    const auto late = steps(2.5, 90, 2.5);
    std::vector<double> late_row(late.size(), 1.0);
    // Only a start at exactly 90° is taken as an upper half; a start at 2.5° throws out_of_range.
    EXPECT_THROW(regrid_distribution(c, late, {late_row, late_row}), std::out_of_range);
}

TEST(LidRegrid, CurvesThatCannotBeRegriddedAreRefused) {
    const auto late = steps(2.5, 90, 2.5);
    const auto short_plane = steps(0, 87.5, 2.5);
    const auto c_part = steps(0, 345, 15);
    // A late start, an end before 90°, and C angles that stop at 345° cannot cover their grids, so
    // they throw out_of_range.
    EXPECT_THROW(slinear_interoplation_0_90(late, values_of(late, cosine_law)), std::out_of_range);
    EXPECT_THROW(slinear_interoplation_0_90(short_plane, values_of(short_plane, cosine_law)), std::out_of_range);
    EXPECT_THROW(slinear_interoplation_0_360(c_part, values_of(c_part, cosine_law)), std::out_of_range);
    const std::vector<double> two = {0, 90}, one_value = {1};
    // Fewer values than angles throws invalid_argument; extra values are allowed, as the
    // repeated-angles test shows.
    EXPECT_THROW(slinear_interoplation_0_90(two, one_value), std::invalid_argument);
    EXPECT_THROW(slinear_interoplation_0_360(two, one_value), std::invalid_argument);
    const std::vector<double> same = {0, 0, 0}, three = {1, 2, 3};
    // Equal angles count once, leaving a single angle and nothing to interpolate between.
    EXPECT_THROW(slinear_interoplation_0_90_step(same, three), std::invalid_argument);
    // A value string that is not a number is refused as invalid_argument.
    EXPECT_THROW(slinear_interoplation_0_90(two, std::vector<std::string>{"1", "x"}), std::invalid_argument);
}

TEST(LidRegrid, StepGridEndsExactlyAt90) {
    struct Case {
        double step;
        std::size_t points;
    };
    const auto angles = steps(0, 90, 2.5);
    const auto values = values_of(angles, cosine_law);
    for (const Case c :
         {Case{0.05, 1801}, Case{2.5, 37}, Case{0.1, 901}, Case{0.3, 301}, Case{0.15, 601}, Case{15, 7}, Case{90, 2}}) {
        const Regridded r = slinear_interoplation_0_90_step(angles, values, c.step);
        EXPECT_EQ(r.grid.size(), c.points) << c.step;
        // The last point is exactly 90.0 and carries the last sample's value unchanged.
        EXPECT_EQ(r.grid.back(), 90.0) << c.step;
        EXPECT_EQ(r.values.back(), values.back()) << c.step;
    }
    // Refused steps: 0.7 and 7 do not divide 90, 0 and -1 are not positive, and 100 exceeds the
    // range.
    for (double bad : {0.7, 7.0, 0.0, -1.0, 100.0}) {
        try {
            slinear_interoplation_0_90_step(angles, values, bad);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("γ step"), std::string::npos);
        }
    }
}

TEST(LidRegrid, StepAddsMissingEndsAlongTheCurve) {
    // Starts at 2.5°: 0° lies on the line through the first two samples.
    const std::vector<double> late = {2.5, 5, 90}, late_v = {10, 20, 0};
    // The slope through (2.5, 10) and (5, 20) is 4 per degree, so the curve extended back to 0°
    // gives 0.
    const Regridded a = slinear_interoplation_0_90_step(late, late_v, 2.5);
    EXPECT_EQ(a.grid.size(), 37u);
    EXPECT_DOUBLE_EQ(a.values[0], 0.0);
    // Reaches 180° without a sample at 90°: 90° is read off the curve, the grid still ends there.
    const std::vector<double> wide = {0, 60, 120, 180}, wide_v = {100, 40, 10, 0};
    // 90° lies halfway between (60, 40) and (120, 10), giving 25.
    const Regridded b = slinear_interoplation_0_90_step(wide, wide_v, 10);
    EXPECT_EQ(b.grid.back(), 90.0);
    EXPECT_DOUBLE_EQ(b.values.back(), 25.0);
    // Ends before 90°: continued along its last segment.
    const std::vector<double> early = {0, 40, 80}, early_v = {100, 60, 20};
    // The last segment falls 1 per degree from (40, 60) to (80, 20), so at 90° it reads 10.
    EXPECT_DOUBLE_EQ(slinear_interoplation_0_90_step(early, early_v, 10).values.back(), 10.0);
}

TEST(LidRegrid, ColumnOntoTheTwoDegreeCGrid) {
    // C angles from 0 to 360 in 15° steps give 25 samples, with value i² at index i.
    const auto c = steps(0, 360, 15);
    std::vector<double> v;
    for (std::size_t i = 0; i < c.size(); ++i) v.push_back(static_cast<double>(i * i));
    const Regridded r = slinear_interoplation_0_360(c, v);
    ASSERT_EQ(r.grid.size(), 180u);
    // 360° is left off, because it is the same direction as 0°.
    EXPECT_EQ(r.grid.back(), 358.0);
    EXPECT_EQ(r.values[0], 0.0);
    EXPECT_DOUBLE_EQ(r.values[179], v[23] + (v[24] - v[23]) * 13.0 / 15.0);  // 358° between 345° and 360°
    // Given out of order and with a repeated angle: sorted, the first of the repeats on the grid point.
    const std::vector<double> c2 = {360, 0, 180, 180}, v2 = {0, 360, 180, 999};
    const Regridded s = slinear_interoplation_0_360(c2, v2);
    EXPECT_EQ(s.values[90], 180.0);
    // Index 45 is 90°, halfway between 0° (360) and 180° (180), giving 270.
    EXPECT_DOUBLE_EQ(s.values[45], 270.0);
}

TEST(LidRegrid, WholeDistributionMatchesThePerCurveOperations) {
    const auto c = steps(0, 360, 30);
    const auto gamma = steps(0, 180, 10);
    std::vector<std::vector<double>> rows;
    for (double ci : c) {
        std::vector<double> row;
        // Each plane is scaled by its C angle. The +3 applies only up to 90°, so the curve jumps
        // between 90° and 100°.
        for (double g : gamma) row.push_back(cosine_law(g) * (1 + ci / 720) + (g > 90 ? 0 : 3));
        rows.push_back(row);
    }
    const RegriddedLid lid = regrid_distribution(c, gamma, rows);
    ASSERT_EQ(lid.rows.size(), 180u);
    ASSERT_EQ(lid.gamma_grid.size(), 3600u);
    std::vector<std::vector<double>> planes;
    // Reference result: each plane is regridded along γ, and then each chosen γ index is regridded
    // along C. ASSERT_EQ demands bit-equal results, so the arithmetic must match exactly.
    for (const auto& row : rows) planes.push_back(slinear_interoplation_0_90(gamma, row).values);
    for (std::size_t k : {0u, 1u, 777u, 1800u, 3599u}) {
        std::vector<double> column;
        for (const auto& p : planes) column.push_back(p[k]);
        const auto expected = slinear_interoplation_0_360(c, column).values;
        for (std::size_t ci = 0; ci < 180; ++ci) ASSERT_EQ(lid.rows[ci][k], expected[ci]) << k << " " << ci;
    }
}

TEST(LidRegrid, RegridderKeepsNothingFromOneTableToTheNext) {
    // C angles 30° apart, so most output planes lie between two input planes and reuse the
    // working rows of the plane before.
    const auto c = steps(0, 360, 30);
    const auto gamma = steps(0, 180, 10);
    auto table = [&](double scale) {
        std::vector<std::vector<double>> rows;
        for (double ci : c) {
            std::vector<double> row;
            for (double g : gamma) row.push_back(scale * cosine_law(g) * (1 + ci / 360) + g);
            rows.push_back(row);
        }
        return rows;
    };
    // Scale -3 makes b negative everywhere a is positive, so any value left over from one table
    // would show in the next.
    const auto a = table(1), b = table(-3);
    LidRegridder regridder(c, gamma);
    const RowTable first = regridder.regrid(a);
    const RowTable second = regridder.regrid(b);
    // Regridding a again must match the first result, even after b went through the same
    // regridder.
    const RowTable again = regridder.regrid(a);
    for (const auto& [got, rows] : {std::pair{&first, &a}, std::pair{&second, &b}, std::pair{&again, &a}}) {
        const RegriddedLid alone = regrid_distribution(c, gamma, *rows);
        ASSERT_EQ(got->size(), alone.rows.size());
        ASSERT_EQ(got->columns(), alone.gamma_grid.size());
        for (std::size_t r = 0; r < got->size(); ++r) ASSERT_TRUE(std::ranges::equal((*got)[r], alone.rows[r])) << r;
    }
    EXPECT_EQ(regridder.c_grid().size(), 180u);
    // One plane fewer than the C angles the regridder was built for.
    EXPECT_THROW(regridder.regrid(std::vector<std::vector<double>>(a.begin(), a.end() - 1)), std::invalid_argument);
}

TEST(LidRegrid, RowTableReadsItsRowsAndSharesThemWithItsCopies) {
    EXPECT_TRUE(RowTable().empty());
    // Zero rows gives an empty table even with 5 columns, and the fill callback still receives a
    // span of 0 values.
    EXPECT_TRUE(RowTable::filled(0, 5, [](std::span<double>) {}).empty());
    // A few values, and more than a large page of them (kept apart).
    for (const auto& [rows, columns] : {std::pair<std::size_t, std::size_t>{3, 2}, {200, 3600}}) {
        // filled hands one contiguous span of rows × columns values to the callback, which fills
        // it in row-major order.
        const RowTable t = RowTable::filled(rows, columns, [&](std::span<double> v) {
            ASSERT_EQ(v.size(), rows * columns);
            for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i);
        });
        ASSERT_EQ(t.size(), rows);
        ASSERT_EQ(t.columns(), columns);
        EXPECT_EQ(t[rows - 1].size(), columns);
        // In row-major order, row 1 starts at flat index columns.
        EXPECT_EQ(t[1][0], static_cast<double>(columns));
        EXPECT_EQ(t[rows - 1][columns - 1], static_cast<double>(rows * columns - 1));
        const RowTable copy = t;
        // A copy shares its values rather than holding its own: its rows point at the same memory.
        EXPECT_TRUE(copy.shares_values_with(t));
        EXPECT_EQ(copy[rows - 1].data(), t[rows - 1].data());
        EXPECT_FALSE(copy.shares_values_with(RowTable()));
    }
}
