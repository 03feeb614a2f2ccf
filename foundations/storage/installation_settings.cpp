/*
 * Reads the installation's JSON settings file, using defaults for missing entries and rejecting
 * entries of the wrong type with SettingsError. The file is the installation tree's copy when it
 * exists, otherwise a working copy in the main program's data folder. Full settings are loaded
 * lazily and cached under a mutex. The data-file key has its own cache and path, so a faulty entry
 * elsewhere in the file cannot withhold it. set_installation_settings replaces the cache and
 * clears the key cache, so later reads use the settings it was given.
 */
#include "foundations/storage/installation_settings.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "foundations/platform/data_folders.hpp"

namespace q58::foundations {
namespace fs = std::filesystem;

namespace {

// Guards both g_settings and g_key. When g_settings is loaded, it takes precedence over g_key.
std::mutex g_mutex;
std::optional<InstallationSettings> g_settings;
std::optional<std::string> g_key;  // the data-file key, read on its own

// An absent entry yields the fallback; a present one that is not a string throws, naming the file
// and the entry.
std::string text_entry(const nlohmann::json& obj, const char* name, const std::string& fallback, const fs::path& file) {
    if (!obj.contains(name)) return fallback;
    const auto& v = obj.at(name);
    if (!v.is_string()) throw SettingsError(file.string() + ": \"" + name + "\" must be a text");
    return v.get<std::string>();
}

fs::path main_working_copy() {
    const char* home = std::getenv("HOME");
    // An empty environment variable is treated as unset.
    auto getenv = [](const char* n) -> std::optional<std::string> {
        const char* v = std::getenv(n);
        if (!v || !*v) return std::nullopt;
        return std::string(v);
    };
    // Without HOME, the current directory serves as the home folder.
    fs::path base = base_folder_for(current_system_name(), getenv, home ? fs::path(home) : fs::current_path());
    return base / kMainAppName / "files" / kInstallationSettingsFile;
}

fs::path settings_file() {
    fs::path file = source_files_dir() / kInstallationSettingsFile;
    std::error_code ec;
    // An error while checking counts as absent. The working copy is not checked here; reading it
    // reports a missing file.
    if (!fs::exists(file, ec)) file = main_working_copy();
    return file;
}

nlohmann::json settings_object(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SettingsError("Cannot read the installation settings " + file.string());
    nlohmann::json j;
    try {
        // Parse errors are rewrapped so that callers need to catch only SettingsError.
        j = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw SettingsError("Malformed installation settings " + file.string() + ": " + e.what());
    }
    // A valid JSON document that is not an object, such as an array, is rejected as well.
    if (!j.is_object()) throw SettingsError("Malformed installation settings " + file.string());
    return j;
}

}  // namespace

std::string read_data_file_key(const fs::path& file) {
    return text_entry(settings_object(file), "data_file_key", std::string(), file);
}

InstallationSettings read_installation_settings(const fs::path& file) {
    const nlohmann::json j = settings_object(file);
    // Starts from the struct's defaults, so an absent entry keeps them: port 465 and the default
    // check address, for example.
    InstallationSettings s;
    s.data_file_key = text_entry(j, "data_file_key", s.data_file_key, file);
    s.internet_check_url = text_entry(j, "internet_check_url", s.internet_check_url, file);
    s.dmx_ftx_serial = text_entry(j, "dmx_ftx_serial", s.dmx_ftx_serial, file);
    if (j.contains("default_mail_account")) {
        const auto& m = j.at("default_mail_account");
        if (!m.is_object()) throw SettingsError(file.string() + ": \"default_mail_account\" must be an object");
        MailAccount& a = s.default_mail_account;
        a.login = text_entry(m, "login", a.login, file);
        a.password = text_entry(m, "password", a.password, file);
        a.sender = text_entry(m, "sender", a.sender, file);
        a.server = text_entry(m, "server", a.server, file);
        if (m.contains("port")) {
            const auto& p = m.at("port");
            // The range is checked on the 64-bit value before get<int>, so the conversion cannot
            // overflow: 587 passes, while 70000, 0 and 465.5 throw.
            if (!p.is_number_integer() || p.get<long long>() < 1 || p.get<long long>() > 65535)
                throw SettingsError(file.string() + ": \"port\" must be a port number");
            a.port = p.get<int>();
        }
    }
    return s;
}

fs::path installation_settings_file() { return settings_file(); }

InstallationSettings installation_settings() {
    std::lock_guard lock(g_mutex);
    // Loaded only once; a read that throws leaves g_settings empty, so the next call tries again.
    if (!g_settings) g_settings = read_installation_settings(settings_file());
    return *g_settings;
}

void set_installation_settings(const InstallationSettings& settings) {
    std::lock_guard lock(g_mutex);
    g_settings = settings;
    // Without this reset, a key cached earlier from the file would not matter here, because
    // data_file_key prefers g_settings; the reset also drops it for good.
    g_key.reset();
}

std::string data_file_key() {
    std::string key;
    {
        // The key alone: a fault elsewhere in the file (a mail port out of range, say) must not
        // leave the encrypted data files, the calibration record among them, unreadable.
        std::lock_guard lock(g_mutex);
        if (g_settings) {
            key = g_settings->data_file_key;
        } else {
            // Cached only when reading succeeds, since a throw leaves g_key empty.
            if (!g_key) g_key = read_data_file_key(settings_file());
            key = *g_key;
        }
    }
    // The empty check happens after the lock is released. An empty key throws whether it came from
    // the file or from set_installation_settings.
    if (key.empty()) throw SettingsError("The installation settings name no data-file key");
    return key;
}

}  // namespace q58::foundations
