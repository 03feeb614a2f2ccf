/*
 * Builds the report template as a two-section document: the first section holds the cover page and
 * a footer, the second has the same page set-up and a header for the body pages. generate_template
 * loads the settings, notes any problem with them, builds the template with today's date and saves
 * it. build_template checks the logo once and passes the result to both the cover and the header.
 * header_row_height_cm and body_page_height_pt predict how much room the header leaves on a body
 * page, from the same logo and contact texts the header shows. abspath turns a user-given path
 * into an absolute one.
 */
#include "reports/lid_template.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>

#include "foundations/formats/number_text.hpp"
#include "reports/docx/picture_info.hpp"

namespace q58::reports {

namespace fs = std::filesystem;
using docx::Align;
using docx::Document;
using docx::Paragraph;
using docx::RunFormat;

namespace {

constexpr const char* kGrey = "808080";
constexpr const char* kBlue = "0000FF";
constexpr const char* kTimesNewRoman = "Times New Roman";
// The body pages' header: a row at least 2 cm high, the logo 1.1 in wide in its left third.
constexpr double kHeaderRowCm = 2.0;
// Given in inches and passed on in cm (×2.54), so 1.1 in becomes 2.794 cm; header_logo_height_cm
// scales the height from the same width.
constexpr double kHeaderLogoWidthIn = 1.1;

// Page set-up of both sections: A4 with the lab's margins; header and footer 0.65 cm from the edge.
void page_setup(docx::Section s) {
    // Applied to each section on its own, so the page border added here ends up in both sections.
    s.page_size(kReportPageWidthCm, 29.7);
    s.margins(1.5, 0.1, kReportSideMarginCm, kReportSideMarginCm, 0.65, 0.65);
    add_page_border(s);
}

// Defaults for add_title: 12 pt, centred, no spacing. Callers name only the fields they change.
struct Title {
    double size = 12;
    bool bold = false;
    bool italic = false;
    Align align = Align::center;
    double before = 0;
    double after = 0;
};

// The run sets only size, bold and italic, so the text takes the document's default font.
Paragraph add_title(docx::Blocks blocks, const std::string& text, const Title& t) {
    Paragraph p = blocks.add_paragraph();
    p.add_text(text, {.size_pt = t.size, .bold = t.bold, .italic = t.italic});
    p.format({.align = t.align, .space_before_pt = t.before, .space_after_pt = t.after});
    return p;
}

// A one-cell table whose only visible part is the cell's bottom line: a black rule across the
// text width.
void add_rule(Document& doc) {
    // The exact 0.05 cm row height keeps the empty cell from showing its own height, so only the
    // bottom border is seen.
    docx::Table t = doc.body().add_table(1, 1);
    t.cell(0, 0).border(docx::Side::bottom, {"single", 4, 0, "000000"});
    t.row_height(0, 0.05, docx::HeightRule::exact);
}

// Only an absent value gets the fallback; a value stored as an empty string is shown empty.
std::string or_text(const std::optional<std::string>& v, const char* absent) { return v ? *v : absent; }

// The logo when one is set and usable; the reason it is not otherwise.
std::optional<fs::path> usable_logo(const visualiser::ReportSettings& s, std::vector<std::string>* notes) {
    // A missing or empty path, or one that is not a regular file, gives no logo and no note. The
    // error_code overload keeps is_regular_file from throwing.
    if (!s.logo_path || s.logo_path->empty()) return std::nullopt;
    const fs::path p = *s.logo_path;
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    // Tried once in a scratch document: a file that is no picture must not end the template.
    try {
        // The scratch document is thrown away. Only DocxError is caught and noted; any other
        // exception goes on to the caller.
        Document probe;
        probe.body().add_paragraph().add_picture(p, 1.0);
    } catch (const docx::DocxError& e) {
        if (notes) notes->push_back(std::string("Logo left out: ") + e.what());
        return std::nullopt;
    }
    return p;
}

// The header's contact lines: italic 10 pt of the document's default font in the right two
// thirds of the text width.
constexpr double kContactLinePt = 10 * 1.22;             // the default font's line height
// 10 pt × 0.5 = 5 pt per letter, about 0.176 cm. kContactLinePt is 12.2 pt.
constexpr double kContactCharCm = 10 * 0.5 * 2.54 / 72;  // a wide average letter

// The logo's height at its width in the header, cm; none without a usable logo.
std::optional<double> header_logo_height_cm(const std::optional<fs::path>& logo) {
    if (!logo) return std::nullopt;
    std::ifstream in(*logo, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::optional<docx::PictureInfo> info = docx::picture_info(bytes);
    if (!info || info->width_px <= 0) return std::nullopt;
    // Keeps the picture's aspect ratio: a 200×100 px logo is 2.794 × 0.5 = 1.397 cm high. A width
    // of zero px is refused before the division.
    return kHeaderLogoWidthIn * 2.54 * info->height_px / info->width_px;
}

// Each block is appended in order, so the order of the calls below is the order on the cover page.
void cover(Document& doc, const visualiser::ReportSettings& s, const std::optional<fs::path>& logo,
           const std::string& date) {
    docx::Blocks body = doc.body();
    const std::string lab = or_text(s.text("lab_name"), "Nazwa Firmy/Laboratorium");
    if (logo) {
        body.add_paragraph()
            .add_picture(*logo, {}, 2.54, {}, true)
            .format({.align = Align::center, .space_before_pt = 0, .space_after_pt = 0});
    } else {
        // Placeholder when there is no usable logo: a bordered box 2.5 in wide.
        docx::Table box = body.add_table(1, 1, 2.5 * 2.54);
        box.style("TableGrid").align(Align::center).autofit(false);
        box.cell(0, 0).set_text("MIEJSCE NA LOGO", {.size_pt = 12}).paragraph().align(Align::center);
    }
    add_title(body, "LABORATORIUM BADAWCZE", {.size = 16, .bold = true});
    add_title(body, lab, {.size = 14, .italic = true});
    add_title(body, or_text(s.text("address"), "Adres Firmy/Laboratorium"), {.italic = true});
    add_title(body, or_text(s.text("phone"), kSamplePhone) + "  " + or_text(s.text("email"), kSampleEmail),
              {.italic = true});
    add_rule(doc);
    body.add_paragraph();

    // The report number is left empty when unset here, while the footer falls back to the sample
    // number. The second label depends on show_table, but both get the same date.
    docx::Table number = body.add_table(2, 2, 8.0);
    number.align(Align::right).autofit(false).column_widths({4.0, 4.0});
    const RunFormat left{.font = kTimesNewRoman, .size_pt = 10, .bold = true};
    const RunFormat right{.font = kTimesNewRoman, .size_pt = 10};
    number.cell(0, 0).set_text("Nr sprawozdania:", left).paragraph().align(Align::right);
    number.cell(0, 1).set_text(s.text("report_number").value_or(""), right);
    number.cell(1, 0)
        .set_text(s.show_table ? "Data wydania:   " : "Data pomiaru:   ", left)
        .paragraph()
        .align(Align::right);
    number.cell(1, 1).set_text(date, right);

    // An empty 6 pt paragraph serves as the gap between the number table and the second rule.
    add_title(body, "", {.size = 6, .bold = true});
    add_rule(doc);
    add_title(body, "SPRAWOZDANIE Z POMIARÓW", {.size = 16, .bold = true, .before = 10, .after = 12});
    add_title(body, "Nazwa projektu:   " + or_text(s.text("project_name"), "Nazwa projektu"),
              {.size = 14, .bold = true, .align = Align::left, .after = 3});
    add_title(body, "Nazwa oprawy/źródła:  " + or_text(s.text("fixture_name"), "Nazwa oprawy"),
              {.size = 14, .align = Align::left, .after = 3});
    add_title(body, "EPIC:   " + or_text(s.text("epic"), "epic"), {.size = 14, .align = Align::left, .after = 3});
    add_title(body, "Wykonawca:   " + or_text(s.text("executor"), " osoba"),
              {.size = 14, .align = Align::left, .after = 20});

    if (s.show_table) {
        // Values are taken by position in their stored order.
        std::vector<std::string> values;
        // The values keep the container's iteration order. Positions 0–3 fill the first table and
        // 4–5 the second, whatever their keys.
        if (s.table_fields)
            for (const auto& [key, value] : *s.table_fields) values.push_back(value);
        struct Order {
            std::vector<const char*> labels;
            std::size_t first;
            double height_cm;
        };
        bool first_table = true;
        for (const Order& o : {Order{{"Numer labolatoryjny zlecenia", "Data przyjęcia obiektu do badań",
                                      "Data rozpoczęcia badań", "Data zakończenia badań"},
                                     0,
                                     1.02},
                               Order{{"Metoda badawcza", "Warunki środowiskowe"}, 4, 1.0}}) {
            // A paragraph between the two tables keeps them from joining into one.
            if (!first_table) body.add_paragraph();
            first_table = false;
            docx::Table t = body.add_table(static_cast<int>(o.labels.size()), 2);
            t.style("TableGrid");
            for (int r = 0; r < static_cast<int>(o.labels.size()); ++r) {
                t.row_height(r, o.height_cm, docx::HeightRule::exact);
                docx::Cell label = t.cell(r, 0), value = t.cell(r, 1);
                label.shade("FFCB02").valign(docx::VAlign::center);
                value.valign(docx::VAlign::center);
                value.paragraph().align(Align::center);
                const std::size_t at = o.first + static_cast<std::size_t>(r);
                // A row without a value keeps its shade and height but gets no label either. With
                // five values, the last row of the second table is blank.
                if (at >= values.size()) continue;  // no value: the row stays empty
                label.set_text(o.labels[r], {.font = kTimesNewRoman, .size_pt = 12, .bold = true});
                value.set_text(values[at], {.font = kTimesNewRoman, .size_pt = 12});
            }
        }
    } else {
        // Without the tables, an empty paragraph with 210 pt after it takes up their space, so the
        // lines below stay low on the page.
        add_title(body, "", {.bold = true, .align = Align::left, .after = 210});
    }

    // The 75 spaces push the signature label toward the right.
    add_title(body, std::string(75, ' ') + "Autoryzował/a ", {.before = 24, .after = 36});
    add_title(body,
              "Niniejszy dokument jest własnością Klienta, zgodnie z zamówieniem. Raport nie powinien być powielany "
              "inaczej niż w całości. Wszystkie przedstawione wyniki odnoszą się wyłącznie do zbadanych obiektów. "
              "Badania zostały przeprowadzone w " +
                  or_text(s.text("lab_name"), "Nazwa Firmy") + ", chyba że zaznaczono inaczej.  ",
              {.size = 8, .italic = true, .before = 18});
}

void footer(docx::Section section, const visualiser::ReportSettings& s) {
    // The text goes into paragraphs after the footer's first, empty one. The number paragraph's
    // top border draws a rule above it.
    docx::Blocks f = section.footer();  // begins with an empty paragraph
    Paragraph number = f.add_paragraph();
    number.add_text(s.text("report_number").value_or(kSampleReportNumber), {.size_pt = 12, .color = kGrey});
    number.format({.align = Align::left, .space_before_pt = 0, .space_after_pt = 0});
    set_para_border(number, docx::Side::top, 4);
    Paragraph pages = f.add_paragraph();
    pages.format({.align = Align::center, .space_before_pt = 0, .space_after_pt = 0});
    // Page fields make the footer read "N  z  M".
    add_field_run(pages, "PAGE");
    pages.add_text("  z  ", {.size_pt = 12, .color = kGrey});
    add_field_run(pages, "NUMPAGES");
}

void header(docx::Section section, const visualiser::ReportSettings& s, const std::optional<fs::path>& logo) {
    docx::Blocks h = section.header();  // begins with an empty paragraph
    const double width = section.text_width_cm();
    // The logo column takes a third of the text width and the contact column two thirds. at_least
    // lets the row grow past 2 cm, which header_row_height_cm predicts.
    docx::Table t = h.add_table(1, 2, width);
    t.align(Align::center).autofit(false).column_widths({width / 3, width * 2 / 3});
    t.row_height(0, kHeaderRowCm, docx::HeightRule::at_least);
    docx::Cell left = t.cell(0, 0), right = t.cell(0, 1);
    left.valign(docx::VAlign::center);
    right.valign(docx::VAlign::center);
    Paragraph lp = left.paragraph();
    lp.format({.align = Align::left, .space_before_pt = 0, .space_after_pt = 0});
    if (logo)
        lp.add_picture(*logo, kHeaderLogoWidthIn * 2.54, {}, {}, true);  // on every page: without transparency
    else
        lp.add_text("LOGO", {.bold = true});
    const RunFormat grey{.size_pt = 10, .italic = true, .color = kGrey};
    bool first = true;
    // Every key gets its paragraph, even an empty one, because the format comes before the empty
    // check. The cell therefore always has four lines, as header_row_height_cm assumes.
    for (const char* key : {"lab_name", "address", "email", "phone"}) {
        // The first key uses the cell's existing paragraph instead of adding a second one.
        Paragraph p = first ? right.paragraph() : right.add_paragraph();
        first = false;
        p.format({.align = Align::right, .space_before_pt = 0, .space_after_pt = 0});
        const std::string text = s.text(key).value_or("");
        if (text.empty()) continue;
        RunFormat f = grey;
        if (std::string_view(key) == "email") {
            f.underline = true;
            f.color = kBlue;
        }
        p.add_text(text, f);
    }
    Paragraph line = h.add_paragraph();
    // An exact 3 pt line carrying only a top border: the rule under the header table.
    line.format({.space_before_pt = 0, .space_after_pt = 0, .line_exact_pt = 3, .zero_indent = true});
    set_para_border(line, docx::Side::top, 4);
}

}  // namespace

// Takes the largest of 2 cm, the logo's height plus 0.1 cm, and the contact lines' height. With a
// null notes pointer, a bad logo is not noted a second time.
double header_row_height_cm(const visualiser::ReportSettings& settings) {
    double cm = kHeaderRowCm;
    // An inline picture stands on its line, the font's descent below it.
    if (const auto logo = header_logo_height_cm(usable_logo(settings, nullptr))) cm = std::max(cm, *logo + 0.1);
    // The contact column's width, less 0.38 cm, the same way header computes it.
    const double text_cm = (kReportPageWidthCm - 2 * kReportSideMarginCm) * 2 / 3 - 0.38;
    int lines = 0;
    for (const char* key : {"lab_name", "address", "email", "phone"}) {
        const std::string text = settings.text(key).value_or("");
        std::size_t letters = 0;
        // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so "ó" counts once.
        for (const unsigned char c : text) letters += (c & 0xC0) != 0x80;
        // Each key counts at least one line, even when empty. Four one-line keys give 4 × 12.2 =
        // 48.8 pt, about 1.72 cm, so the 2 cm minimum stands.
        lines += std::max(1, static_cast<int>(std::ceil(static_cast<double>(letters) * kContactCharCm / text_cm)));
    }
    return std::max(cm, lines * kContactLinePt * 2.54 / 72);
}

double body_page_height_pt(double header_row_cm) {
    // Measured with the office suite: with a 2 cm header row a table at the top of a page holds
    // 96 lines of 6 pt (6.64 pt each) below a title and column headings of 28 pt, and not 97.
    constexpr double kBodyPt = 668;
    // Each cm of header row above 2 cm takes 72/2.54 ≈ 28.35 pt off the body. A 2.5 cm row leaves
    // 668 − 14.17 = 653.83 pt. Rows under 2 cm do not occur, since header_row_height_cm never
    // returns less.
    return kBodyPt - std::max(0.0, header_row_cm - kHeaderRowCm) * 72 / 2.54;
}

void add_field_run(Paragraph& paragraph, const std::string& instruction, double size_pt, const std::string& color) {
    paragraph.add_field(instruction, {.size_pt = size_pt, .color = color});
}

void set_para_border(Paragraph& paragraph, docx::Side side, int size) {
    // Every paragraph rule shares this line style; callers choose only the side and the width.
    paragraph.border(side, {"single", size, 1, "a0a0a0"});
}

void add_page_border(docx::Section& section) { section.page_border({"single", 2, 0, "000000"}, kPageBorderSpacePt); }

Document build_template(const visualiser::ReportSettings& settings, const std::string& date,
                        std::vector<std::string>* notes) {
    Document doc;
    // The first section gets the cover and the footer. The second section is added after the
    // cover, so the cover's blocks stay in the first section; the header goes on the second
    // section only.
    page_setup(doc.section());
    const std::optional<fs::path> logo = usable_logo(settings, notes);
    cover(doc, settings, logo, date);
    footer(doc.section(), settings);
    docx::Section second = doc.add_section();
    page_setup(second);
    header(second, settings, logo);
    return doc;
}

std::string today_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // localtime_r is POSIX. tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    return foundations::date_text(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

Document generate_template(const fs::path& settings_path, const fs::path& output_path,
                           std::vector<std::string>* notes) {
    const visualiser::LoadedReportSettings loaded = visualiser::load_report_settings(settings_path);
    // A missing or damaged settings file does not stop the template: the settings that come back
    // are used, and a note says the defaults apply.
    if (notes && loaded.state == visualiser::SettingsFileState::missing)
        notes->push_back("No report settings at " + settings_path.string() + ": the defaults are used");
    if (notes && loaded.state == visualiser::SettingsFileState::damaged)
        notes->push_back("The report settings " + settings_path.string() + " cannot be read (" + loaded.problem +
                         "): the defaults are used");
    Document doc = build_template(loaded.settings, today_text(), notes);
    doc.save(output_path);
    return doc;
}

fs::path abspath(const std::string& path) {
    std::string p = path;
    // Only "~" and "~/…" are expanded, and only when HOME is set. "~user" stays as written. With
    // HOME=/h, "~/a" becomes "/h/a".
    if (!p.empty() && p[0] == '~' && (p.size() == 1 || p[1] == '/')) {
        if (const char* home = std::getenv("HOME")) p = std::string(home) + p.substr(1);
    }
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    // If absolute fails, the path comes back as given, possibly still relative.
    if (ec) return p;
    fs::path resolved = fs::weakly_canonical(abs, ec);
    // weakly_canonical resolves the part that exists and keeps the rest. If it fails, the absolute
    // path is only normalised lexically.
    return ec ? abs.lexically_normal() : resolved;
}

}  // namespace q58::reports
