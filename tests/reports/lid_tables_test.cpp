/*
 * Checks the report-table writers by building a docx::Document, saving it as a temporary .docx and
 * querying its XML parts with XPath. It covers three things: how nowy_akapit splits formatting
 * between a named style and the paragraph, how tabela_LID lays out a group of C planes from a
 * given start index, and how rounded turns numbers into text. It also checks how an IntensityPager
 * splits a long group across tables that each start a page.
 */
#include "reports/lid_tables.hpp"

#include <gtest/gtest.h>

#include "docx_support.hpp"
#include "foundations/formats/number_text.hpp"
#include "test_support.hpp"

using q58::test::docx_part;
using q58::test::xpath_count;
using q58::test::xpath_text;
using q58::test::xpath_texts;
namespace docx = q58::reports::docx;

namespace {

// Every call overwrites the same t.docx in dir, so any other part of that document, such as
// styles.xml, must be read before the next save.
pugi::xml_document saved(const q58::test::TempDir& dir, const docx::Document& doc,
                         const char* part = "word/document.xml") {
    doc.save(dir / "t.docx");
    return docx_part(dir / "t.docx", part);
}

}  // namespace

TEST(LidTables, ParagraphWriterPutsTheFontOnTheStyleAndTheRestOnTheParagraph) {
    q58::test::TempDir dir;
    docx::Document doc;
    // The 8 pt spacing before is written as 8 × 20 = 160. Both calls share the style, so the
    // second call's 9 pt (18 half-points) and bold replace the first call's 12 pt.
    q58::reports::nowy_akapit(doc, "a\nb",
                              {.size_pt = 12, .space_before_pt = 8, .style = "informacje_2", .alignment = "CENTER"});
    q58::reports::nowy_akapit(doc, "c", {.size_pt = 9, .bold = true, .style = "informacje_2", .alignment = "middle"});
    const auto d = saved(dir, doc);
    const auto s = docx_part(dir / "t.docx", "word/styles.xml");
    // Both paragraphs show the last call's font: it lives on the style.
    EXPECT_EQ(xpath_text(s, "//w:style[w:name/@w:val='informacje_2']/w:rPr/w:sz/@w:val"), "18");
    EXPECT_EQ(xpath_count(s, "//w:style[w:name/@w:val='informacje_2']/w:rPr/w:b"), 1u);
    EXPECT_EQ(xpath_count(d, "//w:body/w:p/w:r/w:rPr"), 0u);
    EXPECT_EQ(xpath_texts(d, "//w:body/w:p"), (std::vector<std::string>{"a\nb", "c"}));
    // "CENTER" is written in lowercase as center, while the unrecognised "middle" ends up as left.
    EXPECT_EQ(xpath_texts(d, "//w:body/w:p/w:pPr/w:jc/@w:val"), (std::vector<std::string>{"center", "left"}));
    EXPECT_EQ(xpath_text(d, "//w:body/w:p[1]/w:pPr/w:spacing/@w:before"), "160");
    EXPECT_EQ(xpath_count(d, "//w:body/w:p/w:pPr/w:keepLines[not(@w:val)]"), 2u);
    EXPECT_EQ(xpath_count(d, "//w:body/w:p/w:pPr/w:widowControl[@w:val='0']"), 2u);
}

TEST(LidTables, IntensityGroupOfFewerPlanesHasFewerColumns) {
    q58::test::TempDir dir;
    q58::reports::LidTable t;
    // Starting at index 4, the table holds the single plane 288. Each data row has three cells:
    // the C angle, the gamma column and the values, with each column kept in one cell as
    // newline-separated lines.
    t.c_angles = {0, 72, 144, 216, 288, 360};
    t.gamma_angles = {0, 45, 90};
    t.rows = {{10.04, 10, 10, 10, 10, 10.04}, {5.25, 5, 5, 5, 5, 5.25}, {0.05, 0, 0, 0, 0, 0.05}};
    docx::Document doc;
    q58::reports::tabela_LID(doc, t, 4, t.planes(), "akapit_120");
    const auto d = saved(dir, doc);
    EXPECT_EQ(xpath_count(d, "//w:tr[2]/w:tc"), 3u);
    EXPECT_EQ(xpath_texts(d, "//w:tr[3]/w:tc"),
              (std::vector<std::string>{"288.0", "0.0\n45.0\n90.0", "10.0\n5.0\n0.0"}));
    // The heading row spans all three columns and carries the FFCB02 fill.
    EXPECT_EQ(xpath_text(d, "//w:tr[1]/w:tc/w:tcPr/w:gridSpan/@w:val"), "3");
    EXPECT_EQ(xpath_text(d, "//w:tr[1]/w:tc/w:tcPr/w:shd/@w:fill"), "FFCB02");
    // The values are 6 pt Times New Roman through their style.
    const auto s = docx_part(dir / "t.docx", "word/styles.xml");
    // The style is found through the pStyle id of the first value cell, and that same id must be
    // on all three cells of the row. A sz of 12 half-points is 6 pt.
    const std::string id = xpath_text(d, "//w:tr[3]/w:tc[1]/w:p/w:pPr/w:pStyle/@w:val");
    EXPECT_EQ(xpath_text(s, "//w:style[@w:styleId='" + id + "']/w:rPr/w:sz/@w:val"), "12");
    EXPECT_EQ(xpath_text(s, "//w:style[@w:styleId='" + id + "']/w:rPr/w:rFonts/@w:ascii"), "Times New Roman");
    EXPECT_EQ(xpath_count(d, "//w:tr[3]/w:tc/w:p/w:pPr/w:pStyle[@w:val='" + id + "']"), 3u);
    EXPECT_EQ(xpath_count(s, "//w:style[w:name/@w:val='akapit_1200']"), 1u);

    docx::Document none;
    q58::reports::tabela_LID(none, t, 8, t.planes(), "akapit_13");  // beyond the last plane: nothing
    EXPECT_EQ(xpath_count(saved(dir, none), "//w:tbl"), 0u);
}

TEST(LidTables, RoundedValuesDropTrailingZerosAndRoundHalvesToEven) {
    struct Case {
        double v;
        int decimals;
        const char* text;
    };
    // 2.50 at two places is first 2.50 and then drops a zero to 2.5. 120.0 at three places keeps
    // one zero. 0.125 is exact in binary, so it rounds half to even, down to 0.12.
    for (const Case c : {Case{2.50, 2, "2.5"}, Case{0.125, 2, "0.12"}, Case{2356.194490, 2, "2356.19"},
                         Case{120.0, 3, "120.0"}, Case{-1.0005, 3, "-1.0"}})
        EXPECT_EQ(q58::reports::rounded(c.v, c.decimals), c.text) << c.v;
}

TEST(LidTables, ALongGroupGoesOnInTablesThatEachStartAPageAndKeepEveryLine) {
    q58::test::TempDir dir;
    q58::reports::LidTable t;
    t.c_angles = {0, 90, 180, 270, 360};
    // There are 361 gamma lines from 0 to 180 in 0.5 steps. Each plane gets its own thousands, so
    // the 90 plane's line k reads 2000 + k and can be traced across tables.
    for (int k = 0; k <= 360; ++k) t.gamma_angles.push_back(0.5 * k);
    for (std::size_t k = 0; k < t.gamma_angles.size(); ++k)
        t.rows.push_back({1000.0 + k, 2000.0 + k, 3000.0 + k, 4000.0 + k, 1000.0 + k});
    docx::Document doc;
    q58::reports::IntensityPager pager;
    q58::reports::tabela_LID(doc, t, 0, t.planes(), "akapit_110", false, &pager);
    const auto d = saved(dir, doc);
    const std::size_t tables = xpath_count(d, "//w:tbl");
    ASSERT_GE(tables, 4u);  // 361 lines of 6 pt
    EXPECT_EQ(pager.pages(), static_cast<int>(tables));
    // Every table but the first starts a page; a 1 pt paragraph parts each from the next.
    EXPECT_EQ(xpath_count(d, "//w:tbl/w:tr[1]//w:pageBreakBefore"), tables - 1);
    EXPECT_EQ(xpath_count(d, "//w:tbl/following-sibling::*[1][self::w:p]"), tables);
    // Together the tables hold each line once, in order; the C angles head the first only.
    std::string gammas, c90;
    for (std::size_t i = 1; i <= tables; ++i) {
        const std::string row = "(//w:tbl)[" + std::to_string(i) + "]/w:tr[3]";
        gammas += (i > 1 ? "\n" : "") + xpath_text(d, row + "/w:tc[2]");
        c90 += (i > 1 ? "\n" : "") + xpath_text(d, row + "/w:tc[6]");
        EXPECT_EQ(xpath_text(d, row + "/w:tc[4]"), i == 1 ? "90.0" : "") << i;
    }
    std::string all_gammas, all_c90;
    for (std::size_t k = 0; k < t.gamma_angles.size(); ++k) {
        all_gammas += (k ? "\n" : "") + q58::foundations::repr(t.gamma_angles[k]);
        all_c90 += (k ? "\n" : "") + q58::reports::rounded(2000.0 + static_cast<double>(k), 1);
    }
    EXPECT_EQ(gammas, all_gammas);
    EXPECT_EQ(c90, all_c90);
    EXPECT_EQ(xpath_count(d, "//w:body/w:p[last()][count(w:r/w:br) = 1]"), 1u);  // the group's closing line break
}
