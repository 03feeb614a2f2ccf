#pragma once
// Per-user local data folders: "Q58 Spectrometer" for the main window and everything it
// owns, "Q58_VEV_Idazereriz" for the LID visualiser and the colorimetric report. Each holds
// a working copy of the installation's "files" tree and a "logs" folder.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace q58::foundations {

inline constexpr const char* kMainAppName = "Q58 Spectrometer";
inline constexpr const char* kVisualiserAppName = "Q58_VEV_Idazereriz";

// Length of the spectrometer's USB serial number; discovery takes only ports whose serial
// number has exactly this length.
inline constexpr int dlugosc = 30;

struct DataFolder {
    std::string LOCAL_DIR;
    std::string FILES_DIR;
    std::string LOG_DIR;
    std::string SOURCE_FILES;
};

class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The operating system's name as the platform reports it: "Windows", "Darwin", "Linux".
std::string current_system_name();

// Name fixed at start for the whole process (empty before the first preparation).
const std::string& system_version();

// Base of the data folders for a system name, from its environment and home folder.
std::filesystem::path base_folder_for(const std::string& system_name,
                                      const std::function<std::optional<std::string>(const char*)>& getenv,
                                      const std::filesystem::path& home);

// Data folder of `app_name` (created with its parents when missing).
std::filesystem::path get_local_dir(const std::string& app_name);

// The installation tree: $Q58_INSTALL_FILES when set, else "files" beside the program,
// else "../share/q58/files" from the program's folder.
std::filesystem::path source_files_dir();

// Files of a files tree (paths relative to it) that hold a key, a password or a code: every
// copy the program makes of them is readable and writable by its owner only.
bool holds_secrets(const std::filesystem::path& relative_path);

// Copies `src` to `dst` keeping modification time and permission bits (owner-only with
// `owner_only`, whatever the bits of `src`).
void copy_file_keeping_times(const std::filesystem::path& src, const std::filesystem::path& dst,
                             bool owner_only = false);

// Completes `dst` from `src` without overwriting anything; files that hold secrets are copied
// owner-only, and copies of them already there are made owner-only. With `refresh` (main data folder),
// then refreshes add_file.txt from the installation (see refresh_installation_settings).
// Returns false when `src` does not exist (nothing copied, no refresh).
bool copy_missing_files(const std::filesystem::path& src, const std::filesystem::path& dst, bool refresh = false,
                        const std::filesystem::path& local_dir = {});

// Copies src/relative over dst/relative when the source file exists.
void overwrite_one_file(const std::filesystem::path& src, const std::filesystem::path& dst,
                        const std::string& relative_path);

// Replaces the local Calibration_data/add_file.txt with the installation's copy only when the
// installation's copy changed since it was last copied, so a value the operator saved
// through the program survives ordinary restarts but an installation update still reaches
// it. The content last copied is remembered by a hash in LOCAL_DIR.
void refresh_installation_settings(const std::filesystem::path& src, const std::filesystem::path& files_dir,
                                   const std::filesystem::path& local_dir);

// Steps the program adds to the preparation of every data folder after the logs exist
// (mail files and the like). Registered before the first preparation.
void add_preparation_step(std::function<void(const DataFolder&)> step);

// Prepares one data folder once per process: files tree, logs and error hooks, fault-log
// header, registered steps. What it notes on the way (first start, files copied) goes to the
// log at debug level once the log exists. A second call for the same name returns the first result.
// Throws StartupError when the tree cannot be made (no installation tree on a first start,
// a failed copy, an unwritable base folder).
DataFolder prepare_data_folder(const std::string& app_name, bool refresh);

}  // namespace q58::foundations
