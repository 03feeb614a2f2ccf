/*
 * Builds one luminous intensity report as a DOCX document, then cuts it into parts, saves it,
 * converts it and opens it. generuj_raport checks the intensity table and starts from a freshly
 * written template. It then appends blocks in a fixed order, each switched by the settings,
 * through BodyWriter, which numbers tables and figures, turns unreadable pictures into
 * placeholders with operator notes, and feeds a PageEstimate. The stored document, table
 * positions, notes and page estimate are replaced only at its very end, so an exception earlier
 * keeps the previous report's state. conversion_parts splits the kept document at recorded table
 * page starts, and save_document must precede convert_and_open, which does nothing unless the save
 * succeeded.
 */
#include "reports/lid_report.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "foundations/formats/number_text.hpp"
#include "reports/lid_tables.hpp"
#include "reports/lid_template.hpp"
#include "visualiser/report_settings.hpp"
#include "visualiser/spectrum_colour.hpp"

namespace q58::reports {

namespace fs = std::filesystem;
namespace fnd = q58::foundations;
using docx::Align;

namespace {

// The width between the margins of the report's A4 pages: no picture is wider.
constexpr double kTextWidthCm = kReportPageWidthCm - 2 * kReportSideMarginCm;

// Why an angle cannot be formed, at its threshold ("50 %", "10 %").
std::string no_angle_cause(visualiser::NoSpread why, const char* percent) {
    // NoSpread::no_edge breaks out of the switch, so it (and any value not listed) gets the
    // general message after the switch.
    switch (why) {
        case visualiser::NoSpread::few_planes:
            return "rozkład ma mniej niż dwie płaszczyzny C";
        case visualiser::NoSpread::past_90:
            return std::string("światło oprawy utrzymuje się powyżej ") + percent +
                   " maksymalnej światłości poza γ 90° (ku górze)";
        case visualiser::NoSpread::no_edge:
            break;
    }
    return std::string("w jednej z płaszczyzn światłość nie sięga ") + percent +
           " maksymalnej albo nie spada do tej wartości przed ostatnim kątem γ";
}

// In place of the flux table: which angle cannot be formed and why, naming only that one (a spot
// with an uplight between 10 % and 50 % has its beam angle, only the field angle is missing).
std::string no_flux_reason(const PhotometricValues& v) {
    std::string why;
    // True only when neither the beam nor the field angle was formed.
    const bool both = !v.mean_beam && !v.mean_field;
    // Light above 50 % beyond γ 90 is above 10 % there too; fewer than two planes take both.
    if (both && v.no_beam && v.no_beam == v.no_field && *v.no_beam != visualiser::NoSpread::no_edge) {
        // A cause shared by both angles, other than no_edge, is stated once: for example,
        // few_planes for both gives a single sentence naming beam and field together.
        why = no_angle_cause(*v.no_beam, "50 %") + ", więc nie da się wyznaczyć kątów beam i field";
    } else {
        // A missing cause falls back to no_edge, the general wording.
        if (!v.mean_beam)
            why = no_angle_cause(v.no_beam.value_or(visualiser::NoSpread::no_edge), "50 %") +
                  ", więc nie da się wyznaczyć kąta beam";
        // When both angles are missing for different causes, or both for no_edge, the two
        // sentences are joined by "; ".
        if (!v.mean_field)
            why += (why.empty() ? "" : "; ") +
                   no_angle_cause(v.no_field.value_or(visualiser::NoSpread::no_edge), "10 %") +
                   ", więc nie da się wyznaczyć kąta field";
    }
    return "Strumieni beam i field nie wyznaczono: " + why + ".";
}

// Heights on the page, points: a line of the default font (11 pt) and of 10 pt Times New Roman.
constexpr double kEmptyLinePt = 13.4;
constexpr double kCaptionPt = 11.1;
// About 28.35 points per centimetre.
constexpr double kPtPerCm = 72 / 2.54;

// A rough count of the pages the office suite will lay the report out on, from the heights of its
// blocks (none split between pages), for the operator's wait.
class PageEstimate {
public:
    explicit PageEstimate(double page_pt) : page_pt_(page_pt) {}
    // A block that overflows a page already holding something opens a new page; a block taller
    // than a page is counted as filling exactly one page. Example with a 700 pt page: 650 used
    // plus a 100 pt block gives a new page with 100 used.
    void block(double pt) {
        if (used_ > 0 && used_ + pt > page_pt_) new_page();
        used_ += std::min(pt, page_pt_);
    }
    void new_page() {
        // An empty current page is not counted, so two page breaks in a row add only one page.
        if (used_ > 0) ++pages_;
        used_ = 0;
    }
    // Pages of their own, the first of them the current one.
    void whole_pages(int n) {
        // A partly filled current page counts as the first of the `n` pages, because pages() adds
        // it only while `used_` is above zero.
        pages_ += n;
        used_ = 0;
    }
    // The current page counts once anything is on it.
    int pages() const { return pages_ + (used_ > 0 ? 1 : 0); }

private:
    double page_pt_;
    double used_ = 0;
    int pages_ = 0;
};

// The tallest picture of a paragraph, points.
double tallest_picture_pt(const docx::Paragraph& p) {
    // Reads the `cy` attribute of each drawing extent, in EMU; a paragraph without pictures gives
    // 0.
    double emu = 0;
    for (const pugi::xpath_node& n : p.node().select_nodes(".//wp:extent"))
        emu = std::max(emu, n.node().attribute("cy").as_double());
    return emu / docx::kEmuPerCm * kPtPerCm;
}

// Writes the body of one report: numbering of tables and figures from 1, the picture blocks
// with their placeholders, the notes for the operator and the estimate of its pages.
class BodyWriter {
public:
    // Holds references to the document and the notes, so it must not outlive either of them.
    BodyWriter(docx::Document& doc, std::vector<std::string>& notes, double page_pt)
        : doc_(doc), notes_(notes), pages_(page_pt) {}

    // A table's caption; `new_page`: at the top of a new page.
    void table_caption(const std::string& text, bool new_page = false) {
        // Numbering is pre-incremented, so the first caption reads "Tabela 1"; callers pass text
        // starting with ". ".
        nowy_akapit(doc_, "Tabela " + std::to_string(++tables_) + text,
                    {.size_pt = 10, .page_break_before = new_page, .alignment = "left"});
        // The estimate moves to a new page before counting the caption, matching the page break
        // written before it.
        if (new_page) pages_.new_page();
        pages_.block(kCaptionPt);
    }
    void figure_caption(const std::string& text) {
        // The 16 pt space after here is why picture_row adds kCaptionPt + 16 for a captioned row.
        nowy_akapit(doc_, "Rys, " + std::to_string(++figures_) + text,
                    {.size_pt = 10, .space_after_pt = 16, .alignment = "center"});
    }
    int tables() const { return tables_; }
    PageEstimate& pages() { return pages_; }

    // A paragraph holding pictures side by side, then its caption (kept on one page).
    void picture_row(const docx::Paragraph& p, const std::string& caption) {
        // Row height: the tallest picture, a third of an empty line, and the caption with its
        // space after only when there is one.
        pages_.block(tallest_picture_pt(p) + kEmptyLinePt / 3 + (caption.empty() ? 0 : kCaptionPt + 16));
        if (!caption.empty()) figure_caption(caption);
    }

    // A centred paragraph holding one picture and its caption; a picture that cannot be read
    // gives a placeholder and a note instead, without a caption.
    void picture_block(const std::string& path, std::optional<double> width_cm, std::optional<double> height_cm,
                       const std::string& caption, const char* what) {
        docx::Paragraph p = doc_.body().add_paragraph();
        p.align(Align::center);
        // A failed picture leaves only its placeholder line, counted as one caption line; since no
        // caption is written, the figure numbering does not advance.
        if (!add_picture(p, path, width_cm, height_cm, what)) {
            pages_.block(kCaptionPt);
            return;
        }
        if (!caption.empty()) p.format({.keep_next = true});  // never a page break between a picture and its caption
        picture_row(p, caption);
    }

    // Adds a picture to a paragraph; false (with a placeholder text and a note) when it cannot.
    bool add_picture(docx::Paragraph& p, const std::string& path, std::optional<double> width_cm,
                     std::optional<double> height_cm, const char* what) {
        try {
            // An empty path raises the same error type so it takes the placeholder path below.
            if (path.empty()) throw docx::DocxError("no picture was given");
            // kTextWidthCm is passed as the widest a picture may be.
            p.add_picture(path, width_cm, height_cm, kTextWidthCm);
            return true;
        } catch (const docx::DocxError& e) {
            // The placeholder names only the file name, not the folder.
            const std::string file = path.empty() ? "nie wskazano pliku" : fs::path(path).filename().string();
            p.add_text("[Brak rysunku: " + file + "]",
                       {.font = "Times New Roman", .size_pt = 10, .italic = true, .color = "808080"});
            // The note is for the operator and names the block by `what`.
            notes_.push_back(std::string(what) + " left out: " + e.what());
            return false;
        }
    }

    void placeholder(const std::string& text, const std::string& note) {
        doc_.body()
            .add_paragraph()
            .align(Align::center)
            .add_text(text, {.font = "Times New Roman", .size_pt = 10, .italic = true, .color = "808080"});
        pages_.block(kCaptionPt);
        notes_.push_back(note);
    }

    // Runs one table block; an error ends the block where it happened, the report goes on.
    template <typename F>
    void guarded(const char* what, F&& block) {
        // Only std::exception is caught: whatever the block wrote before the throw, and any table
        // number it took, stays in the document.
        try {
            block();
        } catch (const std::exception& e) {
            notes_.push_back(std::string(what) + " incomplete: " + e.what());
        }
    }

private:
    docx::Document& doc_;
    std::vector<std::string>& notes_;
    int tables_ = 0;
    int figures_ = 0;
    PageEstimate pages_;
};

// A value of the luminaire data as a number, when it is one.
std::optional<double> number_of(const fnd::LampValue& v) {
    // Only integer and double values count as numbers; any other kind gives nullopt and the caller
    // prints its text instead.
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

void page_break(docx::Document& doc) { doc.body().add_paragraph().add_page_break(); }

}  // namespace

// The base starts from the default report input for this folder; the settings path defaults to
// settings.json inside it, and the template is written at once.
wor_temple::wor_temple(fs::path report_folder, fs::path settings_file)
    : visualiser::LidReportInput(visualiser::default_lid_report_input(report_folder.string())),
      path_temple(std::move(report_folder)),
      settingd_path(settings_file.empty() ? path_temple / "settings.json" : std::move(settings_file)),
      document_(generate_template(settingd_path, template_path(), &messages_)) {}

void wor_temple::generuj_raport(const std::vector<double>& c_angles, const std::vector<double>& gamma_angles,
                                const std::vector<std::vector<double>>& rows, double i_max) {
    // check_lid_table rejects a table of the wrong shape before anything is written or replaced.
    const LidTable t{c_angles, gamma_angles, rows, i_max};
    check_lid_table(t);
    std::vector<std::string> notes;
    // Each report starts from a template written anew, and its notes collect in a local list until
    // the end.
    docx::Document doc = generate_template(settingd_path, template_path(), &notes);
    const visualiser::ReportSettings settings = visualiser::load_report_settings(settingd_path).settings;
    auto on = [&](const char* key) { return settings.switch_on(key); };
    const fs::path images = path_temple / "images";
    // A failure to create the images folder is not raised here.
    std::error_code ec;
    fs::create_directories(images, ec);

    const double header_row_cm = header_row_height_cm(settings);
    // The body page height depends on the header row height taken from the settings.
    BodyWriter w(doc, notes, body_page_height_pt(header_row_cm));
    PageEstimate& pages = w.pages();
    // The cover counts as one page of its own.
    pages.whole_pages(1);  // the cover
    const int planes = t.planes();
    // Lines of 12 pt Times New Roman.
    const auto text_pt = [](const std::string& text) {
        // 13.8 pt per line, lines being newlines plus one: "a\nb" gives 27.6 pt.
        return 13.8 * static_cast<double>(1 + std::count(text.begin(), text.end(), '\n'));
    };

    if (on("info_measurement")) {
        nowy_akapit(doc, informacja_o_pomiarze,
                    {.space_before_pt = 8, .space_after_pt = 8, .style = "informacje_1", .alignment = "center"});
        pages.block(text_pt(informacja_o_pomiarze) + 16);
    } else {
        // When a description is switched off, an empty paragraph with the same large space after
        // keeps the cover's layout.
        nowy_akapit(doc, "", {.space_after_pt = 168, .style = "informacje_2", .alignment = "center"});
        pages.block(kEmptyLinePt + 168);
    }
    // The installation's default photo is not shipped: without a chosen photo the block stays
    // empty, as when it is switched off.
    const bool photo_chosen = !luminaire_picture.empty() &&
                              luminaire_picture != visualiser::default_lid_report_input(path_temple.string()).luminaire_picture;
    if (on("photo_fixture") && (photo_chosen || fs::exists(luminaire_picture, ec))) {
        w.picture_block(luminaire_picture, {}, 6.53, "", "Fixture photo");
    } else {
        nowy_akapit(doc, "", {.space_after_pt = 196, .style = "informacje_2", .alignment = "center"});
        pages.block(kEmptyLinePt + 196);
    }
    if (on("info_fixture")) {
        nowy_akapit(doc, informacja_o_oprawie, {.space_after_pt = 8, .style = "informacje_2", .alignment = "center"});
        pages.block(text_pt(informacja_o_oprawie) + 8);
    } else {
        nowy_akapit(doc, "", {.space_after_pt = 168, .style = "informacje_2", .alignment = "center"});
        pages.block(kEmptyLinePt + 168);
    }

    const PhotometricValues pv = photometric_values(t, max_distance_diver);
    const auto& el = parametry_elekrryczne;
    const double lumen = lumen_uotput;

    if (on("summary_table")) {
        w.table_caption(". Zestawienie podstawowych danych elektrycznych i fotometrycznych oprawy.");
        SummaryTable s{.lumen = lumen, .i_max = i_max, .c_max = pv.c_max, .gamma_max = pv.gamma_max};
        // The five electrical values are taken by position, in the order summary_table labels
        // them.
        for (std::size_t i = 0; i < 5; ++i) s.electrical[i] = fnd::lamp_value_text(el[i].value);
        summary_table(doc, s);
        // Counted as six lines of caption height.
        pages.block(6 * kCaptionPt);
    }

    // The test report proper starts on a new page after the cover.
    page_break(doc);
    pages.new_page();
    nowy_akapit(doc, "SPRAWOZDANIE Z BADAŃ",
                {.size_pt = 14, .space_before_pt = 8, .space_after_pt = 8, .style = "akapit0", .alignment = "center"});
    // A 14 pt heading line plus its 8 pt spaces before and after.
    pages.block(kEmptyLinePt + 16.1 + 16);

    if (on("photometric_table"))
        w.guarded("Photometric table", [&] {
            w.table_caption(". Parametry fotometryczne oprawy.");
            const fnd::LampValue& power = el[visualiser::electrical::power].value;
            const fnd::LampValue& pf = el[visualiser::electrical::power_factor].value;
            photometric_table(doc, {.mean_beam = pv.mean_beam,
                                    .mean_field = pv.mean_field,
                                    .lumen = lumen,
                                    .i_max = i_max,
                                    .power = number_of(power),
                                    .power_text = fnd::lamp_value_text(power),
                                    .power_factor = number_of(pf),
                                    .power_factor_text = fnd::lamp_value_text(pf)});
            // Three rows of about 10.2 pt each.
            pages.block(3 * 10.2);
        });

    // The polar and Cartesian charts are drawn for every report, shown or not.
    std::optional<ReportChartFiles> charts;
    const std::optional<ChartCurves> curves = chart_curves(t, pv.gamma_max);
    // The English text goes to the notes and the Polish one to the placeholder; the Polish default
    // covers a missing renderer and a renderer that threw.
    std::string chart_problem, chart_problem_pl = "nie udało się narysować wykresu";
    if (!curves) {
        chart_problem = "the distribution has no C0 or no C180 plane";
        chart_problem_pl = "rozkład nie ma płaszczyzny C0 lub C180";
    } else if (!charts_) {
        chart_problem = "no chart renderer";
    } else {
        try {
            charts = charts_->render(*curves, images);
        } catch (const std::exception& e) {
            chart_problem = e.what();
        }
    }
    // Polar first, then Cartesian, each switched on its own; both placeholders give the same
    // cause.
    for (const bool polar : {true, false}) {
        if (!on(polar ? "polar_chart" : "cartesian_chart")) continue;
        const char* what = polar ? "Polar chart" : "Cartesian chart";
        if (!charts) {
            w.placeholder("[Brak wykresu: " + chart_problem_pl + "]",
                          std::string(what) + " left out: " + chart_problem);
            continue;
        }
        if (polar) {
            // An empty line before the polar chart, counted in the estimate.
            doc.body().add_paragraph();
            pages.block(kEmptyLinePt);
            w.picture_block(charts->polar.string(), {}, 8.5, ". Wykres światłości w układzie biegunowym.", what);
        } else {
            w.picture_block(charts->cartesian.string(), {}, 8.0, ". Wykres światłości w układzie kartezjańskim.", what);
        }
    }

    const std::string plane = fnd::repr(odleglosc_dla_plaszczyzny);
    struct Picture {
        const char* key;
        // A reference to the input field, so its value at the time of the report is used.
        const std::string& path;
        std::optional<double> width, height;
        std::string caption;
        const char* what;
        // Set from czy_ies_color for the CCT plane, so that picture is placed only when it is
        // true; all others always pass.
        bool allowed;
    };
    const Picture pictures[] = {
        {"solid_3d", image_3D_LID, {}, 9, ". Wizualizacja 3D wykres światłości.", "3-D view", true},
        {"vis_e_plane",
         image_surface,
         {},
         9,
         ". Wykres rozkładu natężenia oświetlenia na płaszczyźnie oddalonej o " + plane + " m.",
         "Isolines",
         true},
        {"vis_grey_plane",
         image_spot_grey,
         {},
         9,
         ". Wizualizacja oświetlenia w skali szarości na płaszczyźnie oddalonej o " + plane + " m.",
         "Grey spot",
         true},
        {"vis_false_plane",
         image_spot_false,
         {},
         9,
         ". Wizualizacja oświetlenia w false color na płaszczyźnie oddalonej o " + plane + " m.",
         "False-colour spot",
         true},
        {"vis_cct_3d",
         image_CCT_3D,
         {},
         9,
         ". Wykres rozkładu temperatury barwowej CCT [K] na płaszczyźnie oddalonej o " + plane + " m.",
         "CCT on the plane",
         czy_ies_color},
        {"vis_beam_divergence",
         image_rozbierznosc,
         16,
         {},
         ". Wizualizacja rozbieżności plamy w funkcji odległości dla światłości kierunkowej C0γ0.",
         "Beam divergence",
         true},
    };
    // Each picture is placed in array order, only when its switch is on and it is allowed.
    for (const Picture& p : pictures)
        if (on(p.key) && p.allowed) w.picture_block(p.path, p.width, p.height, p.caption, p.what);

    if (on("table_e_distance")) {
        w.table_caption(
            ". Wartości natężenia oświetlenia E [lx] w funkcji odległości dla światłości kierunkowej C0γ0.");
        distance_table(doc, pv.at_distance, lumen);
        pages.block(4 * 10.2);
    }

    doc.body().add_paragraph();
    pages.block(kEmptyLinePt);

    // All colour blocks depend on colour_data, whatever their switches say.
    if (colour_data) {
        if (on("spectrum_tm30")) {
            docx::Paragraph p = doc.body().add_paragraph();
            bool any = w.add_picture(p, image_spectrum, 7.0, 4.0, "Spectrum");
            // The call comes before `|| any`, so every picture is tried even after an earlier one
            // succeeded.
            any = w.add_picture(p, image_Rf, 6.6, 4.0, "TM-30 local fidelity") || any;
            p.add_text("  ");
            any = w.add_picture(p, image_TM, 4.7, 4.7, "TM-30 colour vector graphic") || any;
            if (any) p.format({.keep_next = true});
            // When all three fail, the row has no caption and no figure number is used.
            w.picture_row(p, any ? ". Rozkład widmowy oprawy oraz oddawnie barw zgodnie z TM-30." : "");
        }
        if (on("colorimetry_table")) {
            w.table_caption(". Parametry kolorymetryczne oprawy.");
            using visualiser::value_text;
            colorimetric_table(doc, {value_text(CCT), value_text(Duv), value_text(CIE_x), value_text(CIE_y),
                                     value_text(CIE_u), value_text(CIE_v), value_text(CRI_Ra), value_text(CRI_R9),
                                     value_text(TM30_Rf), value_text(TM30_Rg)});
            pages.block(4 * 9.2);
        }
        if (on("gamut_chart")) {
            // A 10 pt empty paragraph with 6 pt after, counted as kCaptionPt + 6 below.
            nowy_akapit(doc, "", {.size_pt = 10, .space_after_pt = 6, .alignment = "center"});
            docx::Paragraph p = doc.body().add_paragraph();
            p.align(Align::center);
            bool any = w.add_picture(p, image_gammut, 7.0, {}, "Gamut");
            p.add_text(" ");
            any = w.add_picture(p, image_gammut_zoom, 7.0, {}, "Gamut zoom") || any;
            p.add_text(" ");
            if (any) p.format({.keep_next = true});
            pages.block(kCaptionPt + 6);
            w.picture_row(p, any ? ".Wizualizacja współrzędnych barwy xy na gamucie." : "");
            doc.body().add_paragraph();
            pages.block(kEmptyLinePt);
        }
    }

    if (on("flux_table"))
        w.guarded("Flux table", [&] {
            w.table_caption(". Strumień świetlny oprawy.");
            // The block is counted before its content, so a throw from flux_table still leaves it
            // in the estimate.
            pages.block(5 * 11.5);
            // Any missing flux replaces the whole table with the sentence from no_flux_reason.
            if (pv.total_flux && pv.beam_flux && pv.field_flux)
                flux_table(doc, *pv.total_flux, *pv.beam_flux, *pv.field_flux);
            else
                nowy_akapit(doc, no_flux_reason(pv), {.size_pt = 10, .style = "opis_beam/field0"});
        });

    std::optional<TablePages> tables;
    if (on("luminance_table")) {
        // The caption itself starts the page: a paragraph holding a page break would, after a
        // page that is full, stand alone on a page left blank.
        tables = TablePages{.first_block = doc.body_blocks(), .front_pages = pages.pages()};
        w.table_caption(". Wartości śwaitłości I [cd] dla wszystkich badanych kierunków.", true);
        // The tables' first page: the caption, and a line's room to spare.
        IntensityPager pager(body_page_height_pt(header_row_cm), kEmptyLinePt + kCaptionPt);
        // Four planes per group, with styles akapit_110, akapit_120 and so on; with 10 planes the
        // groups start at 0, 4 and 8, and only the third is last.
        for (int first = 0, k = 0; first < planes; first += 4, ++k)
            tabela_LID(doc, t, first, planes, "akapit_" + std::to_string(11 + k) + "0", first + 4 >= planes, &pager);
        // The caption's page, already counted in the estimate, becomes the first of the pager's
        // pages.
        pages.whole_pages(pager.pages());
        tables->pages = pager.pages();
        tables->starts = pager.page_starts();
    }

    // Everything is replaced together, only after the whole report was built.
    document_ = std::move(doc);
    tables_ = std::move(tables);
    messages_ = std::move(notes);
    expected_pages_ = pages.pages();
}

namespace {

// The report's parts: the blocks from each part's first to the next one's.
class ReportParts : public DocumentParts {
public:
    // Keeps a reference to the document, so it is valid only while that document is kept.
    ReportParts(const docx::Document& doc, std::vector<std::size_t> first_blocks, std::vector<int> pages)
        : doc_(doc), first_blocks_(std::move(first_blocks)), pages_(std::move(pages)) {}
    int count() const override { return static_cast<int>(first_blocks_.size()); }
    int pages(int k) const override { return pages_.at(static_cast<std::size_t>(k)); }
    void write(int k, int first_page, int total, const fs::path& path) const override {
        const auto i = static_cast<std::size_t>(k);
        // Part k runs from its first block to the next part's first block, the last part to the
        // end; page numbers continue across parts against `total`.
        doc_.save_excerpt(path, {.first_block = first_blocks_.at(i),
                                 .end_block = i + 1 < first_blocks_.size() ? first_blocks_[i + 1] : doc_.body_blocks(),
                                 .first_page_number = first_page,
                                 .total_pages = total});
    }

private:
    const docx::Document& doc_;
    std::vector<std::size_t> first_blocks_;
    std::vector<int> pages_;
};

}  // namespace

int wor_temple::table_runs(int table_pages, int most) {
    // One part is kept for the pages before the tables. Example: 70 table pages with most = 4 give
    // min(3, 3) = 3 runs; 30 pages give 1, returned as 0.
    const int runs = std::min(most - 1, table_pages / kFewestPartPages);
    return runs >= 2 ? runs : 0;
}

int wor_temple::foreseen_table_pages(int planes, std::size_t gammas) {
    // Uses the same first-page reserve as generuj_raport, but the default header height.
    IntensityPager pager(body_page_height_pt(), kEmptyLinePt + kCaptionPt);
    for (int first = 0; first < planes; first += 4)
        pager.group(gammas, first + 4 >= planes ? IntensityPager::kSpacerPt : 2 * 10 * 1.107);
    return pager.pages();
}

std::unique_ptr<DocumentParts> wor_temple::conversion_parts(int most) const {
    // Nothing to cut when no luminance tables were written or none of them starts a page.
    if (!tables_ || tables_->starts.empty()) return nullptr;
    const TablePages& t = *tables_;
    const int runs = table_runs(t.pages, most);
    if (runs == 0) return nullptr;
    // Part 0 is the front pages from block 0; the first run starts at the tables' caption.
    std::vector<std::size_t> blocks{0, t.first_block};
    std::vector<int> first_pages{0};  // of each run of tables, counted from the tables' first page
    std::size_t next = 0;
    for (int r = 1; r < runs; ++r) {
        // The table starting a page nearest to an equal share, after the last run's start.
        const double share = static_cast<double>(t.pages) * r / runs;
        std::optional<std::size_t> best;
        for (std::size_t i = next; i < t.starts.size(); ++i) {
            // Starts at or before the previous run's start are skipped, including the first
            // table's page 0.
            if (t.starts[i].page <= first_pages.back()) continue;
            // The nearest start wins, and on a tie the earlier one is kept. Example: starts on
            // pages 18 and 21 with target 20 pick 21.
            if (!best || std::abs(t.starts[i].page - share) < std::abs(t.starts[*best].page - share)) best = i;
        }
        // No later start means fewer runs than planned.
        if (!best) break;
        blocks.push_back(t.starts[*best].block);
        first_pages.push_back(t.starts[*best].page);
        next = *best + 1;
    }
    // With fewer than two runs, the whole document is converted in one piece.
    if (first_pages.size() < 2) return nullptr;
    std::vector<int> pages{t.front_pages};
    for (std::size_t r = 0; r < first_pages.size(); ++r)
        pages.push_back((r + 1 < first_pages.size() ? first_pages[r + 1] : t.pages) - first_pages[r]);
    return std::make_unique<ReportParts>(document_, std::move(blocks), std::move(pages));
}

SaveResult wor_temple::save_and_open_document(const fs::path& folder) {
    // Saving and converting are kept as separate steps so the slow second step can run on its own.
    SaveResult r = save_document(folder);
    convert_and_open(r);
    return r;
}

SaveResult wor_temple::save_document(const fs::path& folder) {
    SaveResult r;
    // The PDF name is derived from the DOCX path.
    r.docx = abspath(next_report_name(folder).string());
    r.pdf = pdf_name_for(r.docx);
    try {
        document_.save(r.docx);
        r.saved = true;
        // The last report's path changes only on a successful save.
        path_raport_ = r.docx;
    } catch (const std::exception& e) {
        r.messages.push_back(std::string("The report was not saved: ") + e.what());
    }
    return r;
}

void wor_temple::convert_and_open(SaveResult& r) const {
    // Nothing is converted or opened unless the save succeeded.
    if (!r.saved) return;
    if (!converter_) {
        r.messages.push_back("No PDF converter: the report was saved as DOCX only");
        return;
    }
    try {
        // The page estimate is handed to the converter before the conversion starts.
        converter_->set_expected_pages(expected_pages_);
        // A long report is laid out in parts side by side where the converter can.
        const std::unique_ptr<DocumentParts> parts = conversion_parts(converter_->parts_at_once());
        // Part-wise conversion only when conversion_parts finds a cut; otherwise the whole DOCX is
        // converted.
        r.conversion = parts ? converter_->convert_parts(r.docx, *parts, r.pdf) : converter_->convert(r.docx, r.pdf);
    } catch (const std::exception& e) {
        // The exception text becomes the conversion's message.
        r.conversion = ConversionResult{.message = e.what()};
    }
    if (!r.conversion->ok()) {
        // An empty message from the converter is replaced by a general one.
        r.messages.push_back("The PDF was not made: " + (r.conversion->message.empty()
                                                             ? std::string("the converter failed")
                                                             : r.conversion->message));
        return;
    }
    // Without an opener the step ends without a message; when it runs, it opens the DOCX, not the
    // PDF.
    if (!opener_) return;
    try {
        opener_->open(r.docx);
        r.opened = true;
    } catch (const std::exception& e) {
        r.messages.push_back(std::string("The report could not be opened: ") + e.what());
    }
}

void wor_temple::open_pdf_raport(const fs::path& path) {
    fs::path target = path;
    // An empty path means the last saved report; this throws std::runtime_error when none was
    // saved.
    if (target.empty()) {
        if (!path_raport_) throw std::runtime_error("No report has been saved yet");
        target = *path_raport_;
    }
    if (!opener_) throw std::runtime_error("No program to open " + target.string());
    opener_->open(target);
}

}  // namespace q58::reports
