// The goniometer window's pictures, drawn here so the installation tree holds only our own:
//   libs/gonio/gonio_app.png  a sketch of the goniometer with its C, γ and Z axes
//   libs/gonio/wifi.png       the Wi-Fi button's icon (40 x 40)
// Usage: q58_goniometer_artwork <files folder>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <iostream>

namespace {

const QColor kMetal(0xb8, 0xc0, 0xc8);
const QColor kDark(0x5a, 0x63, 0x6b);
const QColor kAccent(0x3b, 0x8e, 0xd0);
const QColor kLight(0xff, 0xd2, 0x5a);

void arrow_arc(QPainter& p, const QRectF& r, double start_deg, double span_deg, const QColor& c) {
    QPen pen(c, 5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(r, static_cast<int>(start_deg * 16), static_cast<int>(span_deg * 16));
    const double end = (start_deg + span_deg) * M_PI / 180.0;
    const QPointF c0 = r.center();
    const QPointF tip(c0.x() + r.width() / 2 * std::cos(end), c0.y() - r.height() / 2 * std::sin(end));
    const double dir = span_deg > 0 ? 1 : -1;
    const QPointF tangent(-std::sin(end) * dir, -std::cos(end) * dir);
    const QPointF normal(-tangent.y(), tangent.x());
    QPolygonF head;
    head << tip + tangent * 14 << tip + normal * 8 << tip - normal * 8;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(head);
}

QImage goniometer_picture() {
    QImage img(668, 800, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QFont label_font("Roboto", 34, QFont::Bold);
    p.setFont(label_font);

    // The Z bench: a rail along the floor with the carriage.
    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawRoundedRect(QRectF(40, 700, 588, 34), 8, 8);
    p.setBrush(kMetal);
    p.drawRoundedRect(QRectF(360, 640, 200, 64), 10, 10);
    // The column on the carriage.
    p.drawRoundedRect(QRectF(430, 170, 60, 480), 10, 10);
    // The C axis: a horizontal shaft from the column, with its disc.
    p.drawRoundedRect(QRectF(230, 250, 210, 36), 8, 8);
    p.setBrush(kDark);
    p.drawEllipse(QPointF(440, 268), 46, 46);
    // The γ fork holding the luminaire.
    p.setBrush(kMetal);
    p.drawRoundedRect(QRectF(210, 210, 30, 260), 8, 8);
    p.drawRoundedRect(QRectF(90, 210, 150, 26), 8, 8);
    p.drawRoundedRect(QRectF(90, 444, 150, 26), 8, 8);
    p.drawRoundedRect(QRectF(90, 210, 26, 260), 8, 8);
    // The luminaire and its light.
    p.setBrush(kDark);
    p.drawRoundedRect(QRectF(118, 300, 88, 80), 10, 10);
    QLinearGradient beam(QPointF(120, 340), QPointF(0, 340));
    beam.setColorAt(0, QColor(kLight.red(), kLight.green(), kLight.blue(), 190));
    beam.setColorAt(1, QColor(kLight.red(), kLight.green(), kLight.blue(), 0));
    p.setBrush(beam);
    QPolygonF cone;
    cone << QPointF(120, 315) << QPointF(0, 260) << QPointF(0, 420) << QPointF(120, 365);
    p.drawPolygon(cone);

    // The axes: C turns about the shaft, γ about the fork's axis, Z along the rail.
    arrow_arc(p, QRectF(372, 200, 136, 136), 120, 280, kAccent);
    p.setPen(kAccent);
    p.drawText(QRectF(500, 150, 80, 60), Qt::AlignCenter, QStringLiteral("C"));
    arrow_arc(p, QRectF(120, 120, 130, 70), 200, -220, kAccent);
    p.setPen(kAccent);
    p.drawText(QRectF(250, 100, 80, 60), Qt::AlignCenter, QString::fromUtf8("γ"));
    QPen rail(kAccent, 5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(rail);
    p.drawLine(QPointF(120, 770), QPointF(560, 770));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPolygon(QPolygonF() << QPointF(100, 770) << QPointF(124, 758) << QPointF(124, 782));
    p.drawPolygon(QPolygonF() << QPointF(580, 770) << QPointF(556, 758) << QPointF(556, 782));
    p.setPen(kAccent);
    p.drawText(QRectF(40, 600, 80, 60), Qt::AlignCenter, QStringLiteral("Z"));
    return img;
}

QImage wifi_icon() {
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QPointF c(20, 31);
    for (double r : {7.0, 14.0, 21.0}) p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(c, 3.0, 3.0);
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: q58_goniometer_artwork <files folder>\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/libs/gonio"));
    if (!QDir().mkpath(folder.path())) return 1;
    const bool ok = goniometer_picture().save(folder.filePath(QStringLiteral("gonio_app.png"))) &&
                    wifi_icon().save(folder.filePath(QStringLiteral("wifi.png")));
    if (!ok) std::cerr << "cannot write into " << folder.path().toStdString() << "\n";
    return ok ? 0 : 1;
}
