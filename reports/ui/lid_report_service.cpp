/*
 * Builds LID reports on a one-thread job worker and hands their results back to the GUI thread.
 * The constructor wires the builder to the chart renderer, the document converter and the file
 * opener. make_report then fills the builder from the input and, on the worker, builds, saves,
 * converts and opens the document, sending the step text and the outcome back through safe GUI
 * calls. A fresh shared cancel flag per report links cancel_report to the converter. After each
 * report a single-shot timer keeps the charts' memory for kChartMemoryKeptMs, and a new report
 * stops that timer.
 */
#include "reports/ui/lid_report_service.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "foundations/ui/safe_gui_call.hpp"
#include "reports/ui/document_converter.hpp"
#include "reports/ui/open_file.hpp"
#include "reports/ui/settings_tab.hpp"
#include "visualiser/report_settings.hpp"

namespace q58::reports::ui {

namespace fs = std::filesystem;

namespace {

// What a report freed on the worker stays with the worker's heap unless handed back: a report of
// the visualiser's largest file left about 75 MB there.
void give_back_free_memory() {
#if defined(__GLIBC__)
    // With a pad of 0, glibc hands back as much free heap as it can; on other C libraries nothing
    // is done.
    malloc_trim(0);
#endif
}

}  // namespace

// A null converter or opener is replaced by make_default_converter() or a DesktopOpener, so the
// builder below is given whatever was chosen.
LidReportService::LidReportService(const fs::path& report_folder, const fs::path& config_path,
                                   std::unique_ptr<DocumentConverter> converter, std::unique_ptr<FileOpener> opener)
    : converter_(converter ? std::move(converter) : make_default_converter()),
      opener_(opener ? std::move(opener) : std::make_unique<DesktopOpener>()),
      builder_(report_folder, config_path) {
    builder_.set_chart_renderer(&charts_);
    release_timer_.setSingleShot(true);
    release_timer_.setInterval(kChartMemoryKeptMs);
    // The timer lives on the GUI thread, so the charts' memory is released there, once per
    // finished report unless another report starts first.
    connect(&release_timer_, &QTimer::timeout, this, [this] { charts_.release_memory(); });
    builder_.set_converter(converter_.get());
    builder_.set_opener(opener_.get());
    // Problems found while loading the report template are only logged here; they are not shown to
    // the user.
    for (const std::string& m : builder_.messages()) spdlog::warn("report template: {}", m);
}

LidReportService::~LidReportService() {
    // A conversion still running is stopped rather than waited for.
    converter_->cancel();
    worker_.stop();
}

void LidReportService::warm_up() {
    // Queued on the worker so that starting the office program never blocks the GUI, and a report
    // posted later waits behind it.
    worker_.post([this] { converter_->warm_up(); });
}

// Joins the messages with newlines. An unsaved report yields only those. A saved one yields the
// saved line, then a PDF line only when a PDF was made and the file still exists, then a blank
// line and the messages. Example: saved, no PDF, one message "x" gives "The report was saved as
// a.docx\n\nx".
std::string outcome_text(const SaveResult& r) {
    std::string text;
    for (const std::string& m : r.messages) text += (text.empty() ? "" : "\n") + m;
    if (!r.saved) return text;
    std::error_code ec;
    std::string where = "The report was saved as " + r.docx.string();
    if (r.conversion && r.conversion->pdf_made && fs::is_regular_file(r.pdf, ec))
        where += "\nand its PDF as " + r.pdf.string();
    return text.empty() ? where : where + "\n\n" + text;
}

std::string conversion_step_text(int pages) {
    std::string text = "STEP 3 / 3 : creation of the report in .pdf.";
    // Example: 1 gives "About 1 page."; 0 or a negative count adds no second line.
    if (pages > 0) text += "\nAbout " + std::to_string(pages) + (pages == 1 ? " page." : " pages.");
    return text;
}

void LidReportService::cancel_report() {
    // Does nothing before the first report. The flag belongs to the latest report, and the
    // worker's job holds its own copy.
    if (report_cancel_) report_cancel_->store(true);
}

void LidReportService::make_report(const visualiser::LidReportInput& input, const visualiser::LidReportData& data,
                                   const fs::path& folder, std::function<void(const std::string&)> step,
                                   std::function<void(const visualiser::ui::ReportOutcome&)> done) {
    release_timer_.stop();
    // A new flag per report, so a cancel of an earlier report does not stop this one.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    report_cancel_ = cancel;
    worker_.post([this, cancel, input, data, folder, step = std::move(step), done = std::move(done)] {
        converter_->set_report_cancel(cancel);
        SaveResult r;
        // A report to be laid out in parts gets its office programs started while it is built.
        const int most = converter_->parts_at_once();
        // Parts are prepared only when more than two office programs may run at once and the
        // luminance table is switched on.
        if (most > 2 &&
            visualiser::load_report_settings(builder_.settingd_path).settings.switch_on("luminance_table")) {
            // The 360 column repeats C0 and has no table of its own.
            const int planes = std::max(0, static_cast<int>(data.c_angles.size()) - 1);
            const int runs =
                wor_temple::table_runs(wor_temple::foreseen_table_pages(planes, data.gamma_angles.size()), most);
            // Asks for one more part than the foreseen table runs; no parts are prepared when no
            // runs are foreseen.
            if (runs > 0) converter_->prepare_parts(runs + 1);
        }
        try {
            // Assigns only the LidReportInput base of the builder, leaving its document and other
            // state untouched.
            static_cast<visualiser::LidReportInput&>(builder_) = input;
            builder_.generuj_raport(data.c_angles, data.gamma_angles, data.rows_per_gamma, data.i_max);
            const std::vector<std::string> notes = builder_.messages();
            if (step)
                foundations::ui::safe_gui_call(
                    this, [step, text = conversion_step_text(builder_.expected_pages())] { step(text); });
            r = builder_.save_document(folder);
            // Notes from building come before the messages of saving.
            r.messages.insert(r.messages.begin(), notes.begin(), notes.end());
            // A long report's parts are written from the document while it is converted.
            builder_.convert_and_open(r);
            builder_.drop_document();  // about 50 MB for the largest files
        } catch (const std::exception& e) {
            // Any failure in building, saving or converting still reaches the logging and done
            // below, with r as far as it got.
            r.messages.push_back(std::string("The report could not be made: ") + e.what());
        }
        give_back_free_memory();
        for (const std::string& m : r.messages) spdlog::warn("report: {}", m);
        if (r.conversion && r.conversion->ok())
            spdlog::info("report {} converted in {} ms", r.docx.string(), r.conversion->elapsed.count());
        else if (r.conversion)
            spdlog::warn("report {} not converted after {} ms: {}", r.docx.string(), r.conversion->elapsed.count(),
                         r.conversion->message);
        foundations::ui::safe_gui_call(this, [this, r, done] {
            release_timer_.start();
            if (on_finished) on_finished(r);
            // A report counts as a warning when it was not saved or left any message.
            if (done) done({.saved = r.saved, .message = outcome_text(r), .warning = !r.saved || !r.messages.empty()});
        });
    });
}

void LidReportService::open_pdf_raport(std::function<void(const std::string&)> done) {
    // Runs on the worker, so it waits for a report still being made.
    worker_.post([this, done = std::move(done)] {
        std::string error;
        try {
            builder_.open_pdf_raport();
        } catch (const std::exception& e) {
            error = std::string("The report could not be opened: ") + e.what();
            spdlog::warn("{}", error);
        }
        if (done) foundations::ui::safe_gui_call(this, [done, error] { done(error); });
    });
}

visualiser::ui::ReportServices lid_report_services() {
    visualiser::ui::ReportServices s;
    s.settings_page = [](QWidget* master, const fs::path& config) -> std::unique_ptr<visualiser::ui::SettingsPage> {
        return std::make_unique<SettingsTab>(master, config);
    };
    s.report_builder = [](const fs::path& folder,
                          const fs::path& config) -> std::unique_ptr<visualiser::ui::LidReportBuilder> {
        // Only the two paths are passed, so the default converter and the desktop opener are used.
        return std::make_unique<LidReportService>(folder, config);
    };
    return s;
}

}  // namespace q58::reports::ui
