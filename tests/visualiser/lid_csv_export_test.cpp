/*
 * Tests the CSV export of a loaded distribution. A full export must match a stored reference file
 * byte for byte. A distribution without colour tables must give two-column rows with "n/a" colour
 * values. Fields are quoted and rows end with CRLF. Tables whose sizes do not fit must throw and
 * leave no file behind. Numbers are written with a decimal comma, so 187.5 shows up as "187,5".
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundations/formats/ies_file.hpp"
#include "test_support.hpp"
#include "visualiser/lid_csv_export.hpp"

using namespace q58::visualiser;
namespace fnd = q58::foundations;
namespace fs = std::filesystem;

namespace {

// Two planes over three γ angles, with colour rows as an IES file writes them.
LoadedDistribution small_distribution() {
    LoadedDistribution d;
    d.lamp_info = fnd::default_lamp_info();
    d.lamp_info[fnd::lamp_info::name].value = std::string("Downlight; \"A\" 20 W");
    d.lamp_info[fnd::lamp_info::luminous_flux].value = std::int64_t{2000};
    d.lamp_info[fnd::lamp_info::x_dimension].value = 0.25;
    d.lamp_info[fnd::lamp_info::number_of_c].value = std::int64_t{2};
    d.lamp_info[fnd::lamp_info::number_of_y].value = std::int64_t{3};
    d.lamp_info[fnd::lamp_info::power].value = 20.5;
    d.lamp_info[fnd::lamp_info::voltage].value = 230.0;
    // 187.5 is the angle whose text "187,5" the second export looks for to tell whether the file
    // was replaced.
    d.tablica_katow_C_unchnge = {0.0, 187.5};
    d.tablica_katow_y_unchnge = {0.0, 45.0, 90.0};
    d.tablica_swiatlosci_unchnge = {{1200.0, 650.25, 0.00001}, {1180.0, 640.0, 0.0}};
    // Colour tables stay as text with mixed forms, such as "0.4100", "0.41" and "1e-05", to test
    // how the export writes them.
    d.tablica_X_unchnge = {{"0.4100", "0.41", "1e-05"}, {"0.40", "0.40", "0.0"}};
    d.tablica_Y_unchnge = {{"350.0", "120.5", "0"}, {"349", "119.75", "0"}};
    d.tablica_Z_unchnge = {{"0.20", "0.21", "0"}, {"0.2", "0.2", "0"}};
    return d;
}

LidReportInput colour_values() {
    LidReportInput r;
    r.CCT = 3015;
    r.CRI_Ra = 82;
    r.TM30_Rf = 84;
    r.TM30_Rg = 99;
    return r;
}

}  // namespace

TEST(LidCsvExport, FileOfADistributionWithColour) {
    q58::test::TempDir dir;
    const fs::path out = dir / "lid.csv";
    export_lid_csv(out, small_distribution(), colour_values());
    EXPECT_EQ(q58::test::read_text(out), q58::test::read_text(q58::test::data_dir() / "visualiser" / "lid_export.csv"));

    // A second export to the same name replaces the file.
    LoadedDistribution one_plane = small_distribution();
    // Both the angle list and the intensity table shrink to one plane so that they still fit; the
    // missing "187,5" then shows that the file was overwritten and not appended to.
    one_plane.tablica_katow_C_unchnge.resize(1);
    one_plane.tablica_swiatlosci_unchnge.resize(1);
    export_lid_csv(out, one_plane, colour_values());
    EXPECT_EQ(q58::test::read_text(out).find("187,5"), std::string::npos);
}

// Without colour tables and without a spectrum: two columns, and the colour rows read "n/a".
TEST(LidCsvExport, WithoutColourTablesTwoColumnsAndNoColourValues) {
    LoadedDistribution d = small_distribution();
    d.tablica_X_unchnge.clear();
    d.tablica_Y_unchnge.clear();
    d.tablica_Z_unchnge.clear();
    const auto rows = lid_csv_rows(d, LidReportInput{});
    // Rows 14 and 17 are the CCT and TM-30 Rg lines; an empty LidReportInput gives "n/a" for them.
    EXPECT_EQ(rows[14], (CsvRow{"CCT [K] :", "n/a"}));
    EXPECT_EQ(rows[17], (CsvRow{"TM-30 Rg [-] :", "n/a"}));
    EXPECT_EQ(rows[20], (CsvRow{"y [°]", "I [cd]"}));
    // Row 23 is the third γ angle, 90 written as "90,0", with its intensity 0.00001 written as
    // "1e-05".
    EXPECT_EQ(rows[23], (CsvRow{"90,0", "1e-05"}));
}

TEST(LidCsvExport, QuotingAndEmptyRows) {
    const std::vector<CsvRow> rows{{""}, {"", ""}, {"a;b", "say \"hi\"", "line\nbreak", "cr\r"}, {"plain", "1,5"}};
    // A row with one empty field is written as "" so it does not come out blank, while two empty
    // fields give just ";". Fields containing ';', '"', LF or CR are quoted, with inner quotes
    // doubled.
    EXPECT_EQ(lid_csv_text(rows), "\"\"\r\n;\r\n\"a;b\";\"say \"\"hi\"\"\";\"line\nbreak\";\"cr\r\"\r\nplain;1,5\r\n");
}

TEST(LidCsvExport, TablesThatDoNotFitWriteNothing) {
    q58::test::TempDir dir;
    LoadedDistribution short_plane = small_distribution();
    // The plane at 187.5 is left one value short; the other case drops one Z colour row. Both must
    // throw LidCsvError before any file is created.
    short_plane.tablica_swiatlosci_unchnge[1].pop_back();
    LoadedDistribution short_colour = small_distribution();
    short_colour.tablica_Z_unchnge.pop_back();
    for (const LoadedDistribution& d : {short_plane, short_colour}) {
        EXPECT_THROW(export_lid_csv(dir / "bad.csv", d, colour_values()), LidCsvError);
        EXPECT_FALSE(fs::exists(dir / "bad.csv"));
    }
    // A folder that does not exist: an error, not a silent success.
    EXPECT_THROW(export_lid_csv(dir / "missing" / "lid.csv", small_distribution(), colour_values()),
                 fs::filesystem_error);
}
