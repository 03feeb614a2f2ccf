#pragma once
// A top-level window as the X server and the window manager hold it at the moment of asking. Qt's
// own view (the window's geometry, its frame margins) follows the window manager only as Qt
// handles its events: on a fast machine it may be read between the window manager's steps, and a
// frame changed with no move or resize of the window is seen late.
#include <QMargins>
#include <QRect>
#include <QWidget>

namespace q58::display_test {

struct ManagedFrame {
    QRect client;            // the window's own area, in screen coordinates
    QMargins extents;        // title bar and borders (_NET_FRAME_EXTENTS)
    bool framed = false;     // the window manager has set the extents
    bool maximised = false;  // _NET_WM_STATE holds both maximised states
    QRect outer() const { return client.marginsAdded(extents); }
};

// Read from the server now (the xcb platform); a window not created yet reads as unframed.
ManagedFrame managed_frame(const QWidget& window);

}  // namespace q58::display_test
