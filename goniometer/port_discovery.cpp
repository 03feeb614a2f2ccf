/*
 * Picks the controller's serial port by USB vendor id, product id and serial number, and lists an
 * emulator port named by the environment.
 */
#include "goniometer/port_discovery.hpp"

#include <cstdlib>

namespace q58::goniometer {

bool is_goniometer_port(const device::PortInfo& port, const std::vector<std::string>& unit_serial_numbers) {
    if (!port.serial_number) return false;
    const std::string& serial = *port.serial_number;
    // A Silicon Labs bridge matches on the fixed serial part alone; the unit serial numbers are
    // checked only for WCH bridges.
    if (port.vid == kSiliconLabsVid && port.pid == kSiliconLabsPid) {
        return serial.find(kSiliconLabsSerialPart) != std::string::npos;
    }
    if (port.vid == kWchVid && port.pid == kWchPid) {
        for (const auto& unit : unit_serial_numbers) {
            if (!unit.empty() && serial.find(unit) != std::string::npos) return true;
        }
    }
    return false;
}

std::optional<std::string> find_goniometer_port(const std::vector<device::PortInfo>& ports,
                                                const std::vector<std::string>& unit_serial_numbers) {
    std::optional<std::string> found;
    for (const auto& p : ports) {
        // A later match overwrites an earlier one, so with two controllers attached the last one
        // listed wins.
        if (is_goniometer_port(p, unit_serial_numbers)) found = p.device;
    }
    return found;
}

std::vector<device::PortInfo> GoniometerPortEnumerator::comports() {
    auto ports = device::SerialPortEnumerator().comports();
    if (const char* path = std::getenv("Q58_GONIOMETER_PORT"); path && *path) {
        device::PortInfo p;
        p.device = path;
        p.vid = kSiliconLabsVid;
        p.pid = kSiliconLabsPid;
        // The serial number is built to contain the Silicon Labs part, so this entry always
        // matches and, being listed last, wins over any real bridge.
        p.serial_number = std::string("EMU") + kSiliconLabsSerialPart;
        p.description = "goniometer controller emulator";
        ports.push_back(std::move(p));
    }
    return ports;
}

}  // namespace q58::goniometer
