/*
 * Exercises build_template and generate_template, which turn ReportSettings into a report template
 * .docx, by saving it and reading the body, header and footer parts back as XML. The tests cover
 * the cover lines and number table taken from the settings, the optional order tables, and the
 * placeholders used for missing texts. They also cover the logo and its fallbacks, section and
 * page layout, reading settings from a JSON file, and abspath's path resolution. Problems that
 * still let a document be built are reported as strings in a notes vector passed by pointer.
 */
#include "reports/lid_template.hpp"

#include <gtest/gtest.h>

#include "docx_support.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
namespace vis = q58::visualiser;
using q58::test::docx_part;
using q58::test::xpath_count;
using q58::test::xpath_text;
using q58::test::xpath_texts;

namespace {

// Starts from default_report_settings and fills every text that the cover, header and footer read,
// so each value can be found in the output.
vis::ReportSettings filled_settings() {
    vis::ReportSettings s = vis::default_report_settings();
    s.set_text("lab_name", "Laboratorium Fotometrii");
    s.set_text("address", "ul. Świetlna 1, Łódź");
    s.set_text("phone", "tel. 42 000 00 00");
    s.set_text("email", "lab@example.org");
    s.set_text("report_number", "LAB/7/2026");
    s.set_text("project_name", "Oprawa A");
    s.set_text("fixture_name", "Downlight 20 W");
    s.set_text("epic", "E-12");
    s.set_text("executor", "J. Kowalski");
    return s;
}

// Holds the parsed parts of one saved template plus the notes build_template appended.
struct Written {
    pugi::xml_document body, footer, header, styles;
    std::vector<std::string> notes;
};

// The measurement date is fixed so it appears verbatim in the number table. Each call overwrites
// t.docx in dir.
Written write(const q58::test::TempDir& dir, const vis::ReportSettings& s) {
    Written w;
    q58::reports::build_template(s, "2026-03-03", &w.notes).save(dir / "t.docx");
    w.body = docx_part(dir / "t.docx", "word/document.xml");
    w.footer = docx_part(dir / "t.docx", "word/footer1.xml");
    w.header = docx_part(dir / "t.docx", "word/header1.xml");
    return w;
}

// Copies a test PNG into the temp dir so that logo_path points at a real image file.
fs::path logo(const q58::test::TempDir& dir) {
    fs::copy_file(q58::test::data_dir() / "reports" / "logo_300x100.png", dir / "logo.png");
    return dir / "logo.png";
}

}  // namespace

TEST(LidTemplate, CoverLinesAndNumberTableFromTheSettings) {
    q58::test::TempDir dir;
    const Written w = write(dir, filled_settings());
    const auto titles = xpath_texts(w.body, "/w:document/w:body/w:p");
    const std::vector<std::string> expected_start = {"LABORATORIUM BADAWCZE", "Laboratorium Fotometrii",
                                                     "ul. Świetlna 1, Łódź", "tel. 42 000 00 00  lab@example.org"};
    // After the logo placeholder table, the first paragraphs are the titles.
    ASSERT_GE(titles.size(), 4u);
    // The fourth line joins phone and e-mail with two spaces.
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 4), expected_start);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "SPRAWOZDANIE Z POMIARÓW"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Nazwa projektu:   Oprawa A"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Nazwa oprawy/źródła:  Downlight 20 W"), titles.end());
    // The signature line is 75 spaces followed by the label.
    EXPECT_NE(std::find(titles.begin(), titles.end(), std::string(75, ' ') + "Autoryzował/a "), titles.end());
    EXPECT_EQ(xpath_count(w.body,
                          "//w:p[starts-with(.,'Niniejszy dokument')][contains(.,'w Laboratorium "
                          "Fotometrii, chyba że zaznaczono inaczej.  ')]"),
              1u);
    // Number table: right-aligned, fixed widths, Times New Roman 10 pt, labels bold.
    const std::string nt = "//w:tbl[.//w:t='Nr sprawozdania:']";
    EXPECT_EQ(xpath_text(w.body, nt + "/w:tblPr/w:jc/@w:val"), "right");
    EXPECT_EQ(xpath_text(w.body, nt + "/w:tblPr/w:tblLayout/@w:type"), "fixed");
    EXPECT_EQ(xpath_texts(w.body, nt + "/w:tr/w:tc"),
              (std::vector<std::string>{"Nr sprawozdania:", "LAB/7/2026", "Data pomiaru:   ", "2026-03-03"}));
    // sz 20 is in half-points, i.e. 10 pt, and all four cells carry it. Only the two label cells
    // in column 1 are bold.
    EXPECT_EQ(xpath_count(w.body, nt + "//w:r/w:rPr[w:rFonts/@w:ascii='Times New Roman'][w:sz/@w:val='20']"), 4u);
    EXPECT_EQ(xpath_count(w.body, nt + "/w:tr/w:tc[1]//w:rPr/w:b"), 2u);
    // Without the order tables a spacer keeps the signature low; no shaded cells.
    EXPECT_EQ(xpath_count(w.body, "//w:shd[@w:fill='FFCB02']"), 0u);
    // Spacing after of 4200 twentieths is 210 pt, and exactly one paragraph has it.
    EXPECT_EQ(xpath_count(w.body, "//w:p[w:pPr/w:spacing/@w:after='4200']"), 1u);
}

TEST(LidTemplate, OrderTablesTakeTheValuesByPosition) {
    q58::test::TempDir dir;
    vis::ReportSettings s = filled_settings();
    s.show_table = true;
    // Values go by position, not by key, so the first value lands in the first row whatever its
    // key says.
    s.table_fields = std::vector<std::pair<std::string, std::string>>{
        {"date_start", "Z-1"}, {"lab_id", "2026-01-02"}, {"anything", "2026-01-03"}};  // keys ignored
    const Written w = write(dir, s);
    // With the order tables shown, the number table's second label reads Data wydania instead of
    // Data pomiaru.
    EXPECT_EQ(xpath_text(w.body, "//w:tbl[.//w:t='Nr sprawozdania:']/w:tr[2]/w:tc[1]"), "Data wydania:   ");
    const std::string t1 = "//w:tbl[w:tr[1]/w:tc[1]//w:t='Numer labolatoryjny zlecenia']";
    // Three values fill three of the four rows, and the fourth row stays empty in both columns.
    EXPECT_EQ(xpath_texts(w.body, t1 + "/w:tr/w:tc[2]"),
              (std::vector<std::string>{"Z-1", "2026-01-02", "2026-01-03", ""}));
    EXPECT_EQ(xpath_texts(w.body, t1 + "/w:tr/w:tc[1]"),
              (std::vector<std::string>{"Numer labolatoryjny zlecenia", "Data przyjęcia obiektu do badań",
                                        "Data rozpoczęcia badań", ""}));
    // Rows are 578 twentieths high, and the exact rule keeps that height regardless of content.
    EXPECT_EQ(xpath_texts(w.body, t1 + "/w:tr/w:trPr/w:trHeight/@w:val"),
              (std::vector<std::string>{"578", "578", "578", "578"}));
    EXPECT_EQ(xpath_texts(w.body, t1 + "/w:tr/w:trPr/w:trHeight/@w:hRule")[0], "exact");
    // The label cells are shaded even where empty; the values are centred.
    EXPECT_EQ(xpath_count(w.body, t1 + "/w:tr/w:tc[1]/w:tcPr/w:shd[@w:fill='FFCB02']"), 4u);
    EXPECT_EQ(xpath_count(w.body, t1 + "/w:tr/w:tc[2]/w:p/w:pPr/w:jc[@w:val='center']"), 4u);
    // The second table (method, conditions) has no values and stays empty.
    const std::string t2 = "//w:tbl[w:tr/w:trPr/w:trHeight/@w:val='567']";
    EXPECT_EQ(xpath_count(w.body, t2 + "/w:tr"), 2u);
    EXPECT_EQ(xpath_texts(w.body, t2 + "/w:tr/w:tc"), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(xpath_count(w.body, "//w:p[w:pPr/w:spacing/@w:after='4200']"), 0u);
}

TEST(LidTemplate, AbsentTextsGivePlaceholdersEmptyOnesStayEmpty) {
    q58::test::TempDir dir;
    // Default-constructed settings give placeholder texts on the cover. default_report_settings,
    // used below, gives empty texts that stay empty.
    vis::ReportSettings absent;  // nothing in the file at all
    const Written a = write(dir, absent);
    const auto titles = xpath_texts(a.body, "/w:document/w:body/w:p");
    for (const char* t : {"Nazwa Firmy/Laboratorium", "Adres Firmy/Laboratorium", "Nazwa projektu:   Nazwa projektu",
                          "EPIC:   epic", "Wykonawca:    osoba"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), t), titles.end()) << t;
    EXPECT_EQ(xpath_count(a.body, std::string("//w:p[.='") + q58::reports::kSamplePhone + "  " +
                                      q58::reports::kSampleEmail + "']"),
              1u);
    // With absent settings the number table's report-number cell stays blank. The footer shows
    // kSampleReportNumber instead, and the header's text cell has four empty lines.
    EXPECT_EQ(xpath_text(a.body, "//w:tbl[.//w:t='Nr sprawozdania:']/w:tr[1]/w:tc[2]"), "");
    EXPECT_EQ(xpath_texts(a.footer, "/w:ftr/w:p")[1], q58::reports::kSampleReportNumber);
    EXPECT_EQ(xpath_texts(a.header, "//w:tc[2]/w:p"), (std::vector<std::string>{"", "", "", ""}));

    vis::ReportSettings empty = vis::default_report_settings();
    const Written e = write(dir, empty);
    // Empty phone and e-mail: the cover line is the two blanks; the header keeps four lines.
    EXPECT_EQ(xpath_count(e.body, "//w:p[.='  ']"), 1u);
    EXPECT_EQ(xpath_count(e.header, "//w:tc[2]/w:p"), 4u);
    EXPECT_EQ(xpath_texts(e.footer, "/w:ftr/w:p")[1], "");
}

TEST(LidTemplate, LogoOrItsPlaceholdersOnCoverAndHeader) {
    q58::test::TempDir dir;
    vis::ReportSettings s = filled_settings();
    s.logo_path = logo(dir).string();
    const Written with = write(dir, s);
    // Extents are in EMU at 914400 per inch. The cover image is fixed by height, and the header
    // image by width (1005840 = 1.1 × 914400).
    EXPECT_EQ(xpath_count(with.body, "//w:body/w:p[1]//wp:inline"), 1u);
    EXPECT_EQ(xpath_text(with.body, "//w:body/w:p[1]//wp:extent/@cy"), "914400");  // 1 inch high
    EXPECT_EQ(xpath_text(with.header, "//w:tc[1]//wp:extent/@cx"), "1005840");     // 1.1 inch wide
    EXPECT_TRUE(with.notes.empty());

    struct Case {
        const char* what;
        std::string path;
        bool noted;
    };
    q58::test::write_text(dir / "text.png", "not a picture");
    // A missing file and an empty path fall back without a note, while an existing file that is
    // not an image falls back and adds one. Each case gives the cover a TableGrid table with the
    // placeholder text and the header's first cell the short one, and embeds no image.
    for (const Case& c : {Case{"deleted", (dir / "gone.png").string(), false}, Case{"empty", "", false},
                          Case{"not a picture", (dir / "text.png").string(), true}}) {
        s.logo_path = c.path;
        const Written w = write(dir, s);
        EXPECT_EQ(xpath_text(w.body, "//w:body/w:tbl[1]"), "MIEJSCE NA LOGO") << c.what;
        EXPECT_EQ(xpath_text(w.body, "//w:body/w:tbl[1]/w:tblPr/w:tblStyle/@w:val"), "TableGrid") << c.what;
        EXPECT_EQ(xpath_text(w.header, "//w:tc[1]"), "LOGO") << c.what;
        EXPECT_EQ(xpath_count(w.body, "//wp:inline") + xpath_count(w.header, "//wp:inline"), 0u) << c.what;
        EXPECT_EQ(!w.notes.empty(), c.noted) << c.what;
    }
}

TEST(LidTemplate, SectionsFooterAndHeaderLayout) {
    q58::test::TempDir dir;
    const Written w = write(dir, filled_settings());
    // Two sections, both A4 with the lab's margins and a page border; the second starts a page.
    for (const std::string s : {"//w:body/w:p/w:pPr/w:sectPr", "//w:body/w:sectPr"}) {
        EXPECT_EQ(xpath_text(w.body, s + "/w:pgSz/@w:w"), "11906") << s;
        EXPECT_EQ(xpath_text(w.body, s + "/w:pgSz/@w:h"), "16838") << s;
        EXPECT_EQ(xpath_text(w.body, s + "/w:pgMar/@w:top"), "850") << s;
        EXPECT_EQ(xpath_text(w.body, s + "/w:pgMar/@w:bottom"), "57") << s;
        EXPECT_EQ(xpath_text(w.body, s + "/w:pgMar/@w:footer"), "369") << s;
        EXPECT_EQ(xpath_texts(w.body, s + "/w:pgBorders/*/@w:sz"), (std::vector<std::string>{"2", "2", "2", "2"}));
    }
    // Only the first section references the footer and only the second references the header, so
    // the first section's pages have a footer but no header.
    EXPECT_EQ(xpath_count(w.body, "//w:body/w:p/w:pPr/w:sectPr/w:footerReference"), 1u);
    EXPECT_EQ(xpath_count(w.body, "//w:body/w:p/w:pPr/w:sectPr/w:headerReference"), 0u);
    EXPECT_EQ(xpath_count(w.body, "//w:body/w:sectPr/w:headerReference"), 1u);
    EXPECT_EQ(xpath_text(w.body, "//w:body/w:sectPr/w:type/@w:val"), "nextPage");

    // Footer: empty paragraph, the report number over a grey line, then page "  z  " pages.
    EXPECT_EQ(xpath_texts(w.footer, "/w:ftr/w:p"), (std::vector<std::string>{"", "LAB/7/2026", "  z  "}));
    EXPECT_EQ(xpath_text(w.footer, "/w:ftr/w:p[2]/w:pPr/w:pBdr/w:top/@w:color"), "a0a0a0");
    EXPECT_EQ(xpath_text(w.footer, "/w:ftr/w:p[2]//w:color/@w:val"), "808080");
    // The page line is built from PAGE and NUMPAGES fields around the literal "  z  ". The
    // paragraph's text holds only that literal, so the field instructions are read from instrText.
    EXPECT_EQ(xpath_texts(w.footer, "/w:ftr/w:p[3]//w:instrText/text()"),
              (std::vector<std::string>{"PAGE", "NUMPAGES"}));
    EXPECT_EQ(xpath_text(w.footer, "/w:ftr/w:p[3]/w:pPr/w:jc/@w:val"), "center");

    // Header: empty paragraph, the table (a third and two thirds, at least 2 cm), the thin line.
    EXPECT_EQ(xpath_count(w.header, "/w:hdr/w:p[1]/w:r"), 0u);
    // The header lists the e-mail before the phone, unlike the cover line, and only the e-mail is
    // underlined in blue.
    EXPECT_EQ(xpath_texts(w.header, "//w:tc[2]/w:p"),
              (std::vector<std::string>{"Laboratorium Fotometrii", "ul. Świetlna 1, Łódź", "lab@example.org",
                                        "tel. 42 000 00 00"}));
    EXPECT_EQ(xpath_text(w.header, "//w:tc[2]/w:p[3]//w:u/@w:val"), "single");
    EXPECT_EQ(xpath_text(w.header, "//w:tc[2]/w:p[3]//w:color/@w:val"), "0000FF");
    EXPECT_EQ(xpath_text(w.header, "//w:tr/w:trPr/w:trHeight/@w:hRule"), "atLeast");
    // 3402 + 6804 = 10206 twentieths, split into a third and two thirds.
    EXPECT_EQ(xpath_texts(w.header, "//w:tblGrid/w:gridCol/@w:w"), (std::vector<std::string>{"3402", "6804"}));
    // The closing line paragraph is held to exactly 60 twentieths, 3 pt.
    EXPECT_EQ(xpath_text(w.header, "/w:hdr/w:p[last()]/w:pPr/w:spacing/@w:line"), "60");
    EXPECT_EQ(xpath_text(w.header, "/w:hdr/w:p[last()]/w:pPr/w:spacing/@w:lineRule"), "exact");
}

TEST(LidTemplate, GenerateReadsTheFileAndFallsBackOnADamagedOne) {
    q58::test::TempDir dir;
    vis::save_report_settings(dir / "settings.json", filled_settings());
    std::vector<std::string> notes;
    q58::reports::generate_template(dir / "settings.json", dir / "my_template.docx", &notes);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(
        xpath_count(docx_part(dir / "my_template.docx", "word/document.xml"), "//w:p[.='Laboratorium Fotometrii']"),
        1u);

    // For truncated JSON, generation still writes the file but adds one note naming settings.json.
    // notes is not cleared between calls, so the count relies on the first call leaving it empty.
    q58::test::write_text(dir / "settings.json", "{ \"lab_name\": ");
    q58::reports::generate_template(dir / "settings.json", dir / "my_template.docx", &notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("settings.json"), std::string::npos);
    // Saving into a directory that does not exist throws DocxError, even with no notes vector
    // passed.
    EXPECT_THROW(q58::reports::generate_template(dir / "settings.json", dir / "no" / "t.docx"),
                 q58::reports::docx::DocxError);
}

TEST(LidTemplate, AbspathExpandsHomeAndResolvesLinks) {
    q58::test::TempDir dir;
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    // Both sides go through canonical paths, so links in the temp dir's own path resolve alike,
    // and the link component becomes real.
    EXPECT_EQ(q58::reports::abspath((dir / "link" / "a.docx").string()), fs::canonical(dir.path()) / "real" / "a.docx");
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // ~ expands to HOME, and the comparison is made after weakly_canonical.
    EXPECT_EQ(q58::reports::abspath("~/x.docx").parent_path(), fs::weakly_canonical(home));
    EXPECT_TRUE(q58::reports::abspath("rel.docx").is_absolute());
}
