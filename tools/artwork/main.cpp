// Chart backgrounds of the installation tree, drawn from the colour tables:
//   gamut.png        CIE 1931 x, y diagram for dark charts (light outline, transparent outside)
//   gamut_white.png  the same for charts on white (dark outline)
//   TM-30.png        hue wheel behind the colour vector graphic (-1.5..1.5 on both axes)
// and the main window's pictures (icons.hpp).
// Usage: q58_artwork <files folder>   (writes Calibration_data/Images and libs/pliki_ies_raport/img)
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "colorimetry/tables.hpp"
#include "icons.hpp"

namespace cm = q58::colorimetry;

namespace {

// Extent of the diagram picture in chromaticity units; the charts stretch it over the same.
constexpr double kXMax = 0.73469, kYMax = 0.8338;
// Width in pixels of the gamut picture; the height follows from it so that one pixel spans the
// same chromaticity distance across and down.
constexpr int kWidth = 1000;
// 1000 × 0.8338 / 0.73469 ≈ 1134.9, which rounds to 1135 rows.
const int kHeight = int(std::lround(kWidth * kYMax / kXMax));
constexpr double kPi = 3.14159265358979323846;

// sRGB transfer function applied to a linear value that is first clamped to 0..1. Values up to
// 0.0031308 take the linear segment; for example 0.5 encodes to 1.055 × 0.5^(1/2.4) − 0.055 ≈
// 0.735.
double srgb_encode(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Brightest displayable colour of a chromaticity.
QColor chromaticity_colour(double x, double y) {
    // Chromaticity to XYZ at unit luminance. This divides by y, so callers must pass y > 0;
    // gamut_picture skips rows where y ≤ 0.
    const double X = x / y, Y = 1.0, Z = (1 - x - y) / y;
    // XYZ to linear sRGB with the standard D65 matrix. Chromaticities outside the sRGB triangle
    // give at least one negative component.
    double r = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
    double g = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
    double b = 0.0557 * X - 0.2040 * Y + 1.0570 * Z;
    // Out-of-gamut negatives are clipped to zero, so the colour keeps only its displayable hue
    // direction.
    r = std::max(r, 0.0), g = std::max(g, 0.0), b = std::max(b, 0.0);
    // Dividing by the largest component makes the brightest channel exactly 1. The 1e-12 floor
    // stops a division by zero when all three are clipped, which yields black.
    const double m = std::max({r, g, b, 1e-12});
    return QColor::fromRgbF(float(srgb_encode(r / m)), float(srgb_encode(g / m)), float(srgb_encode(b / m)));
}

// Maps chromaticity to pixel coordinates with y flipped, because image rows grow downward. (0,
// kYMax) is the top-left corner and (kXMax, 0) the bottom-right.
QPointF to_pixel(double x, double y) { return {x / kXMax * kWidth, (1 - y / kYMax) * kHeight}; }

// Looks up the colour-matching-function row by the wavelength's offset from the table's first
// wavelength. With a table starting at 360 nm, 380 nm is row 20. The caller's wavelength must lie
// inside the table.
QPointF locus_xy(double nm) {
    const cm::ConstTable& t = cm::CMF_2DEG_360_830_1NM;
    const std::size_t row = std::size_t(std::lround(nm - t(0, 0)));
    const double X = t(row, 1), Y = t(row, 2), Z = t(row, 3);
    const double s = X + Y + Z;
    return {X / s, Y / s};
}

// Fills every pixel whose centre lies inside the spectrum locus with its brightest colour and
// leaves all other pixels transparent. It then strokes the outline and draws the wavelength ticks
// and labels in the given colour.
QImage gamut_picture(const QColor& outline) {
    QPainterPath locus;
    bool first = true;
    for (int nm = 380; nm <= 700; ++nm) {
        const QPointF p = locus_xy(nm);
        const QPointF px = to_pixel(p.x(), p.y());
        // The first wavelength starts the path, and each later one extends it point by point at 1
        // nm steps.
        if (first)
            locus.moveTo(px);
        else
            locus.lineTo(px);
        first = false;
    }
    // Closing the subpath joins 700 nm back to 380 nm with a straight segment, so contains() sees
    // a closed region.
    locus.closeSubpath();  // the purple line

    // ARGB32 is needed so the area outside the locus can stay fully transparent.
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int row = 0; row < kHeight; ++row)
        for (int col = 0; col < kWidth; ++col) {
            const QPointF centre(col + 0.5, row + 0.5);
            if (!locus.contains(centre)) continue;
            // Inverse of to_pixel, taken at the pixel centre so that it matches the contains()
            // test.
            const double x = centre.x() / kWidth * kXMax, y = (1 - centre.y() / kHeight) * kYMax;
            // Guards the division by y inside chromaticity_colour.
            if (y <= 0) continue;
            image.setPixelColor(col, row, chromaticity_colour(x, y));
        }

    // Painting starts only after the per-pixel fill, so the outline and ticks lie on top of the
    // colours.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outline, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(locus);
    QFont font("Liberation Sans");
    font.setPixelSize(22);
    painter.setFont(font);
    // The labels are 10 nm apart through the densely spaced middle of the locus and sparser at the
    // ends. Each label needs its neighbours at nm ± 1 in the table.
    for (int nm : {460, 470, 480, 490, 500, 510, 520, 530, 540, 550, 560, 570, 580, 590, 600, 620, 700}) {
        // The central difference of the neighbouring points gives the local tangent of the locus.
        const QPointF p = locus_xy(nm), prev = locus_xy(nm - 1), next = locus_xy(nm + 1);
        // Tick outward, normal to the locus.
        QPointF dir(next.y() - prev.y(), -(next.x() - prev.x()));
        const double len = std::hypot(dir.x(), dir.y());
        // Coincident neighbours would give a zero-length normal, so that label is skipped instead
        // of dividing by zero.
        if (len <= 0) continue;
        dir /= len;
        const QPointF a = to_pixel(p.x(), p.y());
        // The tick is 0.012 chromaticity units long. The label is centred 0.03 units along the
        // same normal, in an 80 × 28 px box.
        const QPointF b = to_pixel(p.x() + dir.x() * 0.012, p.y() + dir.y() * 0.012);
        painter.drawLine(a, b);
        const QPointF c = to_pixel(p.x() + dir.x() * 0.03, p.y() + dir.y() * 0.03);
        painter.drawText(QRectF(c.x() - 40, c.y() - 14, 80, 28), Qt::AlignCenter, QString::number(nm));
    }
    return image;
}

// Linear per-channel blend: t = 0 gives a and t = 1 gives b. The result is always opaque, because
// alpha is not blended.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Hue wheel: the bin colours around the circle, fading to grey at the centre and lightened
// outside the reference circle.
QImage tm30_picture() {
    constexpr int size = 1000;
    std::vector<QColor> bins;
    // Each table entry is a colour name parsed by QColor. The 16 entries are indexed 0..15 below.
    for (auto text : cm::TM_30_18_BIN_COLORS) bins.emplace_back(QString::fromLatin1(text.data(), int(text.size())));
    QImage image(size, size, QImage::Format_RGB32);
    const QColor centre_grey(200, 200, 200);
    for (int row = 0; row < size; ++row)
        for (int col = 0; col < size; ++col) {
            // The pixel centre mapped to −1.5..1.5 on both axes, with y pointing up.
            const double x = ((col + 0.5) / size - 0.5) * 3.0, y = (0.5 - (row + 0.5) / size) * 3.0;
            double angle = std::atan2(y, x) * 180 / kPi;
            if (angle < 0) angle += 360;
            // Bin j's colour at its centre angle (j - 0.5) * 22.5 degrees, blended between centres.
            const double pos = angle / 22.5 - 0.5;
            const int j0 = int(std::floor(pos));
            const double t = pos - j0;
            const QColor hue = mix(bins[std::size_t((j0 + 16) % 16)], bins[std::size_t((j0 + 17) % 16)], t);
            const double r = std::hypot(x, y);
            // The colour goes from grey at the centre to the full hue at radius 1 and stays there
            // beyond it.
            QColor c = mix(centre_grey, hue, std::min(1.0, r / 1.0));
            // Outside the unit circle the colour is lightened by 0.9 per unit of radius. The cap
            // of 0.55 is reached at r ≈ 1.61, so the corners (r ≈ 2.12) stay capped.
            if (r > 1.0) c = mix(c, Qt::white, std::min(0.55, (r - 1.0) * 0.9));
            image.setPixelColor(col, row, c);
        }
    return image;
}

bool save(const QImage& image, const QString& path, const char* format = "PNG") {
    // Creates the missing parent folders first, so the image writer only has to create the file
    // itself.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, format)) {
        std::cerr << "Cannot write " << path.toStdString() << "\n";
        return false;
    }
    std::cout << path.toStdString() << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application object has to exist before QFont and QPainter are used with text.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: q58_artwork <files folder>\n";
        return 2;
    }
    const QDir files(QString::fromLocal8Bit(argv[1]));
    // Dark charts get a light outline and charts on white get a dark one.
    const QImage dark = gamut_picture(QColor(230, 230, 230));
    const QImage light = gamut_picture(QColor(40, 40, 40));
    const QImage wheel = tm30_picture();
    bool ok = save(dark, files.filePath("Calibration_data/Images/gamut.png"));
    // save() is evaluated before && ok, so every file is still attempted after an earlier failure
    // while ok remembers that failure.
    ok = save(dark, files.filePath("libs/pliki_ies_raport/img/gamut.png")) && ok;
    ok = save(light, files.filePath("libs/pliki_ies_raport/img/gamut_white.png")) && ok;
    ok = save(wheel, files.filePath("libs/pliki_ies_raport/img/TM-30.png")) && ok;
    const QString images = files.filePath("Calibration_data/Images/");
    ok = save(artwork::program_icon(64), images + "exe_ico.ico", "ICO") && ok;
    ok = save(artwork::wifi_icon(70), images + "wi-fi.png") && ok;
    ok = save(artwork::left_arrow_icon(50), images + "left-arrow.png") && ok;
    ok = save(artwork::zoom_icon(60, 1), images + "zoom_plus.png") && ok;
    ok = save(artwork::zoom_icon(60, -1), images + "zoom_minus.png") && ok;
    ok = save(artwork::zoom_icon(60, 0), images + "zoom_all.png") && ok;
    ok = save(artwork::folder_icon(80), images + "folder_to_save.png") && ok;
    ok = save(artwork::info_icon(60), images + "info.png") && ok;
    ok = save(artwork::spectral_strip(100), images + "spectral_bacground.png") && ok;
    // Exit code 1 if any file failed to write, and 2 for a usage error.
    return ok ? 0 : 1;
}
