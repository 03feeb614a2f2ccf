// Resident memory of the LID visualiser window, offscreen: the window built and shown, a file of
// 361 C planes × 181 γ angles with X, Y and Z rows loaded, then each tab selected once and drawn,
// as an operator who looks at every view does. Goal: under 150 MB resident with the file loaded
// and every tab shown. Counters: rss_empty_MB (window shown, nothing loaded), rss_loaded_MB,
// rss_tab_<n>_MB after tab n was shown, rss_MB at the end and peak_rss_MB (the process's peak).
// Run it on its own: the figure is the whole process's.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QApplication>
#include <QEventLoop>
#include <QString>
#include <QTabWidget>
#include <QTimer>
#include <cmath>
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
#include "visualiser/ui/report_hooks.hpp"
#include "visualiser/ui/visualiser_window.hpp"

namespace vui = q58::visualiser::ui;

namespace {

void run_event_loop_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_visualiser_window_resident(benchmark::State& state) {
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    if (app) q58::foundations::ui::apply_dark_appearance(*app);
    vui::set_report_services(q58::reports::ui::lid_report_services());
    const q58::bench::OwnBenchFolder folder("Q58 Spectrometer window bench");
    const std::filesystem::path files = folder.path / "files";
    std::filesystem::copy(q58::foundations::source_files_dir(), files, std::filesystem::copy_options::recursive);
    const auto ies = q58::bench::write_distribution_361x181(folder.path / "q58_bench_window_xyz_361x181.ies", true);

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
