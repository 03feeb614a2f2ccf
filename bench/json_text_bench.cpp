// Reading a layout file of a few MB: one object with many keys, and many small objects.
#include <benchmark/benchmark.h>

#include <string>

#include "foundations/formats/json_text.hpp"

// Builds one object with range(0) keys, each holding a three-element array; the closing "last":
// null leaves no comma before the brace.
static void BM_parse_object_with_many_keys(benchmark::State& state) {
    std::string text = "{";
    for (int i = 0; i < state.range(0); ++i) text += "\"key " + std::to_string(i) + "\": [1.5, \"value\", true], ";
    text += "\"last\": null}";
    for (auto _ : state) benchmark::DoNotOptimize(q58::foundations::parse_json_text(text));
    // Iterations times the text's size, so throughput is reported alongside time.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_parse_object_with_many_keys)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

// An array of 50000 objects, each with a nested "values" object. The final {} closes the array
// without a trailing comma.
static void BM_parse_many_small_objects(benchmark::State& state) {
    std::string text = "[";
    for (int i = 0; i < 50000; ++i)
        text +=
            "{\"uid\": \"r" + std::to_string(i) + "\", \"visible\": true, \"values\": {\"x\": 0.3127, \"y\": 0.329}}, ";
    text += "{}]";
    for (auto _ : state) benchmark::DoNotOptimize(q58::foundations::parse_json_text(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_parse_many_small_objects)->Unit(benchmark::kMillisecond);
