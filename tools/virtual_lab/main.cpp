// virtual_lab: a whole laboratory on this machine until interrupted. The spectrometer emulator
// listens on 127.0.0.1, the goniometer controller and the USB-DMX adapter (with its moving
// head) each on a pseudo-terminal, and the spectrometer's light follows either the luminaire
// the goniometer turns or the moving head's beam. The lines it prints are the environment the
// program needs to reach the three devices:
//
//   Q58_SPECTROMETER_ADDRESS=127.0.0.1:PORT
//   Q58_GONIOMETER_PORT=/dev/pts/N
//   Q58_DMX_PORT=/dev/pts/M
//
// With --gdtf FOLDER it first writes the moving head's GDTF file there and prints
// "GDTF_FILE=FOLDER/MH 5.gdtf". Then a line "ready". `eval` them, or let scripts/run.sh --virtual-lab do it.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "controller.hpp"
#include "emulator.hpp"
#include "emulator_cli.hpp"
#include "emulator_server.hpp"
#include "head_lab.hpp"
#include "transports.hpp"
#include "virtual_lab.hpp"

namespace {

// Writes to stderr and returns 2, so error paths can `return usage()`.
int usage() {
    std::cerr << "usage: virtual_lab [--luminaire cosine|gaussN|batwing] [--peak CD] [--distance M] [--moving-head]\n"
                 "                   [--detector calibration|centre] [--port PORT] [--noise COUNTS] [--pace FACTOR]\n"
                 "                   [--gdtf FOLDER]\n"
                 "  --luminaire  the luminaire on the goniometer (default gauss30: a 30° Gaussian beam)\n"
                 "  --peak       its intensity on the axis, cd (default 1000)\n"
                 "  --distance   the goniometer's measuring distance, m (default 5.66)\n"
                 "  --moving-head  the spectrometer sees the moving head's beam instead of the luminaire\n"
                 "  --detector   where the moving head's detector lies: calibration (default: PAN -180°, TILT\n"
                 "               -90°, as a calibration needs it) or centre (on the beam's axis when both axes\n"
                 "               stand in the middle of their travels, as a measurement needs it)\n"
                 "  --port       the spectrometer emulator's TCP port (default 0: a free port)\n"
                 "  --noise      the spectrometer's noise, counts (default 2)\n"
                 "  --pace       the goniometer's axes move this many times faster than their set speeds\n"
                 "               (default 1)\n"
                 "  --gdtf       write the moving head's GDTF file \"MH 5.gdtf\" into this folder (made when\n"
                 "               missing), to load in the program\n";
    return 2;
}

double lab_seconds() {
    // Seconds on steady_clock since its epoch: monotonic, not wall time. The head lab stamps DMX
    // frames with this clock.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace q58;
    std::string luminaire_name = "gauss30";
    double peak = 1000.0;
    double distance = 5.66;
    bool moving_head = false;
    bool detector_centre = false;
    int port = 0;
    double noise = 2.0;
    double pace = 1.0;
    std::string gdtf_folder;
    virtual_lab::Luminaire luminaire;
    try {
        // Each recognised option updates its local variable; the values are checked here, before
        // any emulator starts.
        for (emulator_cli::Options args(argc, argv); args.next();) {
            const std::string& a = args.name();
            if (a == "--luminaire") {
                luminaire_name = args.value();
            } else if (a == "--peak") {
                // std::stod and std::stoi throw on text that is not a number; the catch below
                // reports it and exits through usage() with 2.
                peak = std::stod(args.value());
            } else if (a == "--distance") {
                distance = std::stod(args.value());
                // Written as !(x > 0) so that NaN is rejected as well.
                if (!(distance > 0)) throw std::invalid_argument("--distance needs a distance above 0");
            } else if (a == "--moving-head") {
                moving_head = true;
            } else if (a == "--detector") {
                const std::string where = args.value();
                if (where != "calibration" && where != "centre")
                    throw std::invalid_argument("--detector needs calibration or centre");
                detector_centre = where == "centre";
            } else if (a == "--port") {
                port = std::stoi(args.value());
                if (port < 0 || port > 65535) throw std::invalid_argument("--port needs a port number");
            } else if (a == "--noise") {
                noise = std::stod(args.value());
            } else if (a == "--gdtf") {
                gdtf_folder = args.value();
                if (gdtf_folder.empty()) throw std::invalid_argument("--gdtf needs a folder");
            } else if (a == "--pace") {
                pace = std::stod(args.value());
                if (!(pace > 0)) throw std::invalid_argument("--pace needs a factor above 0");
            } else {
                // An unknown option ends parsing. --help and -h print the usage and exit 0;
                // anything else exits 2.
                return a == "--help" || a == "-h" ? (usage(), 0) : usage();
            }
        }
        // Resolved after the loop, so --peak applies even when it comes after --luminaire. An
        // unknown name throws std::invalid_argument.
        luminaire = virtual_lab::luminaire_by_name(luminaire_name, peak);
    } catch (const std::exception& e) {
        std::cerr << "virtual_lab: " << e.what() << "\n";
        return usage();
    }

    // Before the address lines: a script may stop the lab as soon as it has read them.
    emulator_cli::stop_on_signals();
    try {
        goniometer_emulator::ControllerOptions controller_options;
        controller_options.pace = pace;
        // The controller is shared by the pseudo-terminal and VirtualLab, so the light follows the
        // axes the program drives.
        auto controller = std::make_shared<goniometer_emulator::GoniometerController>(controller_options);
        goniometer_emulator::ControllerPty goniometer(controller);
        virtual_lab::VirtualLab lab(controller, luminaire, distance);
        virtual_lab::HeadLabOptions head_options;
        // Keeping a single frame keeps the adapter's memory from growing over a run that lasts
        // until interrupted.
        head_options.keep_frames = 1;
        if (detector_centre) {
            // The beam's axis meets the detector when the head stands at its mechanical zero.
            head_options.detector_pan_deg = head_options.head.beam_offset_pan_deg;
            head_options.detector_tilt_deg = head_options.head.beam_offset_tilt_deg;
        }
        // On a real clock, frames are stamped as they arrive, so no wait_for_head() is needed
        // between writes.
        virtual_lab::HeadLab head_lab(lab_seconds, head_options);

        auto spectrometer = std::make_shared<emulator::SpectrometerEmulator>();
        // Both labs are built either way, and only one feeds the spectrometer. Both sources
        // capture their lab, and both labs live until wait_for_stop returns.
        spectrometer->set_source(moving_head ? head_lab.source() : lab.source());
        spectrometer->set_noise(noise);
        // Port 0 lets the server pick a free port; server.port() reports the one it got.
        emulator::TcpServer server(spectrometer, port);

        // The GDTF line is printed before the address lines and "ready". A failure in
        // create_directories or in writing the file throws and ends main with 1.
        if (!gdtf_folder.empty()) {
            const std::filesystem::path file = std::filesystem::path(gdtf_folder) / "MH 5.gdtf";
            std::filesystem::create_directories(file.parent_path());
            virtual_lab::write_head_lab_gdtf(file);
            std::printf("GDTF_FILE=%s\n", file.string().c_str());
        }
        std::printf("Q58_SPECTROMETER_ADDRESS=127.0.0.1:%d\n", server.port());
        std::printf("Q58_GONIOMETER_PORT=%s\n", goniometer.path().c_str());
        std::printf("Q58_DMX_PORT=%s\n", head_lab.adapter().path().c_str());
        std::printf("ready\n");
        // stdout to a pipe is block-buffered, so without this flush a script waiting for "ready"
        // would not see the lines.
        std::fflush(stdout);
        std::cerr << "virtual_lab: " << (moving_head ? "the moving head's beam" : "luminaire " + luminaire_name)
                  << " lights the spectrometer; stop with Ctrl+C\n";
        // Every 50 ms until a stop signal, the controller's received commands are taken and
        // discarded.
        emulator_cli::wait_for_stop(std::chrono::milliseconds(50), [&] { controller->take_received(); });
    } catch (const std::exception& e) {
        std::cerr << "virtual_lab: " << e.what() << "\n";
        // Setup or run failures exit 1, apart from the 2 used for bad arguments.
        return 1;
    }
    return 0;
}
