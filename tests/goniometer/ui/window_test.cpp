// The goniometer window offscreen against the emulated controller on virtual time: what it
// shows, the connection display, the focus hold, typed targets and speeds through the keypad,
// sliders, jog buttons, the custom zero, homing buttons and the log.
#include <gtest/gtest.h>

#include <QDialog>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>

#include "foundations/ui/appearance.hpp"
#include "goniometer/ui/goniometer_keypad.hpp"
#include "goniometer/window_rules.hpp"
#include "window_rig.hpp"

namespace q58::goniometer::ui {
namespace {

using namespace std::chrono_literals;
using test::WindowRig;

void clear_queue(WindowRig& rig) {
    while (rig.window->goniometr->command_queue().pop()) {
    }
}

// Types `text` into an entry through the keypad and presses "Set value".
void type_with_keypad(App_goniometr& w, QLineEdit* entry, const QString& text, bool clear_first = true) {
    w.open_keyboard(entry);
    if (clear_first) w.keyboard->clear_text();
    for (const QChar c : text) w.keyboard->update_text(QString(c));
    w.keyboard->set_value();
}

TEST(GoniometerWindow, ShowsItsFrameAndFollowsTheController) {
    goniometer_emulator::ControllerOptions o;
    o.position = {12.5, -47.25, -30.0};
    WindowRig rig(o);
    auto& w = *rig.window;
    EXPECT_EQ(w.windowTitle(), "Control Goniometer ");
    EXPECT_EQ(w.size(), QSize(1024, 600));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_EQ(w.log_label->text(), "   LOG info: ");
    EXPECT_EQ(w.status_colour(), "orange");
    EXPECT_EQ(w.button_connect->text(), "Not Connected");
    for (auto* e : w.custom_entries) EXPECT_EQ(e->text(), "0");
    EXPECT_EQ(w.tabs->currentWidget(), w.control_tab);
    EXPECT_TRUE(w.logs_path().string().ends_with(".txt"));

    rig.settle();
    EXPECT_EQ(w.button_connect->text(), "Connected");
    EXPECT_EQ(w.globa_entries[kAxisC]->text(), "-30.0");
    EXPECT_EQ(w.globa_entries[kAxisGamma]->text(), "12.5");
    EXPECT_EQ(w.globa_entries[kAxisZ]->text(), "-47.25");
    EXPECT_EQ(w.custom_entries[kAxisGamma]->text(), "12.5");
    EXPECT_EQ(w.spedd_etnry[kAxisGamma]->text(), "10.0");
    EXPECT_NEAR(w.slider_value(kAxisGamma), 10.0, 1e-9);
    EXPECT_EQ(w.progress_y_label->text(), "γ [h]: 1234");
    EXPECT_EQ(w.progress_c_label->text(), "C [h]: 2345");
    // The γ custom entry warns: no custom zero may be set 12.5° away from the global zero.
    EXPECT_TRUE(w.custom_entries[kAxisGamma]->styleSheet().contains(foundations::ui::css_color("yellow")));
    EXPECT_FALSE(w.custom_entries[kAxisC]->styleSheet().contains(foundations::ui::css_color("yellow")));
    // The check answered on its worker without holding the construction.
    for (int i = 0; i < 200 && !w.internet_ok(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(w.internet_ok(), false);
    // The controller's start-up events reached the log.
    EXPECT_TRUE(w.log_box->toPlainText().contains("[GONIO-LOG] Potwierdzenie zakończenia setupu"));
}

TEST(GoniometerWindow, ConnectionDisplayFollowsTheController) {
    WindowRig rig({}, /*plugged=*/false);
    auto& w = *rig.window;
    rig.run_for(3000ms);
    EXPECT_EQ(w.button_connect->text(), "Not Connected");
    EXPECT_EQ(w.supervisor().passes(), 0);
    rig.bridge->replug();
    rig.run_for(3000ms);
    EXPECT_EQ(w.button_connect->text(), "Connected");
    EXPECT_TRUE(w.button_connect->styleSheet().contains(foundations::ui::css_color("darkgreen")));
    const int passes = w.supervisor().passes();
    rig.run_for(1000ms);
    EXPECT_EQ(w.supervisor().passes() - passes, 10);
}

TEST(GoniometerWindow, AnEntryWithTheFocusHoldsItsTextForFifteenSeconds) {
    WindowRig rig;
    auto& w = *rig.window;
    rig.settle();
    QApplication::setActiveWindow(&w);
    QLineEdit* entry = w.globa_entries[kAxisGamma];
    entry->setFocus();
    ASSERT_TRUE(entry->hasFocus());
    entry->setText("4");
    rig.controller->place(goniometer_emulator::Axis::gamma, 7.0);
    rig.run_for(14000ms);
    EXPECT_EQ(entry->text(), "4");
    EXPECT_EQ(w.globa_entries[kAxisC]->text(), "0.0");  // the others follow
    rig.run_for(1500ms);
    EXPECT_EQ(entry->text(), "7.0");
    EXPECT_TRUE(entry->hasFocus());
}

// The operator's pace: a tap, then the poll runs a few passes before the next tap.
QPushButton* keypad_key(OnScreenKeyboardNumber_gonio& keypad, const QString& caption) {
    for (const auto& row : keypad.keyboard_buttons) {
        for (QPushButton* b : row) {
            if (b->text() == caption) return b;
        }
    }
    return nullptr;
}

TEST(GoniometerWindow, KeypadEntriesOutlastThePollBetweenTaps) {
    struct Case {
        bool settings_tab;
        int axis;
        const char* typed;
        const char* sent;
    };
    const Case cases[] = {
        {false, kAxisGamma, "99", "M 99.0"},
        {true, kAxisGamma, "5", "speed1 5.0"},
    };
    for (const auto& c : cases) {
        WindowRig rig;
        auto& w = *rig.window;
        rig.settle();
        if (c.settings_tab) w.show_settings();
        QLineEdit* entry = c.settings_tab ? w.spedd_etnry[c.axis] : w.globa_entries[c.axis];
        const auto tap = [&](QWidget* widget) {
            ASSERT_NE(widget, nullptr);
            QTest::mouseClick(widget, Qt::LeftButton);
            rig.run_for(300ms);
        };
        tap(entry);
        ASSERT_TRUE(w.keyboard->isVisible());
        ASSERT_EQ(w.keyboard->entry, entry);
        tap(keypad_key(*w.keyboard, "X"));
        for (const QChar ch : QString::fromLatin1(c.typed)) tap(keypad_key(*w.keyboard, QString(ch)));
        EXPECT_EQ(entry->text(), c.typed);
        tap(keypad_key(*w.keyboard, "Set value"));
        rig.run_for(500ms);
        const auto sent = rig.sent();
        EXPECT_NE(std::find(sent.begin(), sent.end(), c.sent), sent.end()) << c.sent;
        for (const auto& line : sent) {
            EXPECT_NE(line, c.settings_tab ? "speed1 10.0" : "M 0.0");
        }
    }
}

// The slow operator: one key every 2 s for 20 s, "Set value", then, with the entry still
// focused and the arm on its way, a second value into the same entry.
TEST(GoniometerWindow, SlowTypingAndASecondValueReachTheController) {
    struct Case {
        const char* entry;  // "global", "custom" or "speed"
        bool keypad;        // false: a keyboard's keys into the focused entry, Return to take it
        const char* first;
        const char* first_sent;
        const char* second;
        const char* second_sent;
    };
    // γ stands at 0 and turns at 10 °/s, so 78.25 is reached after 7.8 s; the C speed is 20.
    const Case cases[] = {
        {"global", true, "78.2500000", "M 78.25", "40", "M -38.25"},
        {"custom", true, "78.2500000", "M 78.25", "40", "M -38.25"},
        {"global", false, "78.2500000", "M 78.25", "40", "M -38.25"},
        {"speed", true, "40.0000000", "speed3 40.0", "25", "speed3 25.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.keypad ? " by keypad" : " by keyboard"));
        WindowRig rig;
        auto& w = *rig.window;
        rig.settle();
        const bool speed = std::string_view(c.entry) == "speed";
        if (speed) w.show_settings();
        QLineEdit* entry = speed                                 ? w.spedd_etnry[kAxisC]
                           : std::string_view(c.entry) == "custom" ? w.custom_entries[kAxisGamma]
                                                                 : w.globa_entries[kAxisGamma];
        const auto press = [&](QWidget* widget) {
            ASSERT_NE(widget, nullptr);
            QTest::mouseClick(widget, Qt::LeftButton);
        };
        // A key, then the poll runs for 2 s before the next one.
        const auto key = [&](const QString& k) {
            if (c.keypad) {
                press(keypad_key(*w.keyboard, k));
            } else {
                if (k == "X") {
                    QTest::keyClick(entry, Qt::Key_Backspace);
                } else {
                    QTest::keyClick(entry, k.at(0).toLatin1());
                }
            }
            rig.run_for(2000ms);
        };
        const auto type_value = [&](const char* text) {
            press(entry);
            if (c.keypad) {
                ASSERT_TRUE(w.keyboard->isVisible());
                key("X");
            } else {
                w.keyboard->close();
                entry->setFocus();
                entry->selectAll();
                key("X");
            }
            for (const QChar ch : QString::fromLatin1(text)) key(QString(ch));
            EXPECT_EQ(entry->text(), text);
            if (c.keypad) {
                press(keypad_key(*w.keyboard, "Set value"));
            } else {
                QTest::keyClick(entry, Qt::Key_Return);
            }
        };
        const auto sent = [&](const char* line) {
            const auto got = rig.sent();
            return std::find(got.begin(), got.end(), line) != got.end();
        };

        type_value(c.first);
        rig.run_for(1000ms);
        EXPECT_TRUE(sent(c.first_sent)) << c.first_sent;
        if (!speed) {
            // The entry shows where the arm stands on its way, not the target.
            bool read = false;
            const double shown = entry->text().toDouble(&read);
            EXPECT_TRUE(read && shown > 0.0 && shown < 78.25) << entry->text().toStdString();
        }
        rig.run_for(15000ms);  // the arm has arrived; the first value's hold would be over
        EXPECT_EQ(entry->text(), speed ? "40.0" : "78.25");
        rig.controller->clear_received();

        type_value(c.second);
        rig.run_for(1000ms);
        EXPECT_TRUE(sent(c.second_sent)) << c.second_sent;
        for (const auto& line : rig.sent()) EXPECT_NE(line, speed ? "speed3 40.0" : "M 0.0");
    }
}

TEST(GoniometerWindow, TypedTargetsMoveOnlyWhenAccepted) {
    struct Case {
        bool custom;
        int axis;
        const char* typed;
        const char* sent;  // nullptr: refused, nothing sent
        const char* shown;
    };
    // The custom zero of C lies at global -100 and that of γ at 2.
    const Case cases[] = {
        {true, kAxisC, "300", "L 300.0", "300.0"},
        {true, kAxisC, "-100", "L -100.0", "-100.0"},
        {true, kAxisC, "-150", nullptr, "0.0"},
        {true, kAxisC, "abc", nullptr, "0.0"},
        {true, kAxisC, "", nullptr, "0.0"},
        {true, kAxisGamma, "91", "M 91.0", "91.0"},
        {true, kAxisGamma, "91.5", nullptr, "0.0"},
        {true, kAxisGamma, "-95", "M -95.0", "-95.0"},
        {false, kAxisGamma, "103", "M 101.0", "103.0"},
        {false, kAxisGamma, "103.5", nullptr, "2.0"},
        {false, kAxisZ, "5", nullptr, "-50.0"},
        {false, kAxisZ, "-130", "N -80.0", "-130.0"},
    };
    for (const auto& c : cases) {
        goniometer_emulator::ControllerOptions o;
        o.position = {2.0, -50.0, -100.0};
        WindowRig rig(o);
        auto& w = *rig.window;
        rig.controller->feed("A\nD\n");  // custom zeros of γ and C where they stand
        rig.settle();
        clear_queue(rig);
        QLineEdit* entry = (c.custom ? w.custom_entries : w.globa_entries)[c.axis];
        type_with_keypad(w, entry, c.typed);
        const auto q = rig.queued();
        if (c.sent) {
            EXPECT_EQ(q, std::vector<std::string>{c.sent}) << c.typed;
        } else {
            EXPECT_TRUE(q.empty()) << c.typed;
        }
        EXPECT_EQ(entry->text(), c.shown) << c.typed;
        EXPECT_FALSE(w.keyboard->czy_open);
        EXPECT_EQ(w.keyboard->last_value, c.shown);
    }
}

TEST(GoniometerWindow, KeypadRebindsWithoutMovingAndPutsTheValueBack) {
    WindowRig rig;
    auto& w = *rig.window;
    rig.settle();
    w.open_keyboard(w.custom_entries[kAxisC]);
    ASSERT_TRUE(w.keyboard->czy_open);
    w.keyboard->move(40, 50);
    w.open_keyboard(w.globa_entries[kAxisZ]);
    EXPECT_EQ(w.keyboard->pos(), QPoint(40, 50));
    EXPECT_EQ(w.keyboard->entry, w.globa_entries[kAxisZ]);
    w.keyboard->update_text("9");
    EXPECT_EQ(w.globa_entries[kAxisZ]->text(), "-50.09");
    w.keyboard->close();
    EXPECT_EQ(w.globa_entries[kAxisZ]->text(), "-50.0");
    EXPECT_FALSE(w.keyboard->czy_open);
}

TEST(GoniometerWindow, TypedSpeedsAndSliders) {
    WindowRig rig;
    auto& w = *rig.window;
    rig.settle();
    clear_queue(rig);
    type_with_keypad(w, w.spedd_etnry[kAxisGamma], "0.5");
    EXPECT_EQ(rig.queued(), std::vector<std::string>{"speed1 0.5"});
    clear_queue(rig);
    type_with_keypad(w, w.spedd_etnry[kAxisGamma], "50");  // accepted here, refused by the driver
    EXPECT_TRUE(rig.queued().empty());
    EXPECT_EQ(w.log_label->text(), " Incorrect speed for y axis!");
    EXPECT_EQ(w.status_colour(), "orange");
    type_with_keypad(w, w.spedd_etnry[kAxisZ], "100");  // refused: put back, nothing sent
    EXPECT_TRUE(rig.queued().empty());
    EXPECT_EQ(w.spedd_etnry[kAxisZ]->text(), "20.0");
    type_with_keypad(w, w.spedd_etnry[kAxisZ], "0.11");
    EXPECT_EQ(rig.queued(), std::vector<std::string>{"speed2 0.11"});

    // A slider held: each change sends its axis' speed and rounds the entry; the poll leaves it.
    rig.run_for(200ms);
    rig.controller->clear_received();
    QSlider* c = w.motor_speeds[kAxisC];
    emit c->sliderPressed();
    EXPECT_TRUE(w.slider_press);
    c->setValue(12345);
    c->setValue(13000);
    EXPECT_EQ(w.spedd_etnry[kAxisC]->text(), "13.0");
    rig.run_for(300ms);  // polls meanwhile
    EXPECT_EQ(c->value(), 13000);
    emit c->sliderReleased();
    EXPECT_FALSE(w.slider_press);
    EXPECT_EQ(w.spedd_etnry[kAxisC]->text(), "13.0");
    auto sent = rig.sent();
    std::erase_if(sent, [](const std::string& s) { return !s.starts_with("speed"); });
    EXPECT_EQ(sent, (std::vector<std::string>{"speed3 12.345", "speed3 13.0"}));
    rig.run_for(300ms);
    EXPECT_EQ(w.spedd_etnry[kAxisZ]->text(), "0.11");
    EXPECT_EQ(rig.controller->speed(goniometer_emulator::Axis::c), 13.0);
}

// A speed taken with "Set value" shows at once and stays while the controller answers slowly:
// the poll's speed questions asked before the setting come back with the old speed and do not
// show it. Once the controller has answered a question asked after the setting, the entry
// follows the controller again.
TEST(GoniometerWindow, ASetSpeedShowsAtOnceAndNoEarlierReplyOverwritesIt) {
    WindowRig rig;
    auto& w = *rig.window;
    rig.settle();
    ASSERT_EQ(w.spedd_etnry[kAxisC]->text(), "20.0");
    rig.controller->set_faults({.reply_delay = 300ms});
    rig.run_for(500ms);  // the poll's questions on their way
    type_with_keypad(w, w.spedd_etnry[kAxisC], "40");
    std::set<std::string> shown;
    for (int i = 0; i < 3000; ++i) {
        rig.run_for(1ms);
        shown.insert(w.spedd_etnry[kAxisC]->text().toStdString());
    }
    EXPECT_EQ(shown, std::set<std::string>{"40.0"});
    EXPECT_EQ(rig.controller->speed(goniometer_emulator::Axis::c), 40.0);
    EXPECT_EQ(w.motor_speeds[kAxisC]->value(), 40000);

    w.goniometr->set_speed_3(25);  // set by someone else (a LID run)
    rig.run_for(2000ms);
    EXPECT_EQ(w.spedd_etnry[kAxisC]->text(), "25.0");
}

TEST(GoniometerWindow, JogButtonsStepWhileHeld) {
    WindowRig rig;
    auto& w = *rig.window;
    rig.settle();
    clear_queue(rig);
    QPushButton* small = w.jog_buttons[kAxisC][0];
    QTest::mousePress(small, Qt::LeftButton);
    QTest::mouseRelease(small, Qt::LeftButton);
    EXPECT_EQ(rig.queued(), (std::vector<std::string>{"speed1 10", "speed2 50", "speed3 50", "L 0.1"}));

    clear_queue(rig);
    QPushButton* large = w.jog_buttons[kAxisGamma][3];
    QTest::mousePress(large, Qt::LeftButton);
    for (int i = 0; i < 50; ++i) {
        rig.timers->advance(10ms);
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(large, Qt::LeftButton);
    rig.timers->advance(500ms);
    auto q = rig.queued();
    EXPECT_EQ(std::count(q.begin(), q.end(), std::string("M -1.0")), 6);  // at 0, 100, ... 500 ms

    // The release lost (another window took the pointer): the jog stops at its next repeat.
    clear_queue(rig);
    QTest::mousePress(large, Qt::LeftButton);
    rig.timers->advance(250ms);
    large->setDown(false);
    rig.timers->advance(1000ms);
    q = rig.queued();
    EXPECT_EQ(std::count(q.begin(), q.end(), std::string("M -1.0")), 3);

    // Hiding the window ends a held jog too.
    clear_queue(rig);
    QTest::mousePress(w.jog_buttons[kAxisZ][1], Qt::LeftButton);
    w.hide();
    rig.timers->advance(1000ms);
    q = rig.queued();
    EXPECT_EQ(std::count(q.begin(), q.end(), std::string("N 1.0")), 1);
}

TEST(GoniometerWindow, HeldGammaJogStopsShortOfTheEncoderGuardAndComesBackIn) {
    WindowRig rig;
    auto& w = *rig.window;
    rig.controller->place(goniometer_emulator::Axis::gamma, 95.0);
    rig.settle();
    QPushButton* out = w.jog_buttons[kAxisGamma][1];  // "➕➕"
    QTest::mousePress(out, Qt::LeftButton);
    rig.run_for(2000ms);
    EXPECT_LE(std::fabs(rig.controller->positions().gamma), 98.5);
    QTest::mouseRelease(out, Qt::LeftButton);
    rig.run_for(300ms);

    // Put beyond the guard (by hand, or by a drifting encoder): out is refused, typed or
    // jogged; back in still moves.
    rig.controller->place(goniometer_emulator::Axis::gamma, 98.6);
    rig.run_for(500ms);
    EXPECT_EQ(w.log_label->text(), "Stopped y axis!!!");
    rig.controller->clear_received();
    QTest::mousePress(out, Qt::LeftButton);
    rig.run_for(500ms);
    QTest::mouseRelease(out, Qt::LeftButton);
    w.globa_entries[kAxisGamma]->setText("101");
    w.update_position_entry_global(kAxisGamma);
    rig.run_for(300ms);
    for (const auto& line : rig.sent()) EXPECT_NE(line.rfind("M ", 0), 0u) << line;
    EXPECT_EQ(w.globa_entries[kAxisGamma]->text(), "98.6");  // the refused target is not shown
    EXPECT_NEAR(rig.controller->positions().gamma, 98.6, 1e-9);

    QPushButton* in = w.jog_buttons[kAxisGamma][3];  // "––"
    QTest::mousePress(in, Qt::LeftButton);
    rig.run_for(1000ms);
    QTest::mouseRelease(in, Qt::LeftButton);
    rig.run_for(300ms);
    EXPECT_LT(rig.controller->positions().gamma, 96.0);
}

TEST(GoniometerWindow, CustomZeroAsksOnceThenSetsOrExplains) {
    goniometer_emulator::ControllerOptions o;
    o.position = {3.0, -50.0, -110.0};
    WindowRig rig(o);
    auto& w = *rig.window;
    rig.settle();
    clear_queue(rig);
    w.button_set_custom_zero->click();
    QPointer<QDialog> first = w.custom_zero_dialog;
    w.button_set_custom_zero->click();
    EXPECT_EQ(w.custom_zero_dialog, first);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), "Information");
    EXPECT_EQ(first->size(), QSize(400, 200));
    w._handle(true);
    EXPECT_FALSE(w.czy_otoworzono_okno);
    EXPECT_EQ(rig.queued(), (std::vector<std::string>{"A", "S", "D"}));
    EXPECT_EQ(w.log_label->text(), "Set a new custom 0");
    EXPECT_TRUE(w.log_box->toPlainText().endsWith("Set Custom New 0"));

    clear_queue(rig);
    rig.controller->place(goniometer_emulator::Axis::c, 10.0);
    rig.run_for(300ms);
    clear_queue(rig);
    w.show_lid_custom_info();
    w._handle(true);
    EXPECT_TRUE(rig.queued().empty());
    EXPECT_TRUE(
        w.log_box->toPlainText().endsWith("Not possible due to exceeding the adjustment range for the C-axis."));

    w.show_lid_custom_info();
    w._handle(false);
    EXPECT_TRUE(rig.queued().empty());
    EXPECT_FALSE(w.czy_otoworzono_okno);

    w.move_to_custom_zero();
    EXPECT_EQ(rig.queued(), (std::vector<std::string>{"speed1 10", "speed2 50", "speed3 50", "T"}));
    EXPECT_TRUE(w.log_box->toPlainText().endsWith("Movment do Custom 0"));
}

// "Set New Custom 0" confirmed with Yes while γ or C stands outside the range a new zero may be
// set in: refused, and the refusal is on the window's status line (in orange), not only in the
// log; what the status line said before ("The controller answers again") does not stay.
TEST(GoniometerWindow, ARefusedCustomZeroIsSaidOnTheStatusLine) {
    const struct {
        std::array<double, 3> position;
        const char* refusal;
    } cases[] = {{{5.0, -50.0, -50.0}, "Not possible due to exceeding the adjustment range for the y-axis."},
                 {{0.0, -50.0, 10.0}, "Not possible due to exceeding the adjustment range for the C-axis."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        goniometer_emulator::ControllerOptions o;
        o.position = c.position;
        WindowRig rig(o);
        auto& w = *rig.window;
        w.show();
        rig.settle();
        w.show_status("The controller answers again", "white");
        clear_queue(rig);
        QTest::mouseClick(w.button_set_custom_zero, Qt::LeftButton);
        ASSERT_TRUE(w.custom_zero_dialog);
        QPushButton* yes = nullptr;
        for (auto* b : w.custom_zero_dialog->findChildren<QPushButton*>())
            if (b->text() == "Yes") yes = b;
        ASSERT_NE(yes, nullptr);
        QTest::mouseClick(yes, Qt::LeftButton);
        EXPECT_TRUE(rig.queued().empty());
        // The window's polls go on meanwhile; the refusal stays on the screen.
        rig.run_for(500ms);
        EXPECT_EQ(w.log_label->text().toStdString(), c.refusal);
        EXPECT_TRUE(w.log_label->styleSheet().contains(foundations::ui::css_color("orange")))
            << w.log_label->styleSheet().toStdString();
        EXPECT_TRUE(w.log_box->toPlainText().endsWith(c.refusal));
    }
}

TEST(GoniometerWindow, HomingButtonsShowTheRunningHomingAndStopEndsIt) {
    goniometer_emulator::ControllerOptions o;
    o.position = {0.0, -20.0, 40.0};
    o.speed = {10.0, 20.0, 5.0};
    WindowRig rig(o);
    auto& w = *rig.window;
    rig.settle();
    w.show_settings();
    w.button_calibr_C->click();
    EXPECT_TRUE(w.button_calibr_C->isEnabled());
    EXPECT_FALSE(w.button_calibr_y->isEnabled());
    EXPECT_FALSE(w.button_calibr_Z->isEnabled());
    EXPECT_TRUE(w.button_calibr_C->styleSheet().contains(foundations::ui::css_color("darkgreen")));
    EXPECT_EQ(w.log_label->text(), "Started C axis calibration...");
    w.button_calibr_y->click();  // disabled: nothing
    rig.run_for(1000ms);
    w.button_stop->click();
    EXPECT_EQ(w.log_label->text(), "STOPED all motors!!");
    EXPECT_TRUE(w.button_calibr_y->isEnabled());
    EXPECT_FALSE(w.goniometr->status.czy_kalibracja);
    rig.run_for(100ms);
    EXPECT_FALSE(rig.controller->positions().homing[2]);

    // A whole Z homing under the window's supervision.
    w.button_calibr_Z->click();
    rig.run_for(4000ms);
    EXPECT_EQ(w.log_label->text(), "Finished Z calibration.");
    EXPECT_TRUE(w.button_calibr_C->isEnabled());
    EXPECT_EQ(w.globa_entries[kAxisZ]->text(), "0.0");
    EXPECT_TRUE(w.log_box->toPlainText().contains("Bench Axis Calibration"));
}

TEST(GoniometerWindow, LogLinesReachTheFileAndTheViewAlsoWhileHidden) {
    WindowRig rig;
    auto& w = *rig.window;
    w.log_error("first");
    w.hide();
    w.log_error("second, while hidden");
    const std::string file = q58::test::read_text(w.logs_path());
    const QStringList file_lines = QString::fromStdString(file).split('\n', Qt::SkipEmptyParts);
    const QStringList view = w.log_box->toPlainText().split('\n');
    ASSERT_GE(file_lines.size(), 2);
    EXPECT_EQ(file_lines.mid(file_lines.size() - 2), view.mid(view.size() - 2));
    EXPECT_TRUE(file_lines.back().endsWith("] second, while hidden"));
    EXPECT_TRUE(file.ends_with("\n"));
}

TEST(GoniometerWindow, AHeldLatchNeitherFloodsTheControllerNorTheLog) {
    WindowRig rig;
    auto& w = *rig.window;
    rig.settle();
    const auto lines_now = [&] {
        return QString::fromStdString(q58::test::read_text(w.logs_path())).split('\n', Qt::SkipEmptyParts).size();
    };
    const auto before = lines_now();
    rig.controller->press_safety();
    rig.run_for(60000ms);
    EXPECT_TRUE(w.goniometr->get_grzyb());
    const auto sent = rig.sent();
    EXPECT_LE(std::count(sent.begin(), sent.end(), std::string("STOP")), 4);
    const auto added = lines_now() - before;
    EXPECT_GE(added, 2);  // the safety button and the STOP it drew
    EXPECT_LE(added, 6);
    EXPECT_LE(std::filesystem::file_size(w.logs_path()), 4096u);
    // Unlocked, the controller answers once more and all is quiet.
    w.do_odblokuj_goniometr();
    rig.run_for(1000ms);
    EXPECT_FALSE(w.goniometr->get_grzyb());
}

TEST(GoniometerWindow, LogViewKeepsTheNewestLinesAndOpensAtTheEnd) {
    WindowRig rig;
    auto& w = *rig.window;
    for (int i = 0; i < App_goniometr::kLogViewLines + 100; ++i) w.log_error("line " + std::to_string(i));
    EXPECT_EQ(w.log_box->blockCount(), App_goniometr::kLogViewLines);
    EXPECT_TRUE(w.log_box->toPlainText().endsWith(QString("line %1").arg(App_goniometr::kLogViewLines + 99)));

    // A fresh window reads the day's long file and shows its end once the view is opened.
    WindowRig again({}, true, [&](WindowServices&, const std::filesystem::path& files) {
        std::filesystem::create_directories(files / "LOGS");
        std::filesystem::copy_file(w.logs_path(), files / "LOGS" / w.logs_path().filename());
    });
    auto& v = *again.window;
    v.show_service();
    v.change_view_logs_plans(1);
    again.run_for(50ms);
    ASSERT_TRUE(v.log_box->isVisible());
    const QScrollBar* bar = v.log_box->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

}  // namespace
}  // namespace q58::goniometer::ui
