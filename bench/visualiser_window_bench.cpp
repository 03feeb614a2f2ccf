// The LID visualiser window, offscreen, with the report services the program registers:
// - its opening, from its construction to the window painted (goal: under 500 ms);
// - the load of a file of 361 C planes × 181 γ angles with X, Y and Z rows as the operator asks
//   for it, from the call the Load File button makes to the last view drawn: the load ended and
//   the tab it shows painted after its re-fit (goal: under 1 s);
// - resident memory: the window built and shown, the file loaded, then each tab selected once and
//   drawn, as an operator who looks at every view does. Goal: under 150 MB resident with the file
//   loaded and every tab shown. Counters: rss_empty_MB (window shown, nothing loaded),
//   rss_loaded_MB, rss_tab_<n>_MB after tab n was shown, rss_MB at the end and peak_rss_MB (the
//   process's peak). Run it on its own: the figure is the whole process's.
// The office program the report service keeps running goes to a data folder of the benchmark's.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTabWidget>
#include <QTimer>
#include <cmath>
#include <memory>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "bench_support.hpp"
#include "foundations/platform/data_folders.hpp"
#include "foundations/ui/appearance.hpp"
#include "reports/ui/lid_report_service.hpp"
#include "visualiser/ui/lid_loader.hpp"
#include "visualiser/ui/polar_tab.hpp"
#include "visualiser/ui/report_hooks.hpp"
#include "visualiser/ui/visualiser_window.hpp"

namespace vui = q58::visualiser::ui;

namespace {

void run_event_loop_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window's files folder, the colour file and a data folder of the benchmark's own, made
// once for the process.
struct WindowBenchFolder {
    q58::bench::OwnBenchFolder folder{"Q58 Spectrometer window bench"};
    std::filesystem::path files = folder.path / "files";
    std::filesystem::path ies;
    WindowBenchFolder() {
        ::setenv("XDG_DATA_HOME", (folder.path / "data").c_str(), 1);
        std::filesystem::copy(q58::foundations::source_files_dir(), files, std::filesystem::copy_options::recursive);
        ies = q58::bench::write_distribution_361x181(folder.path / "q58_bench_window_xyz_361x181.ies", true);
        auto* app = qobject_cast<QApplication*>(QApplication::instance());
        if (app) q58::foundations::ui::apply_dark_appearance(*app);
        vui::set_report_services(q58::reports::ui::lid_report_services());
    }
};

const WindowBenchFolder& window_bench_folder() {
    static const WindowBenchFolder folder;
    return folder;
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Runs the event loop until `widget` has been painted `after` + 1 times (a paint is done when the
// turn that delivered it returns); false after 30 s.
bool wait_painted(PaintCounter& counter, int after) {
    QElapsedTimer waited;
    waited.start();
    while (counter.paints <= after) {
        if (waited.elapsed() > 30000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void BM_visualiser_window_open(benchmark::State& state) {
    const WindowBenchFolder& f = window_bench_folder();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto window = std::make_unique<vui::app_raprot>(f.folder.path.string(), nullptr, f.files);
        PaintCounter painted;
        window->installEventFilter(&painted);
        window->show();
        const bool shown = wait_painted(painted, 0);
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        if (!shown) {
            state.SkipWithError("the window was not painted");
            break;
        }
        window->removeEventFilter(&painted);
        window.reset();
        run_event_loop_for(50);
    }
}
BENCHMARK(BM_visualiser_window_open)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each iteration loads into a window of its own, opened and shown first (not timed); the first
// iteration is the first load of the process.
void BM_visualiser_window_load(benchmark::State& state) {
    const WindowBenchFolder& f = window_bench_folder();
    const QString ies = QString::fromStdString(f.ies.string());
    for (auto _ : state) {
        auto window = std::make_unique<vui::app_raprot>(f.folder.path.string(), nullptr, f.files);
        window->show();
        run_event_loop_for(1200);

        PaintCounter painted;
        window->polar_tab->fig_polar->installEventFilter(&painted);
        bool ok = false, ended = false;
        int refits = 0;
        QElapsedTimer clock;
        QObject::connect(window->loader(), &vui::LidLoader::finished, [&](bool result) {
            ok = result;
            ended = true;
        });
        int painted_at_refit = 0;
        QObject::connect(window.get(), &vui::app_raprot::figure_refitted, [&] {
            painted_at_refit = painted.paints;
            ++refits;
        });

        clock.start();
        window->load_ies(ies);
        QElapsedTimer waited;
        waited.start();
        while (!ended || refits == 0) {
            if (waited.elapsed() > 60000) break;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        const bool drawn = ended && refits > 0 && wait_painted(painted, painted_at_refit);
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        if (!ok || !drawn) {
            state.SkipWithError("the file did not load or its view was not drawn");
            break;
        }
        window->polar_tab->fig_polar->removeEventFilter(&painted);
        window.reset();
        run_event_loop_for(50);
    }
}
BENCHMARK(BM_visualiser_window_load)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_visualiser_window_resident(benchmark::State& state) {
    const WindowBenchFolder& f = window_bench_folder();
    const auto& folder = f.folder;
    const auto& files = f.files;
    const auto& ies = f.ies;

    for (auto _ : state) {
        vui::app_raprot window(folder.path.string(), nullptr, files);
        window.show();
        run_event_loop_for(1200);
        state.counters["rss_empty_MB"] = q58::bench::status_megabytes("VmRSS");

        bool ok = false;
        QEventLoop loop;
        QObject::connect(window.loader(), &vui::LidLoader::finished, &loop, [&](bool result) {
            ok = result;
            loop.quit();
        });
        window.load_ies(QString::fromStdString(ies.string()));
        if (window.loader()->running()) loop.exec();
        if (!ok) {
            state.SkipWithError("the file did not load");
            break;
        }
        run_event_loop_for(300);
        state.counters["rss_loaded_MB"] = q58::bench::status_megabytes("VmRSS");

        for (int i = 0; i < window.tabview_all->count(); ++i) {
            window.tabview_all->setCurrentIndex(i);
            run_event_loop_for(150);
            state.counters["rss_tab_" + std::to_string(i + 1) + "_MB"] = q58::bench::status_megabytes("VmRSS");
        }
        state.counters["rss_MB"] = q58::bench::status_megabytes("VmRSS");
    }
    state.counters["peak_rss_MB"] = q58::bench::status_megabytes("VmHWM");
}
BENCHMARK(BM_visualiser_window_resident)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
