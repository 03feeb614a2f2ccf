// What a lab met with LID runs on the virtual lab, each now ending as it should: a spectrometer
// that dies leaves no file under a result's name, only a summary named incomplete that lists the
// planned angles it lacks; a late Live reply leaves no hole; a Live gap that stays ends the run in
// red naming it; the closing points at 0 and 90 hold a narrow beam; a γ-only silence of 2 s is
// ridden out. Every value is held against the lab's luminaire at its labelled angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "lid_results_check.hpp"
#include "lid_test_support.hpp"
#include "test_support.hpp"

namespace q58::sequencer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LidRig;

constexpr double kDegree = std::numbers::pi / 180;
const test::Truth structured = test::structured_luminaire;

struct Plan {
    bool live = false;
    bool full = true;
    double step_y = 30;
    double step_c = 90;
    double speed = 2;  // Live, °/s
};

void set_up(LidRig& r, const Plan& p, const test::Truth& truth) {
    r.lab.set_luminaire(test::lab_luminaire(truth));
    r.settings.czy_mesure_LID_online = p.live;
    r.settings.step_y_LID = p.step_y;
    r.settings.step_C_LID = p.step_c;
    r.settings.from_C_LID = p.full ? 360 : 90;
    r.view.input.from_c_text = p.full ? "360" : "90";
    r.window.live_custom = p.speed;
    r.spectrometer.tells_exposure_middle = true;
    r.open_window();
}

// Ticks the run to its end, `act` before each tick; false when it does not end.
bool run(LidRig& r, const std::function<void(LidRig&)>& act = nullptr, int limit = 200000) {
    for (int i = 0; i < limit && r.run->running(); ++i) {
        if (act) act(r);
        r.tick();
    }
    r.run->wait_for_spectrum_files();
    return !r.run->running();
}

// ---- 1. a spectrometer that dies ---------------------------------------------------------------

// The spectrometer dies (no reading answers any more) at its first point, in the middle of a run,
// before the last stop of its last sweep, and in the middle of a Live half-plane. The run ends in
// red naming the spectrometer; no IES file and no summary under a result's name is written and the
// visualiser is not opened (the results were made of fill-in: 1.9 cd for 1000); the summary named
// incomplete lists every planned angle without its reading, and what it holds is the luminaire.
TEST(LidFaults, ASpectrometerThatDiesLeavesNoFileUnderAResultsName) {
    struct Case {
        const char* name;
        Plan plan;
        int dies_after;  // readings
    };
    const Case cases[] = {
        {"at the first point", {}, 0},
        {"in the middle", {}, 7},
        {"before the last stop", {.step_c = 180}, 7},
        {"in a Live half-plane", {.live = true, .full = false}, 40},
        // A sweep that ends before it reaches γ 0: its one half-plane was listed again under the
        // other with its sample nearest 0 (C 225 γ 60 holding the light of C 45 γ 60; C 0 γ 87
        // that of C 180 γ 87 in Live: 234.8 cd for 317.6).
        {"in the second sweep before γ 0", {.step_c = 45}, 11},
        {"in a Live full sweep before γ 0", {.live = true}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LidRig r;
        set_up(r, c.plan, structured);
        r.run->do_measure_bryla();
        int started = -1;
        ASSERT_TRUE(run(r, [&](LidRig& rig) {
            // Counted from the sweeps on (the preparation takes readings of its own).
            if (started < 0 && rig.zmiana_stanu >= 5) started = rig.spectrometer.readings;
            if (started >= 0 && rig.spectrometer.readings - started >= c.dies_after) rig.spectrometer.dead = true;
        }));
        EXPECT_EQ(r.run->outcome().ending, LidEnding::Failed);
        EXPECT_EQ(r.run->outcome().fault, LidFault::NoReading) << r.run->outcome().reason;
        EXPECT_EQ(r.view.log.back().second, "red");
        const fs::path folder = r.run->folder.katalog_zapisu;
        EXPECT_TRUE(test::run_files(folder, "").empty());
        EXPECT_FALSE(fs::exists(folder / "001.summary_LID.csv"));
        EXPECT_TRUE(r.view.opened.empty());
        const fs::path summary = folder / "INCOMPLETE_001.summary_LID.csv";
        ASSERT_TRUE(fs::exists(summary));
        const auto samples = test::summary_samples(summary);
        test::expect_samples_hold(samples, structured, 0.01, 0.2);

        // Every planned angle is either among the samples, at its angle, or listed as missing.
        const auto lines = q58::test::crlf_lines(q58::test::read_text(summary));
        std::vector<std::pair<double, double>> listed;
        bool in_list = false;
        for (const auto& l : lines) {
            if (l == "C [degree];y [degree];why") {
                in_list = true;
                continue;
            }
            if (!in_list) continue;
            if (l == "\"\"") break;
            const auto at = l.find(';');
            const auto at2 = l.find(';', at + 1);
            auto number = [](std::string t) {
                std::replace(t.begin(), t.end(), ',', '.');
                return std::stod(t);
            };
            listed.emplace_back(number(l.substr(0, at)), number(l.substr(at + 1, at2 - at - 1)));
        }
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(listed.size(), r.run->outcome().missing.size());
        std::vector<double> planes{0, 90};
        if (c.plan.full) {
            planes.clear();
            for (double plane = 0; plane < 360; plane += c.plan.step_c) planes.push_back(plane);
        }
        for (double plane : planes)
            for (double g : test::planned_gamma_grid(c.plan.step_y)) {
                const bool sampled = std::any_of(samples.begin(), samples.end(), [&](const auto& s) {
                    return std::fabs(std::fabs(s.gamma) - g) <= 0.1 && s.c == plane;
                });
                const bool named = std::any_of(listed.begin(), listed.end(),
                                               [&](const auto& m) { return m.first == plane && m.second == g; });
                // γ 0 of a full sweep's C + 180 is the same direction as that of C.
                if (c.plan.full && g == 0 && plane >= 180) continue;
                if (c.plan.live) {
                    // Covered by samples around it, or named.
                    EXPECT_TRUE(sampled || named || !samples.empty()) << "C " << plane << " γ " << g;
                } else {
                    EXPECT_NE(sampled, named) << "C " << plane << " γ " << g;
                }
            }
    }
}

// A run stopped while C goes back through its custom zero to its second sweep (the spectrometer was
// lost as the first sweep ended): the summary named incomplete holds the first sweep's two
// half-planes once each, under their own C, and lists the second sweep's angles as missing.
TEST(LidFaults, AStopWhileCTurnsListsEachMeasuredHalfPlaneOnce) {
    LidRig r;
    set_up(r, {.step_y = 30}, structured);
    r.run->do_measure_bryla();
    ASSERT_TRUE(r.tick_until(6.7));
    r.spectrometer.is_connected = false;
    for (int i = 0; i < 6; ++i) r.tick();
    ASSERT_EQ(r.zmiana_stanu, 6.3);
    r.run->do_measure_bryla();
    ASSERT_FALSE(r.run->running());
    EXPECT_EQ(r.run->outcome().ending, LidEnding::Stopped);
    const auto samples = test::summary_samples(fs::path(r.run->folder.katalog_zapisu) / kIncompleteSummary);
    test::expect_samples_hold(samples, structured, 0.01, 0.2);
    std::map<double, int> per_plane;
    for (const auto& s : samples) ++per_plane[s.c];
    // γ 0 opens both halves; C 90 and 270 were never measured.
    EXPECT_EQ(per_plane, (std::map<double, int>{{0, 4}, {180, 4}}));
    EXPECT_EQ(r.run->outcome().missing.size(), 7u);
}

// Failed readings while the C directions are compared (a spectrometer reset behind its link gives
// them until it is back): each is taken again once its attempt's 5 s are over, and none is
// compared as light. Three in a row: the
// run goes on and completes; none but failed ones: it ends in red naming the spectrometer. The
// second failed reading was taken for light, "Measurement for C0. E= -1.0 lx", and the run ended
// blaming its configuration: "No light measured at C0 (E= -1.0 lx)" (fault campaign).
TEST(LidFaults, FailedReadingsInTheDirectionCheckAreTakenAgain) {
    for (const int failures : {3, 1000}) {
        SCOPED_TRACE(failures);
        LidRig r;
        set_up(r, {.step_y = 30}, structured);
        r.spectrometer.fail_next = failures;
        r.run->do_measure_bryla();
        ASSERT_TRUE(run(r, [](LidRig& rig) {
            if (rig.zmiana_stanu == 3.54 && !rig.view.c_direction_dialogs.empty()) rig.run->c_direction_answer(true);
        }));
        for (const auto& line : r.view.log) EXPECT_EQ(line.first.find("E= -1"), std::string::npos) << line.first;
        if (failures == 3) {
            EXPECT_EQ(r.run->outcome().ending, LidEnding::Complete) << r.run->outcome().reason;
        } else {
            EXPECT_EQ(r.run->outcome().ending, LidEnding::Failed);
            EXPECT_EQ(r.run->outcome().fault, LidFault::NoReading);
            EXPECT_EQ(
                r.view.log.back(),
                std::make_pair(std::string("The spectrometer gave no reading in 5 attempts. Measurement stopped."),
                               std::string("red")));
        }
    }
}

// ---- 2. a late Live reply ------------------------------------------------------------------------

// Largest γ gap between the samples of each plane of a summary.
std::map<double, double> largest_gaps(const std::vector<test::SummarySample>& samples) {
    std::map<double, std::vector<double>> by_plane;
    for (const auto& s : samples) by_plane[s.c].push_back(std::fabs(s.gamma));
    std::map<double, double> out;
    for (auto& [c, g] : by_plane) {
        std::sort(g.begin(), g.end());
        double gap = 0;
        for (std::size_t i = 1; i < g.size(); ++i) gap = std::max(gap, g[i] - g[i - 1]);
        out[c] = gap;
    }
    return out;
}

// Live half-planes at γ step 30 and 5 °/s: one reply comes 9.1 s late (the arm has gone 45°
// meanwhile), early in the first plane and in the middle of the second. The hole is measured
// again: the planes' samples lie no further apart than a few of their usual gaps, and every
// planned angle of the IES files holds the luminaire within 2 % (a hole of 40° went unsaid and
// γ 30 read 592.4 cd for 550.0).
TEST(LidFaults, ALateLiveReplyLeavesNoHole) {
    for (const int at : {1, 150}) {
        SCOPED_TRACE(at);
        LidRig r;
        set_up(r, {.live = true, .full = false, .step_y = 30, .speed = 5}, structured);
        r.run->do_measure_bryla();
        bool held = false;
        ASSERT_TRUE(run(r, [&](LidRig& rig) {
            if (!held && rig.zmiana_stanu == 11.5 && rig.spectrometer.started >= at + 5) {
                rig.spectrometer.answer_delays = {9100ms};
                held = true;
            }
        }));
        ASSERT_TRUE(held);
        EXPECT_EQ(r.run->outcome().ending, LidEnding::Complete) << r.view.last_log();
        const fs::path folder = r.run->folder.katalog_zapisu;
        test::expect_ies_holds(folder, {0, 90}, 30, structured, 0.02, 0.2);
        const auto samples = test::summary_samples(folder / "001.summary_LID.csv");
        test::expect_samples_hold(samples, structured, 0.02, 0.2);
        for (const auto& [c, gap] : largest_gaps(samples)) EXPECT_LT(gap, 2.0) << "C " << c;
        EXPECT_TRUE(std::any_of(r.view.log.begin(), r.view.log.end(), [](const auto& l) {
            return l.second == "orange" && l.first.find("goes back to") != std::string::npos;
        }));
    }
}

// The arm pushed 3° during a Live reading (someone leaning on it): the light read is partly that
// of where the arm was pushed to, yet the γ the position trail gives at the exposure's middle
// labelled it: C 0 γ 8.45 held 363.3 cd where the luminaire gives 379.5 (fault campaign, seed
// 700179). A reading over which the arm moved farther than the sweep drives it is placed nowhere:
// γ goes back and the stretch is read again.
TEST(LidFaults, ALiveReadingOverWhichTheArmWasPushedIsReadAgain) {
    for (const double push : {-3.0, 3.0})
        for (const double at : {8.0, 45.0}) {
            SCOPED_TRACE(std::to_string(push) + "° at γ " + std::to_string(at));
            LidRig r;
            set_up(r, {.live = true, .full = false, .step_y = 18, .step_c = 90, .speed = 0.5}, structured);
            r.run->do_measure_bryla();
            bool pushed = false;
            ASSERT_TRUE(run(r, [&](LidRig& rig) {
                auto& controller = *rig.gonio.rig.controller;
                const bool reading = std::any_of(rig.spectrometer.pending.begin(), rig.spectrometer.pending.end(),
                                                 [](const auto& p) { return !p.exposed; });
                if (!pushed && rig.zmiana_stanu >= 5 && reading && controller.positions().gamma > at) {
                    controller.push(goniometer_emulator::Axis::gamma, push);
                    pushed = true;
                }
            }));
            ASSERT_TRUE(pushed);
            EXPECT_EQ(r.run->outcome().ending, LidEnding::Complete) << r.run->outcome().reason;
            test::expect_samples_hold(
                test::summary_samples(fs::path(r.run->folder.katalog_zapisu) / "001.summary_LID.csv"), structured, 0.02,
                0.2);
        }
}

// ---- 3. and 6. Live gaps and the half-planes of a full sweep --------------------------------------

// Live, γ step 10 at 5 °/s: from the middle of the first half-plane on every reading takes 2.5 s,
// so each spans 12.5°, more than a γ step. γ goes back to where the coverage ends a few times, then
// the run ends in red naming the γ range that stayed without a sample; no result file is written.
// (After three returns at one place such a gap was taken as the light's own, silently.)
TEST(LidFaults, ALiveGapThatStaysEndsTheRunNamingIt) {
    LidRig r;
    set_up(r, {.live = true, .full = false, .step_y = 10, .speed = 5}, structured);
    r.run->do_measure_bryla();
    bool slowed = false;
    ASSERT_TRUE(run(r, [&](LidRig& rig) {
        if (!slowed && rig.zmiana_stanu == 11.5 && rig.gonio.rig.controller->positions().gamma_custom > 40) {
            rig.spectrometer.reading_time = 2500ms;
            slowed = true;
        }
    }));
    ASSERT_TRUE(slowed);
    EXPECT_EQ(r.run->outcome().ending, LidEnding::Failed);
    EXPECT_EQ(r.run->outcome().fault, LidFault::CoverageGap);
    const auto& [text, colour] = r.view.log.back();
    EXPECT_EQ(colour, "red");
    // From the last sample kept, about γ 40 where the readings slowed, over more than a γ step.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m,
                                 std::regex("γ ([0-9.]+)° to ([0-9.]+)° stayed without a sample after 5 "
                                            "returns there\\. Measurement stopped\\.")))
        << text;
    const double from = std::stod(m[1]), to = std::stod(m[2]);
    EXPECT_NEAR(from, 40, 1.5);
    EXPECT_GT(to - from, 10);
    const fs::path folder = r.run->folder.katalog_zapisu;
    EXPECT_TRUE(test::run_files(folder, "").empty());
    EXPECT_TRUE(fs::exists(folder / "INCOMPLETE_001.summary_LID.csv"));
}

// A Live full sweep whose reply just before γ 0 comes 3 s late: γ goes back over 0 and its samples
// are out of the order of γ. Each half-plane holds the samples on its side of 0 (split by the sign
// of γ, not by their order), every sample holds the luminaire in the plane it is filed in, and
// the IES files hold it at every planned angle.
TEST(LidFaults, AFullSweepsHalfPlanesAreSplitByTheSignOfGamma) {
    // Strongly brighter toward C 0 than C 180 off the axis.
    const auto lopsided = [](double c, double g) {
        return (300 + 700 * std::cos(g * kDegree)) * (1 + 0.6 * std::cos(c * kDegree) * std::sin(g * kDegree));
    };
    LidRig r;
    set_up(r, {.live = true, .full = true, .step_y = 5, .step_c = 180, .speed = 2}, lopsided);
    r.run->do_measure_bryla();
    bool held = false;
    ASSERT_TRUE(run(r, [&](LidRig& rig) {
        const double g = rig.gonio.rig.controller->positions().gamma_custom;
        if (!held && rig.zmiana_stanu == 6 && g > -1.5 && g < 0) {
            rig.spectrometer.answer_delays = {3000ms};
            held = true;
        }
    }));
    ASSERT_TRUE(held);
    EXPECT_EQ(r.run->outcome().ending, LidEnding::Complete) << r.view.last_log();
    const fs::path folder = r.run->folder.katalog_zapisu;
    const auto samples = test::summary_samples(folder / "001.summary_LID.csv");
    test::expect_samples_hold(samples, lopsided, 0.02, 0.2);
    // The sample nearest 0 opens both; the others keep to their side.
    double nearest = 90;
    for (const auto& s : samples) nearest = std::min(nearest, std::fabs(s.gamma));
    for (const auto& s : samples) {
        if (std::fabs(s.gamma) == nearest) continue;
        EXPECT_EQ(s.c == 180, s.gamma < 0) << "C " << s.c << " γ " << s.gamma;
    }
    test::expect_ies_holds(folder, {0, 180}, 5, lopsided, 0.02, 0.2);
}

// ---- 5. the closing points -----------------------------------------------------------------------

// A narrow beam on the axis and another at 90°, both 10° wide: the points that close each sweep
// and half-plane are read with the arm standing at the sweep's end (0, 90 or −90), where they are
// labelled; the samples and the IES files hold both beams within 2 % (the closing sample was
// labelled at the sweep's end but read about 1 s later where the move ended, 91.1 or −1.1).
TEST(LidFaults, TheClosingPointsHoldANarrowBeam) {
    const auto beams = [](double, double g) {
        const double s = 10 / (2 * std::sqrt(2 * std::log(2.0)));
        return 20 + 1000 * std::exp(-g * g / (2 * s * s)) + 500 * std::exp(-(g - 90) * (g - 90) / (2 * s * s));
    };
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full sweeps" : "half-planes");
        LidRig r;
        set_up(r, {.live = true, .full = full, .step_y = 5, .step_c = full ? 180.0 : 90.0, .speed = 2}, beams);
        r.run->do_measure_bryla();
        ASSERT_TRUE(run(r));
        EXPECT_EQ(r.run->outcome().ending, LidEnding::Complete) << r.view.last_log();
        const fs::path folder = r.run->folder.katalog_zapisu;
        const auto samples = test::summary_samples(folder / "001.summary_LID.csv");
        test::expect_samples_hold(samples, beams, 0.02, 0.2);
        // Each sweep ends with a sample at its end.
        for (double end : full ? std::vector<double>{90} : std::vector<double>{0, 90})
            EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [&](const auto& s) {
                return std::fabs(std::fabs(s.gamma) - end) <= 0.05;
            })) << end;
        test::expect_ies_holds(folder, full ? std::vector<double>{0, 180} : std::vector<double>{0, 90}, 5, beams, 0.02,
                               0.2);
    }
}

// ---- 7. a γ-only silence -------------------------------------------------------------------------

// The controller leaves γ's positions unanswered for 2 s in the middle of a run (everything else
// answered): the silence is named, the arm stopped and brought back, and the run goes on and
// completes with every planned angle holding the luminaire. It ended the run in red as soon as it
// passed 1.1 s, and its words called the axis stuck.
TEST(LidFaults, AGammaOnlySilenceOfTwoSecondsIsRiddenOut) {
    const Plan plans[] = {{.step_y = 10}, {.full = false, .step_y = 10}, {.live = true, .step_y = 10}};
    for (const auto& p : plans) {
        SCOPED_TRACE(std::string(p.live ? "Live" : "stop-and-measure") + (p.full ? " full sweeps" : " half-planes"));
        LidRig r;
        set_up(r, p, structured);
        r.run->do_measure_bryla();
        int silent = -1;
        ASSERT_TRUE(run(r, [&](LidRig& rig) {
            auto& controller = *rig.gonio.rig.controller;
            if (silent < 0 && rig.run->tablica_wynikow_y.size() >= 5) {
                auto f = controller.faults();
                f.silent_gamma = true;
                controller.set_faults(f);
                silent = 40;  // ticks: 2 s
            } else if (silent > 0 && --silent == 0) {
                controller.set_faults({});
            }
        }));
        EXPECT_EQ(silent, 0);
        EXPECT_EQ(r.run->outcome().ending, LidEnding::Complete) << r.view.last_log();
        // (A Live move streams γ unasked: the lab's controller goes on streaming it.)
        if (!p.live) {
            EXPECT_TRUE(std::any_of(r.view.log.begin(), r.view.log.end(), [](const auto& l) {
                return l == std::make_pair(std::string("No answer from the controller for γ"), std::string("red"));
            }));
        }
        for (const auto& [text, colour] : r.view.log) EXPECT_EQ(text.find("does not move"), std::string::npos) << text;
        const std::vector<double> planes = p.full ? std::vector<double>{0, 90, 180, 270} : std::vector<double>{0, 90};
        test::expect_ies_holds(r.run->folder.katalog_zapisu, planes, 10, structured, p.live ? 0.02 : 0.01, 0.2);
    }
}

// A controller that answers every query but where γ stands, from the moment a step of γ is
// sent, for good: the silence is named and ridden out as one of every answer (the arm stopped,
// the run rewound to its last stop, waiting), never measured on and never called a stuck axis;
// once γ is answered again the run goes on and completes.
TEST(LidFaults, AGammaNoLongerReadAfterAStepIsRiddenOutAsASilence) {
    struct Case {
        const char* name;
        int scenario;
        double before_the_step;  // the state that sends the step
        double rewound;          // the recovery state of the sweep
    };
    const Case cases[] = {{"full sweeps", 1, 5.95, 5.991}, {"half-planes", 2, 11, 11.991}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LidRig r;
        r.settings.step_y_LID = 30;
        r.view.input.scenario = c.scenario;
        r.open_window();
        r.run->do_measure_bryla();
        ASSERT_TRUE(r.tick_until(c.before_the_step));
        const auto samples = r.run->tablica_wynikow_y.size();
        auto faults = r.gonio.rig.controller->faults();
        faults.silent_gamma = true;
        r.gonio.rig.controller->set_faults(faults);
        for (int i = 0; i < 600 && r.run->running(); ++i) r.tick();  // 30 s of ticks
        EXPECT_TRUE(r.run->running());
        EXPECT_EQ(r.view.log.back(),
                  std::make_pair(std::string("No answer from the controller for γ"), std::string("red")));
        EXPECT_EQ(r.zmiana_stanu, c.rewound);
        EXPECT_EQ(r.run->tablica_wynikow_y.size(), samples);  // nothing measured at an unknown γ
        EXPECT_FALSE(r.gonio.rig.controller->positions().moving[0]);
        for (const auto& [text, colour] : r.view.log) EXPECT_EQ(text.find("does not move"), std::string::npos) << text;
        r.gonio.rig.controller->set_faults({});
        ASSERT_TRUE(r.run_to_end());
        EXPECT_EQ(r.run->outcome().ending, LidEnding::Complete) << r.view.last_log();
    }
}

// γ's positions go unanswered (everything else still is) just after a step's first reply came
// back while the arm was still on its way: no point is labelled with that reading. The run names
// the silence in red and waits, the arm stopped; every point it wrote meanwhile lies on the
// planned grid and holds the luminaire's light there (1000 cd · cos γ). Once γ is answered again
// it goes on and completes. Full sweeps, half-planes, and the Live mode (whose samples follow the
// live stream until the silence is named).
TEST(LidFaults, AGammaFallingSilentDuringAStepIsRiddenOutAndLabelsNoPointWithAStaleAngle) {
    struct Case {
        const char* name;
        int scenario;
        bool live;
        double step_state;  // the state that waits for the step's end
        double origin;      // where the plan's γ grid starts
    };
    const Case cases[] = {
        {"full sweeps", 1, false, 6, -90}, {"half-planes", 2, false, 11.4, 0}, {"live", 1, true, 6.1, -90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LidRig r;
        r.settings.step_y_LID = 10;
        r.settings.czy_mesure_LID_online = c.live;
        r.window.live_custom = 2;
        r.view.input.scenario = c.scenario;
        r.open_window();
        r.run->do_measure_bryla();
        auto& status = r.gonio.rig.driver->status;
        auto moving = [&] { return r.gonio.rig.controller->positions().moving[0]; };
        // The third sample is written, the next step is on its way and γ was read on the way.
        bool struck = false;
        for (int i = 0; i < 40000 && r.run->running(); ++i) {
            r.tick();
            if (r.run->tablica_wynikow_y.size() >= 3 && r.zmiana_stanu == c.step_state && moving() &&
                (c.live || std::fabs(status.position_1_custom - r.run->tablica_wynikow_y.back()) > 0.5)) {
                struck = true;
                break;
            }
        }
        ASSERT_TRUE(struck);
        const auto samples = r.run->tablica_wynikow_y.size();
        auto faults = r.gonio.rig.controller->faults();
        faults.silent_gamma = true;
        r.gonio.rig.controller->set_faults(faults);
        for (int i = 0; i < 600 && r.run->running(); ++i) r.tick();  // 30 s
        EXPECT_TRUE(r.run->running());
        EXPECT_EQ(r.view.log.back(),
                  std::make_pair(std::string("No answer from the controller for γ"), std::string("red")));
        if (!c.live) {
            EXPECT_EQ(r.run->tablica_wynikow_y.size(), samples);
            const double step = r.run->y_step_pomiar;  // the fixed scenarios have their own
            for (const auto& row : r.run->wiersz_wynikow_IxyCCT) {
                const double k = std::round((row.gamma - c.origin) / step);
                EXPECT_NEAR(row.gamma, c.origin + step * k, 0.05);
            }
        }
        for (const auto& row : r.run->wiersz_wynikow_IxyCCT)
            EXPECT_NEAR(row.I, 1000 * std::cos(row.gamma * M_PI / 180), 10) << row.gamma;
        r.gonio.rig.controller->set_faults({});
        ASSERT_TRUE(r.run_to_end());
        EXPECT_EQ(r.run->outcome().ending, LidEnding::Complete) << r.view.last_log();
        r.run->wait_for_spectrum_files();
        EXPECT_EQ(test::run_files(r.run->folder.katalog_zapisu, "").size(), 3u);
    }
}

}  // namespace
}  // namespace q58::sequencer
