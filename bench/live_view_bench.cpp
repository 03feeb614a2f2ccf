// The main window's live view against the emulated spectrometer behind a pseudo-terminal paced
// like the USB serial link (460800 baud, 8N1: a 1163-character spectrum reply takes 25.2 ms),
// offscreen, with the window shown: the chart, the results table, the CRI list and the gamut
// chart are laid out and painted. For channel 1, channel 2 and both, at a short integration
// time without adaptation, over 5 s of live view (after 1 s of warm-up):
// - read_per_s, link_fraction: frames the live loop read from the device, and their share of
//   the link's limit (one spectrum reply per channel and frame, nothing else on the line);
// - drawn_per_s, drawn_fraction: spectra the tick drew (replots of the spectrum chart), and
//   their share of what can be drawn: the link's limit, or the tick's one drawing per 50 ms
//   when that is lower (the tick shows at most one spectrum a pass);
// - keep_alive: the keep-alive's queries that got through meanwhile (it asks every 2 s).
// Goal: link_fraction at least 0.9 for each channel.
// With Q58_LIVE_SOAK_MINUTES set, BM_live_view_soak as well: the resident memory over a long live
// view on both channels (see there).
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/app.hpp"
#include "app/ui/chart_area.hpp"
#include "app/ui/options_bar.hpp"
#include "bench_support.hpp"
#include "emulator.hpp"
#include "emulator_server.hpp"
#include "foundations/ui/charts/chart_figure.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using q58::device::Channel;

constexpr double kReplyChars = 1163.0;
constexpr double kTickPeriodS = 0.050;

class EmulatorPort : public q58::device::PortEnumerator {
public:
    explicit EmulatorPort(std::string path) : path_(std::move(path)) {}
    std::vector<q58::device::PortInfo> comports() override {
        q58::device::PortInfo p;
        p.device = path_;
        p.vid = q58::device::kSpectrometerVid;
        p.pid = q58::device::kSpectrometerPid;
        p.serial_number = "Q58EMU000000000000000000000001";
        return {p};
    }

private:
    std::string path_;
};

void run_events(std::chrono::milliseconds d) {
    QEventLoop loop;
    QTimer::singleShot(d, &loop, &QEventLoop::quit);
    loop.exec();
}

// The program as a user starts it, on the emulated USB link.
struct Rig {
    QTemporaryDir dir;
    std::shared_ptr<q58::emulator::SpectrometerEmulator> emulator =
        std::make_shared<q58::emulator::SpectrometerEmulator>();
    std::unique_ptr<q58::emulator::PtyServer> pty;
    std::unique_ptr<q58::app::ui::App> app;

    Rig() {
        emulator->set_source(q58::emulator::white_led);
        pty = std::make_unique<q58::emulator::PtyServer>(emulator, q58::emulator::kLinkBaud);
        // No Wi-Fi module to look for: the device is on the USB link. No real data folder.
        ::setenv("Q58_SPECTROMETER_ADDRESS", "127.0.0.1:9", 1);
        ::setenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit().constData(), 1);
        const fs::path local = fs::path(dir.path().toStdString()) / "data" / "Q58 Spectrometer";
        fs::create_directories(local / "files");
        fs::copy(fs::path(Q58_SOURCE_DIR) / "files", local / "files", fs::copy_options::recursive);
        q58::app::ui::AppOptions o;
        o.local_dir = local;
        o.home = local / "home";
        o.driver.ports = std::make_shared<EmulatorPort>(pty->path());
        o.timings.build = 10ms;
        o.timings.finish = 60ms;
        o.timings.maximize = 10ms;
        o.timings.start = 150ms;
        o.quit = [] {};
        o.show_startup_problems = [](const QString&) {};
        app = std::make_unique<q58::app::ui::App>(std::move(o));
        for (int i = 0; i < 300 && !(app->built() && app->spectrometr()->czy_connected()); ++i) run_events(100ms);
    }
    bool ready() const {
        return app->built() && app->spectrometr()->czy_connected() && !app->spectrometr()->czy_cnnected_by_wifi();
    }
};

void LiveView(benchmark::State& state, Channel channel) {
    Rig r;
    if (!r.ready()) {
        state.SkipWithError("the program did not connect to the emulator");
        return;
    }
    auto* d = r.app->spectrometr();
    const int time_us = static_cast<int>(state.range(0));
    d->set_czy_auto_time(false);
    switch (channel) {
        case Channel::One:
            d->set_measure_channel_A_single();
            break;
        case Channel::Two:
            d->set_measure_channel_B_single();
            break;
        case Channel::Both:
            d->set_measure_channel_AB_single();
            break;
    }
    d->change_TIME_1(time_us);
    d->change_TIME_2(time_us);
    const int channels = channel == Channel::Both ? 2 : 1;

    int drawn = 0;
    const auto counting = QObject::connect(r.app->chart_area()->fig_spec, &QCustomPlot::afterReplot, [&] { ++drawn; });
    QCheckBox* live = r.app->options_bar()->check_live;
    double seconds = 0, read = 0, drawn_total = 0, queries = 0;
    for (auto _ : state) {
        live->click();
        if (!r.app->state().czy_live) {
            state.SkipWithError("live view did not start");
            break;
        }
        run_events(1s);
        r.emulator->clear_log();
        drawn = 0;
        const auto t0 = std::chrono::steady_clock::now();
        run_events(5s);
        const auto lines = r.emulator->received_lines();
        const int drawn_now = drawn;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        seconds += s;
        live->click();
        for (const auto& line : lines) {
            read += line[0] == 'Q';
            queries += line == "I\n";
        }
        drawn_total += drawn_now;
        state.SetIterationTime(s);
    }
    QObject::disconnect(counting);
    if (seconds <= 0) return;
    if (read == 0) {
        state.SkipWithError("the live loop read no spectrum");
        return;
    }
    const double link_limit = 1.0 / (kReplyChars * 10.0 / q58::emulator::kLinkBaud * channels);
    const double frames = read / channels / seconds;
    const double drawn_rate = drawn_total / seconds;
    state.counters["read_per_s"] = frames;
    state.counters["link_fraction"] = frames / link_limit;
    state.counters["drawn_per_s"] = drawn_rate;
    state.counters["drawn_fraction"] = drawn_rate / std::min(link_limit, 1.0 / kTickPeriodS);
    state.counters["keep_alive"] = queries;
}

// Hours of live view in a few minutes' sight: live view on both channels for
// Q58_LIVE_SOAK_MINUTES (20 unless given), the resident memory sampled every 10 s. Counters: the
// resident memory at the end of the 2-minute warm-up and at the end, and the slope after the
// warm-up (least squares over the samples) in MB per hour, and the frames drawn per second. Goal:
// under 1 MB per hour; a 10-second span without a frame drawn fails the benchmark. Only
// registered when Q58_LIVE_SOAK_MINUTES is set: the plain run of this program stays short.
void BM_live_view_soak(benchmark::State& state) {
    const char* minutes_text = std::getenv("Q58_LIVE_SOAK_MINUTES");
    const double minutes = minutes_text && std::atof(minutes_text) > 2.5 ? std::atof(minutes_text) : 20.0;
    Rig r;
    if (!r.ready()) {
        state.SkipWithError("the program did not connect to the emulator");
        return;
    }
    auto* d = r.app->spectrometr();
    d->set_czy_auto_time(false);
    d->set_measure_channel_AB_single();
    d->change_TIME_1(100);
    d->change_TIME_2(100);
    QCheckBox* live = r.app->options_bar()->check_live;
    // Frames drawn: a live view that stalled would hold its memory flat too.
    long drawn = 0;
    const auto counting = QObject::connect(r.app->chart_area()->fig_spec, &QCustomPlot::afterReplot, [&] { ++drawn; });
    long stalls = 0;
    for (auto _ : state) {
        live->click();
        if (!r.app->state().czy_live) {
            state.SkipWithError("live view did not start");
            break;
        }
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::pair<double, double>> samples;  // seconds since start, MB
        double warm_mb = 0;
        drawn = 0;
        while (true) {
            const long drawn_before = drawn;
            run_events(10s);
            // The emulator lives in this process and keeps every line it received: it is not the
            // program's memory.
            r.emulator->clear_log();
            if (drawn == drawn_before) {
                ++stalls;
                std::fprintf(stderr, "soak: no frame drawn in the last 10 s\n");
            }
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const double mb = q58::bench::status_megabytes("VmRSS");
            if (t < 120) {
                warm_mb = mb;
                continue;
            }
            samples.emplace_back(t, mb);
            std::fprintf(stderr, "soak %6.0f s  %8.2f MB\n", t, mb);
            if (t >= minutes * 60) break;
        }
        live->click();
        double st = 0, sm = 0;
        for (const auto& [t, mb] : samples) st += t, sm += mb;
        const double n = double(samples.size()), mt = st / n, mm = sm / n;
        double num = 0, den = 0;
        for (const auto& [t, mb] : samples) num += (t - mt) * (mb - mm), den += (t - mt) * (t - mt);
        state.counters["rss_after_warmup_mb"] = warm_mb;
        state.counters["rss_end_mb"] = samples.empty() ? 0 : samples.back().second;
        state.counters["slope_mb_per_h"] = den > 0 ? num / den * 3600 : 0;
        state.counters["samples"] = n;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["drawn_per_s"] = drawn / seconds;
        state.counters["stalled_10s_spans"] = double(stalls);
        state.SetIterationTime(seconds);
    }
    QObject::disconnect(counting);
    if (stalls > 0) state.SkipWithError("the live view stalled: no frame drawn for 10 s");
}

[[maybe_unused]] const bool soak_registered = [] {
    if (std::getenv("Q58_LIVE_SOAK_MINUTES"))
        benchmark::RegisterBenchmark("BM_live_view_soak", BM_live_view_soak)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    return true;
}();

void BM_live_view_channel_1(benchmark::State& s) { LiveView(s, Channel::One); }
void BM_live_view_channel_2(benchmark::State& s) { LiveView(s, Channel::Two); }
void BM_live_view_both(benchmark::State& s) { LiveView(s, Channel::Both); }

BENCHMARK(BM_live_view_channel_1)->Arg(11)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_live_view_channel_2)->Arg(11)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_live_view_both)->Arg(11)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
