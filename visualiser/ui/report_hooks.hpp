#pragma once
// What the visualiser window needs of the report subsystem, which is built after it: the
// settings editor shown on its Settings tab and the LID report builder. The program wires
// implementations in; a window without them shows an empty Settings page and makes no report.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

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

// What became of a report, for the window.
struct ReportOutcome {
    bool saved = false;   // the DOCX was written
    std::string message;  // what the operator must know (one line each); empty: nothing to tell
    bool warning = true;  // something went wrong; false when the message only says where the report went
};

// The LID report builder. Created once with the window; the window hands it the report input
// and the distribution for each report. The slow work runs off the GUI thread; the callbacks come
// back on the GUI thread, never after the builder is gone.
class LidReportBuilder {
public:
    virtual ~LidReportBuilder() = default;
    // Gets the PDF converter ready, so that the first report does not wait for it to start.
    virtual void warm_up() {}
    // Builds the report, saves it in `folder`, converts it and opens it; returns at once. `step`
    // gets the text of each later stage, `done` the outcome.
    virtual void make_report(const LidReportInput& input, const LidReportData& data,
                             const std::filesystem::path& folder, std::function<void(const std::string&)> step,
                             std::function<void(const ReportOutcome&)> done) = 0;
    // The operator cancelled the report being made: its PDF conversion stops (the DOCX stays).
    virtual void cancel_report() {}
    // Opens the last saved report; `done` gets what went wrong, empty when it was opened.
    virtual void open_pdf_raport(std::function<void(const std::string&)> done) = 0;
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
