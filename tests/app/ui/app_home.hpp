#pragma once
// Where the tests start the application: a temporary data folder holding a copy of the
// installation's files, the spectrometer emulator served on 127.0.0.1 with the driver pointed at
// it, and the options the App starts with (no serial ports, short waits).
#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/tick.hpp"
#include "app/ui/app.hpp"
#include "app/ui/top_bar.hpp"
#include "emulator.hpp"
#include "emulator_server.hpp"
#include "qt_wait.hpp"
#include "test_support.hpp"

namespace q58::app::ui::test {

class NoPorts : public q58::device::PortEnumerator {
public:
    std::vector<q58::device::PortInfo> comports() override { return {}; }
};

struct AppHome {
    explicit AppHome(q58::emulator::EmulatorOptions emulator_options = {})
        : emulator(std::make_shared<q58::emulator::SpectrometerEmulator>(std::move(emulator_options))) {
        std::filesystem::create_directories(files());
        std::filesystem::copy(std::filesystem::path(Q58_SOURCE_DIR) / "files", files(),
                              std::filesystem::copy_options::recursive);
    }
    // The driver's address points nowhere again, for the tests that follow.
    ~AppHome() { ::setenv("Q58_SPECTROMETER_ADDRESS", "127.0.0.1:9", 1); }
    AppHome(const AppHome&) = delete;
    AppHome& operator=(const AppHome&) = delete;

    std::filesystem::path local() const { return tmp.path() / "Q58 Spectrometer"; }
    std::filesystem::path files() const { return local() / "files"; }
    std::filesystem::path calibration() const { return files() / "Calibration_data"; }
    // The installation's edition and add-ons file.
    void set_add_file(const std::string& text) const { q58::test::write_text(calibration() / "add_file.txt", text); }

    // Serves the emulator on an ephemeral port and points the driver at it; a baud rate above 0
    // paces the replies like the serial line at that speed.
    void use_emulator(double baud = 0.0) {
        server = std::make_unique<q58::emulator::TcpServer>(emulator, 0, baud);
        ::setenv("Q58_SPECTROMETER_ADDRESS", ("127.0.0.1:" + std::to_string(server->port())).c_str(), 1);
    }

    // Starts the App against the emulator with the driver's own reply time-out, as the program
    // starts, and waits until its window shows the spectrometer connected.
    void start_connected(std::unique_ptr<App>& app) {
        use_emulator();
        AppOptions o = options();
        o.driver.tcp_timeout = q58::device::DriverOptions{}.tcp_timeout;
        app = std::make_unique<App>(std::move(o));
        Q58_ASSERT_WAIT(app->tick() && app->tick()->started(), 15000);
        Q58_ASSERT_WAIT_EQ(app->top_bar()->button_connect->text(), QString("Connected"), 15000);
    }

    // Quitting is counted in `quits`, start-up problems are kept in `messages`.
    AppOptions options() {
        using namespace std::chrono_literals;
        AppOptions o;
        o.local_dir = local();
        o.home = tmp.path() / "home";
        o.driver.ports = std::make_shared<NoPorts>();
        o.driver.tcp_timeout = 0.2;
        o.timings = {10ms, 60ms, 10ms, 150ms, 20ms};
        o.quit = [this] { ++quits; };
        o.show_startup_problems = [this](const QString& text) { messages.push_back(text); };
        return o;
    }

    q58::test::TempDir tmp;
    std::shared_ptr<q58::emulator::SpectrometerEmulator> emulator;
    std::unique_ptr<q58::emulator::TcpServer> server;
    int quits = 0;
    std::vector<QString> messages;
};

}  // namespace q58::app::ui::test
