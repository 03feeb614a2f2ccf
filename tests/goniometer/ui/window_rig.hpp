#pragma once
// The goniometer window offscreen against the in-process controller on virtual time: the test
// runs the driver's passes, the window's timers and the event loop a millisecond at a time.
#include <QApplication>
#include <functional>
#include <memory>

#include "goniometer/goniometer_test_support.hpp"
#include "goniometer/ui/goniometer_window.hpp"
#include "test_support.hpp"

namespace q58::goniometer::ui::test {

using goniometer::test::FakeClock;
using goniometer::test::ManualScheduler;

struct WindowRig {
    q58::test::TempDir tmp;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ManualScheduler> timers = std::make_shared<ManualScheduler>(clock);
    std::shared_ptr<goniometer_emulator::GoniometerController> controller;
    std::shared_ptr<goniometer_emulator::InProcessBridge> bridge;
    std::shared_ptr<goniometer_emulator::EmulatorPorts> ports = std::make_shared<goniometer_emulator::EmulatorPorts>();
    std::unique_ptr<App_goniometr> window;
    device::Clock::time_point next_pass{};
    std::chrono::system_clock::time_point wall = std::chrono::system_clock::now();

    explicit WindowRig(goniometer_emulator::ControllerOptions options = {}, bool plugged = true,
                       const std::function<void(WindowServices&, const std::filesystem::path& files)>& prepare = {}) {
        options.clock = clock;
        controller = std::make_shared<goniometer_emulator::GoniometerController>(options);
        bridge = std::make_shared<goniometer_emulator::InProcessBridge>(controller);
        if (!plugged) bridge->unplug();
        ports->add(bridge);
        WindowServices s;
        s.clock = clock;
        s.timers = timers;
        s.driver.ports = ports;
        auto b = bridge;
        s.driver.open_link = [b](const std::string& device, const LinkSettings& l) {
            return b->open_link(device, l.timeout);
        };
        s.driver.start = false;
        s.internet_check = [] { return false; };
        s.wall_clock = [this] { return wall; };
        s.self_test_seed = 11;
        if (prepare) prepare(s, tmp.path() / "files");
        window =
            std::make_unique<App_goniometr>(QString::fromStdString((tmp.path() / "files").string() + "/"), nullptr, s);
        window->show();
    }

    // The driver's thread, the window's timers and the event loop, a millisecond at a time.
    void run_for(std::chrono::milliseconds span) {
        const auto end = clock->now() + span;
        while (clock->now() < end) {
            if (clock->now() >= next_pass) next_pass = clock->now() + window->goniometr->communication_pass();
            timers->advance(std::chrono::milliseconds(1));
            QCoreApplication::processEvents();
        }
    }
    // Connected and polled long enough for every display to hold the controller's values.
    void settle() {
        run_for(std::chrono::milliseconds(2600));
        controller->clear_received();
    }
    std::vector<std::string> sent() { return controller->received(); }
    // What the window has queued and not yet written.
    std::vector<std::string> queued() { return window->goniometr->command_queue().snapshot(); }
};

}  // namespace q58::goniometer::ui::test
