#pragma once
// The goniometer's installation settings: the serial numbers of the units' WCH bridges and
// the service code of the Service tab. They live in "libs/gonio/goniometer_settings.json" of
// the installation's files tree, so each installation sets its own.
#include <filesystem>
#include <string>
#include <vector>

namespace q58::goniometer {

inline constexpr const char* kGoniometerSettingsFile = "libs/gonio/goniometer_settings.json";
inline constexpr const char* kDefaultServiceCode = "2580";

struct GoniometerSettings {
    std::vector<std::string> unit_serial_numbers;
    std::string service_code = kDefaultServiceCode;
    // Wrong codes in a row before the login makes the technician wait, and the first wait.
    int login_attempts_before_wait = 3;
    double login_first_wait_s = 30.0;
};

// Reads the settings from a files folder; a missing or unreadable file, or a missing entry,
// keeps the defaults. `problem` (when given) receives why the file was not used.
GoniometerSettings read_goniometer_settings(const std::filesystem::path& files_dir, std::string* problem = nullptr);

}  // namespace q58::goniometer
