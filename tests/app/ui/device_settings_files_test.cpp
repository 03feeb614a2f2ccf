// The main window's "Device Settings" dialog and its File panel, offscreen against the emulated
// spectrometer: what the dialog shows and sends, spectrum files through the panel's buttons, and
// the openings of the colorimetric report and the LID visualiser.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <fstream>

#include "app/spectrum_files.hpp"
#include "app/ui/calibration_panel.hpp"
#include "app/ui/chart_area.hpp"
#include "app/ui/device_settings_window.hpp"
#include "app/ui/file_panel.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/options_bar.hpp"
#include "app/ui/status_line.hpp"
#include "app/ui/top_bar.hpp"
#include "device/protocol.hpp"
#include "panels_fixture.hpp"
#include "qt_wait.hpp"

using namespace q58::app;
using namespace q58::app::ui;
using namespace q58::app::ui::test;

namespace {

// The time and channel commands the emulator received (the keep-alive's queries left out).
std::vector<std::string> settings_lines(const q58::emulator::SpectrometerEmulator& emu) {
    // Lines keep the emulator's order, so a test can compare whole sequences of commands.
    std::vector<std::string> out;
    for (const auto& l : emu.received_lines())
        if (!l.empty() && (l[0] == 'T' || l[0] == 'K')) out.push_back(l);
    return out;
}

// The entry is applied on Return. An entry the dialog refuses is put back to the value in force.
void type_time(DeviceSettingsWindow* w, const QString& text) {
    w->entry_time_2->setText(text);
    QTest::keyClick(w->entry_time_2, Qt::Key_Return);
}

// Every item is returned in order, placeholder entries included.
QStringList combo_items(QComboBox* c) {
    QStringList items;
    for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
    return items;
}

// The fake records each IES path it is given and counts settings saves. Its own widget serves as
// the root, so tests can read its visibility.
class FakeVisualiser : public LidVisualiserWindow {
public:
    QWidget* root() override { return &window; }
    void load_ies(const std::string& path) override { loaded.push_back(path); }
    void save_report_settings() override { ++settings_saved; }
    QWidget window;
    std::vector<std::string> loaded;
    int settings_saved = 0;
};

// The app is built in start rather than SetUp, so a test can change the options or write files
// before the program reads them.
class SettingsAndFiles : public PanelsRun {
protected:
    void start(AppOptions o) {
        app = std::make_unique<App>(std::move(o));
        wait_connected(*app);
    }
    void start() { start(options()); }
    // A failure here is only an EXPECT, so callers must ASSERT on the pointer that is returned.
    DeviceSettingsWindow* open_dialog() {
        app->top_bar()->button_settings->click();
        DeviceSettingsWindow* w = app->settings_window();
        EXPECT_TRUE(w && w->isVisible());
        return w;
    }
    std::unique_ptr<App> app;
};

}  // namespace

TEST_F(SettingsAndFiles, DialogShowsTheDeviceAndSendsWhatWasChosen) {
    start();
    // Live view is switched on first, so the test can show that opening the dialog turns it off.
    app->options_bar()->check_live->click();
    Q58_ASSERT_WAIT(app->state().czy_live, 5000);

    DeviceSettingsWindow* w = open_dialog();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(app->state().czy_live);  // opening the dialog switches live view off
    EXPECT_TRUE(app->state().czy_settings_windows_opened && app->state().czy_settings_windows_created);
    EXPECT_EQ(w->windowTitle(), "Device Settings");
    EXPECT_TRUE(w->isModal());
    EXPECT_GE(w->width(), 600);
    EXPECT_GE(w->height(), 300);
    EXPECT_EQ(w->label_device->text(), "Tarvek Q58-G1 Spectrometer v1.40");
    EXPECT_EQ(w->label_serial->text(), "Serial Number: Q58EMU000000000000000000000001");
    EXPECT_EQ(combo_items(w->combo_sensor_2), (QStringList{"--Select SENSOR 2--", "EMU-A-0001", "EMU-B-0002"}));
    EXPECT_EQ(w->combo_sensor_1->currentText(), "EMU-A-0001");
    EXPECT_EQ(w->combo_sensor_2->currentText(), "EMU-B-0002");
    EXPECT_TRUE(w->check_channel_2->isChecked());
    EXPECT_FALSE(w->check_channel_1->isChecked());

    const QString in_force = w->entry_time_2->text();
    // Each of these is refused: too short, too long, fractional and non-numeric. The entry keeps
    // the time in force.
    for (const QString bad : {"10", "3000001", "12.5", "abc"}) {
        type_time(w, bad);
        EXPECT_EQ(w->entry_time_2->text(), in_force) << bad.toStdString();
    }
    // Surrounding spaces are trimmed and the number is accepted.
    type_time(w, " 40000 ");
    EXPECT_EQ(w->entry_time_2->text(), "40000");
    w->check_channel_1->click();

    app->top_bar()->button_settings->click();  // showing already: nothing happens
    // The log is cleared so that only the commands sent on closing are compared.
    emulator->clear_log();
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(app->state().czy_settings_windows_opened);
    const std::string t = q58::device::cmd::set_time(40000);
    // Closing sends the time twice and then the channel. Channel 2 was on and channel 1 was added,
    // so "K010003" selects both; "K010001" below selects channel 1 alone.
    EXPECT_EQ(settings_lines(*emulator), (std::vector<std::string>{t, t, "K010003\n"}));
    EXPECT_EQ(app->spectrometr()->kanal(), q58::device::Channel::Both);
    EXPECT_EQ(app->spectrometr()->time_1(), 40000);
    EXPECT_FALSE(app->state().czy_live);  // closing does not restart live view

    // Shown again, filled anew from the driver: Escape closes and applies the same way.
    w = open_dialog();
    EXPECT_TRUE(w->check_channel_1->isChecked() && w->check_channel_2->isChecked());
    w->check_channel_2->click();
    emulator->clear_log();
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(settings_lines(*emulator), (std::vector<std::string>{t, t, "K010001\n"}));
    EXPECT_EQ(app->spectrometr()->kanal(), q58::device::Channel::One);
    // The calibration panel's measure buttons follow the channel in force: channel 2 is now off,
    // so its button is disabled.
    CalibrationPanel* cal = app->mode_column()->frame7_left_measure->frame_calibr_measurement_spin;
    ASSERT_NE(cal, nullptr);
    EXPECT_TRUE(cal->button_measure_channel_1->isEnabled());
    EXPECT_FALSE(cal->button_measure_channel_2->isEnabled());
}

TEST_F(SettingsAndFiles, ARefusedChannelIsOnTheStatusLine) {
    start();
    DeviceSettingsWindow* w = open_dialog();
    ASSERT_NE(w, nullptr);
    w->check_channel_1->click();
    w->check_channel_2->click();
    // This fault on the letter K makes the channel command go unanswered, so the driver keeps
    // Channel::Two.
    q58::emulator::Faults silent;
    silent.letters = "K";
    silent.silent = 1;
    emulator->set_faults(silent);
    w->close();
    EXPECT_EQ(app->spectrometr()->kanal(), q58::device::Channel::Two);
    EXPECT_EQ(app->status_line()->color(), "orange");
    EXPECT_TRUE(app->status_line()->text().contains("not changed to Channel 1"))
        << app->status_line()->text().toStdString();
    CalibrationPanel* cal = app->mode_column()->frame7_left_measure->frame_calibr_measurement_spin;
    EXPECT_FALSE(cal->button_measure_channel_1->isEnabled());
    EXPECT_TRUE(cal->button_measure_channel_2->isEnabled());
}

TEST_F(SettingsAndFiles, OtherEditionChangesOnlyAutotimeAndTime) {
    // The add file is written before start so the program reads it when it is built. This is what
    // hides the sensor, denoising and channel boxes.
    q58::test::write_text(local() / "files/Calibration_data/add_file.txt", "0\r\n192.168.4.1\r\n1\r\n0\r\n0\r\n0\r\n");
    start();
    // Denoising is switched off before the dialog opens, so the check below shows that the hidden
    // box did not overwrite it.
    app->spectrometr()->set_czy_denosiing(false);
    DeviceSettingsWindow* w = open_dialog();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->combo_sensor_1->isVisible());
    EXPECT_FALSE(w->check_denoising->isVisible());
    EXPECT_FALSE(w->check_channel_1->isVisible());
    EXPECT_TRUE(w->check_autotime->isVisible() && w->entry_time_2->isVisible());
    w->check_autotime->click();
    emulator->clear_log();
    w->close();
    // "K010002" is channel 2, the driver's channel, sent again because the hidden channel boxes
    // were not used.
    EXPECT_EQ(settings_lines(*emulator).back(), "K010002\n");  // the driver's own channel again
    EXPECT_FALSE(app->spectrometr()->czy_denosiing());         // hidden boxes keep the driver's values
    EXPECT_EQ(app->spectrometr()->czy_auto_time(), w->check_autotime->isChecked());
}

TEST_F(SettingsAndFiles, SaveLoadAndExportThroughTheFilePanel) {
    start();
    const fs::path folder = tmp.path() / "spectra";
    fs::create_directories(folder);
    QString answer;
    // Both file choosers return answer, and an empty answer stands for a cancelled choice.
    app->choose_file.open = app->choose_file.save = [&](const QString&, const QString&) { return answer; };
    FilePanel* panel = app->mode_column()->frame7_left_file;
    AppState& s = app->state();
    s.info_to_save = {{"Date:", "2026-04-08"}, {"Time [us]:", "40000"}, {"Delete dark:", "True"}};
    // Wavelengths run from 350 to 849 nm and values from 0.5 up. The first row is therefore
    // 350;0,5 with a decimal comma.
    for (int i = 0; i < 500; ++i) {
        s.measured_wavelenght.push_back(350 + i);
        s.measured_values.push_back(0.5 + 0.1 * i);  // a smooth light, rising to the red
    }
    const SpectrumRecord measured{s.info_to_save, s.measured_wavelenght, s.measured_values};

    answer = "";
    panel->button_save->click();  // cancelled: nothing written
    EXPECT_TRUE(fs::is_empty(folder));
    // A name longer than the file system allows (255 bytes): the status line gives the system's
    // reason, not the database library's "unable to open database file", and gives it before the
    // path, which runs past the line's end (the reason after it was cut off).
    answer = QString::fromStdString((folder / (std::string(300, 'x') + ".sepctr")).string());
    panel->button_save->click();
    EXPECT_EQ(app->status_line()->color(), "orange");
    const QString said = app->status_line()->text();
    const qsizetype reason = said.indexOf("The spectrum was not saved: ");
    ASSERT_GE(reason, 0) << said.toStdString();
    EXPECT_TRUE(said.mid(reason).startsWith("The spectrum was not saved: cannot write the data file: File name too long: ") ||
                said.mid(reason).startsWith("The spectrum was not saved: cannot open the data file: File name too long: "))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(answer)) << said.toStdString();
    EXPECT_TRUE(fs::is_empty(folder));
    answer = QString::fromStdString((folder / "lamp.sepctr").string());
    panel->button_save->click();
    answer = QString::fromStdString((folder / "lamp.csv").string());
    panel->button_export_csv->click();
    const std::string csv = q58::test::read_text(folder / "lamp.csv");
    // The file holds three info lines, two further lines and one line per sample: 505 line ends in
    // total.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3 + 1 + 1 + 500);
    EXPECT_NE(csv.find("\r\n350;0,5\r\n"), std::string::npos);

    s.info_to_save.clear();
    s.measured_wavelenght.clear();
    s.measured_values.clear();
    // Setting file mode lets the test see that a successful load switches the mode to load.
    s.co_robimy = mode::file;
    answer = QString::fromStdString((folder / "lamp.sepctr").string());
    panel->button_load->click();
    EXPECT_EQ(s.co_robimy, mode::load);
    EXPECT_EQ(s.info_to_save, measured.info);
    EXPECT_EQ(s.measured_wavelenght, measured.wavelengths);
    EXPECT_EQ(s.measured_values, measured.values);
    // All 500 loaded samples reach the line plot.
    EXPECT_EQ(app->chart_area()->line_plot->dataCount(), 500);

    // A foreign file with a spectrum file's name: named on the status line, nothing changes.
    q58::test::write_text(folder / "notes.sepctr", "Wavelength;Value\r\n350;1,0\r\n");
    s.co_robimy = mode::file;
    answer = QString::fromStdString((folder / "notes.sepctr").string());
    panel->button_load->click();
    EXPECT_EQ(app->status_line()->color(), "orange");
    EXPECT_TRUE(app->status_line()->text().contains("notes.sepctr"));
    EXPECT_EQ(s.co_robimy, mode::file);
    EXPECT_EQ(s.measured_values, measured.values);
    EXPECT_EQ(q58::test::read_text(folder / "notes.sepctr"), "Wavelength;Value\r\n350;1,0\r\n");

    // A good file after it: the status line says it was loaded, the refusal does not stay over it.
    answer = QString::fromStdString((folder / "lamp.sepctr").string());
    panel->button_load->click();
    EXPECT_EQ(app->status_line()->color(), "green");
    EXPECT_TRUE(app->status_line()->text().contains("Loaded " + answer)) << app->status_line()->text().toStdString();
    // A spectrum without light (every value at or below 0) loads, flagged, its colour "n/a".
    SpectrumRecord dark = measured;
    // Negating 0.5 to 50.4 puts every value below zero, which is the no-light case.
    for (double& v : dark.values) v = -v;
    save_file_nazwa(folder / "dark.sepctr", dark);
    answer = QString::fromStdString((folder / "dark.sepctr").string());
    panel->button_load->click();
    EXPECT_EQ(s.measured_values, dark.values);
    EXPECT_EQ(app->status_line()->color(), "orange");
    EXPECT_TRUE(app->status_line()->text().contains("gives no colour")) << app->status_line()->text().toStdString();
    // The mode and values are restored, so the next check starts from the measured spectrum.
    s.co_robimy = mode::file;
    s.measured_values = measured.values;

    // Other names are not even opened.
    app->update_log_label("quiet");
    answer = QString::fromStdString((folder / "lamp.csv").string());
    panel->button_load->click();
    EXPECT_EQ(app->status_line()->color(), "white");
    EXPECT_EQ(s.co_robimy, mode::file);
}

TEST_F(SettingsAndFiles, LidVisualiserIsBuiltOnceOnTheFirstIesFilesFolder) {
    AppOptions o = options();
    FakeVisualiser* visualiser = nullptr;
    std::vector<fs::path> built_with;
    // The factory records the folder it is given and keeps a pointer to the fake, so the test can
    // see how often the visualiser is built.
    o.plugins.lid_visualiser = [&](const fs::path& dict, QWidget*) -> std::unique_ptr<LidVisualiserWindow> {
        built_with.push_back(dict);
        auto v = std::make_unique<FakeVisualiser>();
        visualiser = v.get();
        return v;
    };
    start(std::move(o));
    QString answer = "/data/lamp.txt";
    QString offered;
    app->choose_file.open = [&](const QString& filter, const QString&) {
        offered = filter;
        return answer;
    };

    app->show_solid_results_window_show();  // nothing opened yet: nothing happens
    // The path does not end in .ies, so it is refused before any visualiser is built.
    app->load_ies_file();                   // not an IES file: refused with its reason
    EXPECT_TRUE(built_with.empty());
    EXPECT_TRUE(offered.startsWith("IES files (*.ies)")) << offered.toStdString();
    EXPECT_TRUE(app->status_line()->text().endsWith(
        "Not opened: /data/lamp.txt is not an IES file (its name does not end in \".ies\")."))
        << app->status_line()->text().toStdString();
    EXPECT_EQ(app->status_line()->color(), "orange");

    answer = QString::fromStdString((tmp.path() / "first/lamp.ies").string());
    // Two files in different folders: the visualiser is built only for the first folder, and both
    // files are loaded into it.
    app->load_ies_file();
    app->load_ies_file_path((tmp.path() / "second/other.ies").string());
    ASSERT_EQ(built_with, (std::vector<fs::path>{tmp.path() / "first"}));
    EXPECT_EQ(visualiser->loaded,
              (std::vector<std::string>{answer.toStdString(), (tmp.path() / "second/other.ies").string()}));
    // The saved folder follows the most recent file, here the second one.
    EXPECT_EQ(app->state().path_to_lid_save_dict, (tmp.path() / "second").string());
    EXPECT_TRUE(visualiser->window.isVisible());

    // Quitting hides the window and saves the report settings once. Showing it again reuses the
    // same window.
    app->quit_solid_window();
    EXPECT_FALSE(visualiser->window.isVisible());
    EXPECT_EQ(visualiser->settings_saved, 1);
    app->show_solid_results_window_show();
    EXPECT_TRUE(visualiser->window.isVisible());
}
