#pragma once
// The pictures of the installation's Calibration_data/Images folder that the main window's
// layout uses. A picture that is missing or unreadable gives an empty image; its name is kept
// so that the start-up reports every missing picture in one message.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <filesystem>

namespace q58::app::ui {

class InstallationImages {
public:
    explicit InstallationImages(const std::filesystem::path& files_dir = {});

    QString path(const QString& name) const;
    // Null when the picture cannot be read.
    QImage image(const QString& name);
    // Scaled to w × h; null when the picture cannot be read.
    QPixmap pixmap(const QString& name, int w, int h);

    // Names of the pictures that could not be read, each once.
    const QStringList& missing() const { return missing_; }

private:
    QString folder_;
    QStringList missing_;
};

}  // namespace q58::app::ui
