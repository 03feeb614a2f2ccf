#pragma once
// The main window against the spectrometer emulator over TCP on 127.0.0.1, in a temporary data
// folder of the service edition: what the panels' tests share.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QtTest/QTest>

#include "app/tick.hpp"
#include "app/ui/app.hpp"
#include "app/ui/calibration_controller.hpp"
#include "app_home.hpp"
#include "qt_wait.hpp"
#include "test_support.hpp"

namespace q58::app::ui::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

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

// The service edition, the emulator ready at once.
class PanelsRun : public ::testing::Test, protected AppHome {
protected:
    PanelsRun() : AppHome({.exposure_scale = 0}) {}
    void SetUp() override {
        set_add_file("1\r\n192.168.4.1\r\n1\r\n0\r\n0\r\n0\r\n");
        use_emulator();
    }

    static void wait_connected(App& app) {
        Q58_ASSERT_WAIT(app.tick() && app.tick()->started(), 10000);
        Q58_ASSERT_WAIT(app.spectrometr()->czy_connected(), 10000);
        app.calibration()->pauses = {10ms, 10ms, 10ms};
    }
    static QPushButton* prompt_button(App& app, const char* name) {
        QDialog* prompt = app.calibration()->continue_window;
        return prompt ? prompt->findChild<QPushButton*>(name) : nullptr;
    }
};

}  // namespace q58::app::ui::test
