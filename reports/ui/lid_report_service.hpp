#pragma once
// The report subsystem behind the visualiser's hooks: the settings editor for its Settings tab
// and the LID report builder with the report charts, the PDF converter and the desktop opener.
// The document is built, saved, converted and opened on a worker of the service (the charts are
// painted on the GUI thread meanwhile, in bands of rows with its events handled between them);
// the outcome comes back to the GUI thread.
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reports/lid_report.hpp"
#include "reports/ui/job_worker.hpp"
#include "reports/ui/report_charts.hpp"
#include "visualiser/ui/report_hooks.hpp"

namespace q58::reports::ui {

class LidReportService : public QObject, public visualiser::ui::LidReportBuilder {
    Q_OBJECT
public:
    // Idle time after a report before the charts' memory is given back: at once. At 300 dpi the
    // charts take about 35 MB, which the next report takes again in a few milliseconds of its
    // 120 ms of charts; kept, they stayed with the program for two minutes after every report.
    static constexpr int kChartMemoryKeptMs = 0;

    LidReportService(const std::filesystem::path& report_folder, const std::filesystem::path& config_path,
                     std::unique_ptr<DocumentConverter> converter = {}, std::unique_ptr<FileOpener> opener = {});
    ~LidReportService() override;

    // Starts the converter on the worker (the office program kept running for the next reports).
    void warm_up() override;
    // On the worker: the input into the builder, the document built and saved in `folder`,
    // converted and opened. `step` hears of the conversion, `done` gets the outcome with every
    // message of the report, the save, the conversion and the opening; a report that cannot be
    // built at all (a table of the wrong shape) is one message too.
    void make_report(const visualiser::LidReportInput& input, const visualiser::LidReportData& data,
                     const std::filesystem::path& folder, std::function<void(const std::string&)> step,
                     std::function<void(const visualiser::ui::ReportOutcome&)> done) override;
    // Stops the PDF conversion of the report being made (GUI thread).
    void cancel_report() override;
    // Opens the last saved report (its DOCX) on the worker; before the first save `done` hears
    // that there is none.
    void open_pdf_raport(std::function<void(const std::string&)> done) override;

    // The last report's full outcome, for its callers and tests (GUI thread).
    std::function<void(const SaveResult&)> on_finished;

    // Only while no report is being made (tests).
    wor_temple& builder() { return builder_; }

private:
    ReportChartRenderer charts_;
    // Gives the charts' pixel memory back when no report followed for a while.
    QTimer release_timer_;
    std::unique_ptr<DocumentConverter> converter_;
    std::unique_ptr<FileOpener> opener_;
    std::shared_ptr<std::atomic<bool>> report_cancel_;  // of the last report asked for (GUI thread)
    wor_temple builder_;  // used on the worker only once the service is built
    JobWorker worker_;    // last: stopped first
};

// The progress window's line while the PDF is made, with about how many pages it will have
// (none when not known).
std::string conversion_step_text(int pages);

// The text the operator gets of a report: a saved report's place (its DOCX, and its PDF when one
// was made), then its messages, one line each; the messages alone when it was not saved.
std::string outcome_text(const SaveResult& r);

// The services to register with the visualiser (visualiser::ui::set_report_services).
visualiser::ui::ReportServices lid_report_services();

}  // namespace q58::reports::ui
