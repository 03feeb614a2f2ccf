#pragma once
// The goniometer's installation settings: the serial numbers of the units' WCH bridges and
// the service code of the Service tab. They live in "libs/gonio/goniometer_settings.json" of
// the installation's files tree, so each installation sets its own.
#include <filesystem>
#include <string>
#include <vector>

namespace q58::goniometer {

inline constexpr const char* kGoniometerSettingsFile = "libs/gonio/goniometer_settings.json";

struct GoniometerSettings {
    std::vector<std::string> unit_serial_numbers;
    // Empty: no code is set and the Service tab stays locked.
    std::string service_code;
    // Wrong codes in a row before the login makes the technician wait, and the first wait.
    int login_attempts_before_wait = 3;
    double login_first_wait_s = 30.0;
};

// Where the installation's settings are: its files tree.
std::filesystem::path default_settings_dir();

// Reads the settings from a files folder; a missing or unreadable file, or a missing entry,
// keeps the defaults. The service code's only default is the installation's own settings file
// (in `defaults_dir`, the installation's files tree): a local file that lacks the code, or a
// missing one, is completed from it and written readable by its owner only. `problem` (when
// given) receives why the local file was not used as it stood.
GoniometerSettings read_goniometer_settings(const std::filesystem::path& files_dir, std::string* problem = nullptr,
                                            const std::filesystem::path& defaults_dir = default_settings_dir());

}  // namespace q58::goniometer
