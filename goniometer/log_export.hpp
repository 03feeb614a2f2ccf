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

// Where Linux desktops mount a stick for `user`, in search order: "/media/", "/media/pi/",
// "/media/<user>/" and "/run/media/<user>/" (the last two only with a user name).
std::vector<std::filesystem::path> linux_media_roots(const std::string& user);
// The name of the user running the program (empty when unknown).
std::string current_user_name();

// Linux: in each of the folders, in order, the first entry (in name order) that is a mount
// point. The folders and the mount-point test can be replaced for tests.
class MediaFolderFinder : public UsbStickFinder {
public:
    explicit MediaFolderFinder(std::vector<std::filesystem::path> roots = linux_media_roots(current_user_name()),
                               std::function<bool(const std::filesystem::path&)> is_mount = {});
    std::optional<std::filesystem::path> find() override;

private:
    std::vector<std::filesystem::path> roots_;
    std::function<bool(const std::filesystem::path&)> is_mount_;
};

// A drive as the system lists it, with its mount options ("rw,removable", "rw,fixed").
struct DriveInfo {
    std::filesystem::path mount;
    std::string options;
};

class DriveLister {
public:
    virtual ~DriveLister() = default;
    virtual std::vector<DriveInfo> drives() = 0;
};

// Windows: the first drive, in the system's order, whose mount options contain "removable"
// (in any case); its mount point is the stick.
class RemovableDriveFinder : public UsbStickFinder {
public:
    explicit RemovableDriveFinder(std::shared_ptr<DriveLister> lister);
    std::optional<std::filesystem::path> find() override;

private:
    std::shared_ptr<DriveLister> lister_;
};

// The drives of this machine: on Windows its drive letters, removable or fixed; elsewhere none.
std::shared_ptr<DriveLister> system_drive_lister();

// A folder whose device differs from its parent's, or the root itself.
bool is_mount_point(const std::filesystem::path& p);

// The finder of this system: the media folders on Linux, the removable drives on Windows;
// elsewhere no stick is found.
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
