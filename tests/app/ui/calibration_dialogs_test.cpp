// The calibration panel and the download prompt on a shown main window with the event loop
// running, against the spectrometer emulator over TCP on 127.0.0.1: the progress dialogs hold
// the window while they are up and give it back when they close; a whole calibration of
// channel 2 from the measurement to the device's EEPROM.
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/measurement.hpp"
#include "app/ui/calibration_panel.hpp"
#include "app/ui/measurement_control.hpp"
#include "app/ui/measurements_panel.hpp"
#include "app/ui/chart_area.hpp"
#include "app/ui/status_line.hpp"
#include "device/calibration_files.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/ui/charts/chart_figure.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/top_bar.hpp"
#include "foundations/ui/progress_dialog.hpp"
#include "panels_fixture.hpp"
#include "virtual_instrument.hpp"
#include "window_click.hpp"

using namespace q58::app;
using namespace q58::app::ui;
using q58::app::ui::test::PanelsRun;
using q58::test::click_through_window;
namespace fs = std::filesystem;

namespace {

void choose_sub_panel(QComboBox* combo, const QString& text) {
    combo->setCurrentIndex(combo->findText(text));
    emit combo->activated(combo->currentIndex());
}

bool progress_dialog_open(App& app) {
    return !app.root()->findChildren<q58::foundations::ui::ProgressDialog*>().isEmpty();
}

// The Measure mode with its calibration panel shown.
CalibrationPanel* open_calibration_panel(App& app) {
    app.open_measure_window();
    MeasurePanel* m = app.mode_column()->frame7_left_measure;
    choose_sub_panel(m->type_measurement_spinbox, "-- Calibration --");
    return m->frame_calibr_measurement_spin;
}

// The reference file of illuminant A times `scale`, 340..860 nm, a tab between the columns.
void write_reference_a(const std::filesystem::path& file, double scale) {
    std::string text;
    for (int nm = 340; nm <= 860; ++nm)
        text += std::to_string(nm) + ".0\t" + q58::foundations::repr(scale * q58::emulator::illuminant_a(nm)) + "\n";
    q58::test::write_text(file, text);
}

}  // namespace

using CalibrationDialogs = PanelsRun;

// Each caller opens its dialog and closes it; afterwards a click through the window system on a
// main-window button reaches the button. (The panel's own buttons may lie outside the visible
// part of its scroll area, so the callers are started with clicks sent to them directly.)
TEST_F(CalibrationDialogs, EveryProgressDialogGivesTheMainWindowBackWhenItCloses) {
    App app(options());
    wait_connected(app);
    ASSERT_TRUE(app.spectrometr()->czy_connected());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.root()));
    app.open_measure_window();
    MeasurePanel* m = app.mode_column()->frame7_left_measure;
    choose_sub_panel(m->type_measurement_spinbox, "-- Calibration --");
    CalibrationPanel* panel = m->frame_calibr_measurement_spin;
    ASSERT_NE(panel, nullptr);
    CalibrationController* c = app.calibration();

    const fs::path refused = tmp.path() / "table.csv";
    q58::test::write_text(refused, "1000\n\"\"\n1.0\n");
    const fs::path table = tmp.path() / "copy" / "tablica_kalibracyjna_2_new.csv";
    fs::create_directories(table.parent_path());
    fs::copy_file(calibration() / "tablica_kalibracyjna_2_new.csv", table);
    const fs::path record = calibration() / "spectrometers_calibration_data.calib";

    struct Case {
        const char* name;
        std::function<void()> start;
    } cases[] = {
        {"Measure Channel 2", [&] { QTest::mouseClick(panel->button_measure_channel_2, Qt::LeftButton); }},
        {"Write table, refused file",
         [&] {
             c->ask_open_file = [&](const QString&, const QString&) { return QString::fromStdString(refused.string()); };
             QTest::mouseClick(panel->button_write_calibration_file, Qt::LeftButton);
         }},
        {"Write table from file",
         [&] {
             c->ask_open_file = [&](const QString&, const QString&) { return QString::fromStdString(table.string()); };
             QTest::mouseClick(panel->button_write_calibration_file, Qt::LeftButton);
         }},
        {"Write dark from file",
         [&] {
             c->ask_open_file = [&](const QString&, const QString&) { return QString::fromStdString(record.string()); };
             QTest::mouseClick(panel->button_write_dark_file, Qt::LeftButton);
         }},
        {"Yes on the download prompt",
         [&] {
             c->offer_calibration_download();
             ASSERT_TRUE(QTest::qWaitFor(
                 [&] { return prompt_button(app, "button_yes") && prompt_button(app, "button_yes")->isVisible(); },
                 5000));
             QTest::qWait(20);
             click_through_window(prompt_button(app, "button_yes"));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return progress_dialog_open(app); }, 5000)) << "no dialog opened";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !progress_dialog_open(app) && !c->job_running(); }, 60000));
        QTest::qWait(30);
        QSignalSpy clicks(app.top_bar()->button_measure, &QPushButton::clicked);
        click_through_window(app.top_bar()->button_measure);
        ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.count() == 1; }, 2000)) << "the main window stays blocked";
        choose_sub_panel(m->type_measurement_spinbox, "-- Calibration --");
    }
}

namespace {

// The four bytes of a value as the device's EEPROM holds them.
std::vector<std::uint8_t> eeprom_float(double v) {
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(v));
    std::vector<std::uint8_t> out;
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(bits >> (24 - 8 * k)));
    return out;
}

// A measurement after the calibration reproduces the reference within this fraction from
// kReproducedFrom to kReproducedTo nm (measured: under 0.25 %), and within kEndTolerance at the
// grid's ends, where the smoothing has a neighbour on one side only (measured: 0.7 % at 350 nm;
// 350 nm read 8.7 times the reference and 849 nm 14 % low while the smoothing joined the ends).
// The factors are the instrument's own within kFactorTolerance (measured: 0.1 % at 849 nm).
constexpr double kReproducedTolerance = 0.005;
constexpr int kReproducedFrom = 356;
constexpr int kReproducedTo = 845;
constexpr double kEndTolerance = 0.02;
constexpr double kFactorTolerance = 0.01;

}  // namespace

// The whole spectral calibration of channel 2 as a service technician does it, against the
// emulator lit by illuminant A: measure, load a reference made from that same source (shown at
// its own scale), calibrate; the table reaches the local file, the driver and the EEPROM.
TEST_F(CalibrationDialogs, MeasureLoadTheReferenceAndCalibrateWritesTheTableEverywhere) {
    emulator->set_source(q58::emulator::source_by_name("A"));
    // The installation removes the dark current by the formula (line 6), as the calibration does.
    // With the noise floor instead, a source that lights every pixel, as A does, loses its lower
    // half as "dark" (0 below about 600 nm, under 30 % of itself above).
    set_add_file("1\r\n192.168.4.1\r\n1\r\n0\r\n0\r\n1\r\n");
    App app(options());
    wait_connected(app);
    CalibrationPanel* panel = open_calibration_panel(app);
    MeasurePanel* m = app.mode_column()->frame7_left_measure;
    CalibrationController* c = app.calibration();
    q58::device::spectrometr_new* d = app.spectrometr();
    ASSERT_EQ(d->kanal(), q58::device::Channel::Two);

    QTest::mouseClick(panel->button_measure_channel_2, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->job_running() && !progress_dialog_open(app); }, 60000));
    ASSERT_EQ(c->calibration_frame(2).size(), 288u) << app.status_line()->text().toStdString();
    ASSERT_TRUE(c->calibration_time(2));

    // The reference: the source itself.
    const fs::path reference = tmp.path() / "reference A.txt";
    write_reference_a(reference, 1.0);
    c->ask_open_file = [&](const QString&, const QString&) { return QString::fromStdString(reference.string()); };
    QTest::mouseClick(panel->button_load_reference, Qt::LeftButton);
    EXPECT_TRUE(app.status_line()->text().contains("Reference loaded")) << app.status_line()->text().toStdString();
    // Drawn at its own scale, not on the frame's 0-70000 counts.
    QCPGraph* curve = app.chart_area()->line_plot;
    ASSERT_GT(curve->dataCount(), 0);
    double top = 0;
    for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) top = std::max(top, it->value);
    const QCPRange y = app.chart_area()->fig_spec->yAxis->range();
    EXPECT_GT(top, 0.3 * y.upper) << "curve top " << top << " on an axis up to " << y.upper;

    QTest::mouseClick(panel->button_calibrate, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->job_running(); }, 120000));
    EXPECT_TRUE(app.status_line()->text().contains("calibration written to the device"))
        << app.status_line()->text().toStdString();

    const auto table = q58::device::read_calibration_table(calibration() / q58::device::kCalibrationTable2File);
    const auto c2 = d->calibration_2();
    EXPECT_EQ(table.reference_time_us, *c->calibration_time(2));
    ASSERT_EQ(table.factors.size(), 500u);
    EXPECT_EQ(table.factors, c2.tablica_kalibracyjna);
    // The device's EEPROM holds the time and the 500 factors.
    std::vector<std::uint8_t> expected = eeprom_float(table.reference_time_us), held;
    for (const double f : table.factors) {
        const auto b = eeprom_float(f);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    for (std::size_t i = 0; i < expected.size(); ++i)
        held.push_back(emulator->eeprom(q58::device::spectrometr_new::ADDRES_START_EPROOM_WZORCOWANIE2 + i));
    EXPECT_EQ(held, expected);

    // The driver took the new table at once.
    EXPECT_EQ(c2.t_probkowania_kalibracyjny, table.reference_time_us);
    // The factors are the emulated instrument's own, at the two ends of the grid as inside it (the
    // reference is smoothed as every spectrum is; the ends were taken for neighbours before).
    const q58::emulator::VirtualInstrument instrument(emulator->instrument());
    for (const int nm : {350, 351, 600, 848, 849}) {
        const double own = instrument.calibration_factor(1, nm, table.reference_time_us);
        EXPECT_NEAR(table.factors[nm - 350], own, kFactorTolerance * own) << nm << " nm";
    }

    // A following single measurement of the same source gives the reference back: automatically
    // exposed (at the calibration frame's own time) and at a fixed half of that time (the factors
    // scale with the time).
    ASSERT_TRUE(d->old_dark_method());
    choose_sub_panel(m->type_measurement_spinbox, "-- Measurements --");
    QPushButton* single = m->frame_measurement_spin->button_single;
    const int calibration_time = static_cast<int>(*c->calibration_time(2));
    struct Measured {
        const char* name;
        bool automatic;
        int time_us;
    } runs[] = {{"automatic time", true, 0}, {"half the calibration time", false, calibration_time / 2}};
    for (const Measured& run : runs) {
        SCOPED_TRACE(run.name);
        d->set_czy_auto_time(run.automatic);
        if (!run.automatic) d->change_TIME_2(run.time_us);
        app.state().measured_values.clear();
        QTest::qWait(20);
        QTest::mouseClick(single, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return app.status_line()->text().endsWith(kDoneText) && !app.measurement()->worker_running(); },
            30000))
            << app.status_line()->text().toStdString();
        const std::vector<double> got = app.state().measured_values;
        ASSERT_EQ(got.size(), 500u);
        double worst = 0;
        int worst_nm = 0;
        for (int nm = 350; nm <= 849; ++nm) {
            const double deviation = std::abs(got[nm - 350] / q58::emulator::illuminant_a(nm) - 1.0);
            if (nm >= kReproducedFrom && nm <= kReproducedTo && deviation > worst) {
                worst = deviation;
                worst_nm = nm;
            }
        }
        EXPECT_LT(worst, kReproducedTolerance) << "at " << worst_nm << " nm";
        for (const int nm : {350, 351, 352, 847, 848, 849})
            EXPECT_NEAR(got[nm - 350], q58::emulator::illuminant_a(nm), kEndTolerance * q58::emulator::illuminant_a(nm))
                << nm << " nm";
    }
}


namespace {

// The bytes of the device's channel-2 table area (reference time and 500 factors).
std::vector<std::uint8_t> channel_2_table_area(q58::emulator::SpectrometerEmulator& e) {
    std::vector<std::uint8_t> bytes;
    for (unsigned i = 0; i < 501 * 4; ++i)
        bytes.push_back(e.eeprom(q58::device::spectrometr_new::ADDRES_START_EPROOM_WZORCOWANIE2 + i));
    return bytes;
}

// The channel-2 table as the installation ships it, read line by line here.
std::pair<double, std::vector<double>> installed_channel_2_table() {
    const std::string text =
        q58::test::read_text(fs::path(Q58_SOURCE_DIR) / "files" / "Calibration_data" / "tablica_kalibracyjna_2_new.csv");
    std::pair<double, std::vector<double>> table;
    std::size_t pos = 0;
    for (int line = 1; pos < text.size(); ++line) {
        const std::size_t end = text.find("\r\n", pos);
        const std::string field = text.substr(pos, end - pos);
        pos = end + 2;
        if (line == 1) table.first = std::stod(field);
        if (line >= 3) table.second.push_back(std::stod(field));
    }
    return table;
}

// "Measure Channel 2", then the reference file of illuminant A times `scale` loaded as the
// operator chooses it.
void measure_and_load_reference(App& app, const fs::path& reference, double scale) {
    CalibrationPanel* panel = app.mode_column()->frame7_left_measure->frame_calibr_measurement_spin;
    CalibrationController* c = app.calibration();
    QTest::mouseClick(panel->button_measure_channel_2, Qt::LeftButton);
    Q58_ASSERT_WAIT(!c->job_running() && !progress_dialog_open(app), 60000);
    ASSERT_EQ(c->calibration_frame(2).size(), 288u) << app.status_line()->text().toStdString();
    write_reference_a(reference, scale);
    c->ask_open_file = [reference](const QString&, const QString&) { return QString::fromStdString(reference.string()); };
    QTest::mouseClick(panel->button_load_reference, Qt::LeftButton);
    ASSERT_TRUE(app.status_line()->text().contains("Reference loaded"));
}

}  // namespace

// "Calibrate" with the reference lamp off (the emulator dark, with the emulator program's noise):
// the calibration frame fails the light check of a measurement, Calibrate stops in red, and
// nothing reaches the device, the driver or the local table; the LED then reads as before.
TEST_F(CalibrationDialogs, CalibrateWithTheLampOffStopsAndWritesNothing) {
    emulator->set_noise(2.0);
    emulator->set_source(q58::emulator::source_by_name("dark"));
    set_add_file("1\r\n192.168.4.1\r\n1\r\n0\r\n0\r\n1\r\n");
    App app(options());
    wait_connected(app);
    CalibrationPanel* panel = open_calibration_panel(app);
    CalibrationController* c = app.calibration();
    q58::device::spectrometr_new* d = app.spectrometr();

    ASSERT_NO_FATAL_FAILURE(measure_and_load_reference(app, tmp.path() / "reference A.txt", 1.0));

    const std::string file_before = q58::test::read_text(calibration() / q58::device::kCalibrationTable2File);
    const auto area_before = channel_2_table_area(*emulator);
    const auto table_before = d->calibration_2().tablica_kalibracyjna;
    emulator->clear_log();
    QTest::mouseClick(panel->button_calibrate, Qt::LeftButton);
    Q58_ASSERT_WAIT(!c->job_running(), 60000);
    const std::string status = app.status_line()->text().toStdString();
    EXPECT_EQ(app.status_line()->color(), "red") << status;
    EXPECT_NE(status.find("No light in the calibration measurement"), std::string::npos) << status;
    EXPECT_EQ(status.find("written to the device"), std::string::npos) << status;
    for (const std::string& line : emulator->received_lines()) EXPECT_NE(line.front(), 'H') << line;
    EXPECT_EQ(channel_2_table_area(*emulator), area_before);
    EXPECT_EQ(d->calibration_2().tablica_kalibracyjna, table_before);
    EXPECT_EQ(q58::test::read_text(calibration() / q58::device::kCalibrationTable2File), file_before);
}

// "Write Calibrate from file" with tables of the wrong shape, named as the channel-2 table: each is
// refused in red naming the file and the line, and nothing reaches the device or the driver.
TEST_F(CalibrationDialogs, TablesOfTheWrongShapeNeverReachTheDevice) {
    App app(options());
    wait_connected(app);
    CalibrationPanel* panel = open_calibration_panel(app);
    CalibrationController* c = app.calibration();
    q58::device::spectrometr_new* d = app.spectrometr();

    const fs::path chosen = tmp.path() / "from the lab" / "tablica_kalibracyjna_2_new.csv";
    fs::create_directories(chosen.parent_path());
    c->ask_open_file = [&](const QString&, const QString&) { return QString::fromStdString(chosen.string()); };
    std::string two_columns = "40000\r\n\"\"\r\n", zeros = two_columns, outside = two_columns, one = two_columns,
                tiny = two_columns, dip = two_columns, no_time = "0\r\n\"\"\r\n";
    for (int nm = 350; nm < 850; ++nm) {
        two_columns += std::to_string(nm) + ";0.0083\r\n";
        zeros += "0\r\n";
        outside += nm < 380 || nm > 780 ? "0.0083\r\n" : "0\r\n";
        one += nm == 560 ? "0.0083\r\n" : "0\r\n";
        tiny += nm == 560 ? "0.0083\r\n" : "1e-12\r\n";
        dip += nm == 500 ? "1e-12\r\n" : "0.0083\r\n";
        no_time += "0.0083\r\n";
    }
    const struct Case {
        const char* name;
        std::string text;
        const char* why;
    } cases[] = {
        {"wavelength;factor", two_columns, "tablica_kalibracyjna_2_new.csv line 3"},
        {"every factor 0", zeros, "tablica_kalibracyjna_2_new.csv: 401 factors of 380-780 nm are 0"},
        {"0 across 380-780 nm", outside,
         "tablica_kalibracyjna_2_new.csv: 401 factors of 380-780 nm are 0 (from 380 to 780 nm)"},
        {"0 but at 560 nm", one,
         "tablica_kalibracyjna_2_new.csv: 400 factors of 380-780 nm are 0 (from 380 to 780 nm)"},
        {"reference time 0", no_time, "tablica_kalibracyjna_2_new.csv line 1"},
        // Accepted before: every light then read as the colour of 560 nm (x 0.34, y 0.66).
        {"1e-12 but at 560 nm", tiny,
         "tablica_kalibracyjna_2_new.csv: the factor at 560 nm (0.0083) stands more than 100 "
         "times above its neighbours (1e-12 around 555-565 nm)"},
        {"one factor 1e-12", dip,
         "tablica_kalibracyjna_2_new.csv: the factor at 500 nm (1e-12) stands more than 100 times "
         "below its neighbours"},
    };
    const auto area_before = channel_2_table_area(*emulator);
    const auto table_before = d->calibration_2().tablica_kalibracyjna;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        q58::test::write_text(chosen, k.text);
        emulator->clear_log();
        QTest::mouseClick(panel->button_write_calibration_file, Qt::LeftButton);
        Q58_ASSERT_WAIT(!progress_dialog_open(app) && !c->job_running(), 20000);
        const std::string status = app.status_line()->text().toStdString();
        EXPECT_NE(status.find("Calibration table refused"), std::string::npos) << status;
        EXPECT_EQ(app.status_line()->color(), "red");
        EXPECT_NE(status.find(k.why), std::string::npos) << status;
        for (const std::string& line : emulator->received_lines()) EXPECT_NE(line.front(), 'H') << line;
        EXPECT_EQ(channel_2_table_area(*emulator), area_before);
        EXPECT_EQ(d->calibration_2().tablica_kalibracyjna, table_before);
    }
}

// "Calibrate", and "Write Calibrate from file", whose table write loses the link half-way: the
// lab's table stays in force (the driver and the local file hold the installed table) and the
// message says what the device holds.
TEST_F(CalibrationDialogs, ACalibrationCutOffByTheLinkKeepsThePreviousTable) {
    const struct Case {
        const char* name;
        bool from_file;
    } cases[] = {{"Calibrate", false}, {"Write Calibrate from file", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        emulator->clear_faults();
        App app(options());
        wait_connected(app);
        CalibrationPanel* panel = open_calibration_panel(app);
        CalibrationController* c = app.calibration();
        q58::device::spectrometr_new* d = app.spectrometr();

        const fs::path chosen = tmp.path() / "from the lab" / "tablica_kalibracyjna_2_new.csv";
        if (k.from_file) {
            // A table three times the installed one: it would triple every measurement.
            const auto installed = installed_channel_2_table();
            std::vector<double> tripled = installed.second;
            for (double& f : tripled) f *= 3;
            fs::create_directories(chosen.parent_path());
            q58::device::write_calibration_table(chosen, installed.first, tripled);
            c->ask_open_file = [&](const QString&, const QString&) { return QString::fromStdString(chosen.string()); };
        } else {
            // A reference twice the source: the new factors would double every measurement.
            ASSERT_NO_FATAL_FAILURE(measure_and_load_reference(app, tmp.path() / "reference A.txt", 2.0));
        }

        const std::string file_before = q58::test::read_text(calibration() / q58::device::kCalibrationTable2File);
        const auto area_before = channel_2_table_area(*emulator);
        // The link goes when the 1000th byte of the table is sent; Calibrate sends 32 bytes of
        // dark coefficients and polynomial first.
        q58::emulator::Faults drop;
        drop.letters = "H";
        drop.drop_after = (k.from_file ? 0 : 32) + 1000;
        emulator->set_faults(drop);
        QTest::mouseClick(k.from_file ? panel->button_write_calibration_file : panel->button_calibrate, Qt::LeftButton);
        Q58_ASSERT_WAIT(!c->job_running() && !progress_dialog_open(app), 60000);

        const std::string status = app.status_line()->text().toStdString();
        EXPECT_EQ(app.status_line()->color(), "red") << status;
        EXPECT_NE(status.find("partly written table (the first 250 of its 501 values are new"), std::string::npos)
            << status;
        EXPECT_NE(status.find("keeps measuring with the previous table"), std::string::npos) << status;
        // The device holds what the message says: 250 new values, then the values it had.
        const auto area_after = channel_2_table_area(*emulator);
        EXPECT_NE(std::vector<std::uint8_t>(area_after.begin(), area_after.begin() + 1000),
                  std::vector<std::uint8_t>(area_before.begin(), area_before.begin() + 1000));
        EXPECT_EQ(std::vector<std::uint8_t>(area_after.begin() + 1000, area_after.end()),
                  std::vector<std::uint8_t>(area_before.begin() + 1000, area_before.end()));
        // The program measures with the installed table, and the next start reads it.
        const auto installed = installed_channel_2_table();
        const auto c2 = d->calibration_2();
        EXPECT_EQ(c2.t_probkowania_kalibracyjny, installed.first);
        EXPECT_EQ(c2.tablica_kalibracyjna, installed.second);
        EXPECT_EQ(q58::test::read_text(calibration() / q58::device::kCalibrationTable2File), file_before);
    }
    emulator->clear_faults();
}
