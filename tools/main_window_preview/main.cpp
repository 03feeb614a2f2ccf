// Renders the main window in its modes into PNG files: start.png (as shown after the start-up),
// file.png, measure_filter.png, measure_dark.png, custom_stability.png (with the stability
// chart over the spectrum chart), custom_lid.png (the LID panel), custom_moving_head.png and
// custom_moving_head_overlay.png (the moving-head panel, then with its measurement overlay over
// the chart), lid_panel.png (the LID panel alone with a few result rows) and device_settings.png
// (the "Device Settings" dialog of the service edition), then measured_<view>.png: each results
// view ("CRI", "Gamut", "TM30 1" .. "TM30 4") after a single measurement of a white LED. The
// window runs in a temporary data
// folder with the service, Wi-Fi and add-on flags set, against the emulated spectrometer on
// 127.0.0.1.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/measurement.hpp"
#include "app/tick.hpp"
#include "app/ui/colour_views.hpp"
#include "app/ui/app.hpp"
#include "app/ui/device_settings_window.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/measurement_control.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/stability_panel.hpp"
#include "app/ui/status_line.hpp"
#include "emulator.hpp"
#include "emulator_server.hpp"
#include "virtual_instrument.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/window_pixels.hpp"
#include "sequencer/ui/lid_panel.hpp"
#include "sequencer/ui/moving_head_panel.hpp"
#include "sequencer/ui/sequencer_plugin.hpp"

namespace fs = std::filesystem;

namespace {

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void choose(QComboBox* combo, const char* text) {
    combo->setCurrentIndex(combo->findText(text));
    emit combo->activated(combo->currentIndex());
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    q58::foundations::ui::apply_dark_appearance(qt);
    if (argc < 2) {
        std::cerr << "usage: q58_main_window_preview <folder> [width height]\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(".");
    const int width = argc >= 4 ? std::atoi(argv[2]) : 1280;
    const int height = argc >= 4 ? std::atoi(argv[3]) : 720;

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
    wait(1200);  // one housekeeping pass shows the connection
    auto* root = app.root();
    root->showNormal();
    root->resize(width, height);
    wait(100);
    bool ok = true;
    auto shot = [&](const char* name) {
        wait(100);
        const QString path = out.filePath(name);
        ok = q58::foundations::ui::window_as_shown(*root).save(path) && ok;
        std::cout << path.toStdString() << "\n";
    };
    shot("start.png");
    app.open_settings_window();
    wait(100);
    ok = q58::foundations::ui::window_as_shown(*app.settings_window()).save(out.filePath("device_settings.png")) && ok;
    std::cout << out.filePath("device_settings.png").toStdString() << "\n";
    app.settings_window()->hide();
    app.state().czy_settings_windows_opened = false;
    app.open_file_window();
    shot("file.png");
    app.open_measure_window();
    choose(app.mode_column()->frame7_left_measure->type_measurement_spinbox, "-- Filter Measurements --");
    shot("measure_filter.png");
    choose(app.mode_column()->frame7_left_measure->type_measurement_spinbox, "-- Dark Measurement --");
    shot("measure_dark.png");
    app.open_custom_window();
    choose(app.mode_column()->frame7_left_custom->type_measurement_spinbox_custom, "Stability in Time");
    app.show_frame_stability();
    shot("custom_stability.png");
    app.hide_frame_stability();
    choose(app.mode_column()->frame7_left_custom->type_measurement_spinbox_custom, "LID Measurements");
    shot("custom_lid.png");
    choose(app.mode_column()->frame7_left_custom->type_measurement_spinbox_custom, "Moving Head LID Measurements");
    shot("custom_moving_head.png");
    if (auto* panel = root->findChild<q58::sequencer::ui::MovingHeadPanel*>()) panel->show_frame_channel_dmx_measure();
    shot("custom_moving_head_overlay.png");

    // A measurement of a white LED, then each results view in turn.
    device->set_source(q58::emulator::white_led);
    app.open_measure_window();
    choose(app.mode_column()->frame7_left_measure->type_measurement_spinbox, "-- Measurements --");
    app.measurement()->start_single_measurement();
    const QString done = QString::fromUtf8(q58::app::kDoneText);
    QElapsedTimer clock;
    clock.start();
    while (!(app.status_line() && app.status_line()->text().endsWith(done)) && clock.elapsed() < 40000) wait(50);
    if (!app.status_line()->text().endsWith(done)) {
        std::cerr << "the measurement did not complete: " << app.status_line()->text().toStdString() << "\n";
        ok = false;
    }
    wait(1200);  // the next housekeeping pass and the redraws
    for (const QString& view : q58::app::ui::ColourViews::view_names()) {
        app.colour_views()->aktualizujview_frame_6(view);
        wait(300);
        shot(("measured_" + QString(view).replace(QLatin1Char(' '), QLatin1Char('_')) + ".png").toUtf8().constData());
    }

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
        wait(100);
        const QString png = out.filePath("lid_panel.png");
        ok = q58::foundations::ui::window_as_shown(panel).save(png) && ok;
        std::cout << png.toStdString() << "\n";
    }
    return ok ? 0 : 1;
}
