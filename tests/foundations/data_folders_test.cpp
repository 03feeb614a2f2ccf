/*
 * Checks two things about the local data folder. The first is how base_folder_for picks it from a
 * system name, an environment lookup and a home folder. The second is how copy_missing_files fills
 * it from the installation tree. Each CopyMissingFiles test works in its own temporary folder and
 * builds the source tree in SetUp. The tests run copy_missing_files repeatedly on the same pair of
 * folders and edit either side in between. This shows which files a later run restores, keeps,
 * refreshes or narrows to owner-only permissions.
 */
#include "foundations/platform/data_folders.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

using namespace q58::foundations;
using q58::test::read_text;
using q58::test::TempDir;
using q58::test::write_text;
namespace fs = std::filesystem;

TEST(DataFolders, BaseFolderPerSystem) {
    // Turns a map into the variable lookup base_folder_for expects; a name missing from the map
    // reads as unset (nullopt), not as an empty value.
    auto env = [](std::map<std::string, std::string> values) {
        return [values](const char* name) -> std::optional<std::string> {
            auto it = values.find(name);
            if (it == values.end()) return std::nullopt;
            return it->second;
        };
    };
    const fs::path home = "/home/lab";
    EXPECT_EQ(base_folder_for("Linux", env({}), home), "/home/lab/.local/share");
    // On Linux a set XDG_DATA_HOME replaces the home-based default entirely.
    EXPECT_EQ(base_folder_for("Linux", env({{"XDG_DATA_HOME", "/data"}}), home), "/data");
    // Darwin ignores XDG_DATA_HOME and always uses the Library folder under home.
    EXPECT_EQ(base_folder_for("Darwin", env({{"XDG_DATA_HOME", "/data"}}), home),
              "/home/lab/Library/Application Support");
    // Without LOCALAPPDATA, Windows falls back to AppData/Local under the given home.
    EXPECT_EQ(base_folder_for("Windows", env({}), home), "/home/lab/AppData/Local");
    EXPECT_EQ(base_folder_for("Windows", env({{"LOCALAPPDATA", "C:/Users/lab/AppData/Local"}}), home),
              "C:/Users/lab/AppData/Local");
}

class CopyMissingFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The source tree has files two folders deep plus an empty folder, so the copy must create
        // directories that hold no files.
        write_text(src() / "Calibration_data/add_file.txt", "installed\n");
        write_text(src() / "libs/ip_adress.txt", "192.168.4.1\n");
        fs::create_directories(src() / "libs/empty_folder");
    }
    fs::path src() const { return tmp.path() / "install/files"; }
    // local() is the parent of dst() and is passed as the fourth argument where a test needs copy
    // state kept beside the copied files.
    fs::path local() const { return tmp.path() / "data"; }
    fs::path dst() const { return local() / "files"; }

    TempDir tmp;
};

TEST_F(CopyMissingFiles, RestoresDeletedFilesAndKeepsChangedOnes) {
    ASSERT_TRUE(copy_missing_files(src(), dst()));
    EXPECT_TRUE(fs::is_directory(dst() / "libs/empty_folder"));
    auto installed_time = fs::last_write_time(src() / "libs/ip_adress.txt");
    // A copy keeps the source's modification time rather than taking the time of copying.
    EXPECT_EQ(fs::last_write_time(dst() / "libs/ip_adress.txt"), installed_time);

    // One copied file is deleted and another edited before a second run.
    fs::remove(dst() / "libs/ip_adress.txt");
    write_text(dst() / "Calibration_data/add_file.txt", "changed\n");
    ASSERT_TRUE(copy_missing_files(src(), dst()));
    // Only the deleted file is restored, again with the installation's time; the edited one keeps
    // its new content.
    EXPECT_EQ(read_text(dst() / "libs/ip_adress.txt"), "192.168.4.1\n");
    EXPECT_EQ(fs::last_write_time(dst() / "libs/ip_adress.txt"), installed_time);
    EXPECT_EQ(read_text(dst() / "Calibration_data/add_file.txt"), "changed\n");
}

TEST_F(CopyMissingFiles, MissingSourceChangesNothing) {
    write_text(dst() / "Calibration_data/add_file.txt", "mine\n");
    // A missing source makes the call return false and leaves an existing local file untouched.
    EXPECT_FALSE(copy_missing_files(tmp.path() / "nowhere", dst(), true, local()));
    EXPECT_EQ(read_text(dst() / "Calibration_data/add_file.txt"), "mine\n");
}

// The operator's saved settings survive restarts; a new installation copy still reaches them.
TEST_F(CopyMissingFiles, RefreshOfInstallationSettingsOnlyWhenTheInstallationChanged) {
    // With the extra arguments, the first run records the installation state under local().
    ASSERT_TRUE(copy_missing_files(src(), dst(), true, local()));
    write_text(dst() / "Calibration_data/add_file.txt", "saved by the operator\n");

    // Unchanged installation, so the operator's edit survives the rerun.
    ASSERT_TRUE(copy_missing_files(src(), dst(), true, local()));
    EXPECT_EQ(read_text(dst() / "Calibration_data/add_file.txt"), "saved by the operator\n");

    // The installation copy changes, so the next run overwrites the local edit with it.
    write_text(src() / "Calibration_data/add_file.txt", "new installation\n");
    ASSERT_TRUE(copy_missing_files(src(), dst(), true, local()));
    EXPECT_EQ(read_text(dst() / "Calibration_data/add_file.txt"), "new installation\n");

    // After that refresh, a new local edit again survives, because the installation has not
    // changed since.
    write_text(dst() / "Calibration_data/add_file.txt", "saved again\n");
    ASSERT_TRUE(copy_missing_files(src(), dst(), true, local()));
    EXPECT_EQ(read_text(dst() / "Calibration_data/add_file.txt"), "saved again\n");
}

TEST_F(CopyMissingFiles, InstallationWithoutSettingsFileLeavesTheLocalOneAlone) {
    ASSERT_TRUE(copy_missing_files(src(), dst(), true, local()));
    // The installation stops shipping the file after the first run; the rerun must not delete or
    // replace the local copy.
    fs::remove(src() / "Calibration_data/add_file.txt");
    write_text(dst() / "Calibration_data/add_file.txt", "local\n");
    ASSERT_TRUE(copy_missing_files(src(), dst(), true, local()));
    EXPECT_EQ(read_text(dst() / "Calibration_data/add_file.txt"), "local\n");
}

// Files holding the data-file key, the mail password or the service code are readable by
// their owner only in every copy, however the installation ships them; other files keep
// their bits.
TEST_F(CopyMissingFiles, CopiesOfSecretsAreOwnerOnly) {
    // Masks off non-permission bits so modes compare as plain permission sets.
    const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; };
    const fs::perms shared =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    const fs::perms owner_only = fs::perms::owner_read | fs::perms::owner_write;
    // Both secret files are shipped readable by group and others, so any narrowing must come from
    // the copy.
    for (const char* secret : {"installation_settings.json", "libs/gonio/goniometer_settings.json"}) {
        write_text(src() / secret, "{}");
        fs::permissions(src() / secret, shared);
        EXPECT_TRUE(holds_secrets(secret)) << secret;
    }
    // A non-secret file gets the same broad bits as a control.
    fs::permissions(src() / "libs/ip_adress.txt", shared);
    EXPECT_FALSE(holds_secrets("libs/ip_adress.txt"));

    ASSERT_TRUE(copy_missing_files(src(), dst()));
    // Secret copies end up owner read and write only.
    EXPECT_EQ(mode(dst() / "installation_settings.json"), owner_only);
    EXPECT_EQ(mode(dst() / "libs/gonio/goniometer_settings.json"), owner_only);
    EXPECT_EQ(mode(dst() / "libs/ip_adress.txt"), shared);
    // Narrowing permissions does not disturb the preserved modification time.
    EXPECT_EQ(fs::last_write_time(dst() / "installation_settings.json"),
              fs::last_write_time(src() / "installation_settings.json"));

    // A copy an earlier version left readable by all is narrowed at the next start, its
    // content kept.
    write_text(dst() / "libs/gonio/goniometer_settings.json", "{\"service_code\": \"1234\"}");
    // The local copy already exists, so the rerun skips copying it, yet still narrows its
    // permissions.
    fs::permissions(dst() / "libs/gonio/goniometer_settings.json", shared);
    ASSERT_TRUE(copy_missing_files(src(), dst()));
    EXPECT_EQ(mode(dst() / "libs/gonio/goniometer_settings.json"), owner_only);
    EXPECT_EQ(read_text(dst() / "libs/gonio/goniometer_settings.json"), "{\"service_code\": \"1234\"}");
}
