#pragma once
// The byte link the spectrometer driver talks through: a serial port, the TCP connection to
// the device's Wi-Fi module, or a scripted link in tests.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace q58::device {

// A link failed: not open, the peer went away, the port refused an operation.
class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Link {
public:
    virtual ~Link() = default;
    // Sends all bytes; throws LinkError.
    virtual void write(std::string_view bytes) = 0;
    // The received bytes up to and including the next LF; when the read time-out passes first,
    // whatever arrived (a partial line, or empty).
    virtual std::string readline() = 0;
    // At most n received bytes; waits up to the read time-out for the first one.
    virtual std::string read(std::size_t n) = 0;
    // Received bytes not yet read.
    virtual std::size_t in_waiting() = 0;
    // Forgets received bytes not yet read.
    virtual void reset_input_buffer() = 0;
    virtual bool is_open() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    // What the link is connected to, for log lines.
    virtual std::string description() const = 0;

    // Line control of a serial port (a DMX512 line makes its break and changes its rate on the
    // open port). Links that are not serial lines refuse with LinkError.
    virtual void set_break(bool /*on*/) { throw LinkError(description() + ": no break control"); }
    virtual void set_baudrate(int /*baud*/) { throw LinkError(description() + ": no baud rate"); }
    // Waits until every written byte has left the port.
    virtual void drain() {}
};

}  // namespace q58::device
