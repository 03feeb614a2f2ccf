// 14,400 scattered points (a 120 × 120 plane) onto the 300 × 300 chart grid, triangulation included;
// the general triangulation alone at three sizes.
#include <benchmark/benchmark.h>

#include <cmath>

#include "foundations/numerics/contours.hpp"
#include "foundations/numerics/delaunay_sweep.hpp"
#include "foundations/numerics/scattered_grid.hpp"

using namespace q58::foundations;

namespace {
struct Plane {
    std::vector<double> x, y, z;
    Plane() {
        for (int i = 0; i < 120; ++i)
            for (int j = 0; j < 120; ++j) {
                double px = -3 + 6.0 * i / 119, py = -3 + 6.0 * j / 119;
                x.push_back(px);
                y.push_back(py);
                z.push_back(500 / std::pow(1 + (px * px + py * py) / 4, 1.5));
            }
    }
};
const Plane& plane() {
    static Plane p;
    return p;
}
}  // namespace

static void BM_grid_linear(benchmark::State& state) {
    const auto& p = plane();
    for (auto _ : state) benchmark::DoNotOptimize(interpolate_to_grid(p.x, p.y, p.z, Interpolation::Linear));
}
BENCHMARK(BM_grid_linear)->Unit(benchmark::kMillisecond);

static void BM_grid_clough_tocher(benchmark::State& state) {
    const auto& p = plane();
    for (auto _ : state) benchmark::DoNotOptimize(interpolate_to_grid(p.x, p.y, p.z, Interpolation::CloughTocher));
}
BENCHMARK(BM_grid_clough_tocher)->Unit(benchmark::kMillisecond);

static void BM_contours_15_levels(benchmark::State& state) {
    const auto& p = plane();
    auto g = interpolate_to_grid(p.x, p.y, p.z, Interpolation::Linear);
    for (auto _ : state)
        for (double level : line_levels(g, 15)) benchmark::DoNotOptimize(contour_lines(g, level));
}
BENCHMARK(BM_contours_15_levels)->Unit(benchmark::kMillisecond);

static void BM_triangulation_only(benchmark::State& state) {
    const auto& p = plane();
    for (auto _ : state) benchmark::DoNotOptimize(Triangulation(p.x, p.y));
}
BENCHMARK(BM_triangulation_only)->Unit(benchmark::kMillisecond);

// The same number of points without a lattice: the general triangulation path.
namespace {
struct Scattered {
    std::vector<double> x, y, z;
    Scattered() {
        unsigned s = 12345;
        auto next = [&] {
            s = s * 1103515245u + 12345u;
            return (s >> 8) / double(1u << 24);
        };
        for (int i = 0; i < 14400; ++i) {
            x.push_back(6 * next() - 3);
            y.push_back(6 * next() - 3);
            z.push_back(x.back() * y.back());
        }
    }
};
const Scattered& scattered() {
    static Scattered p;
    return p;
}
}  // namespace

static void BM_grid_linear_scattered(benchmark::State& state) {
    const auto& p = scattered();
    for (auto _ : state) benchmark::DoNotOptimize(interpolate_to_grid(p.x, p.y, p.z, Interpolation::Linear));
}
BENCHMARK(BM_grid_linear_scattered)->Unit(benchmark::kMillisecond);

static void BM_grid_clough_tocher_scattered(benchmark::State& state) {
    const auto& p = scattered();
    for (auto _ : state) benchmark::DoNotOptimize(interpolate_to_grid(p.x, p.y, p.z, Interpolation::CloughTocher));
}
BENCHMARK(BM_grid_clough_tocher_scattered)->Unit(benchmark::kMillisecond);

static void BM_triangulation_only_scattered(benchmark::State& state) {
    const auto& p = scattered();
    for (auto _ : state) benchmark::DoNotOptimize(Triangulation(p.x, p.y));
}
BENCHMARK(BM_triangulation_only_scattered)->Unit(benchmark::kMillisecond);

// The general triangulation alone at the plane's size and at 4 and 16 times it: the time should
// grow as n log n (about 4.6 and 20 times the first), and does while the points' working arrays
// stay in the processor's caches. Goal: n log n up to 250,000 points (the complexity fit).
static void BM_sweep_delaunay_scaling(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    std::vector<double> x, y;
    unsigned s = 2024;
    auto next = [&] {
        s = s * 1103515245u + 12345u;
        return (s >> 8) / double(1u << 24);
    };
    for (int i = 0; i < n; ++i) {
        x.push_back(6 * next() - 3);
        y.push_back(6 * next() - 3);
    }
    for (auto _ : state) benchmark::DoNotOptimize(sweep_delaunay(x, y).triangles.data());
    state.SetComplexityN(n);
}
BENCHMARK(BM_sweep_delaunay_scaling)
    ->Arg(14400)
    ->Arg(57600)
    ->Arg(230400)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);
