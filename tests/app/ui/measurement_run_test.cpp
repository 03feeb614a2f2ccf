// A newcomer's first measurements, end to end: the main window offscreen against the emulated
// spectrometer (a white LED as its source) on 127.0.0.1, in a temporary data folder. Single,
// averaged and both-channel measurements, STOP, a device that falls silent, and live view.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/measurement.hpp"
#include "colorimetry/colour_verdict.hpp"
#include "app/spectrum_files.hpp"
#include "app/spectrum_values.hpp"
#include "app/tick.hpp"
#include "app/ui/app.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/measurement_control.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/options_bar.hpp"
#include "app/ui/results_panel.hpp"
#include "app/ui/status_line.hpp"
#include "app/ui/top_bar.hpp"
#include "app_home.hpp"
#include "colorimetry/tm30.hpp"
#include "device/protocol.hpp"
#include "foundations/storage/installation_settings.hpp"
#include "emulator_server.hpp"
#include "qt_wait.hpp"
#include "test_support.hpp"
#include "tests/device/device_test_support.hpp"
#include "virtual_instrument.hpp"

using namespace q58::app;
using namespace q58::app::ui;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class MeasurementRun : public ::testing::Test, protected q58::app::ui::test::AppHome {
protected:
    void SetUp() override {
        emulator->set_source(q58::emulator::white_led);
        emulator->set_noise(0);
        start_connected(app);
    }
    void TearDown() override { app.reset(); }

    MeasurementsPanel* panel() const { return app->mode_column()->frame7_left_measure->frame_measurement_spin; }
    QString status() const { return app->status_line()->text(); }
    std::string cell(const std::string& name) const {
        for (const auto& row : app->results_panel()->results_model.rows)
            if (row.name == name && row.value(1)) return q58::colorimetry::ui::cell_text(*row.value(1));
        return {};
    }
    // Presses a button and waits for the poller's last word.
    void press_and_wait(QPushButton* button, const char* text, int timeout_ms = 40000) {
        button->click();
        Q58_ASSERT_WAIT(status().endsWith(QString::fromUtf8(text)), timeout_ms);
        Q58_ASSERT_WAIT(!app->measurement()->worker_running(), timeout_ms);
    }

    std::unique_ptr<App> app;
};

// The engine's own values for the virtual source.
struct SourceValues {
    double cct, ra, rf;
};
SourceValues source_values() {
    Spectrum s;
    for (int nm = 380; nm <= 780; ++nm) {
        s.wavelengths.push_back(nm);
        s.values.push_back(q58::emulator::white_led(nm));
    }
    const ComputationRange r{380, 780, 1};
    const auto rows = range_rows(s, r);
    q58::colorimetry::TM30Result tm;
    q58::colorimetry::evaluate_TM30(rows, tm);
    return {*colorimetric_values(rows, r).CCT, cri_values(rows, r).Ra, static_cast<double>(tm.Rf.value_or(0))};
}

}  // namespace

TEST_F(MeasurementRun, SingleAveragedAndBothChannelsGiveTheSourcesResults) {
    const SourceValues source = source_values();
    auto* d = app->spectrometr();
    // With the dark formula the chain removes the emulator's dark current exactly; what is left
    // is the sampling of the source at the pixels (under 1 K).
    ASSERT_TRUE(d->old_dark_method());  // the installation's setting: the dark formula
    constexpr double kCctTolerance = 15;

    press_and_wait(panel()->button_single, kDoneText);
    EXPECT_NEAR(std::stod(cell("CCT")), source.cct, kCctTolerance);
    EXPECT_NEAR(std::stod(cell("Ra")), source.ra, 1);
    ASSERT_TRUE(app->drawing()->tm30().Rf);
    EXPECT_NEAR(*app->drawing()->tm30().Rf, source.rf, 1);
    const AppState& s = app->state();
    ASSERT_EQ(s.info_to_save.size(), 9u);
    EXPECT_EQ(s.info_to_save[2].second, "Channel 2");
    EXPECT_EQ(s.info_to_save[7].first, "Dominant wavelenght:");
    EXPECT_EQ(s.info_to_save[8], (std::pair<std::string, std::string>("Spectra averaged:", "1")));
    EXPECT_EQ(s.measured_values.size(), 500u);
    EXPECT_TRUE(panel()->button_single->isEnabled());

    QComboBox* n = panel()->combo_n_multi;
    n->setCurrentIndex(n->findText("5"));
    emit n->activated(n->currentIndex());
    EXPECT_EQ(s.N_multiple, 5);
    // The averaged measurement says how many spectra it averaged, and stores it.
    press_and_wait(panel()->button_multiple, "Measurement  done correctly. 5 spectra averaged.");
    EXPECT_NEAR(std::stod(cell("CCT")), source.cct, kCctTolerance);
    EXPECT_NEAR(std::stod(cell("Ra")), source.ra, 1);
    EXPECT_EQ(s.info_to_save[8], (std::pair<std::string, std::string>("Spectra averaged:", "5")));

    // The noise floor is the median of the pixels that its clipping keeps; with this LED they
    // still hold its tails, which widen the clip (207 of 288 pixels, 2251 counts against a dark
    // of 2082 at the 50 ms the search finds): a floor of light, which would take about 170 counts
    // off every pixel and read the CCT about 16 K low. It is not taken: the formula's dark is
    // removed and the doubt is said.
    d->set_old_dark_method(false);
    press_and_wait(panel()->button_single, "the formula's dark was removed instead.");
    EXPECT_NEAR(std::stod(cell("CCT")), source.cct, kCctTolerance);
    EXPECT_NEAR(std::stod(cell("Ra")), source.ra, 1);

    // Both channels: two curves; channel 2's spectrum is the measurement, with its results.
    d->set_old_dark_method(true);
    d->set_kanal(q58::device::Channel::Both);
    press_and_wait(panel()->button_single, kDoneText);
    EXPECT_EQ(s.info_to_save.at(2).second, "Both");
    EXPECT_EQ(s.measured_values, d->get_pomiar_2());
    EXPECT_NEAR(std::stod(cell("CCT")), source.cct, kCctTolerance);
    d->set_kanal(q58::device::Channel::Two);
}

TEST_F(MeasurementRun, StopEndsAnAveragedRunAndASecondWorkerWaits) {
    QComboBox* n = panel()->combo_n_multi;
    n->setCurrentIndex(n->findText("200"));
    emit n->activated(n->currentIndex());
    panel()->button_multiple->click();
    Q58_ASSERT_WAIT(app->measurement()->worker_running(), 10000);
    EXPECT_FALSE(panel()->button_single->isEnabled());
    app->measurement()->start_single_measurement();  // refused while the worker runs
    EXPECT_TRUE(status().endsWith(QString::fromUtf8(kBusyText)));
    panel()->button_stop->click();
    Q58_ASSERT_WAIT(
        status().endsWith(QString::fromUtf8(kInterruptedText)) || status().contains(QString::fromUtf8(kDoneText)),
        30000);
    Q58_ASSERT_WAIT(panel()->button_multiple->isEnabled(), 30000);
}

TEST_F(MeasurementRun, ASilentDeviceIsAFailureAndTheLastGoodResultStays) {
    press_and_wait(panel()->button_single, kDoneText);
    const std::string cct = cell("CCT");
    const auto values = app->state().measured_values;

    q58::emulator::Faults silent;
    silent.silent = -1;
    emulator->set_faults(silent);
    panel()->button_multiple->click();
    Q58_ASSERT_WAIT(
        status().endsWith(QString::fromUtf8(kLinkLostText)) || status().contains(QString::fromUtf8(kErrorText)), 40000);
    EXPECT_FALSE(status().endsWith(QString::fromUtf8(kDoneText)));
    EXPECT_EQ(cell("CCT"), cct);
    EXPECT_EQ(app->state().measured_values, values);
    emulator->clear_faults();
}

// The link goes during live view and stays away (a network that refuses the connection): live view
// ends saying why, and every start while the spectrometer is away says that nothing was measured.
TEST_F(MeasurementRun, ALostLinkAndEveryStartWithoutItSaySo) {
    QCheckBox* live = app->options_bar()->check_live;
    live->click();
    ASSERT_TRUE(app->state().czy_live);
    Q58_ASSERT_WAIT(app->spectrometr()->live_running(), 10000);
    q58::emulator::Faults away;
    away.drop_after = 0;
    away.down_for = 10min;
    emulator->set_faults(away);
    Q58_ASSERT_WAIT(status().endsWith(QString::fromUtf8(kLiveLostText)), 30000);
    EXPECT_EQ(app->status_line()->color(), "red");
    EXPECT_FALSE(app->state().czy_live);
    EXPECT_FALSE(live->isChecked());
    ASSERT_FALSE(app->spectrometr()->czy_connected());

    struct Start {
        const char* name;
        std::function<void()> press;
        const char* says;
    } starts[] = {
        {"Single Measure", [&] { panel()->button_single->click(); }, kNotConnectedText},
        {"Multiple Measure", [&] { panel()->button_multiple->click(); }, kNotConnectedText},
        {"Live", [&] { live->click(); }, kLiveNotConnectedText},
    };
    for (const Start& k : starts) {
        SCOPED_TRACE(k.name);
        app->update_log_label("(earlier message)");
        k.press();
        Q58_ASSERT_WAIT(status().endsWith(QString::fromUtf8(k.says)), 5000);
        EXPECT_EQ(app->status_line()->color(), "red");
        EXPECT_FALSE(app->measurement()->worker_running());
        EXPECT_FALSE(live->isChecked());
    }
    emulator->clear_faults();
}

// A network drop while channel 1 measures: the reconnection sets channel 1 again and says so on
// the status line, and the next Single Measure reads channel 1 (the device's channel A).
TEST_F(MeasurementRun, AReconnectionKeepsTheChannelInForceAndSaysSo) {
    using q58::device::Channel;
    ASSERT_TRUE(app->spectrometr()->set_measure_channel_A_single());
    press_and_wait(panel()->button_single, kDoneText);
    ASSERT_EQ(app->state().info_to_save.at(2).second, "Channel 1");

    q58::emulator::Faults away;
    away.drop_after = 0;
    away.down_for = 3s;
    emulator->set_faults(away);
    Q58_ASSERT_WAIT(!app->spectrometr()->czy_connected(), 20000);
    const QString said = QString::fromStdString("The spectrometer reconnected: it measures Channel 1 again, as before, at " +
                                                format_time(app->spectrometr()->time_1()) + " (");
    Q58_ASSERT_WAIT(status().contains(said), 30000);
    EXPECT_EQ(app->status_line()->color(), "white");
    EXPECT_EQ(app->top_bar()->button_connect->text(), "Connected");
    EXPECT_EQ(app->spectrometr()->kanal(), Channel::One);

    emulator->clear_log();
    press_and_wait(panel()->button_single, kDoneText);
    EXPECT_EQ(app->state().info_to_save.at(2).second, "Channel 1");
    const auto lines = emulator->received_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(q58::device::cmd::kReadA)), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), std::string(q58::device::cmd::kReadB)), lines.end());
}

// A spectrometer that stops answering while the network still takes the connection: once the
// keep-alive has given it up, its reconnections never show it as "Connected", not even while a
// set-up waits for its answers; when it answers again it is connected again.
TEST_F(MeasurementRun, ASilentSpectrometerIsNotShownConnectedBetweenItsReconnects) {
    QPushButton* button = app->top_bar()->button_connect;
    q58::emulator::Faults silent;
    silent.silent = -1;
    emulator->set_faults(silent);
    Q58_ASSERT_WAIT(button->text() == "Not Connected", 40000);
    const auto set_ups = [&] {
        const auto lines = emulator->received_lines();
        return std::count(lines.begin(), lines.end(), std::string(q58::device::cmd::kSerial));
    };
    const auto before = set_ups();
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < 8000) {
        QTest::qWait(50);
        ASSERT_NE(button->text(), "Connected") << "after " << watch.elapsed() << " ms";
    }
    EXPECT_GT(set_ups(), before) << "a reconnection was tried meanwhile";

    emulator->clear_faults();
    Q58_ASSERT_WAIT(button->text() == "Connected", 30000);
}

// A device that never reports its frame ready: the frames are read all the same once the ready
// poll gives up, and the measurement says so in orange instead of "done correctly".
TEST_F(MeasurementRun, AFrameReadWithoutItsReadyIsNamedOnTheStatusLine) {
    press_and_wait(panel()->button_single, kDoneText);  // the exposure settled for the LED
    q58::emulator::Faults never_ready;
    never_ready.never_ready = true;
    emulator->set_faults(never_ready);
    panel()->button_single->click();
    Q58_ASSERT_WAIT(!status().contains("in progess") && !app->measurement()->worker_running(), 40000);
    EXPECT_TRUE(status().contains("Measurement  done, but the spectrometer never reported")) << status().toStdString();
    EXPECT_TRUE(status().contains("may hold an old or unfinished frame")) << status().toStdString();
    EXPECT_EQ(app->status_line()->color(), "orange");
    // The doubt goes with the spectrum (its file, its CSV, its report); a file of a possibly stale
    // frame read as sound.
    const auto verdict = q58::colorimetry::stored_verdict(app->state().info_to_save);
    ASSERT_TRUE(verdict);
    EXPECT_TRUE(verdict->gives_colour);
    EXPECT_TRUE(status().endsWith(QString::fromStdString(verdict->doubt))) << verdict->doubt;
    const SpectrumRecord saved = record_with_verdict(
        {app->state().info_to_save, app->state().measured_wavelenght, app->state().measured_values}, false);
    const auto doubt = spectrum_doubt(saved);
    ASSERT_TRUE(doubt);
    EXPECT_NE(doubt->find("its measurement was in doubt: Measurement  done, but the spectrometer never reported"),
              std::string::npos)
        << *doubt;

    emulator->clear_faults();
    press_and_wait(panel()->button_single, kDoneText);
    EXPECT_TRUE(q58::colorimetry::stored_verdict(app->state().info_to_save)->doubt.empty());
}

TEST_F(MeasurementRun, ClosingTheWindowDuringAMeasurementEndsTheWorker) {
    QComboBox* n = panel()->combo_n_multi;
    n->setCurrentIndex(n->findText("50"));
    emit n->activated(n->currentIndex());
    panel()->button_multiple->click();
    Q58_ASSERT_WAIT(app->measurement()->worker_running(), 10000);
    app->close_app();
    app.reset();  // joins the worker; a hang here fails the test by its time-out
    SUCCEED();
}

TEST_F(MeasurementRun, LiveViewDrawsNewSpectraAndItsEntriesKeepTheirValues) {
    QLineEdit* n_avg = app->options_bar()->entry_n_live;
    n_avg->setText("0");
    emit n_avg->returnPressed();
    EXPECT_EQ(n_avg->text(), "1");
    n_avg->setText("abc");
    emit n_avg->returnPressed();
    EXPECT_EQ(n_avg->text(), "1");
    n_avg->setText("3");
    emit n_avg->returnPressed();
    EXPECT_EQ(app->spectrometr()->N_live(), 3);

    QCheckBox* live = app->options_bar()->check_live;
    live->click();
    EXPECT_TRUE(app->state().czy_live);
    EXPECT_TRUE(live->isChecked());
    EXPECT_FALSE(app->top_bar()->button_connect->isEnabled());
    // The tick draws the live spectra: the results table fills without Ra.
    Q58_ASSERT_WAIT(!cell("CCT").empty(), 20000);
    EXPECT_EQ(cell("Ra"), "");
    EXPECT_FALSE(app->options_bar()->entry_time->text().isEmpty());

    live->click();
    EXPECT_FALSE(app->state().czy_live);
    EXPECT_FALSE(live->isChecked());
    EXPECT_TRUE(app->top_bar()->button_connect->isEnabled());
    EXPECT_FALSE(app->spectrometr()->live_running());
}

namespace {

// The lines the device received up to its first exposure trigger.
std::vector<std::string> lines_before_first_exposure(const std::vector<std::string>& lines) {
    std::vector<std::string> before;
    for (const std::string& line : lines) {
        if (line.rfind("M", 0) == 0) break;
        before.push_back(line);
    }
    return before;
}

}  // namespace

// The spectrometer is plugged in after the program has started, so the keep-alive connects it
// over USB (the emulator's pseudo-terminal, paced like the serial line at 460800 baud, exposing
// in real time) while the window runs. "Live" is ticked the moment the device shows as
// connected, with the event loop turning between looks, as a quick hand does: the set-up that
// follows the connection (leaving the Wi-Fi mode, name, serial number, offsets, channel, both
// times, the EEPROM's polynomial with its pauses) takes about 1.5 s, and the click falls inside
// it. Every set-up command still goes out before the live loop's first exposure, and no reply is
// dropped as out of step.
TEST(LiveAtConnect, LiveTickedAsTheDeviceConnectsWaitsForTheSetUp) {
    q58::app::ui::test::AppHome home;
    home.emulator->set_source(q58::emulator::white_led);
    q58::emulator::PtyServer pty(home.emulator, 460800);
    // No Wi-Fi device answers: the address is a closed port of this machine.
    ::setenv("Q58_SPECTROMETER_ADDRESS", "127.0.0.1:9", 1);
    // The machine's serial ports: none until the spectrometer is plugged in.
    auto ports = std::make_shared<q58::device::test::FakePorts>();
    AppOptions o = home.options();
    o.driver.ports = ports;
    o.driver.tcp_timeout = q58::device::DriverOptions{}.tcp_timeout;
    App app(std::move(o));
    Q58_ASSERT_WAIT(app.built() && app.tick() && app.tick()->started(), 15000);
    q58::device::spectrometr_new* d = app.spectrometr();
    ASSERT_FALSE(d->czy_connected());

    ports->set({q58::device::test::spectrometer_port(pty.path(), "Q58EMU000000000000000000000001")});
    QElapsedTimer waited;
    waited.start();
    while (!d->czy_connected() && waited.elapsed() < 15000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    ASSERT_TRUE(d->czy_connected());
    ASSERT_TRUE(d->status().czy_first_connect) << "the set-up had already ended";
    QCheckBox* live = app.options_bar()->check_live;
    live->click();
    ASSERT_TRUE(app.state().czy_live);
    Q58_ASSERT_WAIT(home.emulator->triggers() >= 10, 15000);
    live->click();
    ASSERT_FALSE(d->live_running());

    EXPECT_EQ(d->astray_replies(), 0u);
    const auto setup = lines_before_first_exposure(home.emulator->received_lines());
    const auto sent = [&](const char* start) {
        return std::count_if(setup.begin(), setup.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    EXPECT_EQ(sent("K"), 1) << "the channel before the first exposure";
    EXPECT_EQ(sent("T"), 2) << "both times before the first exposure";
    EXPECT_EQ(sent("G"), 24) << "the EEPROM's polynomial, six values of four bytes, before the first exposure";
}

// The installation's settings hold a data-file key that is not the one its calibration records
// were written with: no record opens, so no wavelength calibration. A measurement says so, naming
// the settings file, instead of blaming the spectrometer.
TEST(ForeignDataFileKey, AMeasurementNamesTheSettingsFileAndTheCause) {
    q58::app::ui::test::AppHome home;
    home.emulator->set_source(q58::emulator::white_led);
    home.use_emulator();
    const fs::path install = home.tmp.path() / "installed files";
    fs::copy(fs::path(Q58_SOURCE_DIR) / "files", install, fs::copy_options::recursive);
    const fs::path settings = install / q58::foundations::kInstallationSettingsFile;
    std::string text = q58::test::read_text(settings);
    const std::size_t key = text.find("\"data_file_key\"");
    ASSERT_NE(key, std::string::npos);
    const std::size_t open = text.find('"', text.find(':', key)) + 1;
    text.replace(open, text.find('"', open) - open, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    q58::test::write_text(settings, text);
    const fs::path own_settings = q58::foundations::installation_settings_file();
    ::setenv("Q58_INSTALL_FILES", install.c_str(), 1);
    q58::foundations::set_installation_settings(q58::foundations::read_installation_settings(settings));
    struct Restore {
        fs::path own;
        ~Restore() {
            ::unsetenv("Q58_INSTALL_FILES");
            q58::foundations::set_installation_settings(q58::foundations::read_installation_settings(own));
        }
    } restore{own_settings};

    App app(home.options());
    Q58_ASSERT_WAIT(app.tick() && app.tick()->started(), 15000);
    Q58_ASSERT_WAIT(app.spectrometr()->czy_connected(), 15000);
    // The start line promises no measurement that cannot be made.
    const std::string start_line = app.status_line()->text().toStdString();
    EXPECT_NE(start_line.find("No usable calibration record: no spectrum can be measured until a calibration is "
                              "downloaded or written"),
              std::string::npos)
        << start_line;
    EXPECT_EQ(start_line.find("default wavelength grids are used"), std::string::npos) << start_line;
    app.open_measure_window();
    app.mode_column()->frame7_left_measure->frame_measurement_spin->button_single->click();
    Q58_ASSERT_WAIT(app.status_line()->text().contains(QString::fromUtf8(kErrorText)), 40000);
    const std::string status = app.status_line()->text().toStdString();
    EXPECT_NE(status.find("without a wavelength calibration"), std::string::npos) << status;
    EXPECT_NE(status.find(settings.string()), std::string::npos) << status;
    EXPECT_NE(status.find("cannot be decrypted"), std::string::npos) << status;
    EXPECT_EQ(status.find("No spectrum came from the spectrometer"), std::string::npos) << status;
}
