/*
 * Tests the .docx writer by saving documents into a temporary directory and reading their XML
 * parts back with XPath. It covers the package's parts and relationships, how text runs are
 * cleaned and spaced, PNG flattening onto white and the schema order of properties. It also covers
 * table merges and sizes, pictures and their headers, sections, excerpts saved with the page
 * numbers of the whole, paragraph styles and save errors. Lengths given in centimetres come out as
 * twips (1440 / 2.54 per cm) or EMU (360000 per cm), and font sizes as half-points.
 */
#include "reports/docx/docx_document.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>

#include "docx_support.hpp"
#include "reports/docx/opaque_png.hpp"
#include "reports/docx/picture_info.hpp"
#include "test_support.hpp"

namespace docx = q58::reports::docx;
namespace fs = std::filesystem;
using q58::test::docx_part;
using q58::test::xpath_count;
using q58::test::xpath_text;
using q58::test::xpath_texts;

namespace {

// A picture of 200 × 100 pixels at 100 dpi (3937 dots per metre).
const std::filesystem::path kPicture = q58::test::data_dir() / "reports" / "picture_200x100_100dpi.png";

// Names of the element children of a node, in order.
std::vector<std::string> child_names(const pugi::xml_node& n) {
    std::vector<std::string> out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) out.emplace_back(c.name());
    return out;
}

}  // namespace

// A one-paragraph document with a footer must still carry the content types, the package and
// document relationships and the styles part. The footer is tied in twice: by an Override for its
// part and by a relationship whose Id the section's footerReference uses.
TEST(DocxDocument, PackageHoldsTheRequiredPartsAndRelationships) {
    q58::test::TempDir dir;
    docx::Document doc;
    doc.body().add_paragraph("Zażółć gęślą jaźń");
    doc.section().footer().add_paragraph("stopka");
    doc.save(dir / "a.docx");

    const auto entries = docx::package_entries(dir / "a.docx");
    for (const char* e : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml",
                          "word/_rels/document.xml.rels", "word/footer1.xml"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), e), entries.end()) << e;

    auto types = docx_part(dir / "a.docx", "[Content_Types].xml");
    EXPECT_EQ(xpath_count(types, "//Override[@PartName='/word/footer1.xml']"), 1u);
    auto rels = docx_part(dir / "a.docx", "word/_rels/document.xml.rels");
    const std::string footer_rel = xpath_text(rels, "//Relationship[@Target='footer1.xml']/@Id");
    auto d = docx_part(dir / "a.docx", "word/document.xml");
    EXPECT_EQ(xpath_text(d, "//w:body/w:sectPr/w:footerReference[@w:type='default']/@r:id"), footer_rel);
    EXPECT_EQ(xpath_text(d, "//w:body/w:p[1]"), "Zażółć gęślą jaźń");
    // The body's section properties stay its last child.
    EXPECT_EQ(std::string(d.child("w:document").child("w:body").last_child().name()), "w:sectPr");
}

// In the first paragraph the line breaks stay and the control characters 0x01 and 0x1F are
// dropped; the run properties write 10.5 pt as 21 half-points and bold as a bare w:b. In the
// second paragraph a lone UTF-8 lead byte is replaced by U+FFFD.
TEST(DocxDocument, RunsKeepLineBreaksAndDropCharactersXmlCannotHold) {
    q58::test::TempDir dir;
    docx::Document doc;
    doc.body().add_paragraph(
        "a\nb\x01\x1f"
        "c\n",
        {.font = "Times New Roman", .size_pt = 10.5, .bold = true});
    doc.body().add_paragraph("bad \xC3 utf8");
    doc.save(dir / "a.docx");
    auto d = docx_part(dir / "a.docx", "word/document.xml");
    EXPECT_EQ(xpath_text(d, "//w:body/w:p[1]"), "a\nbc\n");
    EXPECT_EQ(xpath_text(d, "//w:body/w:p[1]/w:r/w:rPr/w:rFonts/@w:ascii"), "Times New Roman");
    EXPECT_EQ(xpath_text(d, "//w:body/w:p[1]/w:r/w:rPr/w:sz/@w:val"), "21");
    EXPECT_EQ(xpath_count(d, "//w:body/w:p[1]/w:r/w:rPr/w:b[not(@w:val)]"), 1u);
    EXPECT_EQ(xpath_text(d, "//w:body/w:p[2]"), "bad \xEF\xBF\xBD utf8");
}

// xml:space='preserve' goes only on texts whose blanks a reader would collapse or strip: a leading
// or trailing blank, two blanks in a row, or a tab. "plain 12.5", with single inner blanks, stays
// without it.
TEST(DocxDocument, BlanksAreKeptWhereAReaderWouldDropThem) {
    q58::test::TempDir dir;
    docx::Document doc;
    for (const char* text : {"plain 12.5", " leading", "trailing ", "two  blanks", "tab\there"})
        doc.body().add_paragraph(text);
    doc.save(dir / "a.docx");
    auto d = docx_part(dir / "a.docx", "word/document.xml");
    EXPECT_EQ(xpath_texts(d, "//w:p[w:r/w:t/@xml:space='preserve']"),
              (std::vector<std::string>{" leading", "trailing ", "two  blanks", "tab\there"}));
    EXPECT_EQ(xpath_texts(d, "//w:p[w:r/w:t[not(@xml:space)]]"), std::vector<std::string>{"plain 12.5"});
}

TEST(DocxDocument, ATransparentPngIsPutOnWhiteAndAnOpaqueOneLeftAsItIs) {
    // 3 × 1 pixels: transparent red, opaque blue, half-transparent black (grey on white, blended
    // on the stored values as the office suite blends it).
    const png_byte rgba[] = {255, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 128};
    const auto encode = [](const png_byte* pixels, png_uint_32 format) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 3;
        image.height = 1;
        image.format = format;
        png_alloc_size_t size = 0;
        // The first call only works out the output size into `size`; the string is then made that
        // large and trimmed to the length the write reports.
        png_image_write_get_memory_size(image, size, 0, pixels, 0, nullptr);
        std::string out(size, '\0');
        EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr));
        out.resize(size);
        return out;
    };
    const std::optional<std::string> flat = docx::png_on_white(encode(rgba, PNG_FORMAT_RGBA));
    ASSERT_TRUE(flat);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, flat->data(), flat->size()));
    // The flattened PNG has no alpha channel, and reading it as RGB gives 3 pixels × 3 bytes = 9
    // bytes.
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(rgb.size(), 9u);
    // The transparent red pixel becomes white 255,255,255 and the blue one stays 0,0,255. Black at
    // alpha 128 on white gives 255 × (255 − 128) / 255 ≈ 127, checked within 2 to allow for
    // rounding in the blend.
    EXPECT_EQ(std::vector<int>(rgb.begin(), rgb.begin() + 6), (std::vector<int>{255, 255, 255, 0, 0, 255}));
    for (int c = 6; c < 9; ++c) EXPECT_NEAR(rgb[static_cast<std::size_t>(c)], 127, 2);

    const png_byte opaque[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // An opaque RGB picture has nothing to flatten and bytes that are not a PNG cannot be read, so
    // both give an empty optional.
    EXPECT_FALSE(docx::png_on_white(encode(opaque, PNG_FORMAT_RGB)));
    EXPECT_FALSE(docx::png_on_white("no picture"));
}

// Properties are set out of schema order, with the paragraph style set last. They must still be
// written in schema order inside pPr, tblPr, tcPr and sectPr.
TEST(DocxDocument, PropertiesStandInSchemaOrderWhateverOrderTheyAreSet) {
    q58::test::TempDir dir;
    docx::Document doc;
    docx::Paragraph p = doc.body().add_paragraph("x");
    p.align(docx::Align::center);
    p.border(docx::Side::top, {"single", 4, 1, "a0a0a0"});
    p.format({.space_before_pt = 8,
              .space_after_pt = 16,
              .keep_lines = true,
              .keep_next = false,
              .page_break_before = false,
              .widow_control = false});
    p.style(doc.paragraph_style("informacje_1"));
    docx::Table t = doc.body().add_table(1, 2);
    t.align(docx::Align::right);
    t.style("TableGrid");
    t.autofit(false);
    docx::Cell c = t.cell(0, 0);
    c.valign(docx::VAlign::center);
    c.shade("FFCB02");
    c.border(docx::Side::bottom, {});
    doc.section().page_border({"single", 2, 0, "000000"}, 12);
    // The second margin is the bottom: 0.1 × 1440 / 2.54 = 56.7, written 57. The 0.65 cm footer
    // distance gives 368.5, written 369.
    doc.section().margins(1.5, 0.1, 1.5, 1.5, 0.65, 0.65);
    doc.section().footer();
    doc.save(dir / "a.docx");

    auto d = docx_part(dir / "a.docx", "word/document.xml");
    EXPECT_EQ(child_names(d.select_node("//w:body/w:p[1]/w:pPr").node()),
              (std::vector<std::string>{"w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:widowControl",
                                        "w:pBdr", "w:spacing", "w:jc"}));
    EXPECT_EQ(child_names(d.select_node("//w:tbl/w:tblPr").node()),
              (std::vector<std::string>{"w:tblStyle", "w:tblW", "w:jc", "w:tblLayout", "w:tblLook"}));
    EXPECT_EQ(child_names(d.select_node("//w:tc[1]/w:tcPr").node()),
              (std::vector<std::string>{"w:tcW", "w:tcBorders", "w:shd", "w:vAlign"}));
    EXPECT_EQ(child_names(d.select_node("//w:body/w:sectPr").node()),
              (std::vector<std::string>{"w:footerReference", "w:pgSz", "w:pgMar", "w:pgBorders", "w:cols"}));
    EXPECT_EQ(xpath_text(d, "//w:pgBorders/@w:offsetFrom"), "page");
    EXPECT_EQ(xpath_texts(d, "//w:pgBorders/*/@w:space"), (std::vector<std::string>{"12", "12", "12", "12"}));
    EXPECT_EQ(xpath_text(d, "//w:pgMar/@w:bottom"), "57");  // 0.1 cm
    EXPECT_EQ(xpath_text(d, "//w:pgMar/@w:footer"), "369");
    // 16 pt of space after is 320 in twentieths of a point. widow_control false is written as an
    // explicit val 0 rather than left out.
    EXPECT_EQ(xpath_text(d, "//w:p[1]/w:pPr/w:spacing/@w:after"), "320");
    EXPECT_EQ(xpath_text(d, "//w:p[1]/w:pPr/w:widowControl/@w:val"), "0");
}

// A 2 × 10 table whose first row merges columns 2–3 and 4–5, leaving 8 cells there with gridSpan 2
// on the third. Text set on column 3 before the merge is dropped, and cell(0, 3) afterwards
// reaches the spanning cell. 1.8 cm is 1020 twips per grid column, the span's tcW is their sum
// 2040, and a 1.02 cm exact row height is 578.
TEST(DocxDocument, TableMergesSpansAndFixesRowHeights) {
    q58::test::TempDir dir;
    docx::Document doc;
    docx::Table t = doc.body().add_table(2, 10, 18.0);
    t.cell(0, 0).set_text("A");
    t.cell(0, 3).set_text("drop");
    t.merge(0, 2, 3);
    t.merge(0, 4, 5);
    t.cell(0, 3).set_text("CIE");  // the spanning cell covers grid column 3
    t.row_height(1, 1.02, docx::HeightRule::exact);
    t.column_widths(std::vector<double>(10, 1.8));
    doc.save(dir / "a.docx");

    auto d = docx_part(dir / "a.docx", "word/document.xml");
    EXPECT_EQ(xpath_count(d, "//w:tr[1]/w:tc"), 8u);
    EXPECT_EQ(xpath_count(d, "//w:tr[2]/w:tc"), 10u);
    EXPECT_EQ(xpath_text(d, "//w:tr[1]/w:tc[3]/w:tcPr/w:gridSpan/@w:val"), "2");
    EXPECT_EQ(xpath_text(d, "//w:tr[1]/w:tc[3]"), "CIE");  // the merged-away text is gone
    EXPECT_EQ(xpath_text(d, "//w:tr[1]/w:tc[3]/w:tcPr/w:tcW/@w:w"), "2040");
    EXPECT_EQ(xpath_text(d, "//w:tr[2]/w:trPr/w:trHeight/@w:val"), "578");
    EXPECT_EQ(xpath_text(d, "//w:tr[2]/w:trPr/w:trHeight/@w:hRule"), "exact");
    EXPECT_EQ(xpath_count(d, "//w:tblGrid/w:gridCol[@w:w='1020']"), 10u);
    // Column 10 is past the last index 9 and throws.
    EXPECT_THROW(t.cell(0, 10), docx::DocxError);
}

// One 200 × 100 pixel PNG is placed four times. A height alone sets the width from the 2:1
// proportion, so 2 cm high gives 1440000 × 720000 EMU; a 7 cm width gives a 3.5 cm height; no size
// uses the pixels and dpi. The header's copy is not in document.xml, so only three extents are
// counted there.
TEST(DocxDocument, PicturesAreStoredOnceAndSizedFromTheirProportions) {
    q58::test::TempDir dir;
    const auto png = kPicture;
    docx::Document doc;
    doc.body().add_paragraph().add_picture(png, {}, 2.0);  // 2 cm high -> 4 cm wide
    doc.body().add_paragraph().add_picture(png, 7.0);
    doc.body().add_paragraph().add_picture(png);  // own size: 2 × 1 in at 100 dpi
    doc.section().header().add_paragraph().add_picture(png, 2.794);
    doc.save(dir / "a.docx");

    auto d = docx_part(dir / "a.docx", "word/document.xml");
    const auto cx = xpath_texts(d, "//wp:extent/@cx"), cy = xpath_texts(d, "//wp:extent/@cy");
    ASSERT_EQ(cx.size(), 3u);
    EXPECT_EQ(cx[0], "1440000");
    EXPECT_EQ(cy[0], "720000");
    EXPECT_EQ(cx[1], "2520000");
    EXPECT_EQ(cy[1], "1260000");
    // 100 dpi as the file stores it (3937 dots per metre): 2 × 1 inch within a few EMU.
    EXPECT_NEAR(std::stod(cx[2]), 1828800, 10);
    EXPECT_NEAR(std::stod(cy[2]), 914400, 10);
    // Every drawing has its own id; all of them point at one media file.
    auto ids = xpath_texts(d, "//wp:docPr/@id");
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    const auto entries = docx::package_entries(dir / "a.docx");
    // A single media entry shows the bytes are stored once for every use, the header's included,
    // whose own relationships point at media/image1.png.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& e) { return e.rfind("word/media/", 0) == 0; }),
              1);
    auto hrels = docx_part(dir / "a.docx", "word/_rels/header1.xml.rels");
    EXPECT_EQ(xpath_text(hrels, "//Relationship[contains(@Type,'image')]/@Target"), "media/image1.png");
    auto h = docx_part(dir / "a.docx", "word/header1.xml");
    EXPECT_EQ(xpath_count(h, "//a:blip"), 1u);
}

// A file that is not a picture and a file that does not exist both throw DocxError when added.
TEST(DocxDocument, PicturesThatAreNoPicturesAreRefused) {
    q58::test::TempDir dir;
    q58::test::write_text(dir / "logo.png", "not a picture at all");
    docx::Document doc;
    docx::Paragraph p = doc.body().add_paragraph();
    EXPECT_THROW(p.add_picture(dir / "logo.png", 2.0), docx::DocxError);
    EXPECT_THROW(p.add_picture(dir / "missing.png", 2.0), docx::DocxError);
}

// picture_info reads only the header bytes for size in pixels, extension and resolution; the GIF
// has no resolution, so 72 dpi is expected. A PNG signature with nothing after it, and a cut-off
// JPEG start, give no info.
TEST(DocxDocument, PictureHeadersGiveSizeAndResolution) {
    // 30 × 20 pixels at 300 dpi; the GIF header alone (it has no resolution).
    const auto dir = q58::test::data_dir() / "reports";
    struct Case {
        std::string bytes;
        const char* ext;
        double dpi;
    };
    const Case cases[] = {
        {q58::test::read_text(dir / "picture_30x20_300dpi.png"), "png", 300},
        {q58::test::read_text(dir / "picture_30x20_300dpi.jpeg"), "jpeg", 300},
        {std::string("GIF89a\x1e\x00\x14\x00\x00\x00\x00", 13), "gif", 72},
    };
    for (const Case& c : cases) {
        const auto info = docx::picture_info(c.bytes);
        ASSERT_TRUE(info) << c.ext;
        EXPECT_EQ(info->width_px, 30) << c.ext;
        EXPECT_EQ(info->height_px, 20) << c.ext;
        EXPECT_EQ(info->extension, c.ext);
        EXPECT_NEAR(info->dpi_x, c.dpi, 0.1) << c.ext;
    }
    EXPECT_FALSE(docx::picture_info("\x89PNG\r\n\x1a\n"));
    EXPECT_FALSE(docx::picture_info(std::string("\xFF\xD8\xFF\xE0\x00", 5)));
}

// Adding a section ends the current one: its sectPr moves into the pPr of a paragraph placed after
// the cover, which is why it is w:p[2] and "body" is w:p[3]. The body's final sectPr belongs to
// the last section.
TEST(DocxDocument, SectionsMoveTheirPropertiesIntoTheParagraphThatEndsThem) {
    q58::test::TempDir dir;
    docx::Document doc;
    doc.section().margins(1.5, 0.1, 1.5, 1.5, 1.25, 0.65);
    doc.section().footer().add_paragraph().add_field("PAGE").add_text("  z  ").add_field("NUMPAGES");
    doc.body().add_paragraph("cover");
    docx::Section second = doc.add_section();
    second.header().add_paragraph("header");
    doc.body().add_paragraph("body");
    EXPECT_EQ(doc.sections().size(), 2u);
    doc.save(dir / "a.docx");

    auto d = docx_part(dir / "a.docx", "word/document.xml");
    // First section: its properties with the footer in the paragraph after the cover.
    EXPECT_EQ(xpath_count(d, "//w:body/w:p[2]/w:pPr/w:sectPr/w:footerReference"), 1u);
    EXPECT_EQ(xpath_count(d, "//w:body/w:p[2]/w:pPr/w:sectPr/w:headerReference"), 0u);
    // The second keeps the page set-up, starts on a new page, has its own header and shows the
    // first section's footer.
    EXPECT_EQ(xpath_count(d, "//w:body/w:sectPr/w:headerReference"), 1u);
    EXPECT_EQ(xpath_count(d, "//w:body/w:sectPr/w:footerReference"), 0u);
    EXPECT_EQ(xpath_text(d, "//w:body/w:sectPr/w:type/@w:val"), "nextPage");
    // 369 twips is the first section's 0.65 cm footer distance, so the page set-up is copied into
    // the new section.
    EXPECT_EQ(xpath_text(d, "//w:body/w:sectPr/w:pgMar/@w:footer"), "369");
    EXPECT_EQ(xpath_text(d, "//w:body/w:p[3]"), "body");

    auto f = docx_part(dir / "a.docx", "word/footer1.xml");
    // The footer starts with an empty paragraph; the field runs hold begin, instruction,
    // separator and end with no result.
    EXPECT_EQ(xpath_count(f, "/w:ftr/w:p"), 2u);
    EXPECT_EQ(xpath_texts(f, "//w:instrText/text()"), (std::vector<std::string>{"PAGE", "NUMPAGES"}));
    EXPECT_EQ(xpath_texts(f, "//w:r[w:instrText='PAGE']/w:fldChar/@w:fldCharType"),
              (std::vector<std::string>{"begin", "separate", "end"}));
}

// A run of a two-section document saved alone, as a long report is laid out in parts: its
// blocks only, the headers and footers of the whole's last section (the footer inherited from the
// cover's section included), its pages numbered from where they stand in the whole and the page
// total written out in place of the field that would count the excerpt's own pages.
TEST(DocxDocument, AnExcerptHoldsItsBlocksNumberedAsInTheWhole) {
    q58::test::TempDir dir;
    docx::Document doc;
    doc.section().footer().add_paragraph().add_field("PAGE").add_text("  z  ").add_field("NUMPAGES");
    doc.body().add_paragraph("cover");
    docx::Section second = doc.add_section();  // the cover's section ends with a paragraph: block 1
    second.header().add_paragraph("header");
    doc.body().add_paragraph("first body");
    doc.body().add_table(1, 2).cell(0, 0).set_text("table");
    doc.body().add_paragraph("last body");
    // Five blocks: the cover (0), the paragraph ending the first section (1, no text, hence ""
    // below), first body (2), the table (3) and last body (4).
    ASSERT_EQ(doc.body_blocks(), 5u);
    doc.save(dir / "whole.docx");

    struct Case {
        std::size_t first, end;
        int first_page, total;
        std::vector<std::string> texts;  // of the excerpt's blocks
        bool cover_section;
    };
    // Each case gives a half-open block range [first, end), the page the excerpt starts on in the
    // whole, and the total to write in place of NUMPAGES. Only the first range holds block 1, so
    // only it keeps the cover section's sectPr in a paragraph.
    for (const Case& c : {Case{0, 2, 1, 9, {"cover", ""}, true}, Case{2, 5, 4, 9, {"first body", "table", "last body"}, false},
                          Case{3, 4, 7, 12, {"table"}, false}}) {
        const std::string name = "blocks " + std::to_string(c.first) + " to " + std::to_string(c.end);
        const fs::path path = dir / ("excerpt " + std::to_string(c.first) + ".docx");
        doc.save_excerpt(path, {.first_block = c.first, .end_block = c.end, .first_page_number = c.first_page,
                                .total_pages = c.total});
        auto d = docx_part(path, "word/document.xml");
        EXPECT_EQ(xpath_texts(d, "/w:document/w:body/*[not(self::w:sectPr)]"), c.texts) << name;
        EXPECT_EQ(xpath_count(d, "//w:p/w:pPr/w:sectPr"), c.cover_section ? 1u : 0u) << name;
        // The last section shows the header and the footer it inherits.
        const pugi::xml_node last = d.select_node("/w:document/w:body/w:sectPr").node();
        ASSERT_TRUE(last) << name;
        EXPECT_EQ(xpath_count(last, "w:headerReference"), 1u) << name;
        EXPECT_EQ(xpath_count(last, "w:footerReference"), 1u) << name;
        // The excerpt's last footer reference must use the same id as the cover section's
        // reference in the whole, so the inherited footer keeps its relationship.
        EXPECT_EQ(xpath_text(last, "w:footerReference/@r:id"),
                  xpath_text(docx_part(dir / "whole.docx", "word/document.xml"), "//w:p/w:pPr/w:sectPr/w:footerReference/@r:id"))
            << name;
        // Page numbers from where the excerpt stands, on its first section, before its columns.
        if (c.first_page == 1) {
            // An excerpt starting on page 1 needs no restart, so no pgNumType is written.
            EXPECT_EQ(xpath_count(d, "//w:pgNumType"), 0u) << name;
        } else {
            EXPECT_EQ(xpath_text(last, "w:pgNumType/@w:start"), std::to_string(c.first_page)) << name;
            const std::vector<std::string> order = child_names(last);
            const auto at = [&](const char* n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
            // pgNumType must sit after pgMar and before cols, as the schema orders them.
            EXPECT_LT(at("w:pgMar"), at("w:pgNumType")) << name;
            EXPECT_LT(at("w:pgNumType"), at("w:cols")) << name;
        }
        auto f = docx_part(path, "word/footer1.xml");
        // Only PAGE stays a field; NUMPAGES is replaced by the total as text, so for a total of 9
        // the second paragraph reads "  z  9".
        EXPECT_EQ(xpath_texts(f, "//w:instrText/text()"), (std::vector<std::string>{"PAGE"})) << name;
        EXPECT_EQ(xpath_text(f, "/w:ftr/w:p[2]"), "  z  " + std::to_string(c.total)) << name;
        // The whole is left as it was.
        EXPECT_EQ(xpath_texts(docx_part(dir / "whole.docx", "word/footer1.xml"), "//w:instrText/text()"),
                  (std::vector<std::string>{"PAGE", "NUMPAGES"}));
    }
    // Bad ranges: [3, 3) is empty, [4, 6) ends past the five blocks and [6, 7) starts past them;
    // each one throws.
    for (const auto& [first, end] : std::vector<std::pair<std::size_t, std::size_t>>{{3, 3}, {4, 6}, {6, 7}})
        EXPECT_THROW(doc.save_excerpt(dir / "bad.docx", {.first_block = first, .end_block = end}), docx::DocxError)
            << first << " to " << end;
}

// paragraph_style returns the style id for a name and creates the style on first use. The same
// name gives the same id, a name whose id letters match another's still gets its own id, built-in
// Normal keeps its id, and an empty name throws. set_style_font merges: the second call sets 9 pt
// (18 half-points) and keeps Times New Roman from the first.
TEST(DocxDocument, ParagraphStylesAreMadeOnceByNameWithTheirFontOnTheStyle) {
    q58::test::TempDir dir;
    docx::Document doc;
    const std::string a = doc.paragraph_style("opis_beam/field0");
    EXPECT_THROW(doc.paragraph_style(""), docx::DocxError);
    const std::string caption = doc.paragraph_style("Podpis");
    EXPECT_EQ(doc.paragraph_style("opis_beam/field0"), a);
    EXPECT_NE(doc.paragraph_style("opisbeamfield0"), a);  // same id letters, another name
    EXPECT_EQ(doc.paragraph_style("Normal"), "Normal");
    doc.set_style_font(a, {.font = "Times New Roman", .size_pt = 12});
    doc.set_style_font(a, {.size_pt = 9});
    doc.set_style_font(caption, {.size_pt = 10});
    doc.save(dir / "a.docx");
    auto s = docx_part(dir / "a.docx", "word/styles.xml");
    const std::string q = "//w:style[w:name/@w:val='opis_beam/field0']";
    EXPECT_EQ(xpath_text(s, q + "/@w:styleId"), a);
    EXPECT_EQ(xpath_text(s, q + "/@w:customStyle"), "1");
    EXPECT_EQ(xpath_text(s, q + "/w:rPr/w:sz/@w:val"), "18");
    EXPECT_EQ(xpath_text(s, q + "/w:rPr/w:rFonts/@w:ascii"), "Times New Roman");
    EXPECT_EQ(xpath_text(s, "//w:style[w:name/@w:val='Podpis']/w:rPr/w:sz/@w:val"), "20");
    // The Table Grid style that tables use is present with id TableGrid.
    EXPECT_EQ(xpath_text(s, "//w:style[w:name/@w:val='Table Grid']/@w:styleId"), "TableGrid");
    // set_style_font takes a style id, and an id with no style behind it throws.
    EXPECT_THROW(doc.set_style_font("NoSuchStyle", {}), docx::DocxError);
}

// Missing folders are not created; the error text must name the file being saved.
TEST(DocxDocument, SavingIntoAMissingFolderFailsWithItsName) {
    q58::test::TempDir dir;
    docx::Document doc;
    try {
        doc.save(dir / "no" / "such" / "a.docx");
        FAIL() << "saved into a missing folder";
    } catch (const docx::DocxError& e) {
        EXPECT_NE(std::string(e.what()).find("a.docx"), std::string::npos);
    }
}
