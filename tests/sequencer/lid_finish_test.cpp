// A whole LID run against the virtual lab, from START to the result folder: the half-planes
// assembled sweep by sweep, the spectrum files, the flux, the three IES files read back through
// the program's reader, the summary CSV, and the run back at rest. Variants: Live mode, the
// half-planes of scenario 2, a luminaire that is not round, a lost spectrometer, a failed and a
// late reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <sstream>

#include "foundations/formats/ies_file.hpp"
#include "foundations/storage/data_file.hpp"
#include "lid_test_support.hpp"
#include "sequencer/point_measurement.hpp"
#include "visualiser/lid_loading.hpp"
#include "test_support.hpp"

namespace q58::sequencer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LidRig;

constexpr double kPi = std::numbers::pi;

// 1000·cos γ cd, times (1 + k·cos C) of the plane the direction lies in (γ < 0 looks into C + 180).
virtual_lab::Luminaire luminaire(double k) {
    virtual_lab::Luminaire l;
    l.intensity = [k](double c, double g) {
        const double plane = g < 0 ? c + 180 : c;
        const double cg = std::cos(g * kPi / 180);
        return cg > 0 ? 1000 * cg * (1 + k * std::cos(plane * kPi / 180)) : 0.0;
    };
    return l;
}

struct Case {
    const char* name;
    bool live = false;
    int scenario = 1;
    double k = 0;  // the luminaire's C dependence
    std::function<void(LidRig&, int tick)> fault = nullptr;
    std::vector<double> planes = {0, 90, 180, 270};
    std::size_t gammas = 19;
    double tolerance = 0.005;  // of the luminaire's intensity
    std::function<void(LidRig&)> check = nullptr;  // that the fault happened
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Acts once the run has recorded `after` samples and stands in one of the measuring states.
std::function<void(LidRig&, int)> once_measuring(std::size_t after, std::function<void(LidRig&)> act) {
    auto done = std::make_shared<bool>(false);
    return [=](LidRig& r, int) {
        const double s = r.zmiana_stanu;
        if (*done || r.run->tablica_wynikow_y.size() < after || !(s == 6.1 || s == 11.45 || s == 11.51)) return;
        *done = true;
        act(r);
    };
}

std::function<void(LidRig&, int)> spectrometer_lost(int ticks) {
    auto left = std::make_shared<int>(-1);
    auto lose = once_measuring(8, [left, ticks](LidRig& r) {
        r.spectrometer.is_connected = false;
        *left = ticks;
    });
    return [=](LidRig& r, int tick) {
        lose(r, tick);
        if (*left > 0 && --*left == 0) r.spectrometer.is_connected = true;
    };
}

void run_case(const Case& c) {
    SCOPED_TRACE(c.name);
    LidRig r;
    r.lab.set_luminaire(luminaire(c.k));
    r.settings.czy_mesure_LID_online = c.live;
    r.settings.step_y_LID = 5;
    r.settings.step_C_LID = 90;
    r.settings.from_C_LID = 360;
    r.window.live_custom = 1;    // °/s: a sweep of 3 min of virtual time
    r.window.live_scenario = 1;  // a half-plane of 90 s
    r.view.input.scenario = c.scenario;
    r.view.input.fixture.name = "Desk lamp";
    r.run->wall_clock = test::lid_run_wall_time;
    r.open_window();
    r.run->do_measure_bryla();
    auto fault = c.fault;
    int tick = 0;
    for (; tick < 400000 && r.run->running(); ++tick) {
        if (fault) fault(r, tick);
        // A luminaire that is not round differs between C directions on its axis: the operator
        // goes on all the same.
        if (r.zmiana_stanu == 3.54 && !r.view.c_direction_dialogs.empty()) r.run->c_direction_answer(true);
        r.tick();
    }
    ASSERT_FALSE(r.run->running()) << "the run did not end: state " << r.zmiana_stanu << ", " << r.view.last_log();
    EXPECT_EQ(r.zmiana_stanu, 0);
    EXPECT_FALSE(r.view.running);  // the button reads START again
    EXPECT_TRUE(r.view.live_enabled);

    const fs::path dir = r.results / "Tarvek" / "2025-03-07_LID" / "9_5_Desk_lamp";
    for (const char* f : {"001.summary_LID.csv", "001.Desk_lamp._IESNA_1991.ies", "002.Desk_lamp_IESNA_2002.ies",
                          "003.Desk_lamp_IXYZ_IESNA_2002.ies"}) {
        EXPECT_TRUE(fs::exists(dir / f)) << f;
    }
    ASSERT_EQ(r.view.opened, std::vector<std::string>{(dir / "003.Desk_lamp_IXYZ_IESNA_2002.ies").string()});

    // The three files hold the same distribution: the luminaire's.
    for (const char* f : {"001.Desk_lamp._IESNA_1991.ies", "002.Desk_lamp_IESNA_2002.ies",
                          "003.Desk_lamp_IXYZ_IESNA_2002.ies"}) {
        SCOPED_TRACE(f);
        const auto ies = foundations::read_file(dir / f);
        ASSERT_EQ(ies.c_angles, c.planes);
        ASSERT_EQ(ies.gamma_angles.size(), c.gammas);
        for (std::size_t p = 0; p < ies.c_angles.size(); ++p) {
            for (std::size_t g = 0; g < ies.gamma_angles.size(); ++g) {
                const double gamma = ies.gamma_angles[g];
                // On the axis such a luminaire has one value per C; the sweep measures one.
                if (gamma == 0 && c.k != 0) continue;
                const double expected = luminaire(c.k).intensity(ies.c_angles[p], gamma);
                // A sweep ends at its first sample within half a degree of 90°, whose value the
                // plane keeps at 90°.
                const double tolerance = gamma == 90 ? 1000 * (1 + c.k) * std::sin(0.5 * kPi / 180)
                                                     : std::max(c.tolerance * expected, 0.5);
                EXPECT_NEAR(ies.candela[p][g], expected, tolerance) << "C " << ies.c_angles[p] << " γ " << gamma;
            }
        }
    }
    const auto colour = foundations::read_file(dir / "003.Desk_lamp_IXYZ_IESNA_2002.ies");
    ASSERT_EQ(colour.y_rows.size(), c.planes.size());
    // Y at the detector on the axis: 1000 cd (times the C factor) over R².
    if (c.k == 0) {
        EXPECT_NEAR(std::stod(colour.y_rows[0][0]), 1000 / (5.66 * 5.66), 0.05);
    }
    EXPECT_NEAR(std::stod(colour.x_rows[0][0]) / std::stod(colour.y_rows[0][0]), 0.3127 / 0.3290, 0.01);
    const std::string text = q58::test::read_text(dir / "002.Desk_lamp_IESNA_2002.ies");
    EXPECT_NE(text.find("\r\n[LUMINAIRE] \"Desk lamp\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n[TESTDATE] 2025-03-07\r\n[ISSUEDATE] 9_5\r\n"), std::string::npos);

    // The visualiser loads the colour file with the first spectrum beside it.
    const auto load = visualiser::compute_lid_load(dir / "003.Desk_lamp_IXYZ_IESNA_2002.ies");
    EXPECT_EQ(load.spectrum.state, visualiser::SpectrumFolder::State::file);
    if (c.scenario == 1) {
        EXPECT_NEAR(load.strumien, 3141.6, 31.4);
    }

    // The flux of the lower hemisphere of 1000·cos γ: π · 1000 lm.
    const double flux = analiza_wynikow(r.run->do_analizy).total;
    if (c.scenario == 1) {
        EXPECT_NEAR(flux, 3141.6, 31.4);
    }
    EXPECT_TRUE(r.view.logged("Result of luminous flux: " + foundations::rounded_text(flux, 1) + "lm"));
    // The run ends showing the measured flux, not the lamp output its IES files carry.
    EXPECT_EQ(r.view.last_log(), "Measured luminous flux: " + foundations::rounded_text(flux, 1) +
                                     " lm (the IES files carry the lamp output entered on the panel)");

    // One spectrum file per recorded reading, none for a failed one; each reads back whole.
    std::set<std::string> expected_files, files;
    for (const auto& row : r.view.rows) {
        const std::string g = row[1].front() == '-' ? row[1].substr(1) : row[1];
        expected_files.insert("C" + row[0] + "_y_" + g + ".sepctr");
    }
    for (const auto& e : fs::directory_iterator(dir / "Spectral_distributions")) files.insert(e.path().filename());
    EXPECT_EQ(files, expected_files);
    if (!c.live && c.scenario == 1) {
        EXPECT_TRUE(files.count("C0_y_5.0.sepctr")) << ::testing::PrintToString(files);
    }
    for (const auto& f : files) {
        const auto content = foundations::load_file(dir / "Spectral_distributions" / f);
        ASSERT_EQ(content.values.as_list().size(), 500u) << f;
        ASSERT_EQ(content.wavelengths.as_list().size(), 500u) << f;
    }

    // The summary CSV: its head, then per half-plane a label, the column titles and the samples.
    const auto csv = q58::test::crlf_lines(q58::test::read_text(dir / "001.summary_LID.csv"));
    ASSERT_GE(csv.size(), 10u);
    EXPECT_EQ(csv[1], "Godzina:;9_5");
    EXPECT_EQ(csv[2], "Odleglosci [m]:;5.66");
    EXPECT_EQ(csv[3], std::string("Czy pomiar online:;") + (c.live ? "True" : "False"));
    EXPECT_EQ(csv[4], "\"\"");
    EXPECT_EQ(csv[6], "0.0;90.0;180.0;270.0");
    const std::size_t first_label = c.live ? 8 : 10;
    if (!c.live) {
        EXPECT_EQ(csv[8], "Katy y:");
    }
    EXPECT_EQ(csv[first_label], "C0,0");
    EXPECT_EQ(csv[first_label + 1], "y [degree];Y [lx];X [-];Z [-];I [cd];x;y;CCT [K]");
    if (c.check) c.check(r);
    std::size_t labels = 0;
    for (const auto& l : csv) labels += l.rfind("C", 0) == 0 && l.find(';') == std::string::npos;
    EXPECT_EQ(labels, c.planes.size());
}

void reading_failed(LidRig& r) {
    EXPECT_TRUE(std::any_of(r.view.log.begin(), r.view.log.end(),
                            [](const auto& l) { return l.first.find("/ Y = -1.0 lx") != std::string::npos; }));
}
void reading_given_up(LidRig& r) { EXPECT_GE(r.spectrometer.cancels, 1); }

std::vector<Case> cases() {
    std::vector<double> scenario2;
    for (double c = 0; c <= 90; c += 15) scenario2.push_back(c);
    return {
        {.name = "stop_and_measure"},
        {.name = "live_mode", .live = true},
        {.name = "not_round", .k = 0.1},
        {.name = "live_not_round", .live = true, .k = 0.1},
        {.name = "scenario_2", .scenario = 2, .planes = scenario2, .gammas = 37},
        {.name = "scenario_2_live", .live = true, .scenario = 2, .planes = scenario2, .gammas = 37},
        {.name = "spectrometer_lost", .fault = spectrometer_lost(10)},
        {.name = "spectrometer_lost_live", .live = true, .fault = spectrometer_lost(10)},
        {.name = "spectrometer_lost_in_a_half_plane",
         .scenario = 2,
         .fault = spectrometer_lost(10),
         .planes = scenario2,
         .gammas = 37},
        {.name = "failed_reading",
         .fault = once_measuring(6, [](LidRig& r) { r.spectrometer.scripted = {-1.0}; }),
         .check = reading_failed},
        {.name = "failed_reading_live",
         .live = true,
         .fault = once_measuring(6, [](LidRig& r) { r.spectrometer.scripted = {-1.0}; }),
         .check = reading_failed},
        {.name = "late_reading",
         .fault = once_measuring(6, [](LidRig& r) { r.spectrometer.reading_times = {12s}; }),
         .check = reading_given_up},
        // The arm moves on while the run waits 20 s for the reading it then gives up: the plane
        // has a gap of 20° that the re-gridding bridges with a straight line.
        {.name = "late_reading_live",
         .live = true,
         .fault = once_measuring(6, [](LidRig& r) { r.spectrometer.reading_times = {25s}; }),
         .tolerance = 0.015,
         .check = reading_given_up},
    };
}

class LidFinish : public ::testing::TestWithParam<Case> {};

TEST_P(LidFinish, WholeRunAgainstTheVirtualLab) { run_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Runs, LidFinish, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// What cannot be written is said, and the run still ends at rest with what it could write.
TEST(LidFinishFailures, UnwritableFilesAreReported) {
    LidRig r;
    r.settings.step_y_LID = 30;
    r.settings.step_C_LID = 180;
    r.view.input.fixture.name = "Desk lamp";
    r.open_window();
    r.run->do_measure_bryla();
    const fs::path dir = r.run->folder.katalog_zapisu;
    // A file where the spectrum folder belongs, a folder where the 1991-style file belongs.
    q58::test::write_text(dir / "Spectral_distributions", "");
    fs::create_directory(dir / "001.Desk_lamp._IESNA_1991.ies");
    ASSERT_TRUE(r.run_to_end());
    EXPECT_EQ(r.zmiana_stanu, 0);
    EXPECT_TRUE(std::any_of(r.view.log.begin(), r.view.log.end(), [](const auto& l) {
        return l.first.find("spectrum file(s) could not be written") != std::string::npos && l.second == "red";
    }));
    const auto& [last, colour] = r.view.log.back();
    EXPECT_EQ(colour, "red");
    EXPECT_EQ(last.rfind("The measurement ended, but not every result file was written: spectrum files; ", 0), 0u)
        << last;
    EXPECT_NE(last.find("001.Desk_lamp._IESNA_1991.ies"), std::string::npos) << last;
    // The rest is there.
    EXPECT_TRUE(fs::exists(dir / "002.Desk_lamp_IESNA_2002.ies"));
    EXPECT_TRUE(fs::exists(dir / "001.summary_LID.csv"));
}

// A Live-mode sweep in which every reading fails has no half-plane to give: γ goes back over what
// was not read a few times, then the run ends in red naming the range and the spectrometer, and
// writes no result file, only the summary of what it has, named incomplete.
TEST(LidFinishFailures, ASweepWithoutReadingsEndsTheRun) {
    LidRig r;
    r.settings.czy_mesure_LID_online = true;
    r.settings.step_y_LID = 30;
    r.window.live_custom = 5;
    r.open_window();
    r.run->do_measure_bryla();
    ASSERT_TRUE(r.tick_until(6));
    r.spectrometer.fail_next = 1000000;
    ASSERT_TRUE(r.run_to_end());
    EXPECT_EQ(r.view.log.back().second, "red");
    EXPECT_NE(r.view.log.back().first.find("stayed without a sample after 5 returns there (the spectrometer gave no "
                                           "reading). Measurement stopped."),
              std::string::npos)
        << r.view.log.back().first;
    EXPECT_EQ(r.run->outcome().fault, LidFault::NoReading);
    EXPECT_TRUE(r.run->do_analizy.empty());
    const fs::path dir = r.run->folder.katalog_zapisu;
    EXPECT_FALSE(fs::exists(dir / "001.summary_LID.csv"));
    EXPECT_TRUE(fs::exists(dir / "INCOMPLETE_001.summary_LID.csv"));
    EXPECT_TRUE(r.view.opened.empty());
}

// A sample of no light has no chromaticity and no temperature: the summary CSV writes "n/a"
// for them, never 0 or "nan"; its illuminance and tristimulus values stand.
TEST(LidSummaryCsv, ValuesThatCannotBeFormedReadNa) {
    LidRig r;
    const std::vector<double> spectrum(500, 0.0);
    const PointResult dark = evaluate_spectrum(spectrum);
    ASSERT_FALSE(dark.failed());
    r.run->tablica_wynikow_IxyCCT = {
        {0, {{0, 120.5, 114.2, 98.1, 3860.2, 0.4476, 0.4074, 2856}, {90, dark.Y, dark.X, dark.Z, 0, dark.x, dark.y,
                                                                    dark.CCT}}}};
    const std::string csv = r.run->summary_csv();
    EXPECT_NE(csv.find("0,0;120,5;114,2;98,1;3860,2;0,4476;0,4074;2856\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("90,0;0,0;0,0;0,0;0,0;n/a;n/a;n/a\r\n"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("nan"), std::string::npos) << csv;

    // A saturated sample: none of its values holds, its illuminance neither.
    r.run->tablica_wynikow_IxyCCT = {
        {0, {{5, 65.2, 70.1, 20.3, 2087.9, kNoValue, kNoValue, kNoValue, true}}}};
    EXPECT_NE(r.run->summary_csv().find("5,0;n/a;n/a;n/a;n/a;n/a;n/a;n/a\r\n"), std::string::npos)
        << r.run->summary_csv();
}

}  // namespace
}  // namespace q58::sequencer
