/*
 * Talks to the spectrometer as a USB serial device through a UsbBackend. open picks a device by
 * vendor, product and optional serial number, claims the control and data interfaces, and sets the
 * line rate and control lines. write_transaction sends a command, reads the reply line whose first
 * letter matches it, and holds that line for the calling thread; readline and read hand out held
 * data before reading the device. A missed reply makes the next write drain stale input first.
 * control_mutex_ serialises open and close, transaction_mutex_ guards buffers and transfers, and
 * handle_mutex_ guards only the handle pointer.
 */
#include "device/mac_usb_serial.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace q58::device {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// A drain ends after 50 ms with no bytes, or after 500 ms in all. Reads run in slices of at most
// 100 ms so that a closed handle is noticed soon.
constexpr double kDrainQuiet = 0.05;
constexpr double kDrainMax = 0.5;
constexpr unsigned kSliceMs = 100;

Clock::duration seconds(double s) {
    return duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// A prefix of 0 accepts any line; otherwise the first byte is compared without regard to case.
bool starts_with_prefix(std::string_view line, char prefix) {
    if (prefix == 0) return true;
    return !line.empty() && std::tolower(static_cast<unsigned char>(line.front())) ==
                                std::tolower(static_cast<unsigned char>(prefix));
}

}  // namespace

// Masks to 16 bits and prints four upper-case hex digits, so 0x1A86 gives "1A86" and -1 gives
// "FFFF".
std::string usb_id_hex(int id) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(id) & 0xFFFFu);
    return buf;
}

std::string usb_port_name(int vid, int pid) { return "USB:" + usb_id_hex(vid) + ":" + usb_id_hex(pid); }

// A serial comes only from a name with four colon-separated fields: everything after the third
// colon. "USB:1A86:7523:AB12" gives "AB12"; "USB:1A86:7523" or an empty last field gives nullopt.
std::optional<std::string> requested_serial_from_port(const std::string& port) {
    if (port.rfind("USB:", 0) != 0) return std::nullopt;
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        pos = port.find(':', pos);
        if (pos == std::string::npos) return std::nullopt;  // fewer than four fields
        ++pos;
    }
    std::string serial = port.substr(pos);
    if (serial.empty()) return std::nullopt;
    return serial;
}

// The first non-blank character decides. If it is one of the listed letters in either case, the
// reply must start with its lower-case form, so " Q1" expects 'q'. Any other command, or a blank
// one, gives 0 and accepts any line.
char expected_reply_prefix(std::string_view command) {
    const auto start = command.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string_view::npos) return 0;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(command[start])));
    static constexpr std::string_view kLetters = "INGHQXTOK";
    if (kLetters.find(c) == std::string_view::npos) return 0;
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::vector<USBDeviceInfo> get_spectrometer_devices(int vid, int pid,
                                                    std::shared_ptr<UsbBackend> backend) {
    if (!backend) backend = get_libusb_backend();
    return backend->devices(vid, pid);
}

MacUSBSerial::MacUSBSerial(MacUSBSerialSettings settings, std::shared_ptr<UsbBackend> backend,
                           std::shared_ptr<Clock> clock)
    : settings_(std::move(settings)),
      backend_(std::move(backend)),
      clock_(clock ? std::move(clock) : steady_clock()) {
    // A response time-out below 50 ms is raised to it. writeTimeout, when set, overrides
    // write_timeout, and the USB line rate falls back to baudrate.
    settings_.response_timeout = std::max(0.05, settings_.response_timeout);
    if (settings_.writeTimeout) settings_.write_timeout = settings_.writeTimeout;
    if (!settings_.usb_line_baudrate) settings_.usb_line_baudrate = settings_.baudrate;
    port_ = settings_.port.empty() ? usb_port_name(settings_.vid, settings_.pid) : settings_.port;
    requested_serial_ = settings_.serial_number;
    // An explicit serial number wins over one named in the port, and an empty one means any
    // matching device. The constructor opens, so it throws whatever open throws.
    if (!requested_serial_) requested_serial_ = requested_serial_from_port(port_);
    if (requested_serial_ && requested_serial_->empty()) requested_serial_.reset();
    open();
}

MacUSBSerial::~MacUSBSerial() {
    try {
        close();
    } catch (...) {
    }
}

bool MacUSBSerial::is_open() const {
    std::lock_guard lock(handle_mutex_);
    return handle_ != nullptr;
}

// Returns a shared copy, so a transfer in progress keeps the device alive even when close swaps
// the member out meanwhile.
std::shared_ptr<UsbHandle> MacUSBSerial::handle_or_throw() const {
    std::lock_guard lock(handle_mutex_);
    if (!handle_) throw MacUSBSerialException(kUsbNotOpenText);
    return handle_;
}

void MacUSBSerial::require_open_locked() const { handle_or_throw(); }

void MacUSBSerial::open() {
    std::lock_guard control(control_mutex_);
    if (is_open()) return;
    if (!backend_) backend_ = get_libusb_backend();

    // Selection: nothing is taken yet, so its failures go out unchanged.
    const auto found = backend_->devices(settings_.vid, settings_.pid);
    if (found.empty())
        throw MacUSBSerialNotFound("Nie znaleziono spektrometru VID=" + usb_id_hex(settings_.vid) +
                                   ", PID=" + usb_id_hex(settings_.pid));
    // Without a requested serial the first listed device is opened; otherwise its index in
    // devices()'s list is what the backend's open receives.
    std::size_t position = 0;
    if (requested_serial_) {
        const auto it = std::find_if(found.begin(), found.end(), [&](const USBDeviceInfo& d) {
            return d.serial_number == *requested_serial_;
        });
        if (it == found.end())
            throw MacUSBSerialNotFound("Nie znaleziono spektrometru o numerze seryjnym '" +
                                       *requested_serial_ + "'");
        position = static_cast<std::size_t>(it - found.begin());
    }

    std::shared_ptr<UsbHandle> handle;
    try {
        handle = backend_->open(settings_.vid, settings_.pid, position);
    } catch (const MacUSBSerialException&) {
        throw;
    } catch (const std::exception& e) {
        throw MacUSBSerialException(std::string("Nie udało się otworzyć USB: ") + e.what());
    }

    // Buffers and the resync flag are reset under the transaction lock before the handle is
    // published, so no transaction sees state from an earlier connection.
    std::lock_guard tx(transaction_mutex_);
    claimed_.clear();
    detached_.clear();
    rx_buffer_.clear();
    pending_by_thread_.clear();
    unsolicited_buffer_.clear();
    needs_resync_ = false;
    {
        // The handle is published before the interfaces are claimed, so that close_locked on the
        // failure path undoes what claimed_ and detached_ record.
        std::lock_guard lock(handle_mutex_);
        handle_ = handle;
    }
    try {
        handle->set_configuration(1);  // refused when already configured: harmless
        for (int iface : {CONTROL_INTERFACE, DATA_INTERFACE}) {
            // A kernel driver is recorded for re-attaching only when it was active and the detach
            // succeeded.
            if (handle->kernel_driver_active(iface) == 1 && handle->detach_kernel_driver(iface) == 0)
                detached_.push_back(iface);
            if (const int rc = handle->claim_interface(iface); rc != 0)
                throw MacUSBSerialException("Nie udało się otworzyć USB: " +
                                            backend_->error_text(rc));
            claimed_.push_back(iface);
        }
        serial_number_ = handle->serial_number();
        manufacturer_ = handle->manufacturer();
        product_ = handle->product();

        // The rate goes out as four little-endian bytes: 115200 (0x1C200) gives 00 C2 01 00.
        const auto rate = static_cast<std::uint32_t>(*settings_.usb_line_baudrate);
        std::string coding;
        for (int shift = 0; shift < 32; shift += 8)
            coding.push_back(static_cast<char>((rate >> shift) & 0xFF));
        coding += std::string{'\0', '\0', '\x08'};  // one stop bit, no parity, 8 data bits
        if (const int rc = handle->control_out(0x21, 0x20, 0, CONTROL_INTERFACE, coding, 1000);
            rc < 0)
            throw MacUSBSerialException("Nie udało się otworzyć USB: " + backend_->error_text(rc));
        const std::uint16_t lines = (settings_.dtr ? 1 : 0) | (settings_.rts ? 2 : 0);
        if (const int rc = handle->control_out(0x21, 0x22, lines, CONTROL_INTERFACE, {}, 1000);
            rc < 0)
            throw MacUSBSerialException("Nie udało się otworzyć USB: " + backend_->error_text(rc));
        clock_->sleep_for(milliseconds(50));
    } catch (const MacUSBSerialException&) {
        close_locked();
        throw;
    } catch (const std::exception& e) {
        close_locked();
        throw MacUSBSerialException(std::string("Nie udało się otworzyć USB: ") + e.what());
    }
}

void MacUSBSerial::close() {
    std::lock_guard control(control_mutex_);
    close_locked();
}

void MacUSBSerial::close_locked() {
    std::shared_ptr<UsbHandle> handle;
    {
        // Forget the device first: a transaction on another thread finds it gone at its next
        // transfer (at most one 100 ms slice) and gives the lock up.
        std::lock_guard lock(handle_mutex_);
        handle.swap(handle_);
    }
    // Buffers are cleared even when no handle was open. Interfaces are released and kernel drivers
    // re-attached in reverse order; errors are ignored so that every step is tried.
    std::lock_guard tx(transaction_mutex_);
    pending_by_thread_.clear();
    unsolicited_buffer_.clear();
    rx_buffer_.clear();
    if (!handle) return;
    for (auto it = claimed_.rbegin(); it != claimed_.rend(); ++it) {
        try {
            handle->release_interface(*it);
        } catch (...) {
        }
    }
    for (auto it = detached_.rbegin(); it != detached_.rend(); ++it) {
        try {
            handle->attach_kernel_driver(*it);
        } catch (...) {
        }
    }
    claimed_.clear();
    detached_.clear();
    // The handle's own destructor frees its libusb resources.
}

// A time-out is not an error here; it becomes an empty result so that callers keep polling. Any
// other failure is reported as a disconnection.
UsbTransfer MacUSBSerial::bulk_in_locked(unsigned timeout_ms) {
    auto handle = handle_or_throw();
    UsbTransfer t = handle->bulk_in(ENDPOINT_IN, READ_PACKET_SIZE, std::max(1u, timeout_ms));
    if (t.code == kUsbErrorTimeout) return UsbTransfer{0, std::move(t.bytes), 0};
    if (!t.ok())
        throw MacUSBSerialDisconnected("Błąd odczytu USB: " + backend_->error_text(t.code));
    return t;
}

// Complete lines already in rx_buffer_ are scanned first, and those not starting with the prefix
// go to the unsolicited buffer. The deadline is at least 10 ms. At the deadline a leftover partial
// line is returned if it matches and is otherwise kept as unsolicited; an empty result means
// nothing came.
std::string MacUSBSerial::read_line_from_usb_locked(double timeout_s, char prefix) {
    const auto deadline = clock_->now() + seconds(std::max(0.01, timeout_s));
    for (;;) {
        for (auto lf = rx_buffer_.find('\n'); lf != std::string::npos;
             lf = rx_buffer_.find('\n')) {
            std::string line = rx_buffer_.substr(0, lf + 1);
            rx_buffer_.erase(0, lf + 1);
            if (starts_with_prefix(line, prefix)) return line;
            unsolicited_buffer_ += line;
        }
        const auto now = clock_->now();
        if (now >= deadline) {
            if (!rx_buffer_.empty()) {
                std::string partial;
                partial.swap(rx_buffer_);
                if (starts_with_prefix(partial, prefix)) return partial;
                unsolicited_buffer_ += partial;
            }
            return {};
        }
        const auto left_ms = duration_cast<milliseconds>(deadline - now).count();
        const auto slice = static_cast<unsigned>(std::clamp<long long>(left_ms, 1, kSliceMs));
        rx_buffer_ += bulk_in_locked(slice).bytes;
    }
}

// Discards rx_buffer_ and whatever the device sends until it has been quiet for 50 ms, for at most
// 500 ms.
void MacUSBSerial::drain_until_quiet_locked() {
    rx_buffer_.clear();
    const auto start = clock_->now();
    auto last = start;
    for (;;) {
        const auto now = clock_->now();
        if (now - last >= seconds(kDrainQuiet) || now - start >= seconds(kDrainMax)) return;
        if (!bulk_in_locked(10).bytes.empty()) last = clock_->now();
    }
}

// The calling thread's held reply comes first, then unsolicited lines. With n, only the first n
// bytes are taken and the rest stays; an emptied entry is removed.
std::string MacUSBSerial::take_held_locked(std::optional<std::size_t> n) {
    auto take = [&](std::string& from) {
        if (!n || *n >= from.size()) return std::exchange(from, std::string{});
        std::string out = from.substr(0, *n);
        from.erase(0, *n);
        return out;
    };
    const auto it = pending_by_thread_.find(std::this_thread::get_id());
    if (it != pending_by_thread_.end() && !it->second.empty()) {
        std::string out = take(it->second);
        if (it->second.empty()) pending_by_thread_.erase(it);
        return out;
    }
    if (!unsolicited_buffer_.empty()) return take(unsolicited_buffer_);
    return {};
}

// Without a setting the time-out is 1000 ms. Otherwise seconds are converted to milliseconds with
// a minimum of 1, so 0.0002 s gives 1 ms.
unsigned MacUSBSerial::write_timeout_ms() const {
    if (!settings_.write_timeout) return 1000;
    return static_cast<unsigned>(std::max(1.0, *settings_.write_timeout * 1000.0));
}

// Empty data sends nothing and returns 0. The reply is read under the same lock as the write, so
// no other thread's command comes between them. The reply replaces any unread reply of this
// thread.
std::size_t MacUSBSerial::write_transaction(std::string_view data) {
    if (data.empty()) return 0;
    std::lock_guard tx(transaction_mutex_);
    const char prefix = expected_reply_prefix(data);
    require_open_locked();
    // A reply that timed out earlier may still arrive; draining first keeps it from being taken as
    // this command's reply.
    if (needs_resync_) {
        drain_until_quiet_locked();
        needs_resync_ = false;
    }
    const UsbTransfer sent = handle_or_throw()->bulk_out(ENDPOINT_OUT, data, write_timeout_ms());
    if (sent.code == kUsbErrorTimeout) throw MacUSBSerialException("Przekroczono czas zapisu USB.");
    if (!sent.ok())
        throw MacUSBSerialDisconnected("Błąd zapisu USB: " + backend_->error_text(sent.code));
    std::string reply = read_line_from_usb_locked(settings_.response_timeout, prefix);
    if (reply.empty()) needs_resync_ = true;
    pending_by_thread_[std::this_thread::get_id()] = std::move(reply);
    return sent.transferred;
}

std::string MacUSBSerial::readline() {
    std::lock_guard tx(transaction_mutex_);
    require_open_locked();
    if (std::string held = take_held_locked(std::nullopt); !held.empty()) return held;
    // Without a read time-out setting the response time-out is used; the line need not match any
    // prefix.
    const double wait = settings_.timeout ? std::max(0.01, *settings_.timeout)
                                          : settings_.response_timeout;
    return read_line_from_usb_locked(wait, 0);
}

std::string MacUSBSerial::read(std::size_t n) {
    if (n == 0) return {};
    std::lock_guard tx(transaction_mutex_);
    require_open_locked();
    if (std::string held = take_held_locked(n); !held.empty()) return held;
    // Waits for the read time-out, or 10 ms when none is positive. Bytes beyond n go to
    // rx_buffer_, where the next line read finds them.
    const double wait =
        settings_.timeout && *settings_.timeout > 0 ? std::max(0.01, *settings_.timeout) : 0.01;
    const auto deadline = clock_->now() + seconds(wait);
    std::string out;
    while (out.size() < n) {
        const auto now = clock_->now();
        if (now >= deadline) break;
        const auto left_ms = duration_cast<milliseconds>(deadline - now).count();
        std::string got =
            bulk_in_locked(static_cast<unsigned>(std::clamp<long long>(left_ms, 1, kSliceMs)))
                .bytes;
        const std::size_t room = n - out.size();
        if (got.size() > room) {
            rx_buffer_ += got.substr(room);
            got.resize(room);
        }
        out += got;
    }
    return out;
}

// Counts only this thread's held reply and the unsolicited lines, not bytes in rx_buffer_ or still
// in the device.
std::size_t MacUSBSerial::in_waiting() {
    std::lock_guard tx(transaction_mutex_);
    require_open_locked();
    std::size_t held = 0;
    if (const auto it = pending_by_thread_.find(std::this_thread::get_id());
        it != pending_by_thread_.end())
        held = it->second.size();
    return held + unsolicited_buffer_.size();
}

// Drops every thread's held reply, then drains the device, so a pending resync is no longer
// needed.
void MacUSBSerial::reset_input_buffer() {
    std::lock_guard tx(transaction_mutex_);
    require_open_locked();
    pending_by_thread_.clear();
    unsolicited_buffer_.clear();
    rx_buffer_.clear();
    drain_until_quiet_locked();
    needs_resync_ = false;
}

void MacUSBSerial::reset_output_buffer() { require_open_locked(); }

std::string MacUSBSerial::unsolicited() const {
    std::lock_guard tx(transaction_mutex_);
    return unsolicited_buffer_;
}

}  // namespace q58::device
