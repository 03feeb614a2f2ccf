/*
 * Tests ResultsTableModel without any widgets: a fresh model's 28 rows, their colours and uids,
 * update_column, block moves addressed by uid, and the JSON config. Saving must match fixture
 * files byte for byte, reload to the same bytes, keep an existing file's mode and leave no extra
 * files; refused files must leave the model and its binding untouched. Loading applies rows by
 * position and recolours them, and once load_config has set filepath, every move is saved to that
 * file and a failed save is reported after the move is already done.
 */
#include "colorimetry/ui/results_table_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "test_support.hpp"

using namespace q58::colorimetry::ui;
namespace fs = std::filesystem;

namespace {

// Row names in the model's current order, used to compare whole orderings.
std::vector<std::string> names(const ResultsTableModel& m) {
    std::vector<std::string> out;
    for (const auto& r : m.rows) out.push_back(r.name);
    return out;
}

// Returns an empty string when no row has that name.
std::string uid_of(const ResultsTableModel& m, const std::string& name) {
    for (const auto& r : m.rows)
        if (r.name == name) return r.uid;
    return {};
}

// Expected files live under the test data folder in results_table.
fs::path fixture(const std::string& name) { return q58::test::data_dir() / "results_table" / name; }

// Replaces the first occurrence of `from` after the first occurrence of `anchor`.
std::string replace_after(std::string text, const std::string& anchor, const std::string& from, const std::string& to) {
    // Both strings must be present: with either missing, p is npos and std::string::replace throws
    // std::out_of_range.
    auto a = text.find(anchor);
    auto p = text.find(from, a);
    text.replace(p, from.size(), to);
    return text;
}

}  // namespace

TEST(ResultsTableModel, FreshModelAndColumnUpdate) {
    ResultsTableModel m;
    // Defaults: 28 rows with "x" first, "Peak Wav." at 12, a grey15 background at 13 and #E60036
    // at 22.
    ASSERT_EQ(m.rows.size(), 28u);
    EXPECT_EQ(names(m).front(), "x");
    EXPECT_EQ(m.rows[12].name, "Peak Wav.");
    EXPECT_EQ(m.rows[13].bg_color, "grey15");
    EXPECT_EQ(m.rows[22].bg_color, "#E60036");
    std::set<std::string> uids;
    for (const auto& r : m.rows) uids.insert(r.uid);
    EXPECT_EQ(uids.size(), 28u);
    // Each uid has the 36-character standard UUID text form, with the version digit 4 at index 14.
    EXPECT_EQ(m.rows[0].uid.size(), 36u);
    EXPECT_EQ(m.rows[0].uid[14], '4');

    // update_column marks the model changed; every other cell of column 1 and every cell of column
    // 2 still reads as empty text.
    m.update_column(1, {{"x", 0.3127}});
    EXPECT_TRUE(m.changed);
    EXPECT_EQ(cell_text(*m.rows[0].value(1)), "0.3127");
    for (std::size_t i = 1; i < 28; ++i) EXPECT_EQ(cell_text(*m.rows[i].value(1)), "") << i;
    EXPECT_EQ(cell_text(*m.rows[0].value(2)), "");
    // An unknown uid makes by_uid throw std::out_of_range.
    EXPECT_THROW(m.by_uid("no-such-row"), std::out_of_range);
}

TEST(ResultsTableModel, MovesAsABlockAndRefusesAtTheEnds) {
    ResultsTableModel m;
    const auto before = names(m);
    // The first row cannot move up, so the order is unchanged.
    m.move_up({uid_of(m, "x")});
    EXPECT_EQ(names(m), before);
    // The unknown uid is ignored while y and Duv each go up one place: y to 0 and Duv to 9, with b
    // pushed down to 10.
    m.move_up({uid_of(m, "y"), uid_of(m, "Duv"), "unknown"});
    auto n = names(m);
    EXPECT_EQ(n[0], "y");
    EXPECT_EQ(n[1], "x");
    EXPECT_EQ(n[9], "Duv");
    EXPECT_EQ(n[10], "b");
    // A block of neighbours moves together.
    m.move_down({uid_of(m, "R13"), uid_of(m, "R12")});
    n = names(m);
    EXPECT_EQ(n[25], "R14");
    EXPECT_EQ(n[26], "R12");
    EXPECT_EQ(n[27], "R13");
    // R13 is last now, so a selection holding it does not move.
    m.move_down({uid_of(m, "R14"), uid_of(m, "R13")});
    EXPECT_EQ(names(m), n);
}

TEST(ResultsTableModel, FileIsByteExact) {
    ResultsTableModel m;
    q58::test::TempDir dir;
    m.save_config(dir / "a.json");
    EXPECT_EQ(q58::test::read_text(dir / "a.json"), q58::test::read_text(fixture("defaults.json")));
    // Saving to a chosen path does not bind the model to it; filepath stays empty.
    EXPECT_TRUE(m.filepath.empty());

    // Column 1 gets a double, an int64, a NaN and a double, so the fixture pins how each variant
    // type is written.
    m.update_column(1, {{"x", 0.3127}, {"CCT", std::int64_t{6500}}, {"Duv", std::nan("")}, {"Ra", 95.5}});
    // values is replaced directly, bypassing update_column; 1e-05 and -0.0 pin the number
    // formatting.
    m.by_uid(uid_of(m, "Y")).values = {{1, 1e-05}, {2, 350.0}, {3, -0.0}};
    // Text cells holding non-ASCII bytes, a quote, a backslash and a newline check the writer's
    // string escaping.
    m.by_uid(uid_of(m, "L")).values = {{1, std::string("\xC5\x81\xC3\xB3"
                                                       "d\xC5\xBA \xC2\xB5\xC2\xB0")},
                                       {2, std::string("a\"b\\c\n")},
                                       {3, std::string("\xF0\x9F\x98\x80\x7F")}};
    // Positive and negative infinity must also round-trip through the file.
    m.by_uid(uid_of(m, "Ra")).values = {{1, 95.5}, {2, HUGE_VAL}, {3, -HUGE_VAL}};
    for (auto& r : m.rows) {
        if (r.name == "x" || r.name == "CCT" || r.name == "Duv") {
            r.set_value(2, std::string("-"));
            r.set_value(3, std::string("-"));
        }
    }
    m.save_config(dir / "b.json");
    EXPECT_EQ(q58::test::read_text(dir / "b.json"), q58::test::read_text(fixture("mixed_values.json")));

    // Reading it back gives the same bytes again.
    ResultsTableModel back;
    back.load_config(dir / "b.json");
    back.save_config(dir / "c.json");
    EXPECT_EQ(q58::test::read_text(dir / "c.json"), q58::test::read_text(dir / "b.json"));
    // rows[10] is Duv, whose NaN must come back as a double NaN rather than as text.
    EXPECT_TRUE(std::isnan(std::get<double>(*back.rows[10].value(1))));
    // Loading binds the model to the file it read.
    EXPECT_EQ(back.filepath, dir / "b.json");
}

TEST(ResultsTableModel, SavingKeepsTheFileModeAndLeavesNoTemporaryFile) {
    ResultsTableModel m;
    q58::test::TempDir dir;
    const fs::path file = dir / "colorimetry_treview_config.json";
    q58::test::write_text(file, "old");
    // The existing file gets owner read and write only; the save must replace its content, keep
    // that mode and leave exactly one entry in the folder.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    m.save_config(file);
    EXPECT_EQ(q58::test::read_text(file), q58::test::read_text(fixture("defaults.json")));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // A path whose folder does not exist makes save_config throw std::runtime_error.
    EXPECT_THROW(m.save_config(dir / "missing" / "x.json"), std::runtime_error);
}

TEST(ResultsTableModel, RefusedFilesChangeNothing) {
    const std::string good = q58::test::read_text(fixture("defaults.json"));
    // Drop the last row: the text from the 28th row's opening brace up to the array's end.
    std::string short_rows = good;
    {
        // The last row's opening brace is found by its 8-space indent; the "}," before it closes
        // row 27, and the text is cut there and the array and object closed again.
        auto last = short_rows.rfind("        {");
        auto comma = short_rows.rfind("},", last);
        short_rows = short_rows.substr(0, comma + 1) + "\n    ]\n}";
    }
    struct Case {
        const char* label;
        std::string text;
        std::string message;  // empty: only that it is refused
    } cases[] = {
        {"27 rows", short_rows, "Nieprawidłowa liczba parametrów w pliku configu."},
        {"other tag", replace_after(good, "\"tag\"", "CONFIG_v1", "CONFIG_v2"),
         "Niepoprawny lub niekompatybilny plik configu."},
        {"no rows", "{\"tag\": \"RESULTS_TABLE_CONFIG_v1\", \"rows\": []}",
         "Nieprawidłowa liczba parametrów w pliku configu."},
        {"not an object", "[1, 2]", "Niepoprawny lub niekompatybilny plik configu."},
        {"broken JSON", good.substr(0, 200), ""},
        // A fault in the last row must not leave the 27 before it applied.
        {"bad last row", replace_after(good, "\"R14\"", "\"visible\": true", "\"visible\": \"yes\""), ""},
        {"bad column key", replace_after(good, "\"R14\"", "\"1\": \"\"", "\"one\": \"\""), ""},
    };
    q58::test::TempDir dir;
    // Each model first moves y up and hides row 5, so a load that applied even part of a bad file
    // would change config_text.
    for (const auto& c : cases) {
        ResultsTableModel m;
        m.move_up({uid_of(m, "y")});
        m.rows[5].visible = false;
        const std::string before = m.config_text();
        const auto path = dir / "bad.json";
        q58::test::write_text(path, c.text);
        // Only ResultsConfigError is caught; any other exception escapes and fails the test.
        try {
            m.load_config(path);
            ADD_FAILURE() << c.label << " was accepted";
        } catch (const ResultsConfigError& e) {
            if (!c.message.empty()) {
                EXPECT_EQ(e.what(), c.message) << c.label;
            }
        }
        EXPECT_EQ(m.config_text(), before) << c.label;
        EXPECT_TRUE(m.filepath.empty()) << c.label;
    }
    // For a missing file the error's what() text is the path itself.
    ResultsTableModel m;
    try {
        m.load_config(dir / "missing.json");
        FAIL();
    } catch (const ResultsConfigError& e) {
        EXPECT_EQ(e.what(), (dir / "missing.json").string());
    }
}

TEST(ResultsTableModel, LoadAppliesByPositionAndRecolours) {
    std::string text = q58::test::read_text(fixture("defaults.json"));
    // Swap the names of the first two rows, recolour "Peak Wav." and R9, drop R1's values,
    // hide X.
    text = replace_after(text, "\"name\": \"x\"", "\"x\"", "\"y\"");
    text = replace_after(text, "\"name\": \"y\",\n            \"visible\": true,\n            \"fg_color\": \"grey17\"",
                         "\"name\": \"y\"", "\"name\": \"x\"");
    text = replace_after(text, "\"Peak Wav.\"", "\"bg_color\": \"grey15\"", "\"bg_color\": \"#123456\"");
    text = replace_after(text, "\"R9\"", "\"bg_color\": \"#E60036\"", "\"bg_color\": \"#123456\"");
    text = replace_after(text, "\"name\": \"X\"", "\"visible\": true", "\"visible\": false");
    {
        // Erases from the comma before R1's "values" key through the brace closing the block that
        // holds key "3", so R1 has no values in the file.
        auto a = text.find("\"name\": \"R1\"");
        auto v = text.find(",\n            \"values\"", a);
        auto end = text.find("}", text.find("\"3\"", v));
        text.erase(v, end + 1 - v);
    }
    q58::test::TempDir dir;
    q58::test::write_text(dir / "l.json", text);
    ResultsTableModel m;
    // The uid at position 0 is captured before loading to check that uids stay with positions, not
    // with names.
    const std::string first_uid = m.rows[0].uid;
    m.load_config(dir / "l.json");
    EXPECT_EQ(m.rows[0].name, "y");
    EXPECT_EQ(m.rows[0].uid, first_uid);  // identifiers stay with the positions
    EXPECT_EQ(m.rows[1].name, "x");
    EXPECT_FALSE(m.rows[2].visible);
    EXPECT_EQ(m.rows[12].bg_color, "grey15");  // 13th of the rows without a capital R
    EXPECT_EQ(m.rows[12].fg_color, "grey15");
    // R9 takes the file's #123456 background, while "Peak Wav." keeps grey15 whatever the file
    // says.
    EXPECT_EQ(m.rows[22].bg_color, "#123456");
    EXPECT_EQ(m.rows[1].bg_color, "grey17");
    const auto& r1 = m.rows[14];
    ASSERT_EQ(r1.values.size(), 3u);
    // rows[14] is R1; with no values in the file, all three of its cells read "-".
    for (int col = 1; col <= 3; ++col) EXPECT_EQ(cell_text(*r1.value(col)), "-");
}

TEST(ResultsTableModel, BoundModelSavesItsMoves) {
    q58::test::TempDir dir;
    ResultsTableModel m;
    m.move_up({uid_of(m, "y")});
    // Before any load the model has no filepath, so the move writes no file.
    EXPECT_FALSE(fs::exists(dir / "f.json"));  // not bound: nothing written
    m.save_config(dir / "f.json");
    // load_config binds the model to f.json, so the move_down that follows is written there and a
    // second model reading the file sees the same order.
    m.load_config(dir / "f.json");
    m.move_down({uid_of(m, "y")});
    ResultsTableModel other;
    other.load_config(dir / "f.json");
    EXPECT_EQ(names(other), names(m));
    EXPECT_EQ(names(other)[0], "x");

    // A save that fails still leaves the move done, and says so.
    m.filepath = dir / "no-such-folder" / "f.json";
    EXPECT_THROW(m.move_up({uid_of(m, "y")}), std::runtime_error);
    EXPECT_EQ(names(m)[0], "y");
}

TEST(ResultsTableModel, InstalledLayoutIsTheDefaults) {
    // The layout file shipped under files/libs must equal the defaults, both as a loaded model and
    // byte for byte.
    const fs::path installed = fs::path(Q58_SOURCE_DIR) / "files" / "libs" / kResultsConfigFileName;
    ResultsTableModel m;
    m.load_config(installed);
    EXPECT_EQ(m.config_text(), ResultsTableModel().config_text());
    EXPECT_EQ(q58::test::read_text(installed), m.config_text());
}
