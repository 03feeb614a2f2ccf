/*
 * Runs the whole program offscreen against an emulated spectrometer, with a white LED as its
 * source, takes one single measurement and saves a grab of the main window. render_measured_window
 * starts a TCP server for the emulator on a loopback port and points Q58_SPECTROMETER_ADDRESS at
 * it. It then copies the source files folder into a temporary data folder and builds the App
 * there. wait_for carries it through three steps: the connection, the end of the measurement (the
 * status line ending with the done text) and a last pause for redraws. The environment variable is
 * put back, or removed, before returning.
 */
#include "measured_window.hpp"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>

#include "app/measurement.hpp"
#include "app/tick.hpp"
#include "app/ui/app.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/measurement_control.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/status_line.hpp"
#include "emulator.hpp"
#include "emulator_server.hpp"
#include "virtual_instrument.hpp"

namespace q58::tools {

namespace fs = std::filesystem;

namespace {

// Serves events until `done` holds or `ms` have passed.
bool wait_for(const std::function<bool()>& done, int ms) {
    // Polls `done` before every 20 ms slice of event processing, so a condition that is already
    // true returns at once. It returns false only after a failed check that comes once more than
    // `ms` have passed.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace

bool render_measured_window(const QString& png_path, int width, int height) {
    auto device = std::make_shared<emulator::SpectrometerEmulator>();
    device->set_source(emulator::white_led);
    emulator::TcpServer server(device, 0);
    // The earlier value is copied now, because the environment variable is overwritten next and
    // must be restored when the function returns.
    const char* before = std::getenv("Q58_SPECTROMETER_ADDRESS");
    const std::string kept = before ? before : "";
    ::setenv("Q58_SPECTROMETER_ADDRESS", ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
    QTemporaryDir dir;
    const fs::path local = fs::path(dir.path().toStdString()) / "Q58 Spectrometer";
    fs::create_directories(local / "files");
    fs::copy(fs::path(Q58_SOURCE_DIR) / "files", local / "files", fs::copy_options::recursive);

    // Stays false on every path except a successful save, so a failed connection or measurement
    // reports false.
    bool ok = false;
    {
        app::ui::AppOptions options;
        options.local_dir = local;
        options.home = local / "home";
        options.timings.start = std::chrono::milliseconds(300);
        // Quitting and start-up problem reports become no-ops, so nothing ends the process or
        // waits for a user while running offscreen.
        options.quit = [] {};
        options.show_startup_problems = [](const QString&) {};
        app::ui::App app(std::move(options));
        // Returns an empty string while there is no status line yet, so the polls below can call
        // it safely.
        auto status = [&app] { return app.status_line() ? app.status_line()->text() : QString(); };
        // The app is usable only once the tick has started and the spectrometer reports a
        // connection; this waits up to 20 s for both.
        if (!wait_for([&] { return app.tick() && app.tick()->started() && app.spectrometr()->czy_connected(); },
                      20000)) {
            std::cerr << "The emulated spectrometer did not connect\n";
        } else {
            app.root()->showNormal();
            app.root()->resize(width, height);
            app.open_measure_window();
            QComboBox* sub = app.mode_column()->frame7_left_measure->type_measurement_spinbox;
            sub->setCurrentIndex(sub->findText(QStringLiteral("-- Measurements --")));
            // Calling change_type_measurement directly applies the new combo index, because
            // setCurrentIndex alone does not emit activated.
            app.change_type_measurement();
            app.measurement()->start_single_measurement();
            const QString done = QString::fromUtf8(app::kDoneText);
            if (!wait_for([&] { return status().endsWith(done); }, 40000)) {
                std::cerr << "The measurement did not complete: " << status().toStdString() << "\n";
            } else {
                // A condition that is never true makes wait_for a plain 1.2 s wait that keeps
                // processing events.
                wait_for([] { return false; }, 1200);  // the next housekeeping pass and the redraws
                ok = app.root()->grab().save(png_path);
                if (!ok) std::cerr << "Cannot write " << png_path.toStdString() << "\n";
            }
        }
        // The app is closed and destroyed inside this block, while the server and the temporary
        // folder declared earlier still exist.
        app.close_app();
    }
    if (before)
        ::setenv("Q58_SPECTROMETER_ADDRESS", kept.c_str(), 1);
    else
        ::unsetenv("Q58_SPECTROMETER_ADDRESS");
    return ok;
}

}  // namespace q58::tools
