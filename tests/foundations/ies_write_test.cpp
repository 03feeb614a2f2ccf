/*
 * Tests the IES writer end to end. Run entries or loaded header rows plus a LidGrid go through a
 * row builder (lm63_2002_rows, iesna91_rows or rows_with_loaded_header). ies_rows_text then turns
 * the rows into CRLF text, and write_ies_rows saves them. The text is read back with read_file or
 * read_ies_text, and a re-save under the loaded header must match the written bytes. Other cases
 * check that counts are placed where the reader finds them in headers from other programs. They
 * also check that malformed grids, colour blocks and tilt counts raise std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundations/formats/ies_file.hpp"
#include "test_support.hpp"

using namespace q58::foundations;
namespace li = q58::foundations::lamp_info;

namespace {

// Two planes given out of C order, γ angles that need rounding, values that round to even.
LidGrid sample_grid() {
    // Plane order is kept: intensities, x, y and z row i belongs to c_angles[i]. So {10.125, 5, 0}
    // is the 90° plane, and the LM-63-2002 layout prints it after the 0° plane.
    LidGrid g;
    g.c_angles = {90, 0};
    // 45.00004 is expected to print as 45.0, and 10.125 and 0.125 as 10.12 and 0.12, which is
    // half-to-even at two decimals.
    g.gamma_angles = {0, 45.00004, 90};
    g.intensities = {{10.125, 5, 0}, {20, 10.5, 1e-5}};
    g.x = {{1.005, 2, 3}, {4, 5, 6}};
    g.y = {{0.5, 0.25, 0.125}, {1, 1, 1}};
    g.z = {{0, 0, 0}, {7, 8, 9}};
    return g;
}

GoniometerRunEntries sample_entries() {
    // Entries are raw text as typed. "1234,56" is a decimal comma and prints as 1234.6. Unparsable
    // "x" and "abc" become 0.0, and the empty power factor becomes 1.0.
    GoniometerRunEntries e;
    e.luminaire_name = "Lamp A 1";
    e.lamps = "2";
    e.lamp_flux = "1234,56";
    e.width = "0.123";
    e.length = "x";
    e.height = "0.3";
    e.power = "12.25";
    e.voltage = "230";
    e.current = "abc";
    e.power_factor = "";
    e.distance_m = 3.0;
    // Comma operators chain the five date and time assignments. They show up as "2024-03-05" and
    // "9_5" in the header.
    e.year = 2024, e.month = 3, e.day = 5, e.hour = 9, e.minute = 5;
    return e;
}

// Every line, the last included, ends in CRLF, matching what the writer emits.
std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// Only angles and candela are carried over. Colour rows go to rows_with_loaded_header through its
// separate pointer instead.
LidGrid grid_of(const IesReadResult& r) {
    LidGrid g;
    g.c_angles = r.c_angles;
    g.gamma_angles = r.gamma_angles;
    g.intensities = r.candela;
    return g;
}

}  // namespace

TEST(IesWrite, GoniometerColourFileLayout) {
    const LidGrid g = sample_grid();
    // Two decimals: x 1.005 prints as "1.0" and y 0.125 as "0.12".
    const IesXyzText xyz = xyz_text_rounded(g, 2);
    // The counts line follows the LM-63 field order: 2 lamps, 1234.6 lm, multiplier 1.0, 3 γ
    // angles, 2 C planes, type 1, units 2, then width 0.123→0.12, length "x"→0.0 and height 0.3.
    // The next line carries 12.25 W rounded to 12.2.
    const std::string text = ies_rows_text(lm63_2002_rows(goniometer_lm63_header(sample_entries()), g, &xyz));
    EXPECT_EQ(text, crlf({
                        "IESNA:LM-63-2002",
                        "[TEST] ",
                        "[TESTLAB] LAB",
                        "[TESTDATE] 2024-03-05",
                        "[ISSUEDATE] 9_5",
                        "[MANUFAC] ",
                        "[LUMCAT] ",
                        "[LUMINAIRE] \"Lamp A 1\"",
                        "[LAMPCAT] ",
                        "[LAMP] ",
                        "[_SUBMITTER] ",
                        "[_OPERATOR] ",
                        "[_VOLTAGE] 230.0_V",
                        "[_CURRENT] 0.0_A",
                        "[_POWERFACTOR] 1.0",
                        "[_TESTINST] Tarvek_Gonio_15",
                        "[_TESTDIST] 3.0",
                        "[Number_of_C] 2",
                        "[Number_of_y] 3",
                        "[_X] 4.0 5.0 6.0",
                        "[_X] 1.0 2.0 3.0",
                        "[_Y] 1.0 1.0 1.0",
                        "[_Y] 0.5 0.25 0.12",
                        "[_Z] 7.0 8.0 9.0",
                        "[_Z] 0.0 0.0 0.0",
                        "TILT=NONE",
                        "2 1234.6 1.0 3 2 1 2 0.12 0.0 0.3",
                        "1.0 1.0 12.2",
                        "0.0 45.0 90.0",
                        "0.0 90.0",
                        "20.0 10.5 0.0",
                        "10.12 5.0 0.0",
                    }));
}

TEST(IesWrite, OwnFilesReadBackAndRoundTripByteForByte) {
    q58::test::TempDir dir;
    const LidGrid g = sample_grid();
    const IesXyzText xyz = xyz_text_rounded(g, 2);
    GoniometerRunEntries round = sample_entries();
    // A circular run is read back as shape "round" from LM-63 and "circle" from IESNA91.
    round.circular = true;
    // Embedded quotes in the luminaire name test the writer's quote doubling. The voltage field is
    // left at zero.
    MovingHeadRunInfo head{"Mode 1", "Cal A", "Spot \"X\"", 1234.5678, 5.0, 2024, 12, 31, 23, 59, 7};

    struct Case {
        const char* name;
        IesHeaderRows rows;
        // Whether the file was written with an x/y/z block, and so whether the reread must pass
        // one back.
        bool colour;
    };
    const Case cases[] = {
        {"colour.ies", lm63_2002_rows(goniometer_lm63_header(sample_entries()), g, &xyz), true},
        {"plain.ies", lm63_2002_rows(goniometer_lm63_header(round), g), false},
        {"layout91.ies", iesna91_rows(goniometer_iesna91_header(round), g), false},
        {"head.ies", lm63_2002_rows(moving_head_lm63_header(head), g, &xyz), true},
        {"head91.ies", iesna91_rows(moving_head_iesna91_header(head), g), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_ies_rows(dir / c.name, c.rows);
        const std::string written = q58::test::read_text(dir / c.name);
        const IesReadResult r = read_file(dir / c.name);
        ASSERT_TRUE(r.ok);
        // The reader keeps two rows fewer than were written.
        EXPECT_EQ(r.header_rows.size(), c.rows.size() - 2);
        if (c.colour) {
            EXPECT_EQ(r.x_rows.size(), 2u);
            EXPECT_EQ(r.z_rows[0].size(), 3u);
            // The [Number_of_C] and [Number_of_y] rows are read into the extension fields as
            // numbers: 2 and 3 here.
            EXPECT_EQ(r.lamp_info[li::extension_c].value, LampValue{2.0});
            EXPECT_EQ(r.lamp_info[li::extension_y].value, LampValue{3.0});
        }
        const IesXyzText back{r.x_rows, r.y_rows, r.z_rows};
        // Re-saving under the file's own loaded header, with the grid and colour rows as read,
        // must reproduce the written text byte for byte.
        const IesHeaderRows again = rows_with_loaded_header(r.header_rows, grid_of(r), c.colour ? &back : nullptr);
        EXPECT_EQ(ies_rows_text(again), written);
    }

    const IesReadResult colour = read_file(dir / "colour.ies");
    EXPECT_EQ(colour.lamp_info[li::name].value, LampValue{std::string("Lamp A 1")});
    EXPECT_EQ(colour.lamp_info[li::voltage].value, LampValue{230.0});
    EXPECT_EQ(colour.lamp_info[li::luminaires].value, LampValue{2.0});
    EXPECT_EQ(colour.lamp_info[li::luminous_flux].value, LampValue{1234.6});
    // Reading sorts the LM-63 planes back to ascending C, while the IESNA91 file below keeps the
    // run's order.
    EXPECT_EQ(colour.c_angles, (std::vector<double>{0, 90}));

    const IesReadResult plain = read_file(dir / "plain.ies");
    EXPECT_EQ(plain.lamp_info[li::shape].value, LampValue{std::string("round")});
    EXPECT_TRUE(plain.x_rows.empty());

    const IesReadResult l91 = read_file(dir / "layout91.ies");
    EXPECT_EQ(l91.lamp_info[li::name].value, LampValue{std::string()});
    // The IESNA91 layout writes lumens as the integer -1 and leaves the name empty.
    EXPECT_EQ(l91.lamp_info[li::luminous_flux].value, LampValue{std::int64_t{-1}});
    EXPECT_EQ(l91.lamp_info[li::shape].value, LampValue{std::string("circle")});
    EXPECT_EQ(l91.lamp_info[li::x_dimension].value, LampValue{0.12});
    EXPECT_EQ(l91.c_angles, (std::vector<double>{90, 0}));  // the order the run held
    EXPECT_EQ(l91.header_rows[1], (IesFields{"[TEST] measure"}));

    const std::string head_text = q58::test::read_text(dir / "head.ies");
    // [TEST] joins mode and calibration with two spaces. Quotes inside a quoted value are doubled,
    // voltage is a quoted "0.0 V", and no [_POWERFACTOR] row is written.
    EXPECT_NE(head_text.find("\r\n[TEST] \"Mode 1  Cal A\"\r\n"), std::string::npos);
    EXPECT_NE(head_text.find("\r\n[LUMINAIRE] \"Spot \"\"X\"\"\"\r\n"), std::string::npos);
    EXPECT_NE(head_text.find("\r\n[_VOLTAGE] \"0.0 V\"\r\n"), std::string::npos);
    EXPECT_EQ(head_text.find("[_POWERFACTOR]"), std::string::npos);
    // One lamp, the flux written unrounded, dimensions of 0.1 and zero watts.
    EXPECT_NE(head_text.find("\r\n1 1234.5678 1.0 3 2 1 2 0.1 0.1 0.1\r\n1.0 1.0 0.0\r\n"), std::string::npos);
    const IesReadResult h = read_file(dir / "head.ies");
    EXPECT_EQ(h.lamp_info[li::name].value, LampValue{std::string("Spot \"X\"")});
    EXPECT_EQ(h.lamp_info[li::voltage].value, LampValue{0.0});

    // In this layout whole header lines are quoted, and each count stands on its own line. The
    // distribution follows the six fixed rows.
    const std::string head91 =
        "IESNA91\r\n\"[TEST] Mode 1  Cal A\"\r\n\"[MANUFACT] "
        "MARLO\"\r\nTILT=NONE\r\n1\r\n-1\r\n1\r\n3\r\n2\r\n1\r\n2\r\n"
        "0.0 0.0 0.0\r\n1.0 1.0 0.0\r\n";
    EXPECT_EQ(q58::test::read_text(dir / "head91.ies").substr(0, head91.size()), head91);
}

TEST(IesWrite, SavingUnderALoadedHeaderReplacesCountsAndColourBlock) {
    // A wrapped LM-63-2002 file with TILT=INCLUDE data and a colour block, loaded as header rows.
    const IesReadResult r = read_file(q58::test::data_dir() / "ies" / "wrapped_2002_tilt_include.ies");
    LidGrid g;
    g.c_angles = {0, 90, 180, 270};
    g.gamma_angles = {0, 45, 90};
    g.intensities = {{3, 2, 1}, {3, 2, 1}, {3, 2, 1}, {3, 2, 1}};
    const IesXyzText xyz{{{"1", "2", "3"}, {"1", "2", "3"}, {"1", "2", "3"}, {"1", "2", "3"}},
                         {{"1", "2", "3"}, {"1", "2", "3"}, {"1", "2", "3"}, {"1", "2", "3"}},
                         {{"1", "2", "3"}, {"1", "2", "3"}, {"1", "2", "3"}, {"1", "2", "3"}}};
    const IesHeaderRows rows = rows_with_loaded_header(r.header_rows, g, &xyz);
    // The tilt data stay; the counts are the 4th and 5th numbers after them.
    EXPECT_EQ(rows[21], (IesFields{"TILT=INCLUDE"}));
    // The counts row keeps the file's other fields, and only the C-plane count becomes 4.
    EXPECT_EQ(rows[27], (IesFields{"1", "3300", "1", "3", "4", "1", "2", "1.2", "0.1", "0.05"}));
    EXPECT_EQ(rows[7], (IesFields{"[Number_of_C]", "4"}));
    const IesReadResult back = read_ies_text(ies_rows_text(rows), "back.ies");
    EXPECT_EQ(back.candela, g.intensities);
    EXPECT_EQ(back.x_rows.size(), 4u);

    // Without colour rows the block goes.
    const IesReadResult again = read_ies_text(ies_rows_text(rows_with_loaded_header(back.header_rows, g)), "a.ies");
    EXPECT_TRUE(again.x_rows.empty());
    // Dropping the colour block removes 4 [_X], 4 [_Y] and 4 [_Z] rows and the two count rows: 14
    // in all.
    EXPECT_EQ(again.header_rows.size(), back.header_rows.size() - 14);
}

TEST(IesWrite, MisshapenDistributionsAreRefused) {
    LidGrid g = sample_grid();
    // Each case mismatches one shape: a plane shorter than the γ list, a y block one plane short,
    // and a z row one value long.
    g.intensities[1].pop_back();
    EXPECT_THROW(lm63_2002_rows(Lm63Header{}, g), std::invalid_argument);
    g = sample_grid();
    g.y.pop_back();
    EXPECT_THROW(iesna91_rows(Iesna91Header{}, g), std::invalid_argument);
    g = sample_grid();
    IesXyzText xyz = xyz_text_unrounded(g);
    xyz.z[0].push_back("1");
    EXPECT_THROW(lm63_2002_rows(Lm63Header{}, g, &xyz), std::invalid_argument);
}

TEST(IesWrite, EnteredNumbersAcceptADecimalComma) {
    // Surrounding spaces are trimmed and a comma is read as the decimal point. Exponents are
    // accepted. Trailing units, "nan" and empty text give no value.
    EXPECT_EQ(entered_number(" 12,5 "), 12.5);
    EXPECT_EQ(entered_number("1e3"), 1000.0);
    EXPECT_FALSE(entered_number("12 V"));
    EXPECT_FALSE(entered_number("nan"));
    EXPECT_FALSE(entered_number(""));
}

// Headers as other programs write them: whatever the reader accepts is saved with the new
// counts where the reader finds them again.
TEST(IesWrite, SavingUnderHeadersFromOtherPrograms) {
    // The minimal header the reader accepts. lists holds the C and γ angle lines and one candela
    // row per plane.
    const std::string head = "IESNA:LM-63-2002\n[LUMINAIRE] X\n";
    const std::string lists = "0 90\n0 180\n1 2\n3 4\n";
    const std::string texts[] = {
        // Not "INCLUDE": no tilt data, so the lumens are no tilt count.
        head + "TILT=INCLUDEX\n1 1e300 1 2 2 1 2 0 0 0\n1 1 10\n" + lists,
        head + "TILT=INCLUDEX\n1 inf 1 2 2 1 2 0 0 0\n1 1 10\n" + lists,
        head + "TILT= include\n1 2\n0 90\n1 0.5\n1 -1 1 2 2 1 2 0 0 0\n1 1 10\n" + lists,
        head + "TILT=NONE\n1\t-1\t1\t2\t2\t1\t2\t0\t0\t0\n1\t1\t10\n0\t90\n0\t180\n1\t2\n3\t4\n",
        head + "TILT=NONE\n1 -1\t1 2\t2 1 2 0 0 0\n1 1 10\n" + lists,
        head + "TILT=NONE\n1 -1 1\n2 2 1 2 0 0 0 1 1 10 0\n90\n" + "0 180\n1 2\n3 4\n",
        // A colour block in other letter cases and order: all of it is replaced.
        head + "[_x] 1 2\n[_x] 3 4\n[_y] 1 2\n[_y] 3 4\n[_z] 1 2\n[_z] 3 4\n[Number_of_Cplanes] 2\nTILT=NONE\n" +
            "1 -1 1 2 2 1 2 0 0 0\n1 1 10\n" + lists,
    };
    LidGrid g;
    g.c_angles = {0, 120, 240};
    g.gamma_angles = {0, 45, 90};
    g.intensities = {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const IesReadResult loaded = read_ies_text(text, "other.ies");
        const IesReadResult back =
            read_ies_text(ies_rows_text(rows_with_loaded_header(loaded.header_rows, g)), "b.ies");
        EXPECT_EQ(back.c_angles, g.c_angles);
        EXPECT_EQ(back.gamma_angles, g.gamma_angles);
        EXPECT_EQ(back.candela, g.intensities);
        // Lumens come through unchanged, even 1e300 and inf.
        EXPECT_EQ(back.lamp_info[li::luminous_flux].value, loaded.lamp_info[li::luminous_flux].value);
    }
}

TEST(IesWrite, LoadedHeadersWhoseTiltDataCannotBeWrittenBackAreRefused) {
    LidGrid g;
    g.c_angles = {0};
    g.gamma_angles = {0, 90};
    g.intensities = {{1, 2}};
    // The tilt pair count must be a finite non-negative integer. Each of these is refused rather
    // than written back.
    for (const char* count : {"nan", "inf", "1e300", "-1", "2.5", "x"}) {
        const IesHeaderRows loaded = {
            {"IESNA:LM-63-2002"}, {"TILT=INCLUDE"}, {"1", count}, {"1", "-1", "1", "2", "1", "1", "2", "0", "0", "0"},
            {"1", "1", "10"},     {"0", "90"},      {"0"}};
        EXPECT_THROW(rows_with_loaded_header(loaded, g), std::invalid_argument) << count;
    }
}
