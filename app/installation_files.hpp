#pragma once
// The installation's small configuration files in the main data folder's "files" tree:
//   Calibration_data/add_file.txt          edition and add-on flags, the device address, dark method
//   libs/ip_adress.txt                     the device address, kept across starts
//   libs/pliki_ies_raport/setting_path.txt     base folder of goniometer LID results
//   libs/pliki_ies_raport/setting_path_dmx.txt base folder of moving-head results
// Readers never throw: a missing or malformed file gives the defaults and a problem text that
// the start-up logs and shows once. Writers replace a file whole or not at all.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace q58::app {

struct InstallationFilePaths {
    std::filesystem::path add_file;          // add_file.txt
    std::filesystem::path ip_path;           // ip_adress.txt
    std::filesystem::path setting_path;      // setting_path.txt
    std::filesystem::path setting_path_dmx;  // setting_path_dmx.txt
};
InstallationFilePaths installation_file_paths(const std::filesystem::path& files_dir);

// The six lines of add_file.txt.
struct InstallationSettingsFile {
    int czy_service_version = 0;
    std::optional<std::string> address;  // line 2; absent or empty: none
    int czy_wifi_version = 0;
    int czy_LID_addon = 0;
    int czy_DMX_addon = 0;
    int czy_dark_old_method = 0;
};

struct AddFileReading {
    InstallationSettingsFile values;
    std::vector<std::string> problems;  // empty when the file was read as it should be
};

// Each line is a CSV record split at ","; its first field is the value. Line 1 is required;
// lines 3 to 6 default to 0; further lines are ignored. A value that is not a whole number
// keeps its default and is reported.
AddFileReading read_add_file(const std::filesystem::path& path);
AddFileReading parse_add_file(const std::string& text);

// The text update_add_file writes: the six values as one-field records with ";" as the
// delimiter and CR LF line ends, quoted where CSV needs it.
std::string add_file_text(const InstallationSettingsFile& values, const std::string& host);

// Rewrites add_file.txt with the six values and `host` on line 2, then ip_adress.txt with
// `host`. std::filesystem::filesystem_error when a file cannot be written.
void write_add_and_ip_files(const InstallationFilePaths& paths, const InstallationSettingsFile& values,
                            const std::string& host);

// The first line of a text file without CR and LF; nullopt when the file does not exist or
// cannot be read.
std::optional<std::string> read_first_line(const std::filesystem::path& path);

// The device address of the start-up: ip_adress.txt when it exists (even empty), otherwise the
// address of add_file.txt, which is then written into a new ip_adress.txt. Nullopt (or an
// empty text) when neither gives one.
std::optional<std::string> settle_address(const std::filesystem::path& ip_path,
                                          const std::optional<std::string>& add_file_address,
                                          std::vector<std::string>& problems);

// A result folder of the start-up: the folder named by the first line of `setting_file` when
// it exists, otherwise home/Documents (written back into `setting_file` when its folder
// exists); its "Tarvek" subfolder is created, with any missing parents.
std::string resolve_result_folder(const std::filesystem::path& setting_file, const std::filesystem::path& home,
                                  std::vector<std::string>& problems);

// A folder chosen for results written as the only line of a setting file (no line end).
void write_setting_path(const std::filesystem::path& setting_file, const std::string& folder);

// A well-formed IPv4 or IPv6 address literal with nothing around it; host names are not.
bool is_ip_literal(const std::string& text);

}  // namespace q58::app
