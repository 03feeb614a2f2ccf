/*
 * Checks that every save path (replace_file_contents, the IES and EULUMDAT writers, and
 * copy_file_keeping_times) leaves the previous file unharmed and no extra file behind when a write
 * fails partway, with the failure forced by a FileSizeLimit below what each write needs. It also
 * checks file modes: a new file follows the umask, a replaced file keeps its own mode, and
 * FileAccess::owner_only always ends at owner read and write only.
 */
#include "foundations/storage/file_replace.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundations/formats/eulumdat.hpp"
#include "foundations/formats/ies_file.hpp"
#include "foundations/platform/data_folders.hpp"
#include "test_support.hpp"

namespace q58::foundations {
namespace {

namespace fs = std::filesystem;
using q58::test::read_text;
using q58::test::TempDir;
using q58::test::FileSizeLimit;
using q58::test::write_text;

// Lists the names in a directory, so a test can see that no temporary file was left behind.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    return out;
}

// A measured file that is saved again under its own name must survive a save that fails.
TEST(FileReplace, AFailedWriteKeepsThePreviousFile) {
    TempDir dir;
    // The old contents (4000 bytes) fit under the 10000-byte limit; big (20000 bytes) does not.
    const std::string old_text(4000, 'o');
    const std::string big(20000, 'n');
    LidGrid grid;
    grid.gamma_angles = {0, 45, 90};
    grid.c_angles = {0};
    grid.intensities = {{1, 2, 3}};
    // 3000 values per plane make the EULUMDAT text far larger than the limit.
    const std::vector<std::vector<double>> many(1, std::vector<double>(3000, 123.456));
    const std::vector<double> many_y(3000, 1.0), one_c = {0.0};
    IesHeaderRows rows = lm63_2002_rows({}, grid);
    // An extra 20000-character header row pushes the IES text over the limit.
    rows.push_back({big});

    struct Case {
        const char* what;
        std::function<void(const fs::path&)> write;
    };
    const Case cases[] = {
        {"replace_file_contents", [&](const fs::path& p) { replace_file_contents(p, big); }},
        {"owner-only file", [&](const fs::path& p) { replace_file_contents(p, big, FileAccess::owner_only); }},
        {"IES file", [&](const fs::path& p) { write_ies_rows(p, rows); }},
        {"EULUMDAT file", [&](const fs::path& p) { write_eulumdat_ldt(p, {}, many_y, one_c, many); }},
        {"installation file",
         [&](const fs::path& p) {
             write_text(dir / "source.txt", big);
             copy_file_keeping_times(dir / "source.txt", p);
         }},
    };
    for (const auto& c : cases) {
        const fs::path target = dir / "measured.file";
        // Each case starts from the same old contents under the same name.
        write_text(target, old_text);
        {
            // The limit lasts only for this block, so the reads and later writes below run without
            // it.
            FileSizeLimit limit(10000);
            EXPECT_ANY_THROW(c.write(target)) << c.what;
        }
        EXPECT_TRUE(read_text(target) == old_text) << c.what << ": the previous file was damaged";
        // Removes the copy source, so only measured.file should remain in the folder.
        fs::remove(dir / "source.txt");
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"measured.file"}) << c.what;
    }

    // After all the failed saves, an ordinary replace still works on the same file.
    replace_file_contents(dir / "measured.file", "new");
    EXPECT_EQ(read_text(dir / "measured.file"), "new");
}

TEST(FileReplace, ModeOfNewAndReplacedFiles) {
    TempDir dir;
    // With umask 022 a new file gets mode 0644; the old umask is restored right after.
    const mode_t saved = ::umask(022);
    replace_file_contents(dir / "new.ies", "x");
    ::umask(saved);
    EXPECT_EQ(fs::status(dir / "new.ies").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // The file is narrowed to 0600, and the replace below must keep that mode rather than go back
    // to 0644.
    fs::permissions(dir / "new.ies", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    replace_file_contents(dir / "new.ies", "y");
    EXPECT_EQ(fs::status(dir / "new.ies").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The parent folder is not created, so writing into a missing folder throws.
    EXPECT_THROW(replace_file_contents(dir / "missing" / "x.ies", "z"), fs::filesystem_error);

    // Owner-only files (keys, credentials) lose any wider mode, new or replaced.
    const auto owner = fs::perms::owner_read | fs::perms::owner_write;
    replace_file_contents(dir / "key.key", "k", FileAccess::owner_only);
    EXPECT_EQ(fs::status(dir / "key.key").permissions() & fs::perms::all, owner);
    // Widens the key file to every permission; owner_only must narrow it back to 0600 on replace.
    fs::permissions(dir / "key.key", fs::perms::all, fs::perm_options::replace);
    replace_file_contents(dir / "key.key", "k2", FileAccess::owner_only);
    EXPECT_EQ(fs::status(dir / "key.key").permissions() & fs::perms::all, owner);
    EXPECT_EQ(read_text(dir / "key.key"), "k2");
}

}  // namespace
}  // namespace q58::foundations
