/*
 * Checks the order in which dialog_start_folder picks a folder. The last remembered folder or
 * file's folder comes first, then the default set by set_default_dialog_folder, then Documents
 * under home, then home. A fixture points HOME at a temporary folder and resets the shared dialog
 * state before and after each test.
 */
#include "foundations/platform/dialog_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "test_support.hpp"

using namespace q58::foundations;
using q58::test::TempDir;
using q58::test::write_text;
namespace fs = std::filesystem;

namespace {

// $HOME pointed at a folder of the test's own for its duration.
class DialogFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // The old HOME is kept so TearDown can restore it, or unset it if it was absent.
        if (const char* h = std::getenv("HOME")) saved_home_ = h;
        ::setenv("HOME", home().c_str(), 1);
        fs::create_directories(home());
        // Dialog folder state outlives a test, so it is cleared on both sides.
        reset_dialog_folders();
    }
    void TearDown() override {
        reset_dialog_folders();
        if (saved_home_)
            ::setenv("HOME", saved_home_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    fs::path home() const { return tmp.path() / "home of Q58 Spectrometer"; }

    TempDir tmp;

private:
    std::optional<std::string> saved_home_;
};

}  // namespace

// Each step falls back to the next when its folder is missing; never the working folder.
TEST_F(DialogFolders, LastUsedThenResultFolderThenDocumentsThenHome) {
    const fs::path results = tmp.path() / "Q58 results", measured = tmp.path() / "measured spectra";
    fs::create_directories(results);
    fs::create_directories(measured);
    EXPECT_EQ(dialog_start_folder(), home());
    fs::create_directories(home() / "Documents");
    EXPECT_EQ(dialog_start_folder(), home() / "Documents");

    set_default_dialog_folder(results);
    EXPECT_EQ(dialog_start_folder(), results);

    remember_dialog_file(measured / "lamp.sepctr");
    EXPECT_EQ(dialog_start_folder(), measured);
    // An empty path is ignored and the remembered folder stays.
    remember_dialog_file({});  // a cancelled dialog
    EXPECT_EQ(dialog_start_folder(), measured);
    remember_dialog_folder(results);
    EXPECT_EQ(dialog_start_folder(), results);

    remember_dialog_file(measured / "lamp.csv");
    fs::remove_all(measured);
    // Once the remembered folder is gone, the default is used; once that is gone too, Documents.
    EXPECT_EQ(dialog_start_folder(), results);
    fs::remove_all(results);
    EXPECT_EQ(dialog_start_folder(), home() / "Documents");
}
