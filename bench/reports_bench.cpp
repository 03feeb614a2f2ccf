// The LID report of a 73-plane distribution (C every 5°, γ every 1° to 180°): the whole report with
// every block on (template, photometric values, charts at 1200 dpi, tables, DOCX written), its
// charts alone, its tables alone, and the PDF conversion of the written report by the office suite:
// each conversion starting it, and with it kept running as the program does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <numbers>
#include <string>

#include "bench_support.hpp"
#include "reports/docx/docx_document.hpp"
#include "reports/lid_charts.hpp"
#include "reports/lid_photometry.hpp"
#include "reports/lid_report.hpp"
#include "reports/lid_tables.hpp"
#include "reports/ui/document_converter.hpp"
#include "reports/ui/report_charts.hpp"
#include "visualiser/report_settings.hpp"

namespace fs = std::filesystem;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "reports_bench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication a(argc, argv);
    return a;
}

q58::reports::LidTable distribution_73() {
    q58::reports::LidTable t;
    for (int c = 0; c <= 360; c += 5) t.c_angles.push_back(c);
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

void BM_ReportCharts1200dpi(benchmark::State& state) {
    app();
    const auto t = distribution_73();
    const auto pv = q58::reports::photometric_values(t, 10);
    const auto curves = *q58::reports::chart_curves(t, pv.gamma_max);
    q58::reports::ui::ReportChartRenderer renderer;
    for (auto _ : state) benchmark::DoNotOptimize(renderer.render(curves, scratch()));
}
BENCHMARK(BM_ReportCharts1200dpi)->Unit(benchmark::kMillisecond)->Iterations(3);

// Goal: while a worker makes the report's charts at 1200 dpi, the GUI thread's event loop never
// waits 200 ms or more (the charts are painted on it band by band; a whole chart at once held it
// 1.5 to 1.8 s). The longest wait of every run is the counter.
void BM_ReportChartsLongestGuiWait(benchmark::State& state) {
    app();
    const auto t = distribution_73();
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
    app();
    const auto t = distribution_73();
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

void BM_FullLidReport(benchmark::State& state) {
    app();
    const auto t = distribution_73();
    const ReportFolder rf;
    q58::reports::wor_temple builder(rf.folder);
    q58::reports::ui::ReportChartRenderer renderer;
    builder.set_chart_renderer(&renderer);
    rf.fill(builder);
    for (auto _ : state) {
        builder.generuj_raport(t.c_angles, t.gamma_angles, t.rows, t.i_max);
        builder.document().save(scratch() / "Raport.docx");
    }
}
BENCHMARK(BM_FullLidReport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first report of a session also takes the chart memory.
void BM_FullLidReportFirst(benchmark::State& state) {
    app();
    const auto t = distribution_73();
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
BENCHMARK(BM_FullLidReportFirst)->Unit(benchmark::kMillisecond)->Iterations(2);

// The office program's settings as the program keeps them: made once, used by every run.
fs::path office_profile_home() { return scratch() / "office-profile"; }

bool can_convert(benchmark::State& state) {
    if (!fs::exists(scratch() / "Raport.docx") || !q58::reports::ui::find_soffice()) {
        state.SkipWithError("run BM_FullLidReport first; LibreOffice is needed");
        return false;
    }
    return true;
}

// Without the office program kept running: each conversion starts it.
void BM_PdfConversionCold(benchmark::State& state) {
    app();
    if (!can_convert(state)) return;
    q58::reports::ui::SofficeConverter converter({}, q58::reports::ui::ConversionLimits{}, office_profile_home());
    for (auto _ : state) {
        const auto r = converter.convert(scratch() / "Raport.docx", scratch() / "Raport.pdf");
        if (!r.ok()) state.SkipWithError(r.message.c_str());
    }
}
BENCHMARK(BM_PdfConversionCold)->Unit(benchmark::kMillisecond)->Iterations(2);

// As the program converts: the office program is started when the report window opens and kept
// running. The first conversion of a run may still wait for it to start (here at once, as when
// a report follows the window's opening right away); the second finds it running.
void BM_PdfFirstConversionWarmStarted(benchmark::State& state) {
    app();
    if (!can_convert(state)) return;
    for (auto _ : state) {
        q58::reports::ui::SofficeConverter converter({}, q58::reports::ui::ConversionLimits{}, office_profile_home());
        converter.warm_up();
        const auto r = converter.convert(scratch() / "Raport.docx", scratch() / "Raport.pdf");
        if (!r.ok()) state.SkipWithError(r.message.c_str());
    }
}
BENCHMARK(BM_PdfFirstConversionWarmStarted)->Unit(benchmark::kMillisecond)->Iterations(1);

// Goal: at most 8 s on the development machine.
void BM_PdfSecondConversion(benchmark::State& state) {
    app();
    if (!can_convert(state)) return;
    q58::reports::ui::SofficeConverter converter({}, q58::reports::ui::ConversionLimits{}, office_profile_home());
    converter.warm_up();
    // The first conversion of the run, not timed.
    if (const auto r = converter.convert(scratch() / "Raport.docx", scratch() / "Raport.pdf"); !r.ok()) {
        state.SkipWithError(r.message.c_str());
        return;
    }
    for (auto _ : state) {
        const auto r = converter.convert(scratch() / "Raport.docx", scratch() / "Raport.pdf");
        if (!r.ok()) state.SkipWithError(r.message.c_str());
    }
}
BENCHMARK(BM_PdfSecondConversion)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
