#include "reports/ui/color_report_window.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QEventLoop>
#include <algorithm>
#include <QPushButton>
#include <QImage>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "colorimetry/tables.hpp"
#include "../docx_support.hpp"
#include "foundations/storage/data_file.hpp"
#include "local_mail_server.hpp"
#include "reports/ui/document_converter.hpp"
#include "test_support.hpp"
#include "foundations/ui/progress_dialog.hpp"
#include "qt_wait.hpp"
#include "window_click.hpp"

namespace fs = std::filesystem;
namespace fnd = q58::foundations;
using namespace std::chrono_literals;
using q58::reports::ui::rapot_color;

namespace {

// A spectrum file as the main window saves it: 360..830 nm at 1 nm, D65 inside 380..780.
fs::path write_spectrum(const fs::path& path, int first = 360, int last = 830) {
    const auto& d65 = q58::colorimetry::STANDARD_ILLUMINANT_D65_380_780_1NM;
    std::vector<double> wl, values;
    for (int nm = first; nm <= last; ++nm) {
        wl.push_back(nm);
        values.push_back(nm < 380 || nm > 780 ? 0.0 : d65(nm - 380, 1));
    }
    fnd::seve_file(path, fnd::NotationValue(fnd::NotationList{}), fnd::NotationValue(wl), fnd::NotationValue(values));
    return path;
}

// A spectrum file of no light: zeros from 360 to 830 nm.
fs::path write_dark_spectrum(const fs::path& path) {
    std::vector<double> wl, values;
    for (int nm = 360; nm <= 830; ++nm) {
        wl.push_back(nm);
        values.push_back(0.0);
    }
    fnd::seve_file(path, fnd::NotationValue(fnd::NotationList{}), fnd::NotationValue(wl), fnd::NotationValue(values));
    return path;
}

// A converter that writes the PDF, fails, says it made a PDF it did not make, or hangs until
// the operator cancels the report (30 s at most).
class FakeConverter : public q58::reports::DocumentConverter {
public:
    enum Mode { writes, fails, claims, hangs } mode = writes;
    std::string message = "conversion failed";
    bool missing = false;
    int calls = 0;
    q58::reports::ConversionResult convert(const fs::path&, const fs::path& pdf) override {
        ++calls;
        q58::reports::ConversionResult r;
        if (mode == writes || mode == claims) {
            if (mode == writes) q58::test::write_text(pdf, "%PDF-1.4 fake");
            r.pdf_made = true;
            r.exit_code = 0;
        } else if (mode == hangs) {
            for (int i = 0; i < 3000 && !report_cancelled(); ++i) std::this_thread::sleep_for(10ms);
            r.cancelled = report_cancelled();
            r.message = r.cancelled ? "the conversion was cancelled" : "the converter did not finish within 30 s";
        } else {
            r.exit_code = 1;
            r.message = message;
            r.converter_missing = missing;
        }
        return r;
    }
};

struct Shown {
    bool warning;
    QString title, text;
};

class ColorReportWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(base.path());
        const fs::path img = files / "libs" / "pliki_ies_raport" / "img";
        fs::create_directories(img);
        for (const char* name : {"gamut.png", "gamut_white.png"}) {
            QImage pic(200, 220, QImage::Format_RGB32);
            pic.fill(QColor(40, 60, 80));
            pic.save(QString::fromStdString((img / name).string()));
        }
        auto conv = std::make_unique<FakeConverter>();
        converter = conv.get();
        // Owned by a main window, as in the program.
        window = std::make_unique<rapot_color>(base.path(), main_window.get(), files.path(), std::move(conv));
        window->show_message = [this](bool w, const QString& t, const QString& x) { shown.push_back({w, t, x}); };
        window->on_job_done = [this] { ++jobs_done; };
        window->confirm_replace = [this](const QString& q) {
            questions.push_back(q.toStdString());
            return replace_answer;
        };
    }

    // Runs the event loop until the window says its next job is done (at most 20 s). The jobs
    // are counted from the start: a job that ends while the test still clicks (a cancel ends
    // one at once) counts too.
    bool wait_for_job() {
        ++jobs_waited;
        return QTest::qWaitFor([this] { return jobs_done >= jobs_waited; }, 20000);
    }
    int jobs_done = 0, jobs_waited = 0;

    std::vector<std::string> column(int c) const {
        std::vector<std::string> out;
        for (int i = 0; i < window->tree_color_report->topLevelItemCount(); ++i)
            out.push_back(window->tree_color_report->topLevelItem(i)->text(c).toStdString());
        return out;
    }

    q58::test::TempDir base, files;
    FakeConverter* converter = nullptr;
    std::unique_ptr<QWidget> main_window = std::make_unique<QWidget>();
    std::unique_ptr<rapot_color> window;
    std::vector<Shown> shown;
    std::vector<std::string> questions;  // asked before replacing earlier files
    bool replace_answer = true;
};

}  // namespace

TEST_F(ColorReportWindowTest, NewWindowShowsFourteenEmptyRowsAndSwitchesViews) {
    EXPECT_EQ(window->windowTitle(), "Measurement Report");
    EXPECT_EQ(column(3), std::vector<std::string>(14, "n/a"));
    std::vector<std::string> tags;
    for (int i = 0; i < 14; ++i)
        tags.push_back(window->tree_color_report->topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString());
    for (int n : {8, 9, 10, 12, 13}) EXPECT_EQ(tags[n - 1], "important") << n;
    for (int n : {2, 4, 6, 14}) EXPECT_EQ(tags[n - 1], "evenrow") << n;
    for (int n : {1, 3, 5, 7, 11}) EXPECT_EQ(tags[n - 1], "oddrow") << n;

    EXPECT_EQ(window->views->currentWidget(), window->colorimetry_view);
    window->button_view->click();
    EXPECT_EQ(window->views->currentWidget(), window->table_view);
    EXPECT_EQ(window->button_view->text(), "View Colorimetry");
    window->button_view->click();
    EXPECT_EQ(window->views->currentWidget(), window->colorimetry_view);
    EXPECT_EQ(window->button_view->text(), "View Table");
}

// A spectrum of no light after a good one: X, Y and Z read 0, every colour value "n/a" (none
// of the good spectrum's, none made by the TM-30 evaluation from nothing).
TEST_F(ColorReportWindowTest, ADarkSpectrumShowsNoColour) {
    window->load_file_spectrum(write_spectrum(base / "m.sepctr").string());
    ASSERT_EQ(column(3)[3], "0.3127");
    ASSERT_EQ(window->spd_plot->fig->plottableCount(), 2);  // the reference of its evaluation, and it
    window->load_file_spectrum(write_dark_spectrum(base / "dark.sepctr").string());
    const auto texts = column(3);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(texts[i], "0.0000") << i;
    for (std::size_t i = 3; i < texts.size(); ++i) EXPECT_EQ(texts[i], "n/a") << i;
    // The last spectrum's point does not stay on the chart beside "n/a".
    ASSERT_NE(window->gamut_chart->target_circle, nullptr);
    EXPECT_FALSE(window->gamut_chart->target_circle->visible());
    EXPECT_EQ(window->gamut_chart->gammut_point->dataCount(), 0);
    // Its curve alone: no reference spectrum was chosen for it.
    ASSERT_EQ(window->spd_plot->fig->plottableCount(), 1);
    EXPECT_EQ(window->spd_plot->fig->plottable(0)->name(), "Test");
}

// A file whose measurement gave no colour (its row "No colour:") holds values that compute to one,
// as the noise of a dark frame does: the window and the document follow the file's verdict, not
// the noise. The table, the TM-30 values and the marker stay empty; the document's colour rows
// read "n/a" and a line under the table says why. The same values without the row are reported.
TEST_F(ColorReportWindowTest, AFileWithoutColourIsReportedWithoutColour) {
    const fs::path file = write_spectrum(base / "dark.sepctr");
    const fnd::DataFileContent content = fnd::load_file(file);
    fnd::seve_file(file,
                   fnd::NotationValue(fnd::NotationList{fnd::NotationList{"Dominant wavelenght:", "n/a"},
                                                        fnd::NotationList{"No colour:", "No light: the frame is dark"}}),
                   content.wavelengths, content.values);
    window->load_file_spectrum(file.string());
    ASSERT_TRUE(shown.empty());
    const auto texts = column(3);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(texts[i], "n/a") << i;
    for (std::size_t i = 3; i < texts.size(); ++i) EXPECT_EQ(texts[i], "n/a") << i;
    EXPECT_FALSE(window->gamut_chart->target_circle && window->gamut_chart->target_circle->visible());

    window->ask_save_path = [&](const QString&, const QString&) { return QString::fromStdString((base / "r").string()); };
    window->generate_color_report();
    ASSERT_TRUE(wait_for_job());
    const auto body = q58::test::docx_part(base / "r.docx", "word/document.xml");
    for (int row = 5; row <= 15; ++row)  // x .. LER, after the header row
        EXPECT_EQ(q58::test::xpath_text(body, "/w:document/w:body/w:tbl[2]/w:tr[" + std::to_string(row) + "]/w:tc[4]"),
                  "n/a")
            << row;
    std::string all;
    for (const std::string& t : q58::test::xpath_texts(body, "//w:p")) all += t + "\n";
    EXPECT_NE(all.find("No colour values (n/a): the spectrum gives no colour. No light: the frame is dark.\n"),
              std::string::npos)
        << all;

    window->load_file_spectrum(write_spectrum(base / "light.sepctr").string());
    EXPECT_EQ(column(3)[3], "0.3127");
    window->generate_color_report();
    ASSERT_TRUE(wait_for_job());
    const auto light = q58::test::docx_part(base / "r.docx", "word/document.xml");
    EXPECT_EQ(q58::test::xpath_text(light, "/w:document/w:body/w:tbl[2]/w:tr[5]/w:tc[4]"), "0.3127");
    std::string light_text;
    for (const std::string& t : q58::test::xpath_texts(light, "//w:p")) light_text += t;
    EXPECT_EQ(light_text.find("No colour values"), std::string::npos);
}

TEST_F(ColorReportWindowTest, LoadsASpectrumFileAndRefusesOthers) {
    window->button_view->click();  // table on top: a load brings the colorimetry back
    window->load_file_spectrum(write_spectrum(base / "m.sepctr").string());
    EXPECT_EQ(window->views->currentWidget(), window->colorimetry_view);
    EXPECT_EQ(window->button_view->text(), "View Table");
    EXPECT_EQ(window->measured_values.size(), 471u);
    const auto texts = column(3);
    EXPECT_EQ(texts[3], "0.3127");
    EXPECT_NEAR(std::stod(texts[7]), 6504, 5);
    EXPECT_EQ(texts[7].substr(texts[7].size() - 2), ".0");
    EXPECT_EQ(texts[9], "100.0");  // Ra of D65
    EXPECT_NE(texts[11], "n/a");   // Rf
    EXPECT_NE(texts[13], "n/a");   // LER
    EXPECT_TRUE(shown.empty());
    ASSERT_NE(window->gamut_chart->target_circle, nullptr);
    if (const char* keep = std::getenv("Q58_KEEP_COLOR_WINDOW")) {  // a look at both views
        window->resize(1200, 800);
        window->grab().save(QString(keep) + "_colorimetry.png");
        window->button_view->click();
        window->grab().save(QString(keep) + "_table.png");
        window->button_view->click();
    }

    const auto before = texts;
    // Names that are not loaded, without a message; a spectrum without 780 nm: refused with one.
    write_spectrum(base / "upper.SEPCTR");
    window->load_file_spectrum((base / "upper.SEPCTR").string());
    window->load_file_spectrum("sepctr");
    EXPECT_TRUE(shown.empty());
    window->load_file_spectrum(write_spectrum(base / "short.sepctr", 360, 700).string());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].warning);
    EXPECT_TRUE(shown[0].text.contains("780 nm")) << shown[0].text.toStdString();
    window->load_file_spectrum((base / "missing.sepctr").string());
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(column(3), before);
    EXPECT_EQ(window->measured_values.size(), 471u);
}

TEST_F(ColorReportWindowTest, ReportWritesPicturesDocumentAndPdf) {
    window->load_file_spectrum(write_spectrum(base / "m.sepctr").string());
    // An older picture and PDF of an earlier report: neither may pass for the new ones.
    fs::create_directories(base / "images_color");
    q58::test::write_text(base / "images_color" / "spectrum.png", "old");
    q58::test::write_text(base / "r.pdf", "old");
    window->ask_save_path = [&](const QString& start, const QString& proposed) {
        EXPECT_EQ(start.toStdString(), base.path().string());
        EXPECT_TRUE(proposed.startsWith("Q58_Colorimetric_Report_")) << proposed.toStdString();
        EXPECT_TRUE(proposed.endsWith(".docx"));
        return QString::fromStdString((base / "r").string());  // no extension: ".docx" is added
    };
    window->generate_color_report();
    ASSERT_TRUE(wait_for_job());
    EXPECT_EQ(questions, std::vector<std::string>{"r.pdf already exists.\nDo you want to replace it?"});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].warning);
    EXPECT_EQ(shown[0].title, "Report");
    EXPECT_EQ(shown[0].text.toStdString(), "PDF report generated:\n\n" + (base / "r.pdf").string());
    EXPECT_EQ(window->doc_path, base / "r.docx");
    EXPECT_EQ(q58::test::read_text(base / "r.pdf"), "%PDF-1.4 fake");
    for (const char* name : {"TM_image.png", "Rf_image.png", "HueShift_image.png", "ColorSample_image.png",
                             "ChromaShift_image.png", "Spectrum_image.png", "gammut.png", "gammut_zoom.png"})
        EXPECT_FALSE(QImage(QString::fromStdString((base / "images_color" / name).string())).isNull()) << name;
    const QImage stitched(QString::fromStdString((base / "images_color" / "spectrum.png").string()));
    const QImage spd(QString::fromStdString((base / "images_color" / "Spectrum_image.png").string()));
    const QImage hue(QString::fromStdString((base / "images_color" / "TM_image.png").string()));
    EXPECT_EQ(stitched.width(), spd.width() + 10 + hue.width());
    EXPECT_EQ(stitched.height(), 2 * spd.height() + 20 + hue.height());

    const auto body = q58::test::docx_part(base / "r.docx", "word/document.xml");
    EXPECT_EQ(q58::test::xpath_count(body, "//w:drawing"), 1u);  // no logo file: the text; the charts
    EXPECT_EQ(q58::test::xpath_text(body, "/w:document/w:body/w:tbl[2]/w:tr[9]/w:tc[4]"), column(3)[7]);
    // The chart is back in its dark screen style at its full view.
    EXPECT_DOUBLE_EQ(window->fig_gammut->yAxis->range().upper, 0.9);
    EXPECT_EQ(window->fig_gammut->axisRect()->backgroundBrush().color().black(), 255);
}

TEST_F(ColorReportWindowTest, FailuresAreSaidAndNothingOlderCountsAsNew) {
    window->load_file_spectrum(write_spectrum(base / "m.sepctr").string());
    // Cancelled dialog: nothing.
    window->ask_save_path = [](const QString&, const QString&) { return QString(); };
    window->generate_color_report();
    EXPECT_EQ(converter->calls, 0);
    EXPECT_FALSE(fs::exists(base / "images_color"));

    // Saving over an earlier report declined: its files stay as they were, nothing is written.
    q58::test::write_text(base / "old.docx", "an earlier DOCX");
    q58::test::write_text(base / "old.pdf", "an earlier PDF");
    replace_answer = false;
    window->ask_save_path = [&](const QString&, const QString&) {
        return QString::fromStdString((base / "old").string());
    };
    window->generate_color_report();
    EXPECT_EQ(questions, std::vector<std::string>{"old.docx and old.pdf already exist.\nDo you want to replace them?"});
    EXPECT_EQ(converter->calls, 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(q58::test::read_text(base / "old.docx"), "an earlier DOCX");
    EXPECT_EQ(q58::test::read_text(base / "old.pdf"), "an earlier PDF");
    EXPECT_FALSE(fs::exists(base / "images_color"));
    replace_answer = true;

    // Failed conversion: the DOCX stays and is the mail's attachment; an earlier PDF of the name
    // is kept byte for byte under a name that says it is an earlier one, so that no PDF stands
    // beside the new DOCX as if it were its own, and the box says so; the box gives the
    // converter's cause (the advice to install the office suite only when it is missing), and a
    // PDF the converter claims but did not leave is no success.
    struct Failure {
        FakeConverter::Mode mode;
        const char* message;
        bool missing;
        const char* cause;
    } failures[] = {
        {FakeConverter::fails, "the office program did not finish the PDF within 240 s", false,
         "The office program did not finish the PDF within 240 s."},
        {FakeConverter::fails, "LibreOffice (soffice) is not installed", true,
         "Install LibreOffice or export PDF manually from Word."},
        {FakeConverter::claims, "", false, nullptr},
    };
    for (const Failure& f : failures) {
        shown.clear();
        converter->mode = f.mode;
        converter->message = f.message;
        converter->missing = f.missing;
        const bool earlier = f.mode != FakeConverter::claims;
        const std::string earlier_pdf = "%PDF-1.4 an earlier measurement";
        fs::remove(base / "a.pdf");
        fs::remove(base / "a (earlier report).pdf");
        if (earlier) q58::test::write_text(base / "a.pdf", earlier_pdf);
        window->ask_save_path = [&](const QString&, const QString&) {
            return QString::fromStdString((base / "a.docx").string());
        };
        window->generate_color_report();
        ASSERT_TRUE(wait_for_job());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].warning) << f.message;
        const std::string cause = f.cause ? f.cause : "The PDF " + (base / "a.pdf").string() + " is missing.";
        const std::string kept = earlier ? "\n\nThe earlier PDF of this name does not show this report; it is kept "
                                           "as:\n" +
                                               (base / "a (earlier report).pdf").string()
                                         : "";
        EXPECT_EQ(shown[0].text.toStdString(), "DOCX report was generated, but PDF conversion failed.\n\n" + cause +
                                                   "\n\nDOCX:\n" + (base / "a.docx").string() + kept);
        EXPECT_FALSE(fs::exists(base / "a.pdf"));
        if (earlier)
            EXPECT_EQ(q58::test::read_text(base / "a (earlier report).pdf"), earlier_pdf);
        else
            EXPECT_FALSE(fs::exists(base / "a (earlier report).pdf"));
        EXPECT_EQ(window->doc_path, base / "a.docx");
    }
    shown.clear();

    // A document that cannot be written: "Report error", the earlier doc_path kept.
    window->ask_save_path = [&](const QString&, const QString&) {
        return QString::fromStdString((base / "no such folder" / "b.docx").string());
    };
    window->generate_color_report();
    ASSERT_TRUE(wait_for_job());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Report error");
    EXPECT_EQ(window->doc_path, base / "a.docx");
    EXPECT_TRUE(window->button_report->isEnabled());
}

// Pictures that cannot be written leave page 2 without charts, as the box says, even where an
// earlier measurement's stitched picture lies under the same name (here the first picture's name
// is taken by a folder, so the export stops before it clears the older pictures away).
TEST_F(ColorReportWindowTest, PicturesThatCannotBeWrittenLeaveNoOlderPictureOnPageTwo) {
    window->load_file_spectrum(write_spectrum(base / "m.sepctr").string());
    fs::create_directories(base / "images_color" / "TM_image.png" / "in the way");
    QImage older(400, 300, QImage::Format_RGB32);
    older.fill(Qt::red);
    ASSERT_TRUE(older.save(QString::fromStdString((base / "images_color" / "spectrum.png").string())));
    window->ask_save_path = [&](const QString&, const QString&) {
        return QString::fromStdString((base / "p.docx").string());
    };
    window->generate_color_report();
    ASSERT_TRUE(wait_for_job());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].warning);
    EXPECT_NE(shown[0].text.toStdString().find("page 2 shows no charts."), std::string::npos)
        << shown[0].text.toStdString();
    const auto body = q58::test::docx_part(base / "p.docx", "word/document.xml");
    EXPECT_EQ(q58::test::xpath_count(body, "//w:drawing"), 0u);
    const std::vector<std::string> texts = q58::test::xpath_texts(body, "//w:p");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Missing file: spectrum.png"), texts.end());
}

// Both files take the stem the operator chose, whatever ending was typed: a PDF's name gives its
// DOCX beside it, a dotted name keeps its dots, and the box names only files that are there.
TEST_F(ColorReportWindowTest, BothFilesTakeTheChosenStem) {
    window->load_file_spectrum(write_spectrum(base / "m.sepctr").string());
    struct Case {
        const char* chosen;
        const char* stem;
    } cases[] = {{"x.pdf", "x"},
                 {"Raport 2026.12.15", "Raport 2026.12.15"},
                 {"r", "r"},
                 {"Upper.DOCX", "Upper"},
                 {"Raport 2026.12.15.docx", "Raport 2026.12.15"}};
    for (const Case& c : cases) {
        shown.clear();
        window->ask_save_path = [&](const QString&, const QString&) {
            return QString::fromStdString((base / c.chosen).string());
        };
        window->generate_color_report();
        ASSERT_TRUE(wait_for_job()) << c.chosen;
        const fs::path docx = base / (std::string(c.stem) + ".docx"), pdf = base / (std::string(c.stem) + ".pdf");
        ASSERT_EQ(shown.size(), 1u) << c.chosen;
        EXPECT_FALSE(shown[0].warning) << c.chosen << ": " << shown[0].text.toStdString();
        EXPECT_EQ(shown[0].text.toStdString(), "PDF report generated:\n\n" + pdf.string()) << c.chosen;
        EXPECT_EQ(q58::test::read_text(pdf), "%PDF-1.4 fake") << c.chosen;
        EXPECT_TRUE(fs::is_regular_file(docx)) << c.chosen;
        EXPECT_EQ(window->doc_path, docx) << c.chosen;
    }
}

// A conversion that hangs holds neither the main window that owns the report window nor the
// program: the main window takes clicks meanwhile while the report window does not, and the
// progress window's cancel ends the wait at once with the cause said; an earlier PDF of the name
// is kept under a name of its own, beside one kept so before.
TEST_F(ColorReportWindowTest, AHungConversionIsCancelledWhileTheMainWindowGoesOn) {
    window->load_file_spectrum(write_spectrum(base / "m.sepctr").string());
    main_window->setGeometry(50, 50, 300, 200);
    auto* button = new QPushButton("Go", main_window.get());
    button->setGeometry(20, 20, 100, 40);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    main_window->show();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    q58::test::write_text(base / "h.pdf", "%PDF-1.4 an earlier measurement");
    q58::test::write_text(base / "h (earlier report).pdf", "%PDF-1.4 one before that");
    converter->mode = FakeConverter::hangs;
    window->ask_save_path = [&](const QString&, const QString&) { return QString::fromStdString((base / "h.docx").string()); };
    window->generate_color_report();
    q58::foundations::ui::ProgressDialog* progress = nullptr;
    Q58_ASSERT_WAIT((progress = window->findChild<q58::foundations::ui::ProgressDialog*>()) && progress->isVisible(),
                    5000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(progress));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_window.get()));
    QTest::qWait(20);
    q58::test::click_through_window(button);
    Q58_ASSERT_WAIT_EQ(clicks, 1, 2000);
    const QString view = window->button_view->text();
    q58::test::click_through_window(window->button_view);
    QTest::qWait(100);
    EXPECT_EQ(window->button_view->text(), view) << "the report window took a click during its report";

    ASSERT_TRUE(progress->cancel_btn->isVisible());
    q58::test::click_through_window(progress->cancel_btn);
    ASSERT_TRUE(wait_for_job());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.toStdString(),
              "DOCX report was generated, but PDF conversion failed.\n\nThe conversion was cancelled.\n\nDOCX:\n" +
                  (base / "h.docx").string() +
                  "\n\nThe earlier PDF of this name does not show this report; it is kept as:\n" +
                  (base / "h (earlier report 2).pdf").string());
    EXPECT_FALSE(fs::exists(base / "h.pdf"));
    EXPECT_EQ(q58::test::read_text(base / "h (earlier report 2).pdf"), "%PDF-1.4 an earlier measurement");
    EXPECT_EQ(q58::test::read_text(base / "h (earlier report).pdf"), "%PDF-1.4 one before that");
    EXPECT_TRUE(window->button_report->isEnabled());
}

// The report's progress dialog holds the report window while the report is written and releases
// it when it closes: the next click on the report window reaches it.
TEST_F(ColorReportWindowTest, TheWindowTakesClicksAgainAfterTheReport) {
    window->load_file_spectrum(write_spectrum(base / "m.sepctr").string());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->ask_save_path = [&](const QString&, const QString&) { return QString::fromStdString((base / "c.docx").string()); };
    window->generate_color_report();
    ASSERT_TRUE(wait_for_job());
    QTest::qWait(50);
    const QString before = window->button_view->text();
    q58::test::click_through_window(window->button_view);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->button_view->text() != before; }, 2000))
        << "the report window stays blocked";
}

TEST_F(ColorReportWindowTest, MailWithoutAccountSaysSoInOrange) {
    window->mail_transport.own_host_address = [] { return std::string("192.0.2.10"); };
    window->entry_mail->setText("client@lab.test");
    window->send_files();
    EXPECT_EQ(window->label_result_mail->text(), "Sending ...");
    ASSERT_TRUE(wait_for_job());
    EXPECT_TRUE(window->label_result_mail->text().startsWith("Not sent - ")) << window->label_result_mail->text().toStdString();
    EXPECT_TRUE(window->label_result_mail->styleSheet().contains("orange"));
    EXPECT_TRUE(window->button_send->isEnabled());
}

// The office suite as the program finds it on the search path: a converter that leaves the PDF
// but ends with an error counts as a success; one that hangs is stopped at the limit.
TEST(ColorReportConverter, FakeOfficeSuiteOnTheSearchPath) {
    q58::test::TempDir bin, dir;
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    // The fake comes first on the search path; the shell tools it uses stay reachable.
    ::setenv("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str(), 1);
    struct Case {
        const char* body;
        bool made, timed_out;
    } cases[] = {
        {R"(stem=$(basename "$7" .docx); printf '%%PDF-1.4 fake' > "$6/$stem.pdf"; exit 3)", true, false},
        {"exec /bin/sleep 30", false, true},
    };
    for (const Case& c : cases) {
        q58::test::write_text(bin / "soffice", std::string("#!/bin/sh\n") + c.body + "\n");
        ::chmod((bin / "soffice").c_str(), 0755);
        q58::test::write_text(dir / "c.docx", "docx");
        fs::remove(dir / "c.pdf");
        q58::reports::ui::SofficeConverter conv({}, 1500ms, dir / "office-profile");
        const auto start = std::chrono::steady_clock::now();
        const auto r = conv.convert(dir / "c.docx", dir / "c.pdf");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_EQ(r.pdf_made, c.made) << c.body << ": " << r.message;
        EXPECT_EQ(r.timed_out, c.timed_out) << c.body;
    }
    ::setenv("PATH", saved.c_str(), 1);
}

// The mail of the last report against a local SMTPS server: sent with the DOCX attached; refused
// credentials, a refused recipient, a computer whose host name resolves to 127.0.0.1 and a server
// that is gone, each ending in a status text that says why, in orange.
TEST_F(ColorReportWindowTest, MailOfTheLastReportThroughALocalServer) {
    q58::test::TempDir certs;
    fs::create_directories(certs / "inbox");
    q58::test::make_cert(certs.path(), "a", "127.0.0.1");
    q58::test::make_cert(certs.path(), "b", "127.0.0.2");
    const auto p = [&](const std::string& n) { return QString::fromStdString((certs / n).string()); };
    q58::test::Child sink("/usr/bin/python3", {QString(Q58_TEST_DATA_DIR) + "/mail/smtps_sink.py", "--cert", p("a.pem"),
                                               "--key", p("a.key"), "--cert2", p("b.pem"), "--key2", p("b.key"),
                                               "--out", p("inbox")});
    const int port = std::atoi(q58::test::port_of(sink.line_starting_with("PORTS "), 1).c_str());
    ASSERT_GT(port, 0);
    window->mail_transport.ca_file = (certs / "a.pem").string();
    window->mail_transport.own_host_address = [] { return std::string("192.0.2.10"); };
    fnd::generuj_klucz(files.path());
    q58::test::write_text(base / "r.docx", "PK\x03\x04 report");
    window->doc_path = base / "r.docx";
    window->entry_mail->setText("client@lab.test");

    struct Case {
        const char* what;
        std::string password;
        int port;
        const char* to;
        const char* own_host;
        std::string status;
        const char* colour;
    } cases[] = {
        {"sent", "secret", port, "client@lab.test", "192.0.2.10", fnd::kMailSent, "darkgreen"},
        {"refused credentials", "wrong", port, "client@lab.test", "192.0.2.10",
         "Not sent - problem with sending email. The mail server refused the login (the account's login or "
         "password).",
         "orange"},
        {"refused recipient", "secret", port, "refuse@lab.test", "192.0.2.10",
         "Not sent - problem with sending email. The mail server refused the recipient's address.", "orange"},
        {"host name on 127.0.0.1", "secret", port, "client@lab.test", "127.0.0.1",
         "Not sent - this computer's host name resolves to 127.0.0.1, which counts as no network connection.",
         "orange"},
        {"server gone", "secret", q58::test::closed_port(), "client@lab.test", "192.0.2.10", fnd::kMailNotConnected,
         "orange"},
    };
    for (const Case& c : cases) {
        fnd::zapisz_zaszyfrowane_dane(files.path(), "lab", c.password, "lab@q58.test", "127.0.0.1", c.port);
        window->entry_mail->setText(c.to);
        const std::string own = c.own_host;
        window->mail_transport.own_host_address = [own] { return own; };
        window->send_files();
        ASSERT_TRUE(wait_for_job()) << c.what;
        EXPECT_EQ(window->label_result_mail->text().toStdString(), c.status) << c.what;
        EXPECT_TRUE(window->label_result_mail->styleSheet().contains(c.colour)) << c.what;
    }
    // Only the first was delivered, with the report as its one attachment.
    int delivered = 0;
    for (const auto& e : fs::directory_iterator(certs / "inbox")) delivered += e.path().extension() == ".json";
    ASSERT_EQ(delivered, 1);
    const auto m = nlohmann::json::parse(q58::test::read_text(certs / "inbox" / "msg1.json"));
    EXPECT_EQ(m["subject"], "Measurement Report");
    ASSERT_EQ(m["parts"].size(), 2u);
    EXPECT_EQ(m["parts"][1]["filename"], "r.docx");
    EXPECT_EQ(q58::test::read_text(m["parts"][1]["file"].get<std::string>()), "PK\x03\x04 report");
}
