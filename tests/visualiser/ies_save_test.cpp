/*
 * Tests generate_ies_to_save. Each test loads a distribution from IES text or a data file through
 * read_ies_text and complete_and_regrid, writes the generated rows as text with ies_rows_text, and
 * reads that text back. The saved header, counts, colour block and tables are then checked both as
 * raw text and as parsed fields. Planes completed on loading are saved, the loaded header rows are
 * kept with their counts updated, and typed file names get the extension only when it is missing.
 */
#include "visualiser/ies_save.hpp"

#include <gtest/gtest.h>

#include "foundations/formats/ies_file.hpp"
#include "test_support.hpp"
#include "visualiser/lid_loading.hpp"
#include "visualiser/symmetrisation.hpp"

using namespace q58::visualiser;
namespace fnd = q58::foundations;

namespace {

// Every test distribution goes through the same completion and regridding as a real load, so two C
// planes become nine.
LoadedDistribution loaded(const std::string& text) { return complete_and_regrid(fnd::read_ies_text(text, "test.ies")); }

// The saved file as text, and read back.
struct Saved {
    std::string text;
    fnd::IesReadResult read;
};
// The text is read back with the same parser, so whatever the writer produces must be readable
// again.
Saved save(const LoadedDistribution& d) {
    Saved s;
    s.text = fnd::ies_rows_text(generate_ies_to_save(d));
    s.read = fnd::read_ies_text(s.text, "saved.ies");
    return s;
}

// Rows of a header from its first row up to (not including) the row whose first field is `stop`.
fnd::IesHeaderRows rows_until(const fnd::IesHeaderRows& rows, const std::string& stop) {
    // The stop row itself is left out, and when no row starts with stop every row is returned.
    fnd::IesHeaderRows out;
    for (const auto& r : rows) {
        if (!r.empty() && r[0] == stop) break;
        out.push_back(r);
    }
    return out;
}

// Each newline must follow a carriage return; a newline at the very start fails, and so does empty
// text.
bool every_line_ends_crlf(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    return !text.empty() && text.ends_with("\r\n");
}

// A two-plane file with 2500 lm, three γ angles and C planes 0 and 180; its keyword values are
// quoted or doubly spaced to show that header text is kept as written.
const char* kTwoPlanes =
    "IESNA:LM-63-2002\r\n"
    "[TEST] \"two  blanks\"\r\n"
    "[LUMINAIRE] \"Lamp \"\"A\"\"\"\r\n"
    "[MANUFAC]  gap\r\n"
    "TILT=NONE\r\n"
    "1 2500.0 1 3 2 1 2 0.3 0.3 0.0\r\n"
    "1 1 35.5\r\n"
    "0 45 90\r\n"
    "0 180\r\n"
    "300 200.125 0\r\n"
    "100 50 0\r\n";

}  // namespace

TEST(IesSave, AColourFileIsSavedUnderItsOwnHeaderAndBlock) {
    // Loaded once for saving, and read again raw as the reference for the header rows and the
    // colour texts.
    const auto d = complete_and_regrid(fnd::read_file(q58::test::data_dir() / "visualiser" / "bilateral_xyz.ies"));
    const auto original = fnd::read_file(q58::test::data_dir() / "visualiser" / "bilateral_xyz.ies");
    const Saved s = save(d);
    EXPECT_TRUE(every_line_ends_crlf(s.text));

    // Keyword lines, TILT line and ballast line as read; the counts follow the nine written planes.
    EXPECT_EQ(rows_until(s.read.header_rows, "[Number_of_C]"), rows_until(original.header_rows, "[Number_of_C]"));
    const auto& h = s.read.header_rows;
    const std::size_t n = h.size();
    // Counted from the end: TILT, then the photometric line with 4 γ angles and 9 C planes, then
    // the ballast line.
    EXPECT_EQ(h[n - 5], (fnd::IesFields{"TILT=NONE"}));
    EXPECT_EQ(h[n - 4], (fnd::IesFields{"1", "3000", "1", "4", "9", "1", "2", "1.2", "0.1", "0.05"}));
    EXPECT_EQ(h[n - 3], (fnd::IesFields{"1", "1", "40"}));
    EXPECT_NE(s.text.find("[Number_of_C] 9\r\n[Number_of_y] 4\r\n"), std::string::npos);

    // The block's values are the file's own texts, one row per written plane.
    ASSERT_EQ(s.read.x_rows.size(), 9u);
    EXPECT_EQ(s.read.x_rows.front(), original.x_rows.front());
    EXPECT_EQ(s.read.z_rows[4], original.z_rows[4]);
    // The X rows equal the loaded table's texts, one row for each of the nine planes.
    EXPECT_EQ(s.read.x_rows, d.tablica_X_unchnge);
    EXPECT_EQ(s.read.candela.size(), 9u);
    EXPECT_EQ(s.read.gamma_angles, d.tablica_katow_y_unchnge);
    EXPECT_EQ(s.read.c_angles, d.tablica_katow_C_unchnge);
}

TEST(IesSave, ATwoPlaneFileIsSavedWithItsCompletedPlanes) {
    const Saved s = save(loaded(kTwoPlanes));
    EXPECT_TRUE(every_line_ends_crlf(s.text));
    const auto& h = s.read.header_rows;
    // Quoted fields come back quoted, and two blanks in a row stay two.
    EXPECT_NE(s.text.find("[TEST] \"two  blanks\"\r\n[LUMINAIRE] \"Lamp \"\"A\"\"\"\r\n[MANUFAC]  gap\r\n"),
              std::string::npos);
    // Only the C count changes, to 9; the rest of the photometric line stays as the file wrote it.
    EXPECT_EQ(h[h.size() - 4], (fnd::IesFields{"1", "2500.0", "1", "3", "9", "1", "2", "0.3", "0.3", "0.0"}));
    // 200.125 is written rounded half-even to two places as 200.12, and the read angles 0 and 180
    // come out as 0.0 and 180.0.
    EXPECT_NE(s.text.find("\r\n0.0 45.0 90.0\r\n0.0 45 90 135 180.0 225 270 315 360\r\n300.0 200.12 0.0\r\n"),
              std::string::npos);
    ASSERT_EQ(s.read.candela.size(), 9u);
    EXPECT_EQ(s.read.c_angles, (std::vector<double>{0, 45, 90, 135, 180, 225, 270, 315, 360}));
    EXPECT_EQ(s.read.gamma_angles, (std::vector<double>{0, 45, 90}));
    EXPECT_EQ(s.read.candela[2], (std::vector<double>{100, 50, 0}));  // C90 takes C180's row
}

TEST(IesSave, OnlyAHeaderWithABlockGetsOne) {
    // Shared tail: one lamp, 1000 lm, two γ angles and one C plane with candela 100 and 0.
    const std::string rows = "TILT=NONE\r\n1 1000 1 2 1 1 2 0 0 0\r\n1 1 10\r\n0 90\r\n0\r\n100 0\r\n";
    struct Case {
        const char* name;
        std::string text;
        bool block;
    } cases[] = {
        {"block and colour rows",
         "IESNA:LM-63-2002\r\n[Number_of_C] 1\r\n[Number_of_y] 2\r\n[_X] 1 0\r\n"
         "[_Y] 2 0\r\n[_Z] 3 0\r\n[MORE] kept\r\n" +
             rows,
         true},
        // Colour rows without the block's count lines, or with them in other letters, are kept:
        // the new block carries the counts.
        {"colour rows alone", "IESNA:LM-63-2002\r\n[_X] 1 0\r\n[_Y] 2 0\r\n[_Z] 3 0\r\n[MORE] kept\r\n" + rows, true},
        {"lower-case block",
         "IESNA:LM-63-2002\r\n[number_of_c] 1\r\n[number_of_y] 2\r\n[_x] 1 0\r\n[_y] 2 0\r\n[_z] 3 0\r\n"
         "[MORE] kept\r\n" +
             rows,
         true},
    };
    for (const auto& c : cases) {
        const Saved s = save(loaded(c.text));
        EXPECT_EQ(s.text.find("[Number_of_C]") != std::string::npos, c.block) << c.name;
        ASSERT_EQ(s.read.x_rows.size(), c.block ? 3u : 0u) << c.name;  // C 0 completed to 0, 180, 360
        if (c.block) {
            // The third completed plane's Z row repeats the single plane's texts, 3 and 0.
            EXPECT_EQ(s.read.z_rows[2], (fnd::IesFields{"3", "0"})) << c.name;
        }
        EXPECT_EQ(s.text.find("[number_of_c]"), std::string::npos) << c.name;
        EXPECT_NE(s.text.find("[MORE] kept\r\n"), std::string::npos) << c.name;
    }
    // A header with a block over a distribution without colour rows loses the block.
    auto d = loaded(cases[0].text);
    // With the colour tables cleared after loading, the block is dropped even though the header
    // had one.
    d.tablica_X_unchnge.clear();
    d.tablica_Y_unchnge.clear();
    d.tablica_Z_unchnge.clear();
    EXPECT_EQ(save(d).text.find("[Number_of_C]"), std::string::npos);
}

TEST(IesSave, The1991LayoutGetsNewCountLines) {
    const std::string text =
        "IESNA91\r\n\"[TEST] measure\"\r\n\"[MANUFACT] LAB\"\r\nTILT=NONE\r\n1\r\n-1\r\n1\r\n2\r\n2\r\n1\r\n2\r\n"
        "0.0 0.0 0.0\r\n1.0 1.0 1.0\r\n0 90\r\n0 180\r\n100 0\r\n80 0\r\n";
    // Up to the first geometry row only the C count changes, from 2 to 9.
    const Saved s = save(loaded(text));
    EXPECT_EQ(
        s.text.substr(0, s.text.find("0.0 0.0 0.0")),
        "IESNA91\r\n\"[TEST] measure\"\r\n\"[MANUFACT] LAB\"\r\nTILT=NONE\r\n1\r\n-1\r\n1\r\n2\r\n9\r\n1\r\n2\r\n");
    EXPECT_EQ(s.read.candela.size(), 9u);
}

TEST(IesSave, ASymmetrisedDistributionKeepsTheLoadedHeader) {
    auto d = loaded(kTwoPlanes);
    // The symmetrised candela replaces the loaded table while the header stays as it was loaded.
    const auto result = symmetrise_lid(symmetrisation_input(d));
    ASSERT_TRUE(result);
    d.tablica_swiatlosci_unchnge = result->candela;
    const Saved s = save(d);
    // The quoted [TEST] value reads back unquoted, with its two blanks kept.
    EXPECT_EQ(s.read.header_rows[1], (fnd::IesFields{"[TEST]", "two  blanks"}));
    EXPECT_EQ(s.read.candela, result->candela);
    // The 2500 lm flux from the photometric line survives the save.
    EXPECT_EQ(s.read.lamp_info[fnd::lamp_info::luminous_flux].value, fnd::LampValue(2500.0));
}

TEST(IesSave, TypedNamesGetTheExtensionOnce) {
    const std::pair<const char*, const char*> cases[] = {
        {"lamp", "lamp.ies"},     {"lamp.ies", "lamp.ies"},     {"lamp.IES", "lamp.IES"},
        {"lamp.Ies", "lamp.Ies"}, {"lamp.txt", "lamp.txt.ies"}, {"/tmp/a.ies.bak", "/tmp/a.ies.bak.ies"},
    };
    // A .ies ending in any letter case is kept as typed; any other ending, .ies.bak included, gets
    // .ies appended.
    for (const auto& [typed, saved] : cases) EXPECT_EQ(ies_save_path(typed).string(), saved) << typed;
}
