#pragma once
// On-screen keyboards for a touch panel: a numeric keypad for values and a text keyboard for
// an e-mail address. Each serves one entry at a time and edits it at the entry's cursor; the
// host builds a keypad once, hidden, binds it to an entry and shows it when the entry is
// pressed. The numeric keypad applies a value through the entry's own Return handler and
// validates nothing itself.
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "foundations/ui/popup_window.hpp"

class QGridLayout;
class QLabel;
class QPushButton;

namespace q58::foundations::ui {

// What both keypads share: the borderless window, its title bar and drag, the bound entry and
// inserting a key at the entry's cursor.
class KeypadWindow : public QWidget {
    Q_OBJECT
public:
    QPointer<QLineEdit> entry;
    std::vector<std::vector<QPushButton*>> keyboard_buttons;
    QLabel* title_bar = nullptr;
    QPushButton* close_button = nullptr;

    // Inserts `key` into the entry's text at its cursor and moves the cursor one place right.
    virtual void update_text(const QString& key);
    // Empties the entry.
    void clear_text();

    // Makes the keypad take (or give back) all input of the application while it is shown.
    void set_grab(bool on);

    WindowDragger* dragger() const { return dragger_; }

    // Called by the title bar's "X" and the window manager's close.
    virtual void close() = 0;

signals:
    // A key changed the entry's text (a character, a deletion or the clear key).
    void keyTyped();

protected:
    KeypadWindow(QWidget* parent, QLineEdit* entry);
    // The title bar with its "X" button, spanning `columns` grid columns from the top left.
    void build_title_bar(QGridLayout* grid, const QString& text, int columns);
    void closeEvent(QCloseEvent* event) override;
    void release_grab();

private:
    WindowDragger* dragger_ = nullptr;
};

class OnScreenKeyboardNumber : public KeypadWindow {
    Q_OBJECT
public:
    // `parent` is the host window; `entry` may be null until the host binds one.
    OnScreenKeyboardNumber(QWidget* parent, QLineEdit* entry);

    // The value that close() writes back into the entry; at construction the entry's text.
    QString last_value;
    // The remembered value as a number, in its shortest decimal form ("4.0" for 4).
    void set_last_value(double value);

    // Gives the entry the focus, delivers Return to it so that its own handler validates and
    // applies the value, lets pending events run, then remembers the entry's text.
    void set_value();
    // Writes last_value back into the entry, releases the input grab and hides the keypad.
    void close() override;

    QPushButton* set_value_button = nullptr;
    QPushButton* clear_button = nullptr;
};

class OnScreenKeyboard : public KeypadWindow {
    Q_OBJECT
public:
    // Binds `entry` and empties it; `host` is the window the keyboard serves.
    OnScreenKeyboard(QLineEdit* entry, QWidget* host);

    bool uppercase = true;

    // A letter goes in lower case while `uppercase` is false. The typed text is not echoed
    // anywhere: it may be an address.
    void update_text(const QString& key) override;
    // Removes the character before the cursor; nothing at the start.
    void delete_one();
    void toggle_case();
    void update_button_labels();
    // Releases the input grab and hides the keyboard; the typed text stays.
    void close() override;

    QPushButton* backspace_button = nullptr;
    QPushButton* clear_button = nullptr;
    QPushButton* case_button = nullptr;
};

}  // namespace q58::foundations::ui
