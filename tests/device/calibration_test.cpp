// Calibration files, the driver's load order and the EEPROM areas.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "device/calibration_files.hpp"
#include "device/calibration_record.hpp"
#include "device_test_support.hpp"
#include "foundations/formats/number_text.hpp"
#include "test_support.hpp"

namespace q58::device::test {
namespace {

using q58::test::FileSizeLimit;
using q58::test::write_text;

// The first two lines, a title and a header, are skipped. Each later line is a name and six
// coefficients. Decimal commas and dots are both read, so "300,5" gives 300.5. Exponents work too:
// 1.5e-3 compares equal to 0.0015. A lookup matches the whole name only, so "S12" finds nothing
// although it begins both names.
TEST(SensorTable, ReadsNamesAndCoefficientsWithEitherDecimalSeparator) {
    q58::test::TempDir dir;
    write_text(dir / "s.csv", "title\r\nA;B;C;D;E;F;G\r\nS123;300,5;1,7;0;0;0;0\r\nS124;1.5e-3;2;3;4;5;6\r\n");
    const auto t = read_sensor_table(dir / "s.csv");
    EXPECT_EQ(t.lista_czujnikow, (std::vector<std::string>{"S123", "S124"}));
    EXPECT_EQ(t.wartosci_kalibracyjne_czujnikow[0], (std::vector<double>{300.5, 1.7, 0, 0, 0, 0}));
    EXPECT_EQ(t.coefficients("S124")->at(0), 0.0015);
    EXPECT_FALSE(t.coefficients("S12").has_value());
}

TEST(SensorTable, MalformedTablesAreRefusedNamingTheLine) {
    q58::test::TempDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"t\nt\nS1;1;2;x;4;5;6\n", "line 3"},
        {"t\nt\nS1;1;2;3;4;5;6\n\nS2;1;2;3;4;5;6\n", "line 4"},
        {"t\nt\nS1;1;;3;4;5;6\n", "line 3"},
        // Values that are not finite would turn every measurement into not-a-number.
        {"t\nt\nS1;1;2;3;4;5;6\nS2;1e400;2;3;4;5;6\n", "line 4"},
        {"t\nt\nS1;1;nan;3;4;5;6\n", "line 3"},
        {"t\nt\nS1;1;2;inf;4;5;6\n", "line 3"},
    };
    for (const auto& [text, where] : cases) {
        write_text(dir / "s.csv", text);
        try {
            read_sensor_table(dir / "s.csv");
            // A read that returns instead of throwing is reported with the text that got through.
            ADD_FAILURE() << text;
        } catch (const CalibrationFileError& e) {
            EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
        }
    }
    // A missing file throws the same exception type, so callers need catch only
    // CalibrationFileError.
    EXPECT_THROW(read_sensor_table(dir / "missing.csv"), CalibrationFileError);
}

std::string table_text(const std::string& line2, int factors, const std::string& factor = "0.5") {
    std::string t = "40000\r\n" + line2 + "\r\n";
    for (int i = 0; i < factors; ++i) t += factor + "\r\n";
    return t;
}

TEST(CalibrationTable, ReadsTimeAndExactly500Factors) {
    q58::test::TempDir dir;
    // The second line is ignored whatever it holds: a quoted empty string, free text with a
    // separator, or nothing.
    for (const std::string line2 : {"\"\"", "anything;at all", ""}) {
        write_text(dir / "t.csv", table_text(line2, 500));
        const auto t = read_calibration_table(dir / "t.csv");
        EXPECT_EQ(t.reference_time_us, 40000.0);
        ASSERT_EQ(t.factors.size(), 500u);
        EXPECT_EQ(t.factors[499], 0.5);
    }
    // Each of these is refused: 499 or 501 factors, a decimal comma (read in the sensor table but
    // not here), an empty factor line, and a first line that is not a number.
    for (const auto& bad : {table_text("\"\"", 499), table_text("\"\"", 501), table_text("\"\"", 500, "0,5"),
                            table_text("\"\"", 500, ""), std::string("x\r\n\"\"\r\n")}) {
        write_text(dir / "t.csv", bad);
        EXPECT_THROW(read_calibration_table(dir / "t.csv"), CalibrationFileError);
    }
    // One value that is not finite: refused with the file and the line.
    const std::string good = table_text("\"\"", 500);
    const std::pair<std::string, const char*> non_finite[] = {
        {"nan\r\n\"\"\r\n" + good.substr(good.find("0.5")), "line 1"},
        {good.substr(0, good.find("0.5")) + "inf\r\n" + good.substr(good.find("0.5") + 5), "line 3"},
        {good + "1e999\r\n", "line 503"},
        {good.substr(0, good.find("0.5")) + "0.5\r\n-nan\r\n" + good.substr(good.find("0.5") + 10), "line 4"},
    };
    for (const auto& [text, where] : non_finite) {
        write_text(dir / "tablica_kalibracyjna_2_new.csv", text);
        try {
            read_calibration_table(dir / "tablica_kalibracyjna_2_new.csv");
            ADD_FAILURE() << where;
        } catch (const CalibrationFileError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("tablica_kalibracyjna_2_new.csv ") + where),
                      std::string::npos)
                << e.what();
        }
    }
}

// A table of 500 factors, 0.5 where `lit` says so and 0 elsewhere.
std::string table_lit(const std::function<bool(int nm)>& lit) {
    std::string t = "40000\r\n\"\"\r\n";
    // Factor index i stands for 350 + i nm, so the 500 lines cover 350..849 nm.
    for (int nm = 350; nm < 850; ++nm) t += lit(nm) ? "0.5\r\n" : "0\r\n";
    return t;
}

// Tables of a shape that would make every measurement wrong: a "wavelength;factor" table (read by
// its first field it is a table of wavelengths), a reference time of 0, a factor 0 where a colour
// is formed (380..780 nm), a negative factor. Each is refused with the file and, where one line is
// at fault, the line, or the wavelengths.
TEST(CalibrationTable, TablesOfTheWrongShapeAreRefusedNamingFileAndLine) {
    q58::test::TempDir dir;
    std::string two_columns = "40000\r\n\"\"\r\n";
    for (int nm = 350; nm < 850; ++nm) two_columns += std::to_string(nm) + ";0.0083\r\n";
    std::string negative = table_text("\"\"", 500);
    negative.replace(negative.find("0.5\r\n0.5"), 3, "-0.5");
    // Light kept only outside 380..780 nm, or at a single wavelength, or lost at one.
    const std::string outside = table_lit([](int nm) { return nm < 380 || nm > 780; });
    // 380..780 nm inclusive is 401 wavelengths. `outside` leaves all 401 at 0; `one_factor` lights
    // only 560 nm and leaves 400 at 0.
    const std::string one_factor = table_lit([](int nm) { return nm == 560; });
    const std::string one_zero = table_lit([](int nm) { return nm != 512; });
    // Factors orders of magnitude apart from their neighbours: no sensor's sensitivity does that.
    std::string tiny_but_one = "40000\r\n\"\"\r\n", one_dip = tiny_but_one;
    // Neighbours are compared over ±5 nm, as the messages show (555-565 for 560). One 0.5 among
    // 1e-12 stands far more than 100 times above them; 0.0005 among 0.5 is 1000 times below.
    for (int nm = 350; nm < 850; ++nm) {
        tiny_but_one += nm == 560 ? "0.5\r\n" : "1e-12\r\n";
        one_dip += nm == 600 ? "0.0005\r\n" : "0.5\r\n";
    }
    // Each expected text is a fragment of the message. The zero count shows up alike for "0" and
    // "0.0", so the value is tested, not its text.
    const std::pair<std::string, const char*> cases[] = {
        {two_columns, "line 3: 2 fields where one value is expected"},
        {"40000;350\r\n" + table_text("\"\"", 500).substr(7), "line 1: 2 fields"},
        {"0\r\n" + table_text("\"\"", 500).substr(7), "line 1: the reference integration time 0"},
        {"-40000\r\n" + table_text("\"\"", 500).substr(7), "line 1: the reference integration time -40000"},
        {table_text("\"\"", 500, "0"), "401 factors of 380-780 nm are 0 (from 380 to 780 nm)"},
        {table_text("\"\"", 500, "0.0"), "401 factors of 380-780 nm are 0"},
        {outside, "401 factors of 380-780 nm are 0 (from 380 to 780 nm)"},
        {one_factor, "400 factors of 380-780 nm are 0 (from 380 to 780 nm)"},
        {one_zero, "the factor at 512 nm is 0"},
        {tiny_but_one,
         "the factor at 560 nm (0.5) stands more than 100 times above its neighbours (1e-12 around 555-565 nm)"},
        {one_dip,
         "the factor at 600 nm (0.0005) stands more than 100 times below its neighbours (0.5 around 595-605 nm)"},
        {negative, "line 3: the factor -0.5 is negative"},
        {table_text("\"\"", 0), "holds 0 factors instead of 500"},
    };
    for (const auto& [text, why] : cases) {
        write_text(dir / "tablica_kalibracyjna_2_new.csv", text);
        try {
            read_calibration_table(dir / "tablica_kalibracyjna_2_new.csv");
            ADD_FAILURE() << why;
        } catch (const CalibrationFileError& e) {
            // Both the file name and the reason must appear in the same message.
            EXPECT_NE(std::string(e.what()).find("tablica_kalibracyjna_2_new.csv"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
    // Zeros outside 380..780 nm (where the sensor sees nothing) and a trailing separator are fine.
    std::string some_zeros = table_text("\"\"", 500, "0.5;");
    some_zeros.replace(some_zeros.find("0.5;"), 4, "0");
    write_text(dir / "t.csv", some_zeros);
    const auto t = read_calibration_table(dir / "t.csv");
    EXPECT_EQ(t.factors[0], 0.0);
    EXPECT_EQ(t.factors[1], 0.5);
    // All of 380..780 nm is lit, with zeros outside. Index 29 is 379 nm, just below the checked
    // range, and it reads as 0.
    write_text(dir / "t.csv", table_lit([](int nm) { return nm >= 380 && nm <= 780; }));
    EXPECT_EQ(read_calibration_table(dir / "t.csv").factors[29], 0.0);
    // A steep sensitivity (factors 1000 times apart from one end to the other) is a calibration.
    std::string steep = "40000\r\n\"\"\r\n";
    // 10^(3(nm-350)/499) runs from 1 at 350 nm to 1000 at 849 nm. Across ±5 nm it changes by only
    // about 1.15 times, far below the 100-times check.
    for (int nm = 350; nm < 850; ++nm)
        steep += q58::foundations::repr(std::pow(10.0, 3.0 * (nm - 350) / 499.0)) + "\r\n";
    write_text(dir / "t.csv", steep);
    EXPECT_NO_THROW(read_calibration_table(dir / "t.csv"));
}

TEST(SensorTable, CoefficientsOfTheWrongShapeAreRefusedNamingTheLine) {
    q58::test::TempDir dir;
    // The count in the message covers every field on the line, the name included:
    // "S2;336;1.9;0;0;0" has 6 fields where 7 are expected. An empty name is refused as well.
    const std::pair<const char*, const char*> cases[] = {
        {"t\nt\nS1;336;1.9;0;0;0;0\nS2;336;1.9;0;0;0\n", "line 4: expected a name and 6 coefficients, found 6"},
        {"t\nt\nS1;336;1.9;0;0;0;0;7\n", "line 3: expected a name and 6 coefficients, found 8"},
        {"t\nt\n;336;1.9;0;0;0;0\n", "line 3"},
        // Wavelengths that fall from pixel to pixel: a polynomial with its signs turned.
        {"t\nt\nS1;850;-1.9;0;0;0;0\n", "line 3: the wavelengths do not rise from pixel 1"},
        {"t\nt\nS1;336;1.9;-0.01;0;0;0\n", "line 3: the wavelengths do not rise from pixel 95"},
        {"t\nt\n", "lists no sensor"},
    };
    // For 336 + 1.9p - 0.01p², pixel 96 minus pixel 95 is 1.9 - 0.01·191 = -0.01, the first fall,
    // hence "from pixel 95". 850 - 1.9p falls from pixel 1 on.
    for (const auto& [text, why] : cases) {
        write_text(dir / "s.csv", text);
        try {
            read_sensor_table(dir / "s.csv");
            ADD_FAILURE() << text;
        } catch (const CalibrationFileError& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
}

TEST(CalibrationTable, WrittenTextReadsBack) {
    q58::test::TempDir dir;
    std::vector<double> f(500);
    // f[0] = 1e-7 is written in exponent form, which the 13-character check expects after the
    // header. The read-back must equal f exactly, so the written text must round-trip each double.
    for (int i = 0; i < 500; ++i) f[i] = 0.001 * i + 1e-7;
    write_calibration_table(dir / "t.csv", 40000, f);
    const std::string text = q58::test::read_text(dir / "t.csv");
    EXPECT_EQ(text.substr(0, 13), "40000\r\n\"\"\r\n1e");
    EXPECT_EQ(read_calibration_table(dir / "t.csv").factors, f);
}

TEST(CalibrationTable, AFailedWriteKeepsThePreviousTableAndIsReported) {
    q58::test::TempDir dir;
    const auto path = dir / "tablica_kalibracyjna_2_new.csv";
    write_calibration_table(path, 40000, std::vector<double>(500, 0.5));
    const std::string before = q58::test::read_text(path);
    {
        // Caps file size at half the previous file, so the new table cannot be written whole. The
        // cap ends with this block.
        FileSizeLimit limit(before.size() / 2);
        EXPECT_THROW(write_calibration_table(path, 30000, std::vector<double>(500, 0.25)), CalibrationFileError);
    }
    // The earlier file is unchanged byte for byte and is the only entry left, so the failed write
    // leaves neither a partial file nor an extra one.
    EXPECT_EQ(q58::test::read_text(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left
    // A path into a missing directory is refused with CalibrationFileError too.
    EXPECT_THROW(write_calibration_table(dir / "missing" / "t.csv", 40000, std::vector<double>(500, 0.5)),
                 CalibrationFileError);
}

TEST(PixelWavelengths, PolynomialAndDefaultGrids) {
    // Channel 1's default grid starts at 300 nm and channel 2's at 350 nm; each ends about 498.26
    // nm higher.
    const auto d1 = default_pixel_wavelengths(1);
    const auto d2 = default_pixel_wavelengths(2);
    EXPECT_EQ(d1.front(), 300.0);
    EXPECT_EQ(d2.front(), 350.0);
    EXPECT_NEAR(d1.back(), 798.26, 0.01);
    EXPECT_NEAR(d2.back(), 848.26, 0.01);
    // Index i is pixel p = i + 1. So p[0] = 300 + 2·1 + 0.5·1 = 302.5, and p[9] = 300 + 2·10 +
    // 0.5·100 = 370.
    const auto p = pixel_wavelengths({300, 2, 0.5, 0, 0, 0.0});
    EXPECT_EQ(p[0], 302.5);
    EXPECT_EQ(p[9], 300 + 20 + 50.0);
}

TEST(PolynomialComparison, ToleranceNanAndMissingPolynomial) {
    const std::vector<double> f{337.5, 1.86, -2.2e-4, 1e-8, 0, 0};
    std::vector<double> e;
    // e is f with each coefficient rounded to float. That still matches; 1.86 moved to 1.87, or a
    // NaN, does not. An empty reference throws.
    for (double v : f) e.push_back(static_cast<float>(v));
    EXPECT_TRUE(polynomials_match(e, f));
    e[1] = 1.87;
    EXPECT_FALSE(polynomials_match(e, f));
    e[1] = NAN;
    EXPECT_FALSE(polynomials_match(e, f));
    EXPECT_THROW(polynomials_match(e, {}), std::invalid_argument);
}

class DriverCalibration : public ::testing::Test {
protected:
    // Each test starts from a copy of the installation calibration files in its own temporary
    // directory.
    void SetUp() override { copy_installation_calibration(dir.path()); }
    std::unique_ptr<spectrometr_new> make(bool real_records = true) {
        auto o = test_options(dir.path(), std::make_shared<ManualClock>(), std::make_shared<FakePorts>());
        // Only with real_records is the record read through load_calibration_record; otherwise the
        // loader from test_options stays.
        if (real_records) o.load_record = load_calibration_record;
        return std::make_unique<spectrometr_new>(o);
    }
    std::filesystem::path cal() const { return dir.path() / "files" / "Calibration_data"; }
    q58::test::TempDir dir;
};

TEST_F(DriverCalibration, LoadsTheShippedCalibrationOfTheEmulatedInstrument) {
    const auto d = make();
    // Expected values come from the emulator's default instrument, so the shipped files must
    // describe that device. tablica_dlugosci[0] is the wavelength of pixel 1. The 1 nm grid runs
    // 350..849 nm, the span of the 500 factors.
    const auto m = emulator::default_instrument();
    const auto c1 = d->calibration_1();
    const auto c2 = d->calibration_2();
    EXPECT_EQ(c2.wsp_kali, std::vector<double>(m.channels[1].polynomial.begin(), m.channels[1].polynomial.end()));
    EXPECT_EQ(c1.sensor, m.channels[0].sensor_name);
    EXPECT_EQ(c2.sensor, m.channels[1].sensor_name);
    EXPECT_EQ(c2.wsp_b, m.channels[1].dark_b);
    EXPECT_EQ(c1.wsp_szumu, 1.04);
    EXPECT_NEAR(c2.tablica_dlugosci[0], m.channels[1].wavelength(1), 1e-9);
    EXPECT_EQ(c1.tablica_kalibracyjna.size(), 500u);
    EXPECT_EQ(c2.t_probkowania_kalibracyjny, 40000.0);
    EXPECT_EQ(d->sensor_table().lista_czujnikow.size(), 2u);
    EXPECT_EQ(d->tablica_dlugosci_2_co_1nm.front(), 350.0);
    EXPECT_EQ(d->tablica_dlugosci_2_co_1nm.back(), 849.0);
}

TEST_F(DriverCalibration, UnusableCustomRecordFallsBackToTheInstallationRecord) {
    // An empty or unreadable custom record is passed over, and the default record still supplies
    // channel 1's sensor name.
    write_text(cal() / kCustomRecordFile, "");
    EXPECT_EQ(make()->calibration_1().sensor, "EMU-A-0001");
    write_text(cal() / kCustomRecordFile, "not a database");
    EXPECT_EQ(make()->calibration_1().sensor, "EMU-A-0001");
}

TEST_F(DriverCalibration, NoRecordGivesDefaultGridsAndZeroDark) {
    // With the default record gone as well, the polynomial is empty, the grids are the defaults,
    // the dark coefficient is 0 and the sensor name is empty.
    std::filesystem::remove(cal() / kDefaultRecordFile);
    const auto d = make();
    const auto c1 = d->calibration_1();
    EXPECT_TRUE(c1.wsp_kali.empty());
    EXPECT_EQ(c1.tablica_dlugosci, default_pixel_wavelengths(1));
    EXPECT_EQ(d->calibration_2().tablica_dlugosci, default_pixel_wavelengths(2));
    EXPECT_EQ(c1.wsp_a, 0.0);
    EXPECT_EQ(c1.sensor, "");
}

TEST_F(DriverCalibration, MissingOrMalformedTablesFailConstruction) {
    // 499 factors in channel 2's table, then no table, then no sensor table: each one stops
    // construction.
    write_text(cal() / kCalibrationTable2File, table_text("\"\"", 499));
    EXPECT_THROW(make(), CalibrationFileError);
    std::filesystem::remove(cal() / kCalibrationTable2File);
    EXPECT_THROW(make(), CalibrationFileError);
    std::filesystem::remove(cal() / kSensorTableFile);
    EXPECT_THROW(make(), CalibrationFileError);
}

// What the data folder holds is checked as a chosen file is: a two-column table or a record whose
// wavelengths fall never becomes the driver's calibration; the start is refused naming the file.
TEST_F(DriverCalibration, TablesAndRecordsOfTheWrongShapeInTheDataFolderFailConstruction) {
    std::string two_columns = "40000\r\n\"\"\r\n";
    for (int nm = 350; nm < 850; ++nm) two_columns += std::to_string(nm) + ";0.0083\r\n";
    write_text(cal() / kCalibrationTable2File, two_columns);
    try {
        make();
        ADD_FAILURE() << "a two-column table was taken";
    } catch (const CalibrationFileError& e) {
        // The driver names the same file and line the reader does.
        EXPECT_NE(std::string(e.what()).find("tablica_kalibracyjna_2_new.csv line 3"), std::string::npos) << e.what();
    }
    // Restores the good table first, so only the custom record below, whose channel 2 polynomial
    // falls from pixel 1, is at fault.
    copy_installation_calibration(dir.path());
    auto record = load_calibration_record(cal() / kDefaultRecordFile).value();
    record.coefficients_2 = {850, -1.9, 0, 0, 0, 0};
    q58::foundations::save_calibration_file(cal() / kCustomRecordFile, record);
    try {
        make();
        ADD_FAILURE() << "a falling polynomial was taken";
    } catch (const CalibrationFileError& e) {
        // For a record, the message names the record file and the channel.
        EXPECT_NE(std::string(e.what()).find(std::string(kCustomRecordFile) + ", channel 2: the wavelengths do not rise"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(DriverCalibration, RecalculatingKeepsTheGridForPolynomialsOfAnotherLength) {
    const auto d = make();
    const auto before = d->calibration_1().tablica_dlugosci;
    // Three coefficients are stored but the grid is left as it was. Six coefficients recompute it:
    // 300 + 2 = 302 nm for pixel 1.
    d->recalculate_tablica_dlugosci_1({1, 2, 3});
    EXPECT_EQ(d->calibration_1().wsp_kali.size(), 3u);
    EXPECT_EQ(d->calibration_1().tablica_dlugosci, before);
    d->recalculate_tablica_dlugosci_1({300, 2, 0, 0, 0, 0});
    EXPECT_EQ(d->calibration_1().tablica_dlugosci[0], 302.0);
}

// The EEPROM areas against the emulator, in-process.
class EepromTest : public DriverCalibration {
protected:
    void SetUp() override {
        DriverCalibration::SetUp();
        // make(false) keeps the test_options loader. The driver is marked connected and then talks
        // to the emulator through an in-process link.
        driver = make(false);
        driver->set_czy_connected(true);
        link = std::make_shared<EmulatorLink>(emu);
        driver->set_link(link);
    }
    std::vector<unsigned> written_addresses() const {
        std::vector<unsigned> a;
        for (const auto& line : emu->received_lines()) {
            // A write line looks like "H03002d003f". Characters 5-6 hold the low address byte and
            // 7-8 the high one, so "2d" and "00" give 0x002d = 45.
            if (line[0] == 'H') a.push_back(std::stoul(line.substr(7, 2) + line.substr(5, 2), nullptr, 16));
        }
        return a;
    }
    std::shared_ptr<emulator::SpectrometerEmulator> emu = std::make_shared<emulator::SpectrometerEmulator>();
    std::shared_ptr<EmulatorLink> link;
    std::unique_ptr<spectrometr_new> driver;
};

TEST_F(EepromTest, PolynomialGoesBigEndianToItsArea) {
    auto c = driver->calibration_1();
    c.wsp_kali = {1.04, 0, 0, 0, 0, 0};
    driver->set_calibration_1(c);
    // Six coefficients of four bytes each fill addresses 21..44, one H line per byte in rising
    // order. The first coefficient's bytes must equal expect, and the zero coefficients leave
    // zeros.
    driver->zapis_wsp_1_do_eproom();
    const std::uint8_t expect[4] = {0x3f, 0x85, 0x1e, 0xb8};
    for (unsigned a = 21; a <= 44; ++a) EXPECT_EQ(emu->eeprom(a), a < 25 ? expect[a - 21] : 0) << a;
    const auto addresses = written_addresses();
    ASSERT_EQ(addresses.size(), 24u);
    EXPECT_EQ(addresses.front(), 21u);
    EXPECT_EQ(addresses.back(), 44u);
    EXPECT_FALSE(driver->czy_trwa_pomiar());
}

TEST_F(EepromTest, TablesTouchExactlyTheirAreasAndReadBack) {
    driver->zapis_wsp_wzorcowanie_1_do_eproom();
    auto a = written_addresses();
    // 2004 bytes are channel 1's reference time plus 500 factors at four bytes each, at 85..2088.
    // Channel 2's area follows at 2089..4092.
    ASSERT_EQ(a.size(), 2004u);
    EXPECT_EQ(a.front(), 85u);
    EXPECT_EQ(a.back(), 2088u);
    emu->clear_log();
    std::vector<double> f(500);
    // 0.25 + i is exact in single precision for every i below 500, so the read-back can be
    // compared with ==.
    for (int i = 0; i < 500; ++i) f[i] = 0.25 + i;
    driver->zapis_wsp_wzorcowanie_2_do_eproom_dane(30000, f);
    a = written_addresses();
    EXPECT_EQ(a.front(), 2089u);
    EXPECT_EQ(a.back(), 4092u);
    // The write also updates the driver's channel 2 table and time in memory.
    EXPECT_EQ(driver->calibration_2().tablica_kalibracyjna, f);
    EXPECT_EQ(driver->calibration_2().t_probkowania_kalibracyjny, 30000.0);
    const auto back = driver->odczyt_wsp_wzorcowanie_2_do_eproom();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->first, 30000.0);
    EXPECT_EQ(back->second, f);
}

TEST_F(EepromTest, DarkAndPolynomialReadBackRoundedToSinglePrecision) {
    auto c = driver->calibration_2();
    c.wsp_a = 0.015;
    c.wsp_b = 1250.5;
    driver->set_calibration_2(c);
    driver->zapis_dark_2_do_eproom();
    const auto dark = driver->odczyt_dark_2_do_eproom();
    ASSERT_TRUE(dark.has_value());
    // 0.015 comes back as the float nearest it; 1250.5 is exact in float and returns unchanged.
    EXPECT_EQ(dark->first, static_cast<double>(0.015f));
    EXPECT_EQ(dark->second, 1250.5);
    EXPECT_TRUE(polynomials_match(driver->odczyt_wsp_2_do_eproom(), driver->calibration_2().wsp_kali));

    // A stored b of 0 makes the dark read return nothing, even with a set to 5.
    c.wsp_b = 0.0;
    c.wsp_a = 5.0;
    driver->set_calibration_2(c);
    driver->zapis_dark_2_do_eproom();
    EXPECT_FALSE(driver->odczyt_dark_2_do_eproom().has_value());
}

TEST_F(EepromTest, ErasedAreasAreNoCalibration) {
    // After erasing, the dark and table reads return nothing. The polynomial read still gives six
    // values, the first one NaN, and they do not match.
    emu->erase_eeprom();
    EXPECT_FALSE(driver->odczyt_dark_2_do_eproom().has_value());
    EXPECT_FALSE(driver->odczyt_wsp_wzorcowanie_2_do_eproom().has_value());
    const auto poly = driver->odczyt_wsp_2_do_eproom();
    ASSERT_EQ(poly.size(), 6u);
    EXPECT_TRUE(std::isnan(poly[0]));
    EXPECT_FALSE(polynomials_match(poly, driver->calibration_2().wsp_kali));
}

TEST_F(EepromTest, UnansweredByteReadFailsTheRead) {
    emulator::Faults f;
    // The emulator leaves one G (byte read) command unanswered. The read then throws ProtocolError
    // rather than returning a partial value, and the busy flag ends clear.
    f.letters = "G";
    f.silent = 1;
    emu->set_faults(f);
    EXPECT_THROW(driver->odczyt_dark_2_do_eproom(), ProtocolError);
    EXPECT_FALSE(driver->czy_trwa_pomiar());
}

TEST_F(EepromTest, ValuesThatDoNotFillTheirAreaExactlyAreRefusedBeforeAnyByte) {
    auto c1 = driver->calibration_1();
    // Seven or zero coefficients, and 501 or 499 factors, are each refused with EepromError.
    c1.wsp_kali = {300, 1.7, 0, 0, 0, 0, 1e-9};  // a seventh value would land on channel 2's polynomial
    driver->set_calibration_1(c1);
    EXPECT_THROW(driver->zapis_wsp_1_do_eproom(), EepromError);
    c1.wsp_kali.clear();
    driver->set_calibration_1(c1);
    EXPECT_THROW(driver->zapis_wsp_1_do_eproom(), EepromError);
    c1 = driver->calibration_1();
    c1.tablica_kalibracyjna.push_back(1.0);  // 501 factors: one into channel 2's reference time
    driver->set_calibration_1(c1);
    EXPECT_THROW(driver->zapis_wsp_wzorcowanie_1_do_eproom(), EepromError);
    const auto before = driver->calibration_2();
    EXPECT_THROW(driver->zapis_wsp_wzorcowanie_2_do_eproom_dane(30000, std::vector<double>(499, 1.0)), EepromError);
    // The refused channel 2 write leaves the in-memory table as it was. No H line reached the
    // emulator in any of the four cases.
    EXPECT_EQ(driver->calibration_2().tablica_kalibracyjna, before.tablica_kalibracyjna);
    EXPECT_TRUE(written_addresses().empty());
    EXPECT_FALSE(driver->czy_trwa_pomiar());
}

TEST_F(EepromTest, WriteCutOffByTheLinkIsReportedAsFailed) {
    auto c = driver->calibration_2();
    c.wsp_kali = {1.04, 1.04, 1.04, 1.04, 1.04, 1.04};
    driver->set_calibration_2(c);
    const std::uint8_t before = emu->eeprom(55);
    emulator::Faults f;
    f.drop_after = 10;  // the connection goes after ten lines
    emu->set_faults(f);
    try {
        driver->zapis_wsp_2_do_eproom();
        FAIL() << "a write cut off must not pass as done";
    } catch (const EepromError& e) {
        // Ten lines go through and the eleventh is being sent when the link drops, hence "11 of
        // 24".
        EXPECT_NE(std::string(e.what()).find("after sending 11 of 24 bytes"), std::string::npos) << e.what();
    }
    // Ten bytes written and kept; the eleventh line dropped the link and was lost.
    EXPECT_EQ(emu->eeprom(54), 0x85);
    EXPECT_EQ(emu->eeprom(55), before);
    EXPECT_FALSE(driver->czy_trwa_pomiar());
}

}  // namespace
}  // namespace q58::device::test
