#pragma once
// The pseudo-terminal an emulator serves on in place of a USB serial port.
#include <string>

namespace q58::emulator {

struct PseudoTerminal {
    int master = -1;
    int slave = -1;  // the device end, for the program under test to open by `path`
    std::string path;
};

// A raw terminal pair, both ends closed on exec; `nonblocking`: reads on the master end return
// at once. Throws std::runtime_error when the system has none to give.
PseudoTerminal open_raw_pty(bool nonblocking);

}  // namespace q58::emulator
