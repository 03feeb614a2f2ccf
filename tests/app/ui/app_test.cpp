// The application object on the offscreen platform, in a temporary data folder, against the
// spectrometer emulator on 127.0.0.1: start-up, the editions' widgets, the mode column, the
// installation files' handlers, the procedure guard and the plugged-in sequencer.
#include "app/ui/app.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <cstdlib>
#include <vector>

#include "app/tick.hpp"
#include "app/ui/calibration_controller.hpp"
#include "app/ui/chart_area.hpp"
#include "app/ui/file_panel.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/measurements_panel.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/options_bar.hpp"
#include "app/ui/stability_panel.hpp"
#include "app/ui/status_line.hpp"
#include "app/ui/top_bar.hpp"
#include "app_home.hpp"
#include "foundations/storage/data_file.hpp"
#include "qt_wait.hpp"
#include "test_support.hpp"

using namespace q58::app;
using namespace q58::app::ui;
using namespace std::chrono_literals;
using q58::test::read_text;
using q58::test::write_text;
namespace fs = std::filesystem;

namespace {

using q58::app::ui::test::AppHome;

// A spectrometer listed among the USB serial ports whose port cannot be opened.
class PluggedInPorts : public q58::device::PortEnumerator {
public:
    // One port carrying the spectrometer's VID and PID and a 30-character serial number, so the
    // driver sees a spectrometer on the serial list; the test pairs it with an open_serial that
    // throws.
    std::vector<q58::device::PortInfo> comports() override {
        q58::device::PortInfo p;
        p.device = "/dev/ttyUSB-test";
        p.vid = q58::device::kSpectrometerVid;
        p.pid = q58::device::kSpectrometerPid;
        p.serial_number = std::string(30, 'S');
        return {p};
    }
};

// Counts the block calls the tick makes through the plugin; its goniometer gate is always false
// and its head-driver gate always true, so the LID block stays out while the head blocks can run.
class FakeSequencer : public SequencerPlugin {
public:
    explicit FakeSequencer(App& app) : app(app) {}
    QWidget* build_lid_panel(QWidget* parent) override { return new QLabel("LID panel", parent); }
    QWidget* build_moving_head_panel(QWidget* parent) override {
        // Building the moving-head panel leaves both head flags false, so a test arms calibration
        // only after the app is running.
        app.state().kalibracja_dmx = app.state().pomiar_dmx = false;
        return new QLabel("moving-head panel", parent);
    }
    bool goniometer_window_exists() const override { return false; }
    bool head_driver_exists() const override { return true; }
    void goniometer_lid_block() override { ++lid_steps; }
    void head_calibration_block() override { ++calibration_steps; }
    void head_measurement_block() override {}
    void hide_frame_channel_dmx_measure() override { ++overlay_hides; }
    void hide_frame_channel_dmx() override {}

    App& app;
    int lid_steps = 0, calibration_steps = 0, overlay_hides = 0;
};

class AppRun : public ::testing::Test, protected AppHome {
protected:
    void SetUp() override { set_add_file("0\r\n192.168.4.1\r\n1\r\n0\r\n0\r\n0\r\n"); }

    // Waits until the window is shown and the tick runs.
    static void wait_running(App& app) {
        // First the window shown with the splash gone, then the tick started; a failed wait marks
        // the test failed and returns from this helper only.
        Q58_ASSERT_WAIT(app.root()->isVisible() && app.splash() == nullptr, 10000);
        Q58_ASSERT_WAIT(app.tick() && app.tick()->started(), 10000);
    }
};

}  // namespace

// The App lives in an inner block, so it is destroyed before the fixture's server and temporary
// folder.
TEST_F(AppRun, ReachesTheRunningStateAgainstTheEmulatorAndEndsCleanly) {
    use_emulator();
    {
        App app(options());
        // Right after construction the splash is up and the main window hidden; the build finishes
        // later.
        ASSERT_NE(app.splash(), nullptr);
        EXPECT_FALSE(app.root()->isVisible());
        wait_running(app);
        EXPECT_EQ(app.root()->windowTitle(), "Spectrometer G1.40");
        EXPECT_EQ(app.root()->minimumSize(), QSize(1280, 720));
        EXPECT_FALSE(app.root()->windowIcon().isNull());
        EXPECT_EQ(app.status_line()->text(), "LOGS: ");
        Q58_ASSERT_WAIT_EQ(app.top_bar()->button_connect->text(), QString("Connected"), 10000);
        EXPECT_GE(server->connections(), 1);
        EXPECT_TRUE(app.spectrometr()->czy_wifi_version());
        EXPECT_FALSE(app.spectrometr()->old_dark_method()) << "the installation's dark method reaches the driver";
        // The streamed message is evaluated only when the check fails, so front() is never read on
        // an empty vector.
        EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
        // The save path comes from the options' home folder inside the temporary directory, and a
        // subfolder is created under it at start-up.
        EXPECT_EQ(app.state().sciezka_to_save_LID, (tmp.path() / "home/Documents").string());
        EXPECT_TRUE(fs::is_directory(tmp.path() / "home/Documents/Tarvek"));
        // The housekeeping's passes show the same link again each second: the buttons keep their
        // palette (a new one would add a new picture of the button to the style's cache each time).
        QPushButton* const link_buttons[] = {app.top_bar()->button_connect, app.options_bar()->button_wifi};
        QTest::qWait(1500);  // a pass shows the Wi-Fi button's colour after the link's
        // A palette's cacheKey changes when a new palette is set, so equal keys 2.5 s later mean
        // neither button was given a new palette.
        std::vector<qint64> palettes;
        for (QPushButton* b : link_buttons) palettes.push_back(b->palette().cacheKey());
        QTest::qWait(2500);
        for (std::size_t i = 0; i < palettes.size(); ++i)
            EXPECT_EQ(link_buttons[i]->palette().cacheKey(), palettes[i]) << link_buttons[i]->text().toStdString();

        // The chain goes on: the housekeeping shows a lost link within about a second.
        server->stop();
        // With the server stopped and the driver's link dropped, a following housekeeping pass
        // shows the lost link.
        app.spectrometr()->disconnect();
        Q58_ASSERT_WAIT_EQ(app.top_bar()->button_connect->text(), QString("Not Connected"), 5000);

        // Closing calls the options' quit callback once and hides the window.
        app.close_app();
        EXPECT_EQ(quits, 1);
        EXPECT_FALSE(app.root()->isVisible());
    }
}

// No emulator is served here and NoPorts lists no serial port, so no device is found.
TEST_F(AppRun, WithoutADeviceTheConnectButtonSaysSo) {
    App app(options());
    wait_running(app);
    Q58_ASSERT_WAIT_EQ(app.top_bar()->button_connect->text(), QString("Not Connected"), 5000);

    // Switched off by the operator: grey, and the housekeeping leaves it alone.
    app.try_connect_spectrometr();
    // After the call the operator's wish to connect is off; 1.2 s, longer than a housekeeping
    // second, then passes without the button changing or the keep-alive starting.
    EXPECT_FALSE(app.state().czy_try_connect);
    QTest::qWait(1200);
    EXPECT_EQ(app.top_bar()->button_connect->text(), "Not Connected");
    EXPECT_FALSE(app.spectrometr()->keep_alive_running());
}

TEST_F(AppRun, APluggedInSpectrometerMakesConnectRedUntilTheFirstTick) {
    AppOptions o = options();
    // The listed port can never be opened: open_serial throws LinkError for it.
    o.driver.ports = std::make_shared<PluggedInPorts>();
    o.driver.open_serial = [](const q58::device::PortInfo&) -> std::shared_ptr<q58::device::Link> {
        throw q58::device::LinkError("busy");
    };
    // A 1000 ms start delay leaves time to read the built window before the first tick tries the
    // port.
    o.timings.start = 1000ms;
    App app(std::move(o));
    Q58_ASSERT_WAIT(app.built(), 10000);
    EXPECT_EQ(app.top_bar()->button_connect->text(), "Connect");
    // QColor(Qt::red).name() gives the colour's hex name, looked for in the button's style sheet.
    EXPECT_NE(app.top_bar()->button_connect->styleSheet().indexOf(QColor(Qt::red).name()), -1);
    Q58_ASSERT_WAIT_EQ(app.top_bar()->button_connect->text(), QString("Not Connected"), 5000);
}

// Per case the add file is rewritten and a new App built: the two-line file gives four Measure and
// two Custom entries and no Wi-Fi widgets, and the same file with and without the sequencer plugin
// shows the plugin adding two Custom entries.
TEST_F(AppRun, TheEditionDecidesWhichWidgetsAndEntriesExist) {
    struct Case {
        const char* add_file;
        bool sequencer;
        int measure_entries;
        int custom_entries;
        bool wifi_widgets;
    };
    const Case cases[] = {
        {"0\r\n192.168.4.1\r\n", false, 4, 2, false},
        {"1\r\n192.168.4.1\r\n1\r\n1\r\n1\r\n0\r\n", false, 5, 2, true},
        {"1\r\n192.168.4.1\r\n1\r\n1\r\n1\r\n0\r\n", true, 5, 4, true},
        {"0\r\n192.168.4.1\r\n0\r\n0\r\n1\r\n0\r\n", true, 4, 3, false},
    };
    for (const auto& c : cases) {
        set_add_file(c.add_file);
        AppOptions o = options();
        if (c.sequencer) o.plugins.sequencer = [](App& a) { return std::make_unique<FakeSequencer>(a); };
        App app(std::move(o));
        Q58_ASSERT_WAIT(app.built(), 10000);
        ModeColumn* column = app.mode_column();
        EXPECT_EQ(column->frame7_left_measure->type_measurement_spinbox->count(), c.measure_entries) << c.add_file;
        EXPECT_EQ(column->frame7_left_custom->type_measurement_spinbox_custom->count(), c.custom_entries) << c.add_file;
        // ip_entry is built only with the Wi-Fi widgets, while button_wifi exists in every case
        // but is disabled without them.
        EXPECT_EQ(app.options_bar()->ip_entry != nullptr, c.wifi_widgets) << c.add_file;
        EXPECT_EQ(app.options_bar()->button_wifi->isEnabled(), c.wifi_widgets) << c.add_file;
        // The calibration sub-panel exists exactly when the Measure combo has five entries.
        EXPECT_EQ(column->frame7_left_measure->frame_calibr_measurement_spin != nullptr, c.measure_entries == 5);
        // Here no color_report plugin is given; with one, as in the report test below, the button
        // exists.
        EXPECT_EQ(column->frame7_left_file->button_generate_report, nullptr) << "no report in this program";
    }
}

TEST_F(AppRun, AnIncompleteInstallationStartsWithDefaultsAndOneMessage) {
    // A first line that is not a number, two missing images and a damaged JSON file are all named
    // in a single start-up message, and the app still runs.
    set_add_file("service edition\r\n");
    fs::remove(files() / "Calibration_data/Images/wi-fi.png");
    fs::remove(files() / "Calibration_data/Images/left-arrow.png");
    write_text(files() / "libs/colorimetry_treview_config.json", "{ damaged");
    App app(options());
    wait_running(app);
    ASSERT_EQ(messages.size(), 1u);
    const std::string text = messages.front().toStdString();
    EXPECT_NE(text.find("add_file.txt line 1"), std::string::npos) << text;
    EXPECT_NE(text.find("wi-fi.png, left-arrow.png"), std::string::npos) << text;
    EXPECT_NE(text.find("colorimetry_treview_config.json"), std::string::npos) << text;
    // The unreadable first line leaves the service flag at 0 and the Measure combo at four
    // entries.
    EXPECT_EQ(app.state().czy_service_version, 0);
    EXPECT_EQ(app.mode_column()->frame7_left_measure->type_measurement_spinbox->count(), 4);
    // The second finish_loading shows no second message.
    QTest::qWait(100);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(AppRun, ModeButtonsAndCombosPlaceAndRemoveThePanels) {
    App app(options());
    wait_running(app);
    TopBar* top = app.top_bar();
    ModeColumn* column = app.mode_column();
    auto* custom_combo = column->frame7_left_custom->type_measurement_spinbox_custom;

    QTest::mouseClick(top->button_custom, Qt::LeftButton);
    EXPECT_EQ(app.state().co_robimy, "Custom");
    EXPECT_EQ(column->placed(), ModePanel::Custom);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
    // emits it by hand.
    custom_combo->setCurrentIndex(custom_combo->findText("Stability in Time"));
    emit custom_combo->activated(custom_combo->currentIndex());
    EXPECT_EQ(app.state().wybrany_typ_pomiaru_custom, "Stability in Time");
    EXPECT_EQ(column->frame7_left_custom->shown_sub_panel(), CustomSubPanel::Stability);
    QTest::mouseClick(app.stability_panel()->button_show_chart, Qt::LeftButton);
    EXPECT_TRUE(app.chart_area()->overlay_shown(app.frame_measure_3()));

    // A stability run survives the mode change, paused; its chart overlay goes.
    app.state().czy_stability_custom = true;
    // Switching mode keeps the stability flag set but removes the stability chart overlay.
    QTest::mouseClick(top->button_measure, Qt::LeftButton);
    EXPECT_EQ(app.state().co_robimy, "Measure");
    EXPECT_EQ(column->placed(), ModePanel::Measure);
    EXPECT_FALSE(app.chart_area()->overlay_shown(app.frame_measure_3()));
    EXPECT_TRUE(app.state().czy_stability_custom);

    auto* measure_combo = column->frame7_left_measure->type_measurement_spinbox;
    measure_combo->setCurrentIndex(measure_combo->findText("-- Filter Measurements --"));
    emit measure_combo->activated(measure_combo->currentIndex());
    EXPECT_EQ(app.state().wybrany_typ_pomiaru, "-- Filter Measurements --");
    EXPECT_EQ(column->frame7_left_measure->shown_sub_panel(), column->frame7_left_measure->frame_filter_measurement);
    // Index 0 clears both the choice and the shown sub-panel.
    measure_combo->setCurrentIndex(0);
    emit measure_combo->activated(0);
    EXPECT_EQ(app.state().wybrany_typ_pomiaru, "");
    EXPECT_EQ(column->frame7_left_measure->shown_sub_panel(), nullptr);

    // A second click on the active mode's button clears the mode and removes the panel.
    QTest::mouseClick(top->button_measure, Qt::LeftButton);
    EXPECT_EQ(app.state().co_robimy, "");
    EXPECT_EQ(column->placed(), ModePanel::None);
}

TEST_F(AppRun, SetIpAndTheWifiHandOverWriteBothFiles) {
    App app(options());
    wait_running(app);
    OptionsBar* bar = app.options_bar();
    ASSERT_NE(bar->ip_entry, nullptr);
    const std::string host_before = app.spectrometr()->host();

    // An address with a leading space is refused: the driver's host stays and the entry is reset
    // to it.
    bar->ip_entry->setText(" 10.1.2.3");
    QTest::mouseClick(bar->button_set_ip, Qt::LeftButton);
    EXPECT_EQ(app.spectrometr()->host(), host_before);
    EXPECT_EQ(bar->ip_entry->text().toStdString(), host_before);

    bar->ip_entry->setText("10.1.2.3");
    // An accepted address goes to the driver and into both files: only the add file's second line
    // changes, and ip_adress.txt holds the bare address with no line end.
    QTest::mouseClick(bar->button_set_ip, Qt::LeftButton);
    EXPECT_EQ(app.spectrometr()->host(), "10.1.2.3");
    EXPECT_EQ(read_text(files() / "Calibration_data/add_file.txt"), "0\r\n10.1.2.3\r\n1\r\n0\r\n0\r\n0\r\n");
    EXPECT_EQ(read_text(files() / "libs/ip_adress.txt"), "10.1.2.3");

    std::optional<std::string> handed_over = std::string("fd00::42");
    // std::exchange leaves nullopt, so the address is handed over once; within the wait the app
    // takes it, and the IPv6 literal is adopted, saved and shown like a typed one.
    app.wifi_window.take_new_address = [&] { return std::exchange(handed_over, std::nullopt); };
    Q58_ASSERT_WAIT_EQ(app.spectrometr()->host(), std::string("fd00::42"), 3000);
    EXPECT_EQ(read_text(files() / "libs/ip_adress.txt"), "fd00::42");
    EXPECT_EQ(bar->ip_entry->text(), "fd00::42");
}

TEST_F(AppRun, ASecondProcedureIsRefusedWhileOneOwnsTheStateNumber) {
    App app(options());
    Q58_ASSERT_WAIT(app.built(), 10000);
    // The first procedure is granted; with the stability flag then set, a dark-current run is
    // refused.
    EXPECT_TRUE(app.try_start_procedure(Procedure::Stability));
    app.state().czy_stability_custom = true;
    EXPECT_FALSE(app.try_start_procedure(Procedure::DarkCurrent));
    const QString line = app.status_line()->text();
    // The refusal is written as a timestamped [LOG] line starting with the stability notice, in
    // orange.
    EXPECT_TRUE(
        QRegularExpression(R"(^\[LOG\] \[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] A stability )").match(line).hasMatch())
        << line.toStdString();
    EXPECT_EQ(app.status_line()->color(), "orange");
}

TEST_F(AppRun, ThePluggedInSequencerIsSteppedInCustomModeAndByImmediatePasses) {
    set_add_file("0\r\n192.168.4.1\r\n1\r\n1\r\n1\r\n0\r\n");
    FakeSequencer* sequencer = nullptr;
    AppOptions o = options();
    // The factory keeps a raw pointer to the plugin it hands over, to read its counters after the
    // App has taken it.
    o.plugins.sequencer = [&](App& a) {
        auto s = std::make_unique<FakeSequencer>(a);
        sequencer = s.get();
        return s;
    };
    App app(std::move(o));
    wait_running(app);
    ASSERT_NE(sequencer, nullptr);
    EXPECT_NE(app.mode_column()->frame7_left_custom->frame_measurement_LID, nullptr);

    app.state().kalibracja_dmx = true;
    app.state().czy_pomiar_bryly = true;  // no goniometer window: its block stays out
    // Outside Custom mode 200 ms of ticks bring no calibration step.
    QTest::qWait(200);
    EXPECT_EQ(sequencer->calibration_steps, 0) << "not in Custom mode";
    app.open_custom_window();
    Q58_ASSERT_WAIT(sequencer->calibration_steps > 0, 3000);
    const int before = sequencer->calibration_steps;
    // No event loop runs between the read and the request, so the immediate pass adds exactly one
    // step at once and leaves the chain at one pending timer.
    app.request_immediate_pass();
    EXPECT_EQ(sequencer->calibration_steps, before + 1);
    EXPECT_EQ(app.tick()->pending_timers(), 1);
    // LID steps stay at zero because the plugin's goniometer gate is false, though
    // czy_pomiar_bryly is set.
    EXPECT_EQ(sequencer->lid_steps, 0);

    app.open_file_window();  // hides the chart overlays, the sequencer's too
    EXPECT_GE(sequencer->overlay_hides, 1);
}

// The sequencer factory throws during the build; its message reaches on_build_failure, the build
// counts as failed, the splash is removed and the main window stays hidden.
TEST_F(AppRun, ABuildThatCannotCompleteEndsTheProgramWithItsReason) {
    AppOptions o = options();
    QString reason;
    o.on_build_failure = [&](const QString& r) { reason = r; };
    o.plugins.sequencer = [](App&) -> std::unique_ptr<SequencerPlugin> {
        throw std::runtime_error("GDTF library missing");
    };
    App app(std::move(o));
    Q58_ASSERT_WAIT(!reason.isEmpty(), 10000);
    EXPECT_EQ(reason, "GDTF library missing");
    EXPECT_FALSE(app.built());
    EXPECT_EQ(app.splash(), nullptr);
    QTest::qWait(200);
    EXPECT_FALSE(app.root()->isVisible()) << "the window of a failed build never shows";
}

namespace {

// Records what the main window hands the colorimetric report window.
struct FakeColorReport : ColorReportWindow {
    QWidget window;
    // Paths the main window asks the report to load, in order.
    std::vector<std::string> loaded;
    QWidget* root() override { return &window; }
    void load_file_spectrum(const std::string& path) override { loaded.push_back(path); }
};

}  // namespace

// The factory records the folder it is built with; two report requests must build it only once.
TEST_F(AppRun, GenerateReportHandsTheMeasurementToTheColorimetricReport) {
    AppOptions o = options();
    FakeColorReport* report = nullptr;
    std::vector<fs::path> built_with;
    o.plugins.color_report = [&](const fs::path& dict, QWidget*) -> std::unique_ptr<ColorReportWindow> {
        built_with.push_back(dict);
        auto r = std::make_unique<FakeColorReport>();
        report = r.get();
        return r;
    };
    App app(std::move(o));
    wait_running(app);
    QPushButton* button = app.mode_column()->frame7_left_file->button_generate_report;
    ASSERT_NE(button, nullptr);

    button->click();  // nothing measured yet: said in the information window, no report window
    EXPECT_TRUE(built_with.empty());
    // The information window belongs to the calibration controller and is closed before the next
    // step.
    ASSERT_TRUE(app.calibration()->continue_window);
    EXPECT_TRUE(app.calibration()->continue_window->isVisible());
    EXPECT_EQ(app.calibration()->continue_window->findChild<QLabel*>()->text(), "No measurement to make Report.");
    app.calibration()->continue_window->close();

    app.state().measured_wavelenght = {380, 381, 382};
    app.state().measured_values = {1.5, 2.5, 3.5};
    app.state().info_to_save = {{"Date:", "2026-03-03"}};
    // Both report buttons, the file panel's and the Measure panel's, hand the report a file to
    // load.
    button->click();
    app.mode_column()->frame7_left_measure->frame_measurement_spin->button_generate_report->click();
    ASSERT_EQ(built_with, (std::vector<fs::path>{app.files_dir()}));  // built once
    ASSERT_EQ(report->loaded.size(), 2u);
    // The measurement is first written to measurement.sepctr in the files folder, and that path is
    // what the report loads; reading it back gives the same values and wavelengths.
    EXPECT_EQ(report->loaded[0], (app.files_dir() / "measurement.sepctr").string());
    EXPECT_TRUE(report->window.isVisible());
    const auto saved = q58::foundations::load_file(report->loaded[0]);
    EXPECT_EQ(q58::foundations::to_doubles(saved.values), app.state().measured_values);
    EXPECT_EQ(q58::foundations::to_doubles(saved.wavelengths), app.state().measured_wavelenght);
}
