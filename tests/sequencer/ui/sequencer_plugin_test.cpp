// The sequencer plugged into the real main window, against the spectrometer emulator and the DMX
// adapter emulator: the moving-head panel in the Custom mode, its runs behind the main window's
// procedure guard, and STOP after the adapter is gone; a close of the program with a LID run's
// spectra still queued.
#include "sequencer/ui/sequencer_plugin.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <QtTest/QTest>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tick.hpp"
#include "app/ui/app.hpp"
#include "app/ui/app_home.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/status_line.hpp"
#include "dmx_adapter_emulator.hpp"
#include "foundations/storage/data_file.hpp"
#include "qt_wait.hpp"
#include "sequencer/ui/lid_panel.hpp"
#include "sequencer/ui/head_measurement_overlay.hpp"
#include "sequencer/ui/moving_head_panel.hpp"

namespace q58::sequencer::ui {
namespace {

struct MainWindowRig : app::ui::test::AppHome {
    std::shared_ptr<emulator::DmxAdapterEmulator> adapter = std::make_shared<emulator::DmxAdapterEmulator>();
    std::unique_ptr<app::ui::App> app;

    MainWindowRig() {
        // The service and Wi-Fi edition (the emulator listens on TCP) with the LID and DMX add-ons.
        set_add_file("1\r\n127.0.0.1\r\n1\r\n1\r\n1\r\n0\r\n");
        use_emulator();
        ::setenv("Q58_DMX_PORT", adapter->path().c_str(), 1);
        app::ui::AppOptions o = options();
        o.plugins.sequencer = sequencer_factory();
        app = std::make_unique<app::ui::App>(std::move(o));
    }
    ~MainWindowRig() {
        app.reset();
        ::unsetenv("Q58_DMX_PORT");
    }
    MovingHeadPanel* panel() const { return app->root()->findChild<MovingHeadPanel*>(); }
    QString status() const { return app->status_line()->text(); }
};

TEST(SequencerPlugin, MovingHeadRunsInTheMainWindow) {
    MainWindowRig r;
    auto& app = *r.app;
    Q58_ASSERT_WAIT(app.root()->isVisible() && app.tick() && app.tick()->started(), 10000);
    Q58_ASSERT_WAIT(app.spectrometr()->czy_connected(), 10000);
    app.open_custom_window();
    QComboBox* custom = app.mode_column()->frame7_left_custom->type_measurement_spinbox_custom;
    ASSERT_GE(custom->findText("Moving Head LID Measurements"), 0);
    custom->setCurrentIndex(custom->findText("Moving Head LID Measurements"));
    emit custom->activated(custom->currentIndex());
    MovingHeadPanel* p = r.panel();
    ASSERT_NE(p, nullptr);
    Q58_ASSERT_WAIT(p->isVisible(), 5000);

    // The adapter emulator's terminal is listed as an FT232R; Connect opens it.
    p->button_connect_glowa->setEnabled(true);
    QTest::mouseClick(p->button_connect_glowa, Qt::LeftButton);
    Q58_ASSERT_WAIT(r.adapter->frame_count() >= 2, 5000);

    // Travels of its own (no GDTF file is loaded here, and no calibration).
    p->pan_range_spinbox->setCurrentText("From Custom");
    p->tilt_range_spinbox->setCurrentText("From Custom");
    // Another sequence owns the state number: the start is refused on the status line.
    app.state().czy_stability_custom = true;
    QTest::mouseClick(p->button_start_pomiar, Qt::LeftButton);
    EXPECT_FALSE(app.state().pomiar_dmx);
    EXPECT_TRUE(r.status().contains("stability measurement")) << r.status().toStdString();
    app.state().czy_stability_custom = false;

    QTest::mouseClick(p->button_start_pomiar, Qt::LeftButton);
    ASSERT_TRUE(app.state().pomiar_dmx);
    Q58_ASSERT_WAIT(app.spectrometr()->czy_connected(), 10000);
    EXPECT_TRUE(p->frame_measure_2()->isVisible());
    // While the measurement runs, a stability start would have to wait for it.
    EXPECT_TRUE(app.try_start_procedure(app::Procedure::HeadMeasurement));
    EXPECT_FALSE(app.try_start_procedure(app::Procedure::Stability));

    // The adapter goes: every tick says so; the run's own button still stops it.
    r.adapter->unplug();
    Q58_ASSERT_WAIT(r.status().contains("Error comunication with USB-DMX converter"), 10000);
    EXPECT_TRUE(app.state().pomiar_dmx);
    QTest::mouseClick(p->button_start_pomiar, Qt::LeftButton);
    EXPECT_FALSE(app.state().pomiar_dmx);
    EXPECT_TRUE(p->button_start_kalibracja->isEnabled());
}

}  // namespace
}  // namespace q58::sequencer::ui

// The window system's entry for a wheel turned by a person (exported by Qt's GUI library; its
// header is not installed here).
class QWindowSystemInterface {
public:
    static bool handleWheelEvent(QWindow* window, const QPointF& local, const QPointF& global, QPoint pixelDelta,
                                 QPoint angleDelta, Qt::KeyboardModifiers mods, Qt::ScrollPhase phase,
                                 Qt::MouseEventSource source);
};

namespace q58::sequencer::ui {
namespace {

// One notch of the mouse wheel, turned towards the operator, over the middle of `w`: through
// the window system, as a person turns it (the wheel may give focus and goes on to the widgets
// beneath one that does not take it).
void wheel_notch(QWidget* w) {
    QWidget* top = w->window();
    const QPointF local = QPointF(w->mapTo(top, w->rect().center()));
    QWindowSystemInterface::handleWheelEvent(top->windowHandle(), local, top->mapToGlobal(local), QPoint(),
                                             QPoint(0, -120), Qt::NoModifier, Qt::NoScrollPhase,
                                             Qt::MouseEventNotSynthesized);
    QTest::qWait(30);
}

QScrollArea* scroll_area_of(QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
    }
    return nullptr;
}

// The operator scrolls the moving-head panel with the wheel on the smallest screen, the
// pointer passing over its combo boxes: the panel scrolls and every combo box keeps its choice
// (one notch over Tilt range once turned "From Calibration" into "From GDTF" with no mark).
// A combo box clicked into takes the wheel, and the wheel gives none the focus.
TEST(SequencerPlugin, TheWheelOverAScrolledPanelScrollsItAndChangesNoComboBox) {
    MainWindowRig r;
    auto& app = *r.app;
    Q58_ASSERT_WAIT(app.root()->isVisible(), 10000);
    app.root()->showNormal();
    app.root()->resize(1280, 640);
    app.open_custom_window();
    QComboBox* custom = app.mode_column()->frame7_left_custom->type_measurement_spinbox_custom;
    custom->setCurrentIndex(custom->findText("Moving Head LID Measurements"));
    emit custom->activated(custom->currentIndex());
    MovingHeadPanel* p = r.panel();
    ASSERT_NE(p, nullptr);
    Q58_ASSERT_WAIT(p->isVisible(), 5000);
    QScrollArea* area = scroll_area_of(p);
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    Q58_ASSERT_WAIT(bar->maximum() > 0, 5000);
    QTest::qWait(50);

    const QList<QComboBox*> combos = p->findChildren<QComboBox*>();
    ASSERT_FALSE(combos.isEmpty());
    int turned = 0;
    for (QComboBox* combo : combos) {
        if (!combo->isVisible() || !combo->isEnabled() || combo->count() < 2) continue;
        SCOPED_TRACE(combo->objectName().toStdString() + " " + combo->currentText().toStdString());
        EXPECT_NE(combo->focusPolicy(), Qt::WheelFocus);
        // From the top of its list: a notch down would move it to the next entry.
        combo->setCurrentIndex(0);
        const QString before = combo->currentText();
        // The pointer over the combo box where the panel shows it.
        area->ensureWidgetVisible(combo, 0, 0);
        QTest::qWait(20);
        const int scrolled = bar->value();
        wheel_notch(combo);
        EXPECT_EQ(combo->currentText(), before);
        EXPECT_FALSE(combo->hasFocus());
        if (scrolled < bar->maximum()) {
            EXPECT_GT(bar->value(), scrolled);
        }
        ++turned;
    }
    EXPECT_GT(turned, 0);
    ASSERT_TRUE(p->tilt_range_spinbox->isEnabled());
    p->tilt_range_spinbox->setCurrentIndex(0);
    const QString first = p->tilt_range_spinbox->currentText();
    area->ensureWidgetVisible(p->tilt_range_spinbox, 0, 0);
    p->tilt_range_spinbox->setFocus();
    Q58_ASSERT_WAIT(p->tilt_range_spinbox->hasFocus(), 2000);
    wheel_notch(p->tilt_range_spinbox);
    EXPECT_NE(p->tilt_range_spinbox->currentText(), first);
}

// The program is closed (its window's close, which a signal asking it to end also gives) while a
// LID run's spectra still wait for their writer: the close returns once every one is written
// whole under its name.
TEST(SequencerPlugin, ClosingTheProgramWritesTheQueuedSpectraFirst) {
    namespace fs = std::filesystem;
    MainWindowRig r;
    auto& app = *r.app;
    Q58_ASSERT_WAIT(app.root()->isVisible() && app.tick() && app.tick()->started(), 10000);
    LidPanel* panel = app.root()->findChild<LidPanel*>();
    ASSERT_NE(panel, nullptr);
    LidRun& run = panel->run();
    const fs::path folder = r.tmp.path() / "Q58 Spectrometer results" / "9_5_Spot";
    fs::create_directories(folder);
    run.folder.katalog_zapisu = folder.string() + "/";
    constexpr int kSpectra = 300;
    std::vector<double> wavelengths(500), values(500);
    for (std::size_t i = 0; i < 500; ++i) {
        wavelengths[i] = 350.0 + static_cast<double>(i);
        values[i] = 0.012345678901 * static_cast<double>(i);
    }
    for (int i = 0; i < kSpectra; ++i)
        run.tablica_spektrum_do_zapisu.push_back(
            {"0", std::to_string(i) + ".0", {{"Date:", "2025-03-07"}}, wavelengths, values});
    run.write_sweep_spectra();  // handed to the writer's thread

    app.root()->close();
    EXPECT_EQ(r.quits, 1);
    int whole = 0;
    for (const auto& e : fs::directory_iterator(folder / "Spectral_distributions")) {
        SCOPED_TRACE(e.path().filename().string());
        ASSERT_EQ(e.path().extension(), ".sepctr");
        EXPECT_EQ(foundations::load_file(e.path()).values.as_list().size(), 500u);
        ++whole;
    }
    EXPECT_EQ(whole, kSpectra);
}

}  // namespace
}  // namespace q58::sequencer::ui
