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

#include "foundations/platform/data_folders.hpp"
#include "foundations/ui/appearance.hpp"
#include "reports/ui/lid_report_service.hpp"
#include "visualiser/ui/lid_loader.hpp"
#include "visualiser/ui/report_hooks.hpp"
#include "visualiser/ui/visualiser_window.hpp"

namespace vui = q58::visualiser::ui;

namespace {

// A folder of this process's own (its name with a blank, as the program's), removed at exit.
struct WindowBenchFolder {
    std::filesystem::path path;
    WindowBenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "Q58 Spectrometer window bench XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~WindowBenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// An IES file of 361 C planes × 181 γ angles with X, Y and Z rows.
std::filesystem::path write_colour_file(const std::filesystem::path& folder) {
    const auto path = folder / "q58_bench_window_xyz_361x181.ies";
    std::ostringstream rows, xyz;
    for (int c = 0; c <= 360; ++c) {
        std::ostringstream row;
        for (int g = 0; g <= 180; ++g) {
            const double v =
                1000 * std::pow(std::max(0.0, std::cos(g * M_PI / 180)), 3) * (1 + 0.3 * std::cos(2 * c * M_PI / 180)) +
                5;
            row << (g ? " " : "") << std::round(v * 100) / 100;
        }
        rows << row.str() << "\r\n";
        xyz << "[_X] " << row.str() << "\r\n";
    }
    std::ofstream out(path, std::ios::binary);
    out << "IESNA:LM-63-2002\r\n[LUMINAIRE] Bench\r\n[Number_of_C] 361\r\n[Number_of_y] 181\r\n" << xyz.str();
    std::string y = xyz.str(), z = xyz.str();
    for (std::size_t p = 0; (p = y.find("[_X]", p)) != std::string::npos;) y.replace(p, 4, "[_Y]");
    for (std::size_t p = 0; (p = z.find("[_X]", p)) != std::string::npos;) z.replace(p, 4, "[_Z]");
    out << y << z;
    out << "TILT=NONE\r\n1 5000 1 181 361 1 2 0.3 0.3 0.1\r\n1 1 50\r\n";
    for (int g = 0; g <= 180; ++g) out << (g ? " " : "") << g;
    out << "\r\n";
    for (int c = 0; c <= 360; ++c) out << (c ? " " : "") << c;
    out << "\r\n" << rows.str();
    return path;
}

double window_status_megabytes(const char* field) {
    std::ifstream in("/proc/self/status");
    const std::string key = std::string(field) + ":";
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
    return 0;
}

void run_event_loop_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_visualiser_window_resident(benchmark::State& state) {
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    if (app) q58::foundations::ui::apply_dark_appearance(*app);
    vui::set_report_services(q58::reports::ui::lid_report_services());
    const WindowBenchFolder folder;
    const std::filesystem::path files = folder.path / "files";
    std::filesystem::copy(q58::foundations::source_files_dir(), files, std::filesystem::copy_options::recursive);
    const auto ies = write_colour_file(folder.path);

    for (auto _ : state) {
        vui::app_raprot window(folder.path.string(), nullptr, files);
        window.show();
        run_event_loop_for(1200);
        state.counters["rss_empty_MB"] = window_status_megabytes("VmRSS");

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
        state.counters["rss_loaded_MB"] = window_status_megabytes("VmRSS");

        for (int i = 0; i < window.tabview_all->count(); ++i) {
            window.tabview_all->setCurrentIndex(i);
            run_event_loop_for(150);
            state.counters["rss_tab_" + std::to_string(i + 1) + "_MB"] = window_status_megabytes("VmRSS");
        }
        state.counters["rss_MB"] = window_status_megabytes("VmRSS");
    }
    state.counters["peak_rss_MB"] = window_status_megabytes("VmHWM");
}
BENCHMARK(BM_visualiser_window_resident)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
