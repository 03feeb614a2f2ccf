// lid_panel_preview <folder> [width height]: the LID panel alone, and the main window in the
// Custom mode with the sequencer plugged in and "LID Measurements" chosen.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/tick.hpp"
#include "app/ui/app.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/mode_column.hpp"
#include "emulator.hpp"
#include "emulator_server.hpp"
#include "foundations/ui/appearance.hpp"
#include "sequencer/ui/lid_panel.hpp"
#include "sequencer/ui/sequencer_plugin.hpp"

namespace fs = std::filesystem;

namespace {
void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    q58::foundations::ui::apply_dark_appearance(qt);
    if (argc < 2) {
        std::cerr << "usage: lid_panel_preview <folder> [width height]\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(".");
    const int width = argc >= 4 ? std::atoi(argv[2]) : 1280;
    const int height = argc >= 4 ? std::atoi(argv[3]) : 900;
    bool ok = true;
    {
        std::string path = "/home/lab/Documents";
        q58::sequencer::ui::LidServices s;
        s.sciezka_to_save_LID = &path;
        q58::sequencer::ui::LidPanel panel(s);
        panel.resize(320, 1150);
        panel.add_result_row("180", "-90.0", "0.0", true);
        panel.add_result_row("180", "-89.0", "17.45", false);
        panel.add_result_row("180", "-88.0", "34.9", true);
        panel.show();
        qt.processEvents();
        ok = panel.grab().save(out.filePath("lid_panel.png")) && ok;
    }

    auto device = std::make_shared<q58::emulator::SpectrometerEmulator>();
    q58::emulator::TcpServer server(device, 0);
    ::setenv("Q58_SPECTROMETER_ADDRESS", ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
    QTemporaryDir dir;
    const fs::path local = fs::path(dir.path().toStdString()) / "Q58 Spectrometer";
    fs::create_directories(local / "files");
    fs::copy(fs::path(Q58_SOURCE_DIR) / "files", local / "files", fs::copy_options::recursive);
    std::ofstream(local / "files/Calibration_data/add_file.txt", std::ios::trunc)
        << "1\r\n127.0.0.1\r\n1\r\n1\r\n1\r\n0\r\n";
    q58::app::ui::AppOptions options;
    options.local_dir = local;
    options.home = local / "home";
    options.timings.start = std::chrono::milliseconds(300);
    options.plugins.sequencer = q58::sequencer::ui::sequencer_factory();
    q58::app::ui::App app(std::move(options));
    while (!(app.tick() && app.tick()->started())) wait(20);
    wait(1200);
    auto* root = app.root();
    root->showNormal();
    root->resize(width, height);
    app.open_custom_window();
    QComboBox* combo = app.mode_column()->frame7_left_custom->type_measurement_spinbox_custom;
    combo->setCurrentIndex(combo->findText("LID Measurements"));
    emit combo->activated(combo->currentIndex());
    wait(300);
    ok = root->grab().save(out.filePath("main_window_lid.png")) && ok;
    return ok ? 0 : 1;
}
