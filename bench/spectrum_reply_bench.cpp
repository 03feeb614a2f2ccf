// Decoding one spectrum reply into a frame: done for every frame of every measurement.
#include <benchmark/benchmark.h>

#include "device/protocol.hpp"

namespace {

void BM_DecodeSpectrumReply(benchmark::State& state) {
    std::vector<std::int16_t> samples(q58::device::kPixels);
    for (int i = 0; i < q58::device::kPixels; ++i) samples[i] = static_cast<std::int16_t>(i * 113 - 16000);
    const std::string line = q58::device::encode_spectrum_reply(samples);
    for (auto _ : state) benchmark::DoNotOptimize(q58::device::decode_spectrum_reply(line));
}
BENCHMARK(BM_DecodeSpectrumReply);

}  // namespace
