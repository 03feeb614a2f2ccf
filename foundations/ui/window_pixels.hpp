#pragma once
// A window's pixels as its screen holds them: what the window system last received from the
// window's paints, not a fresh render. A paint that leaves stale pixels behind shows in it as it
// does on a display; on the offscreen platform it reads the window's backing store.
#include <QImage>
#include <QWidget>

namespace q58::foundations::ui {

// The shown top-level window's pixels from its screen; a fresh render (QWidget::grab) for a
// hidden window, a child widget, or when the platform gives none.
QImage window_as_shown(QWidget& window);

}  // namespace q58::foundations::ui
