// The LID report's heavy parts: its charts at 1200 dpi (painted, cut, written as PNG) and the DOCX
// of a 73-plane distribution (C every 5°, γ every 1°) with every block and table. The full report
// with the template, the builder and the PDF conversion is measured by reports_full_bench.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "reports/docx/docx_document.hpp"
#include "reports/lid_charts.hpp"
#include "reports/lid_photometry.hpp"
#include "reports/lid_tables.hpp"
#include "reports/ui/report_charts.hpp"

namespace fs = std::filesystem;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "reports_bench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication a(argc, argv);
    return a;
}

q58::reports::LidTable distribution_73() {
    q58::reports::LidTable t;
    for (int c = 0; c <= 360; c += 5) t.c_angles.push_back(c);
    for (int g = 0; g <= 180; ++g) t.gamma_angles.push_back(g);
    for (double g : t.gamma_angles) {
        std::vector<double> row;
        for (double c : t.c_angles) {
            const double cg = std::cos(g * std::numbers::pi / 180);
            row.push_back(g <= 90 ? 2500 * std::pow(cg, 3) * (1 + 0.1 * std::cos(c * std::numbers::pi / 90)) : 0.0);
        }
        t.rows.push_back(row);
    }
    for (const auto& r : t.rows)
        for (double v : r) t.i_max = std::max(t.i_max, v);
    return t;
}

fs::path scratch() {
    const fs::path p = fs::temp_directory_path() / "q58_reports_bench";
    fs::create_directories(p);
    return p;
}

void BM_ReportCharts1200dpi(benchmark::State& state) {
    app();
    const auto t = distribution_73();
    const auto pv = q58::reports::photometric_values(t, 10);
    const auto curves = *q58::reports::chart_curves(t, pv.gamma_max);
    q58::reports::ui::ReportChartRenderer renderer;
    for (auto _ : state) benchmark::DoNotOptimize(renderer.render(curves, scratch()));
}
BENCHMARK(BM_ReportCharts1200dpi)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReportDocxTablesAndSave(benchmark::State& state) {
    app();
    const auto t = distribution_73();
    for (auto _ : state) {
        const auto pv = q58::reports::photometric_values(t, 10);
        q58::reports::docx::Document doc;
        q58::reports::distance_table(doc, pv.at_distance, 3000);
        q58::reports::flux_table(doc, *pv.total_flux, *pv.beam_flux, *pv.field_flux);
        for (int first = 0, k = 0; first < t.planes(); first += 4, ++k)
            q58::reports::tabela_LID(doc, t, first, t.planes(), "akapit_" + std::to_string(11 + k) + "0");
        doc.save(scratch() / "tables.docx");
    }
}
BENCHMARK(BM_ReportDocxTablesAndSave)->Unit(benchmark::kMillisecond);

}  // namespace
