// The goniometer window against the emulated controller on a pseudo-terminal, in this process
// and in real time: the longest time the GUI thread is kept from its event loop while the
// window polls the connected controller every 100 ms, jogs an axis and supervises a homing,
// while its internet check takes its whole time-out, and while the panel's Wi-Fi tools scan
// and join for 5 s each. Goal: under 50 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controller.hpp"
#include "foundations/platform/process_runner.hpp"
#include "goniometer/ui/app_goniometr.hpp"
#include "goniometer/ui/wifi_manager.hpp"
#include "transports.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace emu = q58::goniometer_emulator;

// The system's Wi-Fi tool at its slowest: every run takes 5 s.
class SlowWifiTool : public q58::foundations::ProcessRunner {
public:
    q58::foundations::ProcessResult run(const std::string&, const std::vector<std::string>&,
                                        const std::string&) override {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        return {true, 0, "Lab\n"};
    }
};

void ConnectedGuiGaps(benchmark::State& state) {
    for (auto _ : state) {
        auto controller = std::make_shared<emu::GoniometerController>();
        emu::ControllerPty pty(controller);
        auto ports = std::make_shared<emu::EmulatorPorts>();
        ports->add(std::shared_ptr<emu::Bridge>(&pty, [](emu::Bridge*) {}));
        QTemporaryDir files;
        q58::goniometer::ui::WindowServices services;
        services.driver.ports = ports;
        services.wifi_tools = std::make_shared<SlowWifiTool>();
        services.wifi_system = "Linux";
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
        QTimer::singleShot(500, [&] { window.open_wifi_menager(); });  // a scan of 5 s
        QTimer::singleShot(6000, [&] {                                // then a join of 5 s
            if (auto* panel = window.wifi_window()->findChild<q58::goniometer::ui::WiFiManager*>())
                panel->connect_to_selected();
        });
        QEventLoop loop;
        QTimer::singleShot(11500, &loop, &QEventLoop::quit);
        loop.exec();
        probe.stop();
        state.counters["poll_passes"] = window.supervisor().passes();
        state.counters["longest_gap_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    }
}
BENCHMARK(ConnectedGuiGaps)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
