/*
 * Tests the report settings tab against a throwaway report folder: each test builds a SettingsTab
 * on a settings path, drives it with simulated key strokes and clicks, then reads the file back
 * and parses it with the visualiser's report settings functions. SetUp puts a small logo at
 * img/logo.png, which is where the tab is expected to fall back to when the stored logo cannot be
 * used. Writes happen either after a delay, which the tests wait for, or at once through
 * _save_settings_close. Damaged files and failed writes must show up through problem() rather than
 * as exceptions.
 */
#include "reports/ui/settings_tab.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <fstream>

#include "test_support.hpp"
#include "visualiser/report_settings.hpp"

namespace fs = std::filesystem;
namespace vis = q58::visualiser;
using q58::reports::ui::SettingsTab;

namespace {

// A report folder with its default logo beside the settings file, as in the data folder.
class SettingsTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The img folder has to exist before the logo is saved into it, since the save below
        // writes only the file.
        fs::create_directories(dir / "img");
        QImage logo(80, 40, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        logo.save(QString::fromStdString(default_logo().string()));
    }
    fs::path config() const { return dir / "settings.json"; }
    fs::path default_logo() const { return dir / "img" / "logo.png"; }
    std::string file() const { return q58::test::read_text(config()); }
    vis::ReportSettings stored() const { return vis::parse_report_settings(file()); }
    // Key strokes as the operator types them, letters outside ASCII included.
    static void type(QLineEdit* e, const QString& text) {
        // Characters below 128 go through keyClick with their Latin-1 char; any other character,
        // such as "ó", is sent as a key event carrying the text, since keyClick takes only a
        // single char.
        for (const QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(e, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    q58::test::TempDir dir;
};

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains from is
    // not replaced again; replacing "a" with "aa" in "a" gives "aa" and stops.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

}  // namespace

// No settings file exists yet, so the constructor writes the defaults with the logo path set to
// the folder's default logo.
TEST_F(SettingsTabTest, StartingWithoutAFileWritesEveryMemberWithTheDefaultLogo) {
    SettingsTab tab(nullptr, config());
    const vis::ReportSettings s = stored();
    EXPECT_EQ(s.logo_path, default_logo().string());
    vis::ReportSettings expected = vis::default_report_settings();
    expected.logo_path = default_logo().string();
    EXPECT_EQ(s, expected);
    EXPECT_EQ(file(), vis::report_settings_text(expected));
    EXPECT_EQ(tab.logo_display->text(), "");  // the thumbnail replaced the caption
    EXPECT_FALSE(tab.logo_display->pixmap().isNull());
}

// Several edits in a row must not write anything straight away; only after the delay is the file
// written once, and it must match the golden file byte for byte.
TEST_F(SettingsTabTest, EditsAreWrittenOnceAfterTheDelayAsTheGoldenFile) {
    SettingsTab tab(nullptr, config());
    const std::string before = file();
    type(tab.entry("lab_name"), "Laboratorium Fotometrii");
    type(tab.entry("address"), QString::fromUtf8("ul. Góralska 5, Łódź"));
    type(tab.entry("email"), "lab@example.org");
    type(tab.entry("executor"), QString::fromUtf8("ó"));
    tab.show_table->click();
    type(tab.entry("lab_id"), "Z/12");
    type(tab.entry("method"), "PN-EN 13032");
    tab.show_table->click();  // hidden again: the texts stay and are written
    for (const char* k : {"polar_chart", "vis_grey_plane", "luminance_table"}) tab.switch_box(k)->click();
    EXPECT_EQ(file(), before);  // nothing yet: edits in quick succession give one write
    // qWaitFor polls for up to 5000 ms until the file differs from its first content.
    EXPECT_TRUE(QTest::qWaitFor([&] { return file() != before; }, 5000));
    const std::string golden = q58::test::read_text(q58::test::data_dir() / "reports" / "settings_golden.json");
    // The golden file holds a {LOGO} placeholder because the temporary folder, and so the logo
    // path, differs on every run.
    EXPECT_EQ(file(), replace_all(golden, "{LOGO}", default_logo().string()));
    EXPECT_FALSE(tab.table_frame->isVisibleTo(&tab));
}

TEST_F(SettingsTabTest, ClosingWritesAtOnce) {
    SettingsTab tab(nullptr, config());
    type(tab.entry("epic"), "E-1");
    tab._save_settings_close();
    EXPECT_EQ(stored().text("epic"), "E-1");
}

// The file sets only some keys and one table field; the tab fills the rest from the defaults, and
// the next save writes all six table fields and every key in the default order.
TEST_F(SettingsTabTest, AFileWithSomeKeysLoadsThemAndTheNextSaveWritesAll) {
    QImage own(30, 30, QImage::Format_RGB32);
    own.fill(Qt::red);
    own.save(QString::fromStdString((dir / "own.png").string()));
    q58::test::write_text(config(), "{\"logo_path\": \"" + (dir / "own.png").string() +
                                        "\", \"lab_name\": \"Lab\", \"show_table\": true, \"table_fields\": "
                                        "{\"method\": \"M\"}, \"vis_false_plane\": true}");
    const auto before = fs::last_write_time(config());
    SettingsTab tab(nullptr, config());
    // A complete logo and nothing to repair: loading writes nothing.
    EXPECT_EQ(fs::last_write_time(config()), before);
    EXPECT_EQ(tab.logo_path, (dir / "own.png").string());  // the stored logo stays
    EXPECT_EQ(tab.entry("lab_name")->text(), "Lab");
    EXPECT_EQ(tab.entry("address")->text(), "");
    EXPECT_EQ(tab.entry("method")->text(), "M");
    EXPECT_TRUE(tab.show_table->isChecked());
    EXPECT_TRUE(tab.table_frame->isVisibleTo(&tab));
    EXPECT_TRUE(tab.switch_box("vis_false_plane")->isChecked());
    EXPECT_FALSE(tab.switch_box("vis_grey_plane")->isChecked());
    tab._save_settings_close();
    const vis::ReportSettings s = stored();
    ASSERT_TRUE(s.table_fields);
    EXPECT_EQ(s.table_fields->size(), 6u);
    EXPECT_EQ(s.text("address"), "");
    // The grey-plane key comes before the false-plane key even though the loaded file listed only
    // the false plane.
    EXPECT_EQ(file().find("\"vis_grey_plane\"") < file().find("\"vis_false_plane\""), true);
}

TEST_F(SettingsTabTest, LogoFallsBackToTheDefault) {
    struct Case {
        const char* what;
        std::string stored;
    };
    q58::test::write_text(dir / "text.png", "not a picture");
    // Each case rewrites the file with an unusable logo path: a missing file, a file that is no
    // picture, and an empty path.
    for (const Case& c : {Case{"missing file", (dir / "gone.png").string()},
                          Case{"no picture", (dir / "text.png").string()}, Case{"empty", ""}}) {
        vis::ReportSettings s = vis::default_report_settings();
        s.logo_path = c.stored;
        vis::save_report_settings(config(), s);
        SettingsTab tab(nullptr, config());
        EXPECT_EQ(stored().logo_path, default_logo().string()) << c.what;
    }
    // A file chosen in the dialog that is no picture gives the default logo too.
    SettingsTab tab(nullptr, config());
    // A path chosen in the dialog is checked the same way as a stored one.
    tab._set_logo(dir / "text.png");
    tab._save_settings_close();
    EXPECT_EQ(stored().logo_path, default_logo().string());
}

// A truncated file must not stop the tab: its text is copied beside it as settings.json.damaged,
// the defaults are loaded and written, and the problem is shown.
TEST_F(SettingsTabTest, ADamagedFileStartsFromTheDefaultsAndIsKeptBeside) {
    q58::test::write_text(config(), "{\"lab_name\": \"Lab\",");
    SettingsTab tab(nullptr, config());
    EXPECT_EQ(tab.entry("lab_name")->text(), "");
    EXPECT_EQ(q58::test::read_text(dir / "settings.json.damaged"), "{\"lab_name\": \"Lab\",");
    EXPECT_NO_THROW(stored());
    EXPECT_FALSE(tab.problem().isEmpty());
    EXPECT_TRUE(tab.problem_label->isVisibleTo(&tab));
}

TEST_F(SettingsTabTest, AFailedWriteIsShownNotThrown) {
    // The folders in this path do not exist, so the write made on construction fails and is
    // reported through problem().
    SettingsTab tab(nullptr, dir / "no" / "such" / "settings.json");
    EXPECT_TRUE(tab.problem().startsWith("Cannot save"));
    EXPECT_NO_THROW(tab._save_settings_close());
}
