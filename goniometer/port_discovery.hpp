#pragma once
// Finding the motion controller among the machine's serial ports: its USB-UART bridge by
// vendor and product id and by serial number.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/serial_link.hpp"

namespace q58::goniometer {

inline constexpr int kSiliconLabsVid = 0x10C4;
inline constexpr int kSiliconLabsPid = 0xEA60;
inline constexpr int kWchVid = 0x1A86;
inline constexpr int kWchPid = 0x55D3;
// Serial-number part of the Silicon Labs bridges of the controllers.
inline constexpr const char* kSiliconLabsSerialPart = "0001";

// A Silicon Labs bridge whose serial number contains "0001", or a WCH bridge whose serial
// number contains one of the units' serial numbers (empty entries never match). A port
// without a serial number never matches.
bool is_goniometer_port(const device::PortInfo& port, const std::vector<std::string>& unit_serial_numbers);

// The device name of the last matching port in enumeration order; nullopt when none matches.
std::optional<std::string> find_goniometer_port(const std::vector<device::PortInfo>& ports,
                                                const std::vector<std::string>& unit_serial_numbers);

// The machine's ports; when $Q58_GONIOMETER_PORT names a device (the controller emulator's
// pseudo-terminal), it is listed last as a Silicon Labs bridge of a controller.
class GoniometerPortEnumerator : public device::PortEnumerator {
public:
    std::vector<device::PortInfo> comports() override;
};

}  // namespace q58::goniometer
