#pragma once
// The pieces the LID report's body is written with: the paragraph writer working with named
// paragraph styles, and the report's six kinds of table. Numbers arrive as the texts the report
// shows or as values the tables round themselves (halves to even, trailing zeros dropped).
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "reports/docx/docx_document.hpp"
#include "reports/lid_photometry.hpp"

namespace q58::reports {

inline constexpr const char* kShade = "FFCB02";
// The style of the captions: asked for without a name, it gets this one (a style without a name is
// dropped by the office suite, and the captions would lose their font).
inline constexpr const char* kCaptionStyle = "Podpis";
// The styles of the intensity tables' values (Times New Roman 6 pt) and of the small paragraph
// between two tables of one group.
inline constexpr const char* kIntensityValueStyle = "tabela_LID";
inline constexpr const char* kIntensitySpacerStyle = "tabela_LID_odstep";

struct AkapitStyle {
    std::string font = "Times New Roman";
    double size_pt = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::string color = "000000";
    double space_before_pt = 0;
    double space_after_pt = 0;
    bool keep_together = true;
    bool keep_with_next = false;
    bool page_break_before = false;
    bool widow_control = false;
    std::string style{};             // paragraph style name, made when the document has none
    std::string alignment = "left";  // left, center, right or justify in any case; else left
};

// Appends a paragraph of `content` (line breaks kept) in the named style. The font goes on the
// style, so every paragraph of a style shows the font of the last call for it; spacing, keeping
// and alignment go on the paragraph.
docx::Paragraph nowy_akapit(docx::Document& doc, const std::string& content, const AkapitStyle& style = {});

// Summary table: electrical data left, photometric data right (Times New Roman 10 pt).
struct SummaryTable {
    // Power, voltage, current, frequency and power factor as the report writes them.
    std::array<std::string, 5> electrical{};
    double lumen = 0;
    double i_max = 0;
    double c_max = 0, gamma_max = 0;
};
void summary_table(docx::Document& doc, const SummaryTable& v);

// Photometric parameters (Times New Roman 9 pt, centred). Mean angles absent are shown as "n/a".
struct PhotometricTable {
    std::optional<double> mean_beam, mean_field;
    double lumen = 0;
    double i_max = 0;
    std::optional<double> power;  // W; the text below when the value is no number
    std::string power_text;
    std::optional<double> power_factor;
    std::string power_factor_text;
};
void photometric_table(docx::Document& doc, const PhotometricTable& v);

// Illuminance on the axis at ten distances, with the luminous flux.
void distance_table(docx::Document& doc, const std::vector<DistanceIlluminance>& at, double lumen);

// Colorimetric values: CCT, Duv, x, y, u, v, CRI, R9, Rf, Rg as the report writes them.
void colorimetric_table(docx::Document& doc, const std::array<std::string, 10>& values);

// Total, beam and field flux and the footnote explaining beam and field.
void flux_table(docx::Document& doc, double total, double beam, double field);

// Where the intensity tables stand on the body's pages, as the office suite lays them out. The
// office suite lays out a table that runs over a page break again and again (the 361 planes of
// the visualiser's largest file took it 19 s, 95 % of the report's time), so a group of four
// planes is written as tables that each end with their page: the first goes on where the last
// group ended (on a page of its own when little room is left there), every further one starts a
// page and holds as many γ lines as the page does. They read as one table whose title and column
// headings repeat on each page. The heights are the office suite's (Times New Roman, 6 pt lines),
// with room to spare; a table that still runs over its page is laid out as before.
class IntensityPager {
public:
    // Pages of the default template, the first table at the top of one.
    IntensityPager();
    // `page_pt`: the height between a body page's header and footer (body_page_height_pt);
    // `used_pt`: what the page of the first table holds above it.
    IntensityPager(double page_pt, double used_pt) : page_pt_(page_pt - kSparePt), used_(used_pt) {}

    // One table of a group: on the current page or starting a new one, and its γ lines.
    struct Part {
        bool new_page = false;
        std::size_t lines = 0;
        int page = 0;  // the page it starts on, counted from 0
    };
    // A table that starts a page: its place among the body's blocks, and the page.
    struct PageStart {
        std::size_t block = 0;
        int page = 0;
    };
    // The tables of a group of `lines` γ lines, then the group's closing paragraph of `after_pt`.
    std::vector<Part> group(std::size_t lines, double after_pt);

    // The pages begun so far (the first one counts once something stands on it).
    int pages() const { return pages_ + (used_ > 0 ? 1 : 0); }
    // The tables written so far that start a page (tabela_LID notes them).
    const std::vector<PageStart>& page_starts() const { return page_starts_; }
    void note_page_start(std::size_t block, int page) { page_starts_.push_back({block, page}); }

    static constexpr double kHeadingsPt = 28;        // the title and the column headings
    static constexpr double kLinePt = 6 * 1.107;     // a line of 6 pt
    static constexpr double kSpacerPt = 1 * 1.107;   // the paragraph between two tables of a group
    static constexpr double kSparePt = 10;           // room left on every page, for what the heights miss
    static constexpr std::size_t kFewestLines = 10;  // fewer on a page's end: the group starts a new page

private:
    std::size_t fitting(double room) const;
    double page_pt_;
    double used_;
    int pages_ = 0;
    std::vector<PageStart> page_starts_;
};

// Intensity table of up to four planes starting at plane `first` (the planes below `planes`
// only), cut into tables where `pager` says their pages end (a fresh pager when none is given),
// then a paragraph holding one line break in the style `style_name` + "0" (for the last table of
// the document an empty paragraph of 1 pt).
void tabela_LID(docx::Document& doc, const LidTable& t, int first, int planes, const std::string& style_name,
                bool last = false, IntensityPager* pager = nullptr);

// A value rounded to `decimals` (halves to even) in the report's number text.
std::string rounded(double v, int decimals);

}  // namespace q58::reports
