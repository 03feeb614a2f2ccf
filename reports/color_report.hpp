#pragma once
// The colorimetric report of one spectrum: its 14 values, their text, the visible part of the
// spectrum they come from, and the two-page English document written with the DOCX writer.
// No widgets: the report window computes the charts and pictures and hands them in as files.
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "colorimetry/colorimetry_record.hpp"
#include "colorimetry/colour_verdict.hpp"
#include "colorimetry/table.hpp"
#include "colorimetry/tm30_result.hpp"
#include "reports/report_output.hpp"

namespace q58::reports {

class ColorReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The 14 report values; empty until a spectrum has been computed.
struct ColorReportValues {
    std::optional<double> X, Y, Z, x, y, u, v, CCT, Duv, CRI_Ra, CRI_R9, TM30_Rf, TM30_Rg, LER;
};

// One row of the report: the description is shown on screen only.
struct ColorReportRow {
    std::string parameter;
    std::string symbol;
    std::optional<double> value;
    std::string unit;
    std::string description;
};

// The 14 rows in their fixed order (X, Y, Z, x, y, u, v, CCT, Duv, CRI Ra, CRI R9, Rf, Rg, LER).
std::vector<ColorReportRow> get_color_report_rows(const ColorReportValues& values);

// The value text of the window and the document: "n/a" for no value or one not finite, else fixed-point with
// 1 decimal from 100 up, 2 from 10, 3 from 1 and `decimals` below 1 (by magnitude), the last digit
// rounded half to even.
std::string fmt_report_value(std::optional<double> value, int decimals = 4);

// Tag of table row `number` (1-based): "important" for CCT, Duv, CRI Ra, Rf and Rg, else
// "evenrow" / "oddrow" by the number.
std::string color_report_row_tag(int number, const std::string& symbol);

// "Q58_Colorimetric_Report_%Y_%m_%d_%H_%M" of a local time.
std::string proposed_color_report_name(const std::tm& local);

// The DOCX and its PDF from the name the operator chose: the stem is that name without a ".docx"
// or ".pdf" ending (of any case), every other dot belonging to it ("Raport 2026.12.15" gives
// "Raport 2026.12.15.docx" and "Raport 2026.12.15.pdf"; "x.pdf" gives "x.docx" and "x.pdf").
struct ColorReportPaths {
    std::filesystem::path docx, pdf;
};
ColorReportPaths color_report_paths(const std::filesystem::path& chosen);

// The question before a report is saved over earlier files: the names of its DOCX and PDF that
// exist ("a.docx already exists.\nDo you want to replace it?", "a.docx and a.pdf already
// exist.\nDo you want to replace them?"); empty when neither exists.
std::string replace_question(const ColorReportPaths& paths);

// After a failed conversion an earlier PDF of the report's name would stand beside the new DOCX
// as if it were its PDF: it is renamed "<name> (earlier report).pdf" (" 2", " 3", ... when that
// is taken). Gives the new name; none when there was no such PDF or it could not be renamed.
std::optional<std::filesystem::path> set_earlier_pdf_aside(const ColorReportPaths& paths);

// The box that tells the operator what a colorimetric report left behind. Only files that exist
// are named as made; a failed conversion gives its cause, and names an earlier PDF of the same
// name: under the name it was set aside as (`earlier_pdf`), or where it stays.
struct ColorReportOutcome {
    bool warning = false;
    std::string title;  // "Report", or "Report error" when no DOCX was written
    std::string text;
    bool docx_made = false;  // the DOCX exists: it becomes the mail's attachment
};
// `doc_error`: why the DOCX could not be written (empty when it was); `conversion`: the PDF
// conversion's result (none when it was not tried); `pictures_error`: why the chart pictures
// could not be written (empty when they were).
ColorReportOutcome color_report_outcome(const ColorReportPaths& paths, const std::string& doc_error,
                                        const std::optional<ConversionResult>& conversion,
                                        const std::string& pictures_error,
                                        const std::optional<std::filesystem::path>& earlier_pdf = {});

// The 401 rows [380 + i nm, value] from the first wavelength equal to 380 to the first equal to
// 780. ColorReportError with a message for the operator when either is missing or the run between
// them is not the 1 nm grid (the values would otherwise be computed from the wrong wavelengths).
colorimetry::SPDTable visible_spectrum(const std::vector<double>& wavelengths, const std::vector<double>& values);

// The TM-30 evaluation's provisional values: Rf, Rg, LER, x, y, u, v, CCT and Duv.
void apply_tm30(ColorReportValues& values, const colorimetry::TM30Result& result);
// The colorimetric record's values, replacing the provisional ones: X, Y, Z as computed; x, y, u,
// v and Duv to 4 decimals, CCT to a whole kelvin; Ra and R9 to whole numbers, both missing when
// either is. A value that is missing or not finite stays missing ("n/a"), never 0. A spectrum
// whose Y is missing or not above 0 gives no colour: every value but X, Y and Z is missing,
// the TM-30 ones too.
// A spectrum whose verdict says it gives no colour (colorimetry/colour_verdict.hpp) keeps X, Y
// and Z and nothing else, whatever its noise computes to; a saturated one keeps nothing.
void apply_colorimetry(ColorReportValues& values, const colorimetry::Colorimetry& record,
                       const colorimetry::ColourVerdict& verdict = {});

// What the document shows besides the values.
struct ColorReportDocument {
    ColorReportValues values;
    std::string device_name = "Q58 Spectrometer";
    std::filesystem::path logo;            // empty: the text placeholder
    std::filesystem::path spectrum_image;  // empty: the missing-image notice
    std::tm when{};                        // local date and time of the report
    // Why the spectrum gives no colour (its verdict), said under the parameter table; empty
    // for a spectrum that gives one.
    std::string no_colour_reason;
};

// The sentence under the parameter table of a spectrum without colour (without any value, for a
// saturated one).
std::string no_colour_note(const std::string& reason);

// Writes the two-page report at `output_path`, replacing a file of that name only once the whole
// package is written. docx::DocxError when it cannot be written or a picture cannot be read.
void create_color_report_docx(const std::filesystem::path& output_path, const ColorReportDocument& doc);

// The first existing logo: "Q58_logo.png" then "logo.png" in `base` (when set), "Q58_logo.png" in
// `files_dir`, its "images" and its "libs/pliki_ies_raport/img"; empty when none exists. The
// working folder is not searched: what a report shows must not depend on where the program was
// started.
std::filesystem::path get_q58_logo_path(const std::filesystem::path& base, const std::filesystem::path& files_dir);

// The stitched picture "spectrum.png" in `base`/images_color, else in `base`; empty when neither
// exists.
std::filesystem::path get_spectrum_png_path(const std::filesystem::path& base);

}  // namespace q58::reports
