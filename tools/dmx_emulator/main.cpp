// dmx_emulator: an emulated USB-DMX adapter on a pseudo-terminal with a virtual moving head.
// The program finds it through Q58_DMX_PORT=<the printed terminal>.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "dmx_adapter_emulator.hpp"
#include "emulator_cli.hpp"

namespace {

int usage() {
    std::cerr << "usage: dmx_emulator [--ftx SERIAL] [--pan-travel DEG] [--tilt-travel DEG] [--tau S]\n"
                 "                    [--slots PAN_COARSE,PAN_FINE,TILT_COARSE,TILT_FINE] [--log]\n";
    // Exit code 2 for a bad command line, whether an unknown option or a value that fails to
    // parse.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    q58::emulator::DmxAdapterConfig config;
    bool log = false;
    try {
        for (q58::emulator_cli::Options args(argc, argv); args.next();) {
            const std::string& a = args.name();
            if (a == "--ftx") {
                config.product = q58::emulator::kFtxProduct;
                // The FT-X form takes the serial number given after the option.
                config.serial = args.value();
            } else if (a == "--pan-travel") {
                config.head.pan_travel_deg = std::stod(args.value());
            } else if (a == "--tilt-travel") {
                config.head.tilt_travel_deg = std::stod(args.value());
            } else if (a == "--tau") {
                config.head.settle_tau_s = std::stod(args.value());
            } else if (a == "--slots") {
                const std::string v = args.value();
                // Needs exactly four comma-separated integers, e.g. --slots 1,2,3,4; fewer throw
                // and end in usage.
                if (std::sscanf(v.c_str(), "%d,%d,%d,%d", &config.head.pan_coarse, &config.head.pan_fine,
                                &config.head.tilt_coarse, &config.head.tilt_fine) != 4)
                    throw std::invalid_argument("--slots needs four slot numbers");
            } else if (a == "--log") {
                log = true;
            } else {
                return usage();
            }
        }
    } catch (const std::exception& e) {
        // stod failures and the --slots check land here; the message is printed before the usage
        // text.
        std::cerr << e.what() << "\n";
        return usage();
    }
    q58::emulator_cli::stop_on_signals();
    // Keeps only the newest record so a long run does not grow memory; the log reads each frame
    // from the listener instead.
    config.keep_frames = 1;
    q58::emulator::DmxAdapterEmulator adapter(config);
    static std::size_t count = 0;  // the listener runs on the emulator's one reader thread
    if (log) {
        auto head = adapter.head();
        adapter.set_frame_listener([head](const q58::emulator::DmxFrameRecord& f) {
            // The head has just applied this frame at t_end and a move starts from where the axis
            // was, so this is the pose as the frame arrived, not its target.
            const auto pose = head->pose_at(f.t_end);
            char gap[32] = "first";
            // E.g. a gap_before of 0.0231 s prints as gap 23.1 ms.
            if (f.gap_before >= 0) std::snprintf(gap, sizeof gap, "gap %.1f ms", f.gap_before * 1000);
            // Line settings print as the baud followed by a form such as 8N1 or 8N2.
            std::printf("frame %zu: %zu bytes%s, %s, %s, %d baud %d%c%d, pan %.2f deg, tilt %.2f deg\n", ++count,
                        f.bytes.size(), f.break_byte ? " (break byte)" : "", f.valid() ? "valid" : "INVALID", gap,
                        f.baud, f.data_bits, f.parity ? 'P' : 'N', f.stop_bits, pose.pan_deg, pose.tilt_deg);
            // Flushed per frame so piped output shows each line at once.
            std::fflush(stdout);
        });
    }
    q58::emulator_cli::announce("pty", adapter.path());
    // The adapter lives until wait_for_stop returns; its destructor then stops the reader thread
    // and closes the terminal.
    q58::emulator_cli::wait_for_stop(std::chrono::milliseconds(100));
    return 0;
}
