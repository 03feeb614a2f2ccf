#include "reports/lid_tables.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "foundations/formats/number_text.hpp"
#include "reports/lid_template.hpp"

namespace q58::reports {

namespace fnd = q58::foundations;
using docx::Align;

namespace {

constexpr const char* kTimes = "Times New Roman";

struct CellFormat {
    double size_pt = 10;
    bool bold = false;
    bool shaded = false;
    bool h_centre = false;
    bool v_centre = false;
};

void put(docx::Table& t, int row, int col, const std::string& text, const CellFormat& f) {
    docx::Cell c = t.cell(row, col);
    c.set_text(text, {.font = kTimes, .size_pt = f.size_pt, .bold = f.bold});
    if (f.shaded) c.shade(kShade);
    if (f.h_centre) c.paragraph().align(Align::center);
    if (f.v_centre) c.valign(docx::VAlign::center);
}

docx::Table grid_table(docx::Document& doc, int rows, int cols) {
    docx::Table t = doc.body().add_table(rows, cols);
    t.style("TableGrid");
    return t;
}

// Word's "Table Grid" leaves 0.19 cm of each cell's width empty on either side.
constexpr double kCellMarginsCm = 2 * 0.19;

// The width of `text` in Times New Roman at `points`, from the font's advance widths: digits half
// an em, the point, the comma and the blank a quarter, "m" 0.778, capitals about 0.722.
double times_width_cm(const std::string& text, double points) {
    double em = 0;
    for (const unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;  // the rest of a UTF-8 letter
        em += std::isdigit(c)                      ? 0.5
              : c == '.' || c == ',' || c == ' '   ? 0.25
              : c == '-'                           ? 0.333
              : c == 'm' || c == 'M' || c == 'W'   ? 0.889
              : std::isupper(c)                    ? 0.722
                                                   : 0.5;
    }
    return em * points * 2.54 / 72.0;
}

// The size, at most `points` and in half points, at which every word of `texts` fits a cell
// `column_cm` wide: a number is never split between two lines of its cell.
double fitting_size(const std::vector<std::string>& texts, double column_cm, double points) {
    double size = points;
    const double room = column_cm - kCellMarginsCm;
    for (const std::string& text : texts) {
        std::size_t begin = 0;
        while (begin < text.size()) {
            const std::size_t end = std::min(text.find_first_of(" \n", begin), text.size());
            const double width = times_width_cm(text.substr(begin, end - begin), points);
            if (width > room) size = std::min(size, std::floor(2 * points * room / width) / 2);
            begin = end + 1;
        }
    }
    return std::max(size, 4.0);
}

}  // namespace

std::string rounded(double v, int decimals) { return fnd::rounded_text(v, decimals); }

docx::Paragraph nowy_akapit(docx::Document& doc, const std::string& content, const AkapitStyle& s) {
    docx::Paragraph p = doc.body().add_paragraph(content);
    const std::string id = doc.paragraph_style(s.style.empty() ? kCaptionStyle : s.style);
    p.style(id);
    doc.set_style_font(id, {.font = s.font,
                            .size_pt = s.size_pt,
                            .bold = s.bold,
                            .italic = s.italic,
                            .underline = s.underline,
                            .color = s.color});
    std::string a = s.alignment;
    std::transform(a.begin(), a.end(), a.begin(), [](unsigned char c) { return std::tolower(c); });
    const Align align = a == "center"    ? Align::center
                        : a == "right"   ? Align::right
                        : a == "justify" ? Align::justify
                                         : Align::left;
    p.format({.align = align,
              .space_before_pt = s.space_before_pt,
              .space_after_pt = s.space_after_pt,
              .keep_lines = s.keep_together,
              .keep_next = s.keep_with_next,
              .page_break_before = s.page_break_before,
              .widow_control = s.widow_control});
    return p;
}

void summary_table(docx::Document& doc, const SummaryTable& v) {
    docx::Table t = grid_table(doc, 2, 2);
    const CellFormat head{.size_pt = 10, .shaded = true};
    put(t, 0, 0, "Parametry elektryczne:", head);
    put(t, 0, 1, "Parametry fotometryczne:", head);
    const auto& e = v.electrical;
    put(t, 1, 0,
        "Moc czynna: " + e[0] + " W\nNapięcie elektryczne: " + e[1] + " V\nNatężenie prądu elektrycznego: " + e[2] +
            " A\nCzęstotliwość: " + e[3] + " Hz\nWspółczynnik mocy cos(φ)=" + e[4],
        {.size_pt = 10});
    put(t, 1, 1,
        "Strumień świetlny: " + rounded(v.lumen, 2) + " lm\nMaksymalna światłość : " + fnd::repr(v.i_max) +
            " cd\nPozycja maksymalnej światłości: (C, γ): \n" + fnd::repr(v.c_max) + "°, " + fnd::repr(v.gamma_max) +
            "°",
        {.size_pt = 10});
}

void photometric_table(docx::Document& doc, const PhotometricTable& v) {
    docx::Table t = grid_table(doc, 2, 6);
    const CellFormat head{.size_pt = 9, .shaded = true, .h_centre = true, .v_centre = true};
    const CellFormat value{.size_pt = 9, .h_centre = true, .v_centre = true};
    const char* heads[] = {"Średni kąt \nbeam",
                           "Średni kąt \nfield",
                           "Całkowity strumień \nświetlny",
                           "Maksymalna wartość światłości",
                           "Moc\nczynna",
                           "Współczynnik mocy cos(φ)"};
    for (int c = 0; c < 6; ++c) put(t, 0, c, heads[c], head);
    auto angle = [](const std::optional<double>& a) { return a ? rounded(*a, 3) + "°" : std::string("n/a"); };
    put(t, 1, 0, angle(v.mean_beam), value);
    put(t, 1, 1, angle(v.mean_field), value);
    put(t, 1, 2, rounded(v.lumen, 2) + " lm", value);
    put(t, 1, 3, rounded(v.i_max, 2) + " cd", value);
    put(t, 1, 4, (v.power ? rounded(*v.power, 3) : v.power_text) + " W", value);
    put(t, 1, 5, v.power_factor ? rounded(*v.power_factor, 3) : v.power_factor_text, value);
}

void distance_table(docx::Document& doc, const std::vector<DistanceIlluminance>& at, double lumen) {
    const int n = static_cast<int>(at.size());
    docx::Table t = grid_table(doc, 3, n + 2);
    // The two header columns wide enough for their words; the distances share the rest.
    constexpr double first_cm = 2.2, last_cm = 2.4, text_cm = kReportPageWidthCm - 2 * kReportSideMarginCm;
    std::vector<double> widths(static_cast<std::size_t>(n + 2), (text_cm - first_cm - last_cm) / std::max(n, 1));
    widths.front() = first_cm;
    widths.back() = last_cm;
    t.column_widths(widths);
    t.merge(0, 0, n + 1);
    put(t, 0, 0, "Natężenie oświetlenia w centrum [lx]",
        {.size_pt = 9, .bold = true, .shaded = true, .v_centre = true});
    const CellFormat head{.size_pt = 9, .shaded = true, .h_centre = true, .v_centre = true};
    const CellFormat value{.size_pt = 9, .h_centre = true, .v_centre = true};
    put(t, 1, 0, "Odległość", head);
    put(t, 2, 0, "E [lx]", head);
    std::vector<std::string> distances, lux;
    for (int i = 0; i < n; ++i) {
        distances.push_back(fnd::repr(at[i].distance_m) + " m");
        lux.push_back(at[i].lux ? rounded(*at[i].lux, 2) : "-");
    }
    // Long numbers get a smaller size rather than a line break inside them.
    const double column_cm = widths.size() > 2 ? widths[1] : text_cm;
    CellFormat distance_head = head, lux_value = value;
    distance_head.size_pt = fitting_size(distances, column_cm, head.size_pt);
    lux_value.size_pt = fitting_size(lux, column_cm, value.size_pt);
    for (int i = 0; i < n; ++i) {
        put(t, 1, i + 1, distances[static_cast<std::size_t>(i)], distance_head);
        put(t, 2, i + 1, lux[static_cast<std::size_t>(i)], lux_value);
    }
    put(t, 1, n + 1, "Strumień świetlny [lm]", head);
    CellFormat lumen_head = head;
    lumen_head.size_pt = fitting_size({rounded(lumen, 2)}, last_cm, head.size_pt);
    put(t, 2, n + 1, rounded(lumen, 2), lumen_head);
}

void colorimetric_table(docx::Document& doc, const std::array<std::string, 10>& values) {
    docx::Table t = grid_table(doc, 3, 10);
    t.merge(0, 4, 5);
    t.merge(0, 2, 3);
    const CellFormat top{.size_pt = 8, .shaded = true, .h_centre = true, .v_centre = true};
    const std::pair<int, const char*> heads[] = {{0, "Temperatura barwowa"},        {1, "Dewiacja chromatyczna"},
                                                 {2, "Przestrzeń barw \nCIE 1931"}, {4, "Przestrzeń barw \nCIE Luv"},
                                                 {6, "Wskaźnik oddawania barw"},    {7, "Wskaźnik oddawania czerwieni"},
                                                 {8, "Wskaźnik wierności barw"},    {9, "Wskaźnik nasycenia barw"}};
    for (const auto& [col, text] : heads) put(t, 0, col, text, top);
    const char* symbols[] = {"CCT", "Duv", "x", "y", "u", "v", "CRI", "CRI R9", "TM-30 Rf", "TM-30 Rg"};
    for (int c = 0; c < 10; ++c) {
        put(t, 1, c, symbols[c], {.size_pt = 9, .bold = true, .shaded = true, .h_centre = true, .v_centre = true});
        put(t, 2, c, values[c], {.size_pt = 9, .h_centre = true, .v_centre = true});
    }
}

void flux_table(docx::Document& doc, double total, double beam, double field) {
    docx::Table t = grid_table(doc, 2, 3);
    t.align(Align::center);
    const CellFormat head{.size_pt = 10, .shaded = true, .h_centre = true, .v_centre = true};
    const CellFormat value{.size_pt = 10, .h_centre = true, .v_centre = true};
    put(t, 0, 0, "Całkowity strumień świetlny", head);
    put(t, 0, 1, "Beam 50%*", head);
    put(t, 0, 2, "Field 10%**", head);
    put(t, 1, 0, rounded(total, 2) + " lm", value);
    put(t, 1, 1, rounded(beam, 2) + " lm", value);
    put(t, 1, 2, rounded(field, 2) + " lm", value);
    nowy_akapit(doc,
                "* Kąt Beam - jest to kąt wiązki światła, w którym mierzona wielkość świetlna przekracza 50% "
                "maksymalnej wartości\n** Kąt Field - jest to kąt wiązki światła, w którym mierzona wielkość "
                "świetlna przekracza 10% maksymalnej wartości",
                {.size_pt = 9, .style = "opis_beam/field0"});
}

IntensityPager::IntensityPager() : IntensityPager(body_page_height_pt(), 0) {}

std::size_t IntensityPager::fitting(double room) const {
    return room <= kHeadingsPt ? 0 : static_cast<std::size_t>(std::floor((room - kHeadingsPt) / kLinePt));
}

std::vector<IntensityPager::Part> IntensityPager::group(std::size_t lines, double after_pt) {
    std::vector<Part> tables;
    const std::size_t full_page = std::max<std::size_t>(1, fitting(page_pt_));
    std::size_t left = lines;
    do {
        Part t;
        std::size_t here = fitting(page_pt_ - used_);
        if (tables.empty() && here < std::min(left, kFewestLines)) here = 0;
        if (!tables.empty() || here == 0) {
            // A page of its own.
            t.new_page = true;
            if (used_ > 0) ++pages_;
            used_ = 0;
            here = full_page;
        }
        t.lines = std::min(left, here);
        t.page = pages_;
        left -= t.lines;
        used_ += kHeadingsPt + static_cast<double>(t.lines) * kLinePt + (left > 0 ? kSpacerPt : 0);
        tables.push_back(t);
    } while (left > 0);
    // The closing paragraph goes to the next page when it does not fit.
    if (used_ + after_pt > page_pt_) {
        ++pages_;
        used_ = 0;
    }
    used_ += after_pt;
    return tables;
}

void tabela_LID(docx::Document& doc, const LidTable& t, int first, int planes, const std::string& style_name, bool last,
                IntensityPager* pager) {
    // A last group of fewer than four planes gets fewer columns: nothing past the last plane.
    const int count = std::clamp(planes - first, 0, 4);
    if (count == 0) return;
    IntensityPager fresh;
    // The closing paragraph: one line break of 10 pt (two lines), or a line of 1 pt.
    const double after_pt = last ? IntensityPager::kSpacerPt : 2 * 10 * 1.107;
    const std::vector<IntensityPager::Part> tables = (pager ? *pager : fresh).group(t.gamma_angles.size(), after_pt);
    // The values carry no formatting of their own: their font is their style's, so that the
    // office suite reads and lays out a plain run for each of the many lines; a colour of its own
    // (black, as the automatic one shows) spares it looking the automatic one up for each line.
    const std::string value_style = doc.paragraph_style(kIntensityValueStyle);
    doc.set_style_font(value_style, {.font = kTimes, .size_pt = 6, .bold = false, .color = "000000"});
    std::size_t begin = 0;
    for (std::size_t part = 0; part < tables.size(); ++part) {
        const std::size_t end = begin + tables[part].lines;
        const auto joined = [&](const auto& text_of) {
            std::string text;
            for (std::size_t k = begin; k < end; ++k) text += (k > begin ? "\n" : "") + text_of(k);
            return text;
        };
        if (part > 0) {
            // Two tables that touch are one: a paragraph of 1 pt between them.
            const std::string gap_style = doc.paragraph_style(kIntensitySpacerStyle);
            doc.set_style_font(gap_style, {.size_pt = 1});
            doc.body().add_paragraph().style(gap_style).format({.space_before_pt = 0, .space_after_pt = 0});
        }
        docx::Table tab = grid_table(doc, 3, 3 * count);
        tab.merge(0, 0, 3 * count - 1);
        // A table that still runs over its page heads the next one with its title and columns.
        tab.repeat_header(2);
        put(tab, 0, 0, "Rozkład światłości LID", {.size_pt = 8, .bold = true, .shaded = true});
        if (tables[part].new_page) {
            tab.cell(0, 0).paragraph().format({.page_break_before = true});
            if (pager) pager->note_page_start(doc.body_blocks() - 1, tables[part].page);
        }
        const std::string gamma_text = joined([&](std::size_t k) { return fnd::repr(t.gamma_angles[k]); });
        for (int i = 0; i < count; ++i) {
            const int j = first + i;
            const CellFormat head{.size_pt = 8, .shaded = true, .h_centre = true, .v_centre = true};
            put(tab, 1, 3 * i, "C [°]", head);
            put(tab, 1, 3 * i + 1, "γ [°]", head);
            put(tab, 1, 3 * i + 2, "Światłość [cd]", head);
            // The C angle heads the plane's first table only, as in one table running over pages.
            const std::string texts[] = {part == 0 ? fnd::repr(t.c_angles[j]) : std::string(), gamma_text,
                                         joined([&](std::size_t k) { return rounded(t.at(k, j), 1); })};
            for (int c = 0; c < 3; ++c)
                tab.cell(2, 3 * i + c).paragraph().style(value_style).align(Align::center).add_text(texts[c]);
        }
        begin = end;
    }
    // The document's last table is followed only by the smallest paragraph a document must end
    // with, so that it never spills onto a page of its own.
    if (last)
        nowy_akapit(doc, "", {.size_pt = 1, .style = style_name + "0"});
    else
        nowy_akapit(doc, "\n", {.size_pt = 10, .style = style_name + "0"});
}

}  // namespace q58::reports
