/*
 * Connects the program to serial ports and lists the ones the machine has. SerialPortEnumerator
 * builds PortInfo entries from libserialport, and is_spectrometer_entry picks the spectrometer out
 * of them. SerialLink::open picks one of two Backend implementations: the libserialport one when
 * the library knows the device name, and the termios one for anything else. The SerialLink methods
 * then send every operation through that backend. pending_ holds bytes that were read but not yet
 * handed out, so read, readline, in_waiting and reset_input_buffer all have to take it into
 * account. Every operation except open and close throws LinkError until open has succeeded.
 */
#include "device/serial_link.hpp"

#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "device/serial_line_rate.hpp"

namespace q58::device {

// All four conditions must hold: an entry with the right ids but no USB serial number, or a serial
// number of any other length, is rejected.
bool is_spectrometer_entry(const PortInfo& port) {
    return port.vid == kSpectrometerVid && port.pid == kSpectrometerPid && port.serial_number.has_value() &&
           port.serial_number->size() == kSpectrometerSerialLength;
}

// Returns an empty list if libserialport cannot enumerate. Ports that are not USB keep vid and pid
// at 0 and have no serial number, so is_spectrometer_entry never matches them.
std::vector<PortInfo> SerialPortEnumerator::comports() {
    std::vector<PortInfo> out;
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) return out;
    for (sp_port** p = ports; *p != nullptr; ++p) {
        PortInfo info;
        const char* name = sp_get_port_name(*p);
        // A port without a name becomes an empty device string rather than a null pointer.
        info.device = name ? name : "";
        if (const char* d = sp_get_port_description(*p)) info.description = d;
        if (sp_get_port_transport(*p) == SP_TRANSPORT_USB) {
            int vid = 0, pid = 0;
            if (sp_get_port_usb_vid_pid(*p, &vid, &pid) == SP_OK) {
                info.vid = vid;
                info.pid = pid;
            }
            if (const char* s = sp_get_port_usb_serial(*p)) info.serial_number = std::string(s);
            if (const char* m = sp_get_port_usb_manufacturer(*p)) info.manufacturer = m;
        }
        out.push_back(std::move(info));
    }
    // The list is freed only after every name and string has been copied into a std::string.
    sp_free_port_list(ports);
    return out;
}

// The interface both backends implement. write_all and read_some take their timeouts in
// milliseconds, and every failure is reported as LinkError.
class SerialLink::Backend {
public:
    virtual ~Backend() = default;
    // Reads what arrives within timeout_ms (at least one byte when any arrives), at most n.
    virtual std::string read_some(std::size_t n, int timeout_ms) = 0;
    virtual void write_all(std::string_view bytes, int timeout_ms) = 0;
    virtual std::size_t waiting() = 0;
    virtual void flush_input() = 0;
    virtual void set_break(bool on) = 0;
    virtual void set_baudrate(int baud) = 0;
    virtual void drain() = 0;
};

namespace {

// Joins the caller's context with libserialport's last error text, and falls back to a generic
// text when none is available. The library's message buffer is released before the function
// returns.
std::string sp_error_text(const std::string& what) {
    char* msg = sp_last_error_message();
    std::string text = what + ": " + (msg ? msg : "serial port error");
    if (msg) sp_free_error_message(msg);
    return text;
}

// Turns a baud rate into a termios speed constant. Any rate not in the list falls back to B460800,
// so for example 57600 first opens at 460800.
speed_t termios_speed(int baud) {
    switch (baud) {
        case 9600:
            return B9600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return B460800;
    }
}

}  // namespace

class SerialLink::LibSerialPortBackend : public SerialLink::Backend {
public:
    // Takes ownership of port. On either failure path the port is freed, after closing it if it
    // had been opened, before LinkError is thrown, so the caller must not free it again.
    LibSerialPortBackend(sp_port* port, const SerialSettings& s) : port_(port) {
        if (sp_open(port_, SP_MODE_READ_WRITE) != SP_OK) {
            const std::string err = sp_error_text("cannot open " + std::string(sp_get_port_name(port_)));
            sp_free_port(port_);
            throw LinkError(err);
        }
        // The line is fixed at 8 data bits, no parity and no flow control; only the baud rate and
        // stop bits come from the settings.
        if (sp_set_baudrate(port_, s.baudrate) != SP_OK || sp_set_bits(port_, 8) != SP_OK ||
            sp_set_parity(port_, SP_PARITY_NONE) != SP_OK || sp_set_stopbits(port_, s.stop_bits) != SP_OK ||
            sp_set_flowcontrol(port_, SP_FLOWCONTROL_NONE) != SP_OK) {
            const std::string err = sp_error_text("cannot configure " + std::string(sp_get_port_name(port_)));
            sp_close(port_);
            sp_free_port(port_);
            throw LinkError(err);
        }
    }
    ~LibSerialPortBackend() override {
        sp_close(port_);
        sp_free_port(port_);
    }
    std::string read_some(std::size_t n, int timeout_ms) override {
        std::string buf(n, '\0');
        // Returns as soon as at least one byte is available, up to n bytes, or returns nothing
        // once timeout_ms runs out. A timeout is not an error: it gives an empty string.
        const int got = sp_blocking_read_next(port_, buf.data(), n, static_cast<unsigned>(timeout_ms));
        if (got < 0) throw LinkError(sp_error_text("read failed"));
        buf.resize(static_cast<std::size_t>(got));
        return buf;
    }
    void write_all(std::string_view bytes, int timeout_ms) override {
        const int put = sp_blocking_write(port_, bytes.data(), bytes.size(), static_cast<unsigned>(timeout_ms));
        if (put < 0) throw LinkError(sp_error_text("write failed"));
        // A partial write within the timeout counts as a failure, even though some bytes may
        // already have gone out.
        if (static_cast<std::size_t>(put) != bytes.size()) throw LinkError("Write timeout");
    }
    std::size_t waiting() override {
        const int n = sp_input_waiting(port_);
        if (n < 0) throw LinkError(sp_error_text("input query failed"));
        return static_cast<std::size_t>(n);
    }
    void flush_input() override { sp_flush(port_, SP_BUF_INPUT); }
    void set_break(bool on) override {
        if ((on ? sp_start_break(port_) : sp_end_break(port_)) != SP_OK) throw LinkError(sp_error_text("break failed"));
    }
    void set_baudrate(int baud) override {
        if (sp_set_baudrate(port_, baud) != SP_OK) throw LinkError(sp_error_text("baud rate refused"));
    }
    void drain() override {
        if (sp_drain(port_) != SP_OK) throw LinkError(sp_error_text("drain failed"));
    }

private:
    sp_port* port_;
};

class SerialLink::TermiosBackend : public SerialLink::Backend {
public:
    TermiosBackend(const std::string& device, const SerialSettings& s) {
        // Opened non-blocking, so read and write must wait with poll instead of blocking. O_NOCTTY
        // keeps the device from becoming the process's controlling terminal.
        fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) throw LinkError("cannot open " + device + ": " + std::strerror(errno));
        termios t{};
        // tcgetattr fails on anything that is not a terminal, and that check is what rejects
        // ordinary files.
        if (::tcgetattr(fd_, &t) != 0) {
            ::close(fd_);
            throw LinkError("not a serial port: " + device);
        }
        ::cfmakeraw(&t);
        // Clears the stop-bit, parity and hardware-flow flags that cfmakeraw leaves alone, and
        // then sets 8 data bits. CLOCAL makes the modem control lines irrelevant.
        t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
        t.c_cflag |= CS8 | CLOCAL | CREAD;
        if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
        ::cfsetispeed(&t, termios_speed(s.baudrate));
        ::cfsetospeed(&t, termios_speed(s.baudrate));
        ::tcsetattr(fd_, TCSANOW, &t);
        // Applies the requested rate through set_terminal_baud after the standard speed constant,
        // which matters for rates that termios_speed maps to B460800.
        set_terminal_baud(fd_, s.baudrate);
    }
    ~TermiosBackend() override { ::close(fd_); }
    std::string read_some(std::size_t n, int timeout_ms) override {
        pollfd p{fd_, POLLIN, 0};
        // A signal interrupting poll, or poll timing out, both return an empty string just as a
        // read timeout does.
        const int r = ::poll(&p, 1, timeout_ms);
        if (r < 0 && errno != EINTR) throw LinkError(std::string("read failed: ") + std::strerror(errno));
        if (r <= 0) return {};
        std::string buf(n, '\0');
        const ssize_t got = ::read(fd_, buf.data(), n);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) return {};
            throw LinkError(std::string("read failed: ") + std::strerror(errno));
        }
        // On a terminal device, a read that returns 0 after poll reported input means the other
        // end went away.
        if (got == 0) throw LinkError("device disconnected");
        buf.resize(static_cast<std::size_t>(got));
        return buf;
    }
    void write_all(std::string_view bytes, int timeout_ms) override {
        std::size_t sent = 0;
        // The deadline covers the whole buffer, not each write call. Each pass that makes no
        // progress waits at most 10 ms for the descriptor to become writable, then tries again.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (sent < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                throw LinkError(std::string("write failed: ") + std::strerror(errno));
            }
            if (std::chrono::steady_clock::now() >= deadline) throw LinkError("Write timeout");
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }
    std::size_t waiting() override {
        int n = 0;
        if (::ioctl(fd_, FIONREAD, &n) != 0)
            throw LinkError(std::string("input query failed: ") + std::strerror(errno));
        return static_cast<std::size_t>(n);
    }
    void flush_input() override { ::tcflush(fd_, TCIFLUSH); }
    // A pseudo-terminal accepts the break request but has no line to hold low.
    void set_break(bool on) override {
        if (::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) != 0)
            throw LinkError(std::string("break failed: ") + std::strerror(errno));
    }
    void set_baudrate(int baud) override {
        if (!set_terminal_baud(fd_, baud)) throw LinkError("baud rate " + std::to_string(baud) + " refused");
    }
    void drain() override {
        if (::tcdrain(fd_) != 0) throw LinkError(std::string("drain failed: ") + std::strerror(errno));
    }

private:
    int fd_ = -1;
};

// Only stores the name and settings; nothing is opened until open is called.
SerialLink::SerialLink(std::string device, SerialSettings settings) : device_(std::move(device)), settings_(settings) {}

SerialLink::~SerialLink() = default;

bool SerialLink::is_open() const { return backend_ != nullptr; }

void SerialLink::open() {
    // Calling open again while a backend exists does nothing, so the settings are not reapplied.
    if (backend_) return;
    sp_port* port = nullptr;
    // A name libserialport can look up uses that library. Any other name, such as a
    // pseudo-terminal path, goes to termios. If either constructor throws, backend_ stays null.
    if (sp_get_port_by_name(device_.c_str(), &port) == SP_OK) {
        backend_ = std::make_unique<LibSerialPortBackend>(port, settings_);
    } else {
        backend_ = std::make_unique<TermiosBackend>(device_, settings_);
    }
    // Bytes held from an earlier session must not show up as replies on the new one.
    pending_.clear();
}

void SerialLink::close() {
    backend_.reset();
    pending_.clear();
}

void SerialLink::write(std::string_view bytes) {
    if (!backend_) throw LinkError("Port not open: " + device_);
    // write_timeout is in seconds and becomes milliseconds: 1.0 gives 1000 ms.
    backend_->write_all(bytes, static_cast<int>(settings_.write_timeout * 1000));
}

std::string SerialLink::read(std::size_t n) {
    if (!backend_) throw LinkError("Port not open: " + device_);
    if (n == 0) return {};
    // With nothing held, this waits up to read_timeout for the first bytes and may return fewer
    // than n.
    if (pending_.empty()) {
        pending_ = backend_->read_some(n, static_cast<int>(settings_.read_timeout * 1000));
    } else if (pending_.size() < n) {
        // Bytes held from an earlier line come first; what the port already has follows them
        // without waiting, so that reading all waiting bytes really empties the input.
        const std::size_t waiting = backend_->waiting();
        // Takes only what is already waiting, capped by what is still needed. For example, if n is
        // 10 and 4 bytes are held with 20 waiting, 6 more are read.
        if (waiting > 0) pending_ += backend_->read_some(std::min(n - pending_.size(), waiting), 1);
    }
    // If pending_ already holds at least n bytes, the port is not touched at all and exactly n are
    // returned.
    const std::size_t take = std::min(n, pending_.size());
    std::string out = pending_.substr(0, take);
    pending_.erase(0, take);
    return out;
}

// Returns one line including its '\n'. The deadline covers the whole call. If it passes, whatever
// has arrived is returned without a line end, possibly an empty string. For example, with "ab\ncd"
// held, this returns "ab\n" and keeps "cd".
std::string SerialLink::readline() {
    if (!backend_) throw LinkError("Port not open: " + device_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(settings_.read_timeout);
    for (;;) {
        const auto lf = pending_.find('\n');
        if (lf != std::string::npos) {
            std::string line = pending_.substr(0, lf + 1);
            pending_.erase(0, lf + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Bytes after the first line end stay in pending_ for the next read or readline.
        pending_ += backend_->read_some(4096, static_cast<int>(left.count()));
    }
    std::string rest;
    rest.swap(pending_);
    return rest;
}

void SerialLink::set_break(bool on) {
    if (!backend_) throw LinkError("Port not open: " + device_);
    backend_->set_break(on);
}

void SerialLink::set_baudrate(int baud) {
    if (!backend_) throw LinkError("Port not open: " + device_);
    backend_->set_baudrate(baud);
    // The rate is recorded only after the backend accepts it, so a later open uses the last
    // accepted rate.
    settings_.baudrate = baud;
}

void SerialLink::drain() {
    if (!backend_) throw LinkError("Port not open: " + device_);
    backend_->drain();
}

std::size_t SerialLink::in_waiting() {
    if (!backend_) throw LinkError("Port not open: " + device_);
    // Counts held bytes as well as the ones in the port, so a caller that reads this many gets
    // everything.
    return pending_.size() + backend_->waiting();
}

void SerialLink::reset_input_buffer() {
    if (!backend_) throw LinkError("Port not open: " + device_);
    pending_.clear();
    // Both the held bytes and the driver's input queue are dropped, so no stale reply survives.
    backend_->flush_input();
}

// Uses the default SerialSettings: 460800 baud, one stop bit, 2 s read and 1 s write timeouts.
std::shared_ptr<Link> open_serial_link(const PortInfo& port) { return std::make_shared<SerialLink>(port.device); }

}  // namespace q58::device
