/*
 * Runs sweep_delaunay on point sets built to stress it. It checks that the triangles cover the
 * hull and use every distinct point. It also checks that no point sits inside any triangle's
 * circumcircle. Separate tests show that covers_hull rejects gaps, overlaps and clockwise
 * triangles, and that input with no usable seed triangle yields none.
 */
#include "foundations/numerics/delaunay_sweep.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>

using namespace q58::foundations;

namespace {

struct PointSet {
    std::string name;
    std::vector<double> x{}, y{};
    void add(double px, double py) {
        x.push_back(px);
        y.push_back(py);
    }
};

// Sets that stress the sweep: plain random points, nearly a lattice (almost cocircular
// everywhere), points on a circle, repeated points, many points on the hull's straight edges,
// and coordinates far from the origin.
std::vector<PointSet> point_sets() {
    // A fixed seed makes every set, and so every failure, reproducible.
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<PointSet> sets;
    PointSet random{"random"};
    // 600 points with x in [-2, 2) and y in [0, 3).
    for (int i = 0; i < 600; ++i) random.add(u(gen) * 4 - 2, u(gen) * 3);
    sets.push_back(random);

    PointSet jittered{"jittered lattice"};
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) jittered.add(i * 0.25 + 1e-9 * u(gen), j * 0.25 + 1e-9 * u(gen));
    sets.push_back(jittered);

    PointSet circle{"circle and centre"};
    // 64 points on the unit circle are all exactly cocircular around the added centre.
    for (int k = 0; k < 64; ++k)
        circle.add(std::cos(2 * std::numbers::pi * k / 64), std::sin(2 * std::numbers::pi * k / 64));
    circle.add(0, 0);
    sets.push_back(circle);

    PointSet twice{"every point twice"};
    for (int i = 0; i < 150; ++i) {
        const double px = u(gen), py = u(gen);
        twice.add(px, py);
        twice.add(px, py);
    }
    sets.push_back(twice);

    PointSet square{"square outline and inside"};
    // Each side gets 41 points (k from 0 to 40); corners come twice, e.g. k = 0 adds (0, 0) from
    // both the first and third lines.
    for (int k = 0; k <= 40; ++k) {
        square.add(k / 40.0, 0);
        square.add(k / 40.0, 1);
        square.add(0, k / 40.0);
        square.add(1, k / 40.0);
    }
    for (int i = 0; i < 200; ++i) square.add(u(gen), u(gen));
    sets.push_back(square);

    PointSet far{"far from the origin"};
    // Spread of 1e-3 at magnitude 1e6, so points differ only in their low-order digits.
    for (int i = 0; i < 300; ++i) far.add(1e6 + u(gen) * 1e-3, -2e6 + u(gen) * 1e-3);
    sets.push_back(far);
    return sets;
}

// Twice the signed area; positive counter-clockwise.
double area2(const PointSet& p, int a, int b, int c) {
    // Cross product of b - a and c - a.
    return (p.x[b] - p.x[a]) * (p.y[c] - p.y[a]) - (p.y[b] - p.y[a]) * (p.x[c] - p.x[a]);
}

}  // namespace

TEST(DelaunaySweep, TrianglesCoverTheHullUseEveryPointAndHaveEmptyCircumcircles) {
    for (const auto& p : point_sets()) {
        SCOPED_TRACE(p.name);
        const SweepTriangulation t = sweep_delaunay(p.x, p.y);
        ASSERT_FALSE(t.triangles.empty());
        EXPECT_TRUE(covers_hull(p.x, p.y, t));

        // Every distinct point is a vertex.
        std::set<std::pair<double, double>> distinct, used;
        // Comparing coordinate sets merges repeated points, so one index per position is enough.
        for (std::size_t i = 0; i < p.x.size(); ++i) distinct.emplace(p.x[i], p.y[i]);
        for (const auto& tr : t.triangles)
            for (int v : tr) used.emplace(p.x[v], p.y[v]);
        EXPECT_EQ(used, distinct);

        // No point lies clearly inside a triangle's circumcircle.
        std::size_t violations = 0;
        for (const auto& tr : t.triangles) {
            // Circumcentre relative to the first vertex, which keeps far coordinates exact enough.
            const double ox = p.x[tr[0]], oy = p.y[tr[0]];
            // E.g. b = (1, 0), c = (0, 1) gives d = 2, centre (0.5, 0.5) and r ≈ 0.707 relative to
            // the first vertex.
            const double bx = p.x[tr[1]] - ox, by = p.y[tr[1]] - oy, cx = p.x[tr[2]] - ox, cy = p.y[tr[2]] - oy;
            const double d = 2 * (bx * cy - by * cx);
            const double ux = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / d;
            const double uy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / d;
            const double r = std::hypot(ux, uy);
            for (std::size_t i = 0; i < p.x.size(); ++i)
                if (std::hypot(p.x[i] - ox - ux, p.y[i] - oy - uy) < r * (1 - 1e-6)) ++violations;
        }
        EXPECT_EQ(violations, 0u);
    }
}

TEST(DelaunaySweep, OverlapsAndGapsFailTheCoverCheck) {
    PointSet p{"square"};
    // Unit square corners plus the centre; the expected four triangles all share the centre.
    for (auto [px, py] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}, {0.5, 0.5}}) p.add(px, py);
    SweepTriangulation t = sweep_delaunay(p.x, p.y);
    ASSERT_EQ(t.triangles.size(), 4u);
    ASSERT_TRUE(covers_hull(p.x, p.y, t));
    // Removing a triangle leaves a gap; adding {0, 1, 2} overlaps existing ones; swapping two
    // vertices makes one clockwise.
    SweepTriangulation gap = t;
    gap.triangles.pop_back();
    EXPECT_FALSE(covers_hull(p.x, p.y, gap));
    SweepTriangulation overlap = t;
    overlap.triangles.push_back({0, 1, 2});
    EXPECT_FALSE(covers_hull(p.x, p.y, overlap));
    SweepTriangulation clockwise = t;
    std::swap(clockwise.triangles[0][1], clockwise.triangles[0][2]);
    EXPECT_FALSE(covers_hull(p.x, p.y, clockwise));
    // Triangles come back counter-clockwise, with positive area.
    EXPECT_GT(area2(p, t.triangles[0][0], t.triangles[0][1], t.triangles[0][2]), 0);
}

TEST(DelaunaySweep, NoSeedTriangleGivesNoTriangles) {
    // Points on the line y = 2x + 1 are all collinear.
    const std::vector<double> line_x{0, 1, 2, 3, 4}, line_y{1, 3, 5, 7, 9};
    EXPECT_TRUE(sweep_delaunay(line_x, line_y).triangles.empty());
    // Only two distinct positions, since three points coincide.
    const std::vector<double> same_x{2, 2, 2, 5}, same_y{1, 1, 1, 1};
    EXPECT_TRUE(sweep_delaunay(same_x, same_y).triangles.empty());
    const std::vector<double> two{0, 1};
    // The same vector serves as x and y, giving just two points.
    EXPECT_TRUE(sweep_delaunay(two, two).triangles.empty());
}
