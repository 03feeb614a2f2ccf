// The LID report of a 73-plane distribution (C every 5°, γ every 1° to 180°, with X, Y and Z) with
// every block on. The operator's wait: from the click on "Generate REPORT" in the visualiser window
// to the PDF written beside the IES file (the window's pictures, the report's charts, the document
// built and saved, converted by the office suite), warm (a report made before in the same window)
// and cold (the first report in a fresh data folder: the office program's settings made then).
// Its parts: the document alone (DOCX written), its charts alone, its tables alone, and the PDF
// conversion of the written report by the office suite, each conversion starting it, and with it
// kept running as the program does; the PDF's size and conversion time by chart resolution.
// The application object is the shared main's (gui_bench_main.cpp), ended before the exit handlers.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "foundations/platform/data_folders.hpp"
#include "foundations/storage/data_file.hpp"
#include "reports/docx/docx_document.hpp"
#include "reports/lid_charts.hpp"
#include "reports/lid_photometry.hpp"
#include "reports/lid_report.hpp"
#include "reports/lid_tables.hpp"
#include "reports/ui/document_converter.hpp"
#include "reports/ui/lid_report_service.hpp"
#include "reports/ui/report_charts.hpp"
#include "visualiser/report_settings.hpp"
#include "visualiser/ui/lid_loader.hpp"
#include "visualiser/ui/visualiser_window.hpp"

namespace fs = std::filesystem;

namespace {

// C planes every `c_step` degrees (5: 73 planes, 1: the visualiser's largest file, 361 planes).
q58::reports::LidTable distribution(int c_step = 5) {
    q58::reports::LidTable t;
    for (int c = 0; c <= 360; c += c_step) t.c_angles.push_back(c);
    for (int g = 0; g <= 180; ++g) t.gamma_angles.push_back(g);
    for (double g : t.gamma_angles) {
        std::vector<double> row;
        for (double c : t.c_angles) {
            const double cg = std::cos(g * std::numbers::pi / 180);
            row.push_back(g <= 90 ? 2500 * std::pow(cg, 3) * (1 + 0.1 * std::cos(c * std::numbers::pi / 90)) : 0.0);
        }
        t.rows.push_back(row);
    }
    for (const auto& r : t.rows)
        for (double v : r) t.i_max = std::max(t.i_max, v);
    return t;
}

// A folder of the run's own, removed at exit (after the office program kept running has been
// stopped with its holder, made after this folder).
fs::path scratch() {
    static const q58::bench::OwnBenchFolder folder("q58 reports bench");
    return folder.path;
}

// The report's charts at the resolution in the argument (the report's own: kReportChartDpi).
void BM_ReportCharts(benchmark::State& state) {
    const auto t = distribution();
    const auto pv = q58::reports::photometric_values(t, 10);
    const auto curves = *q58::reports::chart_curves(t, pv.gamma_max);
    q58::reports::ui::ReportChartRenderer renderer(static_cast<double>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(renderer.render(curves, scratch()));
}
BENCHMARK(BM_ReportCharts)->Arg(300)->Arg(1200)->Unit(benchmark::kMillisecond)->Iterations(3);

// Goal: while a worker makes the report's charts, the GUI thread's event loop never
// waits 200 ms or more (the charts are painted on it band by band; a whole chart at once held it
// 1.5 to 1.8 s). The longest wait of every run is the counter.
void BM_ReportChartsLongestGuiWait(benchmark::State& state) {
    const auto t = distribution();
    const auto pv = q58::reports::photometric_values(t, 10);
    const auto curves = *q58::reports::chart_curves(t, pv.gamma_max);
    q58::reports::ui::ReportChartRenderer renderer;
    double longest_ms = 0;
    for (auto _ : state) {
        auto job = std::async(std::launch::async, [&] { return renderer.render(curves, scratch()); });
        auto last = std::chrono::steady_clock::now();
        while (job.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            QCoreApplication::processEvents();
            const auto now = std::chrono::steady_clock::now();
            longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
        job.get();
    }
    state.counters["longest_gui_wait_ms"] = longest_ms;
}
BENCHMARK(BM_ReportChartsLongestGuiWait)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReportDocxTablesAndSave(benchmark::State& state) {
    const auto t = distribution();
    for (auto _ : state) {
        const auto pv = q58::reports::photometric_values(t, 10);
        q58::reports::docx::Document doc;
        q58::reports::distance_table(doc, pv.at_distance, 3000);
        q58::reports::flux_table(doc, *pv.total_flux, *pv.beam_flux, *pv.field_flux);
        for (int first = 0, k = 0; first < t.planes(); first += 4, ++k)
            q58::reports::tabela_LID(doc, t, first, t.planes(), "akapit_" + std::to_string(11 + k) + "0");
        doc.save(scratch() / "tables.docx");
    }
}
BENCHMARK(BM_ReportDocxTablesAndSave)->Unit(benchmark::kMillisecond);

// A report folder with every block switched on and stand-ins for the visualiser's pictures.
struct ReportFolder {
    fs::path folder = scratch() / "pliki_ies_raport";
    fs::path picture = scratch() / "picture.png";
    ReportFolder() {
        fs::create_directories(folder);
        auto s = q58::visualiser::default_report_settings();
        for (const char* k : q58::visualiser::kReportSwitchKeys) s.set_switch(k, true);
        s.set_text("lab_name", "Laboratorium");
        q58::visualiser::save_report_settings(folder / "settings.json", s);
        QImage img(800, 600, QImage::Format_RGB32);
        img.fill(Qt::gray);
        img.save(QString::fromStdString(picture.string()));
    }
    void fill(q58::reports::wor_temple& b) const {
        for (std::string* f : {&b.image_3D_LID, &b.image_surface, &b.image_spot_grey, &b.image_spot_false,
                               &b.image_CCT_3D, &b.image_rozbierznosc, &b.image_spectrum, &b.image_Rf, &b.image_TM,
                               &b.image_gammut, &b.image_gammut_zoom, &b.luminaire_picture})
            *f = picture.string();
        b.CCT = 3000;
        b.czy_ies_color = true;
    }
};

// The report of `planes` planes as the conversion benchmarks take it ("Raport_73.docx").
fs::path report_docx(int planes) { return scratch() / ("Raport_" + std::to_string(planes) + ".docx"); }
// The number of planes of a C step, the 360 column included.
int planes_of(int c_step) { return 360 / c_step + 1; }

// The document alone: charts, tables and pictures into the DOCX, saved. The argument is the C
// step (5: 73 planes, 1: 361). Q58_BENCH_KEEP_PDF=<folder> keeps the DOCX there.
void BM_LidReportDocx(benchmark::State& state) {
    const auto t = distribution(static_cast<int>(state.range(0)));
    const ReportFolder rf;
    q58::reports::wor_temple builder(rf.folder);
    q58::reports::ui::ReportChartRenderer renderer;
    builder.set_chart_renderer(&renderer);
    rf.fill(builder);
    const fs::path docx = report_docx(static_cast<int>(t.c_angles.size()));
    for (auto _ : state) {
        builder.generuj_raport(t.c_angles, t.gamma_angles, t.rows, t.i_max);
        builder.document().save(docx);
    }
    state.counters["docx_MB"] = static_cast<double>(fs::file_size(docx)) / 1e6;
    if (const char* keep = std::getenv("Q58_BENCH_KEEP_PDF"))
        fs::copy_file(docx, fs::path(keep) / docx.filename(), fs::copy_options::overwrite_existing);
}
BENCHMARK(BM_LidReportDocx)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first document of a session also takes the chart memory.
void BM_LidReportDocxFirst(benchmark::State& state) {
    const auto t = distribution();
    const ReportFolder rf;
    for (auto _ : state) {
        q58::reports::wor_temple builder(rf.folder);
        q58::reports::ui::ReportChartRenderer renderer;
        builder.set_chart_renderer(&renderer);
        rf.fill(builder);
        builder.generuj_raport(t.c_angles, t.gamma_angles, t.rows, t.i_max);
        builder.document().save(scratch() / "Raport.docx");
    }
}
BENCHMARK(BM_LidReportDocxFirst)->Unit(benchmark::kMillisecond)->Iterations(2);

// The office program's settings as the program keeps them: made once, used by every run.
fs::path office_profile_home() { return scratch() / "office-profile"; }

// The report of the benchmark's argument (a C step) as BM_LidReportDocx left it.
bool can_convert(benchmark::State& state) {
    if (!fs::exists(report_docx(planes_of(static_cast<int>(state.range(0))))) || !q58::reports::ui::find_soffice()) {
        state.SkipWithError("run BM_LidReportDocx first; LibreOffice is needed");
        return false;
    }
    return true;
}

// Without the office program kept running: each conversion starts it.
void BM_PdfConversionCold(benchmark::State& state) {
    if (!can_convert(state)) return;
    const fs::path docx = report_docx(planes_of(static_cast<int>(state.range(0))));
    q58::reports::ui::SofficeConverter converter({}, q58::reports::ui::ConversionLimits{}, office_profile_home());
    for (auto _ : state) {
        const auto r = converter.convert(docx, fs::path(docx).replace_extension(".pdf"));
        if (!r.ok()) state.SkipWithError(r.message.c_str());
    }
}
BENCHMARK(BM_PdfConversionCold)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// As the program converts: the office program is started when the report window opens and kept
// running. The first conversion of a run may still wait for it to start (here at once, as when
// a report follows the window's opening right away); the second finds it running.
void BM_PdfFirstConversionWarmStarted(benchmark::State& state) {
    if (!can_convert(state)) return;
    const fs::path docx = report_docx(planes_of(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        q58::reports::ui::SofficeConverter converter({}, q58::reports::ui::ConversionLimits{}, office_profile_home());
        converter.warm_up();
        const auto r = converter.convert(docx, fs::path(docx).replace_extension(".pdf"));
        if (!r.ok()) state.SkipWithError(r.message.c_str());
    }
}
BENCHMARK(BM_PdfFirstConversionWarmStarted)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Goal: at most 8 s on the development machine for 73 planes.
void BM_PdfSecondConversion(benchmark::State& state) {
    if (!can_convert(state)) return;
    const fs::path docx = report_docx(planes_of(static_cast<int>(state.range(0))));
    q58::reports::ui::SofficeConverter converter({}, q58::reports::ui::ConversionLimits{}, office_profile_home());
    converter.warm_up();
    // The first conversion of the run, not timed.
    if (const auto r = converter.convert(docx, fs::path(docx).replace_extension(".pdf")); !r.ok()) {
        state.SkipWithError(r.message.c_str());
        return;
    }
    for (auto _ : state) {
        const auto r = converter.convert(docx, fs::path(docx).replace_extension(".pdf"));
        if (!r.ok()) state.SkipWithError(r.message.c_str());
    }
}
BENCHMARK(BM_PdfSecondConversion)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- The operator's wait: the click on "Generate REPORT" to the PDF written ----------------------

namespace rui = q58::reports::ui;
namespace vui = q58::visualiser::ui;

class NoOpener : public q58::reports::FileOpener {
public:
    void open(const fs::path&) override {}
};

// A data folder as the program's first start leaves it (the installation's files copied, no
// office settings yet; every block of the report on) and a measurement folder beside it holding
// the IES file (C planes every `c_step` degrees, X, Y and Z rows) with its spectrum.
struct DataFolder {
    q58::bench::OwnBenchFolder root{"Q58 Spectrometer report bench"};
    fs::path files = root.path / "files";
    fs::path measured = root.path / "pomiar 1";
    fs::path ies = measured / "lamp.ies";
    // The office program's settings of this data folder (the program keeps them in its own).
    fs::path office_profile = root.path / "office-profile";
    explicit DataFolder(int c_step) {
        fs::copy(q58::foundations::source_files_dir(), files, fs::copy_options::recursive);
        auto s = q58::visualiser::default_report_settings();
        for (const char* k : q58::visualiser::kReportSwitchKeys) s.set_switch(k, true);
        s.set_text("lab_name", "Laboratorium");
        q58::visualiser::save_report_settings(files / "libs" / "pliki_ies_raport" / "settings.json", s);
        fs::create_directories(measured / "Spectral_distributions");
        // A warm white light: Planck's law at 3000 K, 360 to 830 nm.
        std::vector<double> wl, values;
        for (int nm = 360; nm <= 830; ++nm) {
            const double l = nm * 1e-9;
            wl.push_back(nm);
            values.push_back(1e-13 / (std::pow(l, 5) * (std::exp(1.4388e-2 / (l * 3000)) - 1)));
        }
        namespace fnd = q58::foundations;
        fnd::seve_file(measured / "Spectral_distributions" / "lamp.sepctr", fnd::NotationValue(fnd::NotationList{}),
                       fnd::NotationValue(wl), fnd::NotationValue(values));
        q58::bench::write_distribution(ies, c_step, true);
    }
};

// The visualiser window on a data folder, its report service converting with the office settings
// of that folder and opening nothing, the distribution loaded.
struct ReportWindow {
    std::unique_ptr<vui::app_raprot> window;
    rui::LidReportService* service = nullptr;

    explicit ReportWindow(const DataFolder& d) {
        auto services = rui::lid_report_services();
        services.report_builder = [home = d.office_profile](
                                      const fs::path& folder,
                                      const fs::path& config) -> std::unique_ptr<vui::LidReportBuilder> {
            return std::make_unique<rui::LidReportService>(
                folder, config, std::make_unique<rui::SofficeConverter>(QString(), rui::ConversionLimits{}, home),
                std::make_unique<NoOpener>());
        };
        vui::set_report_services(services);
        window = std::make_unique<vui::app_raprot>(d.root.path.string(), nullptr, d.files);
        service = dynamic_cast<rui::LidReportService*>(window->report_builder.get());
        window->show();
    }
    ~ReportWindow() {
        window.reset();
        rui::stop_warm_offices();
    }

    bool load(const fs::path& ies) {
        bool ok = false;
        QEventLoop loop;
        QObject::connect(window->loader(), &vui::LidLoader::finished, &loop, [&](bool result) {
            ok = result;
            loop.quit();
        });
        window->load_ies(QString::fromStdString(ies.string()));
        if (window->loader()->running()) loop.exec();
        return ok;
    }

    // Clicks "Generate REPORT" and runs the event loop until the report is done: the time from the
    // click to the PDF written beside the IES file, or what went wrong.
    struct Outcome {
        std::chrono::duration<double> click_to_pdf{};
        std::chrono::milliseconds conversion{};
        std::string error;
    };
    Outcome report() {
        Outcome out;
        if (!service) {
            out.error = "no report service";
            return out;
        }
        std::optional<q58::reports::SaveResult> result;
        std::chrono::steady_clock::time_point finished;
        QEventLoop loop;
        service->on_finished = [&](const q58::reports::SaveResult& r) {
            finished = std::chrono::steady_clock::now();
            result = r;
            loop.quit();
        };
        QTimer::singleShot(static_cast<int>(rui::kColdStartLimit.count()) + 120000, &loop, &QEventLoop::quit);
        const auto start = std::chrono::steady_clock::now();
        window->button_generate_report->click();
        if (!result) loop.exec();
        service->on_finished = nullptr;
        // The window takes the outcome: the button is enabled again for the next report.
        while (!window->button_generate_report->isEnabled()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!result) {
            out.error = "the report did not finish";
        } else if (!result->conversion || !result->conversion->ok()) {
            out.error = result->conversion ? result->conversion->message : "no conversion";
        } else if (!fs::is_regular_file(result->pdf)) {
            out.error = "no PDF at " + result->pdf.string();
        } else {
            for (const std::string& m : result->messages) out.error += (out.error.empty() ? "" : "; ") + m;
            out.click_to_pdf = finished - start;
            out.conversion = result->conversion->elapsed;
            // Q58_BENCH_KEEP_PDF=<folder> keeps the last report there ("Raport.docx", "Raport.pdf").
            if (const char* keep = std::getenv("Q58_BENCH_KEEP_PDF"))
                for (const fs::path& f : {result->docx, result->pdf})
                    fs::copy_file(f, fs::path(keep) / ("Raport" + f.extension().string()),
                                  fs::copy_options::overwrite_existing);
        }
        return out;
    }
};

void run_event_loop_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The median of a run's figures.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The figures of reports from the click: median_ms and min_ms from the click to the PDF and
// median_conversion_ms of the conversion alone (the benchmark's own time is their mean).
struct ReportTimes {
    std::vector<double> click_to_pdf_ms, conversion_ms;
    // One report from the click, timed; false, with the run marked failed, when it went wrong.
    bool run(benchmark::State& state, ReportWindow& w) {
        const auto r = w.report();
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            return false;
        }
        state.SetIterationTime(r.click_to_pdf.count());
        click_to_pdf_ms.push_back(std::chrono::duration<double, std::milli>(r.click_to_pdf).count());
        conversion_ms.push_back(static_cast<double>(r.conversion.count()));
        return true;
    }
    void report(benchmark::State& state) const {
        state.counters["median_ms"] = median(click_to_pdf_ms);
        if (!click_to_pdf_ms.empty())
            state.counters["min_ms"] = *std::min_element(click_to_pdf_ms.begin(), click_to_pdf_ms.end());
        state.counters["median_conversion_ms"] = median(conversion_ms);
    }
};

bool have_office(benchmark::State& state) {
    if (rui::find_soffice()) return true;
    state.SkipWithError("LibreOffice is needed");
    return false;
}

bool loaded(benchmark::State& state, ReportWindow& w, const DataFolder& data) {
    if (w.load(data.ies)) return true;
    state.SkipWithError("the file did not load");
    return false;
}

// Goals from the click to the PDF with a report made before in the same window: at most 6 s for
// 73 planes (argument 5, the C step), at most 8 s for the visualiser's largest file, 361 planes
// (argument 1).
void BM_FullLidReport(benchmark::State& state) {
    if (!have_office(state)) return;
    const DataFolder data(static_cast<int>(state.range(0)));
    ReportWindow w(data);
    if (!loaded(state, w, data)) return;
    // The first report of the window, not timed.
    if (const auto first = w.report(); !first.error.empty()) {
        state.SkipWithError(first.error.c_str());
        return;
    }
    ReportTimes times;
    for (auto _ : state)
        if (!times.run(state, w)) break;
    times.report(state);
}
BENCHMARK(BM_FullLidReport)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Goal: at most 15 s from the click to the PDF for the first report in a fresh data folder, 73
// planes (argument 5) and 361 (argument 1): the window opened and the file loaded, then the click
// at once (the office program makes its settings then).
void BM_FullLidReportFirst(benchmark::State& state) {
    if (!have_office(state)) return;
    ReportTimes times;
    for (auto _ : state) {
        const DataFolder data(static_cast<int>(state.range(0)));
        ReportWindow w(data);
        if (!loaded(state, w, data) || !times.run(state, w)) break;
    }
    times.report(state);
}
BENCHMARK(BM_FullLidReportFirst)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The program's resident memory around reports of the visualiser's largest file (361 planes):
// rss_loaded_MB with the file loaded, before any report; rss_after_1_MB once the first report is
// done and the program has been idle for a second, rss_after_MB likewise after the third;
// rss_growth_MB the difference of the latter to the file alone; peak_rss_MB the process's peak.
// Goal: the memory after the reports within 30 MB of the file alone. The figure is the whole
// process's: run it on its own (--benchmark_filter=Resident).
void BM_LidReportResident(benchmark::State& state) {
    if (!have_office(state)) return;
    for (auto _ : state) {
        const DataFolder data(1);
        ReportWindow w(data);
        if (!loaded(state, w, data)) return;
        run_event_loop_for(1000);
        const double loaded_mb = q58::bench::status_megabytes("VmRSS");
        double after_1_mb = 0;
        for (int i = 0; i < 3; ++i) {
            if (const auto r = w.report(); !r.error.empty()) {
                state.SkipWithError(r.error.c_str());
                return;
            }
            run_event_loop_for(1000);
            if (i == 0) after_1_mb = q58::bench::status_megabytes("VmRSS");
        }
        const double after_mb = q58::bench::status_megabytes("VmRSS");
        state.counters["rss_loaded_MB"] = loaded_mb;
        state.counters["rss_after_1_MB"] = after_1_mb;
        state.counters["rss_after_MB"] = after_mb;
        state.counters["rss_growth_MB"] = after_mb - loaded_mb;
    }
    state.counters["peak_rss_MB"] = q58::bench::status_megabytes("VmHWM");
}
BENCHMARK(BM_LidReportResident)->Unit(benchmark::kMillisecond)->Iterations(1);

// The report's PDF by the resolution of its charts: conversion time with the office program
// running (timed), pdf_MB and docx_MB. Q58_BENCH_KEEP_PDF=<folder> keeps each PDF and its DOCX
// there ("Raport_<dpi>.pdf", "Raport_<dpi>.docx") to compare the pages.
void BM_LidReportPdfByChartDpi(benchmark::State& state) {
    if (!have_office(state)) return;
    const int dpi = static_cast<int>(state.range(0));
    const auto t = distribution();
    const ReportFolder rf;
    q58::reports::wor_temple builder(rf.folder);
    rui::ReportChartRenderer renderer(dpi);
    builder.set_chart_renderer(&renderer);
    rf.fill(builder);
    builder.generuj_raport(t.c_angles, t.gamma_angles, t.rows, t.i_max);
    const std::string name = "Raport_" + std::to_string(dpi);
    const fs::path docx = scratch() / (name + ".docx"), pdf = scratch() / (name + ".pdf");
    builder.document().save(docx);
    rui::SofficeConverter converter({}, rui::ConversionLimits{}, office_profile_home());
    converter.warm_up();
    // The first conversion of the run, not timed.
    if (const auto r = converter.convert(docx, pdf); !r.ok()) {
        state.SkipWithError(r.message.c_str());
        return;
    }
    for (auto _ : state) {
        const auto r = converter.convert(docx, pdf);
        if (!r.ok()) {
            state.SkipWithError(r.message.c_str());
            break;
        }
    }
    state.counters["pdf_MB"] = static_cast<double>(fs::file_size(pdf)) / 1e6;
    state.counters["docx_MB"] = static_cast<double>(fs::file_size(docx)) / 1e6;
    if (const char* keep = std::getenv("Q58_BENCH_KEEP_PDF"))
        for (const fs::path& f : {pdf, docx})
            fs::copy_file(f, fs::path(keep) / f.filename(), fs::copy_options::overwrite_existing);
}
BENCHMARK(BM_LidReportPdfByChartDpi)->Arg(300)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
