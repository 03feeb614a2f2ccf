// End to end: the emulated spectrometer over TCP on 127.0.0.1, the driver's automatic channel-2
// measurement, and the colour engine on the spectrum it returns.
#include <gtest/gtest.h>

#include "colorimetry/cct.hpp"
#include "colorimetry/colorimetry_functions.hpp"
#include "device_test_support.hpp"
#include "emulator_server.hpp"

namespace q58::device::test {
namespace {

// The chromaticity x, y and the correlated colour temperature of one spectrum.
struct Colour {
    double x, y, cct;
};

Colour colour_of(const colorimetry::SPDTable& spd) {
    const auto xyy = colorimetry::SPD_to_xyY(spd);
    const auto cct = colorimetry::xy_to_CCT(xyy.x, xyy.y, false);
    // xy_to_CCT returns an optional; a point with no CCT gives 0, which fails the CCT checks.
    return {xyy.x, xyy.y, cct.value_or(0.0)};
}

// The 380..780 nm part of a 500-value spectrum for 350..849 nm.
colorimetry::SPDTable visible_part(const std::vector<double>& spectrum) {
    colorimetry::SPDTable spd;
    // Index nm − 350 maps 380 nm to 30 and 780 nm to 430; at() throws on a shorter spectrum.
    for (int nm = 380; nm <= 780; ++nm) spd.push_back({double(nm), spectrum.at(static_cast<std::size_t>(nm - 350))});
    return spd;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        copy_installation_calibration(dir.path());
        DriverOptions o =
            test_options(dir.path(), std::make_shared<ManualClock>(), std::make_shared<FakePorts>(), server.port());
        // Without the manual clock, exposure waits take real time.
        o.clock = nullptr;  // the real clock: the emulator's exposures take their time
        // This 0.6 s time-out is what the 900 ms delay in the held-reply test is set against.
        o.tcp_timeout = 0.6;
        driver = std::make_unique<spectrometr_new>(o);
        driver->connect();
        ASSERT_TRUE(driver->czy_connected());
        ASSERT_TRUE(driver->czy_cnnected_by_wifi());
    }
    // The driver is destroyed before the server stops, so it goes while its connection is still
    // served.
    void TearDown() override {
        driver.reset();
        server.stop();
    }

    // Sets the source, starts from an exposure of 1000, runs the automatic channel-2 measurement,
    // and checks that it succeeded with a longer time.
    std::vector<double> automatic_channel_2(emulator::SourceSpectrum source) {
        emu->set_source(std::move(source));
        driver->change_TIME_2(1000);  // far too short: the search has to find the time
        driver->measure_2_auto_short();
        EXPECT_TRUE(driver->ret());
        EXPECT_GT(driver->time_2(), 1000);
        return driver->get_pomiar_2();
    }

    q58::test::TempDir dir;
    std::shared_ptr<emulator::SpectrometerEmulator> emu = std::make_shared<emulator::SpectrometerEmulator>();
    emulator::TcpServer server{emu};
    std::unique_ptr<spectrometr_new> driver;
};

// The emulated illuminant A must come back at its CIE values: about 2856 K, and x, y near 0.44757,
// 0.40745.
TEST_F(EndToEnd, IlluminantAThroughAnAutomaticChannel2Measurement) {
    const auto spectrum = automatic_channel_2(emulator::illuminant_a);
    ASSERT_EQ(spectrum.size(), 500u);
    const Colour c = colour_of(visible_part(spectrum));
    EXPECT_NEAR(c.cct, 2856.0, 15.0);
    EXPECT_NEAR(c.x, 0.44757, 0.002);
    EXPECT_NEAR(c.y, 0.40745, 0.002);
}

TEST_F(EndToEnd, LedThroughAnAutomaticChannel2Measurement) {
    colorimetry::SPDTable source;
    // The expected colour is computed from the source function itself, sampled 380..780 nm, for
    // comparison with the measured spectrum.
    for (int nm = 380; nm <= 780; ++nm) source.push_back({double(nm), emulator::white_led(nm)});
    const Colour expected = colour_of(source);
    ASSERT_GT(expected.cct, 3000.0);

    const auto spectrum = automatic_channel_2(emulator::white_led);
    ASSERT_EQ(spectrum.size(), 500u);
    const Colour c = colour_of(visible_part(spectrum));
    EXPECT_NEAR(c.cct, expected.cct, 15.0);
    EXPECT_NEAR(c.x, expected.x, 0.002);
    EXPECT_NEAR(c.y, expected.y, 0.002);
    // The blue peak of the source lies at 450 nm.
    EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), 100);
}

// A reply delayed past the read time-out must fail that measurement without being taken as the
// answer to a later read.
TEST_F(EndToEnd, ASpectrumReplyHeldPastTheReadTimeOutIsNotTakenByTheNextMeasurement) {
    emu->set_noise(0.0);
    emu->clear_log();
    const auto reference = automatic_channel_2(emulator::illuminant_a);
    int reads = 0;
    // Counts the spectrum reads ("Q" lines) of the reference run.
    for (const auto& l : emu->received_lines()) reads += l[0] == 'Q';
    emulator::Faults f;
    f.letters = "Q";
    f.pass = reads - 1;
    // With slow = 1, one "Q" reply is held 900 ms, past the link's 0.6 s, so that measurement
    // fails.
    f.delay = std::chrono::milliseconds(900);  // the TCP link waits 0.6 s
    f.slow = 1;
    emu->set_faults(f);
    driver->change_TIME_2(1000);
    driver->measure_2_auto_short();
    EXPECT_FALSE(driver->ret());
    bool succeeded = false;
    // Up to three retries. The first success must match the reference at 560 nm within 1% and
    // report the time the emulator last received, so no stale reply was used.
    for (int n = 0; n < 3 && !succeeded; ++n) {
        driver->change_TIME_2(1000);
        driver->measure_2_auto_short();
        succeeded = driver->ret();
        if (!succeeded) continue;
        const auto spectrum = driver->get_pomiar_2();
        ASSERT_EQ(spectrum.size(), 500u);
        // Index 210 is 560 nm.
        EXPECT_NEAR(spectrum[210] / reference[210], 1.0, 0.01);  // 560 nm
        EXPECT_EQ(driver->time_2(), code_to_time(emu->time_code()));
    }
    EXPECT_TRUE(succeeded);
}

}  // namespace
}  // namespace q58::device::test
