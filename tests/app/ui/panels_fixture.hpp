#pragma once
// The main window against the spectrometer emulator over TCP on 127.0.0.1, in a temporary data
// folder of the service edition: what the panels' tests share.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QtTest/QTest>
#include <cstdlib>

#include "app/tick.hpp"
#include "app/ui/app.hpp"
#include "app/ui/calibration_controller.hpp"
#include "emulator.hpp"
#include "emulator_server.hpp"
#include "test_support.hpp"

namespace q58::app::ui::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class NoPorts : public q58::device::PortEnumerator {
public:
    std::vector<q58::device::PortInfo> comports() override { return {}; }
};

// Waits pass at once; the time is the real one.
class QuickClock : public q58::device::Clock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    bool sleep_for(duration, std::stop_token) override { return true; }
};

inline QString label_text(QWidget* w) {
    QString all;
    if (!w) return all;
    for (auto* l : w->findChildren<QLabel*>()) all += l->text();
    return all;
}

class PanelsRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(local() / "files");
        fs::copy(fs::path(Q58_SOURCE_DIR) / "files", local() / "files", fs::copy_options::recursive);
        q58::test::write_text(local() / "files/Calibration_data/add_file.txt", "1\r\n192.168.4.1\r\n1\r\n0\r\n0\r\n0\r\n");
        server = std::make_unique<q58::emulator::TcpServer>(emulator, 0);
        ::setenv("Q58_SPECTROMETER_ADDRESS", ("127.0.0.1:" + std::to_string(server->port())).c_str(), 1);
    }
    void TearDown() override { ::setenv("Q58_SPECTROMETER_ADDRESS", "127.0.0.1:9", 1); }
    fs::path local() const { return tmp.path() / "Q58 Spectrometer"; }
    fs::path calibration() const { return local() / "files/Calibration_data"; }

    AppOptions options() {
        AppOptions o;
        o.local_dir = local();
        o.home = tmp.path() / "home";
        o.driver.ports = std::make_shared<NoPorts>();
        o.driver.tcp_timeout = 0.2;
        o.timings = {10ms, 60ms, 10ms, 150ms, 20ms};
        o.quit = [this] { ++quits; };
        o.show_startup_problems = [](const QString&) {};
        return o;
    }
    static void wait_connected(App& app) {
        QTRY_VERIFY_WITH_TIMEOUT(app.tick() && app.tick()->started(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(app.spectrometr()->czy_connected(), 10000);
        app.calibration()->pauses = {10ms, 10ms, 10ms};
    }
    static QPushButton* prompt_button(App& app, const char* name) {
        QDialog* prompt = app.calibration()->continue_window;
        return prompt ? prompt->findChild<QPushButton*>(name) : nullptr;
    }

    q58::test::TempDir tmp;
    std::shared_ptr<q58::emulator::SpectrometerEmulator> emulator =
        std::make_shared<q58::emulator::SpectrometerEmulator>(q58::emulator::EmulatorOptions{.exposure_scale = 0});
    std::unique_ptr<q58::emulator::TcpServer> server;
    int quits = 0;
};

}  // namespace q58::app::ui::test
