/*
 * Tests the LID report builder wor_temple from end to end. A fixture writes report settings to
 * settings.json in a report folder, hands the builder a fake chart renderer, converter and opener,
 * and copies a PNG into each picture field. Each test then calls generuj_raport with a Lambertian
 * distribution, saves the document and queries word/document.xml and word/styles.xml with XPath
 * through the docx_support helpers. The report switches, colour_data, CCT and czy_ies_color decide
 * which captioned blocks appear. The builder picks the switches up from the saved file, so every
 * change to them is followed by save() before a report is built.
 */
#include "reports/lid_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "docx_support.hpp"
#include "test_support.hpp"
#include "foundations/formats/number_text.hpp"
#include "visualiser/lid_loading.hpp"
#include "visualiser/lid_report_input.hpp"
#include "visualiser/report_settings.hpp"

namespace fs = std::filesystem;
namespace vis = q58::visualiser;
using q58::reports::wor_temple;
using q58::test::docx_part;
using q58::test::xpath_count;
using q58::test::xpath_text;
using q58::test::xpath_texts;

namespace {

void png(const fs::path& path) {
    // Overwriting lets the same target name be filled again, for instance by a repeated render
    // into the same folder.
    fs::copy_file(q58::test::data_dir() / "reports" / "picture_30x20_300dpi.png", path,
                  fs::copy_options::overwrite_existing);
}

// Writes small stand-in chart files and counts its calls.
class FakeCharts : public q58::reports::LidChartRenderer {
public:
    // Counts the calls and keeps the curves, then writes two small pictures under fixed names in
    // the folder it is given and returns their paths in that order. Even with every switch off,
    // the builder calls this once per report.
    q58::reports::ReportChartFiles render(const q58::reports::ChartCurves& c, const fs::path& folder) override {
        ++calls;
        last = c;
        png(folder / "plot_polar_crop.png");
        png(folder / "cartesian_plot_field.png");
        return {folder / "plot_polar_crop.png", folder / "cartesian_plot_field.png"};
    }
    int calls = 0;
    q58::reports::ChartCurves last;
};

// Records the DOCX and PDF paths it was asked for. When ok is false it returns exit code 1 with a
// message, which SavingConvertingAndOpening then looks for among the report's messages.
class FakeConverter : public q58::reports::DocumentConverter {
public:
    q58::reports::ConversionResult convert(const fs::path& docx, const fs::path& pdf) override {
        asked = {docx, pdf};
        if (!ok) return {.exit_code = 1, .message = "the converter failed"};
        // On success a four-byte "%PDF" file stands in as the converted output, and pdf_made is
        // reported.
        q58::test::write_text(pdf, "%PDF");
        return {.pdf_made = true, .exit_code = 0};
    }
    bool ok = true;
    std::pair<fs::path, fs::path> asked;
};

// Either records each opened path or, with fail set, throws runtime_error.
// OpeningBeforeAnySaveFails uses the throwing case.
class FakeOpener : public q58::reports::FileOpener {
public:
    void open(const fs::path& p) override {
        if (fail) throw std::runtime_error("no application");
        opened.push_back(p);
    }
    bool fail = false;
    std::vector<fs::path> opened;
};

// A Lambertian downlight on 5° steps with `planes` planes, C0..360.
struct Distribution {
    // The C angles, γ angles, one row of intensities per γ angle and the maximum intensity, in the
    // argument order generuj_raport takes them.
    std::vector<double> c, gamma;
    std::vector<std::vector<double>> rows;
    double i_max = 0;
};
// Gives planes + 1 C angles from 0 to 360 inclusive, so 8 planes yield 0, 45, ..., 360. With
// with_c180 false the 180 entry becomes 181, leaving the table without a C180 plane; this only has
// an effect when planes is even.
Distribution lambert(int planes, bool with_c180 = true) {
    Distribution d;
    for (int j = 0; j <= planes; ++j) d.c.push_back(360.0 * j / planes);
    if (!with_c180)
        for (double& c : d.c)
            if (c == 180) c = 181;
    // γ runs over 0..90 in 5° steps, which makes 19 rows.
    for (int g = 0; g <= 90; g += 5) d.gamma.push_back(g);
    for (double g : d.gamma) {
        // Every plane of a row gets the same value 1000·cos γ, so the table is rotationally
        // symmetric. i_max is taken from column 0 and ends at 1000 from γ 0.
        d.rows.emplace_back(d.c.size(), 1000 * std::cos(g * std::numbers::pi / 180));
        d.i_max = std::max(d.i_max, d.rows.back()[0]);
    }
    return d;
}

class LidReport : public ::testing::Test {
protected:
    // The settings are saved before the builder is made, so the first report already sees
    // report_number "LAB/1".
    void SetUp() override {
        folder = dir / "pliki_ies_raport";
        fs::create_directories(folder);  // no "images": the builder makes it
        settings = vis::default_report_settings();
        settings.set_text("report_number", "LAB/1");
        save();
        builder = std::make_unique<wor_temple>(folder);
        builder->set_chart_renderer(&charts);
        builder->set_converter(&converter);
        builder->set_opener(&opener);
        fs::create_directories(dir / "pics");
        // Twelve picture fields each get their own copied file, named 0.png to 11.png, so a
        // missing picture can be traced to a single field.
        int n = 0;
        for (std::string* field :
             {&builder->image_3D_LID, &builder->image_surface, &builder->image_spot_grey, &builder->image_spot_false,
              &builder->image_CCT_3D, &builder->image_rozbierznosc, &builder->image_spectrum, &builder->image_Rf,
              &builder->image_TM, &builder->image_gammut, &builder->image_gammut_zoom, &builder->luminaire_picture}) {
            *field = (dir / "pics" / (std::to_string(n++) + ".png")).string();
            png(*field);
        }
        // The summary table shows this flux rounded as "3141.59 lm".
        builder->lumen_uotput = 3141.5926;
    }
    void save() { vis::save_report_settings(folder / "settings.json", settings); }
    // Sets every key in kReportSwitchKeys, then writes the file so the next report picks the
    // change up.
    void all_switches(bool on) {
        for (const char* k : vis::kReportSwitchKeys) settings.set_switch(k, on);
        save();
    }
    // Each call rebuilds the document and overwrites r.docx, so only the latest report can be read
    // back from disk.
    pugi::xml_document report(const Distribution& d) {
        builder->generuj_raport(d.c, d.gamma, d.rows, d.i_max);
        builder->document().save(dir / "r.docx");
        return docx_part(dir / "r.docx", "word/document.xml");
    }
    // The body paragraphs and tables of the report part, after the cover's section break.
    static std::string captions(const pugi::xml_document& d) {
        // Each caption is cut after its first '.', so "Tabela 2. Parametry fotometryczne oprawy."
        // becomes "Tabela 2.|". Only the number and its order are compared this way.
        std::string out;
        for (const auto& t : xpath_texts(d, "//w:body/w:p[starts-with(.,'Tabela ') or starts-with(.,'Rys, ')]"))
            out += t.substr(0, t.find('.') + 1) + "|";
        return out;
    }

    // builder is declared last, so it is destroyed before the fakes whose addresses it holds.
    q58::test::TempDir dir;
    fs::path folder;
    vis::ReportSettings settings;
    FakeCharts charts;
    FakeConverter converter;
    FakeOpener opener;
    std::unique_ptr<wor_temple> builder;
};

}  // namespace

TEST_F(LidReport, EverySwitchOffLeavesTheSpacersTheHeadingAndStillDrawsTheCharts) {
    all_switches(false);
    const auto d = report(lambert(8));
    // Body = everything after the paragraph that ends the cover section.
    const auto body = d.select_nodes("//w:body/w:p[w:pPr/w:sectPr]/following-sibling::*[not(self::w:sectPr)]");
    // With every switch off, the body holds six elements: three spacer paragraphs, a page break,
    // the heading and one empty paragraph.
    ASSERT_EQ(body.size(), 6u);
    std::vector<std::string> after;
    for (std::size_t i = 0; i < 3; ++i)
        after.push_back(body[i].node().select_node("w:pPr/w:spacing/@w:after").attribute().value());
    // The spacing values are in twentieths of a point, so 3360 is 168 pt.
    EXPECT_EQ(after, (std::vector<std::string>{"3360", "3920", "3360"}));
    EXPECT_EQ(xpath_count(body[3].node(), ".//w:br[@w:type='page']"), 1u);
    EXPECT_EQ(xpath_text(body[4].node(), "."), "SPRAWOZDANIE Z BADAŃ");
    EXPECT_EQ(xpath_text(body[5].node(), "."), "");
    EXPECT_EQ(charts.calls, 1);
    EXPECT_TRUE(fs::is_directory(folder / "images"));
    EXPECT_TRUE(builder->messages().empty());
}

// With every block on and colour data present, the report holds six tables and ten figures,
// numbered separately.
TEST_F(LidReport, CaptionsAreNumberedFromOneInEveryReport) {
    all_switches(true);
    builder->CCT = 3000;
    builder->colour_data = true;
    builder->czy_ies_color = true;
    const std::string all =
        "Tabela 1.|Tabela 2.|Rys, 1.|Rys, 2.|Rys, 3.|Rys, 4.|Rys, 5.|Rys, 6.|Rys, 7.|Rys, 8.|Tabela 3.|Rys, 9.|"
        "Tabela 4.|Rys, 10.|Tabela 5.|Tabela 6.|";
    EXPECT_EQ(captions(report(lambert(8))), all);
    // If the caption counters were kept between reports, this second build would go on from Tabela
    // 7 and Rys, 11.
    EXPECT_EQ(captions(report(lambert(8))), all);  // a second report starts again at 1
    EXPECT_TRUE(builder->messages().empty());

    const auto d = report(lambert(8));
    for (const char* t :
         {"Tabela 1. Zestawienie podstawowych danych elektrycznych i fotometrycznych oprawy.",
          "Tabela 2. Parametry fotometryczne oprawy.", "Rys, 1. Wykres światłości w układzie biegunowym.",
          "Rys, 8. Wizualizacja rozbieżności plamy w funkcji odległości dla światłości kierunkowej C0γ0.",
          "Rys, 10.Wizualizacja współrzędnych barwy xy na gamucie.", "Tabela 5. Strumień świetlny oprawy.",
          "Tabela 6. Wartości śwaitłości I [cd] dla wszystkich badanych kierunków."})
        EXPECT_EQ(xpath_count(d, std::string("//w:body/w:p[.='") + t + "']"), 1u) << t;
    // A picture never ends a page without its caption.
    const std::string before_caption = "//w:body/w:p[starts-with(.,'Rys, ')]/preceding-sibling::w:p[1]";
    // Each of the ten figure captions follows a paragraph with a drawing that keeps with the next
    // one, so the picture and its caption stay on the same page.
    EXPECT_EQ(xpath_count(d, before_caption + "[.//w:drawing]"), 10u);
    EXPECT_EQ(xpath_count(d, before_caption + "[.//w:drawing][w:pPr/w:keepNext]"), 10u);
    // Captions in their own style: Times New Roman 10 pt; tables left, figures centred.
    EXPECT_EQ(xpath_text(d, "//w:body/w:p[starts-with(.,'Tabela 1')]/w:pPr/w:jc/@w:val"), "left");
    EXPECT_EQ(xpath_text(d, "//w:body/w:p[starts-with(.,'Rys, 1')]/w:pPr/w:jc/@w:val"), "center");
    EXPECT_EQ(xpath_text(d, "//w:body/w:p[starts-with(.,'Rys, 1')]/w:pPr/w:spacing/@w:after"), "320");
    const auto styles = docx_part(dir / "r.docx", "word/styles.xml");
    // In WordprocessingML, w:sz is in half-points: 20 is 10 pt, 28 is 14 pt and 18 is 9 pt.
    EXPECT_EQ(xpath_text(styles, "//w:style[w:name/@w:val='Podpis']/w:rPr/w:sz/@w:val"), "20");
    EXPECT_EQ(xpath_text(d, "//w:body/w:p[starts-with(.,'Tabela 1')]/w:pPr/w:pStyle/@w:val"),
              xpath_text(styles, "//w:style[w:name/@w:val='Podpis']/@w:styleId"));
    EXPECT_EQ(xpath_text(styles, "//w:style[w:name/@w:val='akapit0']/w:rPr/w:sz/@w:val"), "28");
    EXPECT_EQ(xpath_text(styles, "//w:style[w:name/@w:val='opis_beam/field0']/w:rPr/w:sz/@w:val"), "18");
    EXPECT_EQ(xpath_text(styles, "//w:style[w:name/@w:val='informacje_1']/w:rPr/w:rFonts/@w:ascii"), "Times New Roman");
}

// Colour blocks need colour_data but no temperature, and the CCT figure also needs czy_ies_color.
// This is why the "needs colour rows" case keeps only the solid_3d figure.
TEST_F(LidReport, SwitchesAndColourDataDecideTheBlocks) {
    struct Case {
        const char* what;
        std::vector<const char*> on;
        bool colour_data;
        int cct;
        bool colour_rows;
        std::string captions;
    };
    const std::vector<const char*> colour_blocks{"spectrum_tm30", "colorimetry_table", "gamut_chart"};
    const Case cases[] = {
        {"photometric table alone", {"photometric_table"}, false, 0, false, "Tabela 1.|"},
        {"no colour data: no colorimetric blocks",
         {"spectrum_tm30", "colorimetry_table", "gamut_chart", "flux_table"},
         false,
         0,
         false,
         "Tabela 1.|"},
        {"colour data", colour_blocks, true, 3000, false, "Rys, 1.|Tabela 1.|Rys, 2.|"},
        // A spectrum whose temperature cannot be found still has its colour values.
        {"colour data without a temperature", colour_blocks, true, 0, false, "Rys, 1.|Tabela 1.|Rys, 2.|"},
        {"CCT plane needs colour rows", {"vis_cct_3d", "solid_3d"}, true, 3000, false, "Rys, 1.|"},
        {"CCT plane with colour rows", {"vis_cct_3d", "solid_3d"}, true, 3000, true, "Rys, 1.|Rys, 2.|"},
    };
    // Each case starts from all switches off and sets the three colour fields again, so earlier
    // cases cannot leak into later ones.
    for (const Case& c : cases) {
        all_switches(false);
        for (const char* k : c.on) settings.set_switch(k, true);
        save();
        builder->colour_data = c.colour_data;
        builder->CCT = c.cct;
        builder->czy_ies_color = c.colour_rows;
        EXPECT_EQ(captions(report(lambert(8))), c.captions) << c.what;
    }
}

// One value goes into two tables: power 20.12345 appears in full in the summary but as "20.123 W"
// in the photometric row.
TEST_F(LidReport, TablesShowTheComputedValues) {
    all_switches(true);
    builder->parametry_elekrryczne[vis::electrical::voltage].value = 230.0;
    builder->parametry_elekrryczne[vis::electrical::power].value = 20.12345;
    builder->CCT = 2700;
    builder->colour_data = true;
    builder->Duv = 0.0012;
    builder->CRI_Ra = 82;
    builder->max_distance_diver = 10;
    const auto d = report(lambert(8));
    const std::string summary = xpath_text(d, "//w:tbl[.//w:t='Parametry elektryczne:']/w:tr[2]/w:tc[1]");
    EXPECT_EQ(summary,
              "Moc czynna: 20.12345 W\nNapięcie elektryczne: 230.0 V\nNatężenie prądu elektrycznego: 0.0 A\n"
              "Częstotliwość: 50 Hz\nWspółczynnik mocy cos(φ)=1.0");
    EXPECT_EQ(xpath_text(d, "//w:tbl[.//w:t='Parametry elektryczne:']/w:tr[2]/w:tc[2]"),
              "Strumień świetlny: 3141.59 lm\nMaksymalna światłość : 1000.0 cd\nPozycja maksymalnej światłości: "
              "(C, γ): \n0.0°, 0.0°");
    // These are the Lambertian angles and fluxes that the photometry tests also expect, 120°/170°
    // and 2356.19/3117.73 lm, together with the fixture's flux.
    EXPECT_EQ(xpath_texts(d, "//w:tbl[.//w:t='Moc']/w:tr[2]/w:tc"),
              (std::vector<std::string>{"120.0°", "170.0°", "3141.59 lm", "1000.0 cd", "20.123 W", "1.0"}));
    EXPECT_EQ(xpath_texts(d, "//w:tbl[.//w:t='Beam 50%*']/w:tr[2]/w:tc"),
              (std::vector<std::string>{"3141.59 lm", "2356.19 lm", "3117.73 lm"}));
    const std::string dist = "//w:tbl[.//w:t='Odległość']";
    EXPECT_EQ(xpath_text(d, dist + "/w:tr[1]/w:tc/w:tcPr/w:gridSpan/@w:val"), "12");
    EXPECT_EQ(xpath_texts(d, dist + "/w:tr[2]/w:tc")[1], "1.0 m");
    // The third cell of the third row is the axis illuminance at 2 m: 1000 cd / 2² = 250.0.
    EXPECT_EQ(xpath_texts(d, dist + "/w:tr[3]/w:tc")[2], "250.0");
    EXPECT_EQ(xpath_texts(d, "//w:tbl[.//w:t='CRI R9']/w:tr[3]/w:tc"),
              (std::vector<std::string>{"2700", "0.0012", "n/a", "n/a", "n/a", "n/a", "82", "n/a", "n/a", "n/a"}));
    // The header row has 8 cells while the value row has 10.
    EXPECT_EQ(xpath_count(d, "//w:tbl[.//w:t='CRI R9']/w:tr[1]/w:tc"), 8u);
}

// Only the intensity tables are on. Planes are grouped four to a table with three cells per plane,
// and the closing 360° column is never printed.
TEST_F(LidReport, IntensityTablesCoverThePlanesWithoutReadingPastTheLast) {
    all_switches(false);
    settings.set_switch("luminance_table", true);
    save();
    struct Case {
        int planes;
        std::vector<std::string> first_c;  // C angle of each group's first plane
        std::size_t last_columns;
    };
    // For 6 planes, the groups are C0–C180 and then C240, C300, so the last table has 2 × 3 = 6
    // cells. For 5 planes the last group is C288 alone, giving 3 cells.
    for (const Case& c : {Case{24, {"0.0", "60.0", "120.0", "180.0", "240.0", "300.0"}, 12},
                          Case{8, {"0.0", "180.0"}, 12}, Case{6, {"0.0", "240.0"}, 6}, Case{5, {"0.0", "288.0"}, 3}}) {
        const auto d = report(lambert(c.planes));
        const std::string t = "//w:tbl[.//w:t='Rozkład światłości LID']";
        // A group that goes on on the next page goes on in a table of its own, without its C angles.
        EXPECT_EQ(xpath_texts(d, t + "/w:tr[3]/w:tc[1][. != '']"), c.first_c) << c.planes;
        // The parentheses make [last()] pick the last matching table in the document, rather than
        // the last child of each parent.
        EXPECT_EQ(xpath_count(d, "(" + t + ")[last()]/w:tr[3]/w:tc"), c.last_columns) << c.planes;
        EXPECT_EQ(xpath_count(d, t + "//w:t[.='360.0']"), 0u) << c.planes;
        // The paragraph after group k has the style akapit_(11+k)00.
        const auto styles = docx_part(dir / "r.docx", "word/styles.xml");
        // akapit_1100 exists once however many groups there are, and the count of akapit_1… styles
        // equals the number of groups.
        EXPECT_EQ(xpath_count(styles, "//w:style[w:name/@w:val='akapit_1100']"), 1u);
        EXPECT_EQ(xpath_count(styles, "//w:style[starts-with(w:name/@w:val,'akapit_1')]"), c.first_c.size());
    }
    const auto d = report(lambert(8));
    // The third cell lists the γ column top down, with line breaks between values: 1000 at γ 0,
    // then 1000·cos 5° = 996.19, shown as 996.2.
    EXPECT_EQ(xpath_text(d, "//w:tbl[.//w:t='Rozkład światłości LID']/w:tr[3]/w:tc[3]").substr(0, 13),
              "1000.0\n996.2\n");
}

// How a long report is cut for a conversion in parts: its pages before the intensity tables,
// then runs of tables of about equal pages, each starting with a table that starts a page; the
// parts' foreseen pages add up to the report's.
TEST_F(LidReport, ALongReportIsCutWhereItsTablesStartPages) {
    // With 361 C angles and 181 γ angles, the intensity tables run to many pages. i_max keeps the
    // 1000 that lambert found at γ 0.
    all_switches(true);
    Distribution d = lambert(360);
    d.gamma.clear();
    d.rows.clear();
    for (int g = 0; g <= 180; ++g) {
        d.gamma.push_back(g);
        d.rows.emplace_back(d.c.size(), 1000 * std::max(0.0, std::cos(g * std::numbers::pi / 180)));
    }
    builder->generuj_raport(d.c, d.gamma, d.rows, d.i_max);
    // The tables' pages as the service foresees them before the report is built (under the
    // default header, as here) are the report's.
    const int tables = wor_temple::foreseen_table_pages(360, d.gamma.size());
    // The static forecast made from the counts alone is subtracted here, so it has to match what
    // the built report counts.
    EXPECT_GE(builder->expected_pages() - tables, 5);  // the cover, the report's page, pictures
    // Asking for four parts gives part 0 for the pages before the tables and three runs of tables.
    const auto parts = builder->conversion_parts(4);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->count(), 4);
    int sum = 0;
    for (int k = 0; k < 4; ++k) sum += parts->pages(k);
    EXPECT_EQ(sum, builder->expected_pages());
    EXPECT_EQ(parts->pages(0), builder->expected_pages() - tables);
    // Part 1 is left out because it also carries the tables' caption. Parts 2 and 3 each hold
    // about a third of the table pages.
    for (int k = 2; k < 4; ++k) EXPECT_NEAR(parts->pages(k), tables / 3.0, 1.5) << k;
    // Written from the whole numbered as the whole: the cover and report pages hold no table,
    // the first run opens with the tables' caption on a new page, every further run with a
    // table starting one.
    int first_page = 1;
    for (int k = 0; k < 4; ++k) {
        const fs::path path = dir / ("part " + std::to_string(k + 1) + ".docx");
        // Each part is numbered from the running first_page within the whole's sum of pages, and
        // that starting page is checked in its final sectPr.
        parts->write(k, first_page, sum, path);
        const auto x = docx_part(path, "word/document.xml");
        const pugi::xml_node first = x.select_node("/w:document/w:body/*[1]").node();
        switch (k) {
            case 0:
                EXPECT_EQ(xpath_count(x, "//w:tbl[.//w:t='Rozkład światłości LID']"), 0u);
                EXPECT_EQ(xpath_count(x, "//w:p[.='SPRAWOZDANIE Z BADAŃ']"), 1u);
                break;
            case 1:
                EXPECT_NE(xpath_text(first, ".").find(". Wartości śwaitłości I [cd]"), std::string::npos)
                    << xpath_text(first, ".");
                EXPECT_EQ(xpath_count(first, "w:pPr/w:pageBreakBefore"), 1u);
                break;
            default:
                EXPECT_EQ(std::string(first.name()), "w:tbl");
                EXPECT_EQ(xpath_count(first, "w:tr[1]//w:pageBreakBefore"), 1u) << k;
        }
        if (k > 0) {
            // Part 0 is left out here because it starts the numbering at page 1.
            EXPECT_EQ(xpath_text(x, "/w:document/w:body/w:sectPr/w:pgNumType/@w:start"), std::to_string(first_page));
        }
        first_page += parts->pages(k);
    }
    // Nothing lost or doubled between the parts: the whole's tables, each once.
    const auto whole = report(d);
    // report(d) rebuilds the same distribution and overwrites r.docx. The part files written above
    // are kept, and their table counts must add up to the rebuilt whole's.
    EXPECT_EQ(xpath_count(whole, "//w:tbl[.//w:t='Rozkład światłości LID']"),
              [&] {
                  std::size_t n = 0;
                  for (int k = 1; k < 4; ++k)
                      n += xpath_count(docx_part(dir / ("part " + std::to_string(k + 1) + ".docx"), "word/document.xml"),
                                       "//w:tbl[.//w:t='Rozkład światłości LID']");
                  return n;
              }());

    // Fewer parts at once, a short report, or no intensity tables: fewer parts or none.
    EXPECT_EQ(builder->conversion_parts(3)->count(), 3);
    // Two or one parts give no cut at all, which matches table_runs(…, 2) and table_runs(…, 1)
    // being 0.
    EXPECT_FALSE(builder->conversion_parts(2));
    EXPECT_FALSE(builder->conversion_parts(1));
    // Seventy-two planes on 19 γ rows make a report too short to cut.
    report(lambert(72));
    EXPECT_FALSE(builder->conversion_parts(4));
    // With the intensity tables switched off there is nothing to cut into runs.
    settings.set_switch("luminance_table", false);
    save();
    report(d);
    EXPECT_FALSE(builder->conversion_parts(4));
    // Once the document is dropped, there is no report left to cut.
    builder->drop_document();
    EXPECT_FALSE(builder->conversion_parts(4));
}

// The cases follow the smaller of pages/20 and most − 1, where anything below two runs gives none.
// For example, 59/20 gives 2, 60 with most 4 gives 3, and 400 with most 2 gives 1, which becomes
// 0.
TEST(LidReportParts, TablesAreCutIntoRunsOfAtLeastTwentyPagesWithOnePartForTheRest) {
    struct Case {
        int table_pages, most, runs;
    };
    for (const Case& c : {Case{39, 4, 0}, Case{40, 4, 2}, Case{59, 4, 2}, Case{60, 4, 3}, Case{400, 4, 3},
                          Case{400, 3, 2}, Case{400, 2, 0}, Case{400, 1, 0}, Case{0, 4, 0}})
        EXPECT_EQ(wor_temple::table_runs(c.table_pages, c.most), c.runs) << c.table_pages << " pages, " << c.most;
}

TEST_F(LidReport, MissingPicturesAndPlanesBecomePlaceholdersWithAMessage) {
    all_switches(true);
    // A path to a file that does not exist and an empty path give two different placeholder texts.
    builder->image_surface = (dir / "gone.png").string();
    builder->image_spot_grey.clear();
    auto d = report(lambert(8));
    EXPECT_EQ(xpath_count(d, "//w:p[.='[Brak rysunku: gone.png]']"), 1u);
    EXPECT_EQ(xpath_count(d, "//w:p[.='[Brak rysunku: nie wskazano pliku]']"), 1u);
    // The note about the missing file comes first and names the file.
    ASSERT_EQ(builder->messages().size(), 2u);
    EXPECT_NE(builder->messages()[0].find("gone.png"), std::string::npos);
    // The report goes on and numbers on: the two missing figures take no number.
    EXPECT_EQ(xpath_count(d, "//w:p[starts-with(.,'Rys, ')]"), 5u);

    // Without a C180 plane the charts are not rendered at all. Both chart blocks become
    // placeholders, and the first message names C180.
    const int before = charts.calls;
    d = report(lambert(8, false));
    EXPECT_EQ(charts.calls, before);
    EXPECT_EQ(xpath_count(d, "//w:p[.='[Brak wykresu: rozkład nie ma płaszczyzny C0 lub C180]']"), 2u);
    EXPECT_NE(builder->messages()[0].find("C180"), std::string::npos);
}

TEST_F(LidReport, UncomputableAnglesShowNotAvailableAndWhyTheFluxTableIsMissing) {
    all_switches(false);
    settings.set_switch("photometric_table", true);
    settings.set_switch("flux_table", true);
    save();
    Distribution dark = lambert(8);
    // Column 2 is C90 in the eight-plane table, and 0.5 cd stays below 10 % of 1000 cd.
    for (auto& row : dark.rows) row[2] = 0.5;  // plane C90 never reaches 10 %
    // Up-down: the Lambertian downlight and an up-light rising to 800 cd at γ 180, whose edges at
    // γ 180 once gave beam and field angles of 360°.
    Distribution up_down = lambert(8);
    // Rows 95..180 are added with an up-light up to 800 cd, 80 % of the unchanged i_max of 1000.
    for (int g = 95; g <= 180; g += 5) {
        up_down.gamma.push_back(g);
        up_down.rows.emplace_back(up_down.c.size(), 800.0 * (g - 90) / 90);
    }
    // A spot of 30° (its 50 % edge at γ 15 on the 5° grid) with an uplight of 20 %: the beam
    // angle is there, only the field angle is not. Both were "n/a", the reason naming both.
    Distribution spot = lambert(8);
    // A Gaussian spot falling to half its peak of 1000 near γ 15. Its rows above γ 90 stay at 200
    // cd, which is 20 % and so above the 10 % field level.
    for (std::size_t k = 0; k < spot.gamma.size(); ++k)
        for (double& v : spot.rows[k]) v = 1000 * std::exp(-std::pow(spot.gamma[k] / 18, 2));
    for (int g = 95; g <= 180; g += 5) {
        spot.gamma.push_back(g);
        spot.rows.emplace_back(spot.c.size(), 200.0);
    }
    const struct Case {
        const char* what;
        Distribution d;
        const char* beam;
        const char* reason;
    } cases[] = {
        {"a dark plane", dark, "n/a",
         "Strumieni beam i field nie wyznaczono: w jednej z płaszczyzn światłość nie sięga 50 % maksymalnej albo nie "
         "spada do tej wartości przed ostatnim kątem γ, więc nie da się wyznaczyć kąta beam; w jednej z płaszczyzn "
         "światłość nie sięga 10 % maksymalnej albo nie spada do tej wartości przed ostatnim kątem γ, więc nie da "
         "się wyznaczyć kąta field."},
        {"light beyond γ 90", up_down, "n/a",
         "Strumieni beam i field nie wyznaczono: światło oprawy utrzymuje się powyżej 50 % maksymalnej światłości "
         "poza γ 90° (ku górze), więc nie da się wyznaczyć kątów beam i field."},
        {"a spot with an uplight of 20 %", spot, "30.0°",
         "Strumieni beam i field nie wyznaczono: światło oprawy utrzymuje się powyżej 10 % maksymalnej światłości "
         "poza γ 90° (ku górze), więc nie da się wyznaczyć kąta field."},
    };
    // In every case the field cell reads "n/a" and the beam flux table is left out. The reason
    // follows the flux table's caption, which is Tabela 2 because only two tables are on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto doc = report(c.d);
        const auto cells = xpath_texts(doc, "//w:tbl[.//w:t='Moc']/w:tr[2]/w:tc");
        ASSERT_GE(cells.size(), 2u);
        EXPECT_EQ(cells[0], c.beam);
        EXPECT_EQ(cells[1], "n/a");
        EXPECT_EQ(xpath_texts(doc, "//w:p[.='Tabela 2. Strumień świetlny oprawy.']/following-sibling::w:p[1]"),
                  std::vector<std::string>{c.reason});
        EXPECT_EQ(xpath_count(doc, "//w:tbl[.//w:t='Beam 50%*']"), 0u);
    }
}

// A Lambertian file read as the visualiser reads it and handed on as its report action does:
// the beam and field angles pair each plane with the half-plane opposite it, also when the
// planes are an odd number (C step 40: C0's opposite lies between C160 and C200).
TEST_F(LidReport, BeamAndFieldAnglesOfAFileWithAnOddNumberOfPlanes) {
    all_switches(false);
    settings.set_switch("photometric_table", true);
    save();
    for (const int c_step : {40, 90}) {
        SCOPED_TRACE(c_step);
        // By the LM-63 layout, the fourth and fifth numbers on the counts line are the γ and C
        // angle counts. These are 19 and 360/c_step + 1, so 10 columns and an odd 9 planes for a
        // step of 40.
        std::string ies = "IESNA:LM-63-2002\r\n[LUMINAIRE] Downlight\r\nTILT=NONE\r\n1 3141.6 1 19 " +
                          std::to_string(360 / c_step + 1) + " 1 2 0.2 0.2 0.1\r\n1 1 20\r\n";
        for (int g = 0; g <= 90; g += 5) ies += std::to_string(g) + (g < 90 ? " " : "\r\n");
        for (int c = 0; c <= 360; c += c_step) ies += std::to_string(c) + (c < 360 ? " " : "\r\n");
        // Values are written plane by plane, each one 1000·cos γ rounded to two decimals, one line
        // per C angle.
        for (int c = 0; c <= 360; c += c_step)
            for (int g = 0; g <= 90; g += 5)
                ies += q58::foundations::repr(q58::foundations::round_half_even(
                           1000 * std::cos(g * std::numbers::pi / 180), 2)) +
                       (g < 90 ? " " : "\r\n");
        const fs::path file = dir / ("Lambert C step " + std::to_string(c_step) + ".ies");
        q58::test::write_text(file, ies);
        // This goes through the same loader and report data the visualiser uses, instead of a
        // hand-built Distribution.
        const vis::LidLoad load = vis::compute_lid_load(file);
        const vis::LoadedDistribution& loaded = load.distribution;
        const vis::LidReportData data = vis::lid_report_data(
            loaded.tablica_katow_C_unchnge, loaded.tablica_katow_y_unchnge, loaded.tablica_swiatlosci_unchnge);
        // The closing 360° column has to survive loading for the plane count to stay as written.
        ASSERT_EQ(data.c_angles.size(), static_cast<std::size_t>(360 / c_step + 1));
        builder->generuj_raport(data.c_angles, data.gamma_angles, data.rows_per_gamma, data.i_max);
        builder->document().save(dir / "r.docx");
        const auto doc = docx_part(dir / "r.docx", "word/document.xml");
        const auto cells = xpath_texts(doc, "//w:tbl[.//w:t='Moc']/w:tr[2]/w:tc");
        ASSERT_GE(cells.size(), 2u);
        EXPECT_EQ(cells[0], "120.0°");
        EXPECT_EQ(cells[1], "170.0°");
    }
}

// Without a chosen photo the installation's default names a file that is not shipped: the block
// stays empty and nothing is said. A chosen photo that is gone is still a placeholder and a note.
TEST_F(LidReport, TheDefaultFixturePhotoMissingIsNoFault) {
    all_switches(false);
    settings.set_switch("photo_fixture", true);
    save();
    struct Case {
        std::string photo;
        std::size_t placeholders, notes;
    };
    // The default photo path is derived from the report folder and must not exist for the first
    // case to mean anything.
    const std::string default_photo = q58::visualiser::default_lid_report_input(folder.string()).luminaire_picture;
    ASSERT_FALSE(fs::exists(default_photo));
    // Unlike an empty picture path in MissingPicturesAndPlanesBecomePlaceholdersWithAMessage, an
    // empty fixture photo gives no placeholder and no note. Only a chosen file that is missing
    // does.
    for (const Case& c : {Case{default_photo, 0, 0}, Case{"", 0, 0}, Case{(dir / "chosen.png").string(), 1, 1}}) {
        builder->luminaire_picture = c.photo;
        const auto d = report(lambert(8));
        EXPECT_EQ(xpath_count(d, "//w:p[starts-with(.,'[Brak rysunku')]"), c.placeholders) << c.photo;
        EXPECT_EQ(builder->messages().size(), c.notes) << c.photo;
    }
}

TEST_F(LidReport, SavingConvertingAndOpening) {
    all_switches(false);
    report(lambert(8));
    const fs::path out = dir / "ies";
    fs::create_directories(out);
    // A report already saved under the plain name must be kept, so the new one gets another name.
    q58::test::write_text(out / "Raport.docx", "older");

    // A successful save converts the DOCX to a PDF with the same stem, yet opens the DOCX and
    // records it as the report to open.
    auto r = builder->save_and_open_document(out);
    EXPECT_TRUE(r.saved);
    EXPECT_EQ(r.docx.filename(), "Raport2.docx");
    EXPECT_EQ(converter.asked.second.filename(), "Raport2.pdf");
    EXPECT_TRUE(r.opened);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], r.docx);
    EXPECT_EQ(builder->path_raport(), r.docx);
    EXPECT_EQ(q58::test::read_text(out / "Raport.docx"), "older");

    // When the converter fails, the DOCX is still saved under the next free name and recorded, but
    // it is not opened, and the converter's message is passed on.
    converter.ok = false;
    r = builder->save_and_open_document(out);
    EXPECT_EQ(r.docx.filename(), "Raport_3.docx");
    EXPECT_TRUE(r.saved);
    EXPECT_FALSE(r.opened);
    ASSERT_FALSE(r.messages.empty());
    EXPECT_NE(r.messages[0].find("the converter failed"), std::string::npos);
    EXPECT_EQ(builder->path_raport()->filename(), "Raport_3.docx");  // "Open REPORT" opens this one

    // A folder that cannot be written: nothing saved, the last report stays the one to open.
    r = builder->save_and_open_document(dir / "missing" / "folder");
    // conversion is tested as a boolean, so an unsaved report carries no conversion result.
    EXPECT_FALSE(r.saved);
    EXPECT_FALSE(r.conversion);
    EXPECT_EQ(builder->path_raport()->filename(), "Raport_3.docx");
    // Called without an argument, this opens the last saved report, which is the DOCX and not a
    // PDF.
    builder->open_pdf_raport();
    EXPECT_EQ(opener.opened.back().filename(), "Raport_3.docx");
}

TEST_F(LidReport, OpeningBeforeAnySaveFails) {
    // With no report saved yet, the call has nothing to open and throws.
    EXPECT_THROW(builder->open_pdf_raport(), std::runtime_error);
    opener.fail = true;
    // With an explicit path, the opener's own failure comes out as a runtime_error.
    EXPECT_THROW(builder->open_pdf_raport(dir / "x.docx"), std::runtime_error);
}
