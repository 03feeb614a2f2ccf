/*
 * Builds the colorimetric report: colorimetry and TM-30 results become rounded values that may be
 * absent, and these are laid out as a two-page DOCX with an information table, a parameter table
 * and the spectrum chart. Around the write it derives the .docx/.pdf pair from the operator's
 * chosen name, asks before replacing either, moves an earlier PDF aside under a free name, and
 * turns the results of writing and converting into the title and text shown to the operator.
 * Values go from apply_tm30 and apply_colorimetry into ColorReportValues, then through
 * get_color_report_rows and fmt_report_value into the table.
 */
#include "reports/color_report.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "foundations/formats/number_text.hpp"
#include "reports/docx/docx_document.hpp"
#include "visualiser/spectrum_colour.hpp"

namespace q58::reports {

namespace fs = std::filesystem;
using docx::Align;
using docx::RunFormat;

// Fourteen rows in a fixed order; the table numbers them 1 to 14 in this order.
std::vector<ColorReportRow> get_color_report_rows(const ColorReportValues& v) {
    const std::string tri = "Tristimulus value", chroma = "Chromaticity coordinate";
    return {
        {tri, "X", v.X, "", "CIE XYZ tristimulus value"},
        {tri, "Y", v.Y, "", "CIE XYZ tristimulus value"},
        {tri, "Z", v.Z, "", "CIE XYZ tristimulus value"},
        {chroma, "x", v.x, "", "CIE 1931 x coordinate"},
        {chroma, "y", v.y, "", "CIE 1931 y coordinate"},
        {chroma, "u", v.u, "", "CIE 1960 UCS u coordinate"},
        {chroma, "v", v.v, "", "CIE 1960 UCS v coordinate"},
        {"Correlated color temperature", "CCT", v.CCT, "K", "Correlated color temperature"},
        {"Chromaticity deviation", "Duv", v.Duv, "", "Distance from black body locus"},
        {"Color rendering index", "CRI Ra", v.CRI_Ra, "", "General color rendering index"},
        {"Red rendering index", "CRI R9", v.CRI_R9, "", "Rendering of saturated red"},
        {"TM-30 fidelity index", "Rf", v.TM30_Rf, "", "IES TM-30 color fidelity index"},
        {"TM-30 gamut index", "Rg", v.TM30_Rg, "", "IES TM-30 color gamut index"},
        {"Luminous efficacy of radiation", "LER", v.LER, "lm/W", "Spectral luminous efficacy"},
    };
}

std::string fmt_report_value(std::optional<double> value, int decimals) {
    // An absent or non-finite value prints as foundations::kNotAvailable.
    if (!value || !std::isfinite(*value)) return foundations::kNotAvailable;
    const double a = std::fabs(*value);
    // Decimal places fall as the magnitude grows: 6500 gets 1, 42.3 gets 2, 1.5 gets 3, and
    // anything below 1 gets `decimals`.
    const int places = a >= 100 ? 1 : a >= 10 ? 2 : a >= 1 ? 3 : decimals;
    return foundations::fixed_text(*value, places);
}

std::string color_report_row_tag(int number, const std::string& symbol) {
    // These five symbols are tagged important whatever their number; the other rows alternate by
    // even or odd number.
    if (symbol == "CCT" || symbol == "Duv" || symbol == "CRI Ra" || symbol == "Rf" || symbol == "Rg")
        return "important";
    return number % 2 == 0 ? "evenrow" : "oddrow";
}

std::string proposed_color_report_name(const std::tm& local) {
    char buf[64];
    // The name stops at the minute, so two reports made in the same minute get the same name.
    std::strftime(buf, sizeof buf, "Q58_Colorimetric_Report_%Y_%m_%d_%H_%M", &local);
    return buf;
}

colorimetry::SPDTable visible_spectrum(const std::vector<double>& wavelengths, const std::vector<double>& values) {
    // Only the spectrum's refusal becomes a ColorReportError, with a sentence added; other
    // exceptions pass through unchanged.
    try {
        return visualiser::spectrum_380_780(wavelengths, values);
    } catch (const visualiser::SpectrumRefused& e) {
        throw ColorReportError(std::string(e.what()) + " It cannot be reported.");
    }
}

void apply_tm30(ColorReportValues& v, const colorimetry::TM30Result& r) {
    // Rf and Rg are copied only when present; the other fields are assigned as they stand.
    v.TM30_Rf = r.Rf ? std::optional<double>(*r.Rf) : std::nullopt;
    v.TM30_Rg = r.Rg ? std::optional<double>(*r.Rg) : std::nullopt;
    v.LER = r.LER_test;
    v.x = r.x_test;
    v.y = r.y_test;
    v.u = r.u_test;
    v.v = r.v_test;
    v.CCT = r.CCT_test;
    v.Duv = r.Duv_test;
}

void apply_colorimetry(ColorReportValues& v, const colorimetry::Colorimetry& c,
                       const colorimetry::ColourVerdict& verdict) {
    using foundations::round_half_even;
    // Keeps a value only if it is present and finite.
    const auto finite = [](std::optional<double> a) { return a && std::isfinite(*a) ? a : std::nullopt; };
    // Cut light: not even its amount holds.
    v.X = verdict.saturated ? std::nullopt : finite(c.X);
    v.Y = verdict.saturated ? std::nullopt : finite(c.Y);
    v.Z = verdict.saturated ? std::nullopt : finite(c.Z);
    // No light gives no colour: neither the record's nor the TM-30 evaluation's values stand.
    if (!verdict.gives_colour || !v.Y || *v.Y <= 0) {
        v.x = v.y = v.u = v.v = v.CCT = v.Duv = v.CRI_Ra = v.CRI_R9 = v.TM30_Rf = v.TM30_Rg = v.LER = std::nullopt;
        return;
    }
    const auto r4 = [&](std::optional<double> a) {
        return finite(a) ? std::optional<double>(round_half_even(*a, 4)) : std::nullopt;
    };
    // Called after apply_tm30, the record's x, y, u, v, CCT and Duv replace the TM-30 ones, while
    // LER, Rf and Rg keep the TM-30 values; CCT is rounded to a whole number.
    v.x = r4(c.x);
    v.y = r4(c.y);
    v.u = r4(c.u);
    v.v = r4(c.v);
    v.CCT = finite(c.CCT) ? std::optional<double>(foundations::round_to_int(*c.CCT)) : std::nullopt;
    v.Duv = r4(c.Duv);
    // Ra and R9 are reported together only when Ra and entry 8 of Rn, the one shown as R9, are
    // both finite; otherwise both read n/a.
    if (finite(c.Ra) && c.Rn && std::isfinite((*c.Rn)[8])) {
        v.CRI_Ra = double(foundations::round_to_int(*c.Ra));
        v.CRI_R9 = double(foundations::round_to_int((*c.Rn)[8]));
    } else {
        v.CRI_Ra = v.CRI_R9 = std::nullopt;
    }
}

namespace {

constexpr const char* kArial = "Arial";
// The accent colour of the fallback title and of the parameter table's header.
constexpr const char* kAccent = "FFCB02";

// Adds a centred paragraph of one run and returns it so that callers can add more to it.
docx::Paragraph centred(docx::Blocks body, const std::string& text, RunFormat f) {
    docx::Paragraph p = body.add_paragraph();
    p.add_text(text, f);
    p.align(Align::center);
    return p;
}

void cell_text(docx::Cell cell, const std::string& text, const RunFormat& f, Align a) {
    cell.set_text(text, f).valign(docx::VAlign::center);
    cell.paragraph().align(a);
}

}  // namespace

void create_color_report_docx(const fs::path& output_path, const ColorReportDocument& doc) {
    docx::Document d;
    d.section().margins(1.2, 1.2, 1.4, 1.4);
    d.set_style_font("Normal", {.font = kArial, .size_pt = 9});
    docx::Blocks body = d.body();

    // Page 1: logo, title, device, information table, parameter table, note.
    if (!doc.logo.empty()) {
        // Without a logo path, a large accent-coloured "Q58" title takes the logo's place.
        body.add_paragraph().add_picture(doc.logo, 4.8).align(Align::center);
    } else {
        centred(body, "Q58", {.size_pt = 36, .bold = true, .color = kAccent});
    }
    centred(body, "COLORIMETRIC REPORT", {.size_pt = 25, .bold = true});
    centred(body, doc.device_name, {.size_pt = 12, .bold = true});

    // 16 characters hold both "YYYY-MM-DD" and "HH:MM:SS" with the terminating zero.
    char date[16], time[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &doc.when);
    std::strftime(time, sizeof time, "%H:%M:%S", &doc.when);
    const std::vector<std::pair<std::string, std::string>> info = {
        {"Date", date}, {"Time", time}, {"Device", doc.device_name}, {"Report generated by", "Q58 Spectro application"}};
    // Four rows of two columns: a bold, grey-shaded label and its value.
    docx::Table it = body.add_table(int(info.size()), 2);
    it.style("TableGrid");
    for (int r = 0; r < int(info.size()); ++r) {
        cell_text(it.cell(r, 0), info[r].first, {.font = kArial, .size_pt = 9, .bold = true}, Align::left);
        it.cell(r, 0).shade("EDEDED");
        cell_text(it.cell(r, 1), info[r].second, {.font = kArial, .size_pt = 9}, Align::left);
    }
    body.add_paragraph();
    body.add_paragraph().add_text("Table 1. Colorimetric parameters.", {.size_pt = 12, .bold = true}).align(Align::left);

    const auto rows = get_color_report_rows(doc.values);
    // One header row plus fourteen value rows, in five columns.
    docx::Table pt = body.add_table(int(rows.size()) + 1, 5);
    pt.style("TableGrid");
    const Align aligns[5] = {Align::center, Align::left, Align::center, Align::center, Align::center};
    const char* heads[5] = {"No.", "Parameter", "Symbol", "Value", "Unit"};
    for (int c = 0; c < 5; ++c) {
        cell_text(pt.cell(0, c), heads[c], {.font = kArial, .size_pt = 8.5, .bold = true}, aligns[c]);
        pt.cell(0, c).shade(kAccent);
    }
    for (int i = 0; i < int(rows.size()); ++i) {
        const ColorReportRow& row = rows[i];
        const std::string texts[5] = {std::to_string(i + 1), row.parameter, row.symbol, fmt_report_value(row.value),
                                      row.unit};
        for (int c = 0; c < 5; ++c) {
            cell_text(pt.cell(i + 1, c), texts[c], {.font = kArial, .size_pt = 8}, aligns[c]);
            // Table rows 2, 4, 6 and so on, which hold values 2, 4, 6, are shaded.
            if ((i + 1) % 2 == 0) pt.cell(i + 1, c).shade("F2F2F2");
        }
    }
    body.add_paragraph()
        .add_text("The report contains colorimetric parameters calculated from calibrated spectral measurement data.",
                  {.size_pt = 8, .italic = true})
        .align(Align::left);
    // The red note appears only when a reason for the missing colour is given.
    if (!doc.no_colour_reason.empty())
        body.add_paragraph()
            .add_text(no_colour_note(doc.no_colour_reason), {.size_pt = 9, .bold = true, .color = "B40000"})
            .align(Align::left);
    body.add_paragraph().add_page_break();

    // Page 2: the stitched charts.
    centred(body, "SPECTRAL AND COLORIMETRIC GRAPHICS", {.size_pt = 16, .bold = true});
    // Without the chart, page 2 shows a red notice in its place.
    if (!doc.spectrum_image.empty()) {
        body.add_paragraph().add_picture(doc.spectrum_image, 17.0).align(Align::center);
        centred(body, "Figure 1. Spectral distribution and colorimetric visualization.", {.size_pt = 9, .italic = true});
    } else {
        centred(body, "Missing file: spectrum.png", {.size_pt = 14, .bold = true, .color = "B40000"});
        centred(body, "Generate colorimetric images first using do_colorimetrc_images_for_raport().", {.size_pt = 10});
    }

    // A new footer already holds its one (empty) paragraph: the text goes there.
    docx::Blocks footer = d.section().footer();
    const auto existing = footer.paragraphs();
    docx::Paragraph fp = existing.empty() ? footer.add_paragraph() : existing.front();
    fp.add_text("Q58 Spectro | Colorimetric Report", {.size_pt = 8, .color = "787878"});
    fp.align(Align::center);
    d.save(output_path);
}

std::string no_colour_note(const std::string& reason) {
    std::string why = reason;
    // Example: "too dark" becomes "No colour values (n/a): the spectrum gives no colour. too
    // dark."; the case of the first letter is left as given.
    if (!why.empty() && why.back() != '.') why += '.';
    // Cut light spoils its amount too: X, Y and Z read n/a as well.
    if (why.starts_with(colorimetry::kSaturatedText)) return "No values (n/a): " + why;
    return "No colour values (n/a): the spectrum gives no colour. " + why;
}

namespace {

bool is_file(const fs::path& p) {
    std::error_code ec;
    // The error_code form turns an unreadable path into "not a file" instead of an exception.
    return fs::is_regular_file(p, ec);
}

}  // namespace

fs::path get_q58_logo_path(const fs::path& base, const fs::path& files_dir) {
    std::vector<fs::path> candidates;
    // Search order: base/Q58_logo.png, base/logo.png, then Q58_logo.png in files_dir,
    // files_dir/images and files_dir/libs/pliki_ies_raport/img; the first regular file wins, and
    // none gives an empty path.
    if (!base.empty()) candidates = {base / "Q58_logo.png", base / "logo.png"};
    if (!files_dir.empty())
        for (const fs::path& sub : {fs::path(), fs::path("images"), fs::path("libs") / "pliki_ies_raport" / "img"})
            candidates.push_back(files_dir / sub / "Q58_logo.png");
    for (const fs::path& p : candidates)
        if (is_file(p)) return p;
    return {};
}

fs::path get_spectrum_png_path(const fs::path& base) {
    // An empty base finds nothing; images_color/spectrum.png is preferred to the one directly in
    // base.
    if (base.empty()) return {};
    for (const fs::path& p : {base / "images_color" / "spectrum.png", base / "spectrum.png"})
        if (is_file(p)) return p;
    return {};
}

ColorReportPaths color_report_paths(const fs::path& chosen) {
    const auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    fs::path stem = chosen;
    const std::string ending = lower(chosen.extension().string());
    // Case-insensitive: "Report.PDF" gives Report.docx and Report.pdf, while "Report.txt" keeps
    // its ending and gives Report.txt.docx and Report.txt.pdf.
    if (ending == ".docx" || ending == ".pdf") stem.replace_extension();
    fs::path docx = stem, pdf = stem;
    docx += ".docx";
    pdf += ".pdf";
    return {docx, pdf};
}

std::string replace_question(const ColorReportPaths& paths) {
    std::vector<std::string> there;
    for (const fs::path& p : {paths.docx, paths.pdf}) {
        std::error_code ec;
        // symlink_status makes a dangling link count as existing, since writing there would
        // replace it too.
        if (fs::exists(fs::symlink_status(p, ec))) there.push_back(p.filename().string());
    }
    if (there.empty()) return {};
    // The question names one or both files; with neither, the empty string means no question is
    // asked.
    if (there.size() == 1) return there[0] + " already exists.\nDo you want to replace it?";
    return there[0] + " and " + there[1] + " already exist.\nDo you want to replace them?";
}

namespace {

// A converter's sentence as the operator reads it: capital first letter, full stop.
std::string sentence(std::string text) {
    if (text.empty()) return text;
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (text.back() != '.') text += '.';
    return text;
}

}  // namespace

std::optional<fs::path> set_earlier_pdf_aside(const ColorReportPaths& paths) {
    std::error_code ec;
    // Only a regular file at the PDF name is moved; a link or a missing file gives nullopt and
    // nothing moves.
    if (!fs::is_regular_file(fs::symlink_status(paths.pdf, ec))) return std::nullopt;
    fs::path stem = paths.pdf;
    stem.replace_extension();
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = stem;
        // Names tried: "X (earlier report).pdf", then "X (earlier report 2).pdf" up to 999; a
        // failed rename gives nullopt and leaves the PDF where it was.
        aside += n == 1 ? " (earlier report).pdf" : " (earlier report " + std::to_string(n) + ").pdf";
        if (fs::exists(fs::symlink_status(aside, ec))) continue;
        fs::rename(paths.pdf, aside, ec);
        if (ec) return std::nullopt;
        return aside;
    }
    return std::nullopt;
}

ColorReportOutcome color_report_outcome(const ColorReportPaths& paths, const std::string& doc_error,
                                        const std::optional<ConversionResult>& conversion,
                                        const std::string& pictures_error, const std::optional<fs::path>& earlier_pdf) {
    std::error_code ec;
    ColorReportOutcome o;
    // The DOCX counts as made only with no error and the file on disk; otherwise the message is an
    // error and nothing about the PDF is reported.
    o.docx_made = doc_error.empty() && fs::is_regular_file(paths.docx, ec);
    if (!o.docx_made) {
        o.warning = true;
        o.title = "Report error";
        o.text = doc_error.empty() ? "The report was not written: " + paths.docx.string() + " does not exist."
                                   : doc_error;
        return o;
    }
    const std::string pictures =
        pictures_error.empty()
            ? std::string()
            : "\n\nThe chart pictures could not be written (" + pictures_error + "); page 2 shows no charts.";
    o.title = "Report";
    // Success needs both the converter's report and the PDF on disk; a warning then comes only
    // from failed pictures.
    if (conversion && conversion->pdf_made && fs::is_regular_file(paths.pdf, ec)) {
        o.warning = !pictures_error.empty();
        o.text = "PDF report generated:\n\n" + paths.pdf.string() + pictures;
        return o;
    }
    o.warning = true;
    std::string cause;
    // No conversion result at all is treated like a missing converter.
    if (!conversion || conversion->converter_missing)
        cause = "Install LibreOffice or export PDF manually from Word.";
    else if (conversion->pdf_made)
        cause = "The PDF " + paths.pdf.string() + " is missing.";
    else
        cause = sentence(conversion->message.empty() ? "the converter failed" : conversion->message);
    std::string kept;
    // After a failed conversion, any PDF at the name is earlier: either the one set aside, or one
    // left in place that the operator is told does not show this report.
    if (earlier_pdf)
        kept = "\n\nThe earlier PDF of this name does not show this report; it is kept as:\n" + earlier_pdf->string();
    else if (fs::exists(paths.pdf, ec))
        kept =
            "\n\nThe earlier PDF of this name was kept as it was; it does not show this report:\n" + paths.pdf.string();
    o.text = "DOCX report was generated, but PDF conversion failed.\n\n" + cause + "\n\nDOCX:\n" +
             paths.docx.string() + kept + pictures;
    return o;
}

}  // namespace q58::reports
