// The LID panel offscreen with the goniometer window against the in-process controller and the
// virtual lab's point measurement, on virtual time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <algorithm>
#include <string>

#include "app/app_state.hpp"
#include "dmx_test_support.hpp"
#include "goniometer/ui/window_rig.hpp"
#include "lid_test_support.hpp"
#include "qt_wait.hpp"
#include "sequencer/ui/lid_panel.hpp"
#include "sequencer/ui/moving_head_panel.hpp"

namespace q58::sequencer::ui {
namespace {

using namespace std::chrono_literals;

struct LidPanelRig {
    goniometer::ui::test::WindowRig gonio;
    goniometer::ui::App_goniometr* window = gonio.window.get();
    virtual_lab::VirtualLab lab{gonio.controller, virtual_lab::cosine_luminaire(), 5.66};
    test::LabSpectrometer spectrometer{lab, *gonio.clock};
    double zmiana_stanu = 0;
    int n = 1;
    bool czy_pomiar_bryly = false;
    std::string path;
    std::vector<std::pair<std::string, std::string>> log;
    std::unique_ptr<LidPanel> panel;

    LidPanelRig() {
        path = gonio.tmp.path().string();
        LidServices s;
        s.files_dir = gonio.tmp.path() / "files";
        s.zmiana_stanu = &zmiana_stanu;
        s.N_do_usredniana = &n;
        s.czy_pomiar_bryly = &czy_pomiar_bryly;
        s.sciezka_to_save_LID = &path;
        s.update_log_label = [this](const std::string& t, const std::string& c) { log.emplace_back(t, c); };
        s.may_start = [] { return true; };
        s.spectrometer = &spectrometer;
        s.clock = gonio.clock;
        s.information_ms = 50;
        s.create_goniometer_window = [this](QWidget*) { return std::move(gonio.window); };
        panel = std::make_unique<LidPanel>(s);
        panel->show();
        gonio.settle();
    }
    void run_for(std::chrono::milliseconds span) {
        const auto end = gonio.clock->now() + span;
        while (gonio.clock->now() < end) {
            if (gonio.clock->now() >= gonio.next_pass)
                gonio.next_pass = gonio.clock->now() + window->goniometr->communication_pass();
            gonio.timers->advance(1ms);
            QCoreApplication::processEvents();
        }
    }
    void tick() {
        if (czy_pomiar_bryly) panel->goniometer_lid_block();
        run_for(50ms);
    }
    void fill_fixture() {
        panel->entry_nazwa->setText("Lamp");
        for (auto* e : {panel->entry_szerokosc, panel->entry_dlugosc, panel->entry_wysokosc, panel->entry_source_lm,
                        panel->entry_fixture_moc, panel->entry_fixture_volt, panel->entry_amper_fixture,
                        panel->entry_faktor_fixture}) {
            e->setText("1");
        }
    }
};

TEST(LidPanel, EntriesPutBackTheLastAcceptedValue) {
    LidPanelRig r;
    auto* y = r.panel->entry_y_LID;
    y->clear();
    QTest::keyClicks(y, "45");
    EXPECT_EQ(y->text(), "4");
    EXPECT_EQ(r.panel->settings().step_y_LID, 4);
    auto* d = r.panel->entry_R_LID;
    d->clear();
    QTest::keyClicks(d, "0");
    EXPECT_EQ(d->text(), "5.66");
    d->setText("7,5");
    QTest::keyClick(d, Qt::Key_Return);
    EXPECT_EQ(d->text(), "5.66");
    d->setText("7.5");
    QTest::keyClick(d, Qt::Key_Return);
    EXPECT_EQ(r.panel->settings().R_LID, 7.5);
}

TEST(LidPanel, StartStopAndTheGoniometerWindow) {
    LidPanelRig r;
    r.panel->button_start_LID_measure->click();
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.back().first, "Measurements are not possible. Open cotrol panel and connect with goniometer.");
    r.panel->button_conect_goniometer->click();
    ASSERT_TRUE(r.panel->goniometer_window_exists());
    EXPECT_TRUE(r.window->isVisible());
    r.fill_fixture();
    r.panel->button_start_LID_measure->click();
    EXPECT_TRUE(r.czy_pomiar_bryly);
    EXPECT_EQ(r.panel->button_start_LID_measure->text(), "STOP");
    r.tick();
    EXPECT_FALSE(r.panel->live_mode_LID_checkbox->isEnabled());
    // The window cannot be opened again during a run.
    r.window->hide();
    r.panel->button_conect_goniometer->click();
    EXPECT_FALSE(r.window->isVisible());
    r.panel->button_start_LID_measure->click();
    EXPECT_FALSE(r.czy_pomiar_bryly);
    EXPECT_EQ(r.panel->button_start_LID_measure->text(), "START");
    EXPECT_TRUE(r.panel->live_mode_LID_checkbox->isEnabled());
}

TEST(LidPanel, ADialogClosedWithItsCloseBoxStopsTheRun) {
    LidPanelRig r;
    r.panel->button_conect_goniometer->click();
    r.gonio.controller->place(goniometer_emulator::Axis::c, 20.0);
    r.run_for(300ms);
    r.fill_fixture();
    r.panel->button_start_LID_measure->click();
    for (int i = 0; i < 10 && !r.panel->lid_dialog; ++i) r.tick();
    ASSERT_TRUE(r.panel->lid_dialog);
    EXPECT_EQ(r.zmiana_stanu, 0.5);
    r.panel->lid_dialog->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(r.czy_pomiar_bryly);
    EXPECT_FALSE(r.panel->run().czy_otoworzono_okno);
}

TEST(LidPanel, RefusedStartShowsAnInformationWindowThatGoesByItself) {
    LidPanelRig r;
    r.panel->button_conect_goniometer->click();
    r.spectrometer.is_connected = false;
    r.panel->button_start_LID_measure->click();
    ASSERT_TRUE(r.panel->information_window);
    EXPECT_FALSE(r.czy_pomiar_bryly);
    QTest::qWait(200);
    EXPECT_FALSE(r.panel->information_window);
}

// The texts of an information window's lines.
QStringList lines_of(QWidget* window) {
    QStringList out;
    for (auto* l : window->findChildren<QLabel*>())
        if (!l->text().isEmpty()) out << l->text();
    return out;
}

// The run folders of the day under the result folder.
std::size_t run_folders(const std::string& results) {
    std::size_t n = 0;
    const std::filesystem::path tarvek = std::filesystem::path(results) / "Tarvek";
    if (!std::filesystem::exists(tarvek)) return 0;
    for (const auto& day : std::filesystem::directory_iterator(tarvek))
        n += static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(day.path()),
                                                    std::filesystem::directory_iterator()));
    return n;
}

// A double click on the START/STOP button is one click: on STOP it stops the run and starts no
// other, on START it starts one run and leaves it running.
TEST(LidPanel, ADoubleClickOnStartOrStopIsOneClick) {
    for (const bool on_stop : {true, false}) {
        SCOPED_TRACE(on_stop ? "STOP" : "START");
        LidPanelRig r;
        r.panel->button_conect_goniometer->click();
        r.fill_fixture();
        r.panel->entry_nazwa->setText("First");
        auto* button = r.panel->button_start_LID_measure;
        if (on_stop) {
            button->click();
            ASSERT_TRUE(r.czy_pomiar_bryly);
            r.tick();
            ASSERT_EQ(run_folders(r.path), 1u);
            r.panel->entry_nazwa->setText("Second");
        }
        // Both clicks through the panel's window, as the window system delivers a double click.
        QWidget* top = r.panel->window();
        QWindow* handle = top->windowHandle();
        ASSERT_NE(handle, nullptr);
        const QPoint at = button->mapTo(top, button->rect().center());
        QTest::mouseDClick(handle, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        EXPECT_EQ(r.czy_pomiar_bryly, !on_stop);
        EXPECT_EQ(button->text(), on_stop ? "START" : "STOP");
        EXPECT_EQ(run_folders(r.path), 1u);

        // A click of its own, later, is taken.
        r.run_for(1000ms);
        QTest::mouseClick(handle, Qt::LeftButton, {}, at);
        EXPECT_EQ(r.czy_pomiar_bryly, on_stop);
        EXPECT_EQ(run_folders(r.path), on_stop ? 2u : 1u);
        if (r.czy_pomiar_bryly) button->click();
    }
}

TEST(LidPanel, RefusedFixtureDataNamesTheEntriesAndStaysUntilClosed) {
    LidPanelRig r;
    // Without the goniometer window: said in a window where the operator looks.
    r.panel->button_start_LID_measure->click();
    ASSERT_TRUE(r.panel->information_window);
    EXPECT_TRUE(lines_of(r.panel->information_window).contains("Measurements are not possible.")) ;
    QPointer<QWidget> no_window = r.panel->information_window;

    r.panel->button_conect_goniometer->click();
    r.fill_fixture();
    r.panel->entry_szerokosc->setText("-0.3");
    r.panel->entry_faktor_fixture->setText("");
    r.panel->button_start_LID_measure->click();
    EXPECT_FALSE(r.czy_pomiar_bryly);
    QPointer<QWidget> refusal = r.panel->information_window;
    ASSERT_TRUE(refusal);
    const QStringList lines = lines_of(refusal);
    EXPECT_TRUE(lines.contains("Inccorect Fixture Data!")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("Width [m]: -0.3 is below 0\nPower Factor [-]: empty")) << lines.join('|').toStdString();

    // One refusal window at a time: the new one took the place of the first, and clicks on a
    // refused START do not pile them up.
    Q58_ASSERT_WAIT(!no_window, 5000);
    for (int i = 0; i < 3; ++i) {
        r.panel->button_start_LID_measure->click();
        QCoreApplication::processEvents();
    }
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && lines_of(w).contains("Inccorect Fixture Data!")) ++shown;
    EXPECT_EQ(shown, 1);
    refusal = r.panel->information_window;
    ASSERT_TRUE(refusal);

    // Its close button closes it.
    auto buttons = refusal->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    buttons.front()->click();
    Q58_ASSERT_WAIT(!refusal, 5000);

    // A refusal that goes by itself (the spectrometer missing) comes and goes.
    r.panel->entry_szerokosc->setText("0.3");
    r.panel->entry_faktor_fixture->setText("0.9");
    r.spectrometer.is_connected = false;
    r.panel->button_start_LID_measure->click();
    QPointer<QWidget> devices = r.panel->information_window;
    ASSERT_TRUE(devices);
    Q58_ASSERT_WAIT(!devices, 5000);
}

// Whether a command line moves an axis.
bool moves_an_axis(const std::string& line) {
    const std::string word = line.substr(0, line.find(' '));
    return word == "M" || word == "N" || word == "L" || word.starts_with("LIVE") || word == "H" || word == "JS" ||
           word == "G" || word == "H2" || word == "G2" || word == "T";
}

// Moves queued for the arm a moment before a STOP, not yet written to the controller.
void queue_moves(goniometer::new_goniometr& g) {
    g.obrot_w_poziom(5);
    g.obrot_w_pion(15);
    const auto queued = g.command_queue().snapshot();
    ASSERT_EQ(std::count_if(queued.begin(), queued.end(), moves_an_axis), 2);
}

// The operator presses STOP while a stop-and-measure run moves to the start of its sweep, and
// while it steps from stop to stop: the goniometer window's STOP beside the arm, or the panel's
// own: the run ends, the arm stops, the moves still queued are dropped and none is sent afterwards.
TEST(LidPanel, AStopEndsTheRunAndNothingMovesAfter) {
    struct Case {
        double at;
        bool window_stop;  // the goniometer window's STOP, else the panel's
    };
    for (const Case c : {Case{5.1, true}, Case{6.0, true}, Case{6.0, false}}) {
        SCOPED_TRACE(std::to_string(c.at) + (c.window_stop ? " window" : " panel"));
        LidPanelRig r;
        // A result folder deep in the laboratory's tree: the stop window names it whole.
        r.path += "/Q58 Spectrometer results/Goniophotometer room 2/Customer luminaires 2026";
        std::filesystem::create_directories(r.path);
        r.panel->button_conect_goniometer->click();
        r.fill_fixture();
        r.panel->live_mode_LID_checkbox->setChecked(false);
        r.panel->settings().step_y_LID = 10;
        r.panel->settings().sciezka_to_save_LID = r.path;
        r.panel->button_start_LID_measure->click();
        ASSERT_TRUE(r.czy_pomiar_bryly);
        int stops = 0;  // stops of the sweep passed
        for (int i = 0; i < 20000 && r.czy_pomiar_bryly; ++i) {
            if (r.panel->lid_dialog) {
                for (auto* b : r.panel->lid_dialog->findChildren<QPushButton*>())
                    if (b->text() == "Continue") QTest::mouseClick(b, Qt::LeftButton);
            }
            r.tick();
            if (r.zmiana_stanu == 5.95) ++stops;
            if (r.zmiana_stanu == c.at && (c.at != 6.0 || stops >= 2)) break;
        }
        ASSERT_EQ(r.zmiana_stanu, c.at);
        ASSERT_TRUE(r.gonio.controller->positions().moving[0]);
        queue_moves(*r.window->goniometr);
        r.gonio.controller->clear_received();

        QTest::mouseClick(c.window_stop ? r.window->button_stop : r.panel->button_start_LID_measure, Qt::LeftButton);
        for (int i = 0; i < 100; ++i) r.tick();  // 5 s with the event loop running

        EXPECT_FALSE(r.czy_pomiar_bryly);
        EXPECT_EQ(r.panel->button_start_LID_measure->text(), "START");
        const auto sent = r.gonio.sent();
        EXPECT_NE(std::find(sent.begin(), sent.end(), "STOP"), sent.end());
        for (const auto& line : sent) EXPECT_FALSE(moves_an_axis(line)) << line;
        const auto p = r.gonio.controller->positions();
        EXPECT_FALSE(p.moving[0] || p.moving[1] || p.moving[2]);
        // The status line no longer shows the last point as if the run went on.
        if (c.window_stop) {
            ASSERT_FALSE(r.log.empty());
            EXPECT_EQ(r.log.back(), std::make_pair(std::string("Measurement stopped with STOP in the goniometer window."),
                                                   std::string("orange")));
        }
        // A run stopped after its first points names the folder of their spectra: every line of
        // the window is shown whole, within the window.
        if (c.at == 6.0) {
            ASSERT_TRUE(r.panel->information_window);
            QWidget* w = r.panel->information_window;
            QTest::qWait(50);
            for (auto* l : w->findChildren<QLabel*>()) {
                if (l->text().isEmpty() || !l->wordWrap()) continue;
                SCOPED_TRACE(l->text().toStdString());
                EXPECT_LE(l->heightForWidth(l->contentsRect().width()), l->contentsRect().height());
                EXPECT_TRUE(w->rect().contains(QRect(l->mapTo(w, QPoint(0, 0)), l->size())));
            }
        }
    }
}

// The moving-head panel's STOP of its run stops the goniometer's arm as well (the program wires
// it to the LID panel's arm stop): the arm stands, and the moves still queued for it are dropped.
TEST(LidPanel, TheMovingHeadPanelsStopStopsTheArm) {
    LidPanelRig r;
    r.panel->button_conect_goniometer->click();
    test::DriverBench dmx;
    dmx.ports->set({test::port("/dev/ttyFAKE0", kFtdiVid, kFt232rPid)});
    ASSERT_TRUE(dmx.glowa->connect_glowa());
    app::AppState state;
    MovingHeadPanel::Services s;
    s.spectrometer_connected = [] { return true; };
    s.clock = dmx.clock;
    s.on_operator_stop = [&r] { r.panel->stop_arm(); };
    MovingHeadPanel head(*dmx.glowa, state, s);
    head.show();
    head.pan_range_spinbox->setCurrentText("From GDTF");
    head.tilt_range_spinbox->setCurrentText("From GDTF");
    QTest::mouseClick(head.button_start_pomiar, Qt::LeftButton);
    ASSERT_TRUE(state.pomiar_dmx);

    // The arm turns, and more moves wait for it.
    auto& g = *r.window->goniometr;
    g.obrot_w_poziom(30);
    r.run_for(300ms);
    ASSERT_TRUE(r.gonio.controller->positions().moving[0]);
    queue_moves(g);
    r.gonio.controller->clear_received();

    QTest::mouseClick(head.button_start_pomiar, Qt::LeftButton);
    r.run_for(2000ms);  // with the event loop running

    EXPECT_FALSE(state.pomiar_dmx);
    const auto sent = r.gonio.sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "STOP"), sent.end());
    for (const auto& line : sent) EXPECT_FALSE(moves_an_axis(line)) << line;
    const auto p = r.gonio.controller->positions();
    EXPECT_FALSE(p.moving[0] || p.moving[1] || p.moving[2]);
}

}  // namespace
}  // namespace q58::sequencer::ui
