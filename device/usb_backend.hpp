#pragma once
// The few libusb-1.0 calls the direct-USB spectrometer transport needs, behind an interface so
// that the transport runs against a fake bulk device in tests. The real backend loads
// libusb-1.0 at run time: a machine without it still lists its serial ports.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q58::device {

// One USB device found by the backend.
struct USBDeviceInfo {
    int vendor_id = 0;
    int product_id = 0;
    std::string serial_number;  // empty when the descriptor is missing or unreadable
    std::string manufacturer;
    std::string product;
    std::optional<int> bus;
    std::optional<int> address;
};

// Outcome of one transfer. code 0 is success; the codes are libusb's.
struct UsbTransfer {
    int code = 0;
    std::string bytes;            // what a bulk IN transfer brought
    std::size_t transferred = 0;  // what a bulk OUT transfer took
    bool ok() const { return code == 0; }
};

inline constexpr int kUsbErrorTimeout = -7;  // LIBUSB_ERROR_TIMEOUT
inline constexpr int kUsbErrorNotSupported = -12;

// An opened device. Every call reports failure through its code; descriptors come back empty.
class UsbHandle {
public:
    virtual ~UsbHandle() = default;
    virtual int set_configuration(int configuration) = 0;
    // 1 active, 0 not, negative: error or not supported on this platform.
    virtual int kernel_driver_active(int interface) = 0;
    virtual int detach_kernel_driver(int interface) = 0;
    virtual int attach_kernel_driver(int interface) = 0;
    virtual int claim_interface(int interface) = 0;
    virtual int release_interface(int interface) = 0;
    virtual int control_out(std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                            std::uint16_t index, std::string_view data, unsigned timeout_ms) = 0;
    virtual UsbTransfer bulk_out(std::uint8_t endpoint, std::string_view data,
                                 unsigned timeout_ms) = 0;
    virtual UsbTransfer bulk_in(std::uint8_t endpoint, std::size_t max_bytes,
                                unsigned timeout_ms) = 0;
    virtual std::string serial_number() = 0;
    virtual std::string manufacturer() = 0;
    virtual std::string product() = 0;
};

class UsbBackend {
public:
    virtual ~UsbBackend() = default;
    // Every device with these ids, in enumeration order.
    virtual std::vector<USBDeviceInfo> devices(int vid, int pid) = 0;
    // Opens the position-th device (from 0) of devices(vid, pid); throws std::runtime_error.
    virtual std::unique_ptr<UsbHandle> open(int vid, int pid, std::size_t position) = 0;
    // libusb's name of an error code.
    virtual std::string error_text(int code) = 0;
};

// The process-wide libusb-1.0, loaded on first use (see usb_backend.cpp for the search order).
// Throws MacUSBSerialException when it cannot be loaded; a failed search is tried again on
// the next call, a successful one is kept.
std::shared_ptr<UsbBackend> get_libusb_backend();

// The candidate file names tried after the default library name, in order.
std::vector<std::string> libusb_candidates(const char* libusb_path_env);

}  // namespace q58::device
