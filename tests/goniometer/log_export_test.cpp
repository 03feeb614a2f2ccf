// The encrypted log export to a folder standing in for the stick, its key reused and read back
// by the service's side, and the stick search.
#include "goniometer/log_export.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "foundations/storage/fernet.hpp"
#include "test_support.hpp"

namespace q58::goniometer {
namespace {

namespace fs = std::filesystem;

// Tests `export_logs` and the two stick finders. `export_logs` copies each regular file of a local
// log folder into a LOGS folder under a target path, encrypting it with the key kept in
// LOGS/log.log. The finders get their mount checks and drive lists injected, so their results
// depend only on the paths and lists each test hands them. `Logged` gathers every message that
// `export_logs` reports through its callback. The lambda from `fn()` captures `this`, so the
// `Logged` object must outlive every call made with it.
struct Logged {
    std::vector<std::string> lines;
    std::function<void(const std::string&)> fn() {
        return [this](const std::string& l) { lines.push_back(l); };
    }
};

TEST(LogExport, EncryptsEveryLogWithTheSticksOwnKey) {
    q58::test::TempDir tmp;
    const fs::path local = tmp / "files" / "LOGS";
    q58::test::write_text(local / "log_2024-03-08.txt", "[2024-03-08 10:00:00] Zakończenie bazowania\n");
    q58::test::write_text(local / "log_2024-03-09.txt", "[2024-03-09 11:00:00] Set Custom New 0\n");
    fs::create_directories(local / "sub");  // not a regular file: skipped
    const fs::path stick = tmp / "stick";
    fs::create_directories(stick);

    Logged log;
    // With no key file on the stick yet, this export has to create one. `last_path` names the file
    // written last, which with these two logs is the 2024-03-09 one.
    const auto first = export_logs(stick, local, log.fn());
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.last_path, (stick / "LOGS" / "log_2024-03-09.txt").string());
    EXPECT_EQ(log.lines, std::vector<std::string>{"Success: Logs written to " + (stick / "LOGS").string()});
    const std::string key = q58::test::read_text(stick / "LOGS" / "log.log");
    // A Fernet key is 32 bytes in URL-safe base64, which is 44 characters, so any trailing newline
    // would make this check fail.
    EXPECT_EQ(key.size(), 44u);  // the key alone, no line end
    EXPECT_EQ(foundations::decrypt_data(q58::test::read_text(stick / "LOGS" / "log_2024-03-08.txt"), key),
              "[2024-03-08 10:00:00] Zakończenie bazowania\n");
    EXPECT_FALSE(fs::exists(stick / "LOGS" / "sub"));
    // No reported message may contain the key, so the key only ever reaches the stick and never
    // the callback.
    for (const auto& l : log.lines) EXPECT_EQ(l.find(key), std::string::npos);

    // Another day, the same stick: the key stays, files are replaced, the local logs unchanged.
    q58::test::write_text(local / "log_2024-03-09.txt", "[2024-03-09 11:00:00] Set Custom New 0\nmore\n");
    // The existing log.log is reused rather than replaced, so files written by the first export
    // still decrypt with the same key.
    export_logs(stick, local, log.fn());
    EXPECT_EQ(q58::test::read_text(stick / "LOGS" / "log.log"), key);
    EXPECT_EQ(foundations::decrypt_data(q58::test::read_text(stick / "LOGS" / "log_2024-03-09.txt"), key),
              "[2024-03-09 11:00:00] Set Custom New 0\nmore\n");
    // Export only reads the local folder; the source files keep their plain text.
    EXPECT_EQ(q58::test::read_text(local / "log_2024-03-08.txt"), "[2024-03-08 10:00:00] Zakończenie bazowania\n");
}

TEST(LogExport, EmptyMissingAndUnusableCases) {
    q58::test::TempDir tmp;
    const fs::path stick = tmp / "stick";
    fs::create_directories(stick);
    Logged log;
    fs::create_directories(tmp / "empty");
    const auto empty = export_logs(stick, tmp / "empty", log.fn());
    EXPECT_TRUE(empty.ok);
    // No file was written, so there is no last path, yet the export still counts as a success.
    EXPECT_EQ(empty.last_path, "");

    const auto missing = export_logs(stick, tmp / "nowhere", log.fn());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(log.lines.back(), "Log folder not found.");
    // By now log.log exists on the stick, written by this export or by the earlier one.
    EXPECT_TRUE(fs::exists(stick / "LOGS" / "log.log"));

    // A key file that holds no key: the copy fails with its reason and the files before stay.
    q58::test::write_text(stick / "LOGS" / "log.log", "not a key");
    q58::test::write_text(tmp / "logs" / "a.txt", "x");
    const auto bad = export_logs(stick, tmp / "logs", log.fn());
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(log.lines.back().starts_with("Copy error: "));
    // The error text must not echo what the key file holds.
    EXPECT_EQ(log.lines.back().find("not a key"), std::string::npos);

    // A stick that cannot take the LOGS folder: the error goes to the caller.
    q58::test::write_text(tmp / "full" / "LOGS", "a file in the way");
    EXPECT_THROW(export_logs(tmp / "full", tmp / "logs", log.fn()), std::exception);
}

TEST(UsbStickSearch, FirstMountPointInMediaThenInMediaPi) {
    q58::test::TempDir tmp;
    const fs::path media = tmp / "media", pi = tmp / "media" / "pi";
    fs::create_directories(pi / "STICK");
    fs::create_directories(media / "cdrom");
    const std::set<fs::path> mounts{pi / "STICK"};
    // The finder asks the injected predicate whether each folder is a mount. cdrom and pi are not,
    // and pi/STICK is, so STICK is returned.
    MediaFolderFinder finder({media, pi}, [&](const fs::path& p) { return mounts.count(p) > 0; });
    EXPECT_EQ(finder.find(), pi / "STICK");
    // A root that does not exist has no entries, so nothing is found even though the predicate
    // accepts every path.
    MediaFolderFinder none({tmp / "absent"}, [](const fs::path&) { return true; });
    EXPECT_FALSE(none.find());
    // These two lines query the real filesystem: "/" is always a mount, while a fresh temporary
    // folder is not.
    EXPECT_TRUE(is_mount_point("/"));
    EXPECT_FALSE(is_mount_point(tmp.path()));
}

TEST(UsbStickSearch, DesktopsMountTheStickUnderTheUsersOwnFolder) {
    EXPECT_EQ(linux_media_roots("anna"), (std::vector<fs::path>{"/media/", "/media/pi/", "/media/anna/",
                                                                "/run/media/anna/"}));
    EXPECT_EQ(linux_media_roots(""), (std::vector<fs::path>{"/media/", "/media/pi/"}));
    // A user name such as "../etc" adds no roots, leaving only the two fixed ones.
    EXPECT_EQ(linux_media_roots("../etc").size(), 2u);

    // The user's folder in /media is no mount point; the stick in it is found.
    q58::test::TempDir tmp;
    const fs::path user = tmp / "media" / "anna", run_user = tmp / "run" / "media" / "anna";
    fs::create_directories(user / "KINGSTON");
    fs::create_directories(run_user / "SANDISK");
    std::set<fs::path> mounts{user / "KINGSTON", run_user / "SANDISK"};
    const auto is_mount = [&](const fs::path& p) { return mounts.count(p) > 0; };
    // Both sticks count as mounts. media/anna itself is not a mount; KINGSTON under the third root
    // wins over SANDISK under the fourth, following root order.
    EXPECT_EQ(MediaFolderFinder({tmp / "media", tmp / "media" / "pi", user, run_user}, is_mount).find(),
              user / "KINGSTON");
    mounts.erase(user / "KINGSTON");
    // Once KINGSTON no longer counts as a mount, the search falls through to the stick under
    // /run/media.
    EXPECT_EQ(MediaFolderFinder({tmp / "media", tmp / "media" / "pi", user, run_user}, is_mount).find(),
              run_user / "SANDISK");
}

// Hands the finder a fixed list, so its choice depends only on what each case puts in `list`.
class ListedDrives : public DriveLister {
public:
    std::vector<DriveInfo> list;
    std::vector<DriveInfo> drives() override { return list; }
};

TEST(UsbStickSearch, WindowsTakesTheFirstRemovableDrive) {
    struct Case {
        std::vector<DriveInfo> drives;
        std::optional<fs::path> stick;
    };
    // Cases: the first removable drive in list order wins. Flags match without regard to case
    // ("RW,REMOVABLE"). A cdrom is not taken, and an empty list finds nothing.
    const Case cases[] = {
        {{{"C:\\", "rw,fixed"}, {"E:\\", "rw,removable"}, {"F:\\", "rw,removable"}}, fs::path("E:\\")},
        {{{"C:\\", "rw,fixed"}, {"G:\\", "RW,REMOVABLE"}}, fs::path("G:\\")},
        {{{"C:\\", "rw,fixed"}, {"D:\\", "cdrom"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto lister = std::make_shared<ListedDrives>();
        lister->list = c.drives;
        EXPECT_EQ(RemovableDriveFinder(lister).find(), c.stick);
    }
    // A null lister yields no drive.
    EXPECT_FALSE(RemovableDriveFinder(nullptr).find());
}

}  // namespace
}  // namespace q58::goniometer
