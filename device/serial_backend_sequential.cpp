/*
 * Builds the port list and opens links, adding spectrometers found through libusb on macOS.
 * comports takes the operating system's list and, on macOS, looks up devices with MacUSBSerial's
 * default ids, then appends an entry for each one the list does not already hold, matched on
 * vendor, product and serial number. Serial sends "USB:" names, or an empty name, to MacUSBSerial
 * on macOS and every other case to SerialLink.
 */
#include "device/serial_backend_sequential.hpp"

#include <cstdio>
#include <set>
#include <tuple>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/utsname.h>
#endif

namespace q58::device {

namespace {

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\v\f");
    // Strips surrounding whitespace, for example from a serial number that ends in blanks inside
    // hwid; a text of only whitespace gives an empty string.
    return s.substr(b, e - b + 1);
}

}  // namespace

PortInfo MacUSBPortInfo::to_port_info() const {
    PortInfo p;
    p.device = device;
    p.vid = vid;
    p.pid = pid;
    p.serial_number = serial_number;
    p.manufacturer = manufacturer;
    p.description = description;
    return p;
}

std::vector<MacUSBPortInfo> synthesise_usb_ports(const std::vector<PortInfo>& os_ports,
                                                 const std::vector<USBDeviceInfo>& devices) {
    using Key = std::tuple<int, int, std::optional<std::string>>;
    std::set<Key> listed;
    // The device side of each lookup always holds a string, even an empty one, so a port listed
    // with no serial number never matches a device.
    for (const auto& p : os_ports) listed.insert({p.vid, p.pid, p.serial_number});
    std::vector<MacUSBPortInfo> out;
    int n = 0;
    for (const auto& d : devices) {
        // The third device found is SPEKTROMETR-3 even when the first two were skipped as already
        // listed.
        ++n;  // positions count skipped devices too
        if (listed.count({d.vendor_id, d.product_id, d.serial_number})) continue;
        MacUSBPortInfo e;
        const std::string ids = usb_id_hex(d.vendor_id) + ":" + usb_id_hex(d.product_id);
        // A device with no serial number falls back to its position, for example
        // "USB:<vid>:<pid>:2".
        e.device = "USB:" + ids + ":" + (d.serial_number.empty() ? std::to_string(n) : d.serial_number);
        e.name = "SPEKTROMETR-" + std::to_string(n);
        e.description = d.product.empty() ? "SPEKTROMETR" : d.product;
        e.hwid = trimmed("USB VID:PID=" + ids + " SER=" + d.serial_number);
        e.vid = d.vendor_id;
        e.pid = d.product_id;
        e.serial_number = d.serial_number;
        e.manufacturer = d.manufacturer.empty() ? "ZQ" : d.manufacturer;
        e.product = d.product.empty() ? "SPEKTROMETR" : d.product;
        e.interface = kUsbInterfaceText;
        // The location is set only when both bus and address are known.
        if (d.bus && d.address)
            e.location = "bus=" + std::to_string(*d.bus) + ",address=" + std::to_string(*d.address);
        out.push_back(std::move(e));
    }
    return out;
}

bool backend_is_macos() {
    // A function-local static initialised by a lambda, so uname runs once per process even when
    // called from several threads.
    static const bool macos = [] {
#if defined(__unix__) || defined(__APPLE__)
        utsname u{};
        return uname(&u) == 0 && std::string(u.sysname) == "Darwin";
#else
        return false;
#endif
    }();
    return macos;
}

SequentialPortEnumerator::SequentialPortEnumerator(std::shared_ptr<PortEnumerator> os_ports, bool macos,
                                                   std::function<std::shared_ptr<UsbBackend>()> usb)
    : os_ports_(std::move(os_ports)), macos_(macos), usb_(std::move(usb)) {}

std::vector<PortInfo> SequentialPortEnumerator::comports() {
    std::vector<PortInfo> ports = os_ports_->comports();
    // Outside macOS the USB factory is never called.
    if (!macos_) return ports;
    std::vector<USBDeviceInfo> found;
    try {
        // The factory is called on every listing; an exception from the factory or from the lookup
        // is caught below.
        found = get_spectrometer_devices(MacUSBSerial::DEFAULT_VID, MacUSBSerial::DEFAULT_PID, usb_());
    } catch (...) {
        return ports;  // no libusb, or it failed: the operating system's list only
    }
    for (const auto& e : synthesise_usb_ports(ports, found)) ports.push_back(e.to_port_info());
    return ports;
}

std::shared_ptr<Link> Serial(const std::string& port, const SerialSettings& settings, bool macos,
                             std::shared_ptr<UsbBackend> usb, std::shared_ptr<Clock> clock) {
    // rfind with position 0 is a starts-with test.
    if (macos && (port.empty() || port.rfind("USB:", 0) == 0)) {
        MacUSBSerialSettings s;
        s.port = port;
        s.baudrate = settings.baudrate;
        s.timeout = settings.read_timeout;
        s.writeTimeout = settings.write_timeout;
        return std::make_shared<MacUSBSerial>(std::move(s), std::move(usb), std::move(clock));
    }
    return std::make_shared<SerialLink>(port, settings);
}

}  // namespace q58::device
