#include "reports/ui/lid_report_service.hpp"

#include <spdlog/spdlog.h>

#include <QMessageBox>

#include "foundations/ui/safe_gui_call.hpp"
#include "reports/ui/document_converter.hpp"
#include "reports/ui/open_file.hpp"
#include "reports/ui/settings_tab.hpp"

namespace q58::reports::ui {

namespace fs = std::filesystem;

LidReportService::LidReportService(const fs::path& report_folder, const fs::path& config_path,
                                   std::unique_ptr<DocumentConverter> converter, std::unique_ptr<FileOpener> opener)
    : converter_(converter ? std::move(converter) : make_default_converter()),
      opener_(opener ? std::move(opener) : std::make_unique<DesktopOpener>()),
      builder_(report_folder, config_path) {
    builder_.set_chart_renderer(&charts_);
    release_timer_.setSingleShot(true);
    release_timer_.setInterval(kChartMemoryKeptMs);
    connect(&release_timer_, &QTimer::timeout, this, [this] { charts_.release_memory(); });
    builder_.set_converter(converter_.get());
    builder_.set_opener(opener_.get());
    for (const std::string& m : builder_.messages()) spdlog::warn("report template: {}", m);
}

LidReportService::~LidReportService() {
    // A conversion still running is stopped rather than waited for.
    converter_->cancel();
    worker_.stop();
}

void LidReportService::generuj_raport(const visualiser::LidReportInput& input, const visualiser::LidReportData& data) {
    static_cast<visualiser::LidReportInput&>(builder_) = input;
    release_timer_.stop();
    builder_.generuj_raport(data.c_angles, data.gamma_angles, data.rows_per_gamma, data.i_max);
    report_notes_ = builder_.messages();
    release_timer_.start();
}

void LidReportService::save_and_open_document(const fs::path& folder) {
    SaveResult r = builder_.save_document(folder);
    r.messages.insert(r.messages.begin(), report_notes_.begin(), report_notes_.end());
    if (!r.saved) {
        deliver(std::move(r));
        return;
    }
    worker_.post([this, r]() mutable {
        builder_.convert_and_open(r);
        foundations::ui::safe_gui_call(this, [this, r]() mutable { deliver(std::move(r)); });
    });
}

void LidReportService::open_pdf_raport() {
    const auto path = builder_.path_raport();
    if (!path) return;
    worker_.post([this, p = *path] {
        try {
            opener_->open(p);
        } catch (const std::exception& e) {
            spdlog::warn("the report {} was not opened: {}", p.string(), e.what());
        }
    });
}

void LidReportService::deliver(SaveResult result) {
    for (const std::string& m : result.messages) spdlog::warn("report: {}", m);
    if (result.conversion)
        spdlog::info("report {} converted in {} ms", result.docx.string(), result.conversion->elapsed.count());
    if (on_finished) {
        on_finished(result);
        return;
    }
    if (result.messages.empty()) return;
    QString text;
    for (const std::string& m : result.messages) text += QString::fromStdString(m) + "\n";
    auto* box = new QMessageBox(QMessageBox::Warning, "Report", text.trimmed());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

visualiser::ui::ReportServices lid_report_services() {
    visualiser::ui::ReportServices s;
    s.settings_page = [](QWidget* master, const fs::path& config) -> std::unique_ptr<visualiser::ui::SettingsPage> {
        return std::make_unique<SettingsTab>(master, config);
    };
    s.report_builder = [](const fs::path& folder,
                          const fs::path& config) -> std::unique_ptr<visualiser::ui::LidReportBuilder> {
        return std::make_unique<LidReportService>(folder, config);
    };
    return s;
}

}  // namespace q58::reports::ui
