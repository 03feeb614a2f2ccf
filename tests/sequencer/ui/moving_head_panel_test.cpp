// The moving-head panel on real widgets: its value boxes and source lines, the result folder,
// and the run starts and stops with their locks.
#include "sequencer/ui/moving_head_panel.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QWindow>
#include <QTreeWidget>

#include "app/app_state.hpp"
#include "dmx_test_support.hpp"
#include "sequencer/head_run_control.hpp"
#include "sequencer/ui/dmx_channel_editor.hpp"
#include "sequencer/ui/dmx_fixture_controls.hpp"
#include "sequencer/ui/head_measurement_overlay.hpp"
#include "qt_wait.hpp"
#include "test_support.hpp"
#include "window_click.hpp"

namespace q58::sequencer::ui {
namespace {

struct MovingHeadPanelRig : test::DriverBench {
    app::AppState state;
    QWidget chart;
    bool spectrometer = true;
    int ticks = 0, reconnects = 0, cancels = 0;
    QStringList infos;
    std::vector<std::string> status;
    QString folder;
    // Declared last, so it is destroyed before the state and the fields that its service lambdas
    // capture through `this`.
    std::unique_ptr<MovingHeadPanel> panel;

    // Builds the panel on real widgets whose services only record what the panel asks of them:
    // counters for immediate ticks, spectrometer reconnects and cancelled point measurements,
    // information-window texts in `infos` and status lines in `status`; the head driver `glowa`,
    // the fake port list `ports` and the folder `dir` come from the bench.
    MovingHeadPanelRig() {
        MovingHeadPanel::Services s;
        s.chart_area = &chart;
        // The answer comes from the `spectrometer` flag, so a test can set it false to take the
        // spectrometer away in the middle of a run.
        s.spectrometer_connected = [this] { return spectrometer; };
        s.reconnect_spectrometer = [this] { ++reconnects; };
        s.show_info = [this](const QString& t) { infos << t; };
        s.request_immediate_tick = [this] { ++ticks; };
        // Kept as colour, a blank, then the text, so a refusal shown in orange reads e.g. "orange
        // <text>".
        s.status_line = [this](const std::string& t, const std::string& c) { status.push_back(c + " " + t); };
        s.cancel_point_measurement = [this] { ++cancels; };
        // A fixed averaging number, so the "From Stability" line can be checked against 7.
        s.averaging_number = [] { return 7; };
        // The dialog's answer is `folder`; left empty, it acts as a cancelled dialog.
        s.choose_folder = [this] { return folder; };
        panel = std::make_unique<MovingHeadPanel>(*glowa, state, s);
        chart.show();
        // Both are shown, because the visibility checks on the panel and its overlay frame only
        // hold for shown widgets.
        panel->show();
    }
    void plug_adapter() {
        // One fake port with the FTDI vendor id and the FT232R product id for the driver to find;
        // the connection to it must succeed.
        ports->set({test::port("/dev/ttyFAKE0", kFtdiVid, kFt232rPid)});
        ASSERT_TRUE(glowa->connect_glowa());
    }
    // Types `keys` one by one over the box's selected text.
    static void type_over(QLineEdit* box, const QString& keys) {
        // Key by key, so each keystroke passes the box's own check: typing "150" gives "1", then
        // "15", and the refused "0" leaves "15". Selecting all first makes the first key replace
        // the old text.
        box->setFocus();
        box->selectAll();
        for (QChar k : keys) QTest::keyClick(box, k.toLatin1());
    }
    QString info_box() const { return panel->text_box->toPlainText(); }
};

// A click on the "i" button where a person clicks it (through the window, not into the button
// itself) opens the information window: the heading beside it does not take the click.
TEST(MovingHeadPanel, InformationButtonOpensTheInformationWindow) {
    MovingHeadPanelRig r;
    // The window must be exposed before a click can go through it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(r.panel.get()));
    QPushButton* info = r.panel->info_button;
    ASSERT_TRUE(info->isVisible());
    // The information window is found among the visible top-level windows by its title, with its
    // two leading blanks.
    const auto information = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("  Information")) return w;
        return static_cast<QWidget*>(nullptr);
    };
    ASSERT_EQ(information(), nullptr);
    q58::test::click_through_window(info);
    Q58_ASSERT_WAIT(information() != nullptr, 5000);
    // Closed again, so no top-level window is left standing.
    information()->close();
}

TEST(MovingHeadPanel, ValueBoxesRefuseAtOnceAndKeepTheLastAcceptedValue) {
    MovingHeadPanelRig r;
    auto& p = *r.panel;
    // The third key would make 150 and is refused, so both the box and the state keep 15.
    MovingHeadPanelRig::type_over(p.entry_R_dmx, "150");
    EXPECT_EQ(p.entry_R_dmx->text(), "15");
    EXPECT_EQ(r.state.R_dmx, 15);
    // A distance of 0 may stand while "0.5" is typed but never becomes the distance.
    MovingHeadPanelRig::type_over(p.entry_R_dmx, "0");
    EXPECT_EQ(r.state.R_dmx, 15);
    QTest::keyClick(p.entry_R_dmx, Qt::Key_Return);
    EXPECT_EQ(p.entry_R_dmx->text(), "15");
    EXPECT_TRUE(r.info_box().endsWith("\nIncorrect measurement distance!")) << r.info_box().toStdString();

    // The PAN line takes typing only while its travel comes "From Custom"; by default it is
    // disabled and shows 540.
    p.pan_range_spinbox->setCurrentText("From Custom");
    ASSERT_TRUE(p.entry_PAN->isEnabled());
    // A refused first key leaves the shown travel of 540 untouched.
    MovingHeadPanelRig::type_over(p.entry_PAN, "0");
    EXPECT_EQ(p.entry_PAN->text(), "540");
    MovingHeadPanelRig::type_over(p.entry_PAN, "360");
    EXPECT_EQ(p.entry_PAN->text(), "360");
    EXPECT_EQ(r.state.custom_PAN, 360);
    p.tilt_range_spinbox->setCurrentText("From Custom");
    // Likewise TILT keeps its shown 228 when "1" is refused.
    MovingHeadPanelRig::type_over(p.entry_TILT, "1");
    EXPECT_EQ(p.entry_TILT->text(), "228");

    MovingHeadPanelRig::type_over(p.entry_y_dmx, "0");
    EXPECT_EQ(p.entry_y_dmx->text(), "1");
    // setText skips the keystroke check, so only the check on Return can refuse the step of 0.
    p.entry_y_dmx->setText("0");
    QTest::keyClick(p.entry_y_dmx, Qt::Key_Return);
    EXPECT_TRUE(r.info_box().endsWith("\nIncorrect y step!"));
    // A trailing point is dropped: "2." is stored as 2.
    MovingHeadPanelRig::type_over(p.entry_average_dmx, "2.");
    EXPECT_EQ(p.entry_average_dmx->text(), "2");
    EXPECT_EQ(r.state.N_do_usredniana_custom, 2);
}

TEST(MovingHeadPanel, SourceLinesShowWhatARunWouldTake) {
    MovingHeadPanelRig r;
    auto& p = *r.panel;
    EXPECT_EQ(p.entry_PAN->text(), "540");
    EXPECT_FALSE(p.entry_PAN->isEnabled());
    EXPECT_EQ(p.entry_step_t_dmx->text(), "0.01");
    EXPECT_TRUE(p.entry_step_t_dmx->isEnabled());
    // With no GDTF file loaded, the GDTF travel shows 0.
    p.pan_range_spinbox->setCurrentText("From GDTF");
    EXPECT_EQ(p.entry_PAN->text(), "0");
    // "Standard" shows a step of 1 and clears the custom-step flag in the state.
    p.step_t_dmx_spinbox->setCurrentText("Standard");
    EXPECT_EQ(p.entry_step_t_dmx->text(), "1");
    EXPECT_FALSE(r.state.czy_custom_step_t_dmx);

    // The flicker box is usable only while averaging comes "From Stability".
    EXPECT_FALSE(p.fliker_LID_checkbox_dmx->isEnabled());
    p.average_dmx_spinbox->setCurrentText("From Stability");
    // 7 is what the rig's averaging_number service returns; the line is read-only meanwhile.
    EXPECT_EQ(p.entry_average_dmx->text(), "7");
    EXPECT_FALSE(p.entry_average_dmx->isEnabled());
    ASSERT_TRUE(p.fliker_LID_checkbox_dmx->isEnabled());
    p.fliker_LID_checkbox_dmx->setChecked(true);
    EXPECT_EQ(r.state.czy_stability_dmx, 1);
    p.average_dmx_spinbox->setCurrentText("From Custom");
    // Leaving Stability disables the flicker box but leaves it checked.
    EXPECT_FALSE(p.fliker_LID_checkbox_dmx->isEnabled());
    EXPECT_TRUE(p.fliker_LID_checkbox_dmx->isChecked());
}

TEST(MovingHeadPanel, ASelectedCalibratedHeadReachesTheLinesShowingFromCalibration) {
    MovingHeadPanelRig r;
    auto& p = *r.panel;
    // A calibrated fixture with a pan travel of 536°, a tilt travel of 226° and a time step of
    // 0.14.
    r.glowa->add_calibrated_fixture("/heads/a.gdtf", "Spot", std::string("2026-03-14 09:05:31"), 536.0, 226.0, 0.14);
    // TILT is switched to Custom first. The selected calibration then shows on PAN's line, which
    // is still "From Calibration", but not on TILT's, which keeps the user's 228, while the state
    // takes all three calibrated values.
    p.tilt_range_spinbox->setCurrentText("From Custom");
    p.open_calibration_browser();
    CalibrationBrowser* browser = p.calibration_browser();
    ASSERT_NE(browser, nullptr);
    browser->table()->setCurrentItem(browser->table()->topLevelItem(0));
    browser->select_current();
    EXPECT_EQ(r.state.calibrated_PAN, 536);
    EXPECT_EQ(r.state.calibrated_TILT, 226);
    EXPECT_EQ(r.state.step_t_cal, 0.14);
    EXPECT_EQ(p.entry_PAN->text(), "536");
    EXPECT_EQ(p.entry_TILT->text(), "228") << "the TILT line shows the user's travel";
    p.step_t_dmx_spinbox->setCurrentText("From Calibration");
    EXPECT_EQ(p.entry_step_t_dmx->text(), "0.14");
    browser->hide();
}

TEST(MovingHeadPanel, ChosenResultFolderIsStoredAndGetsItsTarvekFolder) {
    MovingHeadPanelRig r;
    // Settings paths inside the bench's folder, so the chosen path is written to a file the test
    // can read back.
    r.state.path_do_lid_path_dir_dmx = r.dir / "settings";
    r.state.path_do_lid_path_dmx = r.state.path_do_lid_path_dir_dmx / "setting_path_dmx.txt";
    std::filesystem::create_directories(r.state.path_do_lid_path_dir_dmx);
    // A folder name with a blank and a non-ASCII letter, checked through the Tarvek folder, the
    // settings file and the label.
    const auto results = r.dir / "results ż";
    std::filesystem::create_directories(results);
    r.folder = QString::fromStdString(results.string());
    r.panel->choose_dir_LID_dmx_to_save();
    EXPECT_TRUE(std::filesystem::is_directory(results / "Tarvek"));
    EXPECT_EQ(q58::test::read_text(r.state.path_do_lid_path_dmx), results.string());
    EXPECT_EQ(r.panel->label_choose_dir_dmx->text(), "Path to Save: \n" + r.folder);
    // A cancelled dialog changes nothing.
    r.folder.clear();
    r.panel->choose_dir_LID_dmx_to_save();
    EXPECT_EQ(r.state.sciezka_do_dokumentow_dmx, results.string());
}

TEST(MovingHeadPanel, ARunLocksThePanelAndItsOwnButtonStopsIt) {
    MovingHeadPanelRig r;
    auto& p = *r.panel;
    r.plug_adapter();
    // Starting a calibration reconnects the spectrometer once and locks the settings the run uses,
    // as checked below.
    QTest::mouseClick(p.button_start_kalibracja, Qt::LeftButton);
    ASSERT_TRUE(r.state.kalibracja_dmx);
    EXPECT_EQ(r.reconnects, 1);
    EXPECT_FALSE(p.button_start_pomiar->isEnabled());
    for (QWidget* w :
         std::initializer_list<QWidget*>{p.entry_R_dmx, p.entry_krokC_dmx, p.entry_y_dmx, p.chose_tryb_kalibracji_box,
                                         p.chose_tryb_pomiaru_box, p.modes_spinbox, p.button_connect_glowa})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    // The pan range box stays usable during a calibration.
    EXPECT_TRUE(p.pan_range_spinbox->isEnabled());
    EXPECT_TRUE(p.frame_measure_2()->isVisible());
    EXPECT_TRUE(r.info_box().contains("\nSTART THE CALIBRATION\nCALIBRATION MODE : center"));

    // The adapter and the spectrometer go away: the run's own button still stops it.
    r.glowa->disconnect();
    r.spectrometer = false;
    QTest::mouseClick(p.button_start_kalibracja, Qt::LeftButton);
    EXPECT_FALSE(r.state.kalibracja_dmx);
    EXPECT_TRUE(r.infos.isEmpty());
    EXPECT_TRUE(p.button_start_pomiar->isEnabled());
    EXPECT_TRUE(p.entry_R_dmx->isEnabled());
    // One immediate tick for the start and one for the stop.
    EXPECT_EQ(r.ticks, 2);

    // Without devices a start only shows the information window.
    QTest::mouseClick(p.button_start_pomiar, Qt::LeftButton);
    EXPECT_FALSE(r.state.pomiar_dmx);
    EXPECT_EQ(r.infos, QStringList{"Spectrometer or USB-DMX converter not conncted!"});
    // The refused start also requests a tick, making 3.
    EXPECT_EQ(r.ticks, 3);
}

// A double click on a START is one click: the run it starts goes on; a STOP's double click
// starts no new run.
TEST(MovingHeadPanel, ADoubleClickOnAStartOrItsStopIsOneClick) {
    // Each button runs on a fresh rig.
    for (const bool calibration : {true, false}) {
        SCOPED_TRACE(calibration ? "calibration" : "measurement");
        MovingHeadPanelRig r;
        auto& p = *r.panel;
        r.plug_adapter();
        // GDTF travels avoid the refusal that a measurement "From Calibration" gets when no
        // calibration is loaded.
        p.pan_range_spinbox->setCurrentText("From GDTF");
        p.tilt_range_spinbox->setCurrentText("From GDTF");
        QPushButton* button = calibration ? p.button_start_kalibracja : p.button_start_pomiar;
        // A reference to the state's flag, so each read sees the current run state.
        const bool& running = calibration ? r.state.kalibracja_dmx : r.state.pomiar_dmx;
        QWidget* top = p.window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
        // The double clicks go to the window handle at the button's centre in window coordinates,
        // as a person's mouse does, rather than to the button widget.
        QWindow* handle = top->windowHandle();
        ASSERT_NE(handle, nullptr);
        const QPoint at = button->mapTo(top, button->rect().center());
        QTest::mouseDClick(handle, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        // The second press of the double click did not stop the run that the first press started.
        EXPECT_TRUE(running);
        QTest::mouseDClick(handle, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        // The second double click stops the run and starts no other.
        EXPECT_FALSE(running);
    }
}

TEST(MovingHeadPanel, MeasurementRefusesDistanceZeroAndTheModeBoxFallsBackToCustom) {
    MovingHeadPanelRig r;
    auto& p = *r.panel;
    r.plug_adapter();
    p.pan_range_spinbox->setCurrentText("From GDTF");
    p.tilt_range_spinbox->setCurrentText("From GDTF");
    // setText bypasses the typing check, so the start itself must refuse the distance of 0.
    p.entry_R_dmx->setText("0");
    QTest::mouseClick(p.button_start_pomiar, Qt::LeftButton);
    EXPECT_FALSE(r.state.pomiar_dmx);
    EXPECT_EQ(r.infos, QStringList{"SET MEASUREMENTS DISTANCE!"});

    // Choosing index 0 and activating it falls back to "Custom", which sets kalibracja_szybkosci.
    p.chose_tryb_pomiaru_box->setCurrentIndex(0);
    emit p.chose_tryb_pomiaru_box->textActivated(p.chose_tryb_pomiaru_box->currentText());
    EXPECT_EQ(p.chose_tryb_pomiaru_box->currentText(), "Custom");
    EXPECT_TRUE(r.state.kalibracja_szybkosci);

    // The text is set without Return, yet the start reads the distance from the line, giving R_dmx
    // 2.5.
    p.entry_R_dmx->setText("2.5");
    QTest::mouseClick(p.button_start_pomiar, Qt::LeftButton);
    EXPECT_TRUE(r.state.pomiar_dmx);
    // A running measurement locks the calibration start.
    EXPECT_FALSE(p.button_start_kalibracja->isEnabled());
    EXPECT_EQ(r.state.R_dmx, 2.5);
}

// The travels "From Calibration" (the default) with no calibration loaded would silently be the
// GDTF file's: the start is refused, saying which travel and what to do.
TEST(MovingHeadPanel, MeasurementFromCalibrationNeedsALoadedCalibration) {
    MovingHeadPanelRig r;
    auto& p = *r.panel;
    r.plug_adapter();
    ASSERT_EQ(p.pan_range_spinbox->currentText(), "From Calibration");
    ASSERT_EQ(p.tilt_range_spinbox->currentText(), "From Calibration");
    QTest::mouseClick(p.button_start_pomiar, Qt::LeftButton);
    EXPECT_FALSE(r.state.pomiar_dmx);
    // The refusal names the travels that still depend on a calibration, and it shows in the
    // information window, in orange on the status line and in the info box.
    const QString both = QString::fromStdString(no_calibration_text("Pan and Tilt range:"));
    EXPECT_TRUE(both.contains("no calibration is loaded")) << both.toStdString();
    EXPECT_EQ(r.infos, QStringList{both});
    ASSERT_FALSE(r.status.empty());
    EXPECT_EQ(r.status.back(), "orange " + both.toStdString());
    EXPECT_TRUE(r.info_box().endsWith(both)) << r.info_box().toStdString();

    // With PAN now from GDTF, only the tilt travel is named.
    p.pan_range_spinbox->setCurrentText("From GDTF");
    QTest::mouseClick(p.button_start_pomiar, Qt::LeftButton);
    EXPECT_FALSE(r.state.pomiar_dmx);
    EXPECT_EQ(r.infos.back(), QString::fromStdString(no_calibration_text("Tilt range:")));

    p.tilt_range_spinbox->setCurrentText("From Custom");
    QTest::mouseClick(p.button_start_pomiar, Qt::LeftButton);
    EXPECT_TRUE(r.state.pomiar_dmx);
}

// A calibration chosen for one head is not another head's: once another GDTF file is loaded, a
// measurement "From Calibration" is refused again until a calibration is loaded for it.
TEST(MovingHeadPanel, AnotherHeadLoadedNeedsItsOwnCalibration) {
    MovingHeadPanelRig r;
    auto& p = *r.panel;
    r.plug_adapter();
    // The first head is loaded and a calibration is chosen for it, so the later refusal comes only
    // from loading another head.
    p.fixture_controls()->load_gdtf_path(QString::fromStdString((r.dir / "mh.gdtf").string()));
    ASSERT_TRUE(r.glowa->has_file());
    r.glowa->add_calibrated_fixture("/heads/a.gdtf", "Spot", std::string("2026-03-14 09:05:31"), 536.0, 226.0, 0.14);
    p.open_calibration_browser();
    CalibrationBrowser* browser = p.calibration_browser();
    ASSERT_NE(browser, nullptr);
    browser->table()->setCurrentItem(browser->table()->topLevelItem(0));
    browser->select_current();
    browser->hide();

    // A second head, named MH 6, with the standard modes; loading it makes the chosen calibration
    // no longer count.
    test::write_gdtf(r.dir / "other head.gdtf", test::gdtf_description("MH 6", test::standard_modes()));
    p.fixture_controls()->load_gdtf_path(QString::fromStdString((r.dir / "other head.gdtf").string()));
    ASSERT_EQ(r.glowa->map.head_name, "MH 6");
    QTest::mouseClick(p.button_start_pomiar, Qt::LeftButton);
    EXPECT_FALSE(r.state.pomiar_dmx);
    EXPECT_EQ(r.infos, QStringList{QString::fromStdString(no_calibration_text("Pan and Tilt range:"))});

    // Chosen again for this head: the measurement starts.
    p.open_calibration_browser();
    browser->table()->setCurrentItem(browser->table()->topLevelItem(0));
    browser->select_current();
    browser->hide();
    QTest::mouseClick(p.button_start_pomiar, Qt::LeftButton);
    EXPECT_TRUE(r.state.pomiar_dmx);
}

TEST(MovingHeadPanel, OverlayInformationLines) {
    MovingHeadPanelRig r;
    r.panel->add_info_dmx("plane done", 3);
    // The line is appended under an "INFORMATION:" heading with a "*** " prefix.
    EXPECT_TRUE(r.panel->frame_measure_2()->text_box_dmx->toPlainText().endsWith("INFORMATION:\n*** plane done"));
    r.panel->show_frame_channel_dmx_measure();
    EXPECT_TRUE(r.panel->frame_measure_2()->isVisible());
    // The overlay's back button hides it again.
    QTest::mouseClick(r.panel->frame_measure_2()->back_button, Qt::LeftButton);
    EXPECT_FALSE(r.panel->frame_measure_2()->isVisible());
}

}  // namespace
}  // namespace q58::sequencer::ui
