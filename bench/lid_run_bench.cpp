// A whole goniometer LID run on virtual time against the virtual lab: 4 half-planes of 37
// angles (γ step 2.5, C step 90), from START through the sweeps, the assembly, the spectrum
// files and the finish with its IES files and summary CSV. Goal: under 5 s of wall time, and no
// pass of the tick's LID block over 100 ms (counter longest_tick_pass_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "tests/sequencer/lid_test_support.hpp"

namespace {

using q58::sequencer::test::LidRig;

void run(benchmark::State& state, bool live, std::chrono::milliseconds reading) {
    double longest_pass_ms = 0;
    for (auto _ : state) {
        LidRig r;
        r.spectrometer.reading_time = reading;
        r.settings.czy_mesure_LID_online = live;
        r.settings.step_y_LID = 2.5;
        r.settings.step_C_LID = 90;
        r.view.input.fixture.name = "Desk lamp";
        r.open_window();
        r.run->do_measure_bryla();
        // The rig's tick, with each pass of the run's block timed: the window waits for it.
        for (int i = 0; i < 2000000 && r.run->running(); ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            r.run->tick_block();
            longest_pass_ms = std::max(
                longest_pass_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            r.gonio.run_for(std::chrono::milliseconds(50));
        }
        if (r.run->running()) state.SkipWithError("the run did not end");
        if (r.run->do_analizy.size() != 4 || r.run->do_analizy.front().size() != 37)
            state.SkipWithError("unexpected planes");
    }
    state.counters["longest_tick_pass_ms"] = longest_pass_ms;
}

void StopAndMeasureRun(benchmark::State& state) { run(state, false, std::chrono::milliseconds(state.range(0))); }
// The window's default γ speed of 0.25 °/s: two sweeps of 12 minutes of virtual time, with a
// sample (and a spectrum file) per reading, one after the other: a reading of 100 ms gives
// about 10000 samples, one of 1 s about 1000.
void LiveRun(benchmark::State& state) { run(state, true, std::chrono::milliseconds(state.range(0))); }

// Arguments: the time of one point measurement in ms.
BENCHMARK(StopAndMeasureRun)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LiveRun)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
