#pragma once
// The USB link to the spectrometer (a CDC serial port at 460800 baud 8N1) and the list of the
// machine's serial ports in which it is found.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/link.hpp"

namespace q58::device {

// One entry of the port list.
struct PortInfo {
    std::string device;  // the name to open
    int vid = 0;
    int pid = 0;
    std::optional<std::string> serial_number;
    std::string manufacturer;
    std::string description;
};

inline constexpr int kSpectrometerVid = 0x1B85;
inline constexpr int kSpectrometerPid = 0x0001;
inline constexpr std::size_t kSpectrometerSerialLength = 30;

// The spectrometer's ids and a serial number of exactly 30 characters.
bool is_spectrometer_entry(const PortInfo& port);

// Lists the machine's serial ports; tests substitute a list naming an emulator.
class PortEnumerator {
public:
    virtual ~PortEnumerator() = default;
    virtual std::vector<PortInfo> comports() = 0;
};

// The ports libserialport sees, with their USB ids and serial numbers.
class SerialPortEnumerator : public PortEnumerator {
public:
    std::vector<PortInfo> comports() override;
};

struct SerialSettings {
    int baudrate = 460800;
    int stop_bits = 1;  // 1 or 2
    double read_timeout = 2.0;
    double write_timeout = 1.0;
};

// A serial port: libserialport for the machine's ports; ports it cannot describe (a
// pseudo-terminal) are driven through termios with the same settings.
class SerialLink : public Link {
public:
    explicit SerialLink(std::string device, SerialSettings settings = {});
    ~SerialLink() override;
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    void write(std::string_view bytes) override;
    std::string readline() override;
    std::string read(std::size_t n) override;
    std::size_t in_waiting() override;
    void reset_input_buffer() override;
    bool is_open() const override;
    void open() override;
    void close() override;
    std::string description() const override { return device_; }
    void set_break(bool on) override;
    void set_baudrate(int baud) override;
    void drain() override;

private:
    class Backend;
    class LibSerialPortBackend;
    class TermiosBackend;

    std::string device_;
    SerialSettings settings_;
    std::unique_ptr<Backend> backend_;
    std::string pending_;  // bytes read past a line end
};

// Opens the link for a spectrometer entry; the driver's default makes a SerialLink.
using SerialOpener = std::function<std::shared_ptr<Link>(const PortInfo&)>;
std::shared_ptr<Link> open_serial_link(const PortInfo& port);

}  // namespace q58::device
