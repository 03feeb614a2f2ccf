/*
 * Keeps two process-wide folders under one mutex: the last one a dialog was used in, and a default
 * named at start. dialog_start_folder checks them in that order on every call, so a remembered
 * folder deleted since is passed over without being forgotten.
 */
#include "foundations/platform/dialog_folder.hpp"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace q58::foundations {
namespace fs = std::filesystem;

namespace {

std::mutex g_dialog_mutex;
fs::path g_last_dialog_folder;
fs::path g_default_dialog_folder;

bool is_dialog_folder(const fs::path& p) {
    std::error_code ec;
    // The error_code overload makes an unreadable path count as "not a folder" instead of
    // throwing.
    return !p.empty() && fs::is_directory(p, ec);
}

fs::path dialog_home() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives an empty path.
    return home && *home ? fs::path(home) : fs::path();
}

}  // namespace

void set_default_dialog_folder(const fs::path& folder) {
    std::lock_guard lock(g_dialog_mutex);
    g_default_dialog_folder = folder;
}

fs::path dialog_start_folder() {
    std::lock_guard lock(g_dialog_mutex);
    if (is_dialog_folder(g_last_dialog_folder)) return g_last_dialog_folder;
    if (is_dialog_folder(g_default_dialog_folder)) return g_default_dialog_folder;
    const fs::path home = dialog_home();
    if (is_dialog_folder(home / "Documents")) return home / "Documents";
    return home;
}

void remember_dialog_file(const fs::path& chosen_file) {
    if (chosen_file.empty()) return;
    std::lock_guard lock(g_dialog_mutex);
    // For example, /data/run/a.csv remembers /data/run; existence is checked only when a dialog
    // asks.
    g_last_dialog_folder = chosen_file.parent_path();
}

void remember_dialog_folder(const fs::path& chosen_folder) {
    if (chosen_folder.empty()) return;
    std::lock_guard lock(g_dialog_mutex);
    g_last_dialog_folder = chosen_folder;
}

void reset_dialog_folders() {
    std::lock_guard lock(g_dialog_mutex);
    g_last_dialog_folder.clear();
    g_default_dialog_folder.clear();
}

}  // namespace q58::foundations
