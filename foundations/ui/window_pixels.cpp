/*
 * Prefers the screen's copy of a shown top-level window and falls back to a fresh widget render.
 */
#include "foundations/ui/window_pixels.hpp"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

namespace q58::foundations::ui {

QImage window_as_shown(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (window.isWindow() && window.isVisible() && screen) {
        const QImage shown = screen->grabWindow(window.winId()).toImage();
        // The screen's copy counts only when its size matches the window in device pixels: a 400 x
        // 300 window at ratio 2 must give 800 x 600.
        if (!shown.isNull() && shown.size() == window.size() * shown.devicePixelRatio()) return shown;
    }
    return window.grab().toImage();
}

}  // namespace q58::foundations::ui
