// goniometer_emulator: serves the emulated goniometer motion controller on a pseudo-terminal
// until interrupted. The program reaches it through Q58_GONIOMETER_PORT=<the printed path>, or
// through the stable name given with --link. Commands on standard input play a failing
// controller by hand (see usage).
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "controller.hpp"
#include "emulator_cli.hpp"
#include "transports.hpp"

namespace {

using namespace q58::goniometer_emulator;

// Printed both for --help (exit 0) and for an unknown option or a bad value (exit 2).
void usage() {
    std::cerr << "usage: goniometer_emulator [--drift DEG_PER_DEG] [--homing-never-ends] [--z-beyond-limit]\n"
                 "                           [--slow MS] [--run-together] [--empty-lines] [--log] [--link PATH]\n"
                 "commands on standard input, one a line:\n"
                 "  press [additional] | release      a safety button pressed and held (latches), let go\n"
                 "  alarm gamma|z|c                   a motor's safety alarm (latches)\n"
                 "  unplug | replug                   the USB bridge pulled out or put back\n"
                 "  silence on|off                    queries answered or not\n"
                 "  silence gamma on|off              γ's position queries (P1, P10) answered or not\n"
                 "  malformed on|off                  reply values that are no numbers\n"
                 "  stuck gamma|z|c on|off            an axis that does not move\n";
}

// Lines typed on standard input, read by a thread of their own. The thread is left blocked in
// its read when the emulator ends, so what it fills is shared with it, not owned by `main`.
class CommandInput {
public:
    // The thread captures its own `shared_ptr` to `Typed`, so the mutex and deque outlive this
    // object if `main` returns while `getline` is still blocked. At end of input the loop ends and
    // the thread exits.
    CommandInput() : typed_(std::make_shared<Typed>()) {
        std::thread([typed = typed_] {
            std::string line;
            while (std::getline(std::cin, line)) {
                std::lock_guard lock(typed->m);
                typed->lines.push_back(line);
            }
        }).detach();
    }
    // Never blocks: it returns nullopt when nothing has been typed, so the caller drains every
    // pending line and returns.
    std::optional<std::string> next() {
        std::lock_guard lock(typed_->m);
        if (typed_->lines.empty()) return std::nullopt;
        std::string l = std::move(typed_->lines.front());
        typed_->lines.pop_front();
        return l;
    }

private:
    struct Typed {
        std::mutex m;
        std::deque<std::string> lines;
    };
    std::shared_ptr<Typed> typed_;
};

// Takes the axis word, a one-letter form, or the motor letter (M, N, L); any other word is
// nullopt, which `carry_out` treats as not understood.
std::optional<Axis> axis_named(const std::string& name) {
    if (name == "gamma" || name == "y" || name == "M") return Axis::gamma;
    if (name == "z" || name == "Z" || name == "N") return Axis::z;
    if (name == "c" || name == "C" || name == "L") return Axis::c;
    return std::nullopt;
}

// Only the exact words count; anything else, including an empty word, is nullopt.
std::optional<bool> on_off(const std::string& word) {
    if (word == "on") return true;
    if (word == "off") return false;
    return std::nullopt;
}

// Points `link` at `target`, replacing what was there in one step.
void point_link(const std::filesystem::path& link, const std::string& target) {
    // An empty path means --link was not given.
    if (link.empty()) return;
    std::filesystem::path temporary = link;
    // The process id keeps separate emulator processes from using the same temporary path.
    temporary += ".new" + std::to_string(::getpid());
    std::error_code ec;
    // A leftover temporary would make `create_symlink` fail, so it is removed first; errors are
    // ignored here.
    std::filesystem::remove(temporary, ec);
    std::filesystem::create_symlink(target, temporary, ec);
    // `rename` replaces the existing link in one step, so a reader never finds the link missing;
    // failures are reported but do not stop the emulator.
    if (!ec) std::filesystem::rename(temporary, link, ec);
    if (ec) std::cerr << "cannot point " << link.string() << " at " << target << ": " << ec.message() << "\n";
}

// Carries out one command; false when it is not understood.
bool carry_out(const std::string& line, GoniometerController& controller, ControllerPty& pty,
               const std::filesystem::path& link) {
    // Splits on whitespace: "stuck z on" gives command "stuck", a "z", b "on". Missing words stay
    // empty, and words after the third are ignored.
    std::istringstream words(line);
    std::string command, a, b;
    words >> command >> a >> b;
    // A blank line counts as understood, so `main` answers it with "ok".
    if (command.empty()) return true;
    if (command == "press" && (a.empty() || a == "additional")) {
        // Always a held button: the latch cannot be released until "release" is typed.
        controller.hold_safety(a == "additional");
    } else if (command == "release" && a.empty()) {
        controller.release_safety();
    } else if (command == "alarm" && axis_named(a)) {
        controller.safety_alarm(*axis_named(a));
    } else if (command == "unplug" && a.empty()) {
        pty.unplug();
    } else if (command == "replug" && a.empty()) {
        pty.replug();
        // The new terminal has a new path, so the link is repointed and the path printed again.
        point_link(link, pty.path());
        std::cout << "pty " << pty.path() << std::endl;
    } else if (command == "silence" && a == "gamma" && on_off(b)) {
        // Read, change one field, write back: the other faults, including those set on the command
        // line, stay as they were.
        ControllerFaults f = controller.faults();
        f.silent_gamma = *on_off(b);
        controller.set_faults(f);
    } else if ((command == "silence" || command == "malformed") && on_off(a)) {
        ControllerFaults f = controller.faults();
        (command == "silence" ? f.silent : f.malformed_values) = *on_off(a);
        controller.set_faults(f);
    } else if (command == "stuck" && axis_named(a) && on_off(b)) {
        ControllerFaults f = controller.faults();
        f.stuck[static_cast<std::size_t>(*axis_named(a))] = *on_off(b);
        controller.set_faults(f);
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ControllerFaults faults;
    bool log = false;
    std::filesystem::path link;
    try {
        // Any option not listed, --help included, ends the program after `usage`.
        for (q58::emulator_cli::Options args(argc, argv); args.next();) {
            const std::string& a = args.name();
            if (a == "--pty") {
                // the only transport; accepted for symmetry with the spectrometer's emulator
            } else if (a == "--drift") {
                // `stod` and `stoi` throw on a value that is not a number; the handler below
                // prints it with the usage and exits with 2.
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
            } else if (a == "--link") {
                link = args.value();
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
    // The controller is shared with the terminal's thread, which feeds it and drains its output;
    // `main` only changes faults and reads the received lines.
    auto controller = std::make_shared<GoniometerController>();
    controller->set_faults(faults);
    ControllerPty pty(controller);
    point_link(link, pty.path());
    q58::emulator_cli::announce("pty", pty.path());

    CommandInput input;
    q58::emulator_cli::wait_for_stop(std::chrono::milliseconds(50), [&] {
        while (const auto line = input.next()) {
            if (carry_out(*line, *controller, pty, link)) {
                std::cout << "ok " << *line << std::endl;
            } else {
                std::cout << "unknown command: " << *line << std::endl;
            }
        }
        // `take_received` forgets the lines, so calling it on every pass keeps the record from
        // growing even without --log.
        const auto lines = controller->take_received();
        if (log) {
            for (const auto& l : lines) std::cerr << "< " << l << "\n";
        }
    });
    // Only the link is removed here; the terminal closes when `pty` is destroyed on return.
    if (!link.empty()) {
        std::error_code ec;
        std::filesystem::remove(link, ec);
    }
    return 0;
}
