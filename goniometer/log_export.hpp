#pragma once
// Copying the goniometer logs to a USB stick, encrypted: the stick's "LOGS" folder holds the
// export key in "log.log" (a Fernet key, made at the first export to that stick and reused)
// and, for every file of the local log folder, a file of the same name holding the file's
// whole content as one Fernet token. The service's own tools read the key from there.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace q58::goniometer {

// Where a USB stick is mounted, if one is.
class UsbStickFinder {
public:
    virtual ~UsbStickFinder() = default;
    virtual std::optional<std::filesystem::path> find() = 0;
};

// Linux: in "/media/" and then "/media/pi/", the first entry (in name order) that is a mount
// point. The folders and the mount-point test can be replaced for tests.
class MediaFolderFinder : public UsbStickFinder {
public:
    explicit MediaFolderFinder(std::vector<std::filesystem::path> roots = {"/media/", "/media/pi/"},
                               std::function<bool(const std::filesystem::path&)> is_mount = {});
    std::optional<std::filesystem::path> find() override;

private:
    std::vector<std::filesystem::path> roots_;
    std::function<bool(const std::filesystem::path&)> is_mount_;
};

// A folder whose device differs from its parent's, or the root itself.
bool is_mount_point(const std::filesystem::path& p);

// The finder of this system: the media folders on Linux; elsewhere no stick is found.
std::unique_ptr<UsbStickFinder> system_usb_finder();

struct LogExportResult {
    std::string last_path;  // the last file written on the stick, empty when none
    bool ok = false;
};

// Exports every regular file of `local_logs` to `stick`/LOGS, reporting through `log`:
// "Log folder not found.", "Copy error: <why>" or "Success: Logs written to <LOGS folder>".
// Failing to make the stick's "LOGS" folder or its key file throws to the caller.
LogExportResult export_logs(const std::filesystem::path& stick, const std::filesystem::path& local_logs,
                            const std::function<void(const std::string&)>& log);

}  // namespace q58::goniometer
