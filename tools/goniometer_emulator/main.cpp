// goniometer_emulator: serves the emulated goniometer motion controller on a pseudo-terminal
// until interrupted. The program reaches it through Q58_GONIOMETER_PORT=<the printed path>.
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "controller.hpp"
#include "emulator_cli.hpp"
#include "transports.hpp"

namespace {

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
        for (q58::emulator_cli::Options args(argc, argv); args.next();) {
            const std::string& a = args.name();
            if (a == "--pty") {
                // the only transport; accepted for symmetry with the spectrometer's emulator
            } else if (a == "--drift") {
                faults.encoder_drift_per_degree = std::stod(args.value());
            } else if (a == "--homing-never-ends") {
                faults.homing_never_ends = true;
            } else if (a == "--z-beyond-limit") {
                faults.z_beyond_limit = true;
            } else if (a == "--slow") {
                faults.reply_delay = std::chrono::milliseconds(std::stoi(args.value()));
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

    // Before the address line: a script may stop the emulator as soon as it has read it.
    q58::emulator_cli::stop_on_signals();
    auto controller = std::make_shared<GoniometerController>();
    controller->set_faults(faults);
    ControllerPty pty(controller);
    q58::emulator_cli::announce("pty", pty.path());

    q58::emulator_cli::wait_for_stop(std::chrono::milliseconds(50), [&] {
        const auto lines = controller->take_received();
        if (log) {
            for (const auto& l : lines) std::cerr << "< " << l << "\n";
        }
    });
    return 0;
}
