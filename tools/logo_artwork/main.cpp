// Draws the product logo: a spectrum ring around a dark disc bearing the product mark and a
// small emission curve. Writes files/libs/pliki_ies_raport/img/logo.png (512 x 512 RGBA with
// an sRGB profile); the program embeds that file when it is built.
#include <QBuffer>
#include <QColorSpace>
#include <QConicalGradient>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

namespace {

QImage draw_logo() {
    constexpr int kSide = 512;
    QImage img(kSide, kSide, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(kSide / 2.0, kSide / 2.0);

    // Spectrum ring, violet at the top running clockwise to deep red.
    QConicalGradient ring(c, 90);
    const QColor stops[] = {QColor(130, 0, 200), QColor(40, 40, 255), QColor(0, 190, 255), QColor(0, 220, 90),
                            QColor(230, 240, 0), QColor(255, 150, 0), QColor(255, 30, 0),  QColor(150, 0, 40)};
    const int n = static_cast<int>(std::size(stops));
    for (int i = 0; i < n; ++i) ring.setColorAt(1.0 - static_cast<double>(i) / (n - 1) * 0.999, stops[i]);
    QPainterPath annulus;
    annulus.addEllipse(c, 240, 240);
    annulus.addEllipse(c, 196, 196);
    p.fillPath(annulus, ring);

    // Dark disc.
    QRadialGradient disc(c, 196);
    disc.setColorAt(0.0, QColor(0x2a, 0x2a, 0x33));
    disc.setColorAt(1.0, QColor(0x0c, 0x0c, 0x10));
    p.setBrush(disc);
    p.setPen(QPen(QColor(255, 255, 255, 60), 3));
    p.drawEllipse(c, 190, 190);

    // An emission curve across the lower half, coloured along the spectrum.
    QPainterPath curve;
    QLinearGradient along(c.x() - 150, 0, c.x() + 150, 0);
    for (int i = 0; i < n; ++i) along.setColorAt(static_cast<double>(i) / (n - 1), stops[i]);
    for (int k = 0; k <= 300; ++k) {
        const double t = k / 300.0;
        const double y =
            0.85 * std::exp(-std::pow((t - 0.22) / 0.05, 2)) + 0.6 * std::exp(-std::pow((t - 0.6) / 0.16, 2));
        const QPointF pt(c.x() - 150 + 300 * t, c.y() + 135 - 90 * y);
        if (k == 0)
            curve.moveTo(pt);
        else
            curve.lineTo(pt);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(along), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(curve);

    // The product mark.
    QFont mark("Roboto", 10, QFont::Bold);
    mark.setPixelSize(150);
    p.setFont(mark);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, c.y() - 150, kSide, 170), Qt::AlignHCenter | Qt::AlignVCenter, "Q58");
    QFont sub("Roboto", 10);
    sub.setPixelSize(30);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    p.setFont(sub);
    p.setPen(QColor(0xdc, 0xe4, 0xee));
    p.drawText(QRectF(0, c.y() + 12, kSide, 40), Qt::AlignHCenter | Qt::AlignVCenter, "SPECTROMETER");
    p.end();

    QImage out = img.convertToFormat(QImage::Format_RGBA8888);
    out.setColorSpace(QColorSpace::SRgb);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: logo_artwork <repository root>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!draw_logo().save(&buffer, "PNG")) return 1;

    const QString png_path = root.filePath("files/libs/pliki_ies_raport/img/logo.png");
    QDir().mkpath(QFileInfo(png_path).path());
    QFile png_file(png_path);
    if (!png_file.open(QIODevice::WriteOnly) || png_file.write(png) != png.size()) return 1;

    std::printf("logo: %lld bytes of PNG\n", static_cast<long long>(png.size()));
    return 0;
}
