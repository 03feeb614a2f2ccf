#pragma once
// The report subsystem behind the visualiser's hooks: the settings editor for its Settings tab
// and the LID report builder with the report charts, the PDF converter and the desktop opener.
// The document is built and saved on the calling (GUI) thread; the conversion and the opening
// run on a worker of the service, and their outcome comes back to the GUI thread.
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "reports/lid_report.hpp"
#include "reports/ui/job_worker.hpp"
#include "reports/ui/report_charts.hpp"
#include "visualiser/ui/report_hooks.hpp"

namespace q58::reports::ui {

class LidReportService : public QObject, public visualiser::ui::LidReportBuilder {
    Q_OBJECT
public:
    // Idle time after a report before the charts' memory is given back.
    static constexpr int kChartMemoryKeptMs = 120000;

    LidReportService(const std::filesystem::path& report_folder, const std::filesystem::path& config_path,
                     std::unique_ptr<DocumentConverter> converter = {}, std::unique_ptr<FileOpener> opener = {});
    ~LidReportService() override;

    void generuj_raport(const visualiser::LidReportInput& input, const visualiser::LidReportData& data) override;
    // Saves now; converts and opens on the worker. The outcome goes to `on_finished`.
    void save_and_open_document(const std::filesystem::path& folder) override;
    // Opens the last saved report (its DOCX) on the worker; nothing before the first save.
    void open_pdf_raport() override;

    wor_temple& builder() { return builder_; }
    // Called on the GUI thread with the outcome of each save (with the messages of the report
    // and of the save, conversion and opening). By default a message box shows the messages.
    std::function<void(const SaveResult&)> on_finished;

private:
    void deliver(SaveResult result);

    ReportChartRenderer charts_;
    // Gives the charts' pixel memory back when no report followed for a while.
    QTimer release_timer_;
    std::unique_ptr<DocumentConverter> converter_;
    std::unique_ptr<FileOpener> opener_;
    wor_temple builder_;
    std::vector<std::string> report_notes_;
    JobWorker worker_;  // last: stopped first
};

// The services to register with the visualiser (visualiser::ui::set_report_services).
visualiser::ui::ReportServices lid_report_services();

}  // namespace q58::reports::ui
