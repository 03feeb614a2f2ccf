#pragma once
// The LID report's template: a cover page carrying the laboratory's identity, the report number
// and date, the project lines, the optional order tables, a signature line and a disclaimer,
// and a second section whose pages carry a header with the logo and the laboratory's contact
// lines. Both sections share the page border and the footer with the report number and
// "page  z  pages". The report body is appended to the second section.
#include <filesystem>
#include <string>
#include <vector>

#include "reports/docx/docx_document.hpp"
#include "visualiser/report_settings.hpp"

namespace q58::reports {

// Texts written in place of absent settings.
inline constexpr const char* kSamplePhone = "telefon: +48 00 000 00 00";
inline constexpr const char* kSampleEmail = "laboratorium@example.com";
inline constexpr const char* kSampleReportNumber = "SPR/000/0000";

// Distance of the page border from the page edge, points.
inline constexpr int kPageBorderSpacePt = 14;
// The report's pages: A4, 1.5 cm to the left and right edges.
inline constexpr double kReportPageWidthCm = 21.0;
inline constexpr double kReportSideMarginCm = 1.5;

// The height of the header row of the body's pages, cm, as the office suite lays it out: 2 cm,
// or more for a logo taller than that at its width of 1.1 in, or for contact lines that wrap.
double header_row_height_cm(const visualiser::ReportSettings& settings);
// The height a body page leaves between its header and its footer, points, as the office suite
// lays it out, with a header row `header_row_cm` high.
double body_page_height_pt(double header_row_cm = 2.0);

// Builds the template for `settings`, dated `date` (YYYY-MM-DD). A logo that is set but cannot
// be used (missing, or not a picture) gives the logo placeholders; the reason is appended to
// `notes` when given.
docx::Document build_template(const visualiser::ReportSettings& settings, const std::string& date,
                              std::vector<std::string>* notes = nullptr);

// Reads the settings file and writes the template dated today to `output_path`, replacing any
// file there. A missing or damaged settings file gives the default settings (noted in `notes`);
// a template that cannot be written throws docx::DocxError.
docx::Document generate_template(const std::filesystem::path& settings_path, const std::filesystem::path& output_path,
                                 std::vector<std::string>* notes = nullptr);

// Today's local date as YYYY-MM-DD.
std::string today_text();

// The absolute form of a path with a leading "~" expanded to the home folder and symbolic links
// resolved (as far as the path exists).
std::filesystem::path abspath(const std::string& path);

// Appends a run holding the field `instruction` (PAGE, NUMPAGES), `size_pt` and `color`.
void add_field_run(docx::Paragraph& paragraph, const std::string& instruction, double size_pt = 12,
                   const std::string& color = "808080");
// Gives a paragraph one grey border line on `side`, `size` eighths of a point, 1 pt from the text.
void set_para_border(docx::Paragraph& paragraph, docx::Side side = docx::Side::top, int size = 4);
// Gives a section a black single-line page border measured from the page edge.
void add_page_border(docx::Section& section);

}  // namespace q58::reports
