// A LID run in Live mode on the whole program against an in-process lab (the goniometer
// controller on a pseudo-terminal, the spectrometer emulator lit by a 30° spot the goniometer
// turns): the mode combo above the panels takes no wheel without the focus and none while the run
// runs, and the program's end during a Live sweep, by its close box as the window manager asks
// or by a signal, stops the arm: asked where it stands, the controller answers the same 1 s and
// 5 s later, and nothing moves.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/tick.hpp"
#include "app/ui/app.hpp"
#include "app/ui/app_home.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/startup.hpp"
#include "controller.hpp"
#include "qt_wait.hpp"
#include "sequencer/ui/lid_panel.hpp"
#include "sequencer/ui/sequencer_plugin.hpp"
#include "transports.hpp"
#include "virtual_lab.hpp"

// The window system's entry for a wheel turned by a person (exported by Qt's GUI library; its
// header is not installed here).
class QWindowSystemInterface {
public:
    static bool handleWheelEvent(QWindow* window, const QPointF& local, const QPointF& global, QPoint pixelDelta,
                                 QPoint angleDelta, Qt::KeyboardModifiers mods, Qt::ScrollPhase phase,
                                 Qt::MouseEventSource source);
};

// A namespace of its own: the display tests share unity batches.
namespace lid_run_program_end {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using q58::goniometer_emulator::ControllerPositions;

// One notch of the wheel, turned towards the operator, over the middle of `w`.
void wheel_notch(QWidget* w) {
    QWidget* top = w->window();
    const QPointF local = QPointF(w->mapTo(top, w->rect().center()));
    QWindowSystemInterface::handleWheelEvent(top->windowHandle(), local, top->mapToGlobal(local), QPoint(),
                                             QPoint(0, -120), Qt::NoModifier, Qt::NoScrollPhase,
                                             Qt::MouseEventNotSynthesized);
    QTest::qWait(50);
}

// The close box of `window`, as the window manager sends it (WM_DELETE_WINDOW).
void press_close_box(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr) << "not on an X server";
    xcb_connection_t* c = x11->connection();
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window->winId());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

QWidget* scrolled_to(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
            scroll->ensureWidgetVisible(w);
            break;
        }
    QTest::qWait(5);
    return w;
}

void type_into(QLineEdit* entry, const QString& text) {
    scrolled_to(entry)->setFocus();
    QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(entry, text);
    QTest::keyClick(entry, Qt::Key_Return);
    QTest::qWait(5);
}

// The lab: its controller's axes move four times faster than told, so that a run reaches its
// sweeps soon.
struct Lab {
    Lab() {
        q58::goniometer_emulator::ControllerOptions o;
        o.pace = 4;
        controller = std::make_shared<q58::goniometer_emulator::GoniometerController>(o);
        pty = std::make_unique<q58::goniometer_emulator::ControllerPty>(controller);
        lab = std::make_unique<q58::virtual_lab::VirtualLab>(controller, q58::virtual_lab::gaussian_luminaire(30));
        ::setenv("Q58_GONIOMETER_PORT", pty->path().c_str(), 1);
    }
    ~Lab() {
        ::unsetenv("Q58_GONIOMETER_PORT");
        pty->stop();
    }
    std::shared_ptr<q58::goniometer_emulator::GoniometerController> controller;
    std::unique_ptr<q58::goniometer_emulator::ControllerPty> pty;
    std::unique_ptr<q58::virtual_lab::VirtualLab> lab;
};

}  // namespace lid_run_program_end

TEST(LidRunProgramEnd, TheModeComboHoldsAndTheArmStopsWhenTheProgramEndsDuringALiveSweep) {
    using namespace lid_run_program_end;
    for (const char* how : {"close box", "SIGTERM"}) {
        SCOPED_TRACE(how);
        Lab lab;
        q58::app::ui::test::AppHome home;
        // The Wi-Fi edition (the emulator listens on TCP) with the LID add-on.
        home.set_add_file("1\r\n127.0.0.1\r\n1\r\n1\r\n1\r\n1\r\n");
        home.emulator->set_noise(0.0);
        home.emulator->set_source(lab.lab->source());
        home.use_emulator();
        q58::app::ui::AppOptions options = home.options();
        options.quit = {};  // the program's own: the event loop ends
        options.plugins.sequencer = q58::sequencer::ui::sequencer_factory();
        auto app = std::make_unique<q58::app::ui::App>(std::move(options));
        q58::app::ui::close_on_termination_signals(*app);
        Q58_ASSERT_WAIT(app->root()->isVisible() && app->tick() && app->tick()->started(), 15000);
        Q58_ASSERT_WAIT(app->spectrometr()->czy_connected(), 15000);

        app->open_custom_window();
        QComboBox* mode = app->mode_column()->frame7_left_custom->type_measurement_spinbox_custom;
        const int lid_entry = mode->findText("LID Measurements");
        ASSERT_GE(lid_entry, 0);
        ASSERT_EQ(mode->itemText(lid_entry + 1), "Moving Head LID Measurements");
        mode->setCurrentIndex(lid_entry);
        emit mode->activated(lid_entry);
        auto* panel = app->root()->findChild<q58::sequencer::ui::LidPanel*>();
        ASSERT_NE(panel, nullptr);
        Q58_ASSERT_WAIT(panel->isVisible(), 5000);

        // The wheel turned over the combo on the way elsewhere: it keeps its choice.
        ASSERT_FALSE(mode->hasFocus());
        wheel_notch(mode);
        EXPECT_EQ(mode->currentText(), "LID Measurements");
        EXPECT_FALSE(mode->hasFocus());
        EXPECT_TRUE(panel->isVisible());

        // A Live run of one full sweep in steps of 30°.
        type_into(panel->entry_nazwa, "Spot 30");
        for (QLineEdit* entry : {panel->entry_szerokosc, panel->entry_dlugosc, panel->entry_wysokosc,
                                 panel->entry_source_lm, panel->entry_fixture_moc, panel->entry_fixture_volt,
                                 panel->entry_amper_fixture, panel->entry_faktor_fixture})
            type_into(entry, "1");
        type_into(panel->entry_y_LID, "30");
        ASSERT_TRUE(panel->live_mode_LID_checkbox->isChecked());
        const fs::path results = home.tmp.path() / "Q58 Spectrometer results";
        fs::create_directories(results);
        panel->choose_dir_LID_to_save(QString::fromStdString(results.string()));
        QTest::mouseClick(scrolled_to(panel->button_conect_goniometer), Qt::LeftButton);
        auto* gonio = panel->window_goniometr();
        ASSERT_NE(gonio, nullptr);
        Q58_ASSERT_WAIT(gonio->isVisible(), 5000);
        QTest::mouseClick(gonio->button_connect, Qt::LeftButton);
        Q58_ASSERT_WAIT(gonio->goniometr && gonio->goniometr->czy_connected(), 15000);
        QTest::qWait(500);
        QTest::mouseClick(scrolled_to(panel->button_start_LID_measure), Qt::LeftButton);
        ASSERT_TRUE(app->state().czy_pomiar_bryly);
        Q58_ASSERT_WAIT(panel->lid_dialog, 10000);
        QPushButton* go_on = nullptr;
        for (auto* b : panel->lid_dialog->findChildren<QPushButton*>())
            if (b->text() == "Continue") go_on = b;
        ASSERT_NE(go_on, nullptr);
        QTest::mouseClick(go_on, Qt::LeftButton);

        // Within the sweep: samples listed and the arm moving.
        Q58_ASSERT_WAIT(panel->tree_parameter_lid->topLevelItemCount() >= 2 && lab.controller->positions().moving[0],
                        120000);
        ASSERT_TRUE(app->state().czy_pomiar_bryly);

        // The mode combo is locked while the run runs: neither the wheel nor a click with the
        // wheel takes the run's panel, its STOP and its table off the screen.
        Q58_ASSERT_WAIT(!mode->isEnabled(), 2000);
        wheel_notch(mode);
        QTest::mouseClick(mode, Qt::LeftButton);
        QTest::qWait(50);
        wheel_notch(mode);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the combo's list opened";
        EXPECT_EQ(mode->currentText(), "LID Measurements");
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(panel->button_start_LID_measure->isVisible());
        ASSERT_TRUE(lab.controller->positions().moving[0]) << "the sweep ended before the program's end";

        // The program's end; the event loop ends by itself.
        QTimer give_up;
        give_up.setSingleShot(true);
        QObject::connect(&give_up, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        QTimer::singleShot(0, [&, how] {
            give_up.start(10000);
            if (std::string(how) == "close box")
                press_close_box(app->root());
            else
                ::kill(::getpid(), SIGTERM);
        });
        const int status = QCoreApplication::exec();
        give_up.stop();
        EXPECT_EQ(status, 0) << "the event loop still ran 10 s after the " << how;
        const ControllerPositions at_end = lab.controller->positions();
        app.reset();

        // Asked where it stands 1 s and 5 s later, the controller answers where the program left
        // it (the sweep moved the arm 4° a second).
        QTest::qWait(1000);
        const ControllerPositions one_s = lab.controller->positions();
        QTest::qWait(4000);
        const ControllerPositions five_s = lab.controller->positions();
        for (const auto& [later, p] : {std::pair{"1 s", one_s}, std::pair{"5 s", five_s}}) {
            EXPECT_FALSE(p.moving[0] || p.moving[1] || p.moving[2]) << later << " later";
            EXPECT_NEAR(p.gamma, at_end.gamma, 0.1) << later << " later";
        }
        EXPECT_EQ(five_s.gamma, one_s.gamma);
        EXPECT_EQ(five_s.c, one_s.c);
        std::printf("%s: the arm stood at γ %.2f when the event loop ended, at %.2f 1 s and %.2f 5 s later\n", how,
                    at_end.gamma, one_s.gamma, five_s.gamma);
    }
}
