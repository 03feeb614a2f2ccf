/*
 * Tests the EULUMDAT (.ldt) writer. eulumdat_text builds the file text from a map of luminaire
 * values, the γ angles (y), the C angles and one intensity row per C plane; write_eulumdat_ldt
 * puts that same text on disk; equidistant_step reports the spacing of an angle list. The helpers
 * split text at CR LF and build angle lists and tables whose values encode their position, so an
 * index into the lines shows which field or plane landed there. The checks cover defaults, number
 * formats, removal of line breaks, the planes chosen by symmetry, and the refusal of bad input
 * before any file exists.
 */
#include "foundations/formats/eulumdat.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.hpp"

using namespace q58::foundations;

namespace {

// Splits only at "\r\n": a lone '\n' or '\r' stays inside its line, so a stray break shows up in
// the test. Text without a final CR LF yields no empty last entry.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t b = 0;
    while (true) {
        const std::size_t e = text.find("\r\n", b);
        out.push_back(text.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) break;
        b = e + 2;
    }
    return out;
}

// Arithmetic progression of n values: steps(0, 15, 24) gives 0, 15, ..., 345.
std::vector<double> steps(double from, double step, int n) {
    std::vector<double> v;
    for (int k = 0; k < n; ++k) v.push_back(from + k * step);
    return v;
}

// Value 100 * plane + index + 0.25, so the second value of plane 2 is 201.25 and a written line
// shows where it came from.
std::vector<std::vector<double>> table(std::size_t planes, std::size_t values) {
    std::vector<std::vector<double>> t(planes);
    for (std::size_t i = 0; i < planes; ++i)
        for (std::size_t j = 0; j < values; ++j) t[i].push_back(static_cast<double>(100 * i + j) + 0.25);
    return t;
}

// The C angles start at index 42, right after these lines, followed by the γ angles and then the
// intensities.
constexpr std::size_t kHeaderLines = 32 + 10;  // lines 1 to 26f and the ten direct ratios

}  // namespace

TEST(Eulumdat, DefaultsGiveACompleteFile) {
    const std::vector<double> y = {0, 45, 90}, c = {0};
    // Empty data gives every field its default value; one C plane holds three intensities, one for
    // each γ angle.
    const std::string text = eulumdat_text({}, y, c, {{10, 5.25, 0}});
    // The first '\n' in the text comes right after a '\r'.
    EXPECT_EQ(text.find('\n') - 1, text.find("\r\n"));  // CR LF line ends
    EXPECT_NE(text.substr(text.size() - 2), "\r\n");    // none after the last line
    const auto l = lines_of(text);
    // 42 header lines, 1 C angle, 3 γ angles and 3 intensities make 49 lines.
    ASSERT_EQ(l.size(), kHeaderLines + 1 + 3 + 3);
    const std::vector<std::string> head = {
        "Manufacturer",    "3",     "0",   "1", "0.000", "3",    "45.000", "-",     "Luminaire", "-",    "output.ldt",
        "2025-01-01 user", "0",     "0",   "0", "0",     "0",    "0",      "0",     "0",         "0",    "100.0",
        "100.0",           "1.000", "0.0", "1", "1",     "lamp", "1000.0", "4000K", "80",        "10.0", "0.0"};
    // For example, l[3] is the C plane count 1, l[4] the C step 0.000 (a single angle has no
    // step), l[5] the γ count 3 and l[6] the γ step 45.000.
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 33), head);
    // Angles are written with one decimal and intensities with three.
    EXPECT_EQ(std::vector<std::string>(l.begin() + kHeaderLines, l.end()),
              (std::vector<std::string>{"0.0", "0.0", "45.0", "90.0", "10.000", "5.250", "0.000"}));
}

TEST(Eulumdat, LuminaireValuesTakeTheirForms) {
    const std::vector<double> y = {0, 90}, c = {0};
    // Values may be strings, doubles or 64-bit integers; a key the writer does not know is ignored
    // without error.
    const EulumdatData data = {{"manufacturer", std::string("ACME Lights")},
                               {"length", 1200.9},
                               {"width", std::string("300")},
                               {"lor", std::string("85.25")},
                               {"lamp_flux", std::int64_t{2500}},
                               {"lamp_cri", 90.0},
                               {"unknown_key", std::string("ignored")}};
    const auto l = lines_of(eulumdat_text(data, y, c, {{1, 2}}));
    EXPECT_EQ(l[0], "ACME Lights");
    // The fraction of a double length is dropped, not rounded: 1200.9 becomes 1200.
    EXPECT_EQ(l[12], "1200");  // length
    EXPECT_EQ(l[13], "300");   // width
    EXPECT_EQ(l[15], "1200");  // luminous length follows the length
    EXPECT_EQ(l[16], "300");
    // "85.25" is rounded to one decimal, and a tie goes to the even digit, giving 85.2.
    EXPECT_EQ(l[22], "85.2");  // ties to even
    // An integer lamp flux is written as a real, with one decimal.
    EXPECT_EQ(l[28], "2500.0");
    EXPECT_EQ(l[30], "90.0");

    // Refused are a length string with a fraction (although a double length is accepted), a
    // non-numeric light output ratio and a symmetry number outside the known ones.
    for (const auto& bad : {EulumdatData{{"length", std::string("1200.5")}}, EulumdatData{{"lor", std::string("x")}},
                            EulumdatData{{"isym", std::int64_t{7}}}})
        EXPECT_THROW(eulumdat_text(bad, y, c, {{1, 2}}), std::invalid_argument);
}

// A reader takes the file line by line and counts the lamp sets it is told of: a line break
// inside a text or a lamp-set count the file does not hold would shift every later value.
TEST(Eulumdat, EveryValueKeepsItsLine) {
    const std::vector<double> y = {0, 90}, c = {0};
    const EulumdatData data = {{"luminaire_name", std::string("Downlight\r\nDL-200")},
                               {"manufacturer", std::string("ACME\nLights")},
                               {"lamp_type", std::string("LED\r")}};
    const auto l = lines_of(eulumdat_text(data, y, c, {{1, 2}}));
    // 42 + 1 C angle + 2 γ angles + 2 intensities: the embedded breaks added no lines.
    ASSERT_EQ(l.size(), kHeaderLines + 1 + 2 + 2);
    EXPECT_EQ(l[0], "ACME Lights");
    // Each CR and each LF becomes a space, so "\r\n" turns into two spaces.
    EXPECT_EQ(l[8], "Downlight  DL-200");
    EXPECT_EQ(l[27], "LED ");
    for (const auto& line : l) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;

    // The file holds only one lamp set, so a count of two is refused, while a count of one matches
    // and passes.
    EXPECT_THROW(eulumdat_text({{"n_lamp_sets", std::int64_t{2}}}, y, c, {{1, 2}}), std::invalid_argument);
    EXPECT_NO_THROW(eulumdat_text({{"n_lamp_sets", std::int64_t{1}}}, y, c, {{1, 2}}));
}

TEST(Eulumdat, StepsOfTheAngleLists) {
    struct Case {
        std::vector<double> angles;
        double step;
    };
    // Uneven spacing (0, 10, 30) and a single angle give step 0; 5.0004 is close enough to 5 to
    // keep the step 2.5; a falling list gives a negative step.
    const Case cases[] = {
        {steps(0, 15, 24), 15.0}, {{0, 10, 30}, 0.0}, {{5}, 0.0}, {{0, 2.5, 5.0004}, 2.5}, {{90, 60, 30}, -30.0}};
    for (const auto& c : cases) EXPECT_EQ(equidistant_step(c.angles), c.step);
}

TEST(Eulumdat, FineGridAnglesStayApart) {
    const auto y = steps(0, 0.05, 5);
    const std::vector<double> c = {0};
    const auto l = lines_of(eulumdat_text({}, y, c, table(1, 5)));
    // The γ step gains a third decimal here (0.050).
    EXPECT_EQ(l[6], "0.050");
    // The γ angles are written with two decimals instead of the usual one, so 0.05 steps stay
    // distinct rather than rounding to equal values.
    EXPECT_EQ(std::vector<std::string>(l.begin() + kHeaderLines + 1, l.begin() + kHeaderLines + 6),
              (std::vector<std::string>{"0.00", "0.05", "0.10", "0.15", "0.20"}));
}

TEST(Eulumdat, SymmetryDecidesWhichPlanesAreWritten) {
    const std::vector<double> y = {0, 90};
    struct Case {
        std::int64_t isym;
        std::vector<double> c;
        std::string written_isym;
        std::size_t planes;
    };
    // isym 2 keeps the planes from 0 to 180 (13 of 24) and isym 4 keeps 0 to 90 (7); a symmetry
    // that the C list cannot support, such as 3, only 0 to 180 for isym 2, or 30° steps for isym
    // 4, is written as 0 with every plane.
    const Case cases[] = {
        {0, steps(0, 15, 24), "0", 24}, {1, steps(0, 15, 24), "1", 1},
        {2, steps(0, 15, 24), "2", 13}, {4, steps(0, 15, 24), "4", 7},
        {3, steps(0, 15, 24), "0", 24}, {2, steps(0, 15, 13), "0", 13},
        {4, steps(0, 30, 10), "0", 10}, {1, {0}, "1", 1},
    };
    for (const auto& c : cases) {
        const auto rows = table(c.c.size(), 2);
        const auto l = lines_of(eulumdat_text({{"isym", c.isym}}, y, c.c, rows));
        EXPECT_EQ(l[2], c.written_isym) << c.isym;
        EXPECT_EQ(l[3], std::to_string(c.c.size())) << c.isym;  // every C angle is listed
        // Line count is 42 + the C angles + 2 γ angles + 2 values per written plane; for isym 2
        // with 24 angles that is 42 + 24 + 2 + 26 = 94.
        ASSERT_EQ(l.size(), kHeaderLines + c.c.size() + 2 + 2 * c.planes) << c.isym;
        // The last written plane is plane planes − 1.
        EXPECT_EQ(l.back(), std::to_string(100 * (c.planes - 1) + 1) + ".250") << c.isym;
        EXPECT_EQ(l[l.size() - 2], std::to_string(100 * (c.planes - 1)) + ".250") << c.isym;
    }
}

TEST(Eulumdat, MisshapenIntensitiesWriteNothing) {
    q58::test::TempDir dir;
    const std::vector<double> y = {0, 45, 90}, c = {0, 90};
    struct Case {
        std::vector<std::vector<double>> rows;
        const char* message;
    };
    // The first case gives one row for two C planes; the second gives a second row that is one
    // value short. Each has its own exact message.
    const Case cases[] = {
        {{{1, 2, 3}}, "intensities musi mieć kształt (len(c_angles), len(y_angles))"},
        {{{1, 2, 3}, {1, 2}}, "intensities[1] ma długość 2, a powinno być 3"},
    };
    for (const auto& c_ : cases) {
        try {
            write_eulumdat_ldt(dir / "out.ldt", {}, y, c, c_.rows);
            // Reached only if the write did not throw.
            ADD_FAILURE();
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c_.message);
        }
        // The shape check runs before the file is opened, so a refused write leaves no file
        // behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.ldt"));
    }
    write_eulumdat_ldt(dir / "out.ldt", {}, y, c, table(2, 3));
    // A valid write puts exactly the text that eulumdat_text returns on disk.
    EXPECT_EQ(q58::test::read_text(dir / "out.ldt"), eulumdat_text({}, y, c, table(2, 3)));
}
