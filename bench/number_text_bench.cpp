/*
 * Times repr on a double that grows by 1.1 each pass, giving a fresh value.
 */
#include <benchmark/benchmark.h>

#include "foundations/formats/number_text.hpp"

static void BM_repr(benchmark::State& state) {
    double x = 0.123456789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(q58::foundations::repr(x));
        x += 1.1;
    }
}
BENCHMARK(BM_repr);
