/*
 * Replaces files atomically on POSIX: each new content is written into a hidden temporary file in
 * the same folder, synced, given its mode and then renamed over the target, so readers see either
 * the old file or the new one. temporary_beside names that file, fail turns an errno into
 * std::filesystem::filesystem_error, and sync_folder is left to the caller to make a batch of
 * renames durable. replace_file_with_copy reuses replace_file_contents for owner-only files and
 * std::filesystem for the others.
 */
#include "foundations/storage/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace q58::foundations {
namespace fs = std::filesystem;

namespace {

// The generic category keeps the errno value, so callers catch one exception type and still see
// the cause.
[[noreturn]] void fail(const char* what, const fs::path& path, int err) {
    throw fs::filesystem_error(what, path, std::error_code(err, std::generic_category()));
}

}  // namespace

// The process id keeps processes apart and the atomic counter keeps calls and threads of one
// process apart; for example "/data/keys.json" gives "/data/.keys.json.tmp-1234-0". Staying in the
// same folder keeps the later rename on one file system.
fs::path temporary_beside(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    return path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1)));
}

void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("cannot open the folder", folder, errno);
    int err = ::fsync(fd) != 0 ? errno : 0;
    // Some file systems cannot sync a folder; their entries are as durable as they get.
    if (err == EINVAL || err == EROFS) err = 0;
    ::close(fd);
    // The descriptor is closed before throwing, so a failed sync does not leave it open.
    if (err != 0) fail("cannot sync the folder", folder, err);
}

void replace_file_contents(const fs::path& path, std::string_view content, FileAccess access) {
    const bool owner_only = access == FileAccess::owner_only;
    const fs::path tmp = temporary_beside(path);
    // O_EXCL makes creation fail rather than reuse a file that already has this name.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0666);
    if (fd < 0) fail("cannot create a file in the folder of", path, errno);
    int err = 0;
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0 && err == 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as EIO, so the loop cannot spin forever on a descriptor
        // that accepts nothing.
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    struct stat old {};
    if (owner_only) {
        // The umask may have narrowed the 0600 given to open (umask 0200 leaves 0400), so fchmod
        // sets exactly 0600.
        if (err == 0 && ::fchmod(fd, 0600) != 0) err = errno;
    } else if (err == 0 && ::stat(path.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) {
        err = errno;
    }
    // Synced before the rename, so after a crash the name never points at data that was not
    // written.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    // close can report a write error that was deferred, so its result still counts.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    // The rename is the last step, so on any failure the target is untouched and only the
    // temporary file needs removing.
    if (err != 0) {
        ::unlink(tmp.c_str());
        fail("cannot write", path, err);
    }
}

void replace_file_with_copy(const fs::path& src, const fs::path& dst, FileAccess access) {
    if (access == FileAccess::owner_only) {
        // Read whole and written owner-only, so no copy is ever readable by others, not even
        // for a moment (these files are small: settings and keys).
        std::ifstream in(src, std::ios::binary);
        // A failed stream does not always set errno; EIO stands in then.
        if (!in) fail("cannot read", src, errno ? errno : EIO);
        std::ostringstream content;
        content << in.rdbuf();
        if (in.bad()) fail("cannot read", src, EIO);
        // The time is read first and applied after, because writing the copy sets its modification
        // time to the present.
        const auto time = fs::last_write_time(src);
        replace_file_contents(dst, content.str(), FileAccess::owner_only);
        fs::last_write_time(dst, time);
        return;
    }
    const fs::path tmp = temporary_beside(dst);
    try {
        fs::copy_file(src, tmp);
        fs::last_write_time(tmp, fs::last_write_time(src));
        fs::permissions(tmp, fs::status(src).permissions(), fs::perm_options::replace);
        fs::rename(tmp, dst);
    } catch (...) {
        std::error_code ec;
        // The error code keeps a failed cleanup from replacing the exception that is rethrown.
        fs::remove(tmp, ec);
        throw;
    }
}

}  // namespace q58::foundations
