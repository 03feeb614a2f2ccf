// The LID visualiser's button icons, drawn as simple white line pictures on a transparent
// ground (the buttons are dark grey):
//   symetry.png, save.png, icon_open_file.png, merge.png, resize.png, rotate-left.png,
//   rotate-right.png (info.png comes from the main artwork generator)
// Usage: q58_visualiser_icons <files folder>   (writes Calibration_data/Images)
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>
#include <iostream>

namespace {

// Each icon is 128 px square; every coordinate below is in this pixel space, with y pointing down.
constexpr int kSize = 128;
const QColor kInk(235, 235, 235);

// Round caps and joins keep the thick strokes' ends and corners smooth.
QPen ink(double width) {
    QPen pen(kInk, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Fills a triangle whose tip sits at `tip` and points along angle_deg (0 points right; with y
// down, positive angles turn clockwise). Its back corners lie `size` behind the tip at ±0.45 rad,
// about ±26°. The brush is reset so later paths stay unfilled.
void arrow_head(QPainter& p, QPointF tip, double angle_deg, double size) {
    const double a = angle_deg * M_PI / 180.0;
    QPolygonF head;
    head << tip << tip - QPointF(size * std::cos(a - 0.45), size * std::sin(a - 0.45))
         << tip - QPointF(size * std::cos(a + 0.45), size * std::sin(a + 0.45));
    p.setBrush(kInk);
    p.drawPolygon(head);
    p.setBrush(Qt::NoBrush);
}

void symmetry(QPainter& p) {
    // A dashed axis down the middle, with two curves mirrored about x = 64.
    p.setPen(QPen(kInk, 5, Qt::DashLine));
    p.drawLine(QPointF(64, 10), QPointF(64, 118));
    p.setPen(ink(8));
    QPainterPath lobe;
    lobe.moveTo(56, 24);
    lobe.cubicTo(16, 40, 16, 96, 56, 106);
    p.drawPath(lobe);
    QPainterPath mirror;
    mirror.moveTo(72, 24);
    mirror.cubicTo(112, 40, 112, 96, 72, 106);
    p.drawPath(mirror);
}

void save(QPainter& p) {
    p.setPen(ink(8));
    QPainterPath body;
    // The outline cuts its top-right corner; the two rectangles are the shutter and the label.
    body.moveTo(18, 14);
    body.lineTo(96, 14);
    body.lineTo(114, 32);
    body.lineTo(114, 114);
    body.lineTo(18, 114);
    body.closeSubpath();
    p.drawPath(body);
    p.drawRect(QRectF(38, 14, 46, 30));
    p.drawRect(QRectF(34, 66, 60, 48));
}

void open_file(QPainter& p) {
    p.setPen(ink(8));
    QPainterPath folder;
    folder.moveTo(12, 100);
    folder.lineTo(12, 26);
    folder.lineTo(46, 26);
    folder.lineTo(56, 38);
    folder.lineTo(104, 38);
    folder.lineTo(104, 56);
    p.drawPath(folder);
    QPainterPath front;
    // The slanted front is drawn over the back's lower edge, so the folder reads as open.
    front.moveTo(12, 100);
    front.lineTo(30, 56);
    front.lineTo(118, 56);
    front.lineTo(100, 100);
    front.closeSubpath();
    p.drawPath(front);
}

void merge(QPainter& p) {
    // Two paths joining into one, pointing right; the window turns it to point up.
    p.setPen(ink(9));
    QPainterPath upper;
    upper.moveTo(12, 24);
    upper.cubicTo(48, 24, 52, 64, 84, 64);
    p.drawPath(upper);
    QPainterPath lower;
    lower.moveTo(12, 104);
    lower.cubicTo(48, 104, 52, 64, 84, 64);
    p.drawPath(lower);
    p.drawLine(QPointF(84, 64), QPointF(104, 64));
    arrow_head(p, QPointF(120, 64), 0, 26);
}

void resize_icon(QPainter& p) {
    p.setPen(ink(9));
    // A diagonal with arrowheads at both ends: −45° points up-right and 135° points down-left,
    // inside a dotted frame.
    p.drawLine(QPointF(30, 98), QPointF(98, 30));
    arrow_head(p, QPointF(110, 18), -45, 30);
    arrow_head(p, QPointF(18, 110), 135, 30);
    p.setPen(QPen(kInk, 5, Qt::DotLine));
    p.drawRect(QRectF(12, 12, 104, 104));
}

void rotate(QPainter& p, bool left) {
    p.setPen(ink(9));
    const QRectF box(20, 20, 88, 88);
    if (left) {
        // Qt arc angles are in sixteenths of a degree, counter-clockwise from 3 o'clock. Both arcs
        // start at the top; the left icon sweeps +270° and the right one −270°.
        p.drawArc(box, 90 * 16, 270 * 16);
        arrow_head(p, QPointF(50, 20), 180, 28);
    } else {
        p.drawArc(box, 90 * 16, -270 * 16);
        arrow_head(p, QPointF(78, 20), 0, 28);
    }
}

bool write(const QDir& dir, const QString& name, const std::function<void(QPainter&)>& draw) {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    if (!image.save(dir.filePath(name))) {
        std::cerr << "cannot write " << dir.filePath(name).toStdString() << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The application object is created before any image is painted.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: q58_visualiser_icons <files folder>\n";
        return 2;
    }
    // The icons go into Calibration_data/Images under the given folder; mkpath also creates
    // missing parents, and failing that, the program returns 1.
    QDir dir(QString::fromLocal8Bit(argv[1]) + "/Calibration_data/Images");
    if (!dir.mkpath(".")) return 1;
    // The && chain stops at the first failed write, so the icons after it are not written and the
    // program exits with 1.
    bool ok = write(dir, "symetry.png", symmetry) && write(dir, "save.png", save) &&
              write(dir, "icon_open_file.png", open_file) && write(dir, "merge.png", merge) &&
              write(dir, "resize.png", resize_icon) &&
              write(dir, "rotate-left.png", [](QPainter& p) { rotate(p, true); }) &&
              write(dir, "rotate-right.png", [](QPainter& p) { rotate(p, false); });
    return ok ? 0 : 1;
}
