/*
 * Tests the IES (LM-63) reader. read_file reads a path and read_ies_text reads text given with a
 * file name for its messages; both return an IesReadResult holding the C and γ angles, one candela
 * row per C plane, the header lines split into fields, a list of lamp values indexed by the
 * lamp_info positions, and the text rows of any colour block. Fixtures come from the ies folder of
 * the test data. Broken input raises IesReadError, whose message names the file and the line. The
 * cases cover file layouts from 1986 to 2019, keyword value rules, blank lines, commas, and files
 * from other programs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundations/formats/ies_file.hpp"
#include "test_support.hpp"

using namespace q58::foundations;
namespace li = q58::foundations::lamp_info;

namespace {

std::filesystem::path fixture(const std::string& name) { return q58::test::data_dir() / "ies" / name; }

// lamp_info.at throws if the list is too short, so a missing entry fails the test instead of
// reading past the end.
const LampValue& at(const IesReadResult& r, std::size_t i) { return r.lamp_info.at(i).value; }

// Any other exception type passes through and fails the test; "(no error)" contains no expected
// message, so the EXPECT_NE that follows fails too.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const IesReadError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(IesRead, LegalFilesOfEveryShapeReadByTheirCounts) {
    struct Case {
        const char* file;
        std::vector<double> c;
        std::vector<double> gamma;
        std::size_t plane;
        // plane is the index of the C plane whose candela row is compared.
        std::vector<double> candela;  // of that plane
        // The 2019 file reads the number of luminaires as an integer, the other files as a real.
        LampValue name, shape, watts, lamps;
    };
    const Case cases[] = {
        // Wrapped lists, tilt data, CR LF and blank lines at the end.
        {"wrapped_2002_tilt_include.ies",
         {0, 90, 180},
         {0, 10, 20, 30, 40, 50, 60, 70, 80, 90},
         2,
         {1000, 990, 960, 900, 820, 700, 560, 380, 180, 0},
         std::string("Linear pendant 1200"),
         std::string("rectangle"),
         38.5,
         1.0},
        // 1995 header, LF, several blanks and a tab between values.
        {"lm63_1995.ies",
         {0},
         {0, 22.5, 45, 67.5, 90},
         0,
         {500, 480, 400, 250, 60},
         std::string("Downlight"),
         std::string("round"),
         12.0,
         1.0},
        {"lm63_2019.ies",
         {0, 180},
         {0, 45, 90},
         1,
         {420, 310, 90},
         std::string("Wall washer"),
         std::string("circle"),
         15.5,
         std::int64_t{1}},
        {"axial_one_plane.ies",
         {0},
         {0, 15, 30, 45, 60, 75, 90},
         0,
         {300, 290, 250, 190, 110, 40, 0},
         std::string("Round downlight"),
         std::string("rectangle"),
         9.5,
         1.0},
        {"quadrant_0_90.ies",
         {0, 45, 90},
         {0, 45, 90},
         2,
         {120, 90, 30},
         std::string("Street lantern"),
         std::string("rectangle"),
         40.0,
         1.0},
        {"factors.ies", {0, 180}, {0, 90}, 1, {100, 40}, std::string("Twin lamp"), std::string("rectangle"), 58.0, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const IesReadResult r = read_file(fixture(c.file));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.c_angles, c.c);
        EXPECT_EQ(r.gamma_angles, c.gamma);
        // One candela row per C plane, each as long as the γ list.
        ASSERT_EQ(r.candela.size(), c.c.size());
        for (const auto& row : r.candela) EXPECT_EQ(row.size(), c.gamma.size());
        EXPECT_EQ(r.candela[c.plane], c.candela);
        // The lamp value list has 19 entries whatever the file's version.
        ASSERT_EQ(r.lamp_info.size(), 19u);
        EXPECT_EQ(at(r, li::name), c.name);
        EXPECT_EQ(at(r, li::shape), c.shape);
        EXPECT_EQ(at(r, li::power), c.watts);
        EXPECT_EQ(at(r, li::luminaires), c.lamps);
        // Angle counts are stored as integers taken from the list lengths.
        EXPECT_EQ(at(r, li::number_of_c), LampValue{static_cast<std::int64_t>(c.c.size())});
        EXPECT_EQ(at(r, li::number_of_y), LampValue{static_cast<std::int64_t>(c.gamma.size())});
        // The header ends with the γ line and the C line as the file spells them.
        ASSERT_GE(r.header_rows.size(), 2u);
        EXPECT_EQ(r.header_rows[r.header_rows.size() - 2].size(), c.gamma.size());
        EXPECT_EQ(r.header_rows.back().size(), c.c.size());
        // None of these files has a colour block.
        EXPECT_TRUE(r.x_rows.empty());
    }
}

TEST(IesRead, ValuesComeBackAsTheyStandInTheFile) {
    const IesReadResult r = read_file(fixture("factors.ies"));
    // The candela factor is stored, but the candela values stay unscaled (100 and 50).
    EXPECT_EQ(at(r, li::candela_factor), LampValue{2.5});  // not applied to the candela values
    EXPECT_EQ(r.candela[0], (std::vector<double>{100, 50}));
    EXPECT_EQ(at(r, li::luminous_flux), LampValue{1200.0});
    EXPECT_EQ(at(r, li::voltage), LampValue{230.0});
    EXPECT_EQ(at(r, li::current), LampValue{0.4});
    EXPECT_EQ(at(r, li::power_factor), LampValue{std::int64_t{1}});  // "abc" in a 2002 file
    EXPECT_EQ(at(r, li::unit), LampValue{1.0});
    // Text follows the stored type: the integer 1 prints as "1", the real 1.0 as "1.0".
    EXPECT_EQ(lamp_value_text(at(r, li::power_factor)), "1");
    EXPECT_EQ(lamp_value_text(at(r, li::unit)), "1.0");

    const IesReadResult t = read_file(fixture("wrapped_2002_tilt_include.ies"));
    // Lines up to the γ values keep their shape: the tilt data lines stay as they were.
    EXPECT_EQ(t.header_rows[7], (IesFields{"TILT=INCLUDE"}));
    EXPECT_EQ(t.header_rows[10], (IesFields{"0", "15", "30", "45", "60", "75", "90"}));
    // The line that carries the 38.5 input watts read above.
    EXPECT_EQ(t.header_rows[14], (IesFields{"1", "1", "38.5"}));
    EXPECT_EQ(t.header_rows[15], (IesFields{"0", "10", "20", "30", "40", "50", "60", "70", "80", "90"}));
    // The header ends with the γ line at 15 and the C line at 16.
    EXPECT_EQ(t.header_rows.size(), 17u);

    const IesReadResult v = read_file(fixture("lm63_2019.ies"));
    EXPECT_EQ(at(v, li::voltage), LampValue{230.0});
    EXPECT_EQ(at(v, li::current), LampValue{0.35});
    EXPECT_EQ(at(v, li::power_factor), LampValue{0.95});
    EXPECT_EQ(at(v, li::measurement_type), LampValue{std::int64_t{1}});
}

TEST(IesRead, ColourBlockInOtherLetterCases) {
    const IesReadResult r = read_file(fixture("extension_lower_case.ies"));
    // Colour block keywords are matched in any letter case; its rows keep their text fields.
    EXPECT_EQ(r.x_rows, (IesTextRows{{"1.5", "2.5"}, {"3.5", "4.5"}}));
    EXPECT_EQ(r.y_rows.size(), 2u);
    EXPECT_EQ(r.z_rows[1], (std::vector<std::string>{"0.125", "0.0"}));
    // The colour block's plane and angle counts are stored as reals.
    EXPECT_EQ(at(r, li::extension_c), LampValue{2.0});
    EXPECT_EQ(at(r, li::extension_y), LampValue{2.0});
}

TEST(IesRead, BrokenFilesNameTheLine) {
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"broken_truncated.ies", "line 8: the file ends after 2 of the 3 candela values of C plane 2"},
        {"broken_nonnumeric.ies", "line 8: \"x9\" among the candela values of C plane 2 (180.0) is not a number"},
        {"broken_extra_values.ies", "line 9: \"12\" follows the last candela value"},
    };
    for (const auto& c : cases) {
        const std::string msg = error_of([&] { read_file(fixture(c.file)); });
        EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        // The message also carries the file name given to the reader.
        EXPECT_NE(msg.find(c.file), std::string::npos) << msg;
    }
}

TEST(IesRead, BrokenTextsAreRefused) {
    // A minimal valid body: 1 lamp, -1 lumens, multiplier 1, 2 vertical and 2 horizontal angles,
    // type 1, units 2, no size, then γ 0 90, C 0 180 and a 2 by 2 table.
    const std::string tail = "TILT=NONE\n1 -1 1 2 2 1 2 0 0 0\n1 1 10\n0 90\n0 180\n1 2\n3 4\n";
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "line 1: the first line is blank"},
        {"\nIESNA:LM-63-2002\n" + tail, "line 1: the first line is blank"},
        {"IESNA:LM-63-2002\n[TEST] x\n1 2 3\n", "line 3: the file ends without a TILT= line"},
        {"IESNA:LM-63-2002\n[LUMINAIRE] \"open\n" + tail, "line 2: a quoted field is not closed"},
        {"IESNA:LM-63-2002\nTILT=NONE\n1 -1 1 0 2 1 2 0 0 0\n1 1 10\n", "line 3: the number of vertical angles 0"},
        {"IESNA:LM-63-2002\nTILT=NONE\n1,-1,1,2,,2,1,2,0,0,0\n", "line 3: two commas stand with no value between them"},
        // Counts far beyond what the file holds are refused before any room is set aside.
        {"IESNA:LM-63-2002\nTILT=NONE\n1 -1 1 10000000 10000000 1 2 0 0 0\n1 1 10\n0 90\n0 180\n1 2\n3 4\n",
         "line 3: the counts 10000000 × 10000000 need 100000020000000 values"},
        {"IESNA:LM-63-2002\nTILT=NONE\n1 -1 1 2 2 1 2 0 0\n", "the file ends before the height"},
        {"IESNA:LM-63-2002\nTILT=NONE\n1 -1 1 2 2 1 2 0 0 0\n1 1 ten\n", "line 4: \"ten\" (the input watts)"},
        {"IESNA:LM-63-2002\n[Number_of_C] 3\n" + tail, "line 2: the colour block has 3.0 C planes"},
        {"IESNA:LM-63-2002\n[_X] 1 2\n" + tail, "line 2: the colour block has 1 [_X] lines for 2 C planes"},
        {"IESNA:LM-63-2002\n[_X] 1 2\n[_X] 1\n" + tail, "line 3: the [_X] line has 1 values for 2 γ angles"},
        {"IESNA:LM-63-2002\n[Number_of_C] two\n" + tail, "line 2: the value \"two\" of [Number_of_C] is not a number"},
        {"IES:LM-63-2019\n[_VOLTAGE] 230.0_V\n" + tail, "line 2: the value \"230.0_V\" of [_VOLTAGE]"},
        {"IES:LM-63-2019\n[LUMINAIRE]\n" + tail, "line 2: the keyword line [LUMINAIRE] has no value"},
        {"IES:LM-63-2019\nTILT=NONE\n1.0 -1 1 2 2 1 2 0 0 0\n1 1 10\n0 90\n0 180\n1 2\n3 4\n",
         "line 3: the number of lamps \"1.0\" is not an integer"},
        {"IESNA91\nTILT=NONE\n1\n-1\n1\n2.0\n2\n1\n2\n0 0 0\n1 1 10\n0 90\n0 180\n1 2\n3 4\n",
         "line 6: the number of vertical angles \"2.0\" is not an integer"},
    };
    for (const auto& c : cases) {
        const std::string msg = error_of([&] { read_ies_text(c.text, "in.ies"); });
        EXPECT_NE(msg.find(c.message), std::string::npos) << c.text << "\n -> " << msg;
    }
}

TEST(IesRead, PathEndingDecidesWhetherTheFileIsRead) {
    q58::test::TempDir dir;
    // Only an all lower-case or all upper-case .ies ending is read; any other ending gives ok
    // false without opening, while a missing .ies file is opened and throws.
    EXPECT_FALSE(read_file(dir / "missing.Ies").ok);  // not opened at all
    EXPECT_FALSE(read_file(dir / "lamp.txt").ok);
    EXPECT_THROW(read_file(dir / "missing.ies"), IesReadError);
    q58::test::write_text(dir / "copy.IES", q58::test::read_text(fixture("quadrant_0_90.ies")));
    EXPECT_TRUE(read_file(dir / "copy.IES").ok);
}

TEST(IesRead, KeywordValueRulesOf2002And2019) {
    // Two γ angles and one C plane, so the table is a single row, 1 2.
    const std::string tail = "TILT=NONE\n1 -1 1 2 1 1 2 0 0 0\n1 1 10\n0 90\n0\n1 2\n";
    struct Case {
        std::string head;
        std::size_t position;
        LampValue expected;
    };
    const Case cases[] = {
        {"IESNA:LM-63-2002\n[_VOLTAGE] 230.0_V\n", li::voltage, 230.0},
        {"IESNA:LM-63-2002\n[_VOLTAGE] \"0.0 V\"\n", li::voltage, 0.0},
        // Units of any length come off in 2002 files; a value without one stays as it is.
        {"IESNA:LM-63-2002\n[_VOLTAGE] 230V\n", li::voltage, 230.0},
        {"IESNA:LM-63-2002\n[_VOLTAGE] 230 V\n", li::voltage, 230.0},
        {"IESNA:LM-63-2002\n[_VOLTAGE] \"230 V\"\n", li::voltage, 230.0},
        {"IESNA:LM-63-2002\n[_VOLTAGE] 12VDC\n", li::voltage, 12.0},
        {"IESNA:LM-63-2002\n[_VOLTAGE] 230\n", li::voltage, 230.0},
        {"IESNA:LM-63-2002\n[_CURRENT] 0.35A\n", li::current, 0.35},
        {"IESNA:LM-63-2002\n[_CURRENT] x\n", li::current, 0.0},
        {"IES:LM-63-2019\n[_VOLTAGE] 230V\n", li::voltage, 230.0},
        // An unquoted name is the rest of the line; a quoted one is the quoted text.
        {"IESNA:LM-63-2002\n[LUMINAIRE] Two words\n", li::name, std::string("Two words")},
        {"IESNA:LM-63-2002\n[LUMINAIRE] \"Two words\"\n", li::name, std::string("Two words")},
        {"IESNA:LM-63-2002\n[LUMINAIRE] \"Two\" words\n", li::name, std::string("Two")},
        {"IES:LM-63-2019\n[LUMINAIRE] Two  words\n", li::name, std::string("Two  words")},
        {"IESNA91\n[LUMINAIRE] Two words\nTILT=NONE\n1\n-1\n1\n2\n1\n1\n2\n0 0 0\n1 1 10\n0 90\n0\n1 2\n", li::name,
         std::string("Two words")},
        {"IESNA:LM-63-2002\nNumber_of_Pixels_C0y0 12\n", li::number_of_pixels, 12.0},
    };
    for (const auto& c : cases) {
        // Every head but the IESNA91 one ends before TILT and gets the shared tail appended.
        const std::string text = c.head.starts_with("IESNA91") ? c.head : c.head + tail;
        const IesReadResult r = read_ies_text(text, "in.ies");
        EXPECT_EQ(at(r, c.position), c.expected) << c.head;
    }
    // The main window's reading takes the name from "[LAMP]" in 2002 files and none from 2019 files.
    const std::string both = "[LUMINAIRE] Fixture\n[LAMP] LED module\n";
    // IesNameSource::lamp takes the name from [LAMP] instead of [LUMINAIRE].
    EXPECT_EQ(at(read_ies_text("IESNA:LM-63-2002\n" + both + tail, "a.ies", IesNameSource::lamp), li::name),
              LampValue{std::string("LED module")});
    EXPECT_EQ(at(read_ies_text("IES:LM-63-2019\n" + both + tail, "a.ies", IesNameSource::lamp), li::name),
              LampValue{std::string()});
}

TEST(IesRead, OldestLayoutWithoutIdentifierLine) {
    // A 1986 file starts straight with its text lines; TILT= marks the start of the numbers.
    const IesReadResult r = read_ies_text(
        "Example 1986 data\nLUMINAIRE: wall pack\nTILT=lamp.tlt\n1 -1 1 3 1 1 2 0 0 0\n1 1 20\n0 45 90\n0\n9 6 3\n",
        "old.ies");
    // TILT= followed by a file name takes no tilt data from this text, so the numbers follow right
    // after it.
    EXPECT_EQ(r.candela, (std::vector<std::vector<double>>{{9, 6, 3}}));
    EXPECT_EQ(at(r, li::shape), LampValue{std::string("round")});
}

TEST(IesRead, BlankLinesDoNotShiftTheTables) {
    // A blank line among the keyword lines and inside the values, and blank lines at the end.
    const IesReadResult r = read_ies_text(
        "IESNA:LM-63-2002\r\n[TEST] 1\r\n\r\n[LUMINAIRE] X\r\nTILT=NONE\r\n1 -1 1 2 2 1 2 0 0 0\r\n1 1 10\r\n"
        "0 90\r\n\r\n0 180\r\n1 2\r\n3 4\r\n\r\n\r\n",
        "blank.ies");
    EXPECT_EQ(r.candela, (std::vector<std::vector<double>>{{1, 2}, {3, 4}}));
    EXPECT_EQ(r.c_angles, (std::vector<double>{0, 180}));
    // A blank line stays in header_rows as an empty row, so each row index still matches its line
    // in the file.
    EXPECT_EQ(r.header_rows[2], IesFields{});
    EXPECT_EQ(r.header_rows.back(), (IesFields{"0", "180"}));
}

// Files written by other photometric programs: commas between numbers, units of any length,
// names with blanks left unquoted.
TEST(IesRead, FilesFromOtherPrograms) {
    const IesReadResult commas = read_file(fixture("other_program_commas.ies"));
    EXPECT_EQ(commas.c_angles, (std::vector<double>{0, 45, 90}));
    EXPECT_EQ(commas.gamma_angles, (std::vector<double>{0, 15, 30, 45}));
    EXPECT_EQ(commas.candela,
              (std::vector<std::vector<double>>{{500, 480, 400, 250}, {510, 470, 390, 240}, {520, 460, 380, 230}}));
    EXPECT_EQ(at(commas, li::luminous_flux), LampValue{1200.0});
    EXPECT_EQ(at(commas, li::z_dimension), LampValue{0.1});
    EXPECT_EQ(at(commas, li::power), LampValue{19.0});
    EXPECT_EQ(at(commas, li::name), LampValue{std::string("Panel 600 opal")});
    // The numeric header rows are split by the same rule, so saving under them puts the new
    // counts where the reader looks for them.
    EXPECT_EQ(commas.header_rows[7], (IesFields{"1", "1200", "1.0", "4", "3", "1", "2", "0.5", "0.5", "0.1"}));
    LidGrid g;
    g.c_angles = {0, 90};
    g.gamma_angles = {0, 90};
    g.intensities = {{5, 1}, {4, 2}};
    // rows_with_loaded_header keeps the loaded header but puts the new grid's counts and angles
    // in, so the saved text reads back with the new table and the old flux.
    const IesReadResult saved = read_ies_text(ies_rows_text(rows_with_loaded_header(commas.header_rows, g)), "s.ies");
    EXPECT_EQ(saved.candela, g.intensities);
    EXPECT_EQ(at(saved, li::luminous_flux), LampValue{1200.0});

    const IesReadResult units = read_file(fixture("other_program_units.ies"));
    EXPECT_EQ(at(units, li::voltage), LampValue{12.0});
    // Units written by other programs come off these values too.
    EXPECT_EQ(at(units, li::current), LampValue{0.35});

    const IesReadResult names = read_file(fixture("other_program_names.ies"));
    EXPECT_EQ(at(names, li::name), LampValue{std::string("Linear pendant LP-1200 opal")});
    const IesReadResult lamp = read_file(fixture("other_program_names.ies"), IesNameSource::lamp);
    // The same file read with the lamp name source gives its [LAMP] text.
    EXPECT_EQ(at(lamp, li::name), LampValue{std::string("LED module 4000 K")});
}
