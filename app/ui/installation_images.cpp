/*
 * Loads the installation's pictures by name from files_dir/Calibration_data/Images. image() gives
 * a null QImage for a file that cannot be read and records its name in missing_. pixmap() builds
 * on image().
 */
#include "app/ui/installation_images.hpp"

#include <spdlog/spdlog.h>

namespace q58::app::ui {

InstallationImages::InstallationImages(const std::filesystem::path& files_dir)
    : folder_(QString::fromStdString((files_dir / "Calibration_data" / "Images").string())) {}

QString InstallationImages::path(const QString& name) const { return folder_ + "/" + name; }

QImage InstallationImages::image(const QString& name) {
    QImage img(path(name));
    // The contains check records each unreadable name once and warns once per name, however often
    // the picture is asked for.
    if (img.isNull() && !missing_.contains(name)) {
        spdlog::warn("Installation picture {} is missing or unreadable", path(name).toStdString());
        missing_.append(name);
    }
    return img;
}

QPixmap InstallationImages::pixmap(const QString& name, int w, int h) {
    const QImage img = image(name);
    if (img.isNull()) return {};
    // IgnoreAspectRatio stretches the picture to exactly w × h, distorting it if its proportions
    // differ.
    return QPixmap::fromImage(img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

}  // namespace q58::app::ui
