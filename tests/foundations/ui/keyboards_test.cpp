/*
 * Drives both on-screen keyboards through their real buttons with QTest clicks. It then checks the
 * bound QLineEdit's text and cursor, and whether the window is visible. Keys are looked up by
 * their visible label, so after a case switch the lowercase label must be asked for. WidthHost
 * lets the numeric pad's set-value button run a host's Return handler, which accepts or refuses
 * the value.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "foundations/ui/on_screen_keyboard.hpp"
#include "mouse_events.hpp"

using namespace q58::foundations::ui;

namespace {

// Searches every row of keyboard_buttons for a matching label; a missing key records a non-fatal
// failure and returns nullptr.
QPushButton* key(KeypadWindow& pad, const QString& label) {
    for (const auto& row : pad.keyboard_buttons)
        for (QPushButton* b : row)
            if (b->text() == label) return b;
    ADD_FAILURE() << "no key " << label.toStdString();
    return nullptr;
}

void press(KeypadWindow& pad, const QString& label) { QTest::mouseClick(key(pad, label), Qt::LeftButton); }

using q58::test::send_mouse;

// A host window with the plane width entry: its Return handler accepts 0 < W <= 100.
struct WidthHost {
    QWidget window;
    // Parented to window, which deletes it; window is declared first so it exists when the entry
    // is built.
    QLineEdit* entry = new QLineEdit(&window);
    OnScreenKeyboardNumber pad{&window, nullptr};
    double width = 4.0;

    WidthHost() {
        entry->setText("4");
        // An accepted value is stored, copied into last_value and the pad closed. A refused one
        // writes the old width back, so 150 becomes "4" because QString::number(4.0) gives "4".
        QObject::connect(entry, &QLineEdit::returnPressed, [this] {
            bool ok = false;
            const double v = entry->text().toDouble(&ok);
            if (ok && v > 0 && v <= 100) {
                width = v;
                pad.last_value = entry->text();
                pad.close();
            } else {
                entry->setText(QString::number(width));
            }
        });
        window.show();
    }

    // What the host does on a press in the entry.
    void open_keyboard() {
        // Passing the parsed double makes last_value "4.0", not the entry's "4".
        pad.set_last_value(entry->text().toDouble());
        pad.entry = entry;
        pad.show();
    }
};

}  // namespace

TEST(OnScreenKeyboardNumber, InsertsAtTheCursorAndClears) {
    QWidget host;
    QLineEdit entry("10", &host);
    OnScreenKeyboardNumber pad(&host, &entry);
    EXPECT_EQ(pad.last_value, QString("10"));
    EXPECT_EQ(pad.windowTitle(), QString("Screen Keyboard"));
    EXPECT_EQ(pad.title_bar->text(), QString("    Keyboard"));
    // With "10" and the cursor after "1", the 5 is inserted there, giving "150" with the cursor at
    // 2.
    entry.setCursorPosition(1);
    press(pad, "5");
    EXPECT_EQ(entry.text(), QString("150"));
    EXPECT_EQ(entry.cursorPosition(), 2);
    // Characters are not checked, so "." and "-" land at positions 2 and 3.
    press(pad, ".");
    press(pad, "-");
    EXPECT_EQ(entry.text(), QString("15.-0"));
    QTest::mouseClick(pad.clear_button, Qt::LeftButton);
    EXPECT_EQ(entry.text(), QString());
    EXPECT_EQ(key(pad, "1")->size(), QSize(70, 37));
    EXPECT_EQ(pad.set_value_button->width(), 150);
}

TEST(OnScreenKeyboardNumber, CloseRestoresAndSetValueRemembersWhatTheHostLeft) {
    WidthHost host;
    host.open_keyboard();
    EXPECT_EQ(host.pad.last_value, QString("4.0"));
    host.entry->setCursorPosition(1);
    press(host.pad, "7");
    QTest::mouseClick(host.pad.close_button, Qt::LeftButton);  // "X": nothing applied
    // The entry held "47"; the X writes last_value back, so it reads "4.0" rather than the earlier
    // "4".
    EXPECT_EQ(host.entry->text(), QString("4.0"));
    EXPECT_FALSE(host.pad.isVisible());
    EXPECT_DOUBLE_EQ(host.width, 4.0);

    // A refused value: the entry shows the previous value, the keypad stays open and now
    // remembers that value.
    host.open_keyboard();
    host.entry->setText("150");
    QTest::mouseClick(host.pad.set_value_button, Qt::LeftButton);
    EXPECT_TRUE(host.pad.isVisible());
    EXPECT_EQ(host.entry->text(), QString("4"));
    // After the host's handler runs, the pad copies the entry's text, so the refusal leaves
    // last_value at "4".
    EXPECT_EQ(host.pad.last_value, QString("4"));
    EXPECT_DOUBLE_EQ(host.width, 4.0);

    // An accepted value is applied and the keypad hides.
    host.entry->setText("12.5");
    QTest::mouseClick(host.pad.set_value_button, Qt::LeftButton);
    EXPECT_FALSE(host.pad.isVisible());
    EXPECT_DOUBLE_EQ(host.width, 12.5);
    EXPECT_EQ(host.pad.last_value, QString("12.5"));
    EXPECT_EQ(host.entry->text(), QString("12.5"));

    // The window manager's close is the "X".
    host.open_keyboard();
    host.entry->setText("99");
    // The cast calls QWidget::close, as the window manager would, and that close must still
    // restore last_value like the X.
    static_cast<QWidget&>(host.pad).close();
    EXPECT_FALSE(host.pad.isVisible());
    EXPECT_EQ(host.entry->text(), QString("12.5"));
}

TEST(OnScreenKeyboard, CaseBackspaceAndNoEcho) {
    QWidget host;
    QLineEdit entry("old@address", &host);
    OnScreenKeyboard kb(&entry, &host);
    EXPECT_EQ(entry.text(), QString());  // binding empties the entry
    EXPECT_EQ(kb.title_bar->text(), QString("    Screen Keyboard"));
    EXPECT_TRUE(kb.uppercase);

    testing::internal::CaptureStdout();
    press(kb, "Q");
    // The keys are now labelled in lowercase, so "q" and "w" are looked up by those labels.
    QTest::mouseClick(kb.case_button, Qt::LeftButton);
    EXPECT_FALSE(kb.uppercase);
    press(kb, "q");
    press(kb, "w");
    for (const char* same : {"1", "_", ".", "@"}) press(kb, same);
    EXPECT_FALSE(kb.uppercase);  // the case stays as set
    EXPECT_EQ(key(kb, "w")->size().width(), 50);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(entry.text(), QString("Qqw1_.@"));

    entry.setCursorPosition(0);
    QTest::mouseClick(kb.backspace_button, Qt::LeftButton);
    EXPECT_EQ(entry.text(), QString("Qqw1_.@"));
    entry.setCursorPosition(3);
    // Backspace removes the character before the cursor, the "w" at index 2, and the cursor steps
    // back to 2.
    QTest::mouseClick(kb.backspace_button, Qt::LeftButton);
    EXPECT_EQ(entry.text(), QString("Qq1_.@"));
    EXPECT_EQ(entry.cursorPosition(), 2);
    QTest::mouseClick(kb.case_button, Qt::LeftButton);
    press(kb, "A");
    EXPECT_EQ(entry.text(), QString("QqA1_.@"));

    kb.show();
    // set_grab(true) makes the keyboard application-modal; closing it must return it to NonModal.
    kb.set_grab(true);
    EXPECT_EQ(kb.windowModality(), Qt::ApplicationModal);
    QTest::mouseClick(kb.close_button, Qt::LeftButton);
    EXPECT_FALSE(kb.isVisible());
    EXPECT_EQ(kb.windowModality(), Qt::NonModal);
    EXPECT_EQ(entry.text(), QString("QqA1_.@"));  // the typed text stays
    QTest::mouseClick(kb.clear_button, Qt::LeftButton);
    EXPECT_EQ(entry.text(), QString());
}

TEST(OnScreenKeyboard, TitleBarDragsTheWindowAndKeysDoNot) {
    QWidget host;
    QLineEdit entry(&host);
    OnScreenKeyboardNumber pad(&host, &entry);
    pad.move(100, 100);
    pad.show();
    const QPoint start = pad.pos();
    press(pad, "3");
    EXPECT_EQ(pad.pos(), start);
    // Pressing at (20, 10) and moving to (50, 20) on the title bar moves the window by the
    // difference, (30, 10).
    send_mouse(pad.title_bar, QEvent::MouseButtonPress, QPoint(20, 10), Qt::LeftButton);
    ASSERT_TRUE(pad.dragger()->origin().has_value());
    send_mouse(pad.title_bar, QEvent::MouseMove, QPoint(50, 20), Qt::LeftButton);
    send_mouse(pad.title_bar, QEvent::MouseButtonRelease, QPoint(50, 20), Qt::NoButton);
    EXPECT_EQ(pad.pos(), start + QPoint(30, 10));
    EXPECT_FALSE(pad.dragger()->origin().has_value());
    // Once released the drag origin is empty, so a buttonless move leaves the window where it is.
    send_mouse(pad.title_bar, QEvent::MouseMove, QPoint(80, 80), Qt::NoButton);
    EXPECT_EQ(pad.pos(), start + QPoint(30, 10));
}
