#pragma once
// Reading back what the X server shows: a widget's pixels grabbed from the screen (not rendered
// anew), and the comparisons the display tests make on them.
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

namespace q58::display_test {

// Shows the window at the screen's top left and waits until the server has it painted.
void show_and_settle(QWidget& window, QSize size);
// Lets the event loop run for `ms` (queued replots, timers), as between a person's actions.
void settle(int ms = 350);
// The widget's pixels as the screen shows them now.
QImage screen_pixels(const QWidget& widget);
// The primary screen's pixels in `area` (global coordinates, cut to the screen): what a person
// sees there, whichever window it belongs to.
QImage screen_area(const QRect& area);

// Pixels that differ between two images of one size by more than `tolerance` in any channel.
int differing_pixels(const QImage& a, const QImage& b, int tolerance = 4);
// Pixels of `area` that differ from `colour` by more than `tolerance` in any channel.
int pixels_off_colour(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 4);
// Saves the image under the build's test output folder (for a failure message): returns the path.
QString keep_image(const QImage& image, const QString& name);

}  // namespace q58::display_test
