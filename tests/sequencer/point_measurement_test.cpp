// The LID run's point measurement over the real spectrometer driver, against the spectrometer
// emulator whose light follows the virtual lab's goniometer: the reading follows the direction
// the luminaire is turned to, the worker's answers carry their ids and come rounded, the
// spectrum of a reading is kept whole, and a reading the device does not deliver is a failure.
#include "sequencer/point_measurement.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <numbers>
#include <thread>
#include <utility>

#include "emulator.hpp"
#include "foundations/formats/number_text.hpp"
#include "emulator_server.hpp"
#include "tests/device/device_test_support.hpp"
#include "tests/goniometer/goniometer_test_support.hpp"
#include "virtual_lab.hpp"

namespace q58::sequencer {
namespace {

using namespace std::chrono_literals;

class PointMeasurementRig : public ::testing::Test {
protected:
    void SetUp() override {
        device::test::copy_installation_calibration(dir.path());
        auto o = device::test::test_options(dir.path(), std::make_shared<device::test::ManualClock>(),
                                            std::make_shared<device::test::FakePorts>(), server.port());
        o.clock = nullptr;  // the emulator's exposures take their real time
        o.tcp_timeout = 0.6;
        driver = std::make_unique<device::spectrometr_new>(o);
        driver->connect();
        ASSERT_TRUE(driver->czy_connected());
        emu->set_noise(0.0);
        emu->set_source(lab.source());
        measurement = std::make_unique<DriverPointMeasurement>(*driver);
    }
    void TearDown() override {
        measurement.reset();
        driver.reset();
        server.stop();
    }

    void turn_to(double gamma) { gonio.controller->place(goniometer_emulator::Axis::gamma, gamma); }
    // Whether `done` comes true within a generous time (the drawing of a reading follows its answer).
    static bool eventually(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
        return done();
    }
    // Waits for the worker's answer (generously: the machine may be busy).
    std::optional<std::pair<long, PointResult>> answer() {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until) {
            if (auto a = measurement->take_result()) return a;
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    goniometer::test::VirtualRig gonio{{}, false};
    virtual_lab::VirtualLab lab{gonio.controller, virtual_lab::cosine_luminaire(1000.0), 5.66};
    q58::test::TempDir dir;
    std::shared_ptr<emulator::SpectrometerEmulator> emu = std::make_shared<emulator::SpectrometerEmulator>();
    emulator::TcpServer server{emu};
    std::unique_ptr<device::spectrometr_new> driver;
    std::unique_ptr<DriverPointMeasurement> measurement;
};

TEST_F(PointMeasurementRig, ReadingsFollowTheLuminairesDirection) {
    // 1000 cd · cos γ at 5.66 m: 31.215 lx straight down, half of it at γ 60°.
    for (const auto& [gamma, e] : {std::pair{0.0, 31.215}, std::pair{60.0, 15.607}}) {
        turn_to(gamma);
        const PointResult r = measurement->measure_blocking(1000);
        ASSERT_FALSE(r.failed()) << gamma;
        EXPECT_NEAR(r.Y, e, 0.01 * e) << gamma;
        // A black body of 3000 K.
        EXPECT_NEAR(r.CCT, 3000, 30) << gamma;
        EXPECT_NEAR(r.X, r.x * r.Y / r.y, 1e-9 * r.Y);
        EXPECT_NEAR(r.Z, (1 - r.x - r.y) * r.Y / r.y, 1e-9 * r.Y);
    }
}

TEST_F(PointMeasurementRig, WorkerAnswersCarryTheirIdsRoundedWithTheirSpectrum) {
    std::atomic<int> drawn{0}, drawn_without_colour{0};  // counted on the measurement's worker
    measurement->on_spectrum = [&](const std::vector<double>& w, const std::vector<double>& v, bool colour) {
        drawn += w.size() == 500 && v.size() == 500;
        drawn_without_colour += !colour;
    };
    measurement->set_averaging(3);
    turn_to(30);
    measurement->start_point(7, driver->time_2());
    const auto a = answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->first, 7);
    const PointResult r = a->second;
    ASSERT_FALSE(r.failed());
    EXPECT_EQ(r.Y, foundations::round_half_even(r.Y, 3));
    EXPECT_EQ(r.x, foundations::round_half_even(r.x, 4));
    EXPECT_EQ(r.CCT, std::round(r.CCT));
    EXPECT_TRUE(eventually([&] { return drawn.load() == 1; })) << drawn.load();
    const CurrentSpectrum s = measurement->current();
    ASSERT_EQ(s.values.size(), 500u);
    EXPECT_EQ(s.wavelengths.front(), 350.0);
    EXPECT_EQ(s.wavelengths.back(), 849.0);
    ASSERT_GE(s.info.size(), 2u);
    EXPECT_EQ(s.info[s.info.size() - 2].first, "Dominant wavelenght:");
    EXPECT_EQ(s.info.back(),
              (std::pair<std::string, std::string>("Spectra averaged:", std::to_string(r.spectra_averaged))));
    EXPECT_GE(r.spectra_averaged, 1);
    EXPECT_FALSE(measurement->take_result());  // each answer is given once
    EXPECT_EQ(drawn_without_colour.load(), 0);

    // In the dark the reading stands with its illuminance, and is drawn without a colour.
    emu->set_source(emulator::source_by_name("dark"));
    measurement->start_point(9, driver->time_2());
    const auto dark = answer();
    ASSERT_TRUE(dark);
    EXPECT_FALSE(dark->second.failed());
    EXPECT_TRUE(std::isnan(dark->second.x) && std::isnan(dark->second.CCT));
    EXPECT_TRUE(eventually([&] { return drawn.load() == 2 && drawn_without_colour.load() == 1; }))
        << drawn.load() << " " << drawn_without_colour.load();
    emu->set_source(lab.source());
    const CurrentSpectrum dark_spectrum = measurement->current();

    // The device stops answering: the reading fails and the last spectrum stays.
    emulator::Faults f;
    f.drop_after = 0;
    emu->set_faults(f);
    measurement->start_point(8, driver->time_2());
    const auto failed = answer();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->first, 8);
    EXPECT_TRUE(failed->second.failed());
    EXPECT_EQ(measurement->current().values, dark_spectrum.values);
    EXPECT_EQ(drawn.load(), 2);
}

// A point meter whose first reading hangs until released; every reading is a flat spectrum at
// the level of its call (1, 2, 3, ...), so a spectrum tells which reading it came from.
class HeldFirstReading : public DriverPointMeasurement {
public:
    using DriverPointMeasurement::DriverPointMeasurement;
    ~HeldFirstReading() override { release(); }
    void release() {
        if (!released_.exchange(true)) gate_.set_value();
    }
    std::atomic<int> calls{0};
    std::atomic<bool> first_returned{false};

protected:
    std::vector<double> read_spectrum(int, int) override {
        const int k = ++calls;
        if (k == 1) {
            opened_.wait();
            first_returned = true;
        }
        return std::vector<double>(500, double(k));
    }

private:
    std::promise<void> gate_;
    std::shared_future<void> opened_ = gate_.get_future().share();
    std::atomic<bool> released_{false};
};

TEST_F(PointMeasurementRig, AReadingThatAnswersAfterTheRunMovedOnIsDropped) {
    HeldFirstReading meter(*driver);
    auto wait_for = [](auto done) {
        for (const auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(2ms))
            if (done()) return true;
        return false;
    };
    meter.start_point(1, 1000);
    ASSERT_TRUE(wait_for([&] { return meter.calls.load() == 1; }));
    // The run gives up on reading 1 and measures the next point.
    meter.start_point(2, 1000);
    std::optional<std::pair<long, PointResult>> second;
    ASSERT_TRUE(wait_for([&] { return bool(second = meter.take_result()); }));
    EXPECT_EQ(second->first, 2);

    // Reading 1 comes back now: neither its answer nor its spectrum is kept. (Reading 2 counts as
    // ended a moment after its answer is given.)
    ASSERT_TRUE(wait_for([&] { return meter.readings_ended() == 1; }));
    meter.release();
    ASSERT_TRUE(wait_for([&] { return meter.readings_ended() == 2; }));
    EXPECT_TRUE(meter.first_returned.load());
    EXPECT_FALSE(meter.take_result());
    const CurrentSpectrum s = meter.current();
    ASSERT_EQ(s.values.size(), 500u);
    EXPECT_EQ(s.values.front(), 2.0);  // the second point's own spectrum

    meter.start_point(3, 1000);
    std::optional<std::pair<long, PointResult>> third;
    ASSERT_TRUE(wait_for([&] { return bool(third = meter.take_result()); }));
    EXPECT_EQ(third->first, 3);
    EXPECT_EQ(meter.current().values.front(), 3.0);
}

}  // namespace
}  // namespace q58::sequencer
