// The head calibration: its choices and crossings as functions, then whole runs on the virtual
// lab's simulated head (true travel 536°/226° while its GDTF file says 540°/228°).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "head_calibration_fixture.hpp"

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
    c.rig.lab.adapter().clear_frames();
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
    const auto centre = c.rig.lab.spot_centre();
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
    const auto frames = c.rig.lab.adapter().frames();
    ASSERT_GT(frames.size(), 10u);
    const auto& map = c.rig.glowa->map;
    for (const auto& fr : frames) {
        ASSERT_EQ(fr.slots.size(), 513u);
        ASSERT_EQ(fr.slots[0], 0);
        for (int slot = 1; slot <= 512; ++slot) {
            if (slot == map.nr_pan1 || slot == map.nr_pan2 || slot == map.nr_tilt1 || slot == map.nr_tilt2) continue;
            ASSERT_EQ(fr.slots[static_cast<std::size_t>(slot)], before[static_cast<std::size_t>(slot)]) << slot;
        }
    }
}

}  // namespace
}  // namespace q58::sequencer
