// goniometer_emulator: serves the emulated goniometer motion controller on a pseudo-terminal
// until interrupted. The program reaches it through Q58_GONIOMETER_PORT=<the printed path>.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "controller.hpp"
#include "transports.hpp"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

void usage() {
    std::cerr << "usage: goniometer_emulator [--drift DEG_PER_DEG] [--homing-never-ends] [--z-beyond-limit]\n"
                 "                           [--slow MS] [--run-together] [--empty-lines] [--log]\n";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace q58::goniometer_emulator;
    ControllerFaults faults;
    bool log = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
                return argv[++i];
            };
            if (a == "--pty") {
                // the only transport; accepted for symmetry with the spectrometer's emulator
            } else if (a == "--drift") {
                faults.encoder_drift_per_degree = std::stod(value());
            } else if (a == "--homing-never-ends") {
                faults.homing_never_ends = true;
            } else if (a == "--z-beyond-limit") {
                faults.z_beyond_limit = true;
            } else if (a == "--slow") {
                faults.reply_delay = std::chrono::milliseconds(std::stoi(value()));
            } else if (a == "--run-together") {
                faults.run_together = true;
            } else if (a == "--empty-lines") {
                faults.empty_lines = true;
            } else if (a == "--log") {
                log = true;
            } else {
                usage();
                return a == "--help" || a == "-h" ? 0 : 2;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        usage();
        return 2;
    }

    auto controller = std::make_shared<GoniometerController>();
    controller->set_faults(faults);
    ControllerPty pty(controller);
    std::cout << "pty " << pty.path() << std::endl;

    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto lines = controller->take_received();
        if (log) {
            for (const auto& l : lines) std::cerr << "< " << l << "\n";
        }
    }
    return 0;
}
