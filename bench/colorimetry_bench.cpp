// Colour evaluation of one 401-point spectrum (380-780 nm at 1 nm): the whole Colorimetry record
// and the colour rendering indices alone. Console lines go to the null device, so their
// formatting and writing are measured without flooding the terminal.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "colorimetry/cct.hpp"
#include "colorimetry/colorimetry_record.hpp"
#include "colorimetry/console.hpp"
#include "colorimetry/cri.hpp"

namespace {

using namespace q58::colorimetry;

std::FILE* null_device() {
    static std::FILE* f = std::fopen("/dev/null", "w");
    return f;
}

void null_sink(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), null_device());
    std::fputc('\n', null_device());
}

// A fluorescent lamp: the CIE FL2 5 nm table linearly interpolated to 1 nm.
SPDTable fl2_1nm() {
    SPDTable spd(401);
    for (std::size_t i = 0; i < 401; ++i) {
        const std::size_t k = i / 5, j = i % 5;
        const double v0 = FL1_FL12_380_780_5NM(k, 2);
        const double v = j == 0 ? v0 : (v0 * double(5 - j) + FL1_FL12_380_780_5NM(k + 1, 2) * double(j)) / 5;
        spd[i] = {380.0 + double(i), v};
    }
    return spd;
}

void BM_Colorimetry_calculate(benchmark::State& state) {
    set_console_sink(&null_sink);
    const SPDTable spd = fl2_1nm();
    Colorimetry record;
    for (auto _ : state) {
        record.calculate(spd);
        benchmark::DoNotOptimize(record.Ra);
    }
}
BENCHMARK(BM_Colorimetry_calculate);

void BM_SPD_to_CRI(benchmark::State& state) {
    set_console_sink(&null_sink);
    const SPDTable spd = fl2_1nm();
    for (auto _ : state) benchmark::DoNotOptimize(SPD_to_CRI(spd, 380, 780, 1));
}
BENCHMARK(BM_SPD_to_CRI);

void BM_SPD_to_CRI_silent(benchmark::State& state) {
    set_console_sink(nullptr);
    const SPDTable spd = fl2_1nm();
    for (auto _ : state) benchmark::DoNotOptimize(SPD_to_CRI(spd, 380, 780, 1));
}
BENCHMARK(BM_SPD_to_CRI_silent);

void BM_xy_to_CCT(benchmark::State& state) {
    set_console_sink(nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(xy_to_CCT(0.3721, 0.3753));
}
BENCHMARK(BM_xy_to_CCT);

}  // namespace
