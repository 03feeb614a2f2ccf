/*
 * Opens a numeric on-screen keypad on a chosen entry and starts it at the entry's number, or at 0
 * when the text does not parse. It centres itself on the host window only when it was hidden, and
 * raises itself on every opening; close() clears the open flag before the base class closes it.
 */
#include "goniometer/ui/goniometer_keypad.hpp"

#include "foundations/formats/number_parse.hpp"

namespace q58::goniometer::ui {

OnScreenKeyboardNumber_gonio::OnScreenKeyboardNumber_gonio(QWidget* parent, QLineEdit* bound)
    : OnScreenKeyboardNumber(parent, bound) {
    hide();
}

double OnScreenKeyboardNumber_gonio::last_number() const {
    return foundations::parse_decimal(last_value.toStdString()).value_or(0.0);
}

void OnScreenKeyboardNumber_gonio::open_keyboard(QLineEdit* target) {
    set_last_value(foundations::parse_decimal(target->text().toStdString()).value_or(0.0));
    entry = target;
    if (isHidden()) {
        adjustSize();
        if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) {
            const QRect g = host->frameGeometry();
            // For example, a 1024 x 600 host at (0, 0) and a 300 x 400 keypad put it at (362,
            // 100).
            move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
        }
        show();
        czy_open = true;
    }
    raise();
    activateWindow();
}

void OnScreenKeyboardNumber_gonio::close() {
    czy_open = false;
    OnScreenKeyboardNumber::close();
}

}  // namespace q58::goniometer::ui
