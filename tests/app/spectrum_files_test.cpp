// Spectrum files and the CSV export: what a saved measurement holds on disk, what a damaged or
// foreign file does, and the CSV text under a decimal-comma locale.
#include "app/spectrum_files.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <locale>

#include "app/measurement.hpp"
#include "foundations/storage/data_file.hpp"
#include "foundations/storage/data_file_contents.hpp"
#include "test_support.hpp"

using namespace q58::app;
namespace fs = std::filesystem;
namespace fnd = q58::foundations;

namespace {

// A measured spectrum as a single measurement leaves it: 500 points over 350..849 nm and the
// eight info rows.
SpectrumRecord measured() {
    // Returns a single measurement's record: 500 points over 350..849 nm and eight info rows.
    SpectrumRecord r;
    MeasurementSettings s{"Channel 2", 40000, 40000, true, true, false};
    r.info = generata_data(s, {2026, 4, 8, 9, 5});
    for (int i = 0; i < 500; ++i) {
        r.wavelengths.push_back(350 + i);
        // The first value, 1234.5678, is larger than every other value (the largest of the rest is
        // 0.25 × 499 = 124.75). So the dominant-wavelength row reads 350, and the fractional
        // digits test exact text round trips and the CSV decimal comma.
        r.values.push_back(i == 0 ? 1234.5678 : 0.25 * i);
    }
    // Appended after the seven generated rows, making the eight rows that the CSV and notation
    // checks count on.
    r.info.push_back(dominant_wavelength_row(r.wavelengths, r.values));
    return r;
}

// Sets a locale for the scope, both the C one and the C++ global one.
class LocaleScope {
public:
    // The C locale name is copied into a std::string at once, because the text setlocale returns
    // may be overwritten by the next setlocale call.
    explicit LocaleScope(const char* name) : old_(std::setlocale(LC_ALL, nullptr)), old_global_(std::locale()) {
        // The C++ global locale is changed only when the C locale was accepted. A locale that is
        // not installed leaves both untouched and ok() false, and std::locale(name) is never built
        // from an unknown name.
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
        if (ok_) std::locale::global(std::locale(name));
    }
    // Restores both locales in every case, including when ok_ is false, where this sets back what
    // was already in force.
    ~LocaleScope() {
        std::setlocale(LC_ALL, old_.c_str());
        std::locale::global(old_global_);
    }
    bool ok() const { return ok_; }

private:
    std::string old_;
    std::locale old_global_;
    bool ok_ = false;
};

// Splits text on CR LF only, so a bare LF stays inside a line. Text that ends in CR LF gives no
// trailing empty entry. A last piece without CR LF gets the "<no CR LF>" mark, so a missing
// terminator fails an equality check instead of passing unseen.
std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

}  // namespace

TEST(SpectrumFiles, SavedMeasurementLoadsBackWithTypedInfoRowsAndWholeWavelengths) {
    q58::test::TempDir tmp;
    const fs::path file = tmp.path() / "lamp.sepctr";
    const SpectrumRecord r = measured();
    save_file_nazwa(file, r);

    // The record is saved and read back through the app's own functions; the three parts must come
    // back equal.
    const SpectrumRecord back = read_spectrum_file(file);
    EXPECT_EQ(back.info, r.info);
    EXPECT_EQ(back.wavelengths, r.wavelengths);
    EXPECT_EQ(back.values, r.values);  // exact: the shortest round-trip text

    // On disk the rows read as the other programs of the system expect them.
    const fnd::DataFileContent raw = fnd::load_file(file);
    // On disk the numeric texts become numbers (40000, 350), "True"/"False" become booleans and
    // everything else stays quoted text.
    EXPECT_EQ(fnd::to_notation(raw.info_list),
              "[['Date:', '2026-04-08'], ['Time:', '9_5'], ['Channel:', 'Channel 2'], ['Time [us]:', 40000], "
              "['Delete dark:', True], ['Calibration:', True], ['Denoising:', False], ['Dominant wavelenght:', 350]]");
    // Wavelengths are stored as integers, not reals.
    EXPECT_TRUE(raw.wavelengths.as_list().front().is_int());
    // The first 17 characters show the values written in their shortest form: 1234.5678 and 0.25
    // with no padding digits.
    EXPECT_EQ(fnd::to_notation(raw.values).substr(0, 17), "[1234.5678, 0.25,");
    // The foundations' reader of typed rows takes the file too.
    const fnd::SpectrumFile typed = fnd::load_spectrum_file(file);
    // The typed reader of the foundations gives the time row as the integer 40000, not as text.
    EXPECT_EQ(typed.info[3].second, fnd::NotationValue(40000));
}

TEST(SpectrumFiles, InfoTextsKeepTheirFormThroughAFile) {
    // Each text is chosen to be mistaken for another type: a time with colons, "007" with a
    // leading zero, a real, an exponent, "None", a negative integer and text starting with "True".
    const InfoRows rows{{"Time:", "14:30:07"}, {"Code:", "007"}, {"Gain:", "0.5"},       {"Big:", "1e3"},
                        {"Flag:", "None"},     {"Neg:", "-12"},  {"Text:", "True story"}};
    // Written to notation text, parsed and converted back; equality means each text is recovered
    // character for character, for example "1e3" does not come back as "1000".
    const InfoRows back = info_from_notation(fnd::parse_notation(fnd::to_notation(info_to_notation(rows))));
    EXPECT_EQ(back, rows);
    const auto notation = info_to_notation(rows);
    const auto& list = notation.as_list();
    EXPECT_TRUE(list[1].as_list()[1].is_text());  // "007" is not how the program writes 7
    // "0.5" is stored as a real, "None" as the none value and "-12" as an integer.
    EXPECT_TRUE(list[2].as_list()[1].is_real());
    EXPECT_TRUE(list[4].as_list()[1].is_none());
    EXPECT_TRUE(list[5].as_list()[1].is_int());
}

TEST(SpectrumFiles, EmptyMeasurementIsAValidFile) {
    q58::test::TempDir tmp;
    const fs::path file = tmp.path() / "empty.sepctr";
    // An empty record still writes a file that reads back with all three lists empty.
    save_file_nazwa(file, {});
    const SpectrumRecord back = read_spectrum_file(file);
    EXPECT_TRUE(back.info.empty());
    EXPECT_TRUE(back.wavelengths.empty());
    EXPECT_TRUE(back.values.empty());
    save_file_nazwa("", measured());  // an empty path writes nothing and does not fail
}

TEST(SpectrumFiles, DamagedOrForeignFilesAreRefusedWithTheirReason) {
    q58::test::TempDir tmp;
    const fs::path good = tmp.path() / "good.sepctr";
    save_file_nazwa(good, measured());
    // The bytes of a good file are kept so the truncated case can write its first third.
    const std::string bytes = q58::test::read_text(good);

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    // Each case gives a file name, how to make the file, and a piece of text the error must
    // contain.
    const std::vector<Case> cases{
        {"text.sepctr", [](const fs::path& p) { q58::test::write_text(p, "350;1,0\r\n351;2,0\r\n"); }, "readable"},
        {"cut.sepctr", [&](const fs::path& p) { q58::test::write_text(p, bytes.substr(0, bytes.size() / 3)); },
         "readable"},
        {"missing.sepctr", [](const fs::path&) {}, "readable"},
        {"other_key.sepctr",
         [](const fs::path& p) {
             // A structurally valid file written with an explicit key argument; reading it must
             // fail as not readable.
             fnd::seve_file(p, fnd::NotationList{}, fnd::NotationList{}, fnd::NotationList{},
                            "ZmFrZWtleWZha2VrZXlmYWtla2V5ZmFrZWtleWZha2U=");
         },
         "readable"},
        {"calibration.sepctr",
         [](const fs::path& p) {
             // A device calibration file is a valid file of another kind, so it is refused by what
             // its content shows, not as unreadable.
             fnd::DeviceCalibrationRecord c;
             c.info.sensor_1 = "EMU-A-0001";
             c.coefficients_1 = {336.25, 1.875, -0.000225, 1.5e-08, 0, 0};
             c.coefficients_2 = {337.5, 1.86, -0.00022, 1e-08, 0, 0};
             fnd::save_calibration_file(p, c);
         },
         "do not rise"},
        {"counts.sepctr",
         [](const fs::path& p) {
             // Three wavelengths against two values: the message gives both counts.
             fnd::seve_file(p, fnd::NotationList{}, fnd::NotationValue(std::vector<int>{350, 351, 352}),
                            fnd::NotationValue(std::vector<double>{1.0, 2.0}));
         },
         "3 wavelengths but 2 values"},
        {"rows.sepctr",
         [](const fs::path& p) {
             // An info row that is a bare label and not a [label, value] pair.
             fnd::seve_file(p, fnd::NotationList{fnd::NotationValue("Date:")}, fnd::NotationList{},
                            fnd::NotationList{});
         },
         "[label, value]"},
        {"nan.sepctr",
         [](const fs::path& p) {
             // The message places the NaN by its wavelength written with one decimal (351.0 nm).
             fnd::seve_file(p, fnd::NotationList{}, fnd::NotationValue(std::vector<int>{350, 351, 352}),
                            fnd::NotationValue(std::vector<double>{1.0, std::nan(""), 2.0}));
         },
         "value at 351.0 nm is nan, not a finite number"},
        {"inf.sepctr",
         [](const fs::path& p) {
             // -HUGE_VAL is negative infinity; the message gives the wavelength and "-inf".
             fnd::seve_file(p, fnd::NotationList{}, fnd::NotationValue(std::vector<int>{350, 351}),
                            fnd::NotationValue(std::vector<double>{-HUGE_VAL, 2.0}));
         },
         "value at 350.0 nm is -inf"},
        {"texts.sepctr",
         [](const fs::path& p) {
             // Lists holding text and single values instead of numbers are refused as not being
             // lists of numbers.
             fnd::seve_file(p, fnd::NotationList{}, fnd::NotationList{fnd::NotationValue("350")},
                            fnd::NotationList{fnd::NotationValue(1.0)});
         },
         "lists of numbers"},
    };
    for (const auto& c : cases) {
        // Every failure in this loop iteration is tagged with the case's file name.
        SCOPED_TRACE(c.name);
        const fs::path p = tmp.path() / c.name;
        c.make(p);
        // Existence and contents are taken before reading. The missing-file case thus checks that
        // reading does not create the file, and the others check that it does not rewrite them.
        const bool existed = fs::exists(p);
        const std::string before = existed ? q58::test::read_text(p) : "";
        // Every case must throw SpectrumFileError; a normal return is recorded as a failure, and
        // any other exception type escapes and fails the test.
        try {
            read_spectrum_file(p);
            ADD_FAILURE() << "accepted";
        } catch (const SpectrumFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            // The message must also name the file, so a user can tell which one was refused.
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        }
        EXPECT_EQ(fs::exists(p), existed);  // reading changes nothing on disk
        if (existed) {
            // The bytes after the read must equal the bytes before it.
            EXPECT_EQ(q58::test::read_text(p), before);
        }
    }
}

// A spectrum whose Y over 380..780 nm is not positive is flagged, however many of its values are
// above 0 (light outside the visible range, or one spike in noise below 0); so is one whose file
// says it gives no colour, whatever its values compute to.
TEST(SpectrumFiles, ASpectrumWithoutLightIsFlagged) {
    SpectrumRecord r;
    // An empty record is flagged with its own reason, not with the no-colour text that the cases
    // below expect.
    EXPECT_EQ(spectrum_doubt(r), "it holds no spectrum");
    struct Case {
        const char* name;
        std::vector<double> wavelengths, values;
        InfoRows info;
        bool flagged;
    };
    // grid is 350..849 nm at 1 nm, 500 points, with three value lists laid on it.
    std::vector<double> grid, flat, red_only, spike;
    for (int nm = 350; nm <= 849; ++nm) {
        grid.push_back(nm);
        flat.push_back(100.0);
        red_only.push_back(nm > 790 ? 100.0 : 0.0);
        // spike has one +40 at 555 nm against −20 at every other point. Over 380..780 nm the 400
        // negative points outweigh the single positive one, so Y stays below 0.
        spike.push_back(nm == 555 ? 40.0 : -20.0);
    }
    const std::vector<Case> cases = {
        {"zeros", {350, 351, 352}, {0, 0, 0}, {}, true},
        {"below zero", {350, 351, 352}, {-3839, -1, 0}, {}, true},
        {"one positive value outside 380..780 nm", {350, 351, 352}, {-1, 0, 1e-9}, {}, true},
        {"light beyond 780 nm only", grid, red_only, {}, true},
        {"one spike in noise below zero", grid, spike, {}, true},
        {"flat light", grid, flat, {}, false},
        {"flat light, its file says no colour", grid, flat, {{"No colour:", "No light: dark"}}, true},
        {"one value of light at 555 nm", {555}, {1}, {}, false},
    };
    // The same record is reused, and all three fields are overwritten each time, so no case
    // inherits rows or values from the one before.
    for (const Case& c : cases) {
        r.wavelengths = c.wavelengths;
        r.values = c.values;
        r.info = c.info;
        const auto doubt = spectrum_doubt(r);
        EXPECT_EQ(doubt.has_value(), c.flagged) << c.name;
        // Every flagged case, whatever its cause, reports through the same "gives no colour (No
        // light:" wording.
        if (doubt) {
            EXPECT_NE(doubt->find("gives no colour (No light:"), std::string::npos) << c.name << ": " << *doubt;
        }
    }
}

// The current measurement as it leaves the window carries its verdict: a measurement found without
// colour writes its reason (the one it carries, else the general one) and no peak wavelength; a
// measurement with light writes its rows as they were, 8 of them, without a stale verdict. Read
// back, the file gives the same verdict, and its CSV export says it.
TEST(SpectrumFiles, TheVerdictIsSavedExportedAndReadBack) {
    q58::test::TempDir dir;
    SpectrumRecord m;
    for (int nm = 350; nm <= 849; ++nm) {
        m.wavelengths.push_back(nm);
        // A flat baseline of 1 with a 3 at 554 nm, which computes to a colour.
        m.values.push_back(nm == 554 ? 3.0 : 1.0);  // noise that computes to a colour
    }
    m.info = {{"Date:", "2026-04-08"}, {"Time:", "9_5"},          {"Channel:", "Channel 2"},
              {"Time [us]:", "40000"}, {"Delete dark:", "True"}, {"Calibration:", "True"},
              {"Denoising:", "True"},  {"Dominant wavelenght:", "554"}};

    // With no verdict of darkness, the rows come back exactly as given.
    const SpectrumRecord good = record_with_verdict(m, false);
    EXPECT_EQ(good.info, m.info);
    SpectrumRecord stale = m;
    stale.info.emplace_back("No colour:", "No light: an earlier one");
    // A no-colour row left over in the input is dropped when the record has light, leaving the
    // original eight rows.
    EXPECT_EQ(record_with_verdict(stale, false).info, m.info);

    // A no-colour verdict with no reason of its own turns the dominant wavelength into "n/a" and
    // appends the general text followed by a period: 8 + 1 = 9 rows.
    const SpectrumRecord general = record_with_verdict(m, true);
    ASSERT_EQ(general.info.size(), 9u);
    EXPECT_EQ(general.info[7], (std::pair<std::string, std::string>{"Dominant wavelenght:", "n/a"}));
    EXPECT_EQ(general.info[8], (std::pair<std::string, std::string>{"No colour:", std::string(kNoLightText) + "."}));
    const SpectrumRecord told = record_with_verdict(stale, true);
    // When the input already carries a no-colour row, its own reason is kept instead of the
    // general text.
    EXPECT_EQ(told.info.back().second, "No light: an earlier one");

    save_file_nazwa(dir / "dark.sepctr", told);
    const SpectrumRecord back = read_spectrum_file(dir / "dark.sepctr");
    EXPECT_EQ(back.info, told.info);
    // The verdict is recovered from the saved no-colour row, with its reason.
    EXPECT_EQ(record_verdict(back), q58::colorimetry::ColourVerdict::no_colour("No light: an earlier one"));
    save_file_nazwa(dir / "old.sepctr", m);  // a file of the program before the verdict travelled
    // A file with no no-colour row reads as giving colour.
    EXPECT_TRUE(record_verdict(read_spectrum_file(dir / "old.sepctr")).gives_colour);

    const std::string csv = spectrum_csv_text(told);
    // In the CSV the no-colour row is written like any other "label;value" line, placed before the
    // ";" separator line.
    EXPECT_NE(csv.find("Denoising:;True\r\nDominant wavelenght:;n/a\r\nNo colour:;No light: an earlier one\r\n;\r\n"),
              std::string::npos)
        << csv;
}

TEST(SpectrumFiles, LoadAcceptsOnlySpectrumFileNames) {
    // Both ".sepctr" and ".spectr" are accepted; the match is case-sensitive and on the last
    // extension only. A name that is just ".sepctr" counts, but a bare "sepctr" or a trailing
    // ".bak" does not.
    const std::vector<std::pair<std::string, bool>> cases{{"/data/lamp.sepctr", true},
                                                          {"/data/lamp.spectr", true},
                                                          {"a.sepctr", true},
                                                          {".sepctr", true},
                                                          {"sepctr", false},
                                                          {"/data/lamp.txt", false},
                                                          {"lamp.SEPCTR", false},
                                                          {"", false},
                                                          {"/data/lamp.sepctr.bak", false}};
    for (const auto& [path, ok] : cases) EXPECT_EQ(is_spectrum_file_path(path), ok) << path;
}

TEST(SpectrumFiles, CsvUsesDecimalCommasAndCrLfWhateverTheLocale) {
    LocaleScope polish("pl_PL.UTF-8");
    // Without the Polish locale the test is skipped; LocaleScope has already left both locales as
    // they were.
    if (!polish.ok()) GTEST_SKIP() << "the locale pl_PL.UTF-8 is not installed (scripts/setup.sh makes it)";
    const SpectrumRecord r = measured();
    const std::vector<std::string> lines = crlf_lines(spectrum_csv_text(r));
    // There are 8 info rows, the ";" separator, the column header and 500 data lines, all ending
    // in CR LF.
    ASSERT_EQ(lines.size(), 8u + 1u + 1u + 500u);
    EXPECT_EQ(lines[0], "Date:;2026-04-08");
    EXPECT_EQ(lines[3], "Time [us]:;40000");
    EXPECT_EQ(lines[4], "Delete dark:;True");
    EXPECT_EQ(lines[7], "Dominant wavelenght:;350");
    EXPECT_EQ(lines[8], ";");
    EXPECT_EQ(lines[9], "Wavelength[nm];Values [-]");
    // Values use a decimal comma even though the locale in force would also give one, so the
    // output does not depend on the locale.
    EXPECT_EQ(lines[10], "350;1234,5678");
    EXPECT_EQ(lines[11], "351;0,25");
    // The last line is 849 nm with 0.25 × 499 = 124.75.
    EXPECT_EQ(lines.back(), "849;124,75");
    // Tiny values in exponent form keep their comma too.
    SpectrumRecord tiny{{}, {500.0, 500.5}, {1.5e-05, 0.0}};
    EXPECT_EQ(crlf_lines(spectrum_csv_text(tiny)),
              (std::vector<std::string>{";", "Wavelength[nm];Values [-]", "500;1,5e-05", "500,5;0,0"}));
}

TEST(SpectrumFiles, CsvIsWrittenInTheSystemEncoding) {
    q58::test::TempDir tmp;
    SpectrumRecord r{{{"Operator:", "Łukasz µ"}}, {350.0}, {1.0}};
    {
        LocaleScope polish("pl_PL.UTF-8");
        // GTEST_SKIP returns from the test body, and the scope's destructor still restores the
        // locale.
        if (!polish.ok()) GTEST_SKIP() << "the locale pl_PL.UTF-8 is not installed";
        write_spectrum_csv(tmp.path() / "utf8.csv", r);
    }
    EXPECT_EQ(q58::test::read_text(tmp.path() / "utf8.csv"),
              "Operator:;Łukasz µ\r\n;\r\nWavelength[nm];Values [-]\r\n350;1,0\r\n");
    {
        // "C" is always available, so this part never skips.
        LocaleScope plain("C");
        write_spectrum_csv(tmp.path() / "ascii.csv", r);
    }
    // Under "C", each character that cannot be encoded becomes one '?', for example the two-byte
    // "Ł" becomes a single '?', and the ASCII text around it is unchanged.
    EXPECT_EQ(q58::test::read_text(tmp.path() / "ascii.csv"),
              "Operator:;?ukasz ?\r\n;\r\nWavelength[nm];Values [-]\r\n350;1,0\r\n");
}
