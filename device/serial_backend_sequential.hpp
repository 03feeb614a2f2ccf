#pragma once
// The single place where the spectrometer layer opens serial ports and lists them. On macOS it
// also lists the spectrometers that libusb finds (under "USB:<vid>:<pid>:<serial>" names) and
// opens such names with the direct-USB transport; elsewhere it is the serial-port library.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/mac_usb_serial.hpp"
#include "device/serial_link.hpp"
#include "device/usb_backend.hpp"

namespace q58::device {

// A synthesised port-list entry with the fields the serial-port library gives its own.
struct MacUSBPortInfo {
    std::string device;
    std::string name;
    std::string description;
    std::string hwid;
    int vid = 0;
    int pid = 0;
    std::string serial_number;
    std::string manufacturer;
    std::string product;
    std::string interface;
    std::optional<std::string> location;
    const std::string& text() const { return device; }
    PortInfo to_port_info() const;
};

inline constexpr char kUsbInterfaceText[] = "USB CDC via libusb (direct)";

// The entries to add after the operating system's list: devices it does not list already,
// numbered by their position among all found devices.
std::vector<MacUSBPortInfo> synthesise_usb_ports(const std::vector<PortInfo>& os_ports,
                                                 const std::vector<USBDeviceInfo>& devices);

// True when the system is macOS (decided once per process).
bool backend_is_macos();

// The port list: on macOS the operating system's ports followed by the synthesised USB entries
// (any libusb failure leaves only the operating system's); elsewhere the library's list.
class SequentialPortEnumerator : public PortEnumerator {
public:
    SequentialPortEnumerator(std::shared_ptr<PortEnumerator> os_ports, bool macos,
                             std::function<std::shared_ptr<UsbBackend>()> usb = get_libusb_backend);
    std::vector<PortInfo> comports() override;

private:
    std::shared_ptr<PortEnumerator> os_ports_;
    bool macos_;
    std::function<std::shared_ptr<UsbBackend>()> usb_;
};

// Opens a port: on macOS a "USB:" name or no name gives the direct-USB transport, any other
// name a serial port; elsewhere always a serial port.
std::shared_ptr<Link> Serial(const std::string& port, const SerialSettings& settings, bool macos,
                             std::shared_ptr<UsbBackend> usb = nullptr,
                             std::shared_ptr<Clock> clock = nullptr);

}  // namespace q58::device
