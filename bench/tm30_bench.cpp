// TM-30-18 evaluation of one 401-point spectrum.
#include <benchmark/benchmark.h>

#include "colorimetry/console.hpp"
#include "colorimetry/tables.hpp"
#include "colorimetry/tm30.hpp"

namespace {

using namespace q58::colorimetry;

SPDTable fl2_1nm() {
    SPDTable spd;
    for (int r = 0; r < 80; ++r) {
        const double a = FL1_FL12_380_780_5NM(r, 2), b = FL1_FL12_380_780_5NM(r + 1, 2);
        for (int k = 0; k < 5; ++k) spd.push_back({380.0 + 5 * r + k, a + (b - a) * k / 5.0});
    }
    spd.push_back({780.0, FL1_FL12_380_780_5NM(80, 2)});
    return spd;
}

// Each source takes another reference path: Planck (A), blend (FL2 at 4225 K), daylight (D65).
void run(benchmark::State& state, const SPDTable& spd) {
    const ConsoleSink previous = console_sink();
    set_console_sink(nullptr);
    TM30Result result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluate_TM30(spd, result));
        benchmark::ClobberMemory();
    }
    set_console_sink(previous);
}

void BM_Tm30_IlluminantA(benchmark::State& state) { run(state, spd_from_table(STANDARD_ILLUMINANT_A_380_780_1NM)); }
void BM_Tm30_FL2(benchmark::State& state) { run(state, fl2_1nm()); }
void BM_Tm30_D65(benchmark::State& state) { run(state, spd_from_table(STANDARD_ILLUMINANT_D65_380_780_1NM)); }

BENCHMARK(BM_Tm30_IlluminantA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tm30_FL2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tm30_D65)->Unit(benchmark::kMicrosecond);

}  // namespace
