// Documents of the DOCX writer as the office suite reads them: converted to PDF by LibreOffice and
// read back with pdftotext.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest/QTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <thread>

#include "reports/color_report.hpp"
#include "reports/docx/docx_document.hpp"
#include "reports/lid_report.hpp"
#include "reports/lid_tables.hpp"
#include "reports/lid_template.hpp"
#include "reports/pdf_work_folders.hpp"
#include "../docx_support.hpp"
#include "reports/ui/document_converter.hpp"
#include "reports/ui/lid_report_service.hpp"
#include "reports/ui/report_charts.hpp"
#include "test_support.hpp"
#include "visualiser/report_settings.hpp"
#include "visualiser/ui/window_fixture.hpp"

namespace fs = std::filesystem;
namespace docx = q58::reports::docx;

namespace {

// The text of a PDF, pages separated by form feeds, as pdftotext lays it out.
std::string pdf_text(const fs::path& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    if (!p.waitForFinished(30000)) return {};
    return p.readAllStandardOutput().toStdString();
}

// These tests check what the office suite makes of the documents, not the program's time limit:
// on a machine busy with other suites a first start of the office suite can take longer.
constexpr std::chrono::minutes kTestLimit{4};

bool have_tools() { return q58::reports::ui::find_soffice() && !QStandardPaths::findExecutable("pdftotext").isEmpty(); }

// An LM-63 file of a distribution the same in every plane: C 0..360 every 15°, γ every `step`
// from 0 to `last`.
void write_symmetric_ies(const fs::path& path, int last, int step, const std::function<double(double)>& intensity) {
    std::ofstream f(path);
    const int n = last / step + 1;
    f << "IESNA:LM-63-2002\r\n[TEST] report pictures\r\n[LUMINAIRE] Test\r\nTILT=NONE\r\n";
    f << "1 -1 1 " << n << " 25 1 2 0 0 0\r\n1 1 20\r\n";
    for (int g = 0; g <= last; g += step) f << g << (g + step > last ? "\r\n" : " ");
    for (int c = 0; c <= 360; c += 15) f << c << (c == 360 ? "\r\n" : " ");
    for (int c = 0; c <= 360; c += 15)
        for (int g = 0; g <= last; g += step) f << intensity(g) << (g + step > last ? "\r\n" : " ");
}

// One plain picture, written into `dir`, for every picture of the report.
void give_every_picture(q58::reports::wor_temple& builder, const fs::path& dir) {
    QImage pic(400, 300, QImage::Format_RGB32);
    pic.fill(QColor(90, 140, 200));
    const fs::path picture = dir / "picture.png";
    pic.save(QString::fromStdString(picture.string()));
    for (std::string* f :
         {&builder.image_3D_LID, &builder.image_surface, &builder.image_spot_grey, &builder.image_spot_false,
          &builder.image_CCT_3D, &builder.image_rozbierznosc, &builder.image_spectrum, &builder.image_Rf,
          &builder.image_TM, &builder.image_gammut, &builder.image_gammut_zoom, &builder.luminaire_picture})
        *f = picture.string();
}

class NoOpener : public q58::reports::FileOpener {
public:
    void open(const fs::path&) override {}
};

// The narrowest text width of the document's sections, in EMU (the unit of picture extents).
long long text_width_emu(const pugi::xml_document& body) {
    long long narrowest = 0;
    for (const pugi::xpath_node& s : body.select_nodes("//w:sectPr")) {
        const long long twips = s.node().child("w:pgSz").attribute("w:w").as_llong() -
                                s.node().child("w:pgMar").attribute("w:left").as_llong() -
                                s.node().child("w:pgMar").attribute("w:right").as_llong();
        if (narrowest == 0 || twips * 635 < narrowest) narrowest = twips * 635;
    }
    return narrowest;
}

}  // namespace

TEST(LibreOfficeConversion, SectionsFieldsTablesAndPicturesSurviveTheConversion) {
    if (!have_tools()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    q58::test::TempDir dir;
    QImage img(120, 60, QImage::Format_RGB32);
    img.fill(Qt::blue);
    img.save(QString::fromStdString((dir / "p.png").string()));

    docx::Document doc;
    doc.section()
        .page_size(21.0, 29.7)
        .margins(1.5, 0.1, 1.5, 1.5, 0.65, 0.65)
        .page_border({"single", 2, 0, "000000"}, 14);
    docx::Blocks footer = doc.section().footer();
    footer.add_paragraph("NR-1/2026");
    docx::Paragraph pages = footer.add_paragraph();
    pages.align(docx::Align::center).add_field("PAGE").add_text("  z  ").add_field("NUMPAGES");
    doc.body().add_paragraph("Okładka ZAŻÓŁĆ", {.size_pt = 16, .bold = true});
    docx::Section second = doc.add_section();
    second.header().add_paragraph("Nagłówek laboratorium");
    docx::Table t = doc.body().add_table(2, 3);
    t.style("TableGrid");
    t.merge(0, 0, 2);
    t.cell(0, 0).set_text("Scalona komórka").shade("FFCB02");
    t.cell(1, 1).set_text("2356.19 lm\nlinia 2");
    t.row_height(1, 1.02, docx::HeightRule::exact);
    doc.body().add_paragraph().add_picture(dir / "p.png", 4.0);
    doc.body().add_paragraph().add_page_break();
    doc.body().add_paragraph("Strona trzecia");
    const std::string style = doc.paragraph_style("Podpis");
    doc.set_style_font(style, {.font = "Times New Roman", .size_pt = 10});
    doc.body().add_paragraph("Podpis w stylu Podpis").style(style);
    doc.save(dir / "Raport.docx");

    q58::reports::ui::SofficeConverter conv({}, kTestLimit, dir / "office-profile");
    const auto r = conv.convert(dir / "Raport.docx", dir / "Raport.pdf");
    ASSERT_TRUE(r.ok()) << r.message;
    const std::string text = pdf_text(dir / "Raport.pdf");
    for (const char* expected : {"Okładka ZAŻÓŁĆ", "Nagłówek laboratorium", "Scalona komórka", "2356.19 lm", "linia 2",
                                 "Strona trzecia", "Podpis w stylu Podpis", "NR-1/2026"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Three pages, each footer numbered "page z 3" (the layout squeezes the blanks); the cover has
    // no header.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3) << text;
    std::string squeezed;
    for (char c : text)
        if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
    for (const char* n : {"1 z 3", "2 z 3", "3 z 3"})
        EXPECT_NE(squeezed.find(n), std::string::npos) << n << "\n" << text;
    const std::string first_page = text.substr(0, text.find('\f'));
    EXPECT_EQ(first_page.find("Nagłówek"), std::string::npos);
}

// The program's name has a blank, and a "%" is as likely in a folder's name: two conversions in a
// row both make their PDF, and the files beside the office suite's settings stay where they are.
TEST(LibreOfficeConversion, TwoConversionsUnderANameWithABlankLeaveTheNeighboursAlone) {
    if (!have_tools()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    const QString old_name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("Q58 Spectrometer 100%");
    q58::test::TempDir dir;
    const fs::path app = dir / QCoreApplication::applicationName().toStdString();
    fs::create_directories(app / "neighbour folder");
    q58::test::write_text(app / "neighbour folder" / "keep.txt", "keep");
    q58::test::write_text(app / "sentinel.txt", "sentinel");
    q58::test::write_text(dir / "beside.txt", "beside");

    q58::reports::ui::SofficeConverter converter({}, kTestLimit, app / "office-profile");
    for (const char* name : {"Raport", "Raport2"}) {
        docx::Document doc;
        doc.body().add_paragraph(std::string("Dokument ") + name);
        const fs::path docx_path = dir / (std::string(name) + ".docx");
        doc.save(docx_path);
        const auto r = converter.convert(docx_path, dir / (std::string(name) + ".pdf"));
        ASSERT_TRUE(r.ok()) << name << ": " << r.message;
        EXPECT_NE(pdf_text(dir / (std::string(name) + ".pdf")).find(std::string("Dokument ") + name),
                  std::string::npos);
    }
    QCoreApplication::setApplicationName(old_name);
    EXPECT_EQ(q58::test::read_text(app / "sentinel.txt"), "sentinel");
    EXPECT_EQ(q58::test::read_text(app / "neighbour folder" / "keep.txt"), "keep");
    EXPECT_EQ(q58::test::read_text(dir / "beside.txt"), "beside");
    EXPECT_FALSE(fs::exists(app / "SafeMode"));
    EXPECT_FALSE(fs::exists(dir / "SafeMode"));
    EXPECT_TRUE(fs::is_directory(converter.profile() / "user"));
    EXPECT_FALSE(fs::exists(converter.profile() / "safemode"));
}

// A whole LID report as the laboratory gets it: every block on, converted to PDF.
TEST(LibreOfficeConversion, AWholeLidReportReadsBackWithItsTitleAndNumbers) {
    if (!have_tools()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    q58::test::TempDir dir;
    const fs::path folder = dir / "pliki_ies_raport";
    fs::create_directories(folder);
    q58::visualiser::ReportSettings s = q58::visualiser::default_report_settings();
    for (const char* k : q58::visualiser::kReportSwitchKeys) s.set_switch(k, true);
    s.set_text("lab_name", "Laboratorium Fotometrii");
    s.set_text("report_number", "LAB/7/2026");
    s.show_table = true;
    s.set_table_field("lab_id", "Z/12");
    q58::visualiser::save_report_settings(folder / "settings.json", s);

    q58::reports::wor_temple builder(folder);
    q58::reports::ui::ReportChartRenderer charts(300);
    builder.set_chart_renderer(&charts);
    q58::reports::ui::SofficeConverter converter({}, kTestLimit, dir / "office-profile");
    builder.set_converter(&converter);
    give_every_picture(builder, dir.path());
    builder.CCT = 3000;
    builder.colour_data = true;
    builder.czy_ies_color = true;
    builder.lumen_uotput = 3141.5926;
    builder.max_distance_diver = 10;

    std::vector<double> c, gamma;
    std::vector<std::vector<double>> rows;
    for (int j = 0; j <= 24; ++j) c.push_back(15.0 * j);
    for (int g = 0; g <= 90; g += 5) gamma.push_back(g);
    for (double g : gamma) rows.emplace_back(c.size(), 1000 * std::cos(g * M_PI / 180));
    builder.generuj_raport(c, gamma, rows, 1000);
    EXPECT_TRUE(builder.messages().empty());
    const auto r = builder.save_and_open_document(dir.path());
    ASSERT_TRUE(r.conversion && r.conversion->ok()) << (r.messages.empty() ? "" : r.messages[0]);
    const std::string text = pdf_text(dir / "Raport.pdf");
    for (const char* expected :
         {"SPRAWOZDANIE Z POMIARÓW", "SPRAWOZDANIE Z BADAŃ", "Laboratorium Fotometrii", "LAB/7/2026", "Z/12",
          "Tabela 1. Zestawienie", "Tabela 6. Wartości", "Rys, 1. Wykres światłości", "120.0°", "170.0°", "2356.19 lm",
          "3117.73 lm", "3141.59 lm", "250.0", "Rozkład światłości LID"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // The pages the progress window foretells, within one.
    EXPECT_NEAR(static_cast<double>(std::count(text.begin(), text.end(), '\f')), builder.expected_pages(), 1);
    if (const char* keep = std::getenv("Q58_KEEP_REPORT"))
        fs::copy_file(dir / "Raport.pdf", keep, fs::copy_options::overwrite_existing);
}

// As the office suite lays them out: the large numbers of a distant throw stay whole in their
// cells, and an intensity table running over pages heads each page with its title and columns.
TEST(LibreOfficeConversion, LongNumbersStayWholeAndIntensityHeadingsRepeatOnEachPage) {
    if (!have_tools()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    q58::test::TempDir dir;
    docx::Document doc;
    doc.section()
        .page_size(q58::reports::kReportPageWidthCm, 29.7)
        .margins(1.5, 1.5, q58::reports::kReportSideMarginCm, q58::reports::kReportSideMarginCm);
    std::vector<q58::reports::DistanceIlluminance> at;
    for (int k = 1; k <= 10; ++k) at.push_back({1000.0 * k, 123456.78});
    q58::reports::distance_table(doc, at, 1234567.89);
    // As in the report, a caption between the tables (two tables that touch are one table).
    doc.body().add_paragraph("Tabela 7.");
    q58::reports::LidTable t;
    t.c_angles = {0, 90, 180, 270, 360};
    for (int k = 0; k <= 360; ++k) t.gamma_angles.push_back(0.5 * k);
    for (std::size_t k = 0; k < t.gamma_angles.size(); ++k) t.rows.emplace_back(5, 1000.0);
    q58::reports::tabela_LID(doc, t, 0, t.planes(), "akapit_110", true);
    doc.save(dir / "tables.docx");

    q58::reports::ui::SofficeConverter conv({}, kTestLimit, dir / "office-profile");
    const auto r = conv.convert(dir / "tables.docx", dir / "tables.pdf");
    ASSERT_TRUE(r.ok()) << r.message;
    const std::string text = pdf_text(dir / "tables.pdf");
    const auto count = [&](const std::string& page, const std::string& what) {
        std::size_t n = 0;
        for (auto p = page.find(what); p != std::string::npos; p = page.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(text, "10000.0"), 1u) << text.substr(0, text.find('\f'));
    EXPECT_EQ(count(text, "123456.78"), 10u) << text.substr(0, text.find('\f'));
    EXPECT_EQ(count(text, "1234567.89"), 1u) << text.substr(0, text.find('\f'));
    // 361 lines of 6 pt run over several pages; each shows the table's title and its columns.
    std::vector<std::string> pages;
    for (std::size_t begin = 0, end; (end = text.find('\f', begin)) != std::string::npos; begin = end + 1)
        pages.push_back(text.substr(begin, end - begin));
    ASSERT_GE(pages.size(), 3u) << text;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(count(pages[i], "Rozkład światłości LID"), 1u) << "page " << i + 1 << "\n" << pages[i];
        EXPECT_EQ(count(pages[i], "Światłość"), 4u) << "page " << i + 1;
    }
}

// The intensity tables as the office suite lays out the report: each table ends on its page (one
// that ran over would show its title again on the next), every value is there once, and the
// report has the pages the builder said, whatever the γ step, the number of planes and the
// header's logo (none, square, or tall).
TEST(LibreOfficeConversion, IntensityTablesEndOnTheirPagesKeepEveryValueAndArePagedAsForetold) {
    if (!have_tools()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    q58::test::TempDir dir;
    q58::reports::ui::SofficeConverter converter({}, kTestLimit, dir / "office-profile");
    struct Case {
        double gamma_step;
        int gamma_last;
        int planes;
        QSize logo;  // empty: none
    };
    for (const Case& c :
         {Case{1, 180, 12, {}}, Case{0.5, 180, 8, {300, 300}}, Case{5, 180, 48, {}}, Case{1, 90, 16, {200, 400}}}) {
        const std::string name = std::to_string(c.planes) + " planes, γ step " + std::to_string(c.gamma_step);
        const fs::path folder = dir / ("pliki_ies_raport " + std::to_string(c.planes));
        fs::create_directories(folder);
        q58::visualiser::ReportSettings s = q58::visualiser::default_report_settings();
        for (const char* k : q58::visualiser::kReportSwitchKeys) s.set_switch(k, false);
        s.set_switch("luminance_table", true);
        s.set_text("lab_name", "Laboratorium Fotometrii");
        s.logo_path.reset();
        if (!c.logo.isEmpty()) {
            QImage logo(c.logo, QImage::Format_RGB32);
            logo.fill(QColor(200, 40, 40));
            logo.save(QString::fromStdString((folder / "logo.png").string()));
            s.logo_path = (folder / "logo.png").string();
        }
        q58::visualiser::save_report_settings(folder / "settings.json", s);
        q58::reports::wor_temple builder(folder);
        builder.set_converter(&converter);
        builder.set_opener(nullptr);
        // Every value its own: plane j, γ row k.
        std::vector<double> cs, gammas;
        std::vector<std::vector<double>> rows;
        for (int j = 0; j <= c.planes; ++j) cs.push_back(360.0 * j / c.planes);
        for (int k = 0; k * c.gamma_step <= c.gamma_last; ++k) gammas.push_back(k * c.gamma_step);
        for (std::size_t k = 0; k < gammas.size(); ++k) {
            rows.emplace_back();
            for (int j = 0; j <= c.planes; ++j) rows.back().push_back(10000.0 + 1000 * (j % c.planes) + k);
        }
        builder.generuj_raport(cs, gammas, rows, rows.back()[static_cast<std::size_t>(c.planes - 1)]);
        const q58::reports::SaveResult r = builder.save_and_open_document(folder);
        ASSERT_TRUE(r.conversion && r.conversion->ok()) << name;
        const std::string text = pdf_text(r.pdf);
        const auto count = [&](const std::string& what) {
            std::size_t n = 0;
            for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
            return n;
        };
        const auto body = q58::test::docx_part(r.docx, "word/document.xml");
        EXPECT_EQ(count("Rozkład światłości LID"),
                  q58::test::xpath_count(body, "//w:tbl[.//w:t='Rozkład światłości LID']"))
            << name;
        for (int j = 0; j < c.planes; ++j)
            for (std::size_t k = 0; k < gammas.size(); ++k) {
                const std::string value = q58::reports::rounded(10000.0 + 1000 * j + static_cast<double>(k), 1);
                ASSERT_EQ(count(value), 1u) << name << ": " << value;
            }
        EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\f')), builder.expected_pages()) << name;
    }
}

// The colorimetric report: two pages, the title, the measured CCT and the footer on both pages.
TEST(LibreOfficeConversion, ColorimetricReportIsTwoPagesWithItsValues) {
    if (!have_tools()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    q58::test::TempDir dir;
    QImage pic(1200, 900, QImage::Format_RGB32);
    pic.fill(QColor(200, 120, 40));
    pic.setDotsPerMeterX(7874);
    pic.setDotsPerMeterY(7874);
    pic.save(QString::fromStdString((dir / "spectrum.png").string()));
    q58::reports::ColorReportDocument doc;
    doc.values.CCT = 6504;
    doc.values.CRI_Ra = 82;
    doc.values.x = 0.3127;
    doc.spectrum_image = dir / "spectrum.png";
    q58::reports::create_color_report_docx(dir / "c.docx", doc);
    q58::reports::ui::SofficeConverter converter({}, kTestLimit, dir / "office-profile");
    const auto r = converter.convert(dir / "c.docx", dir / "c.pdf");
    ASSERT_TRUE(r.ok()) << r.message;
    const std::string text = pdf_text(dir / "c.pdf");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2) << text;
    for (const char* expected : {"COLORIMETRIC REPORT", "6504.0", "82.00", "0.3127", "SPECTRAL AND COLORIMETRIC GRAPHICS",
                                 "Figure 1. Spectral distribution"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    const std::string page2 = text.substr(text.find('\f'));
    EXPECT_NE(page2.find("Q58 Spectro | Colorimetric Report"), std::string::npos);
    EXPECT_NE(text.substr(0, text.find('\f')).find("Q58 Spectro | Colorimetric Report"), std::string::npos);
    if (const char* keep = std::getenv("Q58_KEEP_COLOR_REPORT"))
        fs::copy_file(dir / "c.pdf", keep, fs::copy_options::overwrite_existing);
}

// The report as the program makes it: the visualiser renders its own pictures of the loaded
// distribution (3-D solid, spot, surface, divergence, the TM-30 charts of the spectrum beside the
// file), the report service builds the document with every block on and the office suite converts
// it. A narrow beam and a wide, half-space-crossing distribution: every picture fits the text
// width, none is missing, no angle prints as -1° and no page is left empty at the end.
// Q58_KEEP_REPORT_PAGES=<folder> keeps both PDFs there to look at.
TEST(LibreOfficeConversion, TheProgramsPicturesOfANarrowAndAWideBeamStayOnTheirPages) {
    if (!have_tools()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    namespace vui = q58::visualiser::ui;
    namespace rui = q58::reports::ui;
    struct Case {
        const char* name;
        int last, step;
        std::function<double(double)> intensity;
    };
    const Case cases[] = {
        {"narrow_gaussian", 90, 1, [](double g) { return 20000 * std::exp(-g * g / (2 * 3.0 * 3.0)); }},
        {"wide", 180, 5, [](double g) { return 1000 * (1 + std::cos(g * std::numbers::pi / 180)) / 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vui::test::FilesFolder folder;
        q58::visualiser::ReportSettings s = q58::visualiser::default_report_settings();
        for (const char* k : q58::visualiser::kReportSwitchKeys) s.set_switch(k, true);
        s.show_table = true;
        q58::visualiser::save_report_settings(folder.settings(), s);
        const fs::path measured = folder.dir / "pomiar 1";
        fs::create_directories(measured / "Spectral_distributions");
        vui::test::write_spectrum(measured / "Spectral_distributions" / "lamp.sepctr", 360, 830, 1, true);
        write_symmetric_ies(measured / "lamp.ies", c.last, c.step, c.intensity);

        auto w = vui::test::make_window(folder);
        auto service = std::make_unique<rui::LidReportService>(
            w->report_folder(), w->settings_path(),
            std::make_unique<rui::SofficeConverter>(QString(), rui::ConversionLimits{}, folder.dir / "office-profile"),
            std::make_unique<NoOpener>());
        std::optional<q58::reports::SaveResult> result;
        service->on_finished = [&](const q58::reports::SaveResult& r) { result = r; };
        w->report_builder = std::move(service);
        w->show();
        ASSERT_TRUE(vui::test::load(*w, measured / "lamp.ies")) << w->loader()->last_error().toStdString();
        QTest::qWait(200);
        w->button_generate_report->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); },
                                    static_cast<int>(rui::kColdStartLimit.count()) + 120000));
        ASSERT_TRUE(result->conversion && result->conversion->ok())
            << (result->messages.empty() ? "" : result->messages[0]);
        for (const std::string& m : result->messages) ADD_FAILURE() << m;

        const auto body = q58::test::docx_part(result->docx, "word/document.xml");
        const long long width = text_width_emu(body);
        ASSERT_GT(width, 0);
        std::size_t pictures = 0;
        for (const pugi::xpath_node& e : body.select_nodes("//wp:extent")) {
            ++pictures;
            EXPECT_LE(e.node().attribute("cx").as_llong(), width) << "picture " << pictures;
        }
        EXPECT_GE(pictures, 10u);

        fs::path pdf = result->docx;
        pdf.replace_extension(".pdf");
        const std::string text = pdf_text(pdf);
        EXPECT_EQ(text.find("Brak rysunku"), std::string::npos) << text;
        EXPECT_EQ(text.find("-1°"), std::string::npos) << text;
        // pdftotext ends every page with a form feed: the last page holds text.
        std::string last_page = text.substr(0, text.find_last_of('\f'));
        last_page = last_page.substr(last_page.find_last_of('\f') + 1);
        EXPECT_NE(last_page.find_first_not_of(" \n\r\t"), std::string::npos) << "the last page is empty";
        if (const char* keep = std::getenv("Q58_KEEP_REPORT_PAGES")) {
            fs::copy_file(pdf, fs::path(keep) / (std::string(c.name) + ".pdf"), fs::copy_options::overwrite_existing);
            fs::copy_file(result->docx, fs::path(keep) / (std::string(c.name) + ".docx"),
                          fs::copy_options::overwrite_existing);
        }
        // The running office program's temporary files are in a folder of ours.
        const fs::path temp_home = rui::office_temp_home(folder.dir / "office-profile");
        EXPECT_FALSE(fs::is_empty(temp_home / "warm"));
        w.reset();
        // The office program kept running is stopped, as when the program closes: neither its
        // pipe in the shared folder nor its temporary files stay.
        rui::stop_warm_offices();
        EXPECT_FALSE(fs::exists(rui::office_pipe(folder.dir / "office-profile" / "profile")));
        EXPECT_TRUE(fs::is_empty(temp_home));
    }
}

// A 30° spot with an uplight of 20 % (below the beam's 50 %), loaded in the visualiser and
// reported from its window: the photometric table prints the beam angle, 30.0° by the program's
// edge rule, and "n/a" for the field angle only, and the flux block's sentence names only the
// field angle and why. Both printed "n/a" and the sentence said neither could be formed.
TEST(LibreOfficeConversion, AnUplightSpotsReportPrintsItsBeamAngle) {
    if (!have_tools()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    namespace vui = q58::visualiser::ui;
    namespace rui = q58::reports::ui;
    vui::test::FilesFolder folder;
    q58::visualiser::ReportSettings s = q58::visualiser::default_report_settings();
    for (const char* k : q58::visualiser::kReportSwitchKeys) s.set_switch(k, false);
    s.set_switch("photometric_table", true);
    s.set_switch("flux_table", true);
    q58::visualiser::save_report_settings(folder.settings(), s);

    auto w = vui::test::make_window(folder);
    auto service = std::make_unique<rui::LidReportService>(
        w->report_folder(), w->settings_path(),
        std::make_unique<rui::SofficeConverter>(QString(), rui::ConversionLimits{}, folder.dir / "office-profile"),
        std::make_unique<NoOpener>());
    std::optional<q58::reports::SaveResult> result;
    service->on_finished = [&](const q58::reports::SaveResult& r) { result = r; };
    w->report_builder = std::move(service);
    w->show();
    const fs::path file = folder.dir / "spot uplight.ies";
    fs::copy_file(q58::test::data_dir() / "visualiser" / "spot_uplight.ies", file);
    ASSERT_TRUE(vui::test::load(*w, file)) << w->loader()->last_error().toStdString();
    QTest::qWait(200);
    w->button_generate_report->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return result.has_value(); }, static_cast<int>(rui::kColdStartLimit.count()) + 120000));
    ASSERT_TRUE(result->conversion && result->conversion->ok())
        << (result->messages.empty() ? "" : result->messages[0]);

    const std::string reason =
        "Strumieni beam i field nie wyznaczono: światło oprawy utrzymuje się powyżej 10 % maksymalnej światłości poza "
        "γ 90° (ku górze), więc nie da się wyznaczyć kąta field.";
    const auto body = q58::test::docx_part(result->docx, "word/document.xml");
    const auto cells = q58::test::xpath_texts(body, "//w:tbl[.//w:t='Moc']/w:tr[2]/w:tc");
    ASSERT_GE(cells.size(), 2u);
    EXPECT_EQ(cells[0], "30.0°");
    EXPECT_EQ(cells[1], "n/a");
    EXPECT_EQ(q58::test::xpath_count(body, "//w:p[.='" + reason + "']"), 1u);

    fs::path pdf = result->docx;
    pdf.replace_extension(".pdf");
    // The PDF's words in one line each blank apart, as they read across the page's line breaks.
    std::string text;
    for (char c : pdf_text(pdf)) {
        if (c == '\n' || c == '\f') c = ' ';
        if (c != ' ' || text.empty() || text.back() != ' ') text += c;
    }
    EXPECT_NE(text.find("30.0° n/a"), std::string::npos) << text;
    EXPECT_NE(text.find(reason), std::string::npos) << text;
    w.reset();
    rui::stop_warm_offices();
}

namespace {

// Each page of a PDF as a small grey picture (the PDF tools' pdftoppm), to tell two layouts apart.
std::vector<QByteArray> page_pictures(const fs::path& pdf, const fs::path& folder) {
    fs::create_directories(folder);
    QProcess p;
    p.start("pdftoppm", {"-r", "20", "-gray", QString::fromStdString(pdf.string()),
                         QString::fromStdString((folder / "page").string())});
    if (!p.waitForFinished(60000)) return {};
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<QByteArray> out;
    for (const fs::path& f : files) {
        QFile file(QString::fromStdString(f.string()));
        if (file.open(QIODevice::ReadOnly)) out.push_back(file.readAll());
    }
    return out;
}

// The parts of a report as the builder cut them, with what a case changes.
class ChangedParts : public q58::reports::DocumentParts {
public:
    ChangedParts(const q58::reports::DocumentParts& parts, int front_pages_off, int unwritable)
        : parts_(parts), off_(front_pages_off), unwritable_(unwritable) {}
    int count() const override { return parts_.count(); }
    int pages(int k) const override { return parts_.pages(k) + (k == 0 ? off_ : 0); }
    void write(int k, int first_page, int total, const fs::path& path) const override {
        if (k == unwritable_) throw std::runtime_error("no room left");
        parts_.write(k, first_page, total, path);
    }

private:
    const q58::reports::DocumentParts& parts_;
    int off_, unwritable_;
};

}  // namespace

// A long report laid out in parts side by side and joined reads and looks, page by page, as the
// same report laid out whole: its parts numbered as the whole, also when the pages before the
// tables come out other than foreseen (laid out again) or a part cannot be made (the whole
// converted instead). No page stands blank but for its header and footer. Stopped by the
// operator, it leaves no PDF and no working folder.
TEST(LibreOfficeConversion, AReportInPartsReadsAndLooksAsTheWholeDoes) {
    if (!have_tools() || QStandardPaths::findExecutable("pdfunite").isEmpty() ||
        QStandardPaths::findExecutable("pdfinfo").isEmpty() || QStandardPaths::findExecutable("pdftoppm").isEmpty())
        GTEST_SKIP() << "LibreOffice or the PDF tools are not installed";
    q58::test::TempDir dir;
    const fs::path folder = dir / "pliki_ies_raport";
    fs::create_directories(folder);
    q58::visualiser::ReportSettings s = q58::visualiser::default_report_settings();
    for (const char* k : q58::visualiser::kReportSwitchKeys) s.set_switch(k, true);
    s.set_text("lab_name", "Laboratorium Fotometrii");
    s.set_text("report_number", "LAB/8/2026");
    q58::visualiser::save_report_settings(folder / "settings.json", s);
    q58::reports::wor_temple builder(folder);
    q58::reports::ui::ReportChartRenderer charts(150);
    builder.set_chart_renderer(&charts);
    give_every_picture(builder, dir.path());
    builder.colour_data = true;
    builder.lumen_uotput = 2718.28;
    // 144 planes of γ 0..180: 72 pages of tables, three runs of them.
    std::vector<double> c, gamma;
    std::vector<std::vector<double>> rows;
    for (int j = 0; j <= 144; ++j) c.push_back(2.5 * j);
    for (int g = 0; g <= 180; ++g) gamma.push_back(g);
    for (double g : gamma) {
        rows.emplace_back();
        for (std::size_t j = 0; j < c.size(); ++j)
            rows.back().push_back(std::max(0.0, 1000 * std::cos(g * M_PI / 180)) + 0.1 * static_cast<double>(j % 144));
    }
    builder.generuj_raport(c, gamma, rows, 1014.3);
    // Beside the data in a folder whose name has blanks and letters beyond ASCII.
    const fs::path measured = dir / "pomiar Łódź 1";
    fs::create_directories(measured);
    q58::reports::SaveResult saved = builder.save_document(measured);
    ASSERT_TRUE(saved.saved);
    const auto parts = builder.conversion_parts(4);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->count(), 4);

    q58::reports::ui::SofficeConverter whole_converter({}, kTestLimit, dir / "office-profile whole");
    const auto whole = whole_converter.convert(saved.docx, dir / "whole.pdf");
    ASSERT_TRUE(whole.ok()) << whole.message;
    const std::string whole_text = pdf_text(dir / "whole.pdf");
    const std::vector<QByteArray> whole_look = page_pictures(dir / "whole.pdf", dir / "whole pages");
    const int pages = static_cast<int>(std::count(whole_text.begin(), whole_text.end(), '\f'));
    ASSERT_EQ(static_cast<int>(whole_look.size()), pages);
    // Every page numbered "k z N" and holding more than its header and footer.
    std::vector<std::string> page_texts;
    for (std::size_t begin = 0, end; (end = whole_text.find('\f', begin)) != std::string::npos; begin = end + 1)
        page_texts.push_back(whole_text.substr(begin, end - begin));
    for (int k = 0; k < pages; ++k) {
        std::string squeezed;
        for (char ch : page_texts[static_cast<std::size_t>(k)])
            if (ch != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += ch;
        EXPECT_NE(squeezed.find(std::to_string(k + 1) + " z " + std::to_string(pages)), std::string::npos) << k + 1;
        bool holds = false;
        for (const char* what : {"SPRAWOZDANIE", "Tabela", "Rys,", "Rozkład światłości LID"})
            holds = holds || squeezed.find(what) != std::string::npos;
        EXPECT_TRUE(holds) << "page " << k + 1 << " holds only:\n" << squeezed;
    }

    q58::reports::ui::SofficeConverter converter({}, kTestLimit, dir / "office-profile parts");
    converter.set_parts_at_once(4);
    struct Case {
        const char* name;
        int front_pages_off;
        int unwritable;
    };
    for (const Case& k : {Case{"as foreseen", 0, -1}, Case{"the pages before the tables foreseen one short", -1, -1},
                          Case{"a part that cannot be written", 0, 2}}) {
        const ChangedParts changed(*parts, k.front_pages_off, k.unwritable);
        const fs::path pdf = measured / (std::string(k.name) + ".pdf");
        const auto r = converter.convert_parts(saved.docx, changed, pdf);
        ASSERT_TRUE(r.ok()) << k.name << ": " << r.message;
        EXPECT_EQ(pdf_text(pdf), whole_text) << k.name;
        const std::vector<QByteArray> look = page_pictures(pdf, dir / (std::string(k.name) + " pages"));
        ASSERT_EQ(look.size(), whole_look.size()) << k.name;
        for (std::size_t p = 0; p < look.size(); ++p) EXPECT_EQ(look[p], whole_look[p]) << k.name << ", page " << p + 1;
    }

    // The operator's cancel while the parts are laid out.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    converter.set_report_cancel(cancel);
    std::thread canceller([cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        cancel->store(true);
    });
    const auto cancelled = converter.convert_parts(saved.docx, *parts, measured / "cancelled.pdf");
    canceller.join();
    EXPECT_TRUE(cancelled.cancelled) << cancelled.message;
    EXPECT_FALSE(fs::exists(measured / "cancelled.pdf"));
    for (const auto& e : fs::directory_iterator(measured))
        EXPECT_NE(e.path().filename().string().rfind(q58::reports::kPdfWorkFolderPrefix, 0), 0u) << e.path();
    q58::reports::ui::stop_warm_offices();
}
