// The Spot tab's charts of the default plane (4 m × 3 m at 0.05 m cells, 80 × 60 cells, the
// luminaire 5 m above its middle): each chart built and rendered once at its own size.
// Goal: every chart under 100 ms, the spot images under 30 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cmath>
#include <functional>

#include "foundations/ui/charts/illuminance_charts.hpp"

namespace {

namespace fui = q58::foundations::ui;

// Sample grid of the plane: x, y and e run in step, one entry per cell, i-major (all 60 y values
// for each of the 80 x values), 4800 entries in all.
struct DefaultPlane {
    std::vector<double> x, y, e;
    DefaultPlane() {
        constexpr double step = 0.05, w = 4, h = 3, z = 5;
        for (int i = 0; i < 80; ++i)
            for (int j = 0; j < 60; ++j) {
                // Cell centres: cell i = 0 sits at 0.025 m and cell 79 at 3.975 m, so the grid
                // covers 0 to 4 m by 0 to 3 m, and subtracting w/2 and h/2 puts the luminaire's
                // foot at the middle.
                const double cx = i * step + step / 2, cy = j * step + step / 2;
                const double dx = cx - w / 2, dy = cy - h / 2;
                const double d = std::sqrt(dx * dx + dy * dy + z * z);
                // Cosine of the angle from the vertical to the cell; directly below the middle (dx
                // = dy = 0) d is 5 and cos_g is 1.
                const double cos_g = z / d;
                // A wide beam, a little stronger towards +x.
                const double intensity = 1000 * std::pow(cos_g, 3) * (1 + 0.1 * dx);
                x.push_back(cx);
                y.push_back(cy);
                // Illuminance by the inverse-square cosine law; at the middle, intensity 1000 · 1
                // / 25 gives 40.
                e.push_back(intensity * cos_g / (d * d));
            }
    }
};

// Built once on first use and shared by every benchmark, so the grid's construction stays out of
// the timed loops.
const DefaultPlane& default_plane() {
    static const DefaultPlane p;
    return p;
}

// Each pass builds a fresh chart and renders its figure, so construction and rendering are timed
// together; DoNotOptimize on the pixel data keeps the render from being dropped.
void run_chart(benchmark::State& st, const std::function<fui::IlluminanceChart()>& build) {
    for (auto _ : st) {
        fui::IlluminanceChart chart = build();
        const QImage image = chart.figure->render();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_spot_jet(benchmark::State& st) {
    const auto& p = default_plane();
    run_chart(st, [&] { return fui::visualize_spot("E", "E [lx]", p.x, p.y, p.e, 15, "black", 100, "jet"); });
    st.SetLabel("goal: under 30 ms");
}
BENCHMARK(BM_spot_jet)->Unit(benchmark::kMillisecond);

// Differs from BM_spot_jet only in the colour map name passed last.
void BM_spot_grey(benchmark::State& st) {
    const auto& p = default_plane();
    run_chart(st, [&] { return fui::visualize_spot("E", "E [lx]", p.x, p.y, p.e, 15, "black", 100, "gray"); });
    st.SetLabel("goal: under 30 ms");
}
BENCHMARK(BM_spot_grey)->Unit(benchmark::kMillisecond);

void BM_filled_contours(benchmark::State& st) {
    const auto& p = default_plane();
    run_chart(st, [&] { return fui::izoline_malowane("E", p.x, p.y, p.e, 15); });
    st.SetLabel("goal: under 100 ms");
}
BENCHMARK(BM_filled_contours)->Unit(benchmark::kMillisecond);

void BM_contour_lines(benchmark::State& st) {
    const auto& p = default_plane();
    run_chart(st, [&] { return fui::same_izolinie("E", p.x, p.y, p.e, "black", 15); });
    st.SetLabel("goal: under 100 ms");
}
BENCHMARK(BM_contour_lines)->Unit(benchmark::kMillisecond);

void BM_contour_3d(benchmark::State& st) {
    const auto& p = default_plane();
    run_chart(st, [&] { return fui::plot_3d_contour("E", "E [lx]", p.x, p.y, p.e); });
    st.SetLabel("goal: under 100 ms");
}
BENCHMARK(BM_contour_3d)->Unit(benchmark::kMillisecond);

void BM_surface_3d(benchmark::State& st) {
    const auto& p = default_plane();
    run_chart(st, [&] { return fui::plot_3d_surface("E", "E [lx]", p.x, p.y, p.e, 15, "white"); });
    st.SetLabel("goal: under 100 ms");
}
BENCHMARK(BM_surface_3d)->Unit(benchmark::kMillisecond);

}  // namespace
