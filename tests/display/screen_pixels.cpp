/*
 * Grabs what the display server shows for a widget or a screen area as RGB32 images, and counts
 * the pixels that differ between two images, or from one colour, channel by channel within a
 * tolerance. A window is shown and given time to be exposed and painted before any grab, and
 * keep_image writes an image out so a failed comparison can name its file.
 */
#include "screen_pixels.hpp"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

namespace q58::display_test {

void settle(int ms) { QTest::qWait(ms); }

void show_and_settle(QWidget& window, QSize size) {
    window.resize(size);
    window.move(0, 0);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window, 10000);
    // Exposure can come before queued repaints reach the screen, hence the fixed pause; a window
    // not exposed within ten seconds still gets only this pause.
    settle(600);
}

QImage screen_pixels(const QWidget& widget) {
    const QWidget* top = widget.window();
    QScreen* screen = top->windowHandle() ? top->windowHandle()->screen() : QGuiApplication::primaryScreen();
    const QPoint at = widget.mapTo(top, QPoint(0, 0));
    // Offsets are relative to the top-level native window: a child at (10, 40) gives a
    // width×height grab starting at (10, 40) of that window.
    return screen->grabWindow(top->winId(), at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage screen_area(const QRect& area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // On a 1920×1080 screen, area (1900, 0, 50, 50) is cut to 20×50, and an area wholly off the
    // screen gives a null image.
    const QRect cut = area.intersected(screen->geometry());
    if (cut.isEmpty()) return {};
    return screen->grabWindow(0, cut.x(), cut.y(), cut.width(), cut.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

namespace {
bool pixel_close(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}
}  // namespace

int differing_pixels(const QImage& a, const QImage& b, int tolerance) {
    // Images of different sizes count as wholly different: 10×10 against 10×12 gives 120.
    if (a.size() != b.size()) return std::max(a.width() * a.height(), b.width() * b.height());
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!pixel_close(a.pixel(x, y), b.pixel(x, y), tolerance)) ++n;
    return n;
}

int pixels_off_colour(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    const QRect r = area.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (!pixel_close(image.pixel(x, y), colour.rgb(), tolerance)) ++n;
    return n;
}

QString keep_image(const QImage& image, const QString& name) {
    QDir dir(QDir::current().filePath(QStringLiteral("display_test_images")));
    dir.mkpath(QStringLiteral("."));
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

}  // namespace q58::display_test
