#pragma once
// The line settings a driver gave the far side of a pseudo-terminal, read from its master.

namespace q58::emulator {

struct LineSettings {
    int baud = 0;
    int data_bits = 0;
    bool parity = false;
    int stop_bits = 0;
};

// false when the terminal does not answer.
bool read_line_settings(int master_fd, LineSettings& out);

}  // namespace q58::emulator
