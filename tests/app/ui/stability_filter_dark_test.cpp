// The stability run, the filter transmission and the dark-current sweep through the main
// window on the offscreen platform, against the spectrometer emulator over TCP on 127.0.0.1.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/measurement.hpp"
#include "app/spectrum_files.hpp"
#include "app/ui/calibration_panel.hpp"
#include "app/ui/chart_area.hpp"
#include "app/ui/dark_current_panel.hpp"
#include "app/ui/file_panel.hpp"
#include "app/ui/filter_dark_controller.hpp"
#include "app/ui/filter_panel.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/measurement_control.hpp"
#include "app/ui/measurements_panel.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/results_panel.hpp"
#include "app/ui/stability_controller.hpp"
#include "app/ui/stability_panel.hpp"
#include "app/ui/status_line.hpp"
#include "app/ui/top_bar.hpp"
#include "cie_chromaticity.hpp"
#include "colorimetry/ui/results_table_model.hpp"
#include "device/calibration_files.hpp"
#include "emulator.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/ui/charts/chart_figure.hpp"
#include "panels_fixture.hpp"
#include "qt_wait.hpp"
#include "virtual_instrument.hpp"

using namespace q58::app;
using namespace q58::app::ui;
using q58::app::ui::test::PanelsRun;
namespace fs = std::filesystem;

namespace {

void choose(QComboBox* combo, const QString& text) {
    combo->setCurrentIndex(combo->findText(text));
    emit combo->activated(combo->currentIndex());
}

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(PanelsRun, AStabilityRunTakesItsPointsDrawsThemAndExportsThem) {
    App app(options());
    wait_connected(app);
    StabilityPanel* panel = app.stability_panel();
    // A text that is no valid value gives way to the value in force as it is typed.
    QTest::keyClicks(panel->entry_n_average, "x");
    EXPECT_EQ(panel->entry_n_average->text(), "1");
    panel->entry_duration_t->setText("0.02");
    emit panel->entry_duration_t->returnPressed();
    panel->entry_step_t->setText("0");
    emit panel->entry_step_t->returnPressed();
    EXPECT_EQ(app.state().duration_t_stability, 0.02);

    app.open_custom_window();
    choose(app.mode_column()->frame7_left_custom->type_measurement_spinbox_custom, "Stability in Time");
    QTest::mouseClick(panel->button_start, Qt::LeftButton);
    EXPECT_EQ(panel->button_start->text(), "STOP");
    Q58_ASSERT_WAIT(!app.state().czy_stability_custom, 60000);
    EXPECT_EQ(panel->button_start->text(), "START");
    const auto& rows = app.state().tablica_stability;
    ASSERT_GE(rows.size(), 2u);
    for (const auto& r : rows) EXPECT_GT(r[1], 0) << "only good points are rows";
    EXPECT_TRUE(app.frame_measure_3()->info_box->toPlainText().contains("### END Stability Measurement"));
    EXPECT_FALSE(app.frame_measure_3()->value_e_max->text().isEmpty());

    choose(app.frame_measure_3()->combo_data, "CCT");
    EXPECT_EQ(app.frame_measure_3()->caption_delta->text(), "➤  ΔCCT = ");
    EXPECT_TRUE(app.frame_measure_3()->value_e_avg->text().endsWith(" K"));

    const fs::path csv = tmp.path() / "stability.csv";
    app.stability()->save_csv_to(QString::fromStdString(csv.string()));
    EXPECT_EQ(file_text(csv), stability_csv(rows));
    const fs::path png = tmp.path() / "stability.png";
    app.stability()->save_png_to(QString::fromStdString(png.string()));
    EXPECT_TRUE(fs::file_size(png) > 0);
    if (const QString dir = qEnvironmentVariable("Q58_PREVIEW_DIR"); !dir.isEmpty()) {
        app.show_frame_stability();
        app.root()->grab().save(dir + "/stability.png");
    }
}

// The link to the spectrometer goes for a few seconds during a stability run: the run waits and
// goes on, and the CSV it saves says where the points stop and when they start again, instead of
// an unmarked jump in time.
TEST_F(PanelsRun, AStabilityRunAcrossALostLinkMarksTheGapInItsCsv) {
    App app(options());
    wait_connected(app);
    StabilityPanel* panel = app.stability_panel();
    panel->entry_duration_t->setText("0.25");
    emit panel->entry_duration_t->returnPressed();
    panel->entry_step_t->setText("0");
    emit panel->entry_step_t->returnPressed();
    app.open_custom_window();
    choose(app.mode_column()->frame7_left_custom->type_measurement_spinbox_custom, "Stability in Time");
    QTest::mouseClick(panel->button_start, Qt::LeftButton);
    // The combo that chooses the panel stays as it is while the run runs.
    QComboBox* mode = app.mode_column()->frame7_left_custom->type_measurement_spinbox_custom;
    Q58_ASSERT_WAIT(!mode->isEnabled(), 2000);
    EXPECT_TRUE(app.mode_column()->frame7_left_measure->type_measurement_spinbox->isEnabled());
    Q58_ASSERT_WAIT(app.state().tablica_stability.size() >= 3, 30000);
    q58::emulator::Faults away;
    away.drop_after = 0;
    away.down_for = std::chrono::seconds(3);
    emulator->set_faults(away);
    Q58_ASSERT_WAIT(!app.spectrometr()->czy_connected(), 15000);
    emulator->clear_faults();
    Q58_ASSERT_WAIT(!app.state().czy_stability_custom, 90000);
    Q58_ASSERT_WAIT(mode->isEnabled(), 2000);

    const fs::path csv = tmp.path() / "stability across a lost link.csv";
    app.stability()->save_csv_to(QString::fromStdString(csv.string()));
    std::istringstream lines(file_text(csv));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(line.ends_with('\r')) << line;
        line.pop_back();
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, ';');) fields.push_back(field);
        rows.push_back(fields);
    }
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"Time [min]", "E [lx]", "x [-]", "y [-]", "CCT [K]", "Spectra averaged"}));
    std::size_t gap = 0;
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i].size() == 7) {
            EXPECT_EQ(gap, 0u) << "one lost link, one gap line";
            gap = i;
        } else {
            ASSERT_EQ(rows[i].size(), 6u) << i;
            EXPECT_NE(rows[i][1], "n/a") << i;
        }
    ASSERT_GT(gap, 1u) << "no line marks the lost link";
    ASSERT_LT(gap + 1, rows.size()) << "no point after the link came back";
    const auto& g = rows[gap];
    EXPECT_EQ((std::vector<std::string>{g[1], g[2], g[3], g[4], g[5]}),
              (std::vector<std::string>{"n/a", "n/a", "n/a", "n/a", ""}));
    const std::string head = "no measurement until ", tail = " min: the link to the spectrometer was lost";
    ASSERT_TRUE(g[6].starts_with(head) && g[6].ends_with(tail)) << g[6];
    const double from = std::stod(g[0]);
    const double until = std::stod(g[6].substr(head.size(), g[6].size() - head.size() - tail.size()));
    EXPECT_LE(std::stod(rows[gap - 1][0]), from);
    // The port refused connections for 3 s; the run sees the link go a moment after it went.
    EXPECT_GE(until - from, 1.0 / 60);
    EXPECT_LE(until, std::stod(rows[gap + 1][0]));
}

// After a stability run its last point is the current measurement and the window shows it:
// Save, Export CSV and Generate Report give the spectrum whose chromaticity the results table
// shows, described by rows of its own (its peak, its time), not the single measurement's before.
TEST_F(PanelsRun, AfterAStabilityRunTheFilesHoldThePointTheWindowShows) {
    App app(options());
    wait_connected(app);
    emulator->set_source(q58::emulator::illuminant_a);
    app.measurement()->start_single_measurement();
    Q58_ASSERT_WAIT(!app.measurement()->worker_running() && !app.state().measured_values.empty(), 30000);
    const std::string single_peak = app.state().info_to_save[7].second;

    emulator->set_source(q58::emulator::white_led);
    StabilityPanel* panel = app.stability_panel();
    panel->entry_duration_t->setText("0");
    emit panel->entry_duration_t->returnPressed();
    app.open_custom_window();
    choose(app.mode_column()->frame7_left_custom->type_measurement_spinbox_custom, "Stability in Time");
    QTest::mouseClick(panel->button_start, Qt::LeftButton);
    Q58_ASSERT_WAIT(!app.state().czy_stability_custom, 60000);
    ASSERT_EQ(app.state().tablica_stability.size(), 1u);

    // The results table shows the LED's colour.
    const auto cell = [&](const std::string& name) {
        for (const auto& row : app.results_panel()->results_model.rows)
            if (row.name == name && row.value(1)) return q58::colorimetry::ui::cell_text(*row.value(1));
        return std::string();
    };
    const q58::test::SourceColour led = q58::test::source_colour(q58::emulator::white_led);
    const double shown_x = std::stod(cell("x")), shown_y = std::stod(cell("y"));
    EXPECT_NEAR(shown_x, led.x, 0.003);
    EXPECT_NEAR(shown_y, led.y, 0.003);

    const fs::path saved = tmp.path() / "point.sepctr", csv = tmp.path() / "point.csv";
    app.choose_file.save = [&](const QString&, const QString& suffix) {
        return QString::fromStdString((suffix == "csv" ? csv : saved).string());
    };
    app.open_file_window();
    app.mode_column()->frame7_left_file->button_save->click();
    app.mode_column()->frame7_left_file->button_export_csv->click();
    // "Generate Report" (its button exists where the report is plugged in): the hand-over file.
    app.open_measure_window();
    if (QPushButton* report = app.mode_column()->frame7_left_measure->frame_measurement_spin->button_generate_report)
        report->click();
    else
        app.show_measure_results_window();

    for (const fs::path& file : {saved, files() / "measurement.sepctr"}) {
        const SpectrumRecord r = read_spectrum_file(file);
        // What is stored is what the table shows.
        const q58::test::SourceColour stored = q58::app::ui::test::cie_chromaticity(r.wavelengths, r.values);
        EXPECT_NEAR(stored.x, shown_x, 0.0001) << file;
        EXPECT_NEAR(stored.y, shown_y, 0.0001) << file;
        // Its rows describe it: the peak is its own.
        std::string rows;
        for (const auto& [label, value] : r.info) rows += label + " " + value + " | ";
        // Rows 1-8, the spectra the point averages, and its verdict: a colour, here with the doubt
        // that the noise-floor method's floor under the LED is light (the formula's dark removed).
        ASSERT_EQ(r.info.size(), 10u) << file << ": " << rows;
        EXPECT_EQ(r.info[8], (std::pair<std::string, std::string>("Spectra averaged:", "1"))) << rows;
        EXPECT_EQ(r.info[9].first, "Doubt:") << rows;
        const auto peak =
            static_cast<std::size_t>(std::max_element(r.values.begin(), r.values.end()) - r.values.begin());
        EXPECT_EQ(r.info[7], (std::pair<std::string, std::string>(
                                 "Dominant wavelenght:", std::to_string(static_cast<int>(r.wavelengths[peak])))))
            << file << " (the single measurement's peak was " << single_peak << ")";
        EXPECT_EQ(r.info[0].first, "Date:");
        EXPECT_EQ(r.info[1].first, "Time:");
    }
    const SpectrumRecord stored = read_spectrum_file(saved);
    const std::string text = file_text(csv);
    EXPECT_NE(text.find("Dominant wavelenght:;" + stored.info[7].second + "\r\n"), std::string::npos) << text.substr(0, 300);
    EXPECT_NE(text.find("Time:;" + stored.info[1].second + "\r\n"), std::string::npos);
}

TEST_F(PanelsRun, BaseThenFilterThenTheCurveAndItsExport) {
    App app(options());
    wait_connected(app);
    app.open_measure_window();
    choose(app.mode_column()->frame7_left_measure->type_measurement_spinbox, "-- Filter Measurements --");
    FilterPanel* fp = app.mode_column()->frame7_left_measure->frame_filter_measurement;

    QTest::mouseClick(fp->button_calculate_curve, Qt::LeftButton);
    EXPECT_EQ(app.state().tablica_wynikow_filter[5], std::vector<double>(500, 0.0)) << "nothing before a base";

    QTest::mouseClick(fp->button_measure_base, Qt::LeftButton);
    EXPECT_TRUE(app.state().czy_measure_base);
    Q58_ASSERT_WAIT(!app.state().czy_measure_base, 60000);
    EXPECT_GT(app.state().tablica_wynikow_filter[0][0], 0);
    EXPECT_TRUE(fp->text_box_filter->toPlainText().contains("A BASE measurement was done."));

    QTest::mouseClick(fp->button_measure_filter, Qt::LeftButton);
    Q58_ASSERT_WAIT(!app.state().czy_measure_filter, 60000);
    QTest::mouseClick(fp->button_calculate_curve, Qt::LeftButton);
    EXPECT_TRUE(app.status_line()->text().contains("The filter curve was determined correctly."));
    const auto& t = app.state().tablica_wynikow_filter;
    EXPECT_EQ(t[4], t[0]);

    const fs::path csv = tmp.path() / "filter.csv";
    app.filter_dark()->save_filter_csv_to(QString::fromStdString(csv.string()));
    const std::string text = file_text(csv);
    EXPECT_NE(text.find("\r\n350,0;"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 504);
    if (const QString dir = qEnvironmentVariable("Q58_PREVIEW_DIR"); !dir.isEmpty())
        app.root()->grab().save(dir + "/filter.png");
}

// The fields of the filter CSV's data lines (after its four head lines).
std::vector<std::vector<std::string>> filter_csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        if (n < 4) continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, ';');) fields.push_back(field);
        while (fields.size() < 6) fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

double csv_value(const std::string& field) {
    std::string t = field;
    std::replace(t.begin(), t.end(), ',', '.');
    return std::stod(t);
}

// A filter's transmission is the filter over the base only where the base stands clear of its
// noise; elsewhere it is n/a in the table, on the chart (a gap) and in the file, and the status
// line names the range it covers. With the emulator program's noise, each way round: the LED's
// tails as a base gave transmissions of 3 000 to 300 000 before.
TEST_F(PanelsRun, TheTransmissionStandsOnlyWhereTheBaseStandsClearOfItsNoise) {
    emulator->set_noise(2.0);
    App app(options());
    wait_connected(app);
    app.open_measure_window();
    choose(app.mode_column()->frame7_left_measure->type_measurement_spinbox, "-- Filter Measurements --");
    FilterPanel* fp = app.mode_column()->frame7_left_measure->frame_filter_measurement;
    const struct {
        const char* name;
        q58::emulator::SourceSpectrum base, filter;
        double base_peak;
    } cases[] = {{"base illuminant A, filter the LED", q58::emulator::illuminant_a, q58::emulator::white_led, 267.0},
                 {"base the LED, filter illuminant A", q58::emulator::white_led, q58::emulator::illuminant_a, 123.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emulator->set_source(c.base);
        QTest::mouseClick(fp->button_measure_base, Qt::LeftButton);
        Q58_ASSERT_WAIT(!app.state().czy_measure_base, 60000);
        emulator->set_source(c.filter);
        QTest::mouseClick(fp->button_measure_filter, Qt::LeftButton);
        Q58_ASSERT_WAIT(!app.state().czy_measure_filter, 60000);
        QTest::mouseClick(fp->button_calculate_curve, Qt::LeftButton);
        const QString said = app.status_line()->text();
        EXPECT_TRUE(said.contains("The filter curve was determined correctly. The transmission covers "))
            << said.toStdString();

        const auto& t = app.state().tablica_wynikow_filter;
        int defined = 0;
        for (int i = 0; i < 500; ++i) {
            const double nm = 350 + i;
            const double truth = c.filter(nm) / c.base(nm);
            if (std::isfinite(t[5][i])) {
                ++defined;
                // Where the base is faint its noise, a tenth of it at most, shows in the ratio.
                const double tolerance = c.base(nm) >= 0.05 * c.base_peak ? 0.05 : 0.3;
                EXPECT_NEAR(t[5][i], truth, tolerance * truth + 0.002) << nm << " nm";
            } else {
                // Only where the base source itself is faint.
                EXPECT_LT(c.base(nm), 0.01 * c.base_peak) << nm << " nm";
            }
        }
        EXPECT_GT(defined, 350);
        // The line on the chart has a gap wherever the transmission is n/a.
        QCPGraph* line = app.chart_area()->line_plot_3;
        int gaps = 0;
        for (auto it = line->data()->constBegin(); it != line->data()->constEnd(); ++it) gaps += std::isnan(it->value);
        EXPECT_EQ(gaps, 500 - defined);
        if (defined < 500) {
            EXPECT_TRUE(said.contains("it is n/a elsewhere")) << said.toStdString();
        }

        const fs::path csv = tmp.path() / "filter.csv";
        app.filter_dark()->save_filter_csv_to(QString::fromStdString(csv.string()));
        const auto rows = filter_csv_rows(file_text(csv));
        ASSERT_EQ(rows.size(), 500u);
        for (int i = 0; i < 500; ++i) {
            if (std::isfinite(t[5][i]))
                EXPECT_NEAR(csv_value(rows[i][5]), t[5][i], 1e-9) << 350 + i << " nm";
            else
                EXPECT_EQ(rows[i][5], "n/a") << 350 + i << " nm";
        }
    }
}

// A base taken in darkness ends its run in red and is not stored; "Calculate Curve" says why it
// draws nothing, and the export writes no zeros as data, saying that no curve was calculated.
TEST_F(PanelsRun, AFilterRunWhoseBaseWasTakenInDarknessSaysSoAndWritesNoData) {
    App app(options());
    wait_connected(app);
    app.open_measure_window();
    choose(app.mode_column()->frame7_left_measure->type_measurement_spinbox, "-- Filter Measurements --");
    FilterPanel* fp = app.mode_column()->frame7_left_measure->frame_filter_measurement;
    const auto before = app.state().tablica_wynikow_filter;

    emulator->set_source(q58::emulator::source_by_name("dark"));
    QTest::mouseClick(fp->button_measure_base, Qt::LeftButton);
    Q58_ASSERT_WAIT(!app.state().czy_measure_base, 60000);
    EXPECT_TRUE(app.status_line()->text().contains("Base measurement stopped: no light"))
        << app.status_line()->text().toStdString();
    EXPECT_EQ(app.status_line()->color(), "red");
    EXPECT_EQ(app.state().tablica_wynikow_filter, before) << "nothing stored";

    emulator->set_source(q58::emulator::white_led);
    QTest::mouseClick(fp->button_measure_filter, Qt::LeftButton);
    Q58_ASSERT_WAIT(!app.state().czy_measure_filter, 60000);
    QTest::mouseClick(fp->button_calculate_curve, Qt::LeftButton);
    EXPECT_TRUE(app.status_line()->text().contains("No filter curve: no base has been measured"))
        << app.status_line()->text().toStdString();
    EXPECT_EQ(app.status_line()->color(), "orange");
    EXPECT_TRUE(fp->text_box_filter->toPlainText().contains("No filter curve"));

    const fs::path csv = tmp.path() / "filter.csv";
    app.filter_dark()->save_filter_csv_to(QString::fromStdString(csv.string()));
    EXPECT_TRUE(app.status_line()->text().contains("no filter curve has been calculated"))
        << app.status_line()->text().toStdString();
    const auto rows = filter_csv_rows(file_text(csv));
    ASSERT_EQ(rows.size(), 500u);
    for (const auto& r : rows) {
        EXPECT_EQ(r[1], "") << "no base";
        EXPECT_FALSE(r[3].empty()) << "the filter's values";
        EXPECT_EQ(r[5], "") << "no response";
    }
}

// The EEPROM's bytes of channel 2's dark coefficients, as the emulator holds them.
std::vector<std::uint8_t> dark_2_bytes(const q58::emulator::SpectrometerEmulator& emu) {
    std::vector<std::uint8_t> bytes;
    for (unsigned i = 0; i < 8; ++i)
        bytes.push_back(emu.eeprom(q58::device::spectrometr_new::ADDRES_START_EPROOM_DARK2 + i));
    return bytes;
}

std::vector<std::uint8_t> float_bytes(double a, double b) {
    std::vector<std::uint8_t> bytes;
    for (const double v : {a, b}) {
        const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(v));
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(bits >> (24 - 8 * k)));
    }
    return bytes;
}

// The sweep's frames are taken off the GUI thread at the device's own pace: the tick keeps its
// rhythm even at the 1 s integration times.
TEST_F(PanelsRun, TheDarkSweepFindsTheDarkLineOfChannel2AndWritesIt) {
    emulator->set_source(q58::emulator::source_by_name("dark"));
    App app(options());
    wait_connected(app);
    app.open_measure_window();
    MeasurePanel* m = app.mode_column()->frame7_left_measure;
    choose(m->type_measurement_spinbox, "-- Calibration --");
    const auto c1_before = app.spectrometr()->calibration_1();
    QCPGraph* curve = app.chart_area()->line_plot;

    // Gaps between two passes in wall time, and in the GUI thread's own processor time, which a
    // loaded machine does not stretch: a frame waited for on the GUI thread shows in both.
    using Clock = std::chrono::steady_clock;
    const auto gui_cpu = q58::test::thread_cpu_time;
    Clock::duration longest{};
    std::chrono::nanoseconds longest_cpu{};
    Clock::time_point last{};
    std::chrono::nanoseconds last_cpu{};
    int first_frame_points = -1;
    app.tick()->pass_done = [&] {
        const auto now = Clock::now();
        const auto cpu = gui_cpu();
        if (app.state().czy_measure_dark && last != Clock::time_point{}) {
            longest = std::max(longest, now - last);
            longest_cpu = std::max(longest_cpu, cpu - last_cpu);
        }
        last = now;
        last_cpu = cpu;
        if (first_frame_points < 0 && app.state().czy_measure_dark && app.state().zmiana_stanu == 2 &&
            curve->dataCount() > 0)
            first_frame_points = curve->dataCount();
    };
    curve->data()->clear();
    QTest::mouseClick(m->frame_calibr_measurement_spin->button_measure_dark, Qt::LeftButton);
    EXPECT_TRUE(app.state().czy_measure_dark);
    EXPECT_FALSE(app.top_bar()->button_connect->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.state().czy_measure_dark; }, 120000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.filter_dark()->eeprom_write_running(); }, 60000));
    app.tick()->pass_done = nullptr;
    RecordProperty("longest_tick_gap_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
    EXPECT_LT(longest_cpu, std::chrono::milliseconds(200))
        << std::chrono::duration_cast<std::chrono::milliseconds>(longest_cpu).count()
        << " ms of the GUI thread's processor time between two passes";
    // A frame of 1 s waited for on the GUI thread would show here whatever the load.
    EXPECT_LT(longest, std::chrono::milliseconds(900))
        << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms between two passes";
    EXPECT_EQ(first_frame_points, 288) << "the first raw frame over the channel's pixels";
    EXPECT_TRUE(app.top_bar()->button_connect->isEnabled());
    EXPECT_TRUE(app.status_line()->text().contains("Dark coefficients written")) << app.status_line()->text().toStdString();
    EXPECT_EQ(app.spectrometr()->time_2(), 1000);

    // The coefficients in their own meaning: the emulator's dark counts are (a·t + b)·1.04 with
    // its a and b, and the chain multiplies the coefficients by 1.04.
    const auto& model = emulator->instrument().channels[1];
    const auto c2 = app.spectrometr()->calibration_2();
    EXPECT_NEAR(c2.wsp_a, model.dark_a, 1e-4);
    EXPECT_NEAR(c2.wsp_b, model.dark_b, 5.0);
    EXPECT_NE(app.status_line()->text().indexOf(QString::fromStdString(
                  "Channel 2: a = " + q58::foundations::repr(c2.wsp_a) + ", b = " + q58::foundations::repr(c2.wsp_b))),
              -1)
        << app.status_line()->text().toStdString();
    EXPECT_EQ(app.spectrometr()->calibration_1().wsp_a, c1_before.wsp_a) << "channel 1 keeps its line";
    const auto record = q58::foundations::load_calibration_file(calibration() / q58::device::kCustomRecordFile);
    EXPECT_EQ(record.info.dark_a_2, c2.wsp_a);
    EXPECT_EQ(record.info.dark_b_1, c1_before.wsp_b);
    EXPECT_TRUE(m->frame_calibr_measurement_spin->text_box_dark->toPlainText().contains(" Dark y=ax+b fo Channel 2: y="));
    EXPECT_EQ(dark_2_bytes(*emulator), float_bytes(c2.wsp_a, c2.wsp_b)) << "the line in the device's EEPROM";

    // Illuminant A measured through the swept coefficients reads as the source itself: X, Y, Z of
    // the measured spectrum against the source's, both summed here with the CIE observer.
    emulator->set_source(q58::emulator::illuminant_a);
    app.spectrometr()->set_old_dark_method(true);
    choose(m->type_measurement_spinbox, "-- Measurements --");
    app.state().measured_values.clear();
    QTest::mouseClick(m->frame_measurement_spin->button_single, Qt::LeftButton);
    Q58_ASSERT_WAIT(!app.measurement()->worker_running() && app.status_line()->text().endsWith(kDoneText), 30000);
    const std::vector<double> got = app.state().measured_values;
    ASSERT_EQ(got.size(), 500u);
    const auto measured = q58::test::source_colour([&](double nm) { return got[static_cast<std::size_t>(nm - 350)]; });
    const auto expected = q58::test::source_colour(q58::emulator::illuminant_a);
    EXPECT_NEAR(measured.Y, expected.Y, 0.002 * expected.Y);
    EXPECT_NEAR(measured.x, expected.x, 0.0005);
    EXPECT_NEAR(measured.y, expected.y, 0.0005);
}

// A device that stops giving frames part-way: the sweep and the filter run stop with a red
// message, and neither the local files nor the device's EEPROM change.
TEST_F(PanelsRun, ARunWhoseShotsStopComingEndsWithoutWritingAnything) {
    struct Case {
        const char* name;
        bool sweep;
        q58::emulator::Faults faults;
    } cases[] = {
        {"sweep, short replies from the 7th frame", true, {.letters = "Q", .pass = 6, .short_payload = -1}},
        {"filter, silence from the 3rd shot", false, {.letters = "Q", .pass = 2, .silent = -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emulator->clear_faults();
        emulator->set_source(q58::emulator::source_by_name(c.sweep ? "dark" : "A"));
        App app(options());
        wait_connected(app);
        app.open_measure_window();
        MeasurePanel* m = app.mode_column()->frame7_left_measure;
        const fs::path record = calibration() / q58::device::kCustomRecordFile;
        const bool had_record = fs::exists(record);
        const std::string record_before = had_record ? file_text(record) : std::string();
        const auto eeprom_before = dark_2_bytes(*emulator);
        const auto c2_before = app.spectrometr()->calibration_2();
        const auto table_before = app.state().tablica_wynikow_filter;

        emulator->set_faults(c.faults);
        if (c.sweep) {
            choose(m->type_measurement_spinbox, "-- Dark Measurement --");
            QTest::mouseClick(m->frame_dark_measurement_spin->button_measure_dark, Qt::LeftButton);
            ASSERT_TRUE(app.state().czy_measure_dark);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !app.state().czy_measure_dark; }, 120000));
        } else {
            choose(m->type_measurement_spinbox, "-- Filter Measurements --");
            QTest::mouseClick(m->frame_filter_measurement->button_measure_base, Qt::LeftButton);
            ASSERT_TRUE(app.state().czy_measure_base);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !app.state().czy_measure_base; }, 120000));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app.filter_dark()->device_work_running(); }, 60000));
        emulator->clear_faults();
        EXPECT_EQ(app.status_line()->color(), "red");
        EXPECT_TRUE(app.status_line()->text().contains("no new spectrum")) << app.status_line()->text().toStdString();
        EXPECT_EQ(fs::exists(record), had_record);
        if (had_record) {
            EXPECT_EQ(file_text(record), record_before);
        }
        EXPECT_EQ(dark_2_bytes(*emulator), eeprom_before);
        EXPECT_EQ(app.spectrometr()->calibration_2().wsp_a, c2_before.wsp_a);
        EXPECT_EQ(app.spectrometr()->calibration_2().wsp_b, c2_before.wsp_b);
        EXPECT_EQ(app.state().tablica_wynikow_filter, table_before);
    }
}

// The last word of a dark sweep is its true outcome, and it stays: a sweep cancelled by a second
// press changed nothing; one whose calibration record could not be saved says so; one with the
// light on names the saturation. None of them ends in the green "written" of a sweep that did all.
TEST_F(PanelsRun, TheDarkSweepsLastMessageIsItsTrueOutcome) {
    struct Case {
        const char* name;
        const char* source;
        enum { cancel, unsaved, lamp_on } how;
        const char* colour;
        const char* says;
    } cases[] = {
        {"cancelled", "dark", Case::cancel, "orange", "Dark current measurement cancelled"},
        {"record not saved", "dark", Case::unsaved, "red", "but not saved in the calibration record"},
        {"lamp on", "A", Case::lamp_on, "red", "the sensor is saturated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emulator->set_source(q58::emulator::source_by_name(c.source));
        App app(options());
        wait_connected(app);
        app.open_measure_window();
        MeasurePanel* m = app.mode_column()->frame7_left_measure;
        choose(m->type_measurement_spinbox, "-- Dark Measurement --");
        const fs::path record = calibration() / q58::device::kCustomRecordFile;
        fs::remove_all(record);
        // A folder where the record goes: it cannot be written.
        if (c.how == Case::unsaved) fs::create_directories(record);
        const auto c2_before = app.spectrometr()->calibration_2();

        QPushButton* button = m->frame_dark_measurement_spin->button_measure_dark;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(app.state().czy_measure_dark);
        if (c.how == Case::cancel) {
            Q58_ASSERT_WAIT(app.state().zmiana_stanu == 2, 30000);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        Q58_ASSERT_WAIT(!app.state().czy_measure_dark, 120000);
        Q58_ASSERT_WAIT(!app.filter_dark()->device_work_running() && !app.filter_dark()->eeprom_write_running(),
                        60000);
        // The message stays while the window goes on ticking.
        int passes = 0;
        app.tick()->pass_done = [&] { ++passes; };
        Q58_ASSERT_WAIT(passes >= 10, 10000);
        app.tick()->pass_done = nullptr;
        const std::string status = app.status_line()->text().toStdString();
        EXPECT_EQ(app.status_line()->color(), c.colour) << status;
        EXPECT_NE(status.find(c.says), std::string::npos) << status;
        EXPECT_EQ(status.find("Dark coefficients written to the spectrometer."), std::string::npos) << status;
        if (c.how != Case::unsaved) {
            EXPECT_EQ(app.spectrometr()->calibration_2().wsp_a, c2_before.wsp_a);
            EXPECT_EQ(app.spectrometr()->calibration_2().wsp_b, c2_before.wsp_b);
        }
        fs::remove_all(record);
    }
    emulator->set_source(q58::emulator::source_by_name("A"));
}
