/*
 * Checks the splash windows and the image helpers they use. splash_geometry turns a screen size
 * into a window rectangle and a logo side. SplashScreen takes that geometry and shows a logo, a
 * progress bar and a status line. SplashScreen_old is a fixed-size titled window. The logo and
 * base64 helpers are checked against the installed logo file and against a drawn test image.
 */
#include "foundations/ui/splash_screen.hpp"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>

#include "test_support.hpp"

using namespace q58::foundations::ui;

// The expected rows fit a square side of width / 4, placed at half the screen minus half the side,
// with a logo of three quarters of the side. For 1366 x 768: side 341, x = 683 - 170 = 513, y =
// 384 - 170 = 214, logo 341 * 3 / 4 = 255.
TEST(SplashScreen, GeometryFollowsTheScreen) {
    struct Case {
        QSize screen;
        QRect window;
        int logo;
    } cases[] = {
        {{1920, 1080}, {720, 300, 480, 480}, 360},
        {{1366, 768}, {513, 214, 341, 341}, 255},
        {{1024, 600}, {384, 172, 256, 256}, 192},
    };
    for (const auto& c : cases) {
        const auto g = splash_geometry(c.screen);
        // The screen width is streamed so a failure names the case that broke.
        EXPECT_EQ(g.window, c.window) << c.screen.width();
        EXPECT_EQ(g.logo_side, c.logo) << c.screen.width();
    }
}

TEST(SplashScreen, ShowsLogoBarAndStatus) {
    QWidget root;
    SplashScreen splash(&root);
    // The expected geometry comes from the live primary screen, so the test holds on any display
    // size.
    const auto g = splash_geometry(QGuiApplication::primaryScreen()->size());
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.geometry(), g.window);
    EXPECT_EQ(splash.splash_width, g.window.width());
    // The height is checked against the window width because the window is square.
    EXPECT_EQ(splash.splash_height, g.window.width());
    EXPECT_EQ(splash.img.size(), QSize(g.logo_side, g.logo_side));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(splash.status->text(), QString("Please Wait..."));
    EXPECT_DOUBLE_EQ(splash.value(), 0.0);

    // A call without text keeps the status line as it was.
    splash.set_progress(0.5);
    EXPECT_DOUBLE_EQ(splash.value(), 0.5);
    EXPECT_EQ(splash.status->text(), QString("Please Wait..."));
    splash.set_progress(0.7, "GUI Generating...");
    // A call without text after one with text keeps the last text given, not the default.
    splash.set_progress(0.9);
    EXPECT_EQ(splash.status->text(), QString("GUI Generating..."));
    splash.set_progress(1.0, "Ready!");
    EXPECT_DOUBLE_EQ(splash.value(), 1.0);
    EXPECT_EQ(splash.status->text(), QString("Ready!"));
}

// The older window is titled, not frameless, and has a fixed 500 x 300 size.
TEST(SplashScreen, OlderDesign) {
    QWidget root;
    SplashScreen_old splash(&root, kVisualiserSplashHeadline);
    const QSize s = QGuiApplication::primaryScreen()->size();
    // Placed by its outer edge, as window managers place a titled window.
    EXPECT_EQ(splash.pos(), QPoint(s.width() / 2 - 250, s.height() / 2 - 150));
    EXPECT_EQ(splash.size(), QSize(500, 300));
    EXPECT_EQ(splash.windowTitle(), QString(" Q58 Information"));
    EXPECT_EQ(splash.label->text(), QString("Starting VAR Ozirirovav..."));
    EXPECT_FALSE(splash.windowFlags() & Qt::FramelessWindowHint);
    splash.set_progress(0.8, "Data Loading...");
    EXPECT_DOUBLE_EQ(splash.value(), 0.8);
    EXPECT_EQ(splash.status->text(), QString("Data Loading..."));
}

// The base64 logo is checked both as raw bytes and as a decoded image.
TEST(SplashImages, LogoAndBase64Conversions) {
    // The logo the splash shows is the installation's file, byte for byte.
    const std::string installed =
        q58::test::read_text(std::filesystem::path(Q58_SOURCE_DIR) / "files/libs/pliki_ies_raport/img/logo.png");
    EXPECT_EQ(QByteArray::fromBase64(logo_base64()).toStdString(), installed);
    QImage logo;
    ASSERT_TRUE(logo.loadFromData(QByteArray::fromBase64(logo_base64())));
    EXPECT_EQ(logo.size(), QSize(512, 512));
    EXPECT_TRUE(logo.hasAlphaChannel());
    EXPECT_TRUE(logo.colorSpace().isValid());
    EXPECT_EQ(SplashScreen::logo_image(logo_base64()).size(), QSize(512, 512));
    // A zero height leaves the logo at its own 512 x 512 size. Two non-zero sides give exactly
    // that size, even when it is not square.
    EXPECT_EQ(SplashScreen::logo_image(logo_base64(), 100, 0).size(), QSize(512, 512));
    EXPECT_EQ(SplashScreen::logo_image(logo_base64(), 100, 60).size(), QSize(100, 60));

    // Called with no path, the conversion gives an empty string rather than throwing.
    EXPECT_TRUE(img_to_base64_string().isEmpty());

    // A 300 x 200 image: red 50 columns, green 200, blue 50. Its centred square is the green part.
    q58::test::TempDir dir;
    QImage wide(300, 200, QImage::Format_RGB32);
    QPainter p(&wide);
    p.fillRect(0, 0, 50, 200, Qt::red);
    p.fillRect(50, 0, 200, 200, Qt::green);
    p.fillRect(250, 0, 50, 200, Qt::blue);
    p.end();
    const QString path = QString::fromStdString((dir / "wide.png").string());
    ASSERT_TRUE(wide.save(path));
    const QString b64 = img_to_base64_string(path, 300, 200);
    const QImage square = base64_string_to_img(b64);
    // The corner pixels show that the red and blue side columns are cut away.
    EXPECT_EQ(square.size(), QSize(150, 150));
    for (QPoint at : {QPoint(0, 0), QPoint(149, 0), QPoint(0, 149), QPoint(149, 149), QPoint(75, 75)})
        EXPECT_EQ(QColor(square.pixel(at)), QColor(Qt::green)) << at.x() << "," << at.y();

    QImage decoded;
    // With no size given, the result decodes to a 512 x 512 image that keeps its alpha channel.
    decoded.loadFromData(QByteArray::fromBase64(img_to_base64_string(path).toLatin1()));
    EXPECT_EQ(decoded.size(), QSize(512, 512));
    EXPECT_TRUE(decoded.hasAlphaChannel());
    // The false flag gives JPEG data, so it is decoded as JPEG and has no alpha channel.
    decoded.loadFromData(QByteArray::fromBase64(img_to_base64_string(path, 64, 32, false).toLatin1()), "JPEG");
    EXPECT_EQ(decoded.size(), QSize(64, 32));
    EXPECT_FALSE(decoded.hasAlphaChannel());

    // Both conversions report a failure with std::runtime_error: one for a path with no file, one
    // for base64 text that does not load as an image.
    EXPECT_THROW(img_to_base64_string("/no/such/image.png"), std::runtime_error);
    EXPECT_THROW(base64_string_to_img("bm90IGFuIGltYWdl"), std::runtime_error);
}
