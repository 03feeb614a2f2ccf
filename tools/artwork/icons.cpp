/*
 * Draws the program's artwork into square, transparent QImages sized by the caller, using QPainter
 * with antialiasing. Each icon function starts from blank(), sets one pen or brush and draws
 * lines, arcs, ellipses or paths in fractions of the side, so the same shape comes out at any
 * size. The program icon and the spectral strip take their colours from nm_to_RGB, turning
 * wavelengths in nanometres into RGB components handed to QColor::fromRgbF. No state is shared
 * between calls, and each image is returned by value.
 */
#include "icons.hpp"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "colorimetry/colorimetry_functions.hpp"

namespace artwork {

namespace {

// Starts fully transparent so that anything left unpainted shows the background behind the icon.
QImage blank(int side) {
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// Round caps and joins keep the ends of short, thick strokes from looking square at small sizes.
QPen white_pen(double width) { return QPen(QColor(235, 235, 235), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

}  // namespace

QImage program_icon(int side) {
    QImage img = blank(side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(side / 2.0, side / 2.0);
    // The gradient starts at 90°, the top of the disc, and runs once around the circle.
    QConicalGradient ring(c, 90);
    // Nine stops at 400 + i·37.5 nm cover 400 to 700 nm, so the ring runs from violet round to
    // red.
    for (int i = 0; i <= 8; ++i) {
        const auto rgb = q58::colorimetry::nm_to_RGB(400 + i * 37.5);
        ring.setColorAt(i / 8.0, QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2])));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(c, side * 0.48, side * 0.48);
    p.setBrush(QColor(20, 22, 26));
    // The dark inner disc leaves a coloured ring 0.14·side wide between radii 0.34 and 0.48.
    p.drawEllipse(c, side * 0.34, side * 0.34);
    // A small emission curve on the disc.
    QPainterPath curve;
    for (int i = 0; i <= 40; ++i) {
        const double t = i / 40.0;
        const double x = side * (0.22 + 0.56 * t);
        // The curve sits on a baseline at 0.64·side. Two Gaussian bumps, 0.26 high at t = 0.35 and
        // 0.14 high at t = 0.7, raise it, because smaller y lies higher in the image.
        const double y = side * (0.64 - 0.26 * std::exp(-std::pow((t - 0.35) / 0.12, 2)) -
                                 0.14 * std::exp(-std::pow((t - 0.7) / 0.18, 2)));
        if (i == 0)
            curve.moveTo(x, y);
        else
            curve.lineTo(x, y);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(white_pen(side / 28.0));
    p.drawPath(curve);
    return img;
}

QImage wifi_icon(int side) {
    QImage img = blank(side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = side / 10.0;
    p.setPen(white_pen(w));
    const QPointF base(side / 2.0, side * 0.78);
    for (int i = 1; i <= 3; ++i) {
        const double r = side * 0.17 * i;
        // Qt measures arc angles in sixteenths of a degree, so each arc runs from 45° to 135°, an
        // upward quarter circle. The radii are 0.17, 0.34 and 0.51 of the side.
        p.drawArc(QRectF(base.x() - r, base.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 235, 235));
    p.drawEllipse(base, w * 0.8, w * 0.8);
    return img;
}

QImage left_arrow_icon(int side) {
    QImage img = blank(side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(white_pen(side / 9.0));
    const double m = side * 0.2;
    p.drawLine(QPointF(side - m, side / 2.0), QPointF(m, side / 2.0));
    p.drawLine(QPointF(m, side / 2.0), QPointF(side / 2.0, m));
    p.drawLine(QPointF(m, side / 2.0), QPointF(side / 2.0, side - m));
    return img;
}

QImage zoom_icon(int side, int kind) {
    QImage img = blank(side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = side / 12.0;
    p.setPen(white_pen(w));
    if (kind == 0) {
        // Four corner brackets: fit everything.
        const double a = side * 0.15, b = side * 0.85, l = side * 0.25;
        // dx and dy point inward from each corner, so every bracket's two arms stay inside the
        // square.
        for (const auto& [x, y, dx, dy] :
             {std::array<double, 4>{a, a, 1, 1}, {b, a, -1, 1}, {a, b, 1, -1}, {b, b, -1, -1}}) {
            p.drawLine(QPointF(x, y), QPointF(x + dx * l, y));
            p.drawLine(QPointF(x, y), QPointF(x, y + dy * l));
        }
        return img;
    }
    const QPointF c(side * 0.42, side * 0.42);
    const double r = side * 0.26;
    p.drawEllipse(c, r, r);
    p.drawLine(QPointF(c.x() + r * 0.72, c.y() + r * 0.72), QPointF(side * 0.88, side * 0.88));
    p.drawLine(QPointF(c.x() - r * 0.55, c.y()), QPointF(c.x() + r * 0.55, c.y()));
    // kind 0 draws the fit brackets above. Any negative kind keeps the single bar of a minus, and
    // any positive kind adds the vertical bar of a plus.
    if (kind > 0) p.drawLine(QPointF(c.x(), c.y() - r * 0.55), QPointF(c.x(), c.y() + r * 0.55));
    return img;
}

QImage folder_icon(int side) {
    QImage img = blank(side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 180, 60));
    QPainterPath folder;
    folder.moveTo(side * 0.08, side * 0.25);
    folder.lineTo(side * 0.4, side * 0.25);
    folder.lineTo(side * 0.47, side * 0.33);
    folder.lineTo(side * 0.92, side * 0.33);
    folder.lineTo(side * 0.92, side * 0.85);
    folder.lineTo(side * 0.08, side * 0.85);
    folder.closeSubpath();
    p.drawPath(folder);
    p.setPen(QPen(QColor(40, 40, 40), side / 14.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(side * 0.5, side * 0.42), QPointF(side * 0.5, side * 0.75));
    p.drawLine(QPointF(side * 0.36, side * 0.62), QPointF(side * 0.5, side * 0.76));
    p.drawLine(QPointF(side * 0.64, side * 0.62), QPointF(side * 0.5, side * 0.76));
    return img;
}

QImage info_icon(int side) {
    QImage img = blank(side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(white_pen(side / 14.0));
    p.drawEllipse(QPointF(side / 2.0, side / 2.0), side * 0.4, side * 0.4);
    p.setPen(white_pen(side / 9.0));
    p.drawLine(QPointF(side / 2.0, side * 0.45), QPointF(side / 2.0, side * 0.72));
    // With the wide, round-capped pen the point is drawn as a round dot.
    p.drawPoint(QPointF(side / 2.0, side * 0.3));
    return img;
}

QImage spectral_strip(int height) {
    // One column per nanometre: 401 columns cover 380 to 780 nm, and each column is filled with a
    // single colour over its full height.
    QImage img(401, height, QImage::Format_RGB32);
    for (int col = 0; col < 401; ++col) {
        const auto rgb = q58::colorimetry::nm_to_RGB(380 + col);
        const QColor c = QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]));
        for (int row = 0; row < height; ++row) img.setPixelColor(col, row, c);
    }
    return img;
}

}  // namespace artwork
