#pragma once
// The splash that stands on the screen while a program window builds its widgets: the product
// logo, a progress bar and a status line; and the older design with a headline instead of the
// logo. Also the image functions that keep the logo as Base64 text.
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace q58::foundations::ui {

// The product logo, a 512 x 512 RGBA PNG, as standard Base64 text: the installation's
// files/libs/pliki_ies_raport/img/logo.png as it was when the program was built.
const char* logo_base64();

// Headlines of the older design by module.
inline constexpr const char* kMainSplashHeadline = "Starting Q58 Spectrometer Soft...";
inline constexpr const char* kVisualiserSplashHeadline = "Starting VAR Ozirirovav...";

// Place of the splash on a screen: a square a quarter of the screen's width on a side, centred,
// and the side of the logo in it.
struct SplashGeometry {
    QRect window;
    int logo_side = 0;
};
SplashGeometry splash_geometry(QSize screen);

// The image file scaled to target_width x target_height, as PNG with alpha (RGBA) or JPEG
// without (RGB), in Base64 text; empty without a path. Throws std::runtime_error when the file
// cannot be read as an image.
QString img_to_base64_string(const QString& filepath = {}, int target_width = 512, int target_height = 512,
                             bool alpha = true);

// The largest centred square of the Base64-coded image, scaled to 150 x 150. Throws
// std::runtime_error when the text holds no image.
QImage base64_string_to_img(const QString& base64_string);

// What both splash designs share: the bar and the status line.
class SplashBase : public QWidget {
    Q_OBJECT
public:
    QProgressBar* progress = nullptr;
    QLabel* status = nullptr;

    // The bar to `value` (0 to 1); the status line to `text` unless it is empty; then an
    // immediate redraw without serving input.
    void set_progress(double value, const QString& text = {});
    double value() const;

protected:
    using QWidget::QWidget;
};

class SplashScreen : public SplashBase {
    Q_OBJECT
public:
    // Builds the splash as a window of `parent`, shows it and draws it before returning.
    explicit SplashScreen(QWidget* parent);

    int splash_width = 0;
    int splash_height = 0;
    QString img_str;
    QPixmap img;
    QLabel* logo_label = nullptr;

    // The Base64-coded image at width x height, or at its own size when either is 0.
    static QPixmap logo_image(const QString& base64_text, int width = 0, int height = 0);
};

// The older splash: a 500 x 300 titled window with a headline, a bar and a status line.
class SplashScreen_old : public SplashBase {
    Q_OBJECT
public:
    SplashScreen_old(QWidget* parent, const QString& headline);

    QLabel* label = nullptr;
};

}  // namespace q58::foundations::ui
