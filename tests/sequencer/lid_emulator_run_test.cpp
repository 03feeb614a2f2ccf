// A stop-and-measure LID run whose readings come from the program's own point measurement over
// the real spectrometer driver, against the spectrometer emulator whose light follows the
// goniometer of the virtual lab: the run's IES files, summary CSV and spectrum files describe the
// virtual luminaire, and each spectrum file holds the spectrum of its own direction, also where a
// reading answered after the run had measured its stop again. The run begins with the flicker
// analysis, on the emulator's steady light.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulator.hpp"
#include "emulator_server.hpp"
#include "foundations/formats/ies_file.hpp"
#include "foundations/storage/data_file.hpp"
#include "lid_test_support.hpp"
#include "sequencer/point_measurement.hpp"
#include "test_support.hpp"
#include "tests/device/device_test_support.hpp"

namespace q58::sequencer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program's point measurement whose next reading, once armed, waits at a gate after its
// device exchange until the gate opens, and then gives ten times the light it read: a spectrum
// of that reading tells itself apart from the point's own.
class GatedPointMeasurement : public DriverPointMeasurement {
public:
    static constexpr double kLateFactor = 10;
    using DriverPointMeasurement::DriverPointMeasurement;
    ~GatedPointMeasurement() override {
        open();
        while (inside_.load() > 0) std::this_thread::sleep_for(1ms);
    }
    void hold_next() { hold_next_ = true; }
    // The armed reading has reached the gate (so no later reading can take the hold).
    bool at_gate() const { return at_gate_; }
    void open() {
        if (!opened_.exchange(true)) gate_.set_value();
    }

protected:
    std::vector<double> read_spectrum(int last_time_us, int averaging) override {
        ++inside_;
        std::vector<double> values = DriverPointMeasurement::read_spectrum(last_time_us, averaging);
        if (hold_next_.exchange(false)) {
            at_gate_ = true;
            gate_open_.wait();
            for (double& v : values) v *= kLateFactor;
        }
        --inside_;
        return values;
    }

private:
    std::atomic<bool> hold_next_{false};
    std::atomic<bool> at_gate_{false};
    std::promise<void> gate_;
    std::shared_future<void> gate_open_ = gate_.get_future().share();
    std::atomic<bool> opened_{false};
    std::atomic<int> inside_{0};
};

// The point measurement as the run polls it, but an answer the worker still owes is waited for
// in real time: the lab's goniometer runs on virtual time, the emulated exposures on real time.
// A reading held at the gate is not waited for, so the run gives it up; the reading the run
// starts next ends first, and the held one is let go and answers late before the run takes the
// next one's answer.
class AwaitedPointMeasurement : public LidSpectrometer {
public:
    explicit AwaitedPointMeasurement(GatedPointMeasurement& inner) : inner_(inner) {}
    void hold_next_point() { hold_next_point_ = true; }
    long held_id() const { return held_id_; }
    bool late_answered() const { return late_answered_; }

    bool connected() override { return inner_.connected(); }
    int time_2() override { return inner_.time_2(); }
    void set_averaging(int n) override { inner_.set_averaging(n); }
    void start_point(long id, int last_time_us) override {
        owed_ = true;
        last_id_ = id;
        ended_before_ = inner_.readings_ended();
        if (hold_next_point_) {
            hold_next_point_ = false;
            held_id_ = id;
            inner_.hold_next();
        }
        inner_.start_point(id, last_time_us);
    }
    std::optional<std::pair<long, PointResult>> take_result() override {
        if (held_id_ != 0 && last_id_ == held_id_) {
            // The held reading is at its gate before the run gives it up and starts the next,
            // however late its worker thread got going.
            ended_within([&] { return inner_.at_gate(); });
            return inner_.take_result();
        }
        if (held_id_ != 0 && !late_answered_) {
            if (!ended_within([&] { return inner_.readings_ended() > ended_before_; })) return std::nullopt;
            inner_.open();
            if (!ended_within([&] { return inner_.readings_ended() > ended_before_ + 1; })) return std::nullopt;
            late_answered_ = true;
        }
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (true) {
            if (auto a = inner_.take_result()) {
                owed_ = false;
                return a;
            }
            if (!owed_ || std::chrono::steady_clock::now() > until) return std::nullopt;
            std::this_thread::sleep_for(1ms);
        }
    }
    void cancel_wait() override { inner_.cancel_wait(); }
    PointResult measure_blocking(int last_time_us) override { return inner_.measure_blocking(last_time_us); }
    CurrentSpectrum current() override { return inner_.current(); }
    FlickerShot flicker_auto() override { return inner_.flicker_auto(); }
    FlickerShot flicker_fixed(int time_us, bool set_time) override { return inner_.flicker_fixed(time_us, set_time); }
    double y_of_spectrum(const std::vector<double>& values) override { return inner_.y_of_spectrum(values); }

private:
    static bool ended_within(const std::function<bool()>& ended) {
        for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(1ms))
            if (ended()) return true;
        return false;
    }

    GatedPointMeasurement& inner_;
    bool owed_ = false;
    bool hold_next_point_ = false;
    long last_id_ = 0, held_id_ = 0;
    long ended_before_ = 0;
    bool late_answered_ = false;
};

struct EmulatedLidRig {
    test::LidRig rig;
    q58::test::TempDir dir;
    std::shared_ptr<emulator::SpectrometerEmulator> emu;
    emulator::TcpServer server;
    std::unique_ptr<device::spectrometr_new> driver;
    std::unique_ptr<GatedPointMeasurement> measurement;
    std::unique_ptr<AwaitedPointMeasurement> meter;

    // `options.exposure_scale` 0: the emulator's exposures are ready at once, and the driver's
    // waits for them pass on a manual clock.
    explicit EmulatedLidRig(emulator::EmulatorOptions options = {})
        : emu(std::make_shared<emulator::SpectrometerEmulator>(options)), server(emu) {
        rig.lab.set_luminaire(virtual_lab::luminaire_by_name("gauss30"));
        device::test::copy_installation_calibration(dir.path());
        auto o = device::test::test_options(dir.path(), std::make_shared<device::test::ManualClock>(),
                                            std::make_shared<device::test::FakePorts>(), server.port());
        if (options.exposure_scale > 0) o.clock = nullptr;  // the emulator's exposures take their real time
        o.tcp_timeout = 2.0;
        driver = std::make_unique<device::spectrometr_new>(o);
        driver->connect();
        emu->set_noise(0.0);
        emu->set_source(rig.lab.source());
        measurement = std::make_unique<GatedPointMeasurement>(*driver);
        meter = std::make_unique<AwaitedPointMeasurement>(*measurement);
        // The run as the panel starts it, with the real point measurement in the fake's place.
        rig.run = std::make_unique<LidRun>(
            SharedRunState{rig.zmiana_stanu, rig.N_do_usredniana, [] { return true; }}, rig.settings, rig.view,
            *meter, rig.clock);
        rig.run->wall_clock = test::lid_run_wall_time;
    }
    ~EmulatedLidRig() {
        rig.run.reset();
        meter.reset();
        measurement.reset();
        driver.reset();
        server.stop();
    }
};

constexpr double kLabDistance = 5.66;  // m

// Checks that each spectrum file of a run holds the spectrum of its own direction: its Y is the
// illuminance the luminaire gives there, I / R² lx, within 1 % (and 0.2 % of the peak's in the
// dark); gives the names of the files checked (γ below 89.5°).
std::vector<std::string> expect_spectra_follow_the_beam(const fs::path& spectra,
                                                        const virtual_lab::Luminaire& luminaire) {
    std::vector<std::string> checked;
    EXPECT_TRUE(fs::is_directory(spectra)) << spectra;
    if (!fs::is_directory(spectra)) return checked;
    for (const auto& e : fs::directory_iterator(spectra)) {
        const std::string name = e.path().filename().string();  // "C<c>_y_<γ>.sepctr"
        const auto y_at = name.find("_y_");
        EXPECT_NE(y_at, std::string::npos) << name;
        if (y_at == std::string::npos) continue;
        const double c = std::stod(name.substr(1, y_at - 1));
        const double gamma = std::stod(name.substr(y_at + 3, name.size() - y_at - 3 - 7));
        if (std::fabs(gamma) >= 89.5) continue;
        const auto file = foundations::load_file(e.path());
        EXPECT_EQ(file.values.as_list().size(), 500u) << name;
        std::vector<double> values;
        for (const auto& v : file.values.as_list()) values.push_back(v.as_number());
        const double y = evaluate_spectrum(values).Y;
        const double expected = luminaire.intensity(c, std::fabs(gamma)) / (kLabDistance * kLabDistance);
        const double floor = 0.002 * luminaire.intensity(0, 0) / (kLabDistance * kLabDistance);
        EXPECT_NEAR(y, expected, 0.01 * expected + floor) << name;
        checked.push_back(name);
    }
    return checked;
}

TEST(LidEmulatorRun, AStopAndMeasureRunThroughTheRealPointMeasurementDescribesTheLuminaire) {
    EmulatedLidRig r;
    ASSERT_TRUE(r.driver->czy_connected());
    // A bright spot (40 000 cd, 1249 lx at the detector): the 300 exposures of the flicker
    // analysis take a tenth of a second each.
    const virtual_lab::Luminaire luminaire = virtual_lab::luminaire_by_name("gauss30", 40000);
    r.rig.lab.set_luminaire(luminaire);

    r.rig.settings.czy_mesure_LID_online = false;
    r.rig.settings.step_y_LID = 15;
    r.rig.settings.step_C_LID = 90;
    r.rig.settings.from_C_LID = 360;
    r.rig.view.input.scenario = 1;
    r.rig.view.input.fixture.name = "Spot";
    r.rig.view.input.flicker = true;  // the flicker analysis first, on the emulator's steady light
    r.rig.open_window();
    r.rig.run->do_measure_bryla();
    for (int tick = 0; tick < 400000 && r.rig.run->running(); ++tick) {
        if (r.rig.zmiana_stanu == 3.54 && !r.rig.view.c_direction_dialogs.empty()) r.rig.run->c_direction_answer(true);
        r.rig.tick();
    }
    ASSERT_FALSE(r.rig.run->running()) << "state " << r.rig.zmiana_stanu << ", " << r.rig.view.last_log();
    // Steady light: one spectrum already agrees with the mean of 300, and the run averages 4.
    EXPECT_TRUE(r.rig.view.logged("End verification of light source stability: STEP 2- N to averaging:4"));
    EXPECT_EQ(r.rig.N_do_usredniana, 4);

    const fs::path folder = r.rig.results / "Tarvek" / "2025-03-07_LID" / "9_5_Spot";
    // The luminaire's intensities in cd: 40 000 cd on the axis, half of it 15° off.
    for (const char* f : {"002.Spot_IESNA_2002.ies", "003.Spot_IXYZ_IESNA_2002.ies"}) {
        SCOPED_TRACE(f);
        const auto ies = foundations::read_file(folder / f);
        ASSERT_TRUE(ies.ok);
        ASSERT_FALSE(ies.c_angles.empty());
        for (std::size_t p = 0; p < ies.c_angles.size(); ++p)
            for (std::size_t g = 0; g < ies.gamma_angles.size(); ++g) {
                const double gamma = ies.gamma_angles[g];
                const double expected = luminaire.intensity(ies.c_angles[p], gamma);
                // 1 % of the value, and 0.2 % of the peak in the dark beside the beam.
                EXPECT_NEAR(ies.candela[p][g], expected, 0.01 * expected + 0.002 * luminaire.intensity(0, 0))
                    << "C " << ies.c_angles[p] << " γ " << gamma;
            }
    }
    const auto colour = foundations::read_file(folder / "003.Spot_IXYZ_IESNA_2002.ies");
    ASSERT_FALSE(colour.x_rows.empty());
    // A black body of 3000 K: x/y of its chromaticity (0.4369, 0.4041).
    EXPECT_NEAR(std::stod(colour.x_rows[0][0]) / std::stod(colour.y_rows[0][0]), 0.4369 / 0.4041, 0.01);
    EXPECT_TRUE(fs::exists(folder / "001.summary_LID.csv"));

    // Each spectrum file holds the spectrum of its own direction: its level follows the beam.
    EXPECT_GT(expect_spectra_follow_the_beam(folder / "Spectral_distributions", luminaire).size(), 8u);
}

// The reading of one stop answers only after the run gave it up and measured the stop again,
// once the new reading has ended and before the run takes its answer: the late answer and its
// spectrum (ten times the light) are dropped, the stop's file holds the new reading's spectrum,
// and its intensity in the IES file is the new reading's.
TEST(LidEmulatorRun, AReadingAnsweringAfterTheRunMovedOnLeavesTheNextPointsFileItsOwnSpectrum) {
    emulator::EmulatorOptions fast;
    fast.exposure_scale = 0;
    EmulatedLidRig r(fast);
    ASSERT_TRUE(r.driver->czy_connected());
    const virtual_lab::Luminaire luminaire = virtual_lab::luminaire_by_name("gauss30");

    r.rig.settings.czy_mesure_LID_online = false;
    r.rig.settings.step_y_LID = 30;
    r.rig.settings.step_C_LID = 90;
    r.rig.view.input.fixture.name = "Spot";
    r.rig.open_window();
    r.rig.run->do_measure_bryla();
    bool armed = false;
    std::optional<double> held_gamma;
    for (int tick = 0; tick < 100000 && r.rig.run->running(); ++tick) {
        if (r.rig.zmiana_stanu == 3.54 && !r.rig.view.c_direction_dialogs.empty()) r.rig.run->c_direction_answer(true);
        // The first sweep's stop at γ 0, in the middle of the beam, is held: the one after the
        // stop at γ −30.
        if (!armed && r.rig.zmiana_stanu == 5.95 && r.rig.run->index_C == 0 && std::fabs(r.rig.run->y_st + 30) < 1) {
            r.meter->hold_next_point();
            armed = true;
        }
        r.rig.tick();
        if (armed && !held_gamma && r.rig.zmiana_stanu == 6.1) held_gamma = r.rig.run->y_st;
    }
    ASSERT_FALSE(r.rig.run->running()) << "state " << r.rig.zmiana_stanu << ", " << r.rig.view.last_log();
    ASSERT_TRUE(held_gamma);
    EXPECT_NEAR(*held_gamma, 0, 0.5);
    ASSERT_NE(r.meter->held_id(), 0);
    EXPECT_TRUE(r.meter->late_answered());

    const fs::path folder = r.rig.results / "Tarvek" / "2025-03-07_LID" / "9_5_Spot";
    const auto checked = expect_spectra_follow_the_beam(folder / "Spectral_distributions", luminaire);
    EXPECT_NE(std::find(checked.begin(), checked.end(), "C0_y_0.0.sepctr"), checked.end());
    // C 0, 90, 180, 270 at γ 0, 30, 60 (γ 0 stands in one of each sweep's two half-planes).
    EXPECT_GE(checked.size(), 10u);

    const auto ies = foundations::read_file(folder / "002.Spot_IESNA_2002.ies");
    ASSERT_TRUE(ies.ok);
    ASSERT_FALSE(ies.c_angles.empty());
    ASSERT_FALSE(ies.gamma_angles.empty());
    ASSERT_EQ(ies.gamma_angles.front(), 0.0);
    EXPECT_NEAR(ies.candela[0][0], 1000, 10);
}

// The flicker analysis on the emulator's light, from START to the choice of the averaging: a
// steady light needs no averaging and is raised to 4; a light whose every fourth exposure falls
// dark (a dimmer's off phase caught once in four) agrees with its mean over 299 spectra first
// when the mean takes whole periods, at 8; a lamp that keeps dimming never agrees, and 10 is
// taken.
TEST(LidEmulatorRun, TheFlickerAnalysisChoosesTheAveragingOfTheLight) {
    struct Case {
        const char* what;
        std::function<double(int kept)> level;  // of the k-th kept spectrum, from 0
        int n;
    } cases[] = {
        {"steady", nullptr, 4},
        // Means over the first N: 0.4, 0.7, 0.8, 0.76 for N 1, 2, 3, 5 against 0.8495 for all
        // 299; 0.85 for N 8.
        {"dark every fourth exposure", [](int k) { return k % 4 == 0 ? 0.4 : 1.0; }, 8},
        // 1 − 0.001·k: the mean of the first 250 lies 2.9 % above that of all 299.
        {"dimming", [](int k) { return 1.0 - 0.001 * k; }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emulator::EmulatorOptions fast;
        fast.exposure_scale = 0;  // ready at once: 305 exposures in a few seconds
        EmulatedLidRig r(fast);
        ASSERT_TRUE(r.driver->czy_connected());
        r.rig.view.input.flicker = true;
        r.rig.open_window();
        r.rig.run->do_measure_bryla();
        bool flickering = false;
        for (int tick = 0; tick < 20000 && r.rig.run->running() && r.rig.zmiana_stanu != 3.5; ++tick) {
            // The light starts to change with the first of the 299 kept spectra.
            if (r.rig.zmiana_stanu == 3.3 && !flickering && c.level) {
                const int first = r.emu->triggers() + 1;
                r.emu->set_flicker([first, level = c.level](int trigger) { return level(trigger - first); });
                flickering = true;
            }
            r.rig.tick();
        }
        ASSERT_EQ(r.rig.zmiana_stanu, 3.5) << r.rig.view.last_log();
        EXPECT_EQ(r.rig.N_do_usredniana, c.n);
        EXPECT_TRUE(r.rig.view.logged("End verification of light source stability: STEP 2- N to averaging:" +
                                      std::to_string(c.n)))
            << r.rig.view.last_log();
        EXPECT_EQ(r.rig.run->tablica_pomiarow_do_srednienia.size(), 299u);
        r.rig.run->do_measure_bryla();
        EXPECT_FALSE(r.rig.run->running());
    }
}

}  // namespace
}  // namespace q58::sequencer
