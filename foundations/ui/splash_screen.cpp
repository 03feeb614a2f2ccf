/*
 * Builds the start-up splash windows and the image helpers they use. Both splash kinds share
 * SplashBase's progress bar and status label: set_progress maps a fraction onto the bar's 1000
 * steps and repaints at once, and value reads it back. The logo comes from an embedded resource as
 * Base64 text, decoded and scaled to the square the splash geometry leaves for it. Each
 * constructor lays its window out, shows it and paints it before returning.
 */
#include "foundations/ui/splash_screen.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundations/ui/appearance.hpp"

namespace q58::foundations::ui {

namespace {

// Resolution of the bar: a fraction of 0.4567 becomes the value 457, which value() reads back as
// 0.457.
constexpr int kBarSteps = 1000;

QSize screen_size(const QWidget* parent) {
    QScreen* s = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a 1920 by 1080 screen is assumed, so the splash still gets a size.
    return s ? s->size() : QSize(1920, 1080);
}

void set_bar(QProgressBar* bar, double value) {
    // NaN leaves the bar where it was; other values are clamped to 0..1 first, so -0.2 shows an
    // empty bar and 1.5 a full one.
    if (std::isnan(value)) return;
    bar->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * kBarSteps)));
}

QProgressBar* make_bar(QWidget* parent, const QString& chunk_color) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, kBarSteps);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    // An empty colour keeps the style's own bar, as the older splash uses it.
    if (!chunk_color.isEmpty())
        bar->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 4px; }"
                                          "QProgressBar::chunk { background-color: %2; border-radius: 4px; }")
                               .arg(dark::trough.name(), chunk_color));
    return bar;
}

}  // namespace

const char* logo_base64() {
    // The installation's logo file, embedded when the program is built.
    static const QByteArray text = [] {
        QFile file(QStringLiteral(":/q58/logo.png"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toBase64() : QByteArray();
    }();
    return text.constData();
}

SplashGeometry splash_geometry(QSize screen) {
    // The splash is a centred square a quarter of the screen wide: on 1920 by 1080 the side is
    // 480, the square starts at (720, 300), and the logo side is 360.
    const int side = static_cast<int>(screen.width() / 4.0);
    return {QRect(screen.width() / 2 - side / 2, screen.height() / 2 - side / 2, side, side),
            static_cast<int>(0.75 * side)};
}

QString img_to_base64_string(const QString& filepath, int target_width, int target_height, bool alpha) {
    if (filepath.isEmpty()) return {};
    QImage source(filepath);
    if (source.isNull()) throw std::runtime_error("Cannot read the image " + filepath.toStdString());
    // Stretched to exactly the size asked. With alpha the image is saved as PNG, which keeps
    // transparency; without it, as an RGB JPEG.
    QImage scaled = source.scaled(target_width, target_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled = scaled.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    scaled.save(&buffer, alpha ? "PNG" : "JPEG");
    return QString::fromLatin1(data.toBase64());
}

QImage base64_string_to_img(const QString& base64_string) {
    QImage image;
    if (!image.loadFromData(QByteArray::fromBase64(base64_string.toLatin1())))
        throw std::runtime_error("The Base64 text holds no image");
    const int w = image.width(), h = image.height();
    QRect square;
    // The longer side is cut evenly at both ends to the middle square: a 300 by 200 image keeps
    // columns 50 to 249, and the square is then scaled to 150 by 150.
    if (w > h) {
        const int left = (w - h) / 2;
        square = QRect(left, 0, w - 2 * left, h);
    } else if (h > w) {
        const int top = (h - w) / 2;
        square = QRect(0, top, w, h - 2 * top);
    } else {
        square = image.rect();
    }
    return image.copy(square).scaled(150, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPixmap SplashScreen::logo_image(const QString& base64_text, int width, int height) {
    QImage image;
    // Text that decodes to no image gives a null pixmap; a width or height of zero or less keeps
    // the image's own size.
    image.loadFromData(QByteArray::fromBase64(base64_text.toLatin1()));
    if (width > 0 && height > 0 && !image.isNull())
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(image);
}

SplashScreen::SplashScreen(QWidget* parent)
    : SplashBase(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint) {
    setWindowTitle(QString());
    setObjectName(QStringLiteral("splash"));
    setStyleSheet(QStringLiteral("QWidget#splash { background-color: #000000; }"));

    const SplashGeometry g = splash_geometry(screen_size(parent));
    splash_width = splash_height = g.window.width();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("splash_content"));
    content->setStyleSheet(QStringLiteral("QWidget#splash_content { background-color: #000000; }"));
    outer->addWidget(content);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    img_str = QString::fromLatin1(logo_base64());
    img = logo_image(img_str, g.logo_side, g.logo_side);
    logo_label = new QLabel(content);
    logo_label->setPixmap(img);
    logo_label->setAlignment(Qt::AlignCenter);
    // The square keeps its size: the logo row takes what the bar and status leave over.
    logo_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    rows->addWidget(logo_label, 1);

    progress = make_bar(content, QStringLiteral("#a67bdf"));
    progress->setMinimumWidth(0);
    auto* bar_row = new QVBoxLayout;
    bar_row->setContentsMargins(15, 15, 15, 15);
    bar_row->addWidget(progress);
    rows->addLayout(bar_row, 0);

    status = new QLabel(QStringLiteral("Please Wait..."), content);
    status->setFont(ui_font("Roboto", 16));
    status->setAlignment(Qt::AlignCenter);
    status->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(dark::text.name()));
    auto* status_row = new QVBoxLayout;
    status_row->setContentsMargins(5, 5, 5, 30);
    status_row->addWidget(status);
    rows->addLayout(status_row, 0);

    setGeometry(g.window);
    show();
    raise();
    // Events are processed and the window painted at once, so the splash is on screen before the
    // caller's start-up work holds the event loop.
    QCoreApplication::processEvents();
    repaint();
}

void SplashBase::set_progress(double value, const QString& text) {
    set_bar(progress, value);
    // Empty text keeps the status already shown; the repaint draws the change at once, without
    // waiting for the event loop.
    if (!text.isEmpty()) status->setText(text);
    repaint();
}

double SplashBase::value() const { return static_cast<double>(progress->value()) / kBarSteps; }

SplashScreen_old::SplashScreen_old(QWidget* parent, const QString& headline)
    : SplashBase(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral(" Q58 Information"));
    setObjectName(QStringLiteral("old_splash"));
    setStyleSheet(QStringLiteral("QWidget#old_splash { background-color: #111111; }"));

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    outer->addLayout(column);
    outer->addStretch(1);

    label = new QLabel(headline, this);
    label->setFont(ui_font("Arial", 28, false, /*bold=*/true));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(dark::text.name()));
    column->addSpacing(20);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    progress = make_bar(this, {});
    progress->setFixedWidth(300);
    auto* bar_row = new QVBoxLayout;
    bar_row->setContentsMargins(0, 10, 0, 10);
    bar_row->addWidget(progress, 0, Qt::AlignHCenter);
    column->addLayout(bar_row);

    status = new QLabel(QStringLiteral("Please Wait..."), this);
    status->setFont(ui_font("Arial", 16));
    status->setAlignment(Qt::AlignCenter);
    status->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(dark::text.name()));
    column->addSpacing(10);
    column->addWidget(status, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    const QSize s = screen_size(parent);
    // The window keeps its size; a headline wider than it is clipped at both ends.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // With its width policy ignored, the 500 px minimum holds the label to the window's width
    // whatever the headline's length.
    label->setMinimumWidth(500);
    setFixedSize(500, 300);
    // Centred on the whole screen, not its available area: on 1920 by 1080 the window goes to
    // (710, 390).
    move(s.width() / 2 - 250, s.height() / 2 - 150);
    show();
    QCoreApplication::processEvents();
    repaint();
}

}  // namespace q58::foundations::ui
