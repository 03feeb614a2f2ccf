#pragma once
// The goniometer window's numeric keypad: the shared numeric keypad, opened over its host on
// a press in an entry and re-bound when opened on another entry while shown.
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "foundations/ui/on_screen_keyboard.hpp"

namespace q58::goniometer::ui {

// Where a window of `size` goes beside `anchor` without covering it: to its right, else to its
// left, top edges aligned, kept within `screen` (when not empty) as far as it fits.
QPoint place_beside(const QRect& anchor, const QSize& size, const QRect& screen);

class OnScreenKeyboardNumber_gonio : public foundations::ui::OnScreenKeyboardNumber {
    Q_OBJECT
public:
    OnScreenKeyboardNumber_gonio(QWidget* parent, QLineEdit* entry);

    bool czy_open = false;

    // last_value as a number (0 when it is none).
    double last_number() const;
    // Binds the keypad to `target` with the entry's value as last_value; when hidden, shows it
    // centred over its host window.
    void open_keyboard(QLineEdit* target);
    // Binds without changing last_value (the service login's keypad).
    void bind(QLineEdit* target) { entry = target; }
    void close() override;
};

}  // namespace q58::goniometer::ui
