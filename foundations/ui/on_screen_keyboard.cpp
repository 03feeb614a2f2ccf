/*
 * On-screen keypads that type into a bound line edit by clicks or touches. KeypadWindow holds what
 * both share: a title bar that drags the window and has a close button, insertion at the entry's
 * cursor, clearing, and switching modality. OnScreenKeyboardNumber is a digit pad that commits by
 * sending Return to the entry and puts back the last committed text on closing. OnScreenKeyboard
 * is a letter keyboard with backspace, clear and a case toggle. Every key button keeps its key in
 * a property, which the click handlers and the relabelling read back. Each change to the text
 * emits keyTyped.
 */
#include "foundations/ui/on_screen_keyboard.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "foundations/formats/number_text.hpp"
#include "foundations/platform/data_folders.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"

namespace q58::foundations::ui {

namespace {

// Holds each button's own key apart from its label, which the case toggle rewrites.
const char* const kKeyProperty = "keypad_key";

QPushButton* make_key(QWidget* parent, const QString& key, const QFont& font, int width, int height) {
    auto* b = new QPushButton(key, parent);
    b->setProperty(kKeyProperty, key);
    b->setFont(font);
    b->setFocusPolicy(Qt::NoFocus);  // the entry keeps its cursor and focus
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
    b->setFixedWidth(width);
    // A height of 0 leaves the height to the layout, as the text keyboard's keys do.
    if (height > 0) b->setFixedHeight(height);
    return b;
}

}  // namespace

KeypadWindow::KeypadWindow(QWidget* parent, QLineEdit* bound)
    : QWidget(parent, keypad_window_flags(q58::foundations::system_version())), entry(bound) {
    setWindowTitle(QStringLiteral("Screen Keyboard"));
}

// The bar spans all columns of row 0, and the close button sits in its last column, aligned right
// over it.
void KeypadWindow::build_title_bar(QGridLayout* grid, const QString& text, int columns) {
    title_bar = make_drag_bar(this, text, /*italic=*/true);
    grid->addWidget(title_bar, 0, 0, 1, columns);
    dragger_ = new WindowDragger(title_bar);
    close_button = make_bar_close_button(this);
    grid->addWidget(close_button, 0, columns - 1, Qt::AlignRight | Qt::AlignVCenter);
    connect(close_button, &QPushButton::clicked, this, gui_handler([this] { close(); }));
}

// setText puts the cursor at the end, so it is placed after the inserted key: "12" with the cursor
// at 1 and key "5" gives "152" with the cursor at 2.
void KeypadWindow::update_text(const QString& key) {
    if (!entry) return;
    const int pos = entry->cursorPosition();
    QString t = entry->text();
    t.insert(pos, key);
    entry->setText(t);
    entry->setCursorPosition(pos + static_cast<int>(key.size()));
    emit keyTyped();
}

void KeypadWindow::clear_text() {
    if (!entry) return;
    entry->setText(QString());
    emit keyTyped();
}

// A change of modality takes effect only when the window is shown again, so a visible window is
// hidden and shown around it.
void KeypadWindow::set_grab(bool on) {
    const bool shown = isVisible();
    if (shown) hide();
    setWindowModality(on ? Qt::ApplicationModal : Qt::NonModal);
    if (shown) show();
}

// The window is hidden before its modality is reset, since the change does not apply to a visible
// window.
void KeypadWindow::release_grab() {
    if (windowModality() != Qt::NonModal) {
        hide();
        setWindowModality(Qt::NonModal);
    }
}

// A close request from the window system is refused and turned into a call to close().
void KeypadWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    close();
}

// ---------------------------------------------------------------- numeric keypad

OnScreenKeyboardNumber::OnScreenKeyboardNumber(QWidget* parent, QLineEdit* bound) : KeypadWindow(parent, bound) {
    // Closing before any value is set puts the entry's starting text back.
    if (entry) last_value = entry->text();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setSpacing(10);
    build_title_bar(grid, QStringLiteral("    Keyboard"), 3);

    const QFont key_font = ui_font("Roboto", 18);
    // The digits fill rows 1 to 4 under the title bar; row 5 holds clear and a "Set value" key two
    // columns wide.
    const char* const rows[4][3] = {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"0", ".", "-"}};
    for (int r = 0; r < 4; ++r) {
        std::vector<QPushButton*> row;
        for (int c = 0; c < 3; ++c) {
            auto* b = make_key(this, rows[r][c], key_font, 70, 37);
            connect(b, &QPushButton::clicked, this,
                    gui_handler([this, b] { update_text(b->property(kKeyProperty).toString()); }));
            grid->addWidget(b, r + 1, c);
            row.push_back(b);
        }
        keyboard_buttons.push_back(std::move(row));
    }
    clear_button = make_key(this, QStringLiteral("X"), ui_font("Helvetica", 18), 70, 37);
    connect(clear_button, &QPushButton::clicked, this, gui_handler([this] { clear_text(); }));
    grid->addWidget(clear_button, 5, 0);
    set_value_button = make_key(this, QStringLiteral("Set value"), key_font, 150, 37);
    connect(set_value_button, &QPushButton::clicked, this, gui_handler([this] { set_value(); }));
    grid->addWidget(set_value_button, 5, 1, 1, 2);
    keyboard_buttons.push_back({clear_button, set_value_button});
    raise();
}

void OnScreenKeyboardNumber::set_last_value(double value) {
    // Closing after this writes the value back in its repr text.
    last_value = QString::fromStdString(q58::foundations::repr(value));
}

void OnScreenKeyboardNumber::set_value() {
    if (!entry) return;
    // The Return handling or the queued work run after it may delete the entry; the guarded
    // pointer is null then.
    QPointer<QLineEdit> target = entry;
    target->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &press);
    // Queued work from the entry's Return handling runs first, so last_value takes the text as
    // those handlers left it; user input is held back meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (target) last_value = target->text();
}

void OnScreenKeyboardNumber::close() {
    // Typing since the last commit is dropped.
    if (entry) entry->setText(last_value);
    release_grab();
    hide();
}

// ---------------------------------------------------------------- text keyboard

OnScreenKeyboard::OnScreenKeyboard(QLineEdit* bound, QWidget* host) : KeypadWindow(host, bound) {
    if (entry) entry->setText(QString());
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setSpacing(10);
    build_title_bar(grid, QStringLiteral("    Screen Keyboard"), 11);

    const QFont char_font = ui_font("Helvetica", 18);
    const QFont wide_font = ui_font("Roboto", 18);
    // Rows of 10, 10, 9 and 10 keys fill columns 0 to 9; column 10 takes backspace, clear and the
    // case key.
    const char* const rows[4] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM_.@"};
    for (int r = 0; r < 4; ++r) {
        std::vector<QPushButton*> row;
        const QString keys = QString::fromLatin1(rows[r]);
        for (int c = 0; c < keys.size(); ++c) {
            auto* b = make_key(this, keys.mid(c, 1), char_font, 50, 0);
            connect(b, &QPushButton::clicked, this,
                    gui_handler([this, b] { update_text(b->property(kKeyProperty).toString()); }));
            grid->addWidget(b, r + 1, c);
            row.push_back(b);
        }
        keyboard_buttons.push_back(std::move(row));
    }
    backspace_button = make_key(this, QStringLiteral("Backpace"), wide_font, 100, 0);
    connect(backspace_button, &QPushButton::clicked, this, gui_handler([this] { delete_one(); }));
    grid->addWidget(backspace_button, 1, 10);
    clear_button = make_key(this, QStringLiteral("C"), wide_font, 100, 0);
    connect(clear_button, &QPushButton::clicked, this, gui_handler([this] { clear_text(); }));
    grid->addWidget(clear_button, 2, 10);
    case_button = make_key(this, QStringLiteral("Aa"), wide_font, 100, 0);
    connect(case_button, &QPushButton::clicked, this, gui_handler([this] { toggle_case(); }));
    grid->addWidget(case_button, 4, 10);
    // Only the four letter rows were added to keyboard_buttons, so the labels of backspace, clear
    // and case keep their own text.
    update_button_labels();
    raise();
}

void OnScreenKeyboard::update_text(const QString& key) {
    // Keys are stored upper-case; digits and symbols pass through toLower unchanged.
    KeypadWindow::update_text(uppercase ? key : key.toLower());
    update_button_labels();
}

void OnScreenKeyboard::delete_one() {
    if (!entry) return;
    const int pos = entry->cursorPosition();
    // At the start of the text there is nothing before the cursor to remove.
    if (pos <= 0) return;
    QString t = entry->text();
    // "abc" with the cursor at 2 becomes "ac" with the cursor at 1.
    t.remove(pos - 1, 1);
    entry->setText(t);
    entry->setCursorPosition(pos - 1);
    emit keyTyped();
}

void OnScreenKeyboard::toggle_case() {
    uppercase = !uppercase;
    update_button_labels();
}

void OnScreenKeyboard::update_button_labels() {
    for (const auto& row : keyboard_buttons) {
        for (QPushButton* b : row) {
            const QString key = b->property(kKeyProperty).toString();
            b->setText(uppercase ? key : key.toLower());
        }
    }
}

// Unlike the numeric keypad, the typed text stays in the entry.
void OnScreenKeyboard::close() {
    release_grab();
    hide();
}

}  // namespace q58::foundations::ui
