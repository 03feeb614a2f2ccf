/*
 * Opens a raw pseudo-terminal pair: raw settings from cfmakeraw go to openpty, both ends are set
 * close-on-exec, the master is optionally non-blocking, and the device end's name becomes `path`.
 */
#include "pseudo_terminal.hpp"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace q58::emulator {

PseudoTerminal open_raw_pty(bool nonblocking) {
    PseudoTerminal p;
    char name[256] = {};
    termios t{};
    ::cfmakeraw(&t);
    if (::openpty(&p.master, &p.slave, name, &t, nullptr) != 0) {
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    ::fcntl(p.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(p.slave, F_SETFD, FD_CLOEXEC);
    // Adds O_NONBLOCK to the master's current status flags rather than replacing them.
    if (nonblocking) ::fcntl(p.master, F_SETFL, ::fcntl(p.master, F_GETFL) | O_NONBLOCK);
    p.path = name;
    return p;
}

}  // namespace q58::emulator
