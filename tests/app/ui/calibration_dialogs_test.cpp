// The calibration panel and the download prompt on a shown main window with the event loop
// running, against the spectrometer emulator over TCP on 127.0.0.1: the progress dialogs hold
// the window while they are up and give it back when they close.
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <functional>

#include "app/ui/calibration_panel.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/top_bar.hpp"
#include "foundations/ui/progress_dialog.hpp"
#include "panels_fixture.hpp"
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
