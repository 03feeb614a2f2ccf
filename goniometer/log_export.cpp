/*
 * Locates a mounted USB stick and copies the local log files onto it, encrypted. system_usb_finder
 * picks a finder by platform: MediaFolderFinder scans the Linux media roots for a mount point, and
 * RemovableDriveFinder asks a DriveLister for a drive whose options say removable. export_logs
 * then makes sure the stick holds a key, encrypts each local log file with it and writes the
 * result under LOGS, reporting each outcome through the caller's log callback.
 */
#include "goniometer/log_export.hpp"

#include <sys/stat.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundations/formats/number_parse.hpp"
#include "foundations/storage/fernet.hpp"
#include "foundations/storage/file_replace.hpp"

namespace q58::goniometer {

namespace fs = std::filesystem;

namespace {

std::string read_whole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + p.string());
    return text.str();
}

}  // namespace

bool is_mount_point(const fs::path& p) {
    struct stat self {
    }, parent{};
    // lstat keeps a symbolic link that points to a folder from counting as a folder here.
    if (::lstat(p.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
    if (::stat((p / "..").c_str(), &parent) != 0) return false;
    // A different device means something is mounted on the folder; an equal inode only happens at
    // the file-system root, whose ".." is itself.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

std::vector<fs::path> linux_media_roots(const std::string& user) {
    std::vector<fs::path> roots{"/media/", "/media/pi/"};
    // A name that contains "/" or is "." or ".." adds no roots, so the user roots always sit
    // directly under /media and /run/media.
    if (!user.empty() && user.find('/') == std::string::npos && user != "." && user != "..") {
        roots.push_back(fs::path("/media") / user / "");
        roots.push_back(fs::path("/run/media") / user / "");
    }
    return roots;
}

std::string current_user_name() {
#if defined(_WIN32)
    const char* name = std::getenv("USERNAME");
    return name ? name : "";
#else
    // The password database entry of the effective user comes first; $USER is used only when that
    // entry has no name.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
    const char* name = std::getenv("USER");
    return name ? name : "";
#endif
}

RemovableDriveFinder::RemovableDriveFinder(std::shared_ptr<DriveLister> lister) : lister_(std::move(lister)) {}

std::optional<fs::path> RemovableDriveFinder::find() {
    if (!lister_) return std::nullopt;
    for (const auto& d : lister_->drives()) {
        std::string options = d.options;
        // Lower-cased first, so "Removable" or "REMOVABLE" match as well.
        std::transform(options.begin(), options.end(), options.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (options.find("removable") != std::string::npos) return d.mount;
    }
    return std::nullopt;
}

namespace {

class NoDrives : public DriveLister {
public:
    std::vector<DriveInfo> drives() override { return {}; }
};

#if defined(_WIN32)
class WindowsDrives : public DriveLister {
public:
    std::vector<DriveInfo> drives() override {
        std::vector<DriveInfo> out;
        const DWORD mask = ::GetLogicalDrives();
        // Bit i of the mask marks drive letter 'A' + i as present; e.g. a mask of 0b101 lists A:
        // and C:.
        for (int i = 0; i < 26; ++i) {
            if ((mask & (DWORD{1} << i)) == 0) continue;
            const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', L'\0'};
            const UINT type = ::GetDriveTypeW(root);
            const std::string letter = std::string(1, static_cast<char>('A' + i)) + ":\\";
            // Only the drive type becomes options, so the finder sees "removable" just for
            // DRIVE_REMOVABLE drives.
            out.push_back({fs::path(letter), type == DRIVE_REMOVABLE ? "rw,removable" : "rw,fixed"});
        }
        return out;
    }
};
#endif

}  // namespace

std::shared_ptr<DriveLister> system_drive_lister() {
#if defined(_WIN32)
    return std::make_shared<WindowsDrives>();
#else
    return std::make_shared<NoDrives>();
#endif
}

MediaFolderFinder::MediaFolderFinder(std::vector<fs::path> roots, std::function<bool(const fs::path&)> is_mount)
    : roots_(std::move(roots)), is_mount_(is_mount ? std::move(is_mount) : is_mount_point) {}

std::optional<fs::path> MediaFolderFinder::find() {
    for (const auto& root : roots_) {
        std::error_code ec;
        // A root that is missing or not a folder is skipped; if it cannot be opened, the iterator
        // yields nothing.
        if (!fs::is_directory(root, ec)) continue;
        std::vector<fs::path> entries;
        for (const auto& e : fs::directory_iterator(root, ec)) entries.push_back(e.path());
        // Sorting by path lets the same entry win on every call, whatever order the directory
        // lists in.
        std::sort(entries.begin(), entries.end());
        for (const auto& e : entries) {
            if (is_mount_(e)) return e;
        }
    }
    return std::nullopt;
}

namespace {
class NoStickFinder : public UsbStickFinder {
public:
    std::optional<fs::path> find() override { return std::nullopt; }
};
}  // namespace

std::unique_ptr<UsbStickFinder> system_usb_finder() {
#if defined(__linux__)
    return std::make_unique<MediaFolderFinder>();
#elif defined(_WIN32)
    return std::make_unique<RemovableDriveFinder>(system_drive_lister());
#else
    return std::make_unique<NoStickFinder>();
#endif
}

LogExportResult export_logs(const fs::path& stick, const fs::path& local_logs,
                            const std::function<void(const std::string&)>& log) {
    // create_directories throws on failure, before any local file is read.
    const fs::path target = stick / "LOGS";
    fs::create_directories(target);
    const fs::path key_file = target / "log.log";
    std::string key;
    // The first export to a stick makes and stores a key, and later exports reuse it, so all files
    // on one stick share one key.
    if (!fs::exists(key_file)) {
        key = foundations::generate_fernet_key();
        foundations::replace_file_contents(key_file, key);
    } else {
        // A key file edited by hand may have gained a line end.
        key = std::string(foundations::trim_blanks(read_whole(key_file)));
    }

    LogExportResult result;
    std::error_code ec;
    // When this returns with ok false, the key file is already on the stick.
    if (!fs::is_directory(local_logs, ec)) {
        log("Log folder not found.");
        return result;
    }
    // From here on, errors go to log instead of being thrown; files written before an error stay
    // on the stick, and last_path names the last of them.
    try {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(local_logs)) {
            if (e.is_regular_file()) files.push_back(e.path());
        }
        // Name order also decides which file ends up as last_path.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            // Each file is read whole into memory and becomes a single token.
            const std::string token = foundations::encrypt_data(read_whole(f), key);
            const fs::path out = target / f.filename();
            foundations::replace_file_contents(out, token);
            result.last_path = out.string();
        }
    } catch (const std::exception& e) {
        log(std::string("Copy error: ") + e.what());
        return result;
    }
    // ok is set only after every regular file was encrypted and written.
    log("Success: Logs written to " + target.string());
    result.ok = true;
    return result;
}

}  // namespace q58::goniometer
