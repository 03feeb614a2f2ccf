// One full redraw of a channel-2 spectrum offscreen: the computation, the wavelength/value
// table, the results table, the CRI list, the gamut marker, the TM-30 charts and the chart
// itself, rendered. A live frame arrives about every 25 ms; the drawing must stay well below.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>

#include "app/ui/standalone_views.hpp"

namespace {

std::vector<double> led(const std::vector<double>& grid, double scale) {
    std::vector<double> v;
    for (double nm : grid)
        v.push_back(scale * (std::exp(-0.5 * std::pow((nm - 450) / 10, 2)) +
                             0.55 * std::exp(-0.5 * std::pow((nm - 570) / 55, 2))));
    return v;
}

void FullChannel2Redraw(benchmark::State& st) {
    q58::app::ui::StandaloneViews v(std::filesystem::path(Q58_SOURCE_DIR) / "files");
    v.host->show();
    const std::vector<double> a = led(v.grid, 100), b = led(v.grid, 101);
    bool flip = false;
    for (auto _ : st) {
        flip = !flip;
        const auto r = v.drawing->rysuj_channel_2(v.grid, flip ? a : b, true);
        benchmark::DoNotOptimize(r.Y);
        // The queued redraws, as the event loop would run them once the drawing returns.
        v.chart->fig_spec->replot();
        v.colours->gamut.canvas_gamut->replot();
        QApplication::processEvents();
    }
    st.SetLabel("goal: under 20 ms");
}
BENCHMARK(FullChannel2Redraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The live form: results table once and the curve, no table, CRI, marker or TM-30.
void LiveChannel2Redraw(benchmark::State& st) {
    q58::app::ui::StandaloneViews v(std::filesystem::path(Q58_SOURCE_DIR) / "files");
    v.host->show();
    v.state.czy_live = true;
    const std::vector<double> a = led(v.grid, 100);
    for (auto _ : st) {
        const auto r = v.drawing->rysuj_channel_2(v.grid, a, false);
        benchmark::DoNotOptimize(r.Y);
        v.chart->fig_spec->replot();
        QApplication::processEvents();
    }
}
BENCHMARK(LiveChannel2Redraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
