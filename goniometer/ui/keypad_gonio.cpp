/*
 * Places and opens the goniometer's numeric keypad. place_beside works out a top-left corner next
 * to an anchor rectangle. The keypad subclass records the bound entry's parsed value as last_value
 * before showing itself, and keeps czy_open in step with its show and close.
 */
#include "goniometer/ui/keypad_gonio.hpp"

#include <algorithm>

#include "foundations/formats/number_parse.hpp"

namespace q58::goniometer::ui {

QPoint place_beside(const QRect& anchor, const QSize& size, const QRect& screen) {
    constexpr int kGap = 10;
    int x = anchor.right() + 1 + kGap;
    // The right side is preferred. The left side is used only when the right overflows the screen
    // and the left still starts inside it; otherwise x stays on the right. Example: anchor 0..399,
    // width 300, screen 0..599: x = 410, and 710 > 600; left = -310 < 0, so x stays 410.
    if (!screen.isEmpty() && x + size.width() > screen.right() + 1) {
        const int left = anchor.left() - kGap - size.width();
        if (left >= screen.left()) x = left;
    }
    int y = anchor.top();
    if (!screen.isEmpty()) {
        // The bottom is clamped before the top, so a window taller than the screen ends up aligned
        // to the screen's top.
        y = std::min(y, screen.bottom() + 1 - size.height());
        y = std::max(y, screen.top());
    }
    return {x, y};
}

OnScreenKeyboardNumber_gonio::OnScreenKeyboardNumber_gonio(QWidget* parent, QLineEdit* bound)
    : OnScreenKeyboardNumber(parent, bound) {
    // It starts hidden, so the first open_keyboard takes the centring branch.
    hide();
}

double OnScreenKeyboardNumber_gonio::last_number() const {
    return foundations::parse_decimal(last_value.toStdString()).value_or(0.0);
}

void OnScreenKeyboardNumber_gonio::open_keyboard(QLineEdit* target) {
    // Empty or unparsable entry text records 0 as last_value.
    set_last_value(foundations::parse_decimal(target->text().toStdString()).value_or(0.0));
    entry = target;
    // Only a hidden keypad is re-centred; opening it on another entry while shown only re-binds
    // and raises it.
    if (isHidden()) {
        adjustSize();
        if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) {
            const QRect g = host->frameGeometry();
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
