/*
 * Reads a pseudo-terminal's line settings through its master with TCGETS2, turning termios2 flags
 * into the baud, data bits, parity and stop bits kept in frame records.
 */
#include "line_settings.hpp"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace q58::emulator {

bool read_line_settings(int master_fd, LineSettings& out) {
    // On Linux the master reports the settings of the terminal's slave side.
    termios2 t{};
    if (::ioctl(master_fd, TCGETS2, &t) != 0) return false;
    // termios2 carries the numeric output speed, so a rate such as 250000 reads back as set.
    out.baud = static_cast<int>(t.c_ospeed);
    switch (t.c_cflag & CSIZE) {
        case CS5:
            out.data_bits = 5;
            break;
        case CS6:
            out.data_bits = 6;
            break;
        case CS7:
            out.data_bits = 7;
            break;
        // CS8, the only size left, maps to 8.
        default:
            out.data_bits = 8;
            break;
    }
    out.parity = (t.c_cflag & PARENB) != 0;
    out.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return true;
}

}  // namespace q58::emulator
