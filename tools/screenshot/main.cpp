// The main window after a newcomer's first measurement, as a PNG:
//   q58_screenshot <folder>
// starts the emulated spectrometer and the program offscreen in a temporary data folder,
// measures once and writes <folder>/measured_window.png.
#include <QApplication>
#include <QDir>
#include <cstdlib>
#include <iostream>

#include "foundations/ui/appearance.hpp"
#include "measured_window.hpp"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    q58::foundations::ui::apply_dark_appearance(qt);
    if (argc < 2) {
        std::cerr << "usage: q58_screenshot <folder>\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(".")) {
        std::cerr << "Cannot create " << argv[1] << "\n";
        return 1;
    }
    const QString path = out.filePath("measured_window.png");
    if (!q58::tools::render_measured_window(path)) return 1;
    std::cout << path.toStdString() << "\n";
    return 0;
}
