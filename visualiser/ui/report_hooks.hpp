#pragma once
// What the visualiser window needs of the report subsystem, which is built after it: the
// settings editor shown on its Settings tab and the LID report builder. The program wires
// implementations in; a window without them shows an empty Settings page and makes no report.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "visualiser/lid_report_input.hpp"

namespace q58::visualiser::ui {

// The report settings editor on the Settings tab.
class SettingsPage {
public:
    virtual ~SettingsPage() = default;
    // The page, built into the Settings tab's content frame.
    virtual QWidget* widget() = 0;
    // Writes the settings file unconditionally; called each time the window is closed.
    virtual void _save_settings_close() = 0;
};

// The LID report builder. Created once with the window; the window hands it the report input
// and the distribution for each report.
class LidReportBuilder {
public:
    virtual ~LidReportBuilder() = default;
    // Builds the report document in memory.
    virtual void generuj_raport(const LidReportInput& input, const LidReportData& data) = 0;
    // Saves the last report beside the loaded file, converts it and opens it.
    virtual void save_and_open_document(const std::filesystem::path& folder) = 0;
    // Opens the last saved report's PDF.
    virtual void open_pdf_raport() = 0;
};

struct ReportServices {
    // (content frame of the Settings tab, settings file) -> the editor
    std::function<std::unique_ptr<SettingsPage>(QWidget* master, const std::filesystem::path& config_path)>
        settings_page;
    // (report folder, settings file) -> the builder
    std::function<std::unique_ptr<LidReportBuilder>(const std::filesystem::path& report_folder,
                                                    const std::filesystem::path& config_path)>
        report_builder;
};

// The services the program registers before the visualiser window is first created.
void set_report_services(ReportServices services);
const ReportServices& report_services();

}  // namespace q58::visualiser::ui
