#pragma once
// Any baud rate on a terminal device (250000 for DMX512 has no B-constant), set through the
// kernel's termios2 interface, which <termios.h> cannot be combined with in one file.

namespace q58::device {

// Sets input and output rate of the open terminal `fd`; returns false when the kernel refuses.
bool set_terminal_baud(int fd, int baud);

}  // namespace q58::device
