// The plan of a LID run as a record: its sweeps and stops for every γ step the panel accepts, the
// points entered against it and what it then holds measured or missing; and whole runs on the
// virtual lab for a table of γ steps in both modes and both plans, every planned angle of their
// IES files held against the lab's luminaire.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "lid_results_check.hpp"
#include "lid_test_support.hpp"

namespace q58::sequencer {
namespace {

namespace fs = std::filesystem;
using test::LidRig;

// ---- the record ----------------------------------------------------------------------------------

// For every γ step the panel accepts (1 to 30, in tenths): each sweep stops at the planned
// angles in its direction, never more than a step apart, the last at its end and never past it;
// every planned angle (each half-plane at 0, step, … and 90) is there once.
TEST(LidRunPlan, EveryStepThePanelAcceptsStopsAtTheGridAndEndsAtItsEnd) {
    for (int tenths = 10; tenths <= 300; ++tenths) {
        const double step = tenths / 10.0;
        SCOPED_TRACE(step);
        for (const bool full : {true, false}) {
            const LidPlan planes = plan_lid(1, 90, step, full ? 360 : 90);
            const LidRunPlan plan(planes, step);
            ASSERT_EQ(plan.sweeps().size(), 2u);
            const std::size_t per_plane = static_cast<std::size_t>(std::ceil(90 / step - 1e-9)) + 1;
            EXPECT_EQ(plan.angles().size(), full ? 2 * (2 * per_plane - 1) : 2 * per_plane);
            for (std::size_t i = 0; i < plan.sweeps().size(); ++i) {
                const LidSweep& s = plan.sweeps()[i];
                const double dir = i % 2 == 0 ? 1 : -1;  // each sweep the other way
                EXPECT_EQ(s.direction(), dir);
                EXPECT_EQ(s.start(), full ? -90 * dir : (dir > 0 ? 0 : 90));
                EXPECT_EQ(s.end(), full ? 90 * dir : (dir > 0 ? 90 : 0));
                for (std::size_t k = 1; k < s.stops.size(); ++k) {
                    const double d = (s.stops[k] - s.stops[k - 1]) * dir;
                    EXPECT_GT(d, 0);
                    EXPECT_LE(d, step + 1e-9);
                    // On the grid of the half-plane it lies in.
                    const double r = std::fmod(std::fabs(s.stops[k]), step);
                    EXPECT_TRUE(std::fabs(s.stops[k]) == 90 || r < 1e-9 || step - r < 1e-9) << s.stops[k];
                }
                for (double g : s.stops) EXPECT_LE(std::fabs(g), 90);
            }
        }
    }
    // Step 20 as the lab sees it: γ 0 measured, and 90 reached in a last, shorter step.
    const LidRunPlan plan(plan_lid(1, 180, 20, 360), 20);
    EXPECT_EQ(plan.sweeps()[0].stops, (std::vector<double>{-90, -80, -60, -40, -20, 0, 20, 40, 60, 80, 90}));
}

// A point entered at its planned stop measures it when it was read within 0.1° of it, in the
// plane planned; a stop given up is missing with its reason; what was never reached is pending.
// Live: an angle between kept samples no further apart than the bound is covered.
TEST(LidRunPlan, PointsAreEnteredAgainstThePlan) {
    LidRunPlan plan(plan_lid(1, 90, 30, 90), 30);  // half-planes C 0 (0..90) and C 90 (90..0)
    ASSERT_EQ(plan.angles().size(), 8u);
    auto point = [](std::size_t sweep, double planned, double gamma, double c, LidVerdict v) {
        LidPointEntry e;
        e.sweep = sweep;
        e.planned = planned;
        e.gamma = gamma;
        e.c = c;
        e.Y = 1;
        e.verdict = v;
        return e;
    };
    plan.enter(point(0, 0, 0.02, 0, LidVerdict::at_plan));
    plan.enter(point(0, 30, 29.7, 0, LidVerdict::at_plan));     // 0.3° short: not measured
    plan.enter(point(0, 30, 27.0, 0, LidVerdict::off_grid));    // where the arm stood
    plan.enter(point(0, 60, 60.05, 0.5, LidVerdict::at_plan));  // C off its plane
    EXPECT_TRUE(plan.measured(0, 0));
    EXPECT_FALSE(plan.measured(0, 30));
    EXPECT_FALSE(plan.measured(0, 60));
    plan.enter(point(0, 30, 29.95, 0.01, LidVerdict::at_plan));
    EXPECT_TRUE(plan.measured(0, 30));
    plan.give_up(0, 60, "no reading after 5 attempts");
    EXPECT_FALSE(plan.complete());
    const auto missing = plan.missing("not measured: the run ended first");
    ASSERT_EQ(missing.size(), 6u);
    EXPECT_EQ(missing[0].c, 0);
    EXPECT_EQ(missing[0].gamma, 60);
    EXPECT_EQ(missing[0].why, "no reading after 5 attempts");
    EXPECT_EQ(missing[1].gamma, 90);
    EXPECT_EQ(missing[1].why, "not measured: the run ended first");
    EXPECT_EQ(missing[2].c, 90);
    EXPECT_EQ(missing_angles_text(missing),
              "6 planned angle(s) not measured: C 0.0 γ 60.0, C 0.0 γ 90.0, C 90.0 γ 90.0, C 90.0 γ 60.0, C 90.0 γ "
              "30.0, C 90.0 γ 0.0.");

    // Live: samples every 0.7° from 90 down to 31, none again until 0.2.
    for (double g = 90; g > 31; g -= 0.7) plan.enter(point(1, 0, g, 90, LidVerdict::sample));
    plan.enter(point(1, 0, 0.2, 90, LidVerdict::sample));
    plan.cover(1, 1.05);
    EXPECT_TRUE(plan.measured(1, 90));
    EXPECT_TRUE(plan.measured(1, 60));
    EXPECT_FALSE(plan.measured(1, 30));
    EXPECT_FALSE(plan.measured(1, 0));  // 0.2° from it, and nothing beyond
    const auto live_missing = plan.missing("");
    ASSERT_EQ(live_missing.size(), 4u);  // C 0 γ 60 and 90 as before, C 90 γ 30 and 0
    EXPECT_EQ(live_missing[2].gamma, 30);
    EXPECT_EQ(live_missing[2].why, "no sample within 1.05° (the nearest at γ 0.2° and 31.2°)");
    EXPECT_EQ(live_missing[3].why, "no sample beyond it");
}

// ---- whole runs on the virtual lab ---------------------------------------------------------------

struct TableCase {
    double step;
    bool live;
    bool full;
};

std::string name_of(const TableCase& c) {
    std::string step = foundations::repr(c.step);
    for (char& ch : step)
        if (ch == '.') ch = '_';
    return "step_" + step + (c.live ? "_live" : "_stop_and_measure") + (c.full ? "_full_sweeps" : "_half_planes");
}

class LidPlanTable : public ::testing::TestWithParam<TableCase> {};

// Full sweeps at C 0 / 180 and 90 / 270 (one rising, one falling), or half-planes C 0 (rising)
// and C 90 (falling): the run completes, its arm never passes ±90 (or 0 in a falling half-plane),
// and every planned angle of its three IES files holds the luminaire within 1 % (Live 2 %).
TEST_P(LidPlanTable, EveryPlannedAngleHoldsTheLuminaire) {
    const TableCase c = GetParam();
    LidRig r;
    r.lab.set_luminaire(test::lab_luminaire(test::structured_luminaire));
    r.settings.czy_mesure_LID_online = c.live;
    r.settings.step_y_LID = c.step;
    r.settings.step_C_LID = 90;
    r.settings.from_C_LID = c.full ? 360 : 90;
    r.view.input.from_c_text = c.full ? "360" : "90";
    r.window.live_custom = 2;  // °/s
    r.spectrometer.tells_exposure_middle = true;
    r.open_window();
    r.run->do_measure_bryla();
    double reach = 0;
    for (int i = 0; i < 200000 && r.run->running(); ++i) {
        r.tick();
        reach = std::max(reach, std::fabs(r.gonio.rig.controller->positions().gamma_custom));
    }
    ASSERT_FALSE(r.run->running());
    EXPECT_EQ(r.run->outcome().ending, LidEnding::Complete) << r.view.last_log();
    EXPECT_LE(reach, 90.0 + 1e-9);
    for (const auto& e : r.lab.exposures()) {
        EXPECT_LE(e.gamma_max, 90.0 + 1e-9);
        EXPECT_GE(e.gamma_min, c.full ? -90.0 - 1e-9 : 0.0);
    }
    r.run->wait_for_spectrum_files();
    const fs::path folder = r.run->folder.katalog_zapisu;
    const std::vector<double> planes = c.full ? std::vector<double>{0, 90, 180, 270} : std::vector<double>{0, 90};
    // 0.2 cd: what the files' rounding and the lab's hundredths of a degree leave.
    test::expect_ies_holds(folder, planes, c.step, test::structured_luminaire, c.live ? 0.02 : 0.01, 0.2);
    test::expect_samples_hold(test::summary_samples(folder / "001.summary_LID.csv"), test::structured_luminaire,
                              c.live ? 0.02 : 0.01, 0.2);
    EXPECT_EQ(r.view.opened.size(), 1u);
}

std::vector<TableCase> table() {
    std::vector<TableCase> out;
    for (double step : {1.0, 2.5, 5.0, 7.0, 7.5, 10.0, 15.0, 20.0, 25.0, 30.0})
        for (const bool live : {false, true})
            for (const bool full : {true, false}) out.push_back({step, live, full});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Steps, LidPlanTable, ::testing::ValuesIn(table()),
                         [](const auto& info) { return name_of(info.param); });

}  // namespace
}  // namespace q58::sequencer
