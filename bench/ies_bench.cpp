// IES parsing and LID re-gridding on a full distribution of 361 C planes × 263 γ angles.
// Goals: parsing the file under 2 ms; re-gridding onto the 0.05° γ and 2° C grids under 20 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.hpp"
#include "foundations/formats/ies_file.hpp"
#include "foundations/numerics/lid_regrid.hpp"

using namespace q58::foundations;

namespace {

LidGrid full_distribution() {
    LidGrid g;
    for (int c = 0; c <= 360; ++c) g.c_angles.push_back(c);
    for (int k = 0; k < 263; ++k) g.gamma_angles.push_back(k * 180.0 / 262);
    for (double c : g.c_angles) {
        std::vector<double> row;
        for (double y : g.gamma_angles) {
            const double r = y * M_PI / 180;
            row.push_back(std::max(0.0, 1234.5678 * std::cos(r) * (1 + 0.2 * std::sin(c * M_PI / 90))) + 0.01 * y);
        }
        g.intensities.push_back(row);
    }
    return g;
}

Lm63Header header() {
    GoniometerRunEntries e;
    e.luminaire_name = "Benchmark luminaire";
    e.distance_m = 10;
    return goniometer_lm63_header(e);
}

void BM_parse_ies_file(benchmark::State& state) {
    // A folder of this run's own: two runs at once must not share (and remove) one file.
    const q58::bench::OwnBenchFolder folder("q58 ies bench");
    const auto path = folder.path / "bench 361x263.ies";
    write_ies_rows(path, lm63_2002_rows(header(), full_distribution()));
    for (auto _ : state) benchmark::DoNotOptimize(read_file(path));
}
BENCHMARK(BM_parse_ies_file)->Unit(benchmark::kMillisecond);

void BM_parse_ies_text(benchmark::State& state) {
    const std::string text = ies_rows_text(lm63_2002_rows(header(), full_distribution()));
    for (auto _ : state) benchmark::DoNotOptimize(read_ies_text(text, "bench.ies"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_parse_ies_text)->Unit(benchmark::kMillisecond);

void BM_regrid_full_distribution(benchmark::State& state) {
    const LidGrid g = full_distribution();
    for (auto _ : state) benchmark::DoNotOptimize(regrid_distribution(g.c_angles, g.gamma_angles, g.intensities));
}
BENCHMARK(BM_regrid_full_distribution)->Unit(benchmark::kMillisecond);

// The same work through the per-curve operations, as a caller without the whole-table helper does it.
void BM_regrid_curve_by_curve(benchmark::State& state) {
    const LidGrid g = full_distribution();
    for (auto _ : state) {
        std::vector<std::vector<double>> planes;
        for (const auto& row : g.intensities) planes.push_back(slinear_interoplation_0_90(g.gamma_angles, row).values);
        std::vector<double> column(planes.size());
        double sum = 0;
        for (std::size_t k = 0; k < planes[0].size(); ++k) {
            for (std::size_t i = 0; i < planes.size(); ++i) column[i] = planes[i][k];
            sum += slinear_interoplation_0_360(g.c_angles, column).values[1];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_regrid_curve_by_curve)->Unit(benchmark::kMillisecond);

}  // namespace
