/*
 * Prepares each per-user data folder once per process. It finds the platform's base folder, then
 * either copies the whole installation tree into a "files" folder on the first start or only fills
 * in missing files on later starts. Copies of the files that hold secrets are kept owner-only, and
 * add_file.txt is refreshed only when the installation's copy changed, which a hash stamp in the
 * local folder tracks. Notes made while copying wait in a thread-local buffer until
 * setup_error_handlers has created the log, and are then replayed at debug level. One mutex guards
 * the cache of prepared folders and the registered steps.
 */
#include "foundations/platform/data_folders.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "foundations/platform/error_hooks.hpp"
#include "foundations/storage/file_replace.hpp"

namespace q58::foundations {
namespace fs = std::filesystem;

namespace {

// prepare_data_folder holds this lock for the whole preparation, registered steps included, and
// std::mutex is not recursive, so a step must not call add_preparation_step or
// prepare_data_folder.
std::mutex g_mutex;
// Cache keyed by app name; a hit returns a copy of the stored DataFolder.
std::map<std::string, DataFolder> g_prepared;
std::vector<std::function<void(const DataFolder&)>> g_steps;
// Set only at the end of a successful first preparation, so it stays empty until then.
std::string g_system_version;

// Lines noted while this thread prepares a data folder: they reach the log once it exists.
thread_local std::vector<std::string>* t_pending_notes = nullptr;

// While an instance lives, note_preparation appends to `into`. The destructor clears the pointer
// even when an exception unwinds, so notes made afterwards go straight to spdlog. Nested instances
// are not supported, because the inner destructor resets the pointer to null.
struct PreparationNotes {
    explicit PreparationNotes(std::vector<std::string>& into) { t_pending_notes = &into; }
    ~PreparationNotes() { t_pending_notes = nullptr; }
    PreparationNotes(const PreparationNotes&) = delete;
    PreparationNotes& operator=(const PreparationNotes&) = delete;
};

// What the preparation does, for whoever reads the log; nothing a user needs on the terminal.
void note_preparation(std::string line) {
    if (t_pending_notes)
        t_pending_notes->push_back(std::move(line));
    else
        spdlog::debug("{}", line);
}

// The files of the installation tree that hold a key, a password or a code.
const char* const kSecretFiles[] = {"installation_settings.json", "libs/gonio/goniometer_settings.json"};

// Copies made before copies of secrets were owner-only lose the other bits.
void narrow_secret_copies(const fs::path& files_dir) {
    // A missing or non-regular file is skipped. Only the group and other bits are removed, for
    // example 0644 becomes 0600; a failure is only warned about.
    for (const char* relative : kSecretFiles) {
        const fs::path file = files_dir / relative;
        std::error_code ec;
        const fs::file_status st = fs::status(file, ec);
        if (ec || !fs::is_regular_file(st)) continue;
        const fs::perms others = fs::perms::group_all | fs::perms::others_all;
        // Already owner-only: no permission change is attempted.
        if ((st.permissions() & others) == fs::perms::none) continue;
        fs::permissions(file, others, fs::perm_options::remove, ec);
        if (ec) spdlog::warn("Cannot make {} readable by its owner only: {}", file.string(), ec.message());
    }
}

// An empty value counts as unset, so HOME="" falls back to the current folder.
std::optional<std::string> env_value(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

fs::path home_folder() {
    if (auto h = env_value("HOME")) return *h;
    return fs::current_path();
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Reads the whole file into memory. An unreadable file yields empty content and so hashes like an
// empty file.
std::string content_hash(const fs::path& p) {
    // FNV-1a, 64 bits: enough to notice that the installation shipped another file.
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : read_all(p)) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char buf[17];
    // Zero padding makes every hash exactly 16 hex digits, matching the stamp text byte for byte.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

const char* kAddFile = "Calibration_data/add_file.txt";
const char* kAddFileStamp = "add_file.installed";

// Truncates and writes the hash with no newline, so read_all(stamp) == hash compares exactly; a
// failed write is silent.
void write_stamp(const fs::path& local_dir, const std::string& hash) {
    std::ofstream out(local_dir / kAddFileStamp, std::ios::binary | std::ios::trunc);
    out << hash;
}

// Uses the throwing filesystem calls, so any failure surfaces as filesystem_error, which
// prepare_data_folder turns into StartupError.
void copy_tree(const fs::path& src, const fs::path& dst) {
    fs::create_directories(dst);
    for (auto it = fs::recursive_directory_iterator(src); it != fs::recursive_directory_iterator(); ++it) {
        fs::path rel = fs::relative(it->path(), src);
        if (it->is_directory()) {
            fs::create_directories(dst / rel);
        } else {
            copy_file_keeping_times(it->path(), dst / rel, holds_secrets(rel));
        }
    }
}

}  // namespace

// uname's sysname, for example "Linux" or "Darwin"; "Linux" is returned when uname fails.
std::string current_system_name() {
#ifdef _WIN32
    return "Windows";
#else
    struct utsname u {};
    if (::uname(&u) == 0) return u.sysname;
    return "Linux";
#endif
}

const std::string& system_version() { return g_system_version; }

// The environment lookup is a parameter, so any system's rule can be computed on any host. For
// home /h: Windows without LOCALAPPDATA gives /h/AppData/Local, Darwin always gives
// /h/Library/Application Support, and others give XDG_DATA_HOME or /h/.local/share.
fs::path base_folder_for(const std::string& system_name,
                         const std::function<std::optional<std::string>(const char*)>& getenv, const fs::path& home) {
    if (system_name == "Windows") {
        if (auto v = getenv("LOCALAPPDATA")) return *v;
        return home / "AppData" / "Local";
    }
    if (system_name == "Darwin") return home / "Library" / "Application Support";
    if (auto v = getenv("XDG_DATA_HOME")) return *v;
    return home / ".local" / "share";
}

fs::path get_local_dir(const std::string& app_name) {
    fs::path dir = base_folder_for(current_system_name(), env_value, home_folder()) / app_name;
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The error_code overload lets the failure become a StartupError naming the folder.
    if (ec) throw StartupError("Cannot create the data folder " + dir.string() + ": " + ec.message());
    return dir;
}

fs::path source_files_dir() {
    if (auto v = env_value("Q58_INSTALL_FILES")) return *v;
    std::error_code ec;
    // If /proc/self/exe cannot be read, the current folder is used instead. The final fallback is
    // returned without checking that it exists.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    fs::path exe_dir = ec ? fs::current_path() : exe.parent_path();
    if (fs::exists(exe_dir / "files")) return exe_dir / "files";
    return exe_dir.parent_path() / "share" / "q58" / "files";
}

bool holds_secrets(const fs::path& relative_path) {
    // Normalising first lets "./libs/gonio/../gonio/goniometer_settings.json" match; the
    // comparison itself is exact and case-sensitive.
    const std::string name = relative_path.lexically_normal().generic_string();
    for (const char* secret : kSecretFiles)
        if (name == secret) return true;
    return false;
}

void copy_file_keeping_times(const fs::path& src, const fs::path& dst, bool owner_only) {
    fs::create_directories(dst.parent_path());
    // A copy cut short (disk full) must neither damage the operator's file it replaces nor
    // leave a truncated file that later starts would take as complete.
    replace_file_with_copy(src, dst, owner_only ? FileAccess::owner_only : FileAccess::usual);
}

void overwrite_one_file(const fs::path& src, const fs::path& dst, const std::string& relative_path) {
    fs::path from = src / relative_path;
    // A missing source is skipped silently; an existing destination is overwritten.
    if (!fs::exists(from)) return;
    fs::path to = dst / relative_path;
    copy_file_keeping_times(from, to, holds_secrets(relative_path));
    note_preparation("Nadpisano: " + to.string());
}

void refresh_installation_settings(const fs::path& src, const fs::path& files_dir, const fs::path& local_dir) {
    fs::path from = src / kAddFile;
    if (!fs::exists(from)) return;
    std::string installed = content_hash(from);
    fs::path stamp = local_dir / kAddFileStamp;
    // There are three cases: no stamp means stamp only and leave the local file untouched; an
    // equal stamp means nothing to do; a different stamp means overwrite, then restamp.
    if (!fs::exists(stamp)) {
        // A folder from before the stamp existed: keep what is there, remember the installation.
        write_stamp(local_dir, installed);
        return;
    }
    if (read_all(stamp) == installed) return;
    // Copying before restamping means a copy that throws keeps the old stamp, so the next start
    // retries.
    overwrite_one_file(src, files_dir, kAddFile);
    write_stamp(local_dir, installed);
}

bool copy_missing_files(const fs::path& src, const fs::path& dst, bool refresh, const fs::path& local_dir) {
    // Runs before the source check, so existing secret copies are narrowed even when the
    // installation tree is gone.
    narrow_secret_copies(dst);
    if (!fs::exists(src)) {
        note_preparation("Źródło nie istnieje: " + src.string());
        return false;
    }
    fs::create_directories(dst);
    for (auto it = fs::recursive_directory_iterator(src); it != fs::recursive_directory_iterator(); ++it) {
        fs::path rel = fs::relative(it->path(), src);
        fs::path target = dst / rel;
        if (it->is_directory()) {
            fs::create_directories(target);
        } else if (!fs::exists(fs::symlink_status(target))) {
            note_preparation("Kopiuję brakujący plik: " + it->path().string() + " -> " + target.string());
            copy_file_keeping_times(it->path(), target, holds_secrets(rel));
        }
    }
    // With no local_dir the stamp lives beside the files tree, for example dst L/files puts it in
    // L.
    if (refresh) refresh_installation_settings(src, dst, local_dir.empty() ? dst.parent_path() : local_dir);
    return true;
}

void add_preparation_step(std::function<void(const DataFolder&)> step) {
    std::lock_guard lock(g_mutex);
    g_steps.push_back(std::move(step));
}

DataFolder prepare_data_folder(const std::string& app_name, bool refresh) {
    std::lock_guard lock(g_mutex);
    // A cache hit re-checks no files and reruns no steps.
    if (auto it = g_prepared.find(app_name); it != g_prepared.end()) return it->second;

    DataFolder f;
    fs::path local = get_local_dir(app_name);
    f.LOCAL_DIR = local.string();
    f.FILES_DIR = (local / "files").string();
    f.LOG_DIR = (local / "logs").string();
    f.SOURCE_FILES = source_files_dir().string();

    std::vector<std::string> notes;
    try {
        // Declared inside the try, so it is destroyed before the handler runs. Notes gathered so
        // far are not logged when preparation throws.
        const PreparationNotes collect(notes);
        // The absence of FILES_DIR alone marks a first start; a tree left partial by an
        // interrupted copy is completed on later starts by copy_missing_files.
        if (!fs::exists(f.FILES_DIR)) {
            note_preparation("Pierwsze uruchomienie — kopiuję pliki do LOCALAPPDATA...");
            if (!fs::is_directory(f.SOURCE_FILES))
                throw StartupError("The installation tree " + f.SOURCE_FILES + " is missing: the data folder " +
                                   f.LOCAL_DIR + " cannot be prepared.");
            copy_tree(f.SOURCE_FILES, f.FILES_DIR);
            // Stamping right after the full copy records the copied add_file.txt as current, so
            // the next start does not overwrite it.
            if (refresh && fs::exists(fs::path(f.SOURCE_FILES) / kAddFile))
                write_stamp(local, content_hash(fs::path(f.SOURCE_FILES) / kAddFile));
        } else {
            note_preparation("Sprawdzam brakujące pliki...");
            copy_missing_files(f.SOURCE_FILES, f.FILES_DIR, refresh, local);
        }
    } catch (const fs::filesystem_error& e) {
        throw StartupError(std::string("Copying the installation tree failed: ") + e.what());
    }

    fs::create_directories(f.LOG_DIR);
    setup_error_handlers(f.LOG_DIR);
    // The buffered notes can reach app.log only now that setup_error_handlers has attached its
    // file sink.
    for (const auto& line : notes) spdlog::debug("{}", line);
    // F_GETFD fails on a closed descriptor 2. If open returns 2 itself, /dev/null already sits
    // there, so nothing is duplicated or closed.
    if (::fcntl(2, F_GETFD) == -1) {
        // No standard error stream (a windowed start): console records go nowhere.
        int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd >= 0 && null_fd != 2) {
            ::dup2(null_fd, 2);
            ::close(null_fd);
        }
    }
    // Called after setup_error_handlers has opened faulthandler.log for the signal handlers.
    append_fault_log_header(f.LOG_DIR);
    // Steps run in registration order, still under g_mutex.
    for (const auto& step : g_steps) step(f);
    g_system_version = current_system_name();

    // Only successes are cached, so a call after a thrown StartupError retries the whole
    // preparation.
    g_prepared.emplace(app_name, f);
    return f;
}

}  // namespace q58::foundations
