// Documents of the DOCX writer as the office suite reads them: converted to PDF by LibreOffice and
// read back with pdftotext.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>

#include "reports/color_report.hpp"
#include "reports/docx/docx_document.hpp"
#include "reports/lid_report.hpp"
#include "reports/ui/document_converter.hpp"
#include "reports/ui/report_charts.hpp"
#include "test_support.hpp"
#include "visualiser/report_settings.hpp"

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
    QImage pic(400, 300, QImage::Format_RGB32);
    pic.fill(QColor(90, 140, 200));
    const fs::path picture = dir / "picture.png";
    pic.save(QString::fromStdString(picture.string()));
    for (std::string* f :
         {&builder.image_3D_LID, &builder.image_surface, &builder.image_spot_grey, &builder.image_spot_false,
          &builder.image_CCT_3D, &builder.image_rozbierznosc, &builder.image_spectrum, &builder.image_Rf,
          &builder.image_TM, &builder.image_gammut, &builder.image_gammut_zoom, &builder.luminaire_picture})
        *f = picture.string();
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
    if (const char* keep = std::getenv("Q58_KEEP_REPORT"))
        fs::copy_file(dir / "Raport.pdf", keep, fs::copy_options::overwrite_existing);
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
