// Writing and reading one 500-point spectrum file, as a goniometer run does once per point and
// the visualiser does when it opens a result folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "foundations/storage/data_file.hpp"
#include "foundations/storage/data_file_contents.hpp"
#include "foundations/storage/fernet.hpp"

namespace fnd = q58::foundations;
namespace fs = std::filesystem;

namespace {

// Holds one spectrum as notation values, built once per benchmark outside the timed loop.
struct Spectrum {
    // A list of label and value pairs, mixing a string, an integer and a boolean, as a file's
    // header info.
    fnd::NotationValue info =
        fnd::NotationList{fnd::NotationList{"Date:", "2026-08-04"}, fnd::NotationList{"Time [us]:", 200},
                          fnd::NotationList{"Delete dark:", true}};
    fnd::NotationValue wavelengths, values;
    Spectrum() {
        std::vector<int> wl;
        std::vector<double> v;
        // 500 points: integer wavelengths 350 to 849, and values 0.001234567·i²/(1+i), so i = 0
        // gives 0 and i = 1 gives about 0.000617.
        for (int i = 0; i < 500; ++i) {
            wl.push_back(350 + i);
            v.push_back(0.001234567 * i * i / (1.0 + i));
        }
        wavelengths = fnd::NotationValue(wl);
        values = fnd::NotationValue(v);
    }
};

// Each iteration writes the same path again, with one key generated per benchmark run.
void BM_SeveSpectrumFile(benchmark::State& state) {
    Spectrum s;
    std::string key = fnd::generate_fernet_key();
    const q58::bench::OwnBenchFolder folder("q58 data file bench");
    const fs::path file = folder.path / "bench.sepctr";
    for (auto _ : state) fnd::seve_file(file, s.info, s.wavelengths, s.values, key);
}
BENCHMARK(BM_SeveSpectrumFile);

// A run's spectra: a new file each time, through the writer of many files (in a folder of its
// own, emptied now and then).
void BM_WriteNewSpectrumFiles(benchmark::State& state) {
    Spectrum s;
    // The writer takes plain double vectors, so the notation values are converted once, outside
    // the loop.
    const std::vector<double> wavelengths = fnd::to_doubles(s.wavelengths), values = fnd::to_doubles(s.values);
    fnd::DataFileWriter writer(fnd::generate_fernet_key());
    std::optional<q58::bench::OwnBenchFolder> own;
    // The folder's constructor throws when no temporary folder can be made; the benchmark then
    // reports a skip instead of ending the program.
    try {
        own.emplace("q58-bench");
    } catch (const std::runtime_error&) {
        state.SkipWithError("no folder for the files");
        return;
    }
    const fs::path& folder = own->path;
    long n = 0;
    for (auto _ : state) {
        writer.write(folder / ("C0_y_" + std::to_string(n++) + ".sepctr"), s.info, wavelengths, values);
        // n counts files already written, so after the 1000th file the folder is emptied. Timing
        // is paused so that neither the removal nor a folder of many files is measured.
        if (n % 1000 == 0) {
            state.PauseTiming();
            for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_WriteNewSpectrumFiles);

void BM_LoadSpectrumFile(benchmark::State& state) {
    Spectrum s;
    std::string key = fnd::generate_fernet_key();
    const q58::bench::OwnBenchFolder folder("q58 data file bench");
    const fs::path file = folder.path / "bench.sepctr";
    // Written once before the loop, so each iteration times only loading with the same key.
    fnd::seve_file(file, s.info, s.wavelengths, s.values, key);
    for (auto _ : state) benchmark::DoNotOptimize(fnd::load_file(file, key));
}
BENCHMARK(BM_LoadSpectrumFile);

void BM_ParseValues(benchmark::State& state) {
    // The values alone serialised to notation text, so only parsing of the 500 doubles is
    // measured.
    std::string text = fnd::to_notation(Spectrum().values);
    for (auto _ : state) benchmark::DoNotOptimize(fnd::parse_notation(text));
}
BENCHMARK(BM_ParseValues);

}  // namespace
