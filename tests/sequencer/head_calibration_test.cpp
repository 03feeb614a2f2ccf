// The head calibration: its choices and crossings as functions, then whole runs on the virtual
// lab's simulated head (true travel 536°/226° while its GDTF file says 540°/228°).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "emulator.hpp"
#include "emulator_server.hpp"
#include "head_calibration_fixture.hpp"
#include "sequencer/point_measurement.hpp"
#include "tests/device/device_test_support.hpp"

namespace q58::sequencer {
namespace {

using namespace std::chrono_literals;

TEST(HeadCalibrationChoices, AveragingIsTheFirstCountWithin1PercentOfThe300Mean) {
    struct Case {
        const char* name;
        std::function<double(int)> y;
        int expected;
    };
    const Case cases[] = {
        {"first already within", [](int) { return 100.0; }, 1},
        // Exactly 1 % does not qualify: the next count is tried.
        {"exactly 1 % off", [](int n) { return n == 1 ? 99.0 : 100.0; }, 2},
        {"settles at 8", [](int n) { return n < 8 ? 90.0 : 100.5; }, 8},
        {"no light", [](int) { return 0.0; }, 50},
    };
    for (const auto& c : cases) EXPECT_EQ(choose_averaging(c.y), c.expected) << c.name;
}

TEST(HeadCalibrationChoices, SettleTimeIsTheShortestThatQualifies) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> mean, max;
        double expected;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, {2, 3, 4, 5}, 0.0625},
        {{5, 9, 9, 9}, {24.9, 1, 1, 1}, 0.5},   // a mean difference of exactly 5 % passes
        {{1, 9, 9, 9}, {25, 1, 1, 1}, 1},       // a largest difference of exactly 25 % fails
        {{1, 9, 1, 9}, {1, 1, 1, 1}, 0.125},    // 0.25 s fails, 0.125 s passes: 0.125 s
        {{nan, nan, nan, nan}, {nan, nan, nan, nan}, 1},  // a zero baseline
    };
    for (const auto& c : cases) EXPECT_EQ(choose_settle_time(c.mean, c.max), c.expected);
    EXPECT_DOUBLE_EQ(settle_angle_step(7), 0.14);
    EXPECT_DOUBLE_EQ(settle_angle_step(1), 0.02);
    EXPECT_DOUBLE_EQ(settle_angle_step(25), 0.5);
    EXPECT_DOUBLE_EQ(settle_angle_step(0), 0.5);  // never a step of 0
}

TEST(HeadCalibrationChoices, CrossingsLieBetweenTheTwoReadingsWhicheverWayTheyRun) {
    struct Case {
        const char* name;
        double prev_angle, prev, angle, current, threshold, expected;
    };
    const Case cases[] = {
        {"angle falls, reading falls", -1.0, 30, -1.5, 10, 20, -1.25},
        {"angle rises, reading falls", 1.0, 30, 1.5, 10, 20, 1.25},
        {"angle rises, reading rises", 1.0, 10, 1.5, 30, 25, 1.375},
        {"flip scan, 1° steps", 10, 80, 11, 40, 50, 10.75},
        {"zero slope", 2.0, 20, 2.5, 20, 20, 2.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(crossing_angle(c.prev_angle, c.prev, c.angle, c.current, c.threshold), c.expected) << c.name;
}

// ---- runs on the virtual lab ----

std::vector<std::string> read_lines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::size_t fields(const std::string& line) {
    std::istringstream in(line);
    std::size_t n = 0;
    for (std::string f; in >> f;) ++n;
    return n;
}

TEST(HeadCalibrationOnTheLab, WithCentreAndSpeedStoresTheTrueTravelsAndCentresTheSpot) {
    test::CalibrationRig c;
    ASSERT_TRUE(c.rig.connect());
    // The operator has aimed the head at the detector by eye, a little off.
    c.aim(-179.0, -90.5);
    ASSERT_TRUE(c.rig.sync());
    c.rig.advance(2s);
    c.rig.lab->adapter().clear_frames();
    const auto before = c.rig.glowa->frame.copy();

    c.start("With Centr and Speed");
    ASSERT_TRUE(c.f.kalibracja_dmx);
    ASSERT_TRUE(c.run_until()) << "stuck in state " << c.f.zmiana_stanu;
    EXPECT_EQ(c.f.zmiana_stanu, 0);
    ASSERT_EQ(c.view.finished, 1) << test::tail(c.view.text, 40);
    EXPECT_TRUE(c.view.has_text("10. CONFIRM ESTIMATED SPOT CENTRE"));

    // One record, with the true travels.
    const auto& records = c.rig.glowa->db.get_all();
    ASSERT_EQ(records.size(), 1u);
    const auto v = calibrated_values(records[0]);
    EXPECT_EQ(records[0]["fixture_name"], "MH 5");
    EXPECT_NEAR(v.pan_range, 536.0, 5.36);
    EXPECT_NEAR(v.tilt_range, 226.0, 2.26);
    EXPECT_DOUBLE_EQ(c.f.calibrated_PAN, v.pan_range);
    EXPECT_DOUBLE_EQ(c.f.calibrated_TILT, v.tilt_range);
    // τ = 0.12 s: even the shortest wait (two ticks, then a 20 ms exposure) leaves a lag of
    // 0.5° · e^(-0.1/0.12) ≈ 0.2°, a few per cent on the beam's flank: 0.0625 s qualifies.
    EXPECT_DOUBLE_EQ(c.f.step_t, 0.0625);
    EXPECT_DOUBLE_EQ(v.step_t, 0.0625);
    EXPECT_DOUBLE_EQ(c.f.step_t_cal, 0.0625);

    // The start bytes stand at the true spot centre.
    const auto centre = c.rig.lab->spot_centre();
    const double pan_deg = (c.rig.positioner->start_poziom() - centre.pan) * 536.0 / 65536;
    const double tilt_deg = (c.rig.positioner->start_pion() - centre.tilt) * 226.0 / 65536;
    EXPECT_NEAR(pan_deg, 0, 0.2);
    EXPECT_NEAR(tilt_deg, 0, 0.2);
    // ... and the head with them.
    EXPECT_EQ(c.rig.frame_pan(), c.rig.positioner->start_poziom());
    EXPECT_EQ(c.rig.frame_tilt(), c.rig.positioner->start_pion());

    // The spot-centre points, in the results folder.
    const auto lines = read_lines(c.rig.dir / "results" / "srodek_plamy.txt");
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& l : lines) EXPECT_GE(fields(l), 21u);
    EXPECT_EQ(lines[0].substr(0, 24), "0.000000000000000000e+00");

    // The rows begin with the distance.
    const auto& rows = c.rc->csv_kalibracja;
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::vector<std::string>{"Odległość pomiarowa"});
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2.5", "m"}));
    EXPECT_EQ(c.cal->csv_kal_szybkosci[1], std::vector<std::string>{"KALIBRACJA SZYBKOSCI POMIARU"});

    // The panel was unlocked once by the end (not by a stop).
    EXPECT_EQ(std::count(c.host.log.begin(), c.host.log.end(), std::string("unlock")), 0);

    // On the line: whole frames with start code 0, and only the PAN and TILT slots moved.
    const auto frames = c.rig.lab->adapter().frames();
    ASSERT_GT(frames.size(), 10u);
    const auto& map = c.rig.glowa->map;
    for (const auto& fr : frames) {
        ASSERT_EQ(fr.slot_bytes.size(), 513u);
        ASSERT_EQ(fr.slot_bytes[0], 0);
        for (int slot = 1; slot <= 512; ++slot) {
            if (slot == map.nr_pan1 || slot == map.nr_pan2 || slot == map.nr_tilt1 || slot == map.nr_tilt2) continue;
            ASSERT_EQ(fr.slot_bytes[static_cast<std::size_t>(slot)], before[static_cast<std::size_t>(slot)]) << slot;
        }
    }
}

// ---- the same head without the line: the head takes the frame at the virtual moment ----

virtual_lab::HeadLabOptions lab_at(double detector_pan, double detector_tilt) {
    virtual_lab::HeadLabOptions o;
    o.detector_pan_deg = detector_pan;
    o.detector_tilt_deg = detector_tilt;
    return o;
}

TEST(HeadCalibrationRuns, EqualMaximaTakeTheEarliestReading) {
    // A beam of 1° readings that are all equal around the aim: the coarse list runs 0°, -1°,
    // -2°, ..., +1°, ... and the fine lists ascend, so the centres are the aim, then -2.0°.
    test::CalibrationRig c(false);
    c.rig.spectrometer->script = [&] {
        const double a = (c.rig.frame_pan() - c.start_pan) * 540.0 / 65536;
        return std::abs(a) < 2.5 ? 100.0 : 0.0;
    };
    c.aim(-180, -90);
    c.start_pan = c.rig.frame_pan();
    c.start("Only Pan and Tilt");
    ASSERT_TRUE(c.run_until(10.1));
    EXPECT_EQ(c.rig.positioner->start_poziom(), c.start_pan);
    EXPECT_TRUE(c.view.has_text("3. The primary spot center was set in the horizontal direction :0 deegre"));
    ASSERT_TRUE(c.run_until(10.2));
    EXPECT_EQ(c.rig.positioner->start_poziom(), c.start_pan + std::lround(-2.0 * 65536 / 540));
    EXPECT_TRUE(c.view.has_text("4. Set the spot center in horizontal :-2.0 degree "));
    EXPECT_TRUE(c.view.has_text("4. Angle:-1.8 degree /// Measured Value: 100.0 lx"));
}

TEST(HeadCalibrationRuns, ALateAnswerIsDroppedAndEndlessFailuresStopTheRun) {
    test::CalibrationRig c(false, lab_at(-180, -90));
    c.aim(-181.3, -89.3);
    ASSERT_TRUE(c.rig.connect());
    // The first reading times out; its answer comes in while the second one is under way.
    c.rig.spectrometer->never_answer = 1;
    c.rig.spectrometer->answer_late = true;
    c.rig.spectrometer->late_after = 10100ms;
    c.rig.spectrometer->late_value = 999;
    c.start("Only Center");
    ASSERT_TRUE(c.run_until(23));
    EXPECT_EQ(c.rig.spectrometer->cancels, 1);
    const std::string emax = "9. Measured Emax Value: ";
    const auto line = std::find_if(c.view.text.begin(), c.view.text.end(),
                                   [&](const std::string& l) { return l.rfind(emax, 0) == 0; });
    ASSERT_NE(line, c.view.text.end());
    EXPECT_NEAR(std::stod(line->substr(emax.size())), 160.0, 0.5);

    // From now on every reading fails: a few restarts, then the run stops and says why.
    c.rig.spectrometer->fail_next = 1000;
    ASSERT_TRUE(c.run_until());
    EXPECT_FALSE(c.f.kalibracja_dmx);
    EXPECT_EQ(c.rig.spectrometer->fail_next, 1000 - (kMaxMeasurementRetries + 1));
    EXPECT_TRUE(c.view.has_text("CALIBRATION STOPPED: No valid reading from the spectrometer after 5 attempts."));
    EXPECT_EQ(std::count(c.host.log.begin(), c.host.log.end(), std::string("unlock")), 1);
    EXPECT_EQ(c.view.finished, 0);
}

TEST(HeadCalibrationRuns, RefusalsStopTheRunWithAMessage) {
    struct Case {
        const char* name;
        virtual_lab::HeadLabOptions lab;
        double pan, tilt;        // the operator's aim
        double gdtf_pan = 540;   // travel the file gives
        const char* mode;
        const char* message;
    };
    const Case cases[] = {
        {"no travel in the file", lab_at(-180, -90), -180, -90, -1, "Only Center",
         "CALIBRATION STOPPED: the GDTF file gives no PAN or TILT travel."},
        // With the detector near TILT 0, TILT cannot turn by nearly 180°.
        {"flip out of travel", lab_at(-180, 0), -181.3, 0.7, 540, "Only Pan and Tilt",
         "CALIBRATION STOPPED: the TILT turn to the other side lies outside the TILT travel."},
        // With PAN near the end of its travel, no full turn fits.
        {"full turn out of travel", lab_at(0, -90), -1.3, -89.3, 540, "Only Pan and Tilt",
         "CALIBRATION STOPPED: the turn of nearly 360° lies outside the PAN travel."},
    };
    for (const auto& k : cases) {
        test::CalibrationRig c(false, k.lab);
        c.rig.glowa->map.zakres_Pan = k.gdtf_pan;
        c.aim(k.pan, k.tilt);
        ASSERT_TRUE(c.rig.connect());
        c.start(k.mode);
        ASSERT_TRUE(c.run_until()) << k.name;
        EXPECT_TRUE(c.view.has_text(k.message)) << k.name << "\n" << test::tail(c.view.text, 5);
        EXPECT_EQ(std::count(c.host.log.begin(), c.host.log.end(), std::string("unlock")), 1) << k.name;
        EXPECT_TRUE(c.rig.glowa->db.get_all().empty()) << k.name;
    }
}

TEST(HeadCalibrationRuns, ScansEndAtTheTravelLimitAndAStopPutsTheSettleTimeBack) {
    // The beam lies 2° inside the PAN travel's lower end: the coarse scan meets the end after
    // two steps and goes on with the other side instead of stepping on unmeasured.
    test::CalibrationRig c(false, lab_at(-264.66, -90));
    c.aim(-265.96, -89.3);  // PAN value 250: two 1° steps to the end
    ASSERT_TRUE(c.rig.connect());
    c.f.step_t = 0.25;  // left by an earlier search
    c.start("With Speed");
    ASSERT_TRUE(c.run_until(10.1));
    EXPECT_TRUE(c.view.text_starts("3. Angle: -2 deegree"));
    EXPECT_FALSE(c.view.text_starts("3. Angle: -3 deegree"));
    EXPECT_TRUE(c.view.text_starts("3. Angle: 1 degree"));
    // Into the settle-time runs, then stopped: the settle time in force before comes back.
    ASSERT_TRUE(c.run_until(10.5));
    ASSERT_TRUE(c.run_until(10.5111));
    EXPECT_DOUBLE_EQ(c.f.step_t, 1);
    c.rc->do_kalibracja_dmx();
    EXPECT_FALSE(c.f.kalibracja_dmx);
    EXPECT_DOUBLE_EQ(c.f.step_t, 0.25);
}

TEST(HeadCalibrationRuns, TheSettleTimeFollowsTheHeadsTimeConstant) {
    // The faster runs lag the 1 s one by the head's settle: a slower head keeps a longer time.
    const std::pair<double, double> cases[] = {{0.12, 0.0625}, {0.4, 0.125}, {1.5, 0.5}};
    for (const auto& [tau, expected] : cases) {
        auto lab = lab_at(-180, -90);
        lab.head.settle_tau_s = tau;
        test::CalibrationRig c(false, lab);
        c.aim(-181.3, -89.3);
        ASSERT_TRUE(c.rig.connect());
        c.rig.advance(10s);
        c.start("With Speed");
        ASSERT_TRUE(c.run_until(11)) << tau;
        EXPECT_DOUBLE_EQ(c.f.step_t, expected) << tau;
    }
}

TEST(HeadCalibrationRuns, AveragingComesFromTheStabilityCheckOrTheOperator) {
    struct Case {
        const char* name;
        int stability;
        bool custom;
        bool dark;  // no light reaches the detector
        int expected;
        int exposures;  // taken by the check
    };
    const Case cases[] = {
        {"operator's value wins over the check", 1, true, false, 4, 0},
        {"neither: one spectrum", 0, false, false, 1, 0},
        {"steady light: one spectrum", 1, false, false, 1, 311},
        {"no light: the fall-back", 1, false, true, 50, 311},
    };
    for (const auto& k : cases) {
        test::CalibrationRig c(false);
        c.f.czy_stability_dmx = k.stability;
        c.f.czy_custom_average_dmx = k.custom;
        c.f.N_do_usredniana_custom = 4;
        if (k.dark) c.rig.spectrometer->script = [] { return 0.0; };
        c.aim(-181.3, -89.3);
        ASSERT_TRUE(c.rig.connect());
        c.rig.advance(3s);  // settled
        c.start("Only Center");
        ASSERT_TRUE(c.run_until(10)) << k.name;
        EXPECT_EQ(c.f.N_do_usredniana, k.expected) << k.name;
        EXPECT_EQ(c.rig.spectrometer->averaging, k.expected) << k.name;
        EXPECT_EQ(c.rig.spectrometer->exposures_taken, k.exposures) << k.name;
        EXPECT_EQ(c.view.spectra, k.exposures) << k.name;  // each drawn on the main chart
    }
}

// The program's point measurement over the real driver, against the spectrometer emulator whose
// light is the lab head's beam at the detector (with the emulator program's noise). The lab turns
// the head on virtual time while the emulated exposures take real time: an answer the worker
// still owes is waited for in real time.
class EmulatedHeadMeter : public LidSpectrometer {
public:
    explicit EmulatedHeadMeter(const virtual_lab::HeadLab& lab)
        : emu_(std::make_shared<emulator::SpectrometerEmulator>(emulator::EmulatorOptions{.exposure_scale = 0})),
          server_(emu_) {
        device::test::copy_installation_calibration(dir_.path());
        auto o = device::test::test_options(dir_.path(), std::make_shared<device::test::ManualClock>(),
                                            std::make_shared<device::test::FakePorts>(), server_.port());
        o.tcp_timeout = 2.0;
        driver_ = std::make_unique<device::spectrometr_new>(o);
        driver_->connect();
        emu_->set_noise(2.0);
        emu_->set_source(lab.source());
        inner_ = std::make_unique<DriverPointMeasurement>(*driver_);
    }
    ~EmulatedHeadMeter() override {
        inner_.reset();
        driver_.reset();
        server_.stop();
    }

    bool connected() override { return inner_->connected(); }
    int time_2() override { return inner_->time_2(); }
    void set_averaging(int n) override { inner_->set_averaging(n); }
    void start_point(long id, int last_time_us) override {
        owed_ = true;
        inner_->start_point(id, last_time_us);
    }
    std::optional<std::pair<long, PointResult>> take_result() override {
        for (const auto until = std::chrono::steady_clock::now() + 60s;
             owed_ && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(1ms))
            if (auto a = inner_->take_result()) {
                owed_ = false;
                return a;
            }
        return inner_->take_result();
    }
    void cancel_wait() override { inner_->cancel_wait(); }
    PointResult measure_blocking(int last_time_us) override { return inner_->measure_blocking(last_time_us); }
    CurrentSpectrum current() override { return inner_->current(); }
    FlickerShot flicker_auto() override { return inner_->flicker_auto(); }
    FlickerShot flicker_fixed(int time_us, bool set_time) override { return inner_->flicker_fixed(time_us, set_time); }
    double y_of_spectrum(const std::vector<double>& values) override { return inner_->y_of_spectrum(values); }

private:
    q58::test::TempDir dir_;
    std::shared_ptr<emulator::SpectrometerEmulator> emu_;
    emulator::TcpServer server_;
    std::unique_ptr<device::spectrometr_new> driver_;
    std::unique_ptr<DriverPointMeasurement> inner_;
    bool owed_ = false;
};

// A calibration started with the head aimed away from the detector reads the spectrometer's
// noise: the first reading fails the measurement's own light check and the run stops there,
// before any move, in every mode; aimed at the detector it goes on.
TEST(HeadCalibrationOnTheEmulator, AFirstReadingWithoutLightStopsTheRunBeforeAnyMove) {
    struct Case {
        const char* mode;
        double pan, tilt;  // the operator's aim; the detector lies at PAN -180°, TILT -90°
        bool lit;
    };
    const Case cases[] = {
        {"Only Center", -90, -30, false},
        {"Only Pan and Tilt", -90, -30, false},
        {"With Centr and Speed", 0, 0, false},
        {"Only Pan and Tilt", -180.5, -90.3, true},
    };
    for (const auto& k : cases) {
        const std::string name = std::string(k.mode) + (k.lit ? ", lit" : ", dark");
        test::CalibrationRig c(false, lab_at(-180, -90));
        EmulatedHeadMeter meter(*c.rig.lab);
        c.cal = std::make_unique<HeadCalibration>(c.f.refs(), *c.rc, c.view, *c.rig.glowa, *c.rig.positioner, meter,
                                                  *c.rig.run_clock);
        c.cal->spot_file_dir = [&c] { return c.rig.dir.path() / "results"; };
        c.aim(k.pan, k.tilt);
        ASSERT_TRUE(c.rig.connect()) << name;
        c.rig.advance(3s);  // settled
        const int pan = c.rig.frame_pan(), tilt = c.rig.frame_tilt();
        c.start(k.mode);
        if (k.lit) {
            EXPECT_TRUE(c.run_until(10.02, 2000)) << name << "\n" << test::tail(c.view.text, 5);
            continue;
        }
        ASSERT_TRUE(c.run_until(-1, 2000)) << name << "\n" << test::tail(c.view.text, 5);
        EXPECT_TRUE(c.view.has_text("CALIBRATION STOPPED: No light at the detector: aim the head at the detector first."))
            << name << "\n" << test::tail(c.view.text, 5);
        ASSERT_FALSE(c.view.status.empty());
        EXPECT_EQ(c.view.status.back().first,
                  "Calibration stopped: No light at the detector: aim the head at the detector first.")
            << name;
        EXPECT_EQ(c.rig.frame_pan(), pan) << name << ": the head stays where it was aimed";
        EXPECT_EQ(c.rig.frame_tilt(), tilt) << name;
        EXPECT_TRUE(c.rig.glowa->db.get_all().empty()) << name;
    }
}

}  // namespace
}  // namespace q58::sequencer
