#pragma once
// The LID report builder: turns one luminous intensity distribution into the Polish laboratory
// report. Each report starts from a fresh template written from the report settings, appends the
// descriptions, the fixture photo, the photometric values it computes from the intensity table,
// the charts and the tables (each block switched by the settings), and is then saved beside the
// distribution under the next free report name, converted to PDF and opened.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reports/docx/docx_document.hpp"
#include "reports/lid_charts.hpp"
#include "reports/lid_tables.hpp"
#include "reports/report_output.hpp"
#include "visualiser/lid_report_input.hpp"

namespace q58::reports {

// What became of a save: the DOCX written (or not), its PDF, and why anything failed.
struct SaveResult {
    bool saved = false;
    std::filesystem::path docx;
    std::filesystem::path pdf;
    std::optional<ConversionResult> conversion;  // none when no conversion was tried
    bool opened = false;
    std::vector<std::string> messages;  // for the operator
};

// The builder's fields are the report's input (`LidReportInput`): its owner sets them at any
// time and they keep their values across reports.
class wor_temple : public visualiser::LidReportInput {
public:
    // Writes the template from `settings_file` into `report_folder`/my_template.docx and sets the
    // fields to their defaults. `settings_file` defaults to `report_folder`/settings.json.
    explicit wor_temple(std::filesystem::path report_folder = "files/libs/pliki_ies_raport",
                        std::filesystem::path settings_file = {});

    // The outside parts: the chart renderer (required for the polar and Cartesian charts), the
    // PDF converter and the file opener. Not owned; may be left unset (the step is skipped with a
    // message).
    void set_chart_renderer(LidChartRenderer* renderer) { charts_ = renderer; }
    void set_converter(DocumentConverter* converter) { converter_ = converter; }
    void set_opener(FileOpener* opener) { opener_ = opener; }

    // Builds a new report into `document()`, replacing any earlier one. C angles ascending from 0
    // to 360 (the 360 column repeating C0), γ angles ascending from 0, one intensity row per γ
    // angle. std::invalid_argument for a table of the wrong shape; a block that cannot be written
    // (a missing picture, no C0 or C180 plane) is replaced by a placeholder and noted in
    // `messages()`.
    void generuj_raport(const std::vector<double>& c_angles, const std::vector<double>& gamma_angles,
                        const std::vector<std::vector<double>>& rows, double i_max);

    // Saves the report in `folder` under the next free report name, converts it to a PDF beside
    // it and, when that worked, opens the DOCX. Never throws; what failed is in the result.
    // `path_raport()` changes only when the save succeeded.
    SaveResult save_and_open_document(const std::filesystem::path& folder);
    // The two halves of it: the save (fast, changes `path_raport()`), and the conversion and
    // opening of a saved report (slow: may run on another thread while nothing else uses the
    // converter and the opener).
    SaveResult save_document(const std::filesystem::path& folder);
    void convert_and_open(SaveResult& saved) const;

    // Opens `path`, or the last saved report when it is empty. std::runtime_error when no report
    // was saved yet or it cannot be opened.
    void open_pdf_raport(const std::filesystem::path& path = {});

    docx::Document& document() { return document_; }
    // Lets go of the last report once it is saved: a long one holds tens of megabytes.
    void drop_document() {
        document_ = docx::Document();
        tables_.reset();
    }
    const std::optional<std::filesystem::path>& path_raport() const { return path_raport_; }
    // Notes of the last template and report: blocks left out and why.
    const std::vector<std::string>& messages() const { return messages_; }
    // About how many pages the office suite lays the last report out on (0 before the first).
    int expected_pages() const { return expected_pages_; }

    // The last report cut for a conversion in parts side by side, at most `most` of them: its
    // pages before the intensity tables, then the tables in runs of about equal pages, each
    // starting where a table starts a page. None when the tables do not make two runs of
    // kFewestPartPages. Valid while the document is kept (until the next report or
    // drop_document).
    std::unique_ptr<DocumentParts> conversion_parts(int most) const;
    // The runs of tables `table_pages` pages of tables make with at most `most` parts in all.
    static int table_runs(int table_pages, int most);
    static constexpr int kFewestPartPages = 20;
    // The intensity tables' pages of `planes` planes of `gammas` γ angles each under the
    // default header, foreseen before a report is built.
    static int foreseen_table_pages(int planes, std::size_t gammas);

    const std::filesystem::path path_temple;
    const std::filesystem::path settingd_path;

private:
    std::filesystem::path template_path() const { return path_temple / "my_template.docx"; }

    docx::Document document_;
    // Where the intensity tables stand in the last report: their first block (the caption), the
    // pages before them and their own, and the tables that start a page.
    struct TablePages {
        std::size_t first_block = 0;
        int front_pages = 0;
        int pages = 0;
        std::vector<IntensityPager::PageStart> starts;
    };
    std::optional<TablePages> tables_;
    std::optional<std::filesystem::path> path_raport_;
    std::vector<std::string> messages_;
    int expected_pages_ = 0;
    LidChartRenderer* charts_ = nullptr;
    DocumentConverter* converter_ = nullptr;
    FileOpener* opener_ = nullptr;
};

}  // namespace q58::reports
