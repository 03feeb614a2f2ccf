// The spectral calibration without widgets: the reference file, the frame average, the factor
// formula, the sensor lookup, and the transfers between the emulator's EEPROM, the driver and
// the local files.
#include "app/calibration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

#include "app/calibration_transfer.hpp"
#include "device_test_support.hpp"
#include "foundations/storage/data_file_contents.hpp"
#include "virtual_instrument.hpp"

using namespace q58::app;
using namespace q58::device;
using namespace q58::device::test;
namespace fs = std::filesystem;

// Traced sample by sample: the CR before a line end is dropped, "0,0125" becomes 0.0125 because
// the value column takes a decimal comma, the third column "extra" is ignored, "-2e-3" is read in
// exponent form, and the blank line at the very end is not counted as a gap.
TEST(ReferenceFile, ReadsTabSeparatedSamplesWithEitherDecimalSeparator) {
    const auto r = parse_reference_spectrum("350.0\t1.5\r\n452.0\t0,0125\textra\n453\t-2e-3\n\n", "gl.txt");
    EXPECT_EQ(r.wavelengths, (std::vector<double>{350.0, 452.0, 453.0}));
    EXPECT_EQ(r.values, (std::vector<double>{1.5, 0.0125, -0.002}));
}

TEST(ReferenceFile, RefusesAnythingElseNamingFileAndLine) {
    struct Case {
        const char* text;
        const char* where;
    };
    // Each case names the text its error message must contain. A blank line counts as a gap only
    // when samples follow it, as in the fifth case; a trailing blank line passes in the test
    // above.
    const Case cases[] = {
        {"Wavelength\tValue\n350\t1\n", "gl.txt, line 1"},
        {"350\t1\n351 2\n", "gl.txt, line 2"},          // no TAB
        {"350\t1\n351,5\t2\n", "gl.txt, line 2"},       // decimal comma in the wavelength
        {"350\t1\n351\tnan\n", "gl.txt, line 2"},       // not a finite value
        {"350\t1\n\n352\t1\n", "gl.txt, line 2"},       // a gap among the samples
        {"350\t\n", "gl.txt, line 1"},                  // empty value
        {"", "gl.txt: no samples"},
    };
    for (const auto& c : cases) {
        // A case passes only by throwing ReferenceFileError with the expected place in its
        // message. Any other exception type leaves the loop and fails the whole test.
        try {
            parse_reference_spectrum(c.text, "gl.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ReferenceFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
        }
    }
}

// Worked halves: (1+2)/2 = 1.5 rounds to 2, (2+3)/2 = 2.5 rounds to 2 and (10+11)/2 = 10.5 rounds
// to 10, so each half goes to the even neighbour. In the second call 0.5 becomes 0 and 1.5 becomes
// 2.
TEST(CalibrationFrames, AverageRoundsHalvesToEvenAndRefusesMixedLengths) {
    EXPECT_EQ(average_calibration_frames({{1, 2, 10}, {2, 3, 11}}), (std::vector<double>{2, 2, 10}));
    EXPECT_EQ(average_calibration_frames({{0, 0, 0}, {1, 1, 3}}), (std::vector<double>{0, 0, 2}));
    // Frames of different lengths are refused, and so is an empty list of frames, rather than
    // giving an empty average.
    EXPECT_THROW(average_calibration_frames({{1, 2}, {1, 2, 3}}), CalibrationError);
    EXPECT_THROW(average_calibration_frames({}), CalibrationError);
}

namespace {

// 288 pixels spread evenly over 330..870 nm, and a flat reference over 340..860 nm.
std::vector<double> pixel_grid() {
    std::vector<double> x(288);
    // The first pixel sits at 330 nm and the last (i = 287) at 870 nm, about 1.88 nm apart, so the
    // grid reaches past the reference on both sides.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 330.0 + 540.0 * static_cast<double>(i) / 287.0;
    return x;
}
ReferenceSpectrum flat_reference(double value, double from = 340, double to = 860) {
    ReferenceSpectrum r;
    // The samples are whole nanometres with both ends included; the default 340..860 gives 521
    // samples.
    for (double nm = from; nm <= to; nm += 1) {
        r.wavelengths.push_back(nm);
        r.values.push_back(value);
    }
    return r;
}

}  // namespace

TEST(CalibrationFactors, ReferenceOverDarkFreeMeasurementAndZeroWhereNothingIsLeft) {
    struct Case {
        double frame, reference, a, b, k, t;
        double factor;
    };
    // The factor is reference / (frame - (a*t + b)*k). In the second case a*t = 0.01*40000 = 400,
    // leaving 1000 - 400 = 600. In the third case the dark is 200*1.04 = 208, and 1208 - 208 =
    // 1000 gives 100/1000 = 0.1. A measurement at or below the dark, or a negative reference,
    // gives 0.
    const Case cases[] = {
        {1000, 100, 0.0, 200, 1.0, 40000, 0.125},    // 100 / (1000 - 200)
        {1000, 100, 0.01, 0, 1.0, 40000, 100.0 / 600.0},
        {1208, 100, 0.0, 200, 1.04, 40000, 0.1},     // dark 208 with the noise factor
        {200, 100, 0.0, 200, 1.0, 40000, 0.0},       // exactly at the dark level: 0, never infinite
        {150, 100, 0.0, 200, 1.0, 40000, 0.0},       // below it
        {1000, -5, 0.0, 0, 1.0, 40000, 0.0},         // a negative factor becomes 0
    };
    for (const auto& c : cases) {
        const auto f = compute_calibration_factors(flat_reference(c.reference), pixel_grid(),
                                                   std::vector<double>(288, c.frame), c.t, {c.a, c.b, c.k});
        // The table always has 500 entries, whatever the pixel count; worst_error below indexes it
        // as w - 350, so entry 0 stands for 350 nm.
        ASSERT_EQ(f.size(), 500u);
        for (const double v : f) ASSERT_NEAR(v, c.factor, 1e-9) << c.frame << " " << c.reference;
    }
}

TEST(CalibrationFactors, RefusesWhatCannotGiveAFactorTable) {
    // With a = b = 0 and k = 1 the dark is zero, so only the reference, the frame length and the
    // quotient decide each case.
    const DarkModel dark{0.0, 0.0, 1.0};
    // A reference that stops at 800 nm, a frame of the wrong length, a factor beyond a double.
    EXPECT_THROW(compute_calibration_factors(flat_reference(1, 340, 800), pixel_grid(), std::vector<double>(288, 10),
                                             1000, dark),
                 CalibrationError);
    // The frame has 287 values for the 288 grid pixels.
    EXPECT_THROW(
        compute_calibration_factors(flat_reference(1), pixel_grid(), std::vector<double>(287, 10), 1000, dark),
        CalibrationError);
    // 1e308 / 1e-3 = 1e311, which exceeds the largest double, so the quotient is not finite and
    // the table is refused.
    EXPECT_THROW(compute_calibration_factors(flat_reference(1e308), pixel_grid(), std::vector<double>(288, 1e-3),
                                             1000, dark),
                 CalibrationError);
}

// Sensors are matched on the first value of their coefficient row. 312 nm is 2 nm from both 310
// and 314, and the earlier row (S-310) wins. 313 nm is nearer to 314, and 1000 nm falls to the
// largest row, 400. An empty table gives no sensor at all.
TEST(CalibrationSensor, NearestFirstCoefficientWinsAndTheFirstOfEquals) {
    SensorTable t;
    t.lista_czujnikow = {"S-310", "S-314", "S-400"};
    t.wartosci_kalibracyjne_czujnikow = {{310, 1}, {314, 1}, {400, 1}};
    EXPECT_EQ(nearest_sensor(t, 312.0), "S-310");
    EXPECT_EQ(nearest_sensor(t, 313.0), "S-314");
    EXPECT_EQ(nearest_sensor(t, 1000.0), "S-400");
    EXPECT_EQ(nearest_sensor(SensorTable{}, 1.0), std::nullopt);
}

namespace {

// The whole file is read in binary, so the later comparisons check exact bytes, line ends
// included.
std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets the installation's calibration files in its own temporary directory and a driver
// linked to an emulated spectrometer, on a manual clock and fake ports.
class Transfer : public ::testing::Test {
protected:
    void SetUp() override {
        copy_installation_calibration(tmp.path());
        make_driver();
    }
    void make_driver() {
        // The old driver is destroyed before the new one is built. The link is made from the
        // current emu, so replacing emu and then calling make_driver joins the driver to the new
        // emulator.
        driver.reset();
        driver = std::make_unique<spectrometr_new>(test_options(tmp.path(), clock, ports));
        link = std::make_shared<EmulatorLink>(emu);
        driver->set_link(link);
    }
    fs::path folder() const { return tmp.path() / "files" / "Calibration_data"; }

    q58::test::TempDir tmp;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakePorts> ports = std::make_shared<FakePorts>();
    std::shared_ptr<q58::emulator::SpectrometerEmulator> emu =
        std::make_shared<q58::emulator::SpectrometerEmulator>();
    std::shared_ptr<EmulatorLink> link;
    std::unique_ptr<spectrometr_new> driver;
};

}  // namespace

TEST_F(Transfer, DownloadAdoptsTheDevicesChannel2CalibrationAndRewritesTheFiles) {
    // The flag is cleared first, so the expectation further down shows that the download itself
    // sets it.
    driver->set_czy_zgodnosc_wsp_kalibracyjnych(false);
    std::vector<std::pair<std::string, double>> steps;
    const auto out = download_channel_2_calibration(
        *driver, [&](const std::string& text, double p) { steps.emplace_back(text, p); });
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_TRUE(out.warning.empty()) << out.warning;
    // The progress callback fires three times. Only the first text carries the duration note, and
    // the last reports 0.85 of the way.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].first, "This process may take 1-15 seconds.\nStep 1/3");
    EXPECT_EQ(steps[2], (std::pair<std::string, double>{"Step 3/3", 0.85}));

    const auto& model = emu->instrument().channels[1];
    const auto c2 = driver->calibration_2();
    ASSERT_EQ(c2.wsp_kali.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(c2.wsp_kali[i], model.polynomial[i], std::abs(model.polynomial[i]) * 1e-6 + 1e-12);
    EXPECT_FLOAT_EQ(c2.wsp_b, model.dark_b);
    // The pixel grid is recomputed from the downloaded polynomial, not kept from the driver's
    // earlier calibration.
    EXPECT_EQ(c2.tablica_dlugosci, pixel_wavelengths(c2.wsp_kali));
    EXPECT_TRUE(driver->czy_zgodnosc_wsp_kalibracyjnych());

    // The download rewrites two files: the custom record, with the channel-2 coefficients, sensor
    // and dark, and the channel-2 table, with its factors and reference time.
    const auto record = q58::foundations::load_calibration_file(folder() / kCustomRecordFile);
    EXPECT_EQ(record.coefficients_2, c2.wsp_kali);
    EXPECT_EQ(record.info.sensor_2, c2.sensor);
    EXPECT_EQ(record.info.dark_a_2, c2.wsp_a);
    const auto table = read_calibration_table(folder() / kCalibrationTable2File);
    EXPECT_EQ(table.factors, c2.tablica_kalibracyjna);
    EXPECT_EQ(table.reference_time_us, c2.t_probkowania_kalibracyjny);
}

TEST_F(Transfer, AFailedDownloadKeepsTheDriverAndTheFiles) {
    struct Case {
        const char* name;
        std::function<void(q58::emulator::SpectrometerEmulator&)> spoil;
    };
    // Each case spoils the emulator a different way: an erased EEPROM, zeroed bytes at the start
    // of the table or of the dark block, or a link that drops part-way through.
    const Case cases[] = {
        {"erased", [](auto& e) { e.erase_eeprom(); }},
        {"no table", [](auto& e) {
             for (unsigned a = 0; a < 4; ++a) e.set_eeprom(spectrometr_new::ADDRES_START_EPROOM_WZORCOWANIE2 + a, 0);
         }},
        {"no dark", [](auto& e) {
             for (unsigned a = 0; a < 8; ++a) e.set_eeprom(spectrometr_new::ADDRES_START_EPROOM_DARK2 + a, 0);
         }},
        {"link lost", [](auto& e) {
             q58::emulator::Faults f;
             f.drop_after = 40;
             e.set_faults(f);
         }},
    };
    // The table file's bytes are taken once, before any case runs. Every case compares against
    // them, so a case that rewrote the file would also fail the cases after it.
    const std::string table_before = file_bytes(folder() / kCalibrationTable2File);
    for (const auto& c : cases) {
        // A fresh emulator and driver for each case keep one case's damage from leaking into the
        // next.
        emu = std::make_shared<q58::emulator::SpectrometerEmulator>();
        make_driver();
        driver->set_czy_zgodnosc_wsp_kalibracyjnych(false);
        c.spoil(*emu);
        const auto before = driver->calibration_2();
        // The progress callback here is an empty function, which the download accepts.
        const auto out = download_channel_2_calibration(*driver, {});
        EXPECT_FALSE(out.ok) << c.name;
        EXPECT_FALSE(out.error.empty()) << c.name;
        const auto after = driver->calibration_2();
        // After each failure the driver's coefficients, factors and dark offset equal their
        // earlier values, and the match flag stays false.
        EXPECT_EQ(after.wsp_kali, before.wsp_kali) << c.name;
        EXPECT_EQ(after.tablica_kalibracyjna, before.tablica_kalibracyjna) << c.name;
        EXPECT_EQ(after.wsp_b, before.wsp_b) << c.name;
        EXPECT_FALSE(driver->czy_zgodnosc_wsp_kalibracyjnych()) << c.name;
        // A failed download leaves no custom record behind, not even a partial one.
        EXPECT_FALSE(fs::exists(folder() / kCustomRecordFile)) << c.name;
        EXPECT_EQ(file_bytes(folder() / kCalibrationTable2File), table_before) << c.name;
    }
}

TEST_F(Transfer, CalibrateWritesComeBackThroughTheDownload) {
    auto c2 = driver->calibration_2();
    c2.tablica_kalibracyjna.assign(500, 0.0);
    // The factors 0.001, 0.002, ... 0.5 are all different, so an entry written to the wrong place
    // or dropped shows up when the table is read back.
    for (int i = 0; i < 500; ++i) c2.tablica_kalibracyjna[static_cast<std::size_t>(i)] = 0.001 * (i + 1);
    c2.t_probkowania_kalibracyjny = 12345;
    c2.wsp_a = 0.002;
    c2.wsp_b = 310.5;
    driver->set_calibration_2(c2);
    std::vector<std::string> texts;
    const auto out = write_channel_calibration(*driver, 2, [&](const std::string& t, double) { texts.push_back(t); });
    ASSERT_TRUE(out.ok) << out.error;
    // The progress texts are compared verbatim, spacing and spelling included.
    EXPECT_EQ(texts, (std::vector<std::string>{"Calibration in progess:\nStep 1  of 3.",
                                               "Calibration in progess:\n Step 2  of 3.",
                                               "Calibration in progess:\n Step 3  of 3."}));
    // The values are written and then read back through the download, which proves the EEPROM
    // holds them, not just the driver.
    ASSERT_TRUE(download_channel_2_calibration(*driver, {}).ok);
    const auto back = driver->calibration_2();
    EXPECT_EQ(back.t_probkowania_kalibracyjny, 12345);
    EXPECT_FLOAT_EQ(back.wsp_b, 310.5f);
    // The factors come back at float precision, so they are compared with 0.001f*(i+1) as floats.
    for (std::size_t i = 0; i < 500; ++i) ASSERT_FLOAT_EQ(back.tablica_kalibracyjna[i], 0.001f * (i + 1));

    // The link lost part-way is reported, not passed over.
    q58::emulator::Faults f;
    // A link that drops part-way through the write must give ok == false and an error naming
    // channel 2.
    f.drop_after = 100;
    emu->set_faults(f);
    const auto lost = write_channel_calibration(*driver, 2, {});
    EXPECT_FALSE(lost.ok);
    EXPECT_NE(lost.error.find("channel 2"), std::string::npos) << lost.error;
}

TEST_F(Transfer, OnlyAComplete500FactorChannel2TableIsWrittenFromAFile) {
    // The contents are the installed table's own, but the file name differs, and check_table_file
    // refuses the file for that alone.
    const fs::path wrong_name = tmp.path() / "table.csv";
    fs::copy_file(folder() / kCalibrationTable2File, wrong_name);
    EXPECT_FALSE(check_table_file(wrong_name).table);

    const fs::path dir = tmp.path() / "chosen";
    fs::create_directories(dir);
    // 499 factors make a file with the right name and layout that is still refused. The 500th
    // factor, added next, makes it acceptable.
    std::vector<double> factors(499, 0.5);
    q58::test::write_text(dir / kCalibrationTable2File, calibration_table_text(40000, factors));
    EXPECT_FALSE(check_table_file(dir / kCalibrationTable2File).table);

    factors.push_back(0.25);
    q58::test::write_text(dir / kCalibrationTable2File, calibration_table_text(40000, factors));
    const auto check = check_table_file(dir / kCalibrationTable2File);
    ASSERT_TRUE(check.table) << check.reason;
    // The link is already attached by SetUp; marking the driver connected lets write_table_file go
    // ahead.
    driver->set_czy_connected(true);
    const auto out = write_table_file(*driver, dir / kCalibrationTable2File, *check.table);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(driver->calibration_2().tablica_kalibracyjna, factors);
    // The chosen file is installed as a byte copy that keeps its modification time.
    EXPECT_EQ(file_bytes(folder() / kCalibrationTable2File), file_bytes(dir / kCalibrationTable2File));
    EXPECT_EQ(fs::last_write_time(folder() / kCalibrationTable2File), fs::last_write_time(dir / kCalibrationTable2File));
    // The file begins with the reference time, a CRLF, and an empty quoted line.
    EXPECT_TRUE(calibration_table_text(40000, factors).starts_with("40000\r\n\"\"\r\n"));
}

// A halogen reference (3000 K) on the emulated channel 2, so short an exposure that its blue end
// stands near the noise: its colour passes the light check of a measurement (the check reads the
// whole range), but the factors at its blue end would be noise. The calibration is refused naming
// the range, and only there are the factors the measurement gives (against the instrument's own)
// more than 5 % off; with light enough across the range the same reference calibrates within 5 %.
TEST(CalibrationLight, AReferenceMustStandAboveItsNoiseAcross380To780) {
    q58::emulator::VirtualInstrument instrument;
    instrument.set_noise(2.0);
    // A Planck-law curve for 3000 K (second radiation constant 1.4388e-2 m·K). The 1e-27 only
    // scales it; frame_peaking rescales it anyway.
    const auto halogen = [](double nm) {
        const double l = nm * 1e-9;
        return 1e-27 / (std::pow(l, 5) * (std::exp(1.4388e-2 / (l * 3000.0)) - 1.0));
    };
    const auto& model = instrument.model().channels[1];
    const DarkModel dark{model.dark_a, model.dark_b, q58::emulator::kDarkMultiplier};
    const std::vector<double> nm = instrument.pixel_wavelengths(1);
    ReferenceSpectrum reference;
    for (int w = 340; w <= 860; ++w) {
        reference.wavelengths.push_back(w);
        reference.values.push_back(halogen(w));
    }
    // One exposure t is used for the frames, the dark model and the instrument's own factors
    // alike.
    const double t = 100000;
    // Scaled so that the red end stands `peak` counts above the dark.
    const auto frame_peaking = [&](double peak) {
        instrument.set_source(halogen);
        const double d = (model.dark_a * t + model.dark_b) * q58::emulator::kDarkMultiplier;
        double highest = 0;
        for (const double c : instrument.expected_counts(1, t)) highest = std::max(highest, c - d);
        // k is captured by value; halogen is captured by reference and lives through the whole
        // test.
        instrument.set_source([&, k = peak / highest](double w) { return k * halogen(w); });
        std::vector<std::vector<double>> frames(4);
        for (auto& f : frames)
            for (const auto v : instrument.frame(1, t)) f.push_back(v + 32768.0);
        return std::pair{average_calibration_frames(frames), peak / highest};
    };
    // The largest error of the factors within [from, to] nm against the instrument's own.
    const auto worst_error = [&](const std::vector<double>& frame, double k, double from, double to) {
        const auto factors = compute_calibration_factors(reference, nm, frame, t, dark);
        double worst = 0;
        for (int w = static_cast<int>(from); w <= static_cast<int>(to); ++w) {
            // The measured spectrum is the reference times k: its true factor is k times smaller.
            const double truth = instrument.calibration_factor(1, w, t) / k;
            // w - 350 turns a wavelength into its table index, so 380 nm is entry 30.
            worst = std::max(worst, std::abs(factors[static_cast<std::size_t>(w - 350)] / truth - 1));
        }
        return worst;
    };

    // A red end only 400 counts above the dark leaves the blue end near the noise of 2.0.
    const auto [dim, k_dim] = frame_peaking(400);
    const auto fault = calibration_light_fault(nm, dim, t, dark);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->find("Too little light in the calibration measurement between 38"), 0u) << *fault;
    EXPECT_NE(fault->find("nothing was written"), std::string::npos) << *fault;
    // The frame-level check, with the same dark (a*t + b)*noise, does not call this frame too
    // weak. Only the calibration's own check over 380..780 refuses it.
    EXPECT_FALSE(check_frame(dim, (model.dark_a * t + model.dark_b) * dark.noise, nm).too_weak)
        << "its colour passes the check of a measurement";
    // At 380..400 nm the dim reference's factors are more than 5 % off, which is the error the
    // refusal prevents.
    EXPECT_GT(worst_error(dim, k_dim, 380, 400), 0.05);

    const auto [bright, k_bright] = frame_peaking(40000);
    // gtest builds the streamed message only when the expectation fails, so the optional is
    // dereferenced only when it holds a fault text.
    EXPECT_FALSE(calibration_light_fault(nm, bright, t, dark)) << *calibration_light_fault(nm, bright, t, dark);
    EXPECT_LT(worst_error(bright, k_bright, 380, 780), 0.05);
}
