// TM-30-18 evaluation of one 401-point spectrum.
#include <benchmark/benchmark.h>

#include "colorimetry/colorimetry_functions.hpp"
#include "colorimetry/console.hpp"
#include "colorimetry/tables.hpp"
#include "colorimetry/tm30.hpp"

namespace {

using namespace q58::colorimetry;

// Each source takes another reference path: Planck (A), blend (a 4500 K radiator), daylight (D65).
void run(benchmark::State& state, const SPDTable& spd) {
    // The previous sink is restored after the loop, so the benchmark leaves console routing as it
    // found it. nullptr is installed only while timing.
    const ConsoleSink previous = console_sink();
    set_console_sink(nullptr);
    TM30Result result;
    for (auto _ : state) {
        // One result object is reused across iterations, and ClobberMemory keeps the writes into
        // it from being optimised away.
        benchmark::DoNotOptimize(evaluate_TM30(spd, result));
        benchmark::ClobberMemory();
    }
    set_console_sink(previous);
}

// Each spectrum is built before run is called, so its construction is outside the timed loop.
void BM_Tm30_IlluminantA(benchmark::State& state) { run(state, spd_from_table(STANDARD_ILLUMINANT_A_380_780_1NM)); }
void BM_Tm30_Blend4500K(benchmark::State& state) { run(state, planck_SPD_from_T(4500.0).value()); }
void BM_Tm30_D65(benchmark::State& state) { run(state, spd_from_table(STANDARD_ILLUMINANT_D65_380_780_1NM)); }

BENCHMARK(BM_Tm30_IlluminantA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tm30_Blend4500K)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tm30_D65)->Unit(benchmark::kMicrosecond);

}  // namespace
