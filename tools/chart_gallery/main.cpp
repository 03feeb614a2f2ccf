// Chart gallery: renders every shared chart for sample data into a folder of PNG files.
//   q58_chart_gallery [output folder] [files folder]
// (defaults: chart_gallery; the installation tree "files" of the source checkout)
#include <QApplication>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "tools/chart_gallery/gallery.hpp"

namespace q58::tools {
void note_written(const QString& path) { std::cout << path.toStdString() << "\n"; }
}  // namespace q58::tools

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("chart_gallery");
    QDir out(folder);
    if (!out.mkpath(".")) {
        std::cerr << "Cannot create " << folder.toStdString() << "\n";
        return 1;
    }
    try {
        const QString files = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(Q58_FILES_DIR);
        int count = q58::tools::render_foundations_charts(out);
        count += q58::tools::render_colorimetry_charts(out, files);
        count += q58::tools::render_illuminance_charts(out);
        count += q58::tools::render_main_window_charts(out, files);
        count += q58::tools::render_visualiser_views(
            out, QStringLiteral(Q58_SOURCE_DIR "/tests/data/visualiser/asymmetric_spot_xyz.ies"));
        std::cout << count << " charts written to " << out.absolutePath().toStdString() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "Gallery failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
