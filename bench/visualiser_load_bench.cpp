// Loading an IES file into the visualiser, the part a worker runs: reading, completion,
// re-gridding, flux, plane choices and the spectrum look-up, for a file of 361 C planes × 181
// γ angles, with and without X, Y and Z rows; and the field angle the divergence view
// computes on the GUI thread. The goal for the whole load, views drawn, is under 1 s; the
// window's load from the operator's request to its view drawn is BM_visualiser_window_load in
// visualiser_window_bench. Goals without the window: the load with
// X, Y and Z under 300 ms, and under 150 MB resident once it is held as the window holds it.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "visualiser/lid_loading.hpp"
#include "visualiser/report_generator.hpp"
#include "visualiser/spread_angles.hpp"

using namespace q58::visualiser;

namespace {

const std::filesystem::path& bench_folder() {
    static const q58::bench::OwnBenchFolder folder("Q58 Spectrometer bench");
    return folder.path;
}

std::filesystem::path write_file(bool colour) {
    return q58::bench::write_distribution_361x181(
        bench_folder() / (colour ? "q58_bench_visualiser_xyz_361x181.ies" : "q58_bench_visualiser_361x181.ies"), colour);
}

using q58::bench::status_megabytes;

// Resident memory with the colour file loaded and handed to the plane model, as the window
// does it (the load's result moved in, a copy taken as the image export takes one). Registered
// first, so the process has not yet grown by the benchmarks after it; run it alone
// (--benchmark_filter=resident) for a figure of its own.
void BM_resident_after_colour_load(benchmark::State& state) {
    const auto path = write_file(true);
    const double before = status_megabytes("VmRSS");
    for (auto _ : state) {
        raport_generator plane;
        LidLoad load = compute_lid_load(path);
        plane.replace_distribution(std::move(load.distribution));
        const raport_generator copy = plane;
        benchmark::DoNotOptimize(copy.tablica_swiatlosci.size());
        state.counters["rss_MB"] = status_megabytes("VmRSS");
        state.counters["rss_growth_MB"] = status_megabytes("VmRSS") - before;
    }
    state.counters["peak_rss_MB"] = status_megabytes("VmHWM");
    std::filesystem::remove(path);
}
BENCHMARK(BM_resident_after_colour_load)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_compute_lid_load(benchmark::State& state) {
    const auto path = write_file(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(compute_lid_load(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_compute_lid_load)->Arg(0)->Arg(1)->ArgNames({"xyz"})->Unit(benchmark::kMillisecond);

// The load a user waits for is the first of a process, on memory not yet touched: each iteration
// starts this program afresh (Q58_BENCH_FIRST_LOAD names the file), which loads once and prints
// the load's own time in milliseconds. Goal: under 300 ms with X, Y and Z.
[[maybe_unused]] const bool first_load_child = [] {
    const char* file = std::getenv("Q58_BENCH_FIRST_LOAD");
    if (!file) return false;
    const auto t0 = std::chrono::steady_clock::now();
    const LidLoad load = compute_lid_load(file);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(load.distribution.tablica_swiatlosci.size());
    std::printf("%.3f\n", ms);
    std::fflush(stdout);
    std::_Exit(0);
}();

void BM_compute_lid_load_first_in_process(benchmark::State& state) {
    const auto path = write_file(state.range(0) != 0);
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
        env_text.push_back("Q58_BENCH_FIRST_LOAD=" + path.string());
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        char* argv[] = {self.data(), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string text;
        char buf[256];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
        ::close(out[0]);
        int status = 0;
        if (spawned == 0) ::waitpid(pid, &status, 0);
        if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) {
            state.SkipWithError("the fresh process did not load the file");
            return;
        }
        state.SetIterationTime(std::atof(text.c_str()) / 1000.0);
    }
}
BENCHMARK(BM_compute_lid_load_first_in_process)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"xyz"})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_field_angle(benchmark::State& state) {
    const auto path = write_file(false);
    const LidLoad load = compute_lid_load(path);
    const auto& d = load.distribution;
    for (auto _ : state)
        benchmark::DoNotOptimize(spread_angle(d.tablica_katow_C_unchnge, d.tablica_katow_y_unchnge,
                                              d.tablica_swiatlosci_unchnge, kFieldFraction));
    std::filesystem::remove(path);
}
BENCHMARK(BM_field_angle)->Unit(benchmark::kMicrosecond);

}  // namespace

// The illuminance on the largest plane (120 × 120 cells) from the colour file, E with x, y and
// CCT, as the Spot tab recomputes it after an entry changes (its goal with the redraw: 150 ms).
void BM_illuminance_plane(benchmark::State& state) {
    static const LidLoad load = compute_lid_load(write_file(true));
    raport_generator plane;
    plane.replace_distribution(load.distribution);
    plane.plane_W = plane.plane_H = 100;
    for (auto _ : state) benchmark::DoNotOptimize(plane.caculate_E_bezposrednie().data());
}
BENCHMARK(BM_illuminance_plane)->Unit(benchmark::kMillisecond);
