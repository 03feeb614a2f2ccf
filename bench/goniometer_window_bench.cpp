// The goniometer window against the emulated controller on a pseudo-terminal, in this process
// and in real time: the longest time the GUI thread is kept from its event loop while the
// window polls the connected controller every 100 ms, jogs an axis and supervises a homing,
// and while its internet check takes its whole time-out. Goal: under 50 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "controller.hpp"
#include "goniometer/ui/goniometer_window.hpp"
#include "transports.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace emu = q58::goniometer_emulator;

void ConnectedGuiGaps(benchmark::State& state) {
    for (auto _ : state) {
        auto controller = std::make_shared<emu::GoniometerController>();
        emu::ControllerPty pty(controller);
        auto ports = std::make_shared<emu::EmulatorPorts>();
        ports->add(std::shared_ptr<emu::Bridge>(&pty, [](emu::Bridge*) {}));
        QTemporaryDir files;
        q58::goniometer::ui::WindowServices services;
        services.driver.ports = ports;
        services.internet_check = [] {
            std::this_thread::sleep_for(std::chrono::seconds(5));  // a check that times out
            return false;
        };
        q58::goniometer::ui::App_goniometr window(files.path() + "/", nullptr, services);
        window.show();

        Clock::duration longest{};
        Clock::time_point last = Clock::now();
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            longest = std::max(longest, now - last - std::chrono::milliseconds(5));
            last = now;
        });
        probe.start(5);
        QTimer::singleShot(1500, [&] { window.move_plus_press(1, 1.0); });
        QTimer::singleShot(2500, [&] { window.move_plus_release(); });
        QTimer::singleShot(3000, [&] { window.do_bazowanie_1_goniometr(); });
        QEventLoop loop;
        QTimer::singleShot(6000, &loop, &QEventLoop::quit);
        loop.exec();
        probe.stop();
        state.counters["poll_passes"] = window.supervisor().passes();
        state.counters["longest_gap_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    }
}
BENCHMARK(ConnectedGuiGaps)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
