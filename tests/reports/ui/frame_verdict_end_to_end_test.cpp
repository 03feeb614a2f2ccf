// The verdict of a frame from the emulated spectrometer through the main window to every place the
// measurement goes: the status line and the results table, the saved spectrum file, the CSV export
// and the colorimetric report window (and for a saturated frame its DOCX, and its PDF where the
// office program is installed). The values that stand are held against the source's own spectrum
// summed with the CIE 1931 observer of tests/data, apart from the program's colour engine. Then
// files as the version before the verdict wrote them (no verdict row): a dark one loads without
// colour, a lamp's with its colour.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../docx_support.hpp"
#include "app/measurement.hpp"
#include "app/spectrum_files.hpp"
#include "app/tick.hpp"
#include "app/ui/app.hpp"
#include "app/ui/app_home.hpp"
#include "app/ui/cie_chromaticity.hpp"
#include "app/ui/file_panel.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/measurement_control.hpp"
#include "app/ui/measurements_panel.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/options_bar.hpp"
#include "app/ui/results_panel.hpp"
#include "app/ui/status_line.hpp"
#include "app/ui/top_bar.hpp"
#include "colorimetry/colour_verdict.hpp"
#include "colorimetry/ui/results_table_model.hpp"
#include "qt_wait.hpp"
#include "reports/ui/color_report_plugin.hpp"
#include "reports/ui/color_report_window.hpp"
#include "reports/ui/document_converter.hpp"
#include "test_support.hpp"
#include "virtual_instrument.hpp"

namespace fs = std::filesystem;
using namespace q58::app;
using namespace q58::app::ui;
using q58::colorimetry::ColourVerdict;

namespace {

enum class Verdict { colour, no_light, saturated };
enum class How { single, live, multiple };

class FrameVerdicts : public ::testing::Test, protected q58::app::ui::test::AppHome {
protected:
    void SetUp() override {
        emulator->set_noise(2.0);  // the emulator program's noise
        use_emulator();
        AppOptions o = options();
        o.driver.tcp_timeout = q58::device::DriverOptions{}.tcp_timeout;
        o.plugins.color_report = q58::reports::ui::color_report_factory();
        app = std::make_unique<App>(std::move(o));
        Q58_ASSERT_WAIT(app->tick() && app->tick()->started(), 15000);
        Q58_ASSERT_WAIT_EQ(app->top_bar()->button_connect->text(), QString("Connected"), 15000);
        app->choose_file.save = app->choose_file.open = [this](const QString&, const QString& suffix) {
            return QString::fromStdString((suffix == "csv" ? csv_path : spectrum_path).string());
        };
    }
    void TearDown() override {
        app.reset();
        q58::reports::ui::stop_warm_offices();
    }

    QString status() const {
        const QString text = app->status_line()->text();
        const int head = text.indexOf(QStringLiteral("] "), text.indexOf(QStringLiteral("] ")) + 2);
        return head < 0 ? text : text.mid(head + 2);
    }
    std::string cell(const std::string& name) const {
        for (const auto& row : app->results_panel()->results_model.rows)
            if (row.name == name && row.value(1)) return q58::colorimetry::ui::cell_text(*row.value(1));
        return {};
    }
    MeasurementsPanel* panel() const { return app->mode_column()->frame7_left_measure->frame_measurement_spin; }
    void measure(QPushButton* button) {
        button->click();
        Q58_ASSERT_WAIT(!app->measurement()->worker_running() && !status().contains(QStringLiteral("in progess")),
                        60000);
    }
    // Live view until its status line says `word`, then off: its last spectrum is the measurement.
    void live_until(const char* word) {
        QCheckBox* live = app->options_bar()->check_live;
        live->click();
        ASSERT_TRUE(app->state().czy_live);
        Q58_ASSERT_WAIT(status().startsWith(QString::fromUtf8(word)), 30000);
        live->click();
        Q58_ASSERT_WAIT(!app->spectrometr()->live_running(), 10000);
    }
    // The report window's value of the row with this symbol.
    std::string report_value(const QString& symbol) const {
        auto* w = qobject_cast<q58::reports::ui::rapot_color*>(app->measure_raport()->root());
        for (int i = 0; i < w->tree_color_report->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = w->tree_color_report->topLevelItem(i);
            if (item->text(2) == symbol) return item->text(3).toStdString();
        }
        return {};
    }
    q58::reports::ui::rapot_color* open_report() {
        QTest::qWait(100);
        panel()->button_generate_report->click();
        if (!app->measure_raport()) return nullptr;
        auto* w = qobject_cast<q58::reports::ui::rapot_color*>(app->measure_raport()->root());
        if (w && !QTest::qWaitFor([w] { return w->isVisible(); }, 5000)) return nullptr;
        return w;
    }

    fs::path spectrum_path = tmp.path() / "pomiary" / "spectrum.sepctr";
    fs::path csv_path = tmp.path() / "pomiary" / "spectrum.csv";
    std::unique_ptr<App> app;
};

bool numeric(const std::string& text) {
    try {
        return std::isfinite(std::stod(text));
    } catch (...) {
        return false;
    }
}

}  // namespace

// Good light, darkness, light cut at a fixed time of 1 s (the search chose 50 ms), the same in Live,
// and an averaged measurement whose every frame is cut.
TEST_F(FrameVerdicts, EachFramesVerdictReachesTheWindowTheFilesAndTheReport) {
    fs::create_directories(spectrum_path.parent_path());
    const q58::emulator::SourceSpectrum dark = q58::emulator::source_by_name("dark");
    const struct {
        const char* name;
        q58::emulator::SourceSpectrum source;
        int fixed_us;  // 0: automatic exposure
        How how;
        Verdict verdict;
    } frames[] = {
        {"good light (the LED)", q58::emulator::white_led, 0, How::single, Verdict::colour},
        {"darkness", dark, 0, How::single, Verdict::no_light},
        {"the LED saturated at a fixed 1 s", q58::emulator::white_led, 1000000, How::single, Verdict::saturated},
        {"the LED saturated in Live at a fixed 1 s", q58::emulator::white_led, 1000000, How::live, Verdict::saturated},
        {"Multiple Measure of 2 whose frames are all saturated", q58::emulator::white_led, 1000000, How::multiple,
         Verdict::saturated},
    };
    auto* d = app->spectrometr();
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        emulator->set_source(f.source);
        d->set_czy_auto_time(f.fixed_us == 0);
        if (f.fixed_us) d->change_TIME_2(f.fixed_us);
        if (f.how == How::live) {
            ASSERT_NO_FATAL_FAILURE(live_until(kSaturatedText));
        } else {
            if (f.how == How::multiple) app->state().N_multiple = 2;
            ASSERT_NO_FATAL_FAILURE(
                measure(f.how == How::multiple ? panel()->button_multiple : panel()->button_single));
            const std::string said = status().toStdString();
            switch (f.verdict) {
                case Verdict::colour:
                    EXPECT_EQ(said, kDoneText);
                    break;
                case Verdict::no_light:
                    EXPECT_EQ(said.find(kNoLightText), 0u) << said;
                    EXPECT_EQ(app->status_line()->color(), "red");
                    break;
                case Verdict::saturated:
                    EXPECT_EQ(said.find(kSaturatedText), 0u) << said;
                    EXPECT_NE(said.find("65535 counts at 1.000 s"), std::string::npos) << said;
                    EXPECT_EQ(app->status_line()->color(), "red");
                    break;
            }
        }

        // The window: what stands against the source's own colour, the rest "n/a".
        const q58::test::SourceColour truth = q58::test::source_colour(f.source);
        if (f.verdict == Verdict::colour) {
            EXPECT_NEAR(std::stod(cell("x")), truth.x, 0.003);
            EXPECT_NEAR(std::stod(cell("y")), truth.y, 0.003);
        } else {
            for (const char* name : {"x", "y", "CCT", "Ra"}) EXPECT_EQ(cell(name), "n/a") << name;
        }
        if (f.how != How::live) {
            for (const char* name : {"X", "Y", "Z"})
                EXPECT_EQ(numeric(cell(name)), f.verdict != Verdict::saturated) << name << " " << cell(name);
        }

        // The saved file and the CSV export.
        app->open_file_window();
        app->mode_column()->frame7_left_file->button_save->click();
        app->mode_column()->frame7_left_file->button_export_csv->click();
        const SpectrumRecord saved = read_spectrum_file(spectrum_path);
        const std::string csv = q58::test::read_text(csv_path);
        const auto stored = q58::colorimetry::stored_verdict(saved.info);
        ASSERT_TRUE(stored);  // every measurement of this version carries its verdict
        EXPECT_EQ(stored->gives_colour, f.verdict == Verdict::colour);
        EXPECT_EQ(stored->saturated, f.verdict == Verdict::saturated);
        EXPECT_EQ(csv.find("No colour:;") != std::string::npos, f.verdict != Verdict::colour);
        EXPECT_EQ(csv.find("Saturated:;True\r\n") != std::string::npos, f.verdict == Verdict::saturated);
        EXPECT_NE(csv.find("Spectra averaged:;"), std::string::npos);
        if (f.verdict == Verdict::colour) {
            // What is stored is the light: its colour summed here.
            const q58::test::SourceColour file = q58::app::ui::test::cie_chromaticity(saved.wavelengths, saved.values);
            EXPECT_NEAR(file.x, truth.x, 0.003);
            EXPECT_NEAR(file.y, truth.y, 0.003);
        }

        // The colorimetric report of it.
        app->open_measure_window();
        q58::reports::ui::rapot_color* report = open_report();
        ASSERT_NE(report, nullptr);
        if (f.verdict == Verdict::colour) {
            EXPECT_NEAR(std::stod(report_value("x")), truth.x, 0.003);
        } else {
            for (const char* symbol : {"x", "CCT", "CRI Ra", "Rf"}) EXPECT_EQ(report_value(symbol), "n/a") << symbol;
        }
        for (const char* symbol : {"X", "Y", "Z"})
            EXPECT_EQ(numeric(report_value(symbol)), f.verdict != Verdict::saturated) << symbol;
        report->root()->hide();
    }
    d->set_czy_auto_time(true);
}

// The report document of a saturated measurement: n/a for every value, and why.
TEST_F(FrameVerdicts, TheReportDocumentOfASaturatedMeasurementHoldsNoValue) {
    if (!q58::reports::ui::find_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    emulator->set_source(q58::emulator::white_led);
    app->spectrometr()->set_czy_auto_time(false);
    app->spectrometr()->change_TIME_2(1000000);
    ASSERT_NO_FATAL_FAILURE(measure(panel()->button_single));
    ASSERT_EQ(status().toStdString().find(kSaturatedText), 0u) << status().toStdString();
    q58::reports::ui::rapot_color* window = open_report();
    ASSERT_NE(window, nullptr);

    const fs::path folder = tmp.path() / "raporty barwne";
    fs::create_directories(folder);
    window->ask_save_path = [folder](const QString&, const QString& proposed) {
        return QString::fromStdString((folder / proposed.toStdString()).string());
    };
    std::vector<QString> shown;
    window->show_message = [&shown](bool, const QString&, const QString& text) { shown.push_back(text); };
    bool done = false;
    window->on_job_done = [&done] { done = true; };
    QTest::qWait(100);
    window->button_report->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return done; }, static_cast<int>(q58::reports::ui::kColdStartLimit.count()) + 30000));
    window->on_job_done = nullptr;
    const fs::path docx = window->doc_path;
    ASSERT_TRUE(fs::is_regular_file(docx));
    const pugi::xml_document body = q58::test::docx_part(docx, "word/document.xml");
    std::map<std::string, std::string> value_of;
    for (const pugi::xpath_node& row : body.select_nodes("//w:tbl[2]/w:tr")) {
        const auto cells = q58::test::xpath_texts(row.node(), "w:tc");
        if (cells.size() == 5) value_of[cells[2]] = cells[3];
    }
    for (const char* symbol : {"X", "Y", "Z", "x", "y", "CCT", "CRI Ra", "CRI R9", "Rf", "Rg"})
        EXPECT_EQ(value_of[symbol], "n/a") << symbol;
    std::string all;
    for (const std::string& t : q58::test::xpath_texts(body, "//w:p")) all += t + "\n";
    EXPECT_NE(all.find(std::string("No values (n/a): ") + kSaturatedText), std::string::npos) << all;
}

// Files as the version before the verdict wrote them (rows 1-8, no verdict row): a dark
// measurement's noise gives no colour (it loaded green with x 0.2488, y 0.3667 and a report of
// CCT 9448 K), a lamp's spectrum gives its colour.
TEST_F(FrameVerdicts, OldFilesOfDarknessGiveNoColourAndOfALampTheirColour) {
    fs::create_directories(spectrum_path.parent_path());
    const struct {
        const char* name;
        q58::emulator::SourceSpectrum source;
        bool colour;
    } files[] = {{"darkness", q58::emulator::source_by_name("dark"), false},
                 {"the LED", q58::emulator::white_led, true},
                 {"illuminant A", q58::emulator::illuminant_a, true}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        emulator->set_source(f.source);
        ASSERT_NO_FATAL_FAILURE(measure(panel()->button_single));
        // The spectrum as the earlier version saved it: its eight rows, the peak a wavelength.
        SpectrumRecord old{{}, app->state().measured_wavelenght, app->state().measured_values};
        for (const auto& [label, value] : app->state().info_to_save)
            if (old.info.size() < 7) old.info.emplace_back(label, value);
        old.info.push_back(dominant_wavelength_row(old.wavelengths, old.values));
        ASSERT_EQ(old.info.size(), 8u);
        save_file_nazwa(spectrum_path, old);

        app->state().measured_values.clear();
        app->update_log_label("quiet");
        app->open_file_window();
        app->mode_column()->frame7_left_file->button_load->click();
        ASSERT_EQ(app->state().measured_values, old.values);
        const std::string said = status().toStdString();
        if (f.colour) {
            EXPECT_EQ(app->status_line()->color(), "green") << said;
            const q58::test::SourceColour truth = q58::test::source_colour(f.source);
            EXPECT_NEAR(std::stod(cell("x")), truth.x, 0.003);
            EXPECT_NEAR(std::stod(cell("y")), truth.y, 0.003);
        } else {
            EXPECT_EQ(app->status_line()->color(), "orange") << said;
            EXPECT_NE(said.find("gives no colour"), std::string::npos) << said;
            for (const char* name : {"x", "y", "CCT", "Ra"}) EXPECT_EQ(cell(name), "n/a") << name;
            EXPECT_TRUE(numeric(cell("Y")));
        }
        // Its report.
        app->open_measure_window();
        q58::reports::ui::rapot_color* report = open_report();
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report_value("CCT") == "n/a", !f.colour) << report_value("CCT");
        report->root()->hide();
    }
}
