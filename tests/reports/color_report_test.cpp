/*
 * Tests the colorimetric report from value text to the written .docx. It covers how values become
 * text ("n/a" for missing or non-finite values, decimals set by magnitude, ties to even) and the
 * fixed order of the fourteen parameter rows with their units and style tags. It also checks the
 * cut of a spectrum to 380–780 nm on a 1 nm grid and how a TM-30 result and a colorimetry record
 * fill the values, in that order. The document tests share sample_document and read the saved
 * parts back with XPath, while the logo and spectrum lookups are checked as files appear in a
 * temporary directory.
 */
#include "reports/color_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "colorimetry/tables.hpp"
#include "docx_support.hpp"
#include "foundations/formats/number_text.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
namespace rep = q58::reports;
namespace col = q58::colorimetry;
using q58::test::docx_part;
using q58::test::xpath_count;
using q58::test::xpath_text;
using q58::test::xpath_texts;

TEST(ColorReportValues, ValueTextByMagnitude) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> v;
        int decimals;
        const char* text;
    } cases[] = {
        {6504, 4, "6504.0"}, {82, 4, "82.00"},       {5, 4, "5.000"},       {101, 4, "101.0"},
        {0, 4, "0.0000"},    {nan, 4, "n/a"},        {std::nullopt, 4, "n/a"}, {0.3127, 4, "0.3127"},
        {std::numeric_limits<double>::infinity(), 4, "n/a"},
        {-0.0032, 4, "-0.0032"}, {-12.5, 4, "-12.50"}, {0.5, 2, "0.50"},    {99.995, 4, "100.00"},
        // Ties on the exact binary value go to the even digit.
        {0.00005, 4, "0.0001"}, {0.125, 2, "0.12"},  {100.25, 4, "100.2"},
    };
    // The value streamed on failure is -1 for an empty optional, so a failing nullopt case can be
    // told from the others.
    for (const Case& c : cases) EXPECT_EQ(rep::fmt_report_value(c.v, c.decimals), c.text) << (c.v ? *c.v : -1);
}

// Only CCT and LER are set, so the other twelve rows carry empty values; the row order, symbols
// and units are fixed whatever the values hold.
TEST(ColorReportValues, RowsInOrderWithUnitsAndTags) {
    rep::ColorReportValues v;
    v.CCT = 6504;
    v.LER = 250;
    const auto rows = rep::get_color_report_rows(v);
    ASSERT_EQ(rows.size(), 14u);
    const char* symbols[] = {"X", "Y", "Z", "x", "y", "u", "v", "CCT", "Duv", "CRI Ra", "CRI R9", "Rf", "Rg", "LER"};
    std::vector<std::string> tags;
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(rows[i].symbol, symbols[i]);
        EXPECT_EQ(rows[i].unit, i == 7 ? "K" : i == 13 ? "lm/W" : "") << i;
        // color_report_row_tag takes the 1-based row number, hence i + 1. Odd numbers get oddrow
        // and even ones evenrow, except CCT, Duv, CRI Ra, Rf and Rg, which are important whatever
        // their number; CRI R9, row 11, stays oddrow.
        tags.push_back(rep::color_report_row_tag(i + 1, rows[i].symbol));
    }
    // An empty value compares false, as row 0 (X) shows, and a set one compares equal to its
    // number.
    EXPECT_EQ(rows[7].value, 6504.0);
    EXPECT_FALSE(rows[0].value);
    EXPECT_EQ(rows[10].parameter, "Red rendering index");
    const std::vector<std::string> expected = {"oddrow",    "evenrow",   "oddrow",    "evenrow",   "oddrow",
                                               "evenrow",   "oddrow",    "important", "important", "important",
                                               "oddrow",    "important", "important", "evenrow"};
    EXPECT_EQ(tags, expected);
}

TEST(ColorReportValues, ProposedName) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    // tm_mon counts from 0 and tm_year from 1900, so month 2 of year 126 appears as 2026_03 in the
    // name, each part zero-padded and joined by underscores.
    t.tm_mon = 2;
    t.tm_mday = 3;
    t.tm_hour = 14;
    t.tm_min = 5;
    EXPECT_EQ(rep::proposed_color_report_name(t), "Q58_Colorimetric_Report_2026_03_03_14_05");
}

// A 360–830 nm run on a 1 nm grid is cut to 380–780 nm inclusive, which is 401 points. Each point
// is a wavelength/value pair, so the first is 380 nm with 380 × 0.5 = 190.
TEST(ColorReportSpectrum, VisibleRunIsCutOrRefused) {
    std::vector<double> wl, values;
    for (int nm = 360; nm <= 830; ++nm) {
        wl.push_back(nm);
        values.push_back(nm * 0.5);
    }
    const auto spd = rep::visible_spectrum(wl, values);
    ASSERT_EQ(spd.size(), 401u);
    EXPECT_EQ(spd.front()[0], 380.0);
    EXPECT_EQ(spd.front()[1], 190.0);
    EXPECT_EQ(spd.back()[0], 780.0);

    struct Bad {
        int from, to, step;
        const char* says;
    } bad[] = {{381, 830, 1, "380 nm"}, {360, 779, 1, "780 nm"}, {380, 780, 2, "1 nm grid"}};
    for (const Bad& b : bad) {
        std::vector<double> w, v;
        for (int nm = b.from; nm <= b.to; nm += b.step) w.push_back(nm), v.push_back(1);
        if (b.step == 2) w.push_back(780), v.push_back(1);
        try {
            rep::visible_spectrum(w, v);
            ADD_FAILURE() << b.says;
        } catch (const rep::ColorReportError& e) {
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
        }
    }
    // Fewer values than wavelengths never reads past the values.
    std::vector<double> short_values(values.begin(), values.begin() + 200);
    EXPECT_THROW(rep::visible_spectrum(wl, short_values), rep::ColorReportError);
}

// D65 comes from its 380–780 nm table. The TM-30 result carries provisional values such as
// CCT_test 6500.4, which apply_colorimetry (called after apply_tm30) replaces with the record's
// own. Rg and LER stay as TM-30 gave them.
TEST(ColorReportSpectrum, D65GivesItsKnownValuesRounded) {
    const col::SPDTable spd = col::spd_from_table(col::STANDARD_ILLUMINANT_D65_380_780_1NM);
    col::Colorimetry record;
    record.calculate(spd);
    rep::ColorReportValues v;
    col::TM30Result tm;
    tm.Rf = 100;
    tm.Rg = 101;
    tm.LER_test = 250.5;
    tm.CCT_test = 6500.4;
    rep::apply_tm30(v, tm);
    rep::apply_colorimetry(v, record);
    ASSERT_TRUE(record.CCT);
    // CCT is rounded to a whole kelvin and y to four decimals, half to even. The EXPECT_NE shows
    // that the record keeps more digits than the report does.
    EXPECT_EQ(v.CCT, double(q58::foundations::round_to_int(*record.CCT)));
    EXPECT_NEAR(*v.CCT, 6504, 5);
    EXPECT_EQ(v.x, 0.3127);
    EXPECT_EQ(v.y, q58::foundations::round_half_even(*record.y, 4));
    EXPECT_NE(v.y, *record.y);
    EXPECT_EQ(v.CRI_Ra, 100.0);
    EXPECT_EQ(v.TM30_Rg, 101.0);
    EXPECT_EQ(v.LER, 250.5);

    // A record without CCT, Duv or R9: no values ("n/a"), neither zeros nor the provisional
    // values of the TM-30 run.
    col::Colorimetry empty;
    // Only X and Y are set. The second apply_colorimetry clears CCT, Duv, Ra and R9 although v
    // already held them from the first call, and it leaves the TM-30 Rg in place.
    empty.X = 1;
    empty.Y = 1;
    rep::apply_colorimetry(v, empty);
    EXPECT_FALSE(v.CCT);
    EXPECT_FALSE(v.Duv);
    EXPECT_FALSE(v.CRI_Ra);
    EXPECT_FALSE(v.CRI_R9);
    EXPECT_EQ(v.TM30_Rg, 101.0);
}

// A spectrum of no light (all zero, or of a Y that is not finite): X, Y and Z where they are
// numbers, every colour value "n/a", the TM-30 ones that its evaluation made from nothing too.
TEST(ColorReportSpectrum, NoLightGivesNoColour) {
    // 350–849 nm is wider than the visible run, so visible_spectrum cuts it to 380–780 nm. Index
    // 100 of the cut table is 380 + 100 = 480 nm, where one value is made infinite.
    std::vector<double> wl, zeros;
    for (int nm = 350; nm <= 849; ++nm) {
        wl.push_back(nm);
        zeros.push_back(0.0);
    }
    const col::SPDTable dark = rep::visible_spectrum(wl, zeros);
    col::SPDTable infinite = dark;
    infinite[100][1] = std::numeric_limits<double>::infinity();
    // A dark spectrum still has a Y of 0, printed 0.0000, while the infinite one has no finite Y
    // and prints n/a.
    const struct {
        const char* name;
        col::SPDTable spd;
        const char* y_text;
    } cases[] = {{"dark", dark, "0.0000"}, {"infinite", infinite, "n/a"}};
    for (const auto& c : cases) {
        col::Colorimetry record;
        // The empty catch lets a throwing calculate leave the record as it stands, so
        // apply_colorimetry must cope with whatever it holds.
        try {
            record.calculate(c.spd);
        } catch (const std::exception&) {
        }
        rep::ColorReportValues v;
        // These TM-30 values come from no light (CCT_test 9718, x_test 0.28) and must not reach
        // the report once apply_colorimetry has run.
        col::TM30Result tm;
        tm.Rf = 63;
        tm.Rg = 72;
        tm.LER_test = 0;
        tm.CCT_test = 9718;
        tm.x_test = 0.28;
        rep::apply_tm30(v, tm);
        rep::apply_colorimetry(v, record);
        std::vector<std::string> texts;
        for (const auto& row : rep::get_color_report_rows(v)) texts.push_back(rep::fmt_report_value(row.value));
        EXPECT_EQ(texts[1], c.y_text) << c.name;
        // Index 3 onward runs from x down to LER and must all be n/a; X and Z at indices 0 and 2
        // are not checked.
        for (std::size_t i = 3; i < texts.size(); ++i) EXPECT_EQ(texts[i], "n/a") << c.name << " row " << i;
    }
}

namespace {

// Values and a time shared by the two document tests: X 95.047 prints as 95.05 and CCT 6504 as
// 6504.0. tm_year 126 with tm_mon 2 makes the date 2026-03-03, and Y and the other unset values
// print n/a.
rep::ColorReportDocument sample_document() {
    rep::ColorReportDocument d;
    d.values.X = 95.047;
    d.values.CCT = 6504;
    d.values.Duv = 0.0032;
    d.values.CRI_Ra = 82;
    d.when.tm_year = 126;
    d.when.tm_mon = 2;
    d.when.tm_mday = 3;
    d.when.tm_hour = 14;
    d.when.tm_min = 5;
    d.when.tm_sec = 9;
    return d;
}

}  // namespace

TEST(ColorReportDocument, PageOneTablesAndPageTwoPicture) {
    q58::test::TempDir dir;
    rep::ColorReportDocument d = sample_document();
    d.logo = q58::test::data_dir() / "reports" / "logo_300x100.png";
    d.spectrum_image = q58::test::data_dir() / "reports" / "picture_200x100_100dpi.png";
    const fs::path out = dir / "r.docx";
    rep::create_color_report_docx(out, d);
    const auto body = docx_part(out, "word/document.xml");

    const auto paragraphs = xpath_texts(body, "/w:document/w:body/w:p");
    ASSERT_GE(paragraphs.size(), 8u);
    // Paragraph 1 in XPath holds the logo drawing, so the two titles sit at 0-based vector indexes
    // 1 and 2.
    EXPECT_EQ(paragraphs[1], "COLORIMETRIC REPORT");
    EXPECT_EQ(paragraphs[2], "Q58 Spectrometer");
    EXPECT_EQ(xpath_count(body, "/w:document/w:body/w:p[1]//w:drawing"), 1u);

    // Information table: labels bold and shaded, date and time of the report.
    const std::string info = "/w:document/w:body/w:tbl[1]";
    EXPECT_EQ(xpath_text(body, info + "/w:tblPr/w:tblStyle/@w:val"), "TableGrid");
    EXPECT_EQ(xpath_texts(body, info + "/w:tr/w:tc[1]"),
              (std::vector<std::string>{"Date", "Time", "Device", "Report generated by"}));
    EXPECT_EQ(xpath_texts(body, info + "/w:tr/w:tc[2]"),
              (std::vector<std::string>{"2026-03-03", "14:05:09", "Q58 Spectrometer", "Q58 Spectro application"}));
    EXPECT_EQ(xpath_count(body, info + "/w:tr/w:tc[1]/w:tcPr/w:shd[@w:fill='EDEDED']"), 4u);
    // 8 cells are 4 rows × 2 cells, so every cell of the information table is centred vertically.
    EXPECT_EQ(xpath_count(body, info + "/w:tr/w:tc/w:tcPr/w:vAlign[@w:val='center']"), 8u);

    // Parameter table: header in the accent colour, every second data row grey, value texts.
    const std::string params = "/w:document/w:body/w:tbl[2]";
    EXPECT_EQ(xpath_texts(body, params + "/w:tr[1]/w:tc"),
              (std::vector<std::string>{"No.", "Parameter", "Symbol", "Value", "Unit"}));
    EXPECT_EQ(xpath_count(body, params + "/w:tr[1]/w:tc/w:tcPr/w:shd[@w:fill='FFCB02']"), 5u);
    // 15 rows are the header plus the 14 parameter rows, so data row n is tr[n + 1] in XPath's
    // 1-based count.
    EXPECT_EQ(xpath_count(body, params + "/w:tr"), 15u);
    EXPECT_EQ(xpath_texts(body, params + "/w:tr[9]/w:tc"),
              (std::vector<std::string>{"8", "Correlated color temperature", "CCT", "6504.0", "K"}));
    // Shading follows the row number, not the important tag. CCT is row 8, even, and grey; Duv is
    // row 9 and unshaded, although both are tagged important.
    EXPECT_EQ(xpath_count(body, params + "/w:tr[9]/w:tc/w:tcPr/w:shd[@w:fill='F2F2F2']"), 5u);  // CCT, row 8
    EXPECT_EQ(xpath_count(body, params + "/w:tr[10]/w:tc/w:tcPr/w:shd"), 0u);                     // Duv, row 9
    EXPECT_EQ(xpath_text(body, params + "/w:tr[10]/w:tc[4]"), "0.0032");
    EXPECT_EQ(xpath_text(body, params + "/w:tr[11]/w:tc[4]"), "82.00");
    EXPECT_EQ(xpath_text(body, params + "/w:tr[2]/w:tc[4]"), "95.05");
    EXPECT_EQ(xpath_text(body, params + "/w:tr[3]/w:tc[4]"), "n/a");
    // The description stays off the document.
    EXPECT_EQ(xpath_count(body, "//w:t[.='General color rendering index']"), 0u);

    // Page 2 after a page break: its title, the picture 17 cm wide and its caption.
    EXPECT_EQ(xpath_count(body, "//w:br[@w:type='page']"), 1u);
    const auto after_break = xpath_texts(body, "//w:p[.//w:br[@w:type='page']]/following-sibling::w:p");
    ASSERT_EQ(after_break.size(), 3u);
    EXPECT_EQ(after_break[0], "SPECTRAL AND COLORIMETRIC GRAPHICS");
    EXPECT_EQ(after_break[2], "Figure 1. Spectral distribution and colorimetric visualization.");
    // The second extent is the spectrum picture: 17 cm at 360000 EMU per centimetre is 6120000.
    EXPECT_EQ(xpath_text(body, "(//wp:extent)[2]/@cx"), "6120000");

    const auto footer = docx_part(out, "word/footer1.xml");
    EXPECT_EQ(xpath_text(footer, "//w:p[1]"), "Q58 Spectro | Colorimetric Report");
    // 794 twips is 1.4 cm at 1440 / 2.54 twips per centimetre.
    EXPECT_EQ(xpath_text(body, "//w:sectPr/w:pgMar/@w:left"), "794");
}

// With neither path set, the logo is replaced by the text Q58 in the accent colour FFCB02 and the
// picture by a note naming spectrum.png, so the document holds no drawing at all.
TEST(ColorReportDocument, PlaceholdersWithoutLogoOrPicture) {
    q58::test::TempDir dir;
    const fs::path out = dir / "r.docx";
    rep::create_color_report_docx(out, sample_document());
    const auto body = docx_part(out, "word/document.xml");
    EXPECT_EQ(xpath_text(body, "/w:document/w:body/w:p[1]"), "Q58");
    EXPECT_EQ(xpath_text(body, "/w:document/w:body/w:p[1]//w:color/@w:val"), "FFCB02");
    EXPECT_EQ(xpath_count(body, "//w:drawing"), 0u);
    const auto tail = xpath_texts(body, "//w:p[.//w:br[@w:type='page']]/following-sibling::w:p");
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "SPECTRAL AND COLORIMETRIC GRAPHICS", "Missing file: spectrum.png",
                        "Generate colorimetric images first using do_colorimetrc_images_for_raport()."}));

    // A picture that cannot be read fails the write and leaves no document.
    rep::ColorReportDocument bad = sample_document();
    bad.spectrum_image = dir / "missing.png";
    // The write must fail before anything is created at the target path, so no partial document is
    // left behind.
    EXPECT_THROW(rep::create_color_report_docx(dir / "bad.docx", bad), std::exception);
    EXPECT_FALSE(fs::exists(dir / "bad.docx"));
}

// The lookups follow a fixed order, checked by adding files one at a time. The logo comes from
// base/Q58_logo.png first, then base/logo.png, then the image under
// files/libs/pliki_ies_raport/img, and an empty base goes straight to files. An empty path means
// nothing was found.
TEST(ColorReportDocument, LogoAndPictureLookups) {
    q58::test::TempDir dir;
    const fs::path base = dir / "base", files = dir / "files";
    fs::create_directories(base / "images_color");
    fs::create_directories(files / "libs" / "pliki_ies_raport" / "img");
    const auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };

    EXPECT_EQ(rep::get_q58_logo_path(base, files), fs::path());
    touch(files / "libs" / "pliki_ies_raport" / "img" / "Q58_logo.png");
    EXPECT_EQ(rep::get_q58_logo_path(base, files), files / "libs" / "pliki_ies_raport" / "img" / "Q58_logo.png");
    touch(base / "logo.png");
    EXPECT_EQ(rep::get_q58_logo_path(base, files), base / "logo.png");
    touch(base / "Q58_logo.png");
    EXPECT_EQ(rep::get_q58_logo_path(base, files), base / "Q58_logo.png");
    EXPECT_EQ(rep::get_q58_logo_path({}, files), files / "libs" / "pliki_ies_raport" / "img" / "Q58_logo.png");

    // For the spectrum picture, base/images_color/spectrum.png wins over base/spectrum.png, and an
    // empty base finds nothing.
    EXPECT_EQ(rep::get_spectrum_png_path(base), fs::path());
    EXPECT_EQ(rep::get_spectrum_png_path({}), fs::path());
    touch(base / "spectrum.png");
    EXPECT_EQ(rep::get_spectrum_png_path(base), base / "spectrum.png");
    touch(base / "images_color" / "spectrum.png");
    EXPECT_EQ(rep::get_spectrum_png_path(base), base / "images_color" / "spectrum.png");
}
