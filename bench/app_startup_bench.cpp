// The main window against the emulated spectrometer on 127.0.0.1, offscreen:
// - StartupToWindowShown: the q58 program started as a process until it logs that its main
//   window is shown (the start-up's fixed delays included), in a data folder prepared by an
//   earlier start;
// - IdleTickGaps: the application object in this process, idle for 10 s after its tick chain
//   has started; reports the longest time between the ends of two passes (50 ms and the time
//   of a pass when nothing else holds the GUI thread).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/ui/app.hpp"
#include "app/tick.hpp"
#include "emulator.hpp"
#include "emulator_server.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path bin_dir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

struct Emulator {
    std::shared_ptr<q58::emulator::SpectrometerEmulator> device =
        std::make_shared<q58::emulator::SpectrometerEmulator>();
    q58::emulator::TcpServer server{device, 0};
    std::string address() const { return "127.0.0.1:" + std::to_string(server.port()); }
};

// Starts q58 and returns the seconds until "Main window shown" appears in its log on stderr;
// negative when it did not within 20 s.
double start_until_shown(const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(QString::fromStdString((bin_dir() / "q58").string()));
    p.setReadChannel(QProcess::StandardError);
    p.setStandardOutputFile(QProcess::nullDevice());  // a full pipe would stop the program
    QElapsedTimer timer;
    timer.start();
    p.start();
    QByteArray seen;
    double shown = -1;
    while (timer.elapsed() < 20000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(50);
        seen += p.readAllStandardError();
        if (seen.contains("Main window shown")) {
            shown = timer.nsecsElapsed() / 1e9;
            break;
        }
    }
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return shown;
}

void StartupToWindowShown(benchmark::State& state) {
    Emulator emulator;
    QTemporaryDir dir;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.filePath("home"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("Q58_SPECTROMETER_ADDRESS", QString::fromStdString(emulator.address()));
    const double first = start_until_shown(env);  // prepares the data folders
    if (first < 0) {
        state.SkipWithError("the program did not show its window");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        const double s = start_until_shown(env);
        if (s < 0) {
            state.SkipWithError("the program did not show its window");
            return;
        }
        worst = std::max(worst, s);
        state.SetIterationTime(s);
    }
    state.counters["first_start_s"] = first;
    state.counters["worst_s"] = worst;
}
BENCHMARK(StartupToWindowShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void IdleTickGaps(benchmark::State& state) {
    Emulator emulator;
    ::setenv("Q58_SPECTROMETER_ADDRESS", emulator.address().c_str(), 1);
    QTemporaryDir dir;
    const fs::path local = fs::path(dir.path().toStdString()) / "Q58 Spectrometer";
    fs::create_directories(local / "files");
    fs::copy(fs::path(Q58_SOURCE_DIR) / "files", local / "files", fs::copy_options::recursive);
    for (auto _ : state) {
        q58::app::ui::AppOptions options;
        options.local_dir = local;
        options.home = local / "home";
        options.show_startup_problems = [](const QString&) {};
        q58::app::ui::App app(std::move(options));
        Clock::duration longest_gap{};
        Clock::time_point last_end{};
        int passes = 0;
        QTimer wire;
        QObject::connect(&wire, &QTimer::timeout, [&] {
            if (!app.built() || app.tick()->pass_done) return;
            app.tick()->pass_done = [&] {
                const auto now = Clock::now();
                if (passes++ > 0) longest_gap = std::max(longest_gap, now - last_end);
                last_end = now;
            };
        });
        wire.start(5);
        QEventLoop loop;
        QTimer::singleShot(2500 + 10000, &loop, &QEventLoop::quit);
        loop.exec();
        wire.stop();
        state.counters["passes"] = passes;
        state.counters["longest_gap_ms"] = std::chrono::duration<double, std::milli>(longest_gap).count();
    }
}
BENCHMARK(IdleTickGaps)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
