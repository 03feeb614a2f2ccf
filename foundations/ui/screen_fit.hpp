#pragma once
// keep_on_screen, window_frame, size_within, move_frame_to: top-level windows kept whole, title bar and frame
// included, inside the available area of their screen.
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace q58::foundations::ui {

// The largest size not above `wanted` whose window, with `frame` round it, fits `available`.
QSize size_within(QSize wanted, const QRect& available, const QMargins& frame);

// The frame the window manager puts round a top-level window: its own once the window is
// framed; before the window is first shown, a title bar's height assumed above it.
QMargins window_frame(const QWidget& window);

// Places a top-level window so that its frame (`frame`, as window_frame has it) has its top left
// corner at `corner`. Before the window is shown that corner is its position; once it is shown,
// its own area is placed: QWidget::move would take the frame Qt saw at the window's last move or
// resize, which the window manager may have changed since.
void move_frame_to(QWidget& window, QPoint corner, const QMargins& frame);

// Keeps `window` on its screen from now on: its minimum size and its size are cut to the
// screen's available area less the frame (the sizes the window asks for are kept where the
// screen allows), and a window that would then reach past the area is moved inside it. Done
// again when the screen, the frame or the maximised state changes (a window manager frames the
// window only once it is shown), by what the window manager has set once Qt has heard of it
// all. A maximised window is left to the window manager but for a lower minimum size. A screen
// nobody sees (the offscreen platform) leaves the sizes as they are.
void keep_on_screen(QWidget& window);

}  // namespace q58::foundations::ui
