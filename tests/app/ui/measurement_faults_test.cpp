// Readings that used to be wrong for a reason the program knew, through the main window on the
// offscreen platform against the spectrometer emulator over TCP on 127.0.0.1: a spectrometer
// power-cycled behind its link, the two ends of every spectrum, a both-channel measurement saved,
// and measurements of darkness. Every value is held against the emulator's source summed here with
// the CIE 1931 observer of tests/data, never against the program's own output.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/measurement.hpp"
#include "app/spectrum_files.hpp"
#include "app/ui/colour_views.hpp"
#include "app/ui/dark_current_panel.hpp"
#include "app/ui/device_settings_window.hpp"
#include "app/ui/file_panel.hpp"
#include "app/ui/filter_dark_controller.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/measurement_control.hpp"
#include "app/ui/measurements_panel.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/options_bar.hpp"
#include "app/ui/results_panel.hpp"
#include "app/ui/status_line.hpp"
#include "app/ui/top_bar.hpp"
#include "colorimetry/ui/results_table_model.hpp"
#include "emulator.hpp"
#include "emulator_server.hpp"
#include "panels_fixture.hpp"
#include "qt_wait.hpp"
#include "virtual_instrument.hpp"

using namespace q58::app;
using namespace q58::app::ui;
namespace fs = std::filesystem;

namespace {

void choose(QComboBox* combo, const QString& text) {
    combo->setCurrentIndex(combo->findText(text));
    emit combo->activated(combo->currentIndex());
}

class MeasurementFaults : public q58::app::ui::test::PanelsRun {
protected:
    void SetUp() override {
        PanelsRun::SetUp();
        // The installation's dark removal: the device's formula (line 6), which the emulator
        // follows exactly.
        set_add_file("1\r\n192.168.4.1\r\n1\r\n0\r\n0\r\n1\r\n");
        emulator->set_source(q58::emulator::white_led);
        app = std::make_unique<App>(options());
        wait_connected(*app);
        app->open_measure_window();
        choose(measure()->type_measurement_spinbox, "-- Measurements --");
    }
    void TearDown() override { app.reset(); }

    MeasurePanel* measure() const { return app->mode_column()->frame7_left_measure; }
    MeasurementsPanel* panel() const { return measure()->frame_measurement_spin; }
    QString status() const { return app->status_line()->text(); }
    std::string cell(const std::string& name) const {
        for (const auto& row : app->results_panel()->results_model.rows)
            if (row.name == name && row.value(1)) return q58::colorimetry::ui::cell_text(*row.value(1));
        return {};
    }
    double y_cell() const {
        const std::string text = cell("Y");
        return text.empty() || text == "n/a" ? std::nan("") : std::stod(text);
    }
    // Presses a measurement button and waits for the poller's last word, whatever it is.
    void measure_with(QPushButton* button) {
        button->click();
        Q58_ASSERT_WAIT(!app->measurement()->worker_running() && !status().contains("in progess"), 60000);
    }
    // The spectrometer power-cycled: the emulator goes, its link with it, and comes back on the same
    // port as a device does, at its own defaults (channel 2, 40 ms).
    void power_cycle(const q58::emulator::SourceSpectrum& source) {
        const int port = server->port();
        server.reset();
        emulator =
            std::make_shared<q58::emulator::SpectrometerEmulator>(q58::emulator::EmulatorOptions{.exposure_scale = 0});
        emulator->set_source(source);
        server = std::make_unique<q58::emulator::TcpServer>(emulator, port);
    }
    // Live view until it has drawn `frames` spectra after the first; its Y then.
    double live_y(int frames) {
        QCheckBox* live = app->options_bar()->check_live;
        live->click();
        EXPECT_TRUE(app->state().czy_live);
        q58::device::spectrometr_new* d = app->spectrometr();
        for (int i = 0; i <= frames; ++i) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return d->ret(); }, 10000)) << "live spectrum " << i;
            EXPECT_TRUE(QTest::qWaitFor([&] { return !d->ret(); }, 10000)) << "live spectrum " << i << " drawn";
        }
        const double y = y_cell();
        live->click();
        EXPECT_FALSE(app->state().czy_live);
        return y;
    }

    std::unique_ptr<App> app;
};

}  // namespace

// The spectrometer reset behind its link between a measurement and live view: the reconnection
// gives it the channel and the integration time in force again (checked by reading the time back)
// before live view uses a frame, and says so. Live view then reads the source's Y within 1 %, as
// after a dark sweep, which leaves 1 ms in force (the device's own default is 40 ms).
TEST_F(MeasurementFaults, AReconnectedSpectrometerMeasuresWithTheTimeInForce) {
    const double expected = q58::test::source_colour(q58::emulator::white_led).Y;
    q58::device::spectrometr_new* d = app->spectrometr();
    measure_with(panel()->button_single);
    ASSERT_TRUE(status().endsWith(kDoneText)) << status().toStdString();
    ASSERT_NE(d->time_2(), 40000) << "the search found the device's own default: no reset could show";
    EXPECT_NEAR(y_cell(), expected, 0.01 * expected) << "Single Measure";

    power_cycle(q58::emulator::white_led);
    Q58_ASSERT_WAIT(status().contains("The spectrometer reconnected"), 30000);
    EXPECT_TRUE(status().contains(QString::fromStdString("at " + format_time(d->time_2())))) << status().toStdString();
    EXPECT_EQ(emulator->time_code(), q58::device::time_to_code(d->time_2()));
    EXPECT_NEAR(live_y(3), expected, 0.01 * expected) << "live view after the reset";

    // The dark sweep (its frames in darkness) leaves 1000 us in force on both channels.
    emulator->set_source(q58::emulator::source_by_name("dark"));
    app->open_measure_window();  // live view ended by leaving the mode
    choose(measure()->type_measurement_spinbox, "-- Dark Measurement --");
    measure()->frame_dark_measurement_spin->button_measure_dark->click();
    ASSERT_TRUE(app->state().czy_measure_dark);
    Q58_ASSERT_WAIT(!app->state().czy_measure_dark && !app->filter_dark()->eeprom_write_running(), 120000);
    ASSERT_TRUE(status().contains("Dark coefficients written")) << status().toStdString();
    ASSERT_EQ(d->time_2(), 1000);
    choose(measure()->type_measurement_spinbox, "-- Measurements --");

    power_cycle(q58::emulator::white_led);
    Q58_ASSERT_WAIT(status().contains("The spectrometer reconnected"), 30000);
    EXPECT_TRUE(status().contains(QString::fromStdString("at " + format_time(1000)))) << status().toStdString();
    EXPECT_NEAR(live_y(3), expected, 0.01 * expected) << "live view after a dark sweep and the reset";
}

// Illuminant A's two ends, 350 and 849 nm, read within a few per cent of the source: the
// smoothing no longer takes them for neighbours (350 nm read 41.5 for 4.7, 849 nm 14 % low). In
// the current measurement and in the exported CSV alike.
TEST_F(MeasurementFaults, IlluminantAReadsTrueAtBothEndsOfTheSpectrum) {
    emulator->set_source(q58::emulator::illuminant_a);
    measure_with(panel()->button_single);
    ASSERT_TRUE(status().endsWith(kDoneText)) << status().toStdString();
    const std::vector<double> got = app->state().measured_values;
    ASSERT_EQ(got.size(), 500u);
    for (const int nm : {350, 351, 352, 847, 848, 849})
        EXPECT_NEAR(got[nm - 350], q58::emulator::illuminant_a(nm), 0.03 * q58::emulator::illuminant_a(nm))
            << nm << " nm";

    const fs::path csv = tmp.path() / "A.csv";
    app->choose_file.save = [&](const QString&, const QString&) { return QString::fromStdString(csv.string()); };
    app->open_file_window();
    app->mode_column()->frame7_left_file->button_export_csv->click();
    const std::string text = q58::test::read_text(csv);
    for (const int nm : {350, 849}) {
        const std::string head = "\r\n" + std::to_string(nm) + ";";
        const auto at = text.find(head);
        ASSERT_NE(at, std::string::npos) << nm;
        std::string value = text.substr(at + head.size(), text.find("\r\n", at + 2) - at - head.size());
        std::replace(value.begin(), value.end(), ',', '.');
        EXPECT_NEAR(std::stod(value), q58::emulator::illuminant_a(nm), 0.03 * q58::emulator::illuminant_a(nm)) << nm;
    }
}

// Both channels ticked in Device Settings, after a dark live view: Single Measure of the LED makes
// the channel-2 spectrum the measurement. The results list reads the LED, and Save writes the LED
// under this measurement's rows (it wrote the dark live frame before).
TEST_F(MeasurementFaults, ABothChannelMeasurementIsTheOneThatIsSaved) {
    emulator->set_source(q58::emulator::source_by_name("dark"));
    live_y(2);
    ASSERT_TRUE(app->state().measured_too_weak) << "the dark live frame stayed the measurement";

    app->top_bar()->button_settings->click();
    DeviceSettingsWindow* w = app->settings_window();
    ASSERT_TRUE(w && w->isVisible());
    w->check_channel_1->click();
    ASSERT_TRUE(w->check_channel_1->isChecked() && w->check_channel_2->isChecked());
    w->close();
    ASSERT_EQ(app->spectrometr()->kanal(), q58::device::Channel::Both);

    emulator->set_source(q58::emulator::white_led);
    app->open_measure_window();
    choose(measure()->type_measurement_spinbox, "-- Measurements --");
    const auto expected = q58::test::source_colour(q58::emulator::white_led);
    for (QPushButton* button : {panel()->button_single, panel()->button_multiple}) {
        SCOPED_TRACE(button->text().toStdString());
        measure_with(button);
        ASSERT_TRUE(status().endsWith(kDoneText)) << status().toStdString();
        EXPECT_NEAR(y_cell(), expected.Y, 0.01 * expected.Y);
        EXPECT_NEAR(std::stod(cell("x")), expected.x, 0.002);

        const fs::path file = tmp.path() / "both.sepctr";
        fs::remove(file);
        app->choose_file.save = [&](const QString&, const QString&) { return QString::fromStdString(file.string()); };
        app->open_file_window();
        app->mode_column()->frame7_left_file->button_save->click();
        const SpectrumRecord saved = read_spectrum_file(file);
        ASSERT_EQ(saved.values.size(), 500u);
        const auto measured = q58::test::source_colour([&](double nm) { return saved.values[nm - 350]; });
        EXPECT_NEAR(measured.Y, expected.Y, 0.01 * expected.Y) << "the file holds the LED";
        EXPECT_NEAR(measured.x, expected.x, 0.002);
        EXPECT_EQ(saved.info.at(2).second, "Both");
        app->open_measure_window();
        choose(measure()->type_measurement_spinbox, "-- Measurements --");
    }
}

// Darkness after a lamp: Multiple Measure (N = 2) runs its exposure search to the longest times
// and ends with "No light" and the lamp's values gone, instead of a time-out at 10 s that left
// them on the screen; live view in darkness leaves none of the lamp's colour rendering beside its
// "No light".
TEST_F(MeasurementFaults, DarknessAfterALampSaysNoLightAndLeavesNothingOfTheLamp) {
    measure_with(panel()->button_single);
    ASSERT_TRUE(status().endsWith(kDoneText));
    ASSERT_NE(cell("Ra"), "n/a");
    ASSERT_FALSE(app->colour_views()->CRI_tree->topLevelItem(0)->text(1).isEmpty());

    emulator->set_source(q58::emulator::source_by_name("dark"));
    QComboBox* n = panel()->combo_n_multi;
    n->setCurrentIndex(n->findText("2"));
    emit n->activated(n->currentIndex());
    ASSERT_EQ(app->state().N_multiple, 2);
    measure_with(panel()->button_multiple);
    EXPECT_TRUE(status().contains(kNoLightText)) << status().toStdString();
    EXPECT_EQ(app->status_line()->color(), "red");
    for (const char* name : {"x", "y", "CCT", "Ra"}) EXPECT_EQ(cell(name), "n/a") << name;
    EXPECT_TRUE(app->state().measured_too_weak);

    // The lamp again, then live view in darkness.
    emulator->set_source(q58::emulator::white_led);
    measure_with(panel()->button_single);
    ASSERT_TRUE(status().endsWith(kDoneText));
    ASSERT_FALSE(app->colour_views()->CRI_tree->topLevelItem(0)->text(1).isEmpty());
    emulator->set_source(q58::emulator::source_by_name("dark"));
    QCheckBox* live = app->options_bar()->check_live;
    live->click();
    Q58_ASSERT_WAIT(status().contains(kNoLightText), 20000);
    QTest::qWait(300);
    for (const char* name : {"x", "y", "CCT", "Ra"}) EXPECT_EQ(cell(name), "n/a") << name;
    QTreeWidget* cri = app->colour_views()->CRI_tree;
    for (int i = 0; i < cri->topLevelItemCount(); ++i)
        EXPECT_TRUE(cri->topLevelItem(i)->text(1).isEmpty() || cri->topLevelItem(i)->text(1) == "n/a")
            << cri->topLevelItem(i)->text(0).toStdString() << " " << cri->topLevelItem(i)->text(1).toStdString();
    live->click();
}
