// The "Device Settings" dialog's rules: the Time 2 entry, the channel boxes, and what closing
// the dialog sends to the spectrometer (checked in the emulator's received lines) and writes
// into the local calibration record.
#include "app/device_settings.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "device/protocol.hpp"
#include "device_test_support.hpp"
#include "foundations/storage/data_file_contents.hpp"

using namespace q58::app;
using q58::device::Channel;
namespace fs = std::filesystem;
namespace dt = q58::device::test;

TEST(DeviceSettings, TimeEntryTakesWholeMicrosecondsInRange) {
    // With the range 11..3000000, both limits are accepted. Spaces around the number and a leading
    // '+' are allowed. Decimals, exponents, hex, inner spaces, negatives and a number too large
    // for an int are refused.
    const std::vector<std::pair<std::string, std::optional<int>>> cases{{"11", 11},
                                                                        {"3000000", 3000000},
                                                                        {" 40000 ", 40000},
                                                                        {"+500", 500},
                                                                        {"10", std::nullopt},
                                                                        {"3000001", {}},
                                                                        {"12.5", {}},
                                                                        {"abc", {}},
                                                                        {"", {}},
                                                                        {"-20", {}},
                                                                        {"1e3", {}},
                                                                        {"40 000", {}},
                                                                        {"99999999999999", {}},
                                                                        {"0x20", {}}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_time_entry(text, 11, 3000000), expected) << text;

    DeviceSettingsFields f;
    // With a freshly made DeviceSettingsFields, Time 2 is copied into Time 1. Once czy_new is
    // false, only Time 2 changes.
    take_time_2(f, 40000);
    EXPECT_EQ(f.time_1, 40000);  // one integration time for both channels
    f.czy_new = false;
    take_time_2(f, 500);
    EXPECT_EQ(f.time_1, 40000);
    EXPECT_EQ(f.time_2, 500);
}

TEST(DeviceSettings, ChannelBoxes) {
    struct Case {
        bool c1, c2;
        Channel channel;
    };
    // Two unticked boxes map to channel Two, so no choice ever leaves the channel undefined.
    for (const Case c : {Case{true, true, Channel::Both}, Case{true, false, Channel::One},
                         Case{false, true, Channel::Two}, Case{false, false, Channel::Two}})
        EXPECT_EQ(channel_of_boxes(c.c1, c.c2), c.channel) << c.c1 << c.c2;
    // Each channel survives the round trip channel → boxes → channel.
    for (const Channel ch : {Channel::One, Channel::Two, Channel::Both}) {
        bool c1 = false, c2 = false;
        boxes_of_channel(ch, c1, c2);
        EXPECT_EQ(channel_of_boxes(c1, c2), ch);
    }
}

namespace {

class ClosingTheDialog : public ::testing::Test {
protected:
    void SetUp() override {
        dt::copy_installation_calibration(dir.path());
        // A third sensor to choose for channel 2.
        std::ofstream(table(), std::ios::app) << "EMU-B-0003;338.0;1.85;-0.00021;1e-08;0.0;0.0\n";
    }
    fs::path table() const {
        return dir.path() / "files/Calibration_data/WSP_KALIB_DLUGOSC_CZUJNIKOW_SPEKTROMETRU.csv";
    }
    fs::path record() const {
        return dir.path() / "files/Calibration_data/spectrometers_calibration_data_custom.calib";
    }

    // Without a record, load_record returns nothing, so the driver starts with no chosen sensors.
    // Without connecting, no link is attached and the driver stays disconnected.
    void make(bool with_record = true, bool connected = true) {
        auto o = dt::test_options(dir.path(), std::make_shared<dt::ManualClock>(), std::make_shared<dt::FakePorts>());
        if (!with_record)
            o.load_record = [](const fs::path&) { return std::optional<q58::device::DeviceCalibrationRecord>(); };
        driver = std::make_unique<q58::device::spectrometr_new>(o);
        if (connected) {
            driver->set_link(std::make_shared<dt::EmulatorLink>(emu));
            driver->set_czy_connected(true);
        }
    }
    DeviceSettingsFields filled() const {
        // The two placeholder strings fill a sensor box whose sensor is not known.
        return fields_from_driver(*driver, "--Select SENSOR 1--", "--Select SENSOR 2--");
    }

    q58::test::TempDir dir;
    std::shared_ptr<q58::emulator::SpectrometerEmulator> emu = std::make_shared<q58::emulator::SpectrometerEmulator>();
    std::unique_ptr<q58::device::spectrometr_new> driver;
    // 2026-04-08 9:05 local time.
    const std::chrono::system_clock::time_point now = q58::test::local_time(2026, 4, 8, 9, 5);
};

}  // namespace

TEST_F(ClosingTheDialog, SendsBothTimesThenTheChannelAndSetsTheSwitches) {
    make();
    DeviceSettingsFields f = filled();
    EXPECT_EQ(f.sensor_1_text, "EMU-A-0001");
    EXPECT_FALSE(f.czy_channel_1);
    EXPECT_TRUE(f.czy_channel_2);
    take_time_2(f, 40000);
    f.czy_channel_1 = true;
    f.czy_autotime = false;
    f.czy_denosing = false;
    f.czy_delete_dark = false;
    f.czy_calibration = false;
    emu->clear_log();

    const SettingsApplied a = apply_device_settings(*driver, f, now);
    const std::string t = q58::device::cmd::set_time(40000);
    // One time command goes out for each channel, then the channel command, in that order.
    EXPECT_EQ(emu->received_lines(), (std::vector<std::string>{t, t, "K010003\n"}));
    EXPECT_FALSE(a.channel_failed);
    EXPECT_EQ(driver->kanal(), Channel::Both);
    EXPECT_EQ(driver->time_1(), 40000);
    EXPECT_EQ(driver->time_2(), 40000);
    const q58::device::DriverStatus s = driver->status();
    EXPECT_FALSE(s.czy_auto_time || s.czy_denosiing || s.czy_delete_dark || s.czy_kalibracja);
    EXPECT_FALSE(a.sensor_1_changed || a.sensor_2_changed);
    // Neither sensor changed, so no custom record is written.
    EXPECT_FALSE(fs::exists(record()));  // unchanged sensors write nothing

    // Reopened and closed untouched: the driver's own settings go out again.
    emu->clear_log();
    // Refilling the fields from the driver and applying them again sends the same three lines.
    apply_device_settings(*driver, filled(), now);
    EXPECT_EQ(emu->received_lines(), (std::vector<std::string>{t, t, "K010003\n"}));
    EXPECT_EQ(driver->kanal(), Channel::Both);
}

TEST_F(ClosingTheDialog, ARefusedChannelIsReportedAndKanalKeepsTheInstrumentsChannel) {
    make();
    DeviceSettingsFields f = filled();
    f.czy_channel_1 = true;
    f.czy_channel_2 = false;
    q58::emulator::Faults silent;
    // The emulator stays silent to the channel command letter. The driver keeps channel Two, and
    // the refusal text names both the channel asked for and the one in use.
    silent.letters = "K";
    silent.silent = 1;
    emu->set_faults(silent);
    const SettingsApplied a = apply_device_settings(*driver, f, now);
    EXPECT_TRUE(a.channel_failed);
    EXPECT_EQ(a.channel_asked, Channel::One);
    EXPECT_EQ(driver->kanal(), Channel::Two);
    EXPECT_EQ(channel_refusal_text(a, driver->kanal()),
              "The channel was not changed to Channel 1: the spectrometer did not answer. The spectrometer measures "
              "Channel 2.");
}

TEST_F(ClosingTheDialog, WithoutTheDeviceTimesAreKeptTheChannelIsRefusedAndTheSwitchesApply) {
    // The driver has a record but no link.
    make(true, false);
    const int time_before = driver->time_2();
    DeviceSettingsFields f = filled();
    take_time_2(f, 500);
    f.czy_channel_1 = true;
    f.czy_calibration = false;
    const SettingsApplied a = apply_device_settings(*driver, f, now);
    // Without a device, the times and the channel are not applied, but the calibration switch is
    // still set off in the driver.
    EXPECT_EQ(driver->time_2(), time_before);
    EXPECT_TRUE(a.channel_failed);
    EXPECT_EQ(a.channel_error, "the spectrometer is not connected");
    EXPECT_EQ(driver->kanal(), Channel::Two);
    EXPECT_FALSE(driver->czy_kalibracja());
}

TEST_F(ClosingTheDialog, ANewSensorRecomputesItsChannelAndRewritesTheLocalRecord) {
    make();
    const auto grid_1 = driver->calibration_1().tablica_dlugosci;
    const auto dark = driver->calibration_2();
    // The placeholder, a dash line, a name missing from the sensor table and "EMU-B-0002" all
    // leave sensor 2 unchanged, and no record is written.
    for (const char* text : {"--Select SENSOR 2--", "----", "EMU-X-9999", "EMU-B-0002"}) {
        DeviceSettingsFields f = filled();
        f.sensor_2_text = text;
        EXPECT_FALSE(apply_device_settings(*driver, f, now).sensor_2_changed) << text;
    }
    EXPECT_FALSE(fs::exists(record()));

    DeviceSettingsFields f = filled();
    f.sensor_2_text = "EMU-B-0003";
    const SettingsApplied a = apply_device_settings(*driver, f, now);
    EXPECT_FALSE(a.sensor_1_changed);
    EXPECT_TRUE(a.sensor_2_changed);
    EXPECT_EQ(a.calibration_files_written, 1);
    const std::vector<double> coefficients{338.0, 1.85, -0.00021, 1e-08, 0.0, 0.0};
    EXPECT_EQ(driver->calibration_2().sensor, "EMU-B-0003");
    // The channel-2 grid is recomputed from the chosen sensor's table row, while channel 1 keeps
    // its grid.
    EXPECT_EQ(driver->calibration_2().tablica_dlugosci, q58::device::pixel_wavelengths(coefficients));
    EXPECT_EQ(driver->calibration_1().tablica_dlugosci, grid_1);

    const auto written = q58::foundations::load_calibration_file(record());
    // The date and time come from now: 9:05 is stored as "9_5", without padding.
    EXPECT_EQ(written.info.date, "2026-04-08");
    EXPECT_EQ(written.info.time, "9_5");
    EXPECT_EQ(written.info.sensor_1, "EMU-A-0001");
    EXPECT_EQ(written.info.sensor_2, "EMU-B-0003");
    // The record keeps channel 2's dark values as they were before the change.
    EXPECT_EQ(written.info.dark_a_2, dark.wsp_a);
    EXPECT_EQ(written.info.dark_b_2, dark.wsp_b);
    EXPECT_EQ(written.coefficients_1, *driver->sensor_table().coefficients("EMU-A-0001"));
    EXPECT_EQ(written.coefficients_2, coefficients);

    // The driver reads the record first at its next start.
    auto o = dt::test_options(dir.path(), std::make_shared<dt::ManualClock>(), std::make_shared<dt::FakePorts>());
    // With load_record left empty, a newly built driver takes channel 2's sensor from the record
    // just written.
    o.load_record = {};
    EXPECT_EQ(q58::device::spectrometr_new(o).calibration_2().sensor, "EMU-B-0003");
}

TEST_F(ClosingTheDialog, WithoutACalibrationRecordNoFileIsWrittenUntilBothSensorsAreKnown) {
    make(false);
    DeviceSettingsFields f = filled();
    EXPECT_EQ(f.sensor_1_text, "--Select SENSOR 1--");
    EXPECT_EQ(f.sensor_2_text, "--Select SENSOR 2--");
    // Both boxes hold placeholders, so nothing changes.
    SettingsApplied a = apply_device_settings(*driver, f, now);
    EXPECT_FALSE(a.sensor_1_changed || a.sensor_2_changed);

    f.sensor_2_text = "EMU-B-0003";
    // Sensor 2 is taken into the driver, but no file is written while sensor 1 is unknown.
    a = apply_device_settings(*driver, f, now);
    EXPECT_TRUE(a.sensor_2_changed);
    EXPECT_EQ(a.calibration_files_written, 0);
    EXPECT_FALSE(fs::exists(record()));

    // The fields are refilled from the driver, so sensor 2 now reads EMU-B-0003. Setting sensor 1
    // completes the pair, and the record is written with both.
    f = filled();
    f.sensor_1_text = "EMU-A-0001";
    a = apply_device_settings(*driver, f, now);
    EXPECT_EQ(a.calibration_files_written, 1);
    EXPECT_EQ(q58::foundations::load_calibration_file(record()).info.sensor_2, "EMU-B-0003");
}
