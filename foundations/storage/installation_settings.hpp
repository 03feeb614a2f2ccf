#pragma once
// Settings that belong to an installation rather than to a user: the key of the encrypted data
// files, the outgoing mail account a first start writes into the credentials file, and the
// address of the internet check. They live in "installation_settings.json" of the installation
// tree, so an installation that must read older data files sets the key those files were
// written with. None of these values is built into the program.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace q58::foundations {

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MailAccount {
    std::string login;
    std::string password;
    std::string sender;
    std::string server;
    int port = 465;
};

struct InstallationSettings {
    std::string data_file_key;  // empty when the installation names none
    MailAccount default_mail_account;
    std::string internet_check_url = "https://www.google.com";
    // USB serial number of the FT-X USB-DMX adapter the installation drives (empty: none).
    std::string dmx_ftx_serial;
};

inline constexpr const char* kInstallationSettingsFile = "installation_settings.json";

// Reads one settings file; a missing entry keeps its default. A missing or malformed file
// throws SettingsError naming it.
InstallationSettings read_installation_settings(const std::filesystem::path& file);

// Only the "data_file_key" entry of a settings file ("" when absent): the other entries may be
// faulty. Throws SettingsError when the file is missing, malformed or the key is not a text.
std::string read_data_file_key(const std::filesystem::path& file);

// The process's settings: read once from the installation tree, or from the main data folder's
// working copy when the installation tree has none. Throws SettingsError when neither exists.
InstallationSettings installation_settings();

// The file installation_settings() reads: the installation tree's, or the main data folder's
// working copy when the installation tree has none.
std::filesystem::path installation_settings_file();

// Replaces the process's settings (an embedding program, tests).
void set_installation_settings(const InstallationSettings& settings);

// The data-file key of the installation, read on its own when the whole settings are not loaded
// (a fault in another entry does not withhold it); throws SettingsError when none is configured.
std::string data_file_key();

}  // namespace q58::foundations
