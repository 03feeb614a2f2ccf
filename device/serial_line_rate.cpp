/*
 * Sets any baud rate through termios2: clears the standard rate bits for output and input, marks
 * both BOTHER, then writes the rate into c_ispeed and c_ospeed.
 */
#include "device/serial_line_rate.hpp"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace q58::device {

bool set_terminal_baud(int fd, int baud) {
    if (baud <= 0) return false;
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~CBAUD;
    t.c_cflag |= BOTHER;
    t.c_cflag &= ~(CBAUD << IBSHIFT);
    t.c_cflag |= BOTHER << IBSHIFT;
    t.c_ispeed = static_cast<speed_t>(baud);
    t.c_ospeed = static_cast<speed_t>(baud);
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace q58::device
