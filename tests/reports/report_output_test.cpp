/*
 * Checks how next_report_name picks the lowest free DOCX name of the Raport series in a folder,
 * and how pdf_name_for pairs that name with a PDF. Each case fills a fresh temporary folder and
 * compares the name chosen. A PDF of a series name, a folder or a dangling link makes that name
 * taken, while a name differing in letter case does not.
 */
#include "reports/report_output.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace fs = std::filesystem;

TEST(ReportNames, FirstFreeNameOfTheSeries) {
    struct Case {
        std::vector<std::string> present;
        std::string next;
    };
    // The series runs Raport, Raport2, then Raport_3 and up, and a gap is filled first: with
    // Raport and Raport_3 present, the answer is Raport2.
    const Case cases[] = {
        {{}, "Raport.docx"},
        {{"Raport.docx"}, "Raport2.docx"},
        {{"Raport.docx", "Raport2.docx"}, "Raport_3.docx"},
        {{"Raport.docx", "Raport2.docx", "Raport_3.docx"}, "Raport_4.docx"},
        {{"Raport2.docx"}, "Raport.docx"},
        {{"Raport.docx", "Raport_3.docx"}, "Raport2.docx"},
        {{"Raport.docx", "Raport2.docx", "Raport_4.docx"}, "Raport_3.docx"},
        // An earlier report's PDF whose DOCX is gone takes its name too; case is kept.
        {{"Raport.pdf"}, "Raport2.docx"},
        {{"Raport.docx", "Raport2.pdf"}, "Raport_3.docx"},
        {{"Raport.pdf", "Raport2.docx", "Raport_3.pdf"}, "Raport_4.docx"},
        {{"raport.docx", "Raport.PDF"}, "Raport.docx"},
    };
    for (const Case& c : cases) {
        q58::test::TempDir dir;
        for (const auto& name : c.present) q58::test::write_text(dir / name, "x");
        EXPECT_EQ(q58::reports::next_report_name(dir.path()), dir / c.next) << c.next;
        // The expected PDF name drops the five characters of ".docx" and adds ".pdf", so
        // Raport_3.docx gives Raport_3.pdf.
        EXPECT_EQ(q58::reports::pdf_name_for(dir / c.next).filename().string(),
                  c.next.substr(0, c.next.size() - 5) + ".pdf");
    }
}

TEST(ReportNames, AFolderOrLinkOfTheNameCountsAsTaken) {
    q58::test::TempDir dir;
    fs::create_directory(dir / "Raport.docx");
    // The link points at nothing, yet it still takes the name.
    fs::create_symlink(dir / "nowhere", dir / "Raport2.docx");
    EXPECT_EQ(q58::reports::next_report_name(dir.path()), dir / "Raport_3.docx");
}
