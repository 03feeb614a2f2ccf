// The colorimetric report as the operator makes it: the main window measures the emulated
// spectrometer (a white LED), "Generate Report" opens the report window with that measurement, and
// "Generate DOCX/PDF Report" writes the document and has the office suite convert it. The PDF's
// text holds the measured CCT and Ra. Everything lives in a temporary data folder whose name has a
// blank, as the program's has.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QtTest/QTest>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "app/measurement.hpp"
#include "app/tick.hpp"
#include "../docx_support.hpp"
#include "app/spectrum_files.hpp"
#include "app/ui/app.hpp"
#include "app/ui/app_home.hpp"
#include "app/ui/file_panel.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/measurement_control.hpp"
#include "app/ui/measurements_panel.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/results_panel.hpp"
#include "app/ui/status_line.hpp"
#include "app/ui/top_bar.hpp"
#include "colorimetry/ui/results_table_model.hpp"
#include "qt_wait.hpp"
#include "reports/ui/color_report_plugin.hpp"
#include "reports/ui/color_report_window.hpp"
#include "reports/ui/document_converter.hpp"
#include "test_support.hpp"
#include "virtual_instrument.hpp"

namespace fs = std::filesystem;
using namespace q58::app::ui;

namespace {

std::string pdf_text_of(const fs::path& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    if (!p.waitForFinished(30000)) return {};
    return p.readAllStandardOutput().toStdString();
}

// The report window's value text of the row with this symbol.
std::string report_value(const q58::reports::ui::rapot_color& w, const QString& symbol) {
    for (int i = 0; i < w.tree_color_report->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = w.tree_color_report->topLevelItem(i);
        if (item->text(2) == symbol) return item->text(3).toStdString();
    }
    return {};
}

class ColorReportEndToEnd : public ::testing::Test, protected q58::app::ui::test::AppHome {
protected:
    void SetUp() override {
        if (!q58::reports::ui::find_soffice() || QStandardPaths::findExecutable("pdftotext").isEmpty())
            GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
        // The data folders (the office program's settings among them) in the test's own folder.
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_data_home_ = old;
        ::setenv("XDG_DATA_HOME", tmp.path().c_str(), 1);
        emulator->set_source(q58::emulator::white_led);
        emulator->set_noise(0);
        use_emulator();
        AppOptions o = options();
        o.plugins.color_report = q58::reports::ui::color_report_factory();
        app = std::make_unique<App>(std::move(o));
        Q58_ASSERT_WAIT(app->tick() && app->tick()->started(), 15000);
        Q58_ASSERT_WAIT_EQ(app->top_bar()->button_connect->text(), QString("Connected"), 15000);
    }
    void TearDown() override {
        app.reset();
        q58::reports::ui::stop_warm_offices();
        if (old_data_home_)
            ::setenv("XDG_DATA_HOME", old_data_home_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    // "Generate Report" in the report window, saved into `folder` under the proposed name; the
    // messages it showed land in `shown`. False when the job did not end in time (the office
    // program may have to start first, on a busy machine slowly).
    bool write_report(q58::reports::ui::rapot_color& window, const fs::path& folder, std::vector<QString>& shown) {
        fs::create_directories(folder);
        window.ask_save_path = [folder](const QString&, const QString& proposed) {
            return QString::fromStdString((folder / proposed.toStdString()).string());
        };
        window.show_message = [&shown](bool, const QString&, const QString& text) { shown.push_back(text); };
        bool done = false;
        window.on_job_done = [&done] { done = true; };
        QTest::qWait(100);
        window.button_report->click();
        const bool ended = QTest::qWaitFor([&] { return done; },
                                           static_cast<int>(q58::reports::ui::kColdStartLimit.count()) + 30000);
        window.on_job_done = nullptr;
        return ended;
    }

    std::string measured(const std::string& name) const {
        for (const auto& row : app->results_panel()->results_model.rows)
            if (row.name == name && row.value(1)) return q58::colorimetry::ui::cell_text(*row.value(1));
        return {};
    }

    std::unique_ptr<App> app;
    std::optional<std::string> old_data_home_;
};

}  // namespace

TEST_F(ColorReportEndToEnd, AMeasurementBecomesAPdfHoldingItsCctAndRa) {
    MeasurementsPanel* panel = app->mode_column()->frame7_left_measure->frame_measurement_spin;
    panel->button_single->click();
    Q58_ASSERT_WAIT(app->status_line()->text().endsWith(QString::fromUtf8(q58::app::kDoneText)), 40000);
    Q58_ASSERT_WAIT(!app->measurement()->worker_running(), 40000);
    const double cct = std::stod(measured("CCT")), ra = std::stod(measured("Ra"));
    ASSERT_GT(cct, 2000);

    QTest::qWait(100);
    ASSERT_NE(panel->button_generate_report, nullptr);
    panel->button_generate_report->click();
    ASSERT_NE(app->measure_raport(), nullptr);
    auto* window = qobject_cast<q58::reports::ui::rapot_color*>(app->measure_raport()->root());
    ASSERT_NE(window, nullptr);
    Q58_ASSERT_WAIT(window->isVisible(), 5000);

    // The report window shows the measurement it was handed.
    const std::string cct_text = report_value(*window, "CCT"), ra_text = report_value(*window, "CRI Ra");
    EXPECT_NEAR(std::stod(cct_text), cct, 1.0) << cct_text;
    EXPECT_NEAR(std::stod(ra_text), ra, 1.0) << ra_text;

    const fs::path folder = tmp / "raporty barwne";
    std::vector<QString> shown;
    ASSERT_TRUE(write_report(*window, folder, shown));

    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(shown[0].startsWith("PDF report generated:")) << shown[0].toStdString();
    const fs::path docx = window->doc_path;
    EXPECT_EQ(docx.parent_path(), folder);
    fs::path pdf = docx;
    pdf.replace_extension(".pdf");
    const std::string text = pdf_text_of(pdf);
    for (const std::string& expected : {std::string("COLORIMETRIC REPORT"), cct_text, ra_text})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // In the parameter table: the CCT row with its unit, the Ra row with its symbol.
    EXPECT_NE(text.find("CCT"), std::string::npos);
    EXPECT_NE(text.find("CRI Ra"), std::string::npos);
    // The office program kept its settings in the data folder, nothing beside them.
    EXPECT_TRUE(fs::is_directory(local() / "office-profile" / "profile"));
    EXPECT_FALSE(fs::exists(local() / "SafeMode"));
}

// No light (spectrometer_emulator --source dark): the main window says so, and so does every place
// the measurement goes next. The report window, its DOCX and its PDF hold no number for any colour
// value (the noise of the dark frame computes to a CCT near 9400 K, Rf and Rg near 63 and 72) and
// say why; the file handed to the report, reopened in the main window, reads "n/a" and is not
// loaded as good; its CSV export names no peak wavelength of the noise.
TEST_F(ColorReportEndToEnd, DarknessGivesNoColourInTheReportNorInTheReopenedFile) {
    emulator->set_source(q58::emulator::source_by_name("dark"));
    emulator->set_noise(2.0);
    MeasurementsPanel* panel = app->mode_column()->frame7_left_measure->frame_measurement_spin;
    panel->button_single->click();
    Q58_ASSERT_WAIT(!app->measurement()->worker_running() &&
                        !app->status_line()->text().contains(QStringLiteral("in progess")),
                    40000);
    ASSERT_TRUE(app->status_line()->text().contains(QString::fromUtf8(q58::app::kNoLightText)))
        << app->status_line()->text().toStdString();
    ASSERT_EQ(measured("CCT"), "n/a");

    QTest::qWait(100);
    panel->button_generate_report->click();
    ASSERT_NE(app->measure_raport(), nullptr);
    auto* window = qobject_cast<q58::reports::ui::rapot_color*>(app->measure_raport()->root());
    ASSERT_NE(window, nullptr);
    Q58_ASSERT_WAIT(window->isVisible(), 5000);

    // The colour rows: x, y, u, v, CCT, Duv, Ra, R9, Rf, Rg and LER.
    const std::vector<QString> colour = {"x", "y", "u", "v", "CCT", "Duv", "CRI Ra", "CRI R9", "Rf", "Rg", "LER"};
    for (const QString& symbol : colour) EXPECT_EQ(report_value(*window, symbol), "n/a") << symbol.toStdString();
    for (const QString& symbol : {QString("X"), QString("Y"), QString("Z")})
        EXPECT_NE(report_value(*window, symbol), "n/a") << symbol.toStdString();
    EXPECT_FALSE(window->gamut_chart->target_circle && window->gamut_chart->target_circle->visible());

    const fs::path folder = tmp / "raporty barwne";
    std::vector<QString> shown;
    ASSERT_TRUE(write_report(*window, folder, shown));
    ASSERT_EQ(shown.size(), 1u);
    const fs::path docx = window->doc_path;
    ASSERT_TRUE(fs::is_regular_file(docx)) << shown[0].toStdString();

    // The DOCX's parameter table, row by row: symbol in the third cell, value in the fourth.
    const pugi::xml_document body = q58::test::docx_part(docx, "word/document.xml");
    std::map<std::string, std::string> value_of;
    for (const pugi::xpath_node& row : body.select_nodes("//w:tbl[2]/w:tr")) {
        const auto cells = q58::test::xpath_texts(row.node(), "w:tc");
        if (cells.size() == 5) value_of[cells[2]] = cells[3];
    }
    ASSERT_EQ(value_of.size(), 15u) << "the header and 14 rows";
    for (const QString& symbol : colour) EXPECT_EQ(value_of[symbol.toStdString()], "n/a") << symbol.toStdString();
    std::string all;
    for (const std::string& t : q58::test::xpath_texts(body, "//w:p")) all += t + "\n";
    EXPECT_NE(all.find("No colour values (n/a): the spectrum gives no colour. No light:"), std::string::npos) << all;

    // The PDF the office program made of it, where it made one.
    fs::path pdf = docx;
    pdf.replace_extension(".pdf");
    if (fs::is_regular_file(pdf)) {
        const std::string text = pdf_text_of(pdf);
        EXPECT_NE(text.find("No light"), std::string::npos) << text;
        for (const char* row : {"LER", "Rf", "Rg", "Duv"}) {
            const auto at = text.find(std::string(" ") + row + " ");
            ASSERT_NE(at, std::string::npos) << row << "\n" << text;
            const std::string line = text.substr(at, text.find('\n', at) - at);
            EXPECT_NE(line.find("n/a"), std::string::npos) << line;
        }
    }

    // The file handed to the report, reopened in the main window.
    const fs::path handed = local() / "files" / "measurement.sepctr";
    ASSERT_TRUE(fs::is_regular_file(handed));
    app->update_log_label("quiet");
    QString answer = QString::fromStdString(handed.string());
    app->choose_file.open = app->choose_file.save = [&](const QString&, const QString&) { return answer; };
    FilePanel* file = app->mode_column()->frame7_left_file;
    file->button_load->click();
    EXPECT_NE(app->status_line()->color(), "green");
    EXPECT_TRUE(app->status_line()->text().contains("No light")) << app->status_line()->text().toStdString();
    for (const char* name : {"x", "y", "u", "v", "CCT", "Duv", "Ra", "R9", "Peak Wav."})
        EXPECT_EQ(measured(name), "n/a") << name;

    // Its CSV export: the no-colour row, no peak wavelength of the noise.
    answer = QString::fromStdString((folder / "ciemno.csv").string());
    file->button_export_csv->click();
    const std::string csv = q58::test::read_text(folder / "ciemno.csv");
    EXPECT_NE(csv.find("Dominant wavelenght:;n/a\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("No colour:;No light"), std::string::npos) << csv;
}
