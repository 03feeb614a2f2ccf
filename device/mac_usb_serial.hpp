#pragma once
// Direct-USB transport to the spectrometer: talks to its CDC interfaces through libusb without
// the operating system's serial driver (macOS). Sequential: every write is a whole transaction
// (one command line out, its one reply line back) under one lock, and the reply is held for the
// thread that wrote, so keep-alive, measurement and GUI threads never read one another's replies.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/clock.hpp"
#include "device/link.hpp"
#include "device/usb_backend.hpp"

namespace q58::device {

// Every transport error is a link error, so a caller's handler for serial-port errors takes it.
class MacUSBSerialException : public LinkError {
public:
    using LinkError::LinkError;
};
class MacUSBSerialNotFound : public MacUSBSerialException {
public:
    using MacUSBSerialException::MacUSBSerialException;
};
class MacUSBSerialDisconnected : public MacUSBSerialException {
public:
    using MacUSBSerialException::MacUSBSerialException;
};

inline constexpr char kUsbNotOpenText[] = "Urządzenie USB nie jest otwarte.";
inline constexpr char kLibusbMissingText[] = "Nie znaleziono libusb. Wykonaj: brew install libusb";

struct MacUSBSerialSettings {
    std::string port;  // empty: USB:<vid>:<pid>
    int baudrate = 460800;
    std::optional<int> usb_line_baudrate;        // default: baudrate
    std::optional<double> timeout = 0.5;         // read wait without a held reply, s
    double response_timeout = 2.0;               // wait for a command's reply, s (>= 0.05)
    std::optional<double> write_timeout = 1.0;   // bulk OUT time-out, s
    std::optional<double> writeTimeout;          // wins over write_timeout when given
    int vid = 0x1B85;
    int pid = 0x0001;
    std::optional<std::string> serial_number;
    bool dtr = true;
    bool rts = true;
};

// Four upper-case hexadecimal digits of a USB id.
std::string usb_id_hex(int id);
// "USB:" + four upper-case hex digits of vid + ":" + of pid.
std::string usb_port_name(int vid, int pid);
// The serial number a port name asks for: everything after the third ':' of USB:v:p:serial.
std::optional<std::string> requested_serial_from_port(const std::string& port);
// The reply prefix a command expects ('i' for I ...), or 0 when the first line answers it.
char expected_reply_prefix(std::string_view command);

class MacUSBSerial : public Link {
public:
    static constexpr int DEFAULT_VID = 0x1B85;
    static constexpr int DEFAULT_PID = 0x0001;
    static constexpr int CONTROL_INTERFACE = 0;
    static constexpr int DATA_INTERFACE = 1;
    static constexpr std::uint8_t ENDPOINT_OUT = 0x03;
    static constexpr std::uint8_t ENDPOINT_IN = 0x83;
    static constexpr std::size_t READ_PACKET_SIZE = 4096;

    // Opens the device at once; throws what open() throws.
    explicit MacUSBSerial(MacUSBSerialSettings settings = {},
                          std::shared_ptr<UsbBackend> backend = nullptr,
                          std::shared_ptr<Clock> clock = nullptr);
    ~MacUSBSerial() override;
    MacUSBSerial(const MacUSBSerial&) = delete;
    MacUSBSerial& operator=(const MacUSBSerial&) = delete;

    // One transaction; returns the count of bytes sent.
    std::size_t write_transaction(std::string_view data);
    void write(std::string_view bytes) override { write_transaction(bytes); }
    std::string readline() override;
    std::string read(std::size_t n) override;
    std::size_t in_waiting() override;
    void reset_input_buffer() override;
    void reset_output_buffer();
    void flush() { reset_output_buffer(); }
    bool is_open() const override;
    void open() override;
    void close() override;
    std::string description() const override { return port_; }

    const std::string& port() const { return port_; }
    const std::string& serial_number() const { return serial_number_; }
    const std::string& manufacturer() const { return manufacturer_; }
    const std::string& product() const { return product_; }
    // The unsolicited lines not yet handed out (tests and diagnostics).
    std::string unsolicited() const;

private:
    void require_open_locked() const;
    void close_locked();
    std::string read_line_from_usb_locked(double timeout_s, char prefix);
    void drain_until_quiet_locked();
    std::string take_held_locked(std::optional<std::size_t> n);
    UsbTransfer bulk_in_locked(unsigned timeout_ms);
    unsigned write_timeout_ms() const;
    // The open device, or throws "not open". A transfer keeps its own reference, so a close on
    // another thread never frees the handle under a running transfer.
    std::shared_ptr<UsbHandle> handle_or_throw() const;

    MacUSBSerialSettings settings_;
    std::string port_;
    std::optional<std::string> requested_serial_;
    std::shared_ptr<UsbBackend> backend_;
    std::shared_ptr<Clock> clock_;

    mutable std::recursive_mutex transaction_mutex_;
    mutable std::recursive_mutex control_mutex_;
    mutable std::mutex handle_mutex_;
    std::shared_ptr<UsbHandle> handle_;
    std::vector<int> claimed_;
    std::vector<int> detached_;
    std::string rx_buffer_;
    std::map<std::thread::id, std::string> pending_by_thread_;
    std::string unsolicited_buffer_;
    bool needs_resync_ = false;
    std::string serial_number_, manufacturer_, product_;
};

// Every USB device with these ids, through the process-wide libusb (or the given backend).
std::vector<USBDeviceInfo> get_spectrometer_devices(int vid = 0x1B85, int pid = 0x0001,
                                                    std::shared_ptr<UsbBackend> backend = nullptr);

}  // namespace q58::device
