#include "goniometer/log_export.hpp"

#include <sys/stat.h>

#include <algorithm>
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
    if (::lstat(p.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
    if (::stat((p / "..").c_str(), &parent) != 0) return false;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

MediaFolderFinder::MediaFolderFinder(std::vector<fs::path> roots, std::function<bool(const fs::path&)> is_mount)
    : roots_(std::move(roots)), is_mount_(is_mount ? std::move(is_mount) : is_mount_point) {}

std::optional<fs::path> MediaFolderFinder::find() {
    for (const auto& root : roots_) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        std::vector<fs::path> entries;
        for (const auto& e : fs::directory_iterator(root, ec)) entries.push_back(e.path());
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
#else
    return std::make_unique<NoStickFinder>();
#endif
}

LogExportResult export_logs(const fs::path& stick, const fs::path& local_logs,
                            const std::function<void(const std::string&)>& log) {
    const fs::path target = stick / "LOGS";
    fs::create_directories(target);
    const fs::path key_file = target / "log.log";
    std::string key;
    if (!fs::exists(key_file)) {
        key = foundations::generate_fernet_key();
        foundations::replace_file_contents(key_file, key);
    } else {
        // A key file edited by hand may have gained a line end.
        key = std::string(foundations::trim_blanks(read_whole(key_file)));
    }

    LogExportResult result;
    std::error_code ec;
    if (!fs::is_directory(local_logs, ec)) {
        log("Log folder not found.");
        return result;
    }
    try {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(local_logs)) {
            if (e.is_regular_file()) files.push_back(e.path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            const std::string token = foundations::encrypt_data(read_whole(f), key);
            const fs::path out = target / f.filename();
            foundations::replace_file_contents(out, token);
            result.last_path = out.string();
        }
    } catch (const std::exception& e) {
        log(std::string("Copy error: ") + e.what());
        return result;
    }
    log("Success: Logs written to " + target.string());
    result.ok = true;
    return result;
}

}  // namespace q58::goniometer
