#pragma once
// read_managed_window: a top-level window as the X server and its window manager hold it at the
// moment of asking. Qt follows the window manager only as it handles the manager's events: read
// between two of the manager's steps, or before Qt has handled them, its geometry, frame and
// maximised state may each be of another moment.
#include <QMargins>
#include <QRect>
#include <QWidget>
#include <optional>

namespace q58::foundations::ui {

// In the server's pixels.
struct ManagedWindow {
    QRect client;                   // the window's own area on the screen
    std::optional<QMargins> frame;  // title bar and borders; none until the manager has framed it
    bool maximised = false;         // maximised in both directions
    bool full_screen = false;
};

// Nothing on a platform other than xcb, for a window not created yet, or one the server no
// longer has. With no window manager running, a window has no frame (a null one).
std::optional<ManagedWindow> read_managed_window(const QWidget& window);

}  // namespace q58::foundations::ui
