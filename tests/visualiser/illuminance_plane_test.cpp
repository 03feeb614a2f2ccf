#include "visualiser/illuminance_plane.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "visualiser/lid_loading.hpp"
#include "visualiser/report_generator.hpp"

using namespace q58::visualiser;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A completed distribution (C 0..360 every 30°, γ 0..90 every degree) of intensity I(C, γ).
DistributionUpdate distribution(const std::function<double(double, double)>& I,
                                std::optional<TristimulusRows> xyz = std::nullopt) {
    std::vector<double> c, g;
    for (int k = 0; k <= 12; ++k) c.push_back(30.0 * k);
    for (int k = 0; k <= 90; ++k) g.push_back(k);
    std::vector<std::vector<double>> rows;
    for (double cc : c) {
        auto& row = rows.emplace_back();
        for (double gg : g) row.push_back(I(cc, gg));
    }
    return prepare_distribution_update(c, g, rows, std::move(xyz));
}

const IlluminanceCell& cell_at(const raport_generator& p, double x, double y) {
    for (const auto& cell : p.tablica_wsp_siatki_pomieszczenia)
        if (std::fabs(cell.x - x) < 1e-9 && std::fabs(cell.y - y) < 1e-9) return cell;
    throw std::out_of_range("no cell there");
}

}  // namespace

TEST(IlluminancePlane, LayoutOfThePlane) {
    struct Case {
        double W, H;
        double step;
        int columns, rows;
    } cases[] = {
        {4, 3, 0.05, 80, 60},           // the default plane
        {4.1, 3, 0.05, 81, 60},         // 4.1 / 0.05 is 81.999…
        {0.3, 3, 0.05, 5, 60},
        {0.04, 3, 0.05, 0, 60},         // shorter than a step: no cells
        {10, 5, 10.0 / 120, 120, 60},
        {100, 100, 100.0 / 120, 120, 120},
    };
    for (const auto& c : cases) {
        const PlaneLayout l = plane_layout(c.W, c.H, 5);
        EXPECT_DOUBLE_EQ(l.step, c.step) << c.W;
        EXPECT_EQ(l.columns, c.columns) << c.W;
        EXPECT_EQ(l.rows, c.rows) << c.W;
        EXPECT_EQ(plane_cells(l).size(), std::size_t(c.columns) * std::size_t(c.rows));
    }
    const PlaneLayout l = plane_layout(4, 3, 5);
    EXPECT_EQ(l.luminaire, (std::array<double, 3>{2, 1.5, 5}));
    const IlluminanceGrid g = plane_cells(l);
    // Column by column, y ascending; centres rounded to hundredths, ties to even.
    const double xs[] = {0.03, 0.08, 0.12, 0.18, 0.23};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g[std::size_t(i) * 60].x, xs[i]);
    EXPECT_EQ(g[1].y, 0.08);
    EXPECT_EQ(g[1].x, 0.03);
}

TEST(IlluminancePlane, AzimuthAndNearestRows) {
    struct Case {
        double x, y, C;
    } cases[] = {{3, 1.5, 0}, {1, 1.5, 180}, {2, 2.5, 90}, {2, 0.5, 270}, {2, 1.5, 0}, {3, 2.5, 45}, {3, 0.5, 315}};
    for (const auto& c : cases) EXPECT_NEAR(punkt_na_kat({c.x, c.y}, {2, 1.5}), c.C, 1e-12) << c.x << " " << c.y;

    std::vector<double> c_grid;
    for (int k = 0; k < 180; ++k) c_grid.push_back(2.0 * k);
    EXPECT_EQ(nearest_c_index(c_grid, 1.0), 0u);     // halfway: the lower row
    EXPECT_EQ(nearest_c_index(c_grid, 3.0), 1u);
    EXPECT_EQ(nearest_c_index(c_grid, 358.9), 179u);
    EXPECT_EQ(nearest_c_index(c_grid, 359.5), 0u);   // nearer 0° than 358° across the seam
    EXPECT_EQ(nearest_c_index(c_grid, 359.0), 0u);   // halfway across the seam: the lower position
    const std::vector<double> g = {0, 0.05, 0.1, 0.15};
    EXPECT_EQ(nearest_index(g, 0.125), 2u);
    EXPECT_EQ(nearest_index(g, 0.13), 3u);
    EXPECT_EQ(nearest_index(g, 50), 3u);  // beyond the last γ: the last column
}

TEST(IlluminancePlane, IlluminanceOfIsotropicAndLambertianSources) {
    raport_generator p;
    p.caculate_E_bezposrednie();
    for (const auto& cell : p.tablica_wsp_siatki_pomieszczenia) ASSERT_EQ(cell.E, 0);  // nothing loaded

    p.replace_distribution(distribution([](double, double) { return 1000.0; }).distribution);
    p.caculate_E_bezposrednie();
    EXPECT_EQ(p.tablica_wsp_siatki_pomieszczenia.size(), 80u * 60u);
    EXPECT_NEAR(cell_at(p, 1.98, 1.48).E, 39.998, 0.0005);
    EXPECT_NEAR(cell_at(p, 0.03, 0.03).E, 28.910, 0.0005);
    EXPECT_NEAR(cell_at(p, 3.98, 2.98).E, 28.814, 0.0005);
    EXPECT_EQ(cell_at(p, 1.98, 1.48).cx, 0);  // no tristimulus rows: no chromaticity
    EXPECT_EQ(cell_at(p, 1.98, 1.48).CCT, 0);

    p.replace_distribution(distribution([](double, double g) { return 1000.0 * std::cos(g * kPi / 180); }).distribution);
    p.caculate_E_bezposrednie();
    EXPECT_NEAR(cell_at(p, 0.03, 0.03).E, 25.94, 0.02);

    // A bigger plane closer up: 120 × 120 cells, still symmetric about the foot point.
    p.plane_W = p.plane_H = 100;
    p.plane_distance = 2;
    const IlluminanceGrid& g = p.caculate_E_bezposrednie();
    EXPECT_EQ(g.size(), 120u * 120u);
    EXPECT_EQ(p.grid_columns(), 120);
}

TEST(IlluminancePlane, ColourOfTheLightOnTheCells) {
    struct Case {
        double E, X, Y, Z;
        bool coloured;
    } cases[] = {
        {1.0, 1, 1, 1, false},    // exactly 1 lx: none
        {1.01, 1, 1, 1, true},
        {50, 0, 0, 0, false},     // no tristimulus values
    };
    for (const auto& c : cases) {
        const CellColour col = cell_colour(c.E, c.X, c.Y, c.Z);
        EXPECT_EQ(col.x != 0, c.coloured) << c.E;
        if (c.coloured) {
            EXPECT_NEAR(col.x, 1.0 / 3, 1e-12);
            EXPECT_NEAR(col.CCT, 5462.6, 0.1);  // equal-energy white
        }
    }
    // Far blue: the formula gives more than 15000 K; far red: below 0 K. Both are stored as 0.
    EXPECT_EQ(cell_colour(10, 0.2, 0.19, 0.61).CCT, 0);
    EXPECT_EQ(cell_colour(10, 0.6, 0.19, 0.21).CCT, 0);
    EXPECT_NEAR(cell_colour(10, 0.6, 0.19, 0.21).x, 0.6, 1e-12);

    // Through the plane: a warm-white distribution colours the lit cells.
    TristimulusRows xyz;
    for (int k = 0; k <= 12; ++k) {
        xyz.X.emplace_back(91, 1.0985);
        xyz.Y.emplace_back(91, 1.0);
        xyz.Z.emplace_back(91, 0.3558);
    }
    raport_generator p;
    p.replace_distribution(distribution([](double, double) { return 1000.0; }, xyz).distribution);
    p.caculate_E_bezposrednie();
    const IlluminanceCell& c = cell_at(p, 1.98, 1.48);
    EXPECT_NEAR(c.cx, 1.0985 / 2.4543, 1e-9);
    EXPECT_NEAR(c.CCT, 2863.8, 0.1);
}

TEST(IlluminancePlane, EntriesAcceptOnlyValuesInTheirRange) {
    struct Case {
        const char* text;
        PlaneEntry which;
        bool accepted;
    } cases[] = {
        {"100", PlaneEntry::W, true},   {"100.5", PlaneEntry::W, false}, {"0", PlaneEntry::W, false},
        {"-1", PlaneEntry::H, false},   {"4,5", PlaneEntry::W, false},   {"", PlaneEntry::H, false},
        {"999.9", PlaneEntry::Z, true}, {"1000", PlaneEntry::Z, false},  {"nan", PlaneEntry::Z, false},
        {"4.1", PlaneEntry::W, true},   {"0.01", PlaneEntry::H, true},
    };
    for (const auto& c : cases) EXPECT_EQ(plane_entry_value(c.text, c.which).has_value(), c.accepted) << c.text;

    EXPECT_EQ(raport_generator::plane_value_text(5, false), "5");
    EXPECT_EQ(raport_generator::plane_value_text(5, true), "5.0");
    EXPECT_EQ(raport_generator::plane_value_text(4.1, true), "4.1");
}

TEST(IlluminancePlane, UnknownChartNamesFallBack) {
    EXPECT_EQ(plane_quantity("Type of data").quantity, PlaneQuantity::E);
    EXPECT_EQ(plane_quantity("Type of data").title, "Illuminance spot Distribution E [lx]");
    EXPECT_EQ(plane_quantity("Y").title, "\nIlluminance spot Distribution E [lx]");
    EXPECT_EQ(plane_quantity("CCT").title_spot, "");
    EXPECT_EQ(plane_chart_kind("Type of plot", true), PlaneChartKind::contour_3d);
    EXPECT_EQ(plane_chart_kind("Spot", false), PlaneChartKind::contour_3d);
    EXPECT_EQ(plane_chart_kind("Spot", true), PlaneChartKind::spot);
}

// The chart of a colour quantity: a 3000 K spot whose directions differ in x and y by 1e-4 (the
// noise of good readings) is a flat field at its mean, not a 2 K span stretched over the colour
// map; a field that differs by more than a measurement resolves keeps its cells; cells without
// colour (the dark outside the spot, 0 in the cells) are left out of x, y and CCT, never 0 K.
TEST(IlluminancePlane, ColourChartsShowWhatTheMeasurementResolves) {
    // x, y of a black body of 3000 K and a colour shifted off it by `dx` towards the red.
    const auto xyz_rows = [](double dx_per_10_degrees) {
        TristimulusRows xyz;
        for (int k = 0; k <= 12; ++k) {
            auto& X = xyz.X.emplace_back();
            auto& Y = xyz.Y.emplace_back();
            auto& Z = xyz.Z.emplace_back();
            for (int g = 0; g <= 90; ++g) {
                // The light of the spot within 40°, dark beyond (no colour: 0 in every set).
                const bool lit = g <= 40;
                const double x = 0.4369 + dx_per_10_degrees * g / 10.0, y = 0.4041;
                X.push_back(lit ? x / y : 0.0);
                Y.push_back(lit ? 1.0 : 0.0);
                Z.push_back(lit ? (1 - x - y) / y : 0.0);
            }
        }
        return xyz;
    };
    raport_generator p;
    p.plane_W = p.plane_H = 20;  // reaches beyond the spot's 40°
    p.plane_distance = 5;
    for (const double step : {0.00003, 0.003}) {
        SCOPED_TRACE("x changing " + std::to_string(step) + " every 10°");
        p.replace_distribution(distribution([](double, double) { return 1000.0; }, xyz_rows(step)).distribution);
        const IlluminanceGrid& g = p.caculate_E_bezposrednie();
        const PlaneSeries cct = plane_series(g, PlaneQuantity::CCT), x = plane_series(g, PlaneQuantity::x);
        double lo = 1e9, hi = 0;
        std::size_t left_out = 0;
        for (std::size_t i = 0; i < g.size(); ++i) {
            if (g[i].cx == 0) {
                EXPECT_TRUE(std::isnan(cct.values[i]) && std::isnan(x.values[i])) << "a cell without colour";
                ++left_out;
                continue;
            }
            lo = std::min(lo, cct.values[i]);
            hi = std::max(hi, cct.values[i]);
        }
        EXPECT_GT(left_out, 0u);
        if (step < 0.001) {
            EXPECT_EQ(lo, hi) << "a flat field";
            // The plane's CCT is the fast estimate's: 3010.3 K for a black body of 3000 K (the
            // field's mean a little lower, its x a little higher).
            EXPECT_NEAR(lo, 3009, 1.5);
        } else {
            EXPECT_GT(hi - lo, 100.0) << "a field that changes keeps its cells";
        }
    }
    // Illuminance is never flattened, and 0 lx is a value.
    const PlaneSeries e = plane_series(p.caculate_E_bezposrednie(), PlaneQuantity::E);
    for (const double v : e.values) EXPECT_TRUE(std::isfinite(v));
    // At 3000 K, 0.002 in x and y together is 50 K.
    EXPECT_NEAR(colour_field_resolution(PlaneQuantity::CCT, 0.4369, 0.4041), 50, 2);
    EXPECT_EQ(colour_field_resolution(PlaneQuantity::E, 0.4369, 0.4041), 0.0);
}
