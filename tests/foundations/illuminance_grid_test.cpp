/*
 * Tests scattered-point interpolation onto a RegularGrid with Interpolation::Linear and
 * Interpolation::CloughTocher over a Delaunay-style Triangulation, then the contour tools that
 * read that grid: isolines, level choice, filled bands, band rasters and label formats. Helper
 * point sets are a square lattice, a seeded random scatter and an in-test generator. max_error
 * measures deviation from the exact field and skips cells left NaN outside the convex hull, so
 * only covered cells count. Refusal of too few or collinear points is checked through
 * TriangulationError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "foundations/numerics/contours.hpp"
#include "foundations/numerics/scattered_grid.hpp"

using namespace q58::foundations;

namespace {

// Parallel coordinate arrays: entry i of x, y and z is one sample.
struct Points {
    std::vector<double> x, y, z;
};

// A regular plane of cells like the visualiser's (cocircular points everywhere).
template <class F>
Points plane(int n, double w, F f) {
    // n × n lattice over [-w/2, w/2] on both axes; n must be at least 2. For n = 25 and w = 4 the
    // step is 4/24 = 1/6.
    Points p;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double x = -w / 2 + w * i / (n - 1), y = -w / 2 + w * j / (n - 1);
            p.x.push_back(x);
            p.y.push_back(y);
            p.z.push_back(f(x, y));
        }
    return p;
}

template <class F>
Points scattered(int n, F f) {
    // The fixed seed keeps the point set, and so the results, the same on every run. Points fall
    // in [-2, 3) on both axes.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-2.0, 3.0);
    Points p;
    for (int i = 0; i < n; ++i) {
        p.x.push_back(u(gen));
        p.y.push_back(u(gen));
        p.z.push_back(f(p.x.back(), p.y.back()));
    }
    return p;
}

template <class F>
double max_error(const RegularGrid& g, F f, std::size_t* filled = nullptr) {
    double err = 0;
    std::size_t count = 0;
    for (std::size_t iy = 0; iy < g.ys.size(); ++iy)
        for (std::size_t ix = 0; ix < g.xs.size(); ++ix) {
            double v = g.value(ix, iy);
            if (std::isnan(v)) continue;
            ++count;
            err = std::max(err, std::abs(v - f(g.xs[ix], g.ys[iy])));
        }
    if (filled) *filled = count;
    return err;
}

std::vector<double> linspace_for_test(double a, double b, int n) {
    std::vector<double> v;
    // The last sample is set to b exactly, so no rounding leaves the grid short of its end.
    for (int i = 0; i < n; ++i) v.push_back(i + 1 == n ? b : a + (b - a) * i / (n - 1));
    return v;
}

}  // namespace

TEST(ScatteredGrid, LinearFieldsAreReproducedByBothMethods) {
    auto f = [](double x, double y) { return 2.5 * x - 3 * y + 5; };
    // Both a random scatter and a lattice. The lattice has many cocircular quadruples, where the
    // triangulation must still choose consistently.
    for (const auto& pts : {scattered(200, f), plane(25, 4.0, f)}) {
        for (auto method : {Interpolation::Linear, Interpolation::CloughTocher}) {
            // 120 is the sample count per axis; at 394, a count of 8 gives 8 × 8 = 64 values.
            auto g = interpolate_to_grid(pts.x, pts.y, pts.z, method, 120);
            std::size_t filled = 0;
            EXPECT_LT(max_error(g, f, &filled), 1e-9);
            EXPECT_GT(filled, 0u);
        }
    }
}

TEST(ScatteredGrid, CloughTocherReproducesAQuadraticOnAPlane) {
    auto f = [](double x, double y) { return x * x + y * y; };
    auto pts = plane(21, 4.0, f);
    auto ct = interpolate_to_grid(pts.x, pts.y, pts.z, Interpolation::CloughTocher);
    EXPECT_LT(max_error(ct, f), 1e-9);
    auto lin = interpolate_to_grid(pts.x, pts.y, pts.z, Interpolation::Linear);
    // The bounds fix the linear method's error between a visible corner cut and a coarse failure.
    // Lattice step 0.2 gives errors of order step²/4 = 0.01.
    EXPECT_GT(max_error(lin, f), 1e-3);  // the linear one cuts the corners
    EXPECT_LT(max_error(lin, f), 0.05);
}

TEST(ScatteredGrid, CloughTocherValuesStayBitForBit) {
    // A field no cubic reproduces, on scattered points: a change in the neighbours the gradients
    // are fitted over, or in the order they are summed in, shows here bit for bit, where the
    // fields reproduced exactly above hide it. Run after a larger set and twice, so that nothing
    // of one call's working arrays leaks into the next.
    std::vector<double> x, y, z;
    // A linear congruential generator inside the test keeps the inputs independent of the
    // library's engines. The top 24 bits of the state are scaled into [0, 1).
    unsigned s = 2024;
    auto next = [&] {
        s = s * 1103515245u + 12345u;
        return (s >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 60; ++i) {
        x.push_back(4 * next() - 2);
        y.push_back(3 * next());
        z.push_back(std::sin(2 * x.back()) * std::exp(-y.back()) + 0.5 * y.back() * y.back());
    }
    constexpr double kBlank = std::numeric_limits<double>::quiet_NaN();
    // clang-format off
    const double expected[64] = {
        kBlank, kBlank, kBlank, kBlank,
        kBlank, kBlank, kBlank, kBlank,
        kBlank, kBlank, -0x1.3764f72f41d87p-1, -0x1.ca62253b0f6fep-4,
        0x1.f09b04b37503bp-2, 0x1.60e5ce9e26807p-1, 0x1.1b9f661d1310ap-2, kBlank,
        kBlank, kBlank, -0x1.f5c4ab44a253fp-5, 0x1.052132ddb49e7p-3,
        0x1.2ed0c89030d57p-1, 0x1.9aa6884dc3a55p-1, 0x1.ea70145b3a8cdp-2, kBlank,
        kBlank, 0x1.6daf06bdd9b73p-1, 0x1.0d78b8e04311ep-1, 0x1.4a47975a34356p-1,
        0x1.ea92504d3e421p-1, 0x1.104a58450e43ap+0, 0x1.c75fdcce4e076p-1, kBlank,
        kBlank, 0x1.5ce961c63793fp+0, 0x1.39a733c9f6223p+0, 0x1.50d78ba931e0fp+0,
        0x1.84a816b6d74c9p+0, 0x1.959431d0fd1c9p+0, 0x1.7f2ac0a195ef6p+0, kBlank,
        kBlank, 0x1.15386d25624a6p+1, 0x1.0a16bbb9b1864p+1, 0x1.124b01f7c9b56p+1,
        0x1.21ab926c51f5p+1, 0x1.28895019977cbp+1, 0x1.1e29f44d090adp+1, kBlank,
        kBlank, 0x1.9299f5903a055p+1, 0x1.8b897723c1115p+1, 0x1.906178f997366p+1,
        0x1.9b6766029bf9ep+1, 0x1.9f0f864fda01p+1, 0x1.989d332347598p+1, kBlank,
        kBlank, kBlank, kBlank, kBlank,
        kBlank, kBlank, kBlank, kBlank};
    // clang-format on
    const Points larger = scattered(700, [](double px, double py) { return px * py; });
    // The result of this larger call is discarded. It only exercises the code before the checked
    // calls.
    interpolate_to_grid(larger.x, larger.y, larger.z, Interpolation::CloughTocher);
    for (int round = 0; round < 2; ++round) {
        const RegularGrid g = interpolate_to_grid(x, y, z, Interpolation::CloughTocher, 8);
        // The 8 × 8 values are stored row by row. The border cells and the corners of the bottom
        // and top rows fall outside the hull and stay NaN.
        ASSERT_EQ(g.values.size(), 64u);
        for (std::size_t i = 0; i < 64; ++i) {
            // NaN never compares equal, so blank cells are checked with isnan. Every other cell
            // must match exactly, not within a tolerance.
            if (std::isnan(expected[i]))
                EXPECT_TRUE(std::isnan(g.values[i])) << i;
            else
                EXPECT_EQ(g.values[i], expected[i]) << i;
        }
    }
}

TEST(ScatteredGrid, GridPointsOutsideTheHullStayBlank) {
    // A triangle: the grid's upper-right half lies outside.
    std::vector<double> x{0, 1, 0}, y{0, 0, 1}, z{1, 2, 3};
    // 11 samples per axis over [0, 1] give a step of 0.1. The field is z = 1 + x + 2y, so at (0.5,
    // 0.5) on the hypotenuse it is 2.5. (0.6, 0.5) has x + y = 1.1 and lies outside.
    auto g = interpolate_to_grid(x, y, z, Interpolation::Linear, 11);
    EXPECT_DOUBLE_EQ(g.value(0, 0), 1);
    EXPECT_DOUBLE_EQ(g.value(10, 0), 2);
    EXPECT_DOUBLE_EQ(g.value(0, 10), 3);
    EXPECT_NEAR(g.value(5, 5), 2.5, 1e-12);  // on the hull's edge
    EXPECT_TRUE(std::isnan(g.value(10, 10)));
    EXPECT_TRUE(std::isnan(g.value(6, 5)));
    // The extremes ignore the NaN cells.
    EXPECT_DOUBLE_EQ(g.max_value(), 3);
    EXPECT_DOUBLE_EQ(g.min_value(), 1);
}

TEST(ScatteredGrid, TooFewOrCollinearPointsAreRefused) {
    std::vector<double> two{0, 1};
    // Two points and four on the line y = 2x both leave no triangle to build.
    EXPECT_THROW(Triangulation(two, two), TriangulationError);
    std::vector<double> x{0, 1, 2, 3}, y{0, 2, 4, 6};
    EXPECT_THROW(Triangulation(x, y), TriangulationError);
    std::vector<double> z{1, 1, 1, 1};
    EXPECT_THROW(interpolate_to_grid(x, y, z, Interpolation::Linear), TriangulationError);
}

TEST(Contours, CirclesOfARadialField) {
    auto f = [](double x, double y) { return x * x + y * y; };
    // Lattice step 0.1. The level r² of z = x² + y² is the circle of radius r, which must come
    // back as one closed polyline.
    auto pts = plane(41, 4.0, f);
    auto g = interpolate_to_grid(pts.x, pts.y, pts.z, Interpolation::CloughTocher);
    for (double r : {0.5, 1.0, 1.5}) {
        auto lines = contour_lines(g, r * r);
        ASSERT_EQ(lines.size(), 1u) << r;
        const auto& line = lines.front();
        EXPECT_NEAR(line.front().x, line.back().x, 1e-12);  // closed
        EXPECT_NEAR(line.front().y, line.back().y, 1e-12);
        for (const auto& p : line) EXPECT_NEAR(std::hypot(p.x, p.y), r, 2e-3) << r;
        // The label point must also lie on the line.
        auto at = label_position(line);
        EXPECT_NEAR(std::hypot(at.x, at.y), r, 2e-3);
    }
}

TEST(Contours, ConstantFieldHasNoIsolines) {
    auto pts = plane(10, 2.0, [](double, double) { return 42.0; });
    auto g = interpolate_to_grid(pts.x, pts.y, pts.z, Interpolation::Linear);
    EXPECT_TRUE(line_levels(g, 15).empty());
    // A zero range yields its single value as the only level, while line_levels finds nothing to
    // draw.
    EXPECT_EQ(contour_levels(42, 42, 15), std::vector<double>{42});
}

TEST(Contours, LevelsAtSimpleSteps) {
    struct Case {
        double lo, hi;
        int count;
        std::vector<double> levels;
    };
    const Case cases[] = {
        {0, 250, 15, {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 260}},
        {0.31, 0.35, 15, {0.31, 0.315, 0.32, 0.325, 0.33, 0.335, 0.34, 0.345, 0.35}},
        {-3, 7, 5, {-4, -2, 0, 2, 4, 6, 8}},
    };
    for (const auto& c : cases) {
        auto got = contour_levels(c.lo, c.hi, c.count);
        ASSERT_EQ(got.size(), c.levels.size()) << c.lo << " " << c.hi;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.levels[i], 1e-12);
    }
}

TEST(Contours, FilledBandsTileTheField) {
    // z = x on the unit square: the band [a, b] covers an area of b - a.
    auto pts = plane(5, 1.0, [](double x, double) { return x + 0.5; });
    auto g = interpolate_to_grid(pts.x, pts.y, pts.z, Interpolation::Linear, 50);
    // Shoelace sum over each polygon. It is positive only for counterclockwise outlines, so the
    // checks also hold the band pieces to that orientation.
    auto area = [](const std::vector<Polyline>& polys) {
        double a = 0;
        for (const auto& p : polys)
            for (std::size_t i = 0; i < p.size(); ++i) {
                const auto& q = p[(i + 1) % p.size()];
                a += (p[i].x * q.y - q.x * p[i].y) / 2;
            }
        return a;
    };
    EXPECT_NEAR(area(filled_band(g, 0.2, 0.45)), 0.25, 1e-12);
    double total = 0;
    auto levels = contour_levels(g.min_value(), g.max_value(), 15);
    // Consecutive bands between the chosen levels must cover the whole square once: total area 1.
    for (std::size_t i = 0; i + 1 < levels.size(); ++i) total += area(filled_band(g, levels[i], levels[i + 1]));
    EXPECT_NEAR(total, 1.0, 1e-12);
}

TEST(Contours, SeveralLevelsInOnePass) {
    // z = x over [0, 4] × [0, 3]: the line of a level L inside the range is the straight line
    // x = L from the bottom edge to the top one; the bands between levels are strips of width
    // b - a and height 3.
    RegularGrid g;
    g.xs = linspace_for_test(0, 4, 41);
    g.ys = linspace_for_test(0, 3, 31);
    // Each row repeats xs, so the value at every grid point equals its x.
    for (std::size_t iy = 0; iy < g.ys.size(); ++iy) g.values.insert(g.values.end(), g.xs.begin(), g.xs.end());
    // Levels in no order, twice the same one, one outside the field and one not a number.
    const std::vector<double> levels{2.25, 0.55, 3.95, 2.25, 7.0, std::numeric_limits<double>::quiet_NaN(), 1.0 / 3};
    const auto lines = contour_lines(g, levels);
    // One result list per requested level, in request order, duplicates included.
    ASSERT_EQ(lines.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // The negated test also sends NaN here, since every comparison with NaN is false.
        if (!(levels[i] > 0 && levels[i] < 4)) {
            EXPECT_TRUE(lines[i].empty()) << levels[i];
            continue;
        }
        ASSERT_EQ(lines[i].size(), 1u) << levels[i];
        const Polyline& line = lines[i].front();
        for (const auto& p : line) EXPECT_NEAR(p.x, levels[i], 1e-12) << levels[i];
        EXPECT_NEAR(std::abs(line.back().y - line.front().y), 3.0, 1e-12) << levels[i];
        // A vertical line at x = L crosses each of the 31 rows once, so it has 31 points.
        EXPECT_EQ(line.size(), g.ys.size()) << levels[i];
    }

    // The bands of one pass: each band's area, and every piece inside its band.
    const std::vector<double> bounds{0, 0.55, 1.0 / 3 + 1, 2.25, 3.95, 4};
    std::vector<double> area(bounds.size() - 1, 0.0);
    const double cell = 0.1 * 0.1;
    visit_filled_bands(
        g, bounds, [&](std::size_t, std::size_t, std::size_t band) { area[band] += cell; },
        [&](const Point2* c, const double* v, std::size_t n, std::size_t band) {
            for (std::size_t k = 0; k < n; ++k) {
                area[band] += (c[k].x * c[(k + 1) % n].y - c[(k + 1) % n].x * c[k].y) / 2;
                EXPECT_NEAR(v[k], c[k].x, 1e-12);  // the value at a corner is the field's
                EXPECT_GE(v[k], bounds[band] - 1e-12);
                EXPECT_LE(v[k], bounds[band + 1] + 1e-12);
            }
        });
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b)
        EXPECT_NEAR(area[b], (bounds[b + 1] - bounds[b]) * 3, 1e-9) << b;
}

TEST(Contours, BandRasterNamesTheBandOfThePieceUnderEachPoint) {
    // Uneven columns and rows, a saddle with a blank corner, and levels inside and across the
    // range: every point of the raster lies in a piece of the band it names (or on its edge),
    // and a point it leaves out lies in no piece at all.
    RegularGrid g;
    g.xs = {-1.0, -0.7, -0.1, 0.2, 0.9, 1.3, 2.0};
    g.ys = {-0.5, 0.1, 0.3, 0.8, 1.6, 2.0};
    for (double y : g.ys)
        for (double x : g.xs) g.values.push_back(x * x - y * y + 0.3 * x * y);
    // The last value of the top row: the corner (2.0, 2.0) becomes NaN.
    g.values[g.xs.size() * (g.ys.size() - 1) + 6] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> levels{-2.5, -1.0, -0.2, 0.0, 0.45, 1.5, 2.0};  // the top cuts the field
    struct Piece {
        std::vector<Point2> corners;
        std::size_t band;
    };
    std::vector<Piece> pieces;
    visit_filled_bands(
        g, levels,
        [&](std::size_t ix, std::size_t iy, std::size_t band) {
            pieces.push_back({{{g.xs[ix], g.ys[iy]},
                               {g.xs[ix + 1], g.ys[iy]},
                               {g.xs[ix + 1], g.ys[iy + 1]},
                               {g.xs[ix], g.ys[iy + 1]}},
                              band});
        },
        [&](const Point2* c, const double*, std::size_t n, std::size_t band) {
            pieces.push_back({std::vector<Point2>(c, c + n), band});
        });
    // Signed distance of p from a convex piece's outline: negative inside.
    auto outside_by = [](const std::vector<Point2>& c, Point2 p) {
        double worst = -std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < c.size(); ++k) {
            const Point2 a = c[k], b = c[(k + 1) % c.size()];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            if (len == 0) continue;
            // The cross product over the edge length is the signed distance to the edge's line.
            // The sign is flipped so that points left of a counterclockwise edge come out
            // negative. The largest over all edges is the distance outside a convex piece.
            worst = std::max(worst, ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / -len);
        }
        return worst;
    };
    // A fine raster, a coarse one and a single pixel, all over the same x [-1, 2] and y [-0.5,
    // 2.0] extent.
    for (auto [width, height] : {std::pair{53, 41}, std::pair{5, 4}, std::pair{1, 1}}) {
        const auto raster = band_raster(g, levels, width, height);
        ASSERT_EQ(raster.size(), std::size_t(width * height));
        int named = 0, blank = 0;
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                // Pixel centres: pixel (i, j) sits at the middle of its cell of the 3 × 2.5
                // extent.
                const Point2 p{-1.0 + (i + 0.5) / width * 3.0, -0.5 + (j + 0.5) / height * 2.5};
                const int band = raster[std::size_t(j * width + i)];
                double nearest = std::numeric_limits<double>::infinity();
                for (const Piece& piece : pieces)
                    if (band < 0 || piece.band == std::size_t(band))
                        nearest = std::min(nearest, outside_by(piece.corners, p));
                if (band >= 0) {
                    ++named;
                    EXPECT_LE(nearest, 1e-9) << "(" << p.x << ", " << p.y << ") is not in band " << band;
                } else {
                    ++blank;
                    EXPECT_GT(nearest, 1e-9) << "(" << p.x << ", " << p.y << ") lies in a piece";
                }
            }
        if (width > 10) {
            EXPECT_GT(named, 1000);
            EXPECT_GT(blank, 20);  // the blank corner's cell and the field above the top level
        }
    }
    // Fewer than two levels or an empty raster give no band.
    for (const auto& few : {std::vector<double>{}, std::vector<double>{0.0}})
        for (std::int16_t b : band_raster(g, few, 4, 3)) EXPECT_EQ(b, -1);
    // A zero-width raster has no pixels.
    EXPECT_TRUE(band_raster(g, levels, 0, 7).empty());
}

TEST(Contours, LabelFormats) {
    struct Case {
        double largest;
        const char* plain;
        const char* format;
        double value;
        const char* text;
    };
    // In these cases a largest value of 10 or below switches to %1.3f, while 10.001 and 250 keep
    // the plain format. printf's rounding gives 2.5 as "2" under %1.0f.
    const Case cases[] = {
        {250, "%1.1f", "%1.1f", 120.0, "120.0"},  {250, "%1.0f", "%1.0f", 120.4, "120"},
        {10, "%1.1f", "%1.3f", 3.14159, "3.142"}, {0.45, "%1.0f", "%1.3f", 0.3127, "0.313"},
        {10.001, "%1.0f", "%1.0f", 2.5, "2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(three_decimal_rule(c.largest, c.plain), c.format);
        EXPECT_EQ(format_value(three_decimal_rule(c.largest, c.plain), c.value), c.text);
    }
    // A conversion that does not format a double is refused.
    EXPECT_THROW(format_value("%s", 1.0), std::invalid_argument);
}
