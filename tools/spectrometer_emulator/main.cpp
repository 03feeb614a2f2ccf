// spectrometer_emulator: serves the emulated spectrometer on 127.0.0.1 and/or a pseudo-terminal
// until interrupted, or writes the sample calibration files of its virtual instrument.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "emulator.hpp"
#include "emulator_cli.hpp"
#include "emulator_server.hpp"
#include "sample_calibration.hpp"

namespace {

void usage() {
    std::cerr << "usage: spectrometer_emulator [--tcp [127.0.0.1:]PORT] [--pty] [--source A|led|daylight|dark]\n"
                 "                             [--noise SIGMA] [--serial TEXT30] [--erased-eeprom]\n"
                 "                             [--exposure-scale X] [--baud N] [--log]\n"
                 "                             [--fault-commands LETTERS] [--drop-after N] [--down-for MS]\n"
                 "                             [--stall-after N] [--late MS] [--late-replies N]\n"
                 "       spectrometer_emulator --write-calibration FOLDER\n";
}

// Makes a received line readable in the log. CR and LF become \r and \n, and other bytes below
// 0x20 become \xNN (0x01 gives \x01). Everything else passes unchanged, including bytes from 0x80
// up.
std::string printable(const std::string& line) {
    std::string out;
    for (const char c : line) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (static_cast<unsigned char>(c) < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", static_cast<unsigned char>(c));
            out += b;
        } else
            out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace q58::emulator;
    // Unset until --tcp is given. If neither --tcp nor --pty appears, it becomes 2323 below.
    std::optional<int> tcp_port;
    bool pty = false;
    bool log = false;
    std::string source = "A";
    double noise = 2.0;
    // Baud 0 leaves both servers unpaced.
    double baud = 0.0;
    EmulatorOptions options;
    Faults faults;
    // Accepts only text that stoi consumes entirely and that is 0 or more. "12ms" stops after 2 of
    // its 4 characters and "-1" is negative, so both are rejected. stoi's invalid_argument and
    // out_of_range both derive from logic_error.
    auto whole = [](const std::string& option, const std::string& text) {
        std::size_t used = 0;
        int v = -1;
        try {
            v = std::stoi(text, &used);
        } catch (const std::logic_error&) {
            used = 0;
        }
        if (used == 0 || used != text.size() || v < 0)
            throw std::invalid_argument(option + " needs a whole number of 0 or more");
        return v;
    };
    try {
        // Any exception while parsing ends in the catch below, with the message, the usage text
        // and exit code 2. That covers stoi, stod, source_by_name and the checks here.
        for (q58::emulator_cli::Options args(argc, argv); args.next();) {
            const std::string& a = args.name();
            if (a == "--tcp") {
                std::string v = args.value();
                const auto colon = v.rfind(':');
                if (colon != std::string::npos) {
                    if (v.substr(0, colon) != "127.0.0.1" && v.substr(0, colon) != "localhost") {
                        throw std::invalid_argument("the emulator listens on 127.0.0.1 only");
                    }
                    v = v.substr(colon + 1);
                }
                tcp_port = std::stoi(v);
            } else if (a == "--pty") {
                pty = true;
            } else if (a == "--source") {
                source = args.value();
                // Called only to reject an unknown name during parsing. The spectrum is looked up
                // again when the emulator is set up.
                source_by_name(source);
            } else if (a == "--noise") {
                noise = std::stod(args.value());
            } else if (a == "--serial") {
                options.serial_number = args.value();
            } else if (a == "--erased-eeprom") {
                options.erased_eeprom = true;
            } else if (a == "--exposure-scale") {
                options.exposure_scale = std::stod(args.value());
            } else if (a == "--baud") {
                baud = std::stod(args.value());
                // Written as a negation so that NaN, for which every comparison is false, is
                // rejected too.
                if (!(baud >= 0)) throw std::invalid_argument("--baud needs a speed of 0 or more");
            } else if (a == "--fault-commands") {
                faults.letters = args.value();
            } else if (a == "--drop-after") {
                faults.drop_after = whole(a, args.value());
            } else if (a == "--down-for") {
                faults.down_for = std::chrono::milliseconds(whole(a, args.value()));
            } else if (a == "--stall-after") {
                faults.pass = whole(a, args.value());
                faults.silent = -1;
            } else if (a == "--late") {
                faults.delay = std::chrono::milliseconds(whole(a, args.value()));
            } else if (a == "--late-replies") {
                faults.slow = whole(a, args.value());
            } else if (a == "--log") {
                log = true;
            } else if (a == "--write-calibration") {
                // Writes the files and exits at once. No server starts, and options after this one
                // are never read.
                write_sample_calibration(args.value(), options.instrument);
                return 0;
            } else {
                usage();
                return 2;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "spectrometer_emulator: " << e.what() << "\n";
        usage();
        return 2;
    }
    if (!tcp_port && !pty) tcp_port = 2323;
    // With --log, each line handed to on_line is printed to stderr after an rx prefix, with
    // control bytes made visible.
    if (log) options.on_line = [](const std::string& line) { std::cerr << "rx " << printable(line) << "\n"; };
    q58::emulator_cli::stop_on_signals();  // before any thread starts
    // Both servers are given this same emulator object.
    auto emulator = std::make_shared<SpectrometerEmulator>(options);
    emulator->set_source(source_by_name(source));
    emulator->set_noise(noise);
    emulator->set_faults(faults);

    std::unique_ptr<TcpServer> tcp;
    std::unique_ptr<PtyServer> terminal;
    // A server that fails to start ends the program with exit code 1, distinct from the 2 of usage
    // errors. A TCP server already built is destroyed as main returns.
    try {
        if (tcp_port) {
            tcp = std::make_unique<TcpServer>(emulator, *tcp_port, baud);
            q58::emulator_cli::announce("tcp", "127.0.0.1:" + std::to_string(tcp->port()));
        }
        if (pty) {
            terminal = std::make_unique<PtyServer>(emulator, baud);
            q58::emulator_cli::announce("pty", terminal->path());
        }
    } catch (const std::exception& e) {
        std::cerr << "spectrometer_emulator: " << e.what() << "\n";
        return 1;
    }
    // Blocks here. The servers stay up until main returns and destroys them.
    q58::emulator_cli::wait_for_stop(std::chrono::milliseconds(100));
    return 0;
}
