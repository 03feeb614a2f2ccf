// The processing chain of one 288-pixel frame into a 500-point calibrated spectrum.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "device/processing.hpp"

namespace {

using namespace q58::device;

// A synthetic channel: a 288-pixel wavelength axis, a frame with one peak over a flat level, and
// the constants process_frame reads.
struct Channel {
    std::vector<double> axis;
    std::vector<double> factors = std::vector<double>(500, 0.8);
    std::vector<double> frame;
    ChannelConstants constants;
    Channel() {
        // Quadratic pixel-to-wavelength axis, starting at pixel 1: 335 + 1.85 − 0.0002 gives
        // 336.8498 nm.
        for (int i = 1; i <= 288; ++i) axis.push_back(335.0 + 1.85 * i - 0.0002 * i * i);
        for (int i = 0; i < 288; ++i) {
            // Peak of 40000 counts centred on pixel 150, falling to 1/e at 30 pixels away, over a
            // base of 33000; i * 37 % 11 adds a ripple of 0 to 10.
            const double peak = 40000.0 * std::exp(-std::pow((i - 150) / 30.0, 2));
            frame.push_back(33000.0 + peak + (i * 37 % 11));
        }
        constants.pixel_wavelengths = axis;
        constants.dark_a = 0.002;
        constants.dark_b = 32900.0;
        constants.factors = factors;
        constants.reference_time_us = 10000.0;
    }
};

// The frame and constants are built before the timed loop, so only process_frame is measured; the
// switch picks the dark method used with the given steps.
void run(benchmark::State& state, const ChainSteps& steps, bool old_dark_method) {
    const Channel ch;
    ChainSwitches sw;
    sw.old_dark_method = old_dark_method;
    for (auto _ : state) {
        auto out = process_frame(ch.frame, ch.constants, sw, steps, 5000, 5000);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_chain_noise_floor_zeroed(benchmark::State& s) { run(s, chain::kAdaptiveZeroed, false); }
void BM_chain_dark_formula_zeroed(benchmark::State& s) { run(s, chain::kFormulaZeroed, true); }
void BM_chain_both_channels_fixed(benchmark::State& s) { run(s, chain::kBothFixed, true); }

void BM_denoise_500(benchmark::State& state) {
    std::vector<double> row(500);
    // A fixed pseudo-random row: (i * 7919 % 1000) * 3 spreads values from 0 to 2997 without a
    // generator.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = (i * 7919 % 1000) * 3.0;
    for (auto _ : state) benchmark::DoNotOptimize(denoise_row(row, 50, 0.001, 10).data());
}

void BM_noise_floor_288(benchmark::State& state) {
    const Channel ch;
    for (auto _ : state) benchmark::DoNotOptimize(estimate_noise_floor(ch.frame, 2.0, 3.0).noise_level);
}

BENCHMARK(BM_chain_noise_floor_zeroed);
BENCHMARK(BM_chain_dark_formula_zeroed);
BENCHMARK(BM_chain_both_channels_fixed);
BENCHMARK(BM_denoise_500);
BENCHMARK(BM_noise_floor_288);

}  // namespace
