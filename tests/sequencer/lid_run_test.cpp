// The goniometer LID run against the virtual lab: START and STOP, the guards and the rewind,
// the preparation and the stop-and-measure sweeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>

#include "colorimetry/colour_verdict.hpp"
#include "foundations/formats/ies_file.hpp"
#include "foundations/storage/data_file.hpp"
#include "lid_test_support.hpp"
#include "test_support.hpp"

namespace q58::sequencer {
namespace {

using namespace std::chrono_literals;
using test::LidRig;

// Commands of the run itself, without the window's poll and the run's own position queries.
std::vector<std::string> moves(const std::vector<std::string>& sent) {
    std::vector<std::string> out;
    for (const auto& s : sent) {
        if (s.rfind("P", 0) == 0 || s.rfind("get", 0) == 0 || s.rfind("time", 0) == 0 || s.rfind("runtime", 0) == 0)
            continue;
        out.push_back(s);
    }
    return out;
}
long count(const std::vector<std::string>& v, const std::string& s) { return std::count(v.begin(), v.end(), s); }
// The γ of a finished sweep's stops: the closing sample at the end position, when the arm had
// moved on a hair after the last stop's reading, is no stop.
std::vector<double> stops(std::vector<double> y) {
    if (y.size() >= 2 && std::fabs(y[y.size() - 1] - y[y.size() - 2]) < 0.05) y.pop_back();
    return y;
}

TEST(LidRules, EntriesTakeTheirRanges) {
    struct Case {
        LidEntry entry;
        const char* text;
        bool on_return;
        bool accepted;
    } cases[] = {
        {LidEntry::step_y, "45", true, true},     {LidEntry::step_y, "45", false, false},
        {LidEntry::step_y, "4", false, true},     {LidEntry::step_y, "0.5", false, false},
        {LidEntry::step_y, "0.5", true, true},    {LidEntry::step_y, "91", true, false},
        {LidEntry::distance, "", true, false},    {LidEntry::distance, "0", false, false},
        {LidEntry::distance, "0,5", true, false}, {LidEntry::distance, "abc", true, false},
        {LidEntry::step_c, "360", true, true},    {LidEntry::step_c, "0.5", false, false},
        {LidEntry::from_c, "400", false, true},   {LidEntry::from_c, "400", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validated(c.entry, c.text, c.on_return).has_value(), c.accepted)
            << c.text << " on " << (c.on_return ? "Return" : "release");
    }
}

TEST(LidRules, FixtureDataAndResultFolder) {
    FixtureEntries f = test::good_fixture();
    std::vector<LidParameter> p = default_lid_parameters();
    EXPECT_FALSE(read_fixture_parameter(f, p));
    EXPECT_EQ(std::get<double>(p[2].value), 0.75);
    EXPECT_EQ(get_oprawa_parame(f).width, "0.75");
    f.lamps = "";  // not checked
    f.height = "abc";
    EXPECT_TRUE(read_fixture_parameter(f, p));
    EXPECT_EQ(std::get<double>(p[4].value), 0.1);   // the failed entry keeps its value
    EXPECT_EQ(std::get<double>(p[9].value), 0.95);  // read after the failure all the same
    f.round = true;
    f.width = "1";
    f.power = "x";
    const auto d = get_oprawa_parame(f);
    EXPECT_EQ(d.width, "1.0");
    EXPECT_EQ(d.length, "1.0");
    EXPECT_EQ(d.height, "0.0");
    EXPECT_EQ(d.power, "1.0");

    // Values no luminaire has are refused like texts that are no number, each entry by its name.
    struct Faulty {
        std::string FixtureEntries::*entry;
        const char* text;
        const char* says;  // empty: accepted
    } faulty[] = {
        {&FixtureEntries::width, "-0.5", "Width [m]: -0.5 is below 0"},
        {&FixtureEntries::length, "-1", "Lenght [m]: -1.0 is below 0"},
        {&FixtureEntries::height, "0", ""},
        {&FixtureEntries::height, "", "Height [m]: empty"},
        {&FixtureEntries::source_lm, "-1", ""},  // absolute photometry
        {&FixtureEntries::source_lm, "-2",
         "Lamp output [lm]: -2.0 is below 0 (only -1 stands for absolute photometry)"},
        {&FixtureEntries::power, "-40", "Power [W]: -40.0 is below 0"},
        {&FixtureEntries::voltage, "-230", "Voltage [V]: -230.0 is below 0"},
        {&FixtureEntries::current, "nan", "Current [A]: \"nan\" is not a number"},
        {&FixtureEntries::power_factor, "1", ""},
        {&FixtureEntries::power_factor, "1,01", "Power Factor [-]: 1.01 is not between 0 and 1"},
        {&FixtureEntries::power_factor, "-0.1", "Power Factor [-]: -0.1 is not between 0 and 1"},
    };
    for (const auto& c : faulty) {
        FixtureEntries e = test::good_fixture();
        e.*c.entry = c.text;
        std::vector<LidParameter> params = default_lid_parameters();
        EXPECT_EQ(read_fixture_parameter(e, params), *c.says != 0) << c.text;
        EXPECT_EQ(fixture_faults_text(fixture_faults(e)), c.says) << c.text;
    }

    struct Name {
        const char* fixture;
        const char* part;
    } names[] = {{"Lamp A/2", "Lamp_A_2"},
                 {"", ""},
                 {"a:b*c?d\"e<f>g|h\\", "a_b_c_d_e_f_g_h"},
                 {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
                 {"Łódź Łódź Łódź Ł", "Łódź_Łódź_Łódź_"}};
    for (const auto& n : names) EXPECT_EQ(folder_name_part(n.fixture), n.part) << n.fixture;
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 9;
    t.tm_min = 5;
    const auto folder = lid_result_folder("/r", "Lamp A/2", t);
    EXPECT_EQ(folder.katalog_zapisu, "/r/Tarvek/2026-01-02_LID/9_5_Lamp_A_2/");
    EXPECT_EQ(folder.sciezka_zapisu, "/r/Tarvek/2026-01-02_LID/9_5_Lamp_A_2/001.summary_LID.csv");
    EXPECT_EQ(lid_result_folder("/r", "", t).katalog_zapisu, "/r/Tarvek/2026-01-02_LID/9_5_/");
}

TEST(LidRules, Plans) {
    struct Case {
        int scenario;
        double step_c, step_y, from_c;
        bool full;
        std::size_t planes;
        double last_c, y_step;
    } cases[] = {
        {1, 15, 1, 360, true, 12, 330, 1}, {1, 180, 1, 360, true, 1, 0, 1},    {1, 15, 1, 90, false, 7, 90, 1},
        {1, 15, 1, 10, false, 1, 0, 1},    {2, 45, 1, 360, false, 7, 90, 2.5}, {3, 45, 1, 360, false, 13, 180, 2.5},
        {1, 200, 1, 360, true, 0, 0, 1},   {1, 0.1, 1, 0.3, false, 4, 0.3, 1},
    };
    for (const auto& c : cases) {
        const LidPlan p = plan_lid(c.scenario, c.step_c, c.step_y, c.from_c);
        EXPECT_EQ(p.full_sweeps, c.full) << c.scenario << " " << c.step_c << " " << c.from_c;
        ASSERT_EQ(p.tablica_wynikow_C.size(), c.planes) << c.scenario << " " << c.step_c << " " << c.from_c;
        if (c.planes) {
            EXPECT_NEAR(p.tablica_wynikow_C.back(), c.last_c, 1e-12);
        }
        EXPECT_EQ(p.y_step_pomiar, c.y_step);
    }
    EXPECT_EQ(gamma_grid(7).back(), 90.0);
    EXPECT_EQ(gamma_grid(7)[gamma_grid(7).size() - 2], 84.0);
    EXPECT_EQ(gamma_grid(2.5).size(), 37u);
}

TEST(LidRules, AveragingChosenFromTheFlicker) {
    auto y_first = [](const std::vector<double>& v) { return v[0]; };
    auto spectra = [](std::function<double(int)> y) {
        std::vector<std::vector<double>> s;
        for (int i = 0; i < 299; ++i) s.push_back({y(i)});
        return s;
    };
    // Steady light: N 1 is good enough, and raised to 4.
    EXPECT_EQ(LidRun::choose_averaging(spectra([](int) { return 100.0; }), y_first), 4);
    // The first spectra far off, the mean of three close enough.
    EXPECT_EQ(LidRun::choose_averaging(
                  spectra([](int i) { return i == 0   ? 104.0
                                             : i == 1 ? 100.0
                                             : i == 2 ? 97.0
                                                      : 100.0; }), y_first),
              3);
    // Alternating strongly: only the mean of many comes near, none of the list does below 300.
    EXPECT_EQ(LidRun::choose_averaging(spectra([](int i) { return i < 250 ? 50.0 : 1000.0; }), y_first), 10);
}

TEST(LidRun, StartIsRefusedWithoutWindowDevicesOrFixtureData) {
    LidRig r;
    r.run->do_measure_bryla();
    EXPECT_EQ(r.view.last_log(), "Measurements are not possible. Open cotrol panel and connect with goniometer.");
    // Said in a window too, with what to do.
    ASSERT_EQ(r.view.infos.size(), 1u);
    EXPECT_EQ(r.view.infos[0],
              "Measurements are not possible.|Open the goniometer window with \"Control "
              "Goniometer\",\nconnect with the goniometer there,\nthen press START again.");
    r.open_window();
    r.spectrometer.is_connected = false;
    r.run->do_measure_bryla();
    ASSERT_EQ(r.view.infos.size(), 2u);
    EXPECT_EQ(r.view.infos[1], "Devices not conneced:|Spectrometer!");
    r.spectrometer.is_connected = true;
    r.view.input.fixture.height = "abc";
    r.view.input.fixture.power_factor = "1.5";
    r.run->do_measure_bryla();
    EXPECT_EQ(
        r.view.infos.back(),
        "Inccorect Fixture Data!|Height [m]: \"abc\" is not a number\nPower Factor [-]: 1.5 is not between 0 and 1");
    r.view.input.fixture.power_factor = "0.95";
    r.view.input.fixture.height = "0.1";
    r.other_sequence_running = true;
    r.run->do_measure_bryla();
    EXPECT_FALSE(r.run->running());
    EXPECT_FALSE(std::filesystem::exists(r.results / "Tarvek"));
    r.other_sequence_running = false;
    r.run->do_measure_bryla();
    EXPECT_TRUE(r.run->running());
    EXPECT_TRUE(r.view.running);
    EXPECT_TRUE(std::filesystem::is_directory(r.results / "Tarvek/2026-12-14_LID/9_5_Lamp_A_2"));
}

TEST(LidRun, RangeChecksStopTheRunAtState0) {
    struct Case {
        double gamma, c;
        const char* message;
    } cases[] = {{0, 25, "Measurement cannot be performed due to range too small for C "},
                 {14, 10, "Measurement cannot be performed due to range too small for y "}};
    for (const auto& c : cases) {
        goniometer_emulator::ControllerOptions o;
        o.position = {c.gamma, -50, c.c};
        LidRig r(o);
        r.open_window();
        r.run->do_measure_bryla();
        r.tick();
        EXPECT_FALSE(r.run->running());
        EXPECT_EQ(r.view.log.front().first, c.message);
        EXPECT_EQ(r.view.log.front().second, "orange");
    }
}

TEST(LidRun, CustomZeroDialogAndItsAnswers) {
    LidRig r;
    r.open_window();
    r.gonio.rig.controller->place(goniometer_emulator::Axis::c, 0.5);
    r.gonio.run_for(300ms);
    r.run->do_measure_bryla();
    for (int i = 0; i < 5; ++i) r.tick();
    EXPECT_EQ(r.zmiana_stanu, 0.5);
    EXPECT_EQ(r.view.custom_zero_dialogs, 1);  // once, while it is open
    r.run->custom_zero_answer(true);
    r.gonio.rig.controller->clear_received();
    ASSERT_TRUE(r.tick_until(3.5));
    const auto m = moves(r.sent());
    EXPECT_EQ(std::vector<std::string>(m.begin(), m.begin() + 3), (std::vector<std::string>{"A", "S", "D"}));

    // Closed without an answer counts as Stop.
    LidRig q;
    q.open_window();
    q.gonio.rig.controller->place(goniometer_emulator::Axis::c, 0.5);
    q.gonio.run_for(300ms);
    q.run->do_measure_bryla();
    q.tick();
    q.tick();
    q.run->custom_zero_answer(false);
    EXPECT_FALSE(q.run->running());
}

// Illuminance table by C direction at the lab's 5.66 m.
void c_readings(LidRig& r, std::map<int, double> lx) {
    virtual_lab::Luminaire l;
    l.intensity = [lx](double c, double) {
        int k = static_cast<int>(std::lround(c / 45.0)) * 45 % 360;
        auto it = lx.find(k);
        return (it == lx.end() ? 100.0 : it->second) * 5.66 * 5.66;
    };
    r.lab.set_luminaire(l);
}

TEST(LidRun, CDirectionCheck) {
    {
        LidRig r;
        c_readings(r, {{0, 100}, {45, 103}, {90, 98}, {135, 104.9}, {180, 101}});
        r.open_window();
        r.run->do_measure_bryla();
        ASSERT_TRUE(r.tick_until(5)) << r.view.last_log() << " " << r.zmiana_stanu;
        EXPECT_TRUE(r.view.logged(
            "Correct configuration. The difference for different directions C is equal to 4.9%. Start LID "
            "meauserements. The rotation axis C and the position of the spectrometer must be aligned."));
        EXPECT_EQ(r.run->tablica_weryfikacji_kierunku.size(), 5u);
        EXPECT_EQ(count(moves(r.sent()), "L 45"), 4);
        EXPECT_EQ(count(moves(r.sent()), "G2"), 1);
    }
    {
        LidRig r;
        c_readings(r, {{0, 100}, {45, 103}, {90, 106}, {135, 104.9}, {180, 101}});
        r.open_window();
        r.run->do_measure_bryla();
        ASSERT_TRUE(r.tick_until(3.54));
        for (int i = 0; i < 5; ++i) r.tick();
        ASSERT_EQ(r.view.c_direction_dialogs.size(), 1u);
        EXPECT_NEAR(r.view.c_direction_dialogs[0], 6.0, 1e-9);
        EXPECT_EQ(r.view.last_log(),
                  "Incorrect configuration for measurements. Measurement interrupted. Difference for different "
                  "directions C above 5%.");
        EXPECT_EQ(r.zmiana_stanu, 3.54);
        r.run->c_direction_answer(true);
        EXPECT_EQ(r.zmiana_stanu, 4);
    }
    {
        // No light at C0 proves nothing: the run stops.
        LidRig r;
        c_readings(r, {{0, 0}, {45, 103}, {90, 106}, {135, 104.9}, {180, 101}});
        r.open_window();
        r.run->do_measure_bryla();
        EXPECT_FALSE(r.tick_until(4));
        EXPECT_NE(r.view.last_log().find("No light measured at C0"), std::string::npos);
    }
}

TEST(LidRun, FullSweepsCommandLog) {
    LidRig r;
    r.settings.step_y_LID = 10;
    r.settings.step_C_LID = 90;  // two sweeps: C 0 / 180 and C 90 / 270
    r.open_window();
    r.run->do_measure_bryla();
    ASSERT_TRUE(r.tick_until(5));
    r.gonio.rig.controller->clear_received();
    ASSERT_TRUE(r.run_to_end());
    const auto m = moves(r.sent());
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[0], "speed1 10");
    EXPECT_EQ(m[1], "LIVE-90");
    EXPECT_EQ(count(m, "LIVE-90"), 1);
    EXPECT_EQ(count(m, "M 10"), 18);   // −90 → 90
    EXPECT_EQ(count(m, "M -10"), 18);  // 90 → −90
    EXPECT_EQ(count(m, "L 90"), 1);
    // Once per sweep at γ 0, and once more at the end.
    EXPECT_EQ(count(m, "H2"), 3);
    const std::vector<std::string> tail(m.end() - 5, m.end());
    // STOP goes out past the queue.
    EXPECT_EQ(tail, (std::vector<std::string>{"STOP", "speed1 10", "Odblokuj", "H2", "G2"}));
    EXPECT_EQ(r.zmiana_stanu, 0);
    EXPECT_TRUE(r.view.live_enabled);
}

TEST(LidRun, RunSpeedsReachTheController) {
    // C turns at 75 °/s during a run, faster than the Settings tab's sliders go: the driver
    // must pass it on rather than leave C at the last speed set.
    LidRig r;
    r.open_window();
    r.run->do_measure_bryla();
    ASSERT_TRUE(r.tick_until(5));
    const auto m = moves(r.sent());
    const std::vector<std::string> speeds{"speed1 0.25", "speed2 50", "speed3 75"};
    EXPECT_NE(std::search(m.begin(), m.end(), speeds.begin(), speeds.end()), m.end());
    EXPECT_EQ(r.gonio.rig.controller->speed(goniometer_emulator::Axis::c), 75.0);
    for (const auto& [text, colour] : r.gonio.rig.host.status_list()) {
        EXPECT_EQ(text.find("Incorrect speed"), std::string::npos) << text;
    }
}

TEST(LidRun, StopsOfAFullSweepAndTheirLabels) {
    LidRig r;  // one sweep at C 0 with γ step 1
    r.open_window();
    r.run->do_measure_bryla();
    ASSERT_TRUE(r.run_to_end());
    const auto y = stops(r.run->tablica_wynikow_y);
    ASSERT_EQ(y.size(), 181u);
    // A stop counts as reached within 0.05° of its step, and its γ is the mean of the position
    // read on arrival and the one read with the result.
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], -90.0 + static_cast<double>(i), 0.05) << i;
    // The intensity follows the luminaire: 1000·cos γ.
    const auto& rows = r.run->wiersz_wynikow_IxyCCT;
    EXPECT_NEAR(rows[90].I, 1000.0, 0.01);
    EXPECT_NEAR(rows[150].I, 1000.0 * std::cos(rows[150].gamma * M_PI / 180), 1.0);
    // γ below 0 is the plane C + 180.
    ASSERT_EQ(r.view.rows.size(), 181u);
    EXPECT_EQ(r.view.rows.front()[0], "180");
    EXPECT_EQ(r.view.rows.back()[0], "0");
    EXPECT_NEAR(std::stod(r.view.rows.back()[1]), 90.0, 0.05);
    // One spectrum file per stop, written at the end of the sweep.
    EXPECT_TRUE(r.run->tablica_spektrum_do_zapisu.empty());
    const auto spectra = std::filesystem::path(r.run->folder.katalog_zapisu) / "Spectral_distributions";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(spectra), std::filesystem::directory_iterator()), 181);
    for (const auto& info : r.view.infos) EXPECT_FALSE(info.starts_with("Measurement stopped")) << info;
}

// A sample without colour (its reading has no chromaticity: no light) says so in its spectrum file,
// so that the visualiser and the reports make no colour of its noise; a sample with colour writes
// its rows as they are.
TEST(LidRun, ASpectrumFileOfASampleWithoutColourSaysSo) {
    for (const bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "no colour");
        LidRig r;
        r.settings.step_y_LID = 30;
        if (!colour) r.spectrometer.x = std::numeric_limits<double>::quiet_NaN();
        r.open_window();
        r.run->do_measure_bryla();
        ASSERT_TRUE(r.run_to_end());
        r.run->wait_for_spectrum_files();
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(r.run->folder.katalog_zapisu) /
                                                                 "Spectral_distributions")) {
            ++files;
            const auto info = foundations::load_file(e.path()).info_list;
            const auto verdict = colorimetry::stored_verdict(info);
            EXPECT_EQ(verdict.has_value(), !colour) << e.path().filename();
            if (verdict) {
                EXPECT_EQ(verdict->why, "No light: the spectrum is too weak to give a colour.");
            }
        }
        EXPECT_EQ(files, 7);  // −90 .. 90 in steps of 30
        // The colour file holds no colour of noise: 0 for X, Y and Z where the samples gave none,
        // beside their intensities.
        int colour_files = 0;
        for (const auto& e : std::filesystem::directory_iterator(r.run->folder.katalog_zapisu)) {
            if (e.path().filename().string().find("_IXYZ_") == std::string::npos) continue;
            ++colour_files;
            const auto ies = foundations::read_file(e.path());
            ASSERT_TRUE(ies.ok);
            ASSERT_FALSE(ies.x_rows.empty());
            double largest = 0;
            for (const auto* rows : {&ies.x_rows, &ies.y_rows, &ies.z_rows})
                for (const auto& row : *rows)
                    for (const auto& v : row) largest = std::max(largest, std::stod(v));
            EXPECT_EQ(largest > 0, colour);
            EXPECT_GT(ies.candela[0][0], 0.0);
        }
        EXPECT_EQ(colour_files, 1);
    }
}

// A run stopped in its sweep keeps the spectra measured so far and writes no IES file and no
// summary under a result's name: what it measured goes into a summary named incomplete, with the
// planned angles it lacks, and the operator is told, with the number of spectra and where they are.
TEST(LidRun, AStoppedRunSaysWhatItKeptAndWhatItDidNotWrite) {
    LidRig r;
    r.open_window();
    r.run->do_measure_bryla();
    for (int i = 0; i < 20000 && r.run->running() && r.view.rows.size() < 20; ++i) r.tick();
    ASSERT_GE(r.view.rows.size(), 20u);
    r.run->do_measure_bryla();
    ASSERT_FALSE(r.run->running());
    EXPECT_EQ(r.run->outcome().ending, LidEnding::Stopped);
    EXPECT_EQ(r.run->outcome().reason, "Measurement stopped by the operator.");
    r.run->wait_for_spectrum_files();
    const std::filesystem::path folder = r.run->folder.katalog_zapisu;
    const auto files = std::distance(std::filesystem::directory_iterator(folder / "Spectral_distributions"),
                                     std::filesystem::directory_iterator());
    ASSERT_GT(files, 0);
    ASSERT_FALSE(r.view.infos.empty());
    // γ step 1: 181 stops in the sweep at C 0, of which the first 20 were measured.
    const auto& missing = r.run->outcome().missing;
    EXPECT_EQ(missing.size(), 181u - static_cast<std::size_t>(files));
    const std::string info = r.view.infos.back();
    EXPECT_TRUE(info.starts_with("The measurement did not complete: no IES file.|" + std::to_string(missing.size()) +
                                 " planned angle(s) not measured: "))
        << info;
    EXPECT_TRUE(info.ends_with("\n" + std::to_string(files) +
                               " spectra and what was measured (INCOMPLETE_001.summary_LID.csv) are kept in\n" +
                               folder.string()))
        << info;
    // Indeed none was written under a result's name.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_NE(e.path().extension(), ".ies") << e.path();
    EXPECT_FALSE(std::filesystem::exists(r.run->folder.sciezka_zapisu));
    const std::string summary = q58::test::read_text(folder / "INCOMPLETE_001.summary_LID.csv");
    EXPECT_NE(summary.find("INCOMPLETE:;Measurement stopped by the operator.\r\nMissing planned angles:;" +
                           std::to_string(missing.size()) +
                           "\r\nC [degree];y [degree];why\r\n180,0;70,0;not measured: the run was stopped\r\n"),
              std::string::npos)
        << summary;
    // The sweep it was in: its samples, C 180 by |γ| from the one nearest 0.
    EXPECT_NE(summary.find("\r\nC180,0\r\ny [degree];Y [lx]"), std::string::npos) << summary;
}

TEST(LidRun, HalfPlanesOfScenario2) {
    LidRig r;
    r.view.input.scenario = 2;
    r.open_window();
    r.run->do_measure_bryla();
    ASSERT_TRUE(r.run_to_end());
    const auto m = moves(r.sent());
    EXPECT_EQ(count(m, "L 15"), 6);
    EXPECT_EQ(count(m, "M 2.5"), 36 * 4);
    EXPECT_EQ(count(m, "M -2.5"), 36 * 3);
    // The last half-plane (C 90) was measured from 0 up to 90.
    EXPECT_NEAR(r.run->tablica_wynikow_y.back(), 90.0, 1e-3);
    EXPECT_EQ(r.view.rows.back()[0], "90.0");
}

// The point that opens a half-plane is taken at the mode's own γ speed, with the arm seen standing
// at the plane's first stop; stop-and-measure polls the positions once more before its first step.
TEST(LidRun, FirstPointOfAHalfPlane) {
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "stop-and-measure");
        LidRig r;
        r.view.input.scenario = 2;
        r.settings.czy_mesure_LID_online = live;
        r.settings.speed_1_LID_zatrzymanie = 7;
        r.window.live_scenario = 3;
        r.open_window();
        r.run->do_measure_bryla();
        ASSERT_TRUE(r.tick_until(10));
        r.gonio.rig.controller->clear_received();
        const int readings = r.spectrometer.blocking;
        int passes = 0;
        for (int i = 0; i < 40 && r.zmiana_stanu == 10; ++i) {
            passes = r.gonio.sup.passes();
            r.run->tick_block();
            if (r.zmiana_stanu == 10) r.gonio.run_for(50ms);
        }
        EXPECT_EQ(r.zmiana_stanu, 11);
        EXPECT_EQ(r.spectrometer.blocking, readings + 1);
        EXPECT_EQ(r.gonio.sup.passes(), passes + (live ? 0 : 1));  // in the tick that took the point
        r.gonio.run_for(50ms);
        EXPECT_EQ(moves(r.sent()), (std::vector<std::string>{live ? "speed1 3" : "speed1 7"}));
        ASSERT_EQ(r.run->tablica_wynikow_y.size(), 1u);
        EXPECT_NEAR(r.run->tablica_wynikow_y[0], 0, 0.01);
    }
}

// The rewind after six ticks without spectrometer, state by state.
TEST(LidRun, RewindTable) {
    struct Case {
        bool live;
        double state, after;
    } cases[] = {
        {false, 6.1, 5.991}, {false, 5.95, 5.991}, {false, 11.45, 11.991}, {false, 3.52, 3.5},
        {false, 7, 6.3},     {false, 12, 11.73},   {false, 6.3, 6.3},      {false, 3.3, 3.3},
        {true, 6.1, 5.991},  {true, 6.3, 6.3},     {true, 11.5, 11.991},   {true, 20, 20},
    };
    for (const auto& c : cases) {
        LidRig r;
        r.open_window();
        r.settings.czy_mesure_LID_online = c.live;
        r.run->do_measure_bryla();
        r.zmiana_stanu = c.state;
        r.spectrometer.is_connected = false;
        for (int i = 0; i < 5; ++i) r.tick();
        EXPECT_EQ(r.zmiana_stanu, c.state) << "five ticks leave " << c.state << " alone";
        EXPECT_TRUE(r.view.log.empty());
        // Moves queued for the arm a moment before, not yet written: dropped with the stop.
        r.gonio.rig.driver->obrot_w_poziom(5);
        r.gonio.rig.driver->obrot_w_pion(15);
        const std::vector<std::string> queued = r.gonio.rig.driver->command_queue().snapshot();
        r.gonio.rig.controller->clear_received();
        r.tick();
        EXPECT_EQ(r.zmiana_stanu, c.after) << c.state << (c.live ? " live" : "");
        EXPECT_EQ(r.view.last_log(), "Error comunication with spectrometer.Waiting  for reconnect.");
        r.gonio.run_for(500ms);
        EXPECT_GE(count(r.sent(), "STOP"), 1) << c.state;
        for (const std::string& move : {std::string("M 5"), std::string("L 15")}) {
            ASSERT_EQ(count(queued, move), 1) << move;
            EXPECT_EQ(count(r.sent(), move), 0) << c.state << ": " << move << " was sent after the stop";
        }
    }
}

// After a lost device C goes back through its custom zero and on to the plane: a full sweep's C
// is half the planned value, a half-plane's the planned value.
TEST(LidRun, CReturnToThePlane) {
    struct Case {
        int scenario;
        double from, reached;
        const char* turn;
    } cases[] = {
        {1, 6.3, 7, "L 90"},     // planned C 180 of the second sweep
        {2, 11.73, 12, "L 15"},  // planned C 15 of the second half-plane
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        LidRig r;
        r.settings.step_C_LID = 90;
        r.view.input.scenario = c.scenario;
        r.open_window();
        r.run->do_measure_bryla();
        ASSERT_TRUE(r.tick_until(c.scenario == 1 ? 5 : 10));
        r.run->index_C = 1;
        r.run->wiersz_wynikow_IxyCCT.push_back({});
        r.zmiana_stanu = c.from;
        r.gonio.rig.controller->clear_received();
        ASSERT_TRUE(r.tick_until(c.reached));
        EXPECT_EQ(moves(r.sent()), (std::vector<std::string>{"G2", c.turn}));
        EXPECT_TRUE(r.run->wiersz_wynikow_IxyCCT.empty());
    }
}

TEST(LidRun, SpectrometerLostMidSweepIsRecovered) {
    LidRig r;
    r.settings.step_y_LID = 10;
    r.open_window();
    r.run->do_measure_bryla();
    ASSERT_TRUE(r.tick_until(6.1));
    ASSERT_TRUE(r.tick_until(6.1));  // the second stop
    r.spectrometer.is_connected = false;
    for (int i = 0; i < 10; ++i) r.tick();
    EXPECT_EQ(r.zmiana_stanu, 5.991);
    r.spectrometer.is_connected = true;
    ASSERT_TRUE(r.run_to_end());
    const auto y = stops(r.run->tablica_wynikow_y);
    ASSERT_EQ(y.size(), 19u);
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], -90.0 + 10.0 * static_cast<double>(i), 0.05);
}

TEST(LidRun, GoniometerLostAndSafetyLatch) {
    {
        LidRig r;
        r.settings.step_y_LID = 10;
        r.open_window();
        r.run->do_measure_bryla();
        ASSERT_TRUE(r.tick_until(6.1));
        r.gonio.rig.bridge->unplug();
        for (int i = 0; i < 10; ++i) r.tick();
        EXPECT_EQ(r.view.last_log(), "Error comunication with goniometer! Waiting  for reconnect.");
        EXPECT_EQ(r.zmiana_stanu, 5.991);
        EXPECT_TRUE(r.run->running());
    }
    {
        LidRig r;
        r.settings.step_y_LID = 10;
        r.open_window();
        r.run->do_measure_bryla();
        ASSERT_TRUE(r.tick_until(6.1));
        r.gonio.rig.controller->press_safety();
        for (int i = 0; i < 10 && r.run->running(); ++i) r.tick();
        EXPECT_FALSE(r.run->running());
        EXPECT_TRUE(r.view.logged("STOP LID Meauserement! Goniometer Safety !!!."));
        // The operator unlocks it; the stop does not.
        r.gonio.run_for(500ms);
        EXPECT_TRUE(r.gonio.rig.controller->positions().latched);
    }
}

TEST(LidRun, FailedAndLateReadings) {
    LidRig r;
    r.settings.step_y_LID = 30;
    r.open_window();
    r.run->do_measure_bryla();
    ASSERT_TRUE(r.tick_until(5.95));
    // The next stop fails once, then gives its reading: one sample, one spectrum.
    r.spectrometer.fail_next = 1;
    ASSERT_TRUE(r.tick_until(6.1));
    ASSERT_TRUE(r.tick_until(5.95));
    EXPECT_EQ(r.run->tablica_wynikow_y.size(), 2u);
    // The spectra are written as they come, on the writer's own thread.
    r.run->wait_for_spectrum_files();
    const auto spectra = std::filesystem::path(r.run->folder.katalog_zapisu) / "Spectral_distributions";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(spectra), std::filesystem::directory_iterator()), 2);
    EXPECT_TRUE(r.run->tablica_spektrum_do_zapisu.empty());
    // A reading that takes too long is given up after 10 s; its late answer is ignored.
    r.spectrometer.reading_times = {12s};
    ASSERT_TRUE(r.tick_until(6.1));
    ASSERT_TRUE(r.tick_until(5.95));
    EXPECT_GE(r.spectrometer.cancels, 1);
    // A stop that never reads is left out after a few attempts with a message.
    r.spectrometer.fail_next = 100;
    ASSERT_TRUE(r.tick_until(6.1));
    ASSERT_TRUE(r.tick_until(5.95));
    r.spectrometer.fail_next = 0;
    EXPECT_TRUE(std::any_of(r.view.log.begin(), r.view.log.end(), [](const auto& l) {
        return l.first.find("after 5 attempts; the point is left out.") != std::string::npos;
    }));
    ASSERT_TRUE(r.run_to_end());
    const auto y = stops(r.run->tablica_wynikow_y);
    EXPECT_EQ(std::adjacent_find(y.begin(), y.end()), y.end());
    EXPECT_EQ(y.size(), 6u);  // −90 .. 90 by 30, one stop left out
}

// A failed reading at the sweep's last stop is taken again as at any other: it was dropped, and the
// sweep was written without γ 90 and without naming it among the points left out.
TEST(LidRun, AFailedReadingAtTheLastStopIsTakenAgain) {
    LidRig r;
    r.settings.step_y_LID = 30;
    r.open_window();
    r.run->do_measure_bryla();
    bool failed = false;
    for (int i = 0; i < 40000 && r.run->running() && !failed; ++i) {
        r.tick();
        if (r.zmiana_stanu == 6 && stops(r.run->tablica_wynikow_y).size() == 6) {
            r.spectrometer.fail_next = 1;  // the reading at γ 90
            failed = true;
        }
    }
    ASSERT_TRUE(failed);
    ASSERT_TRUE(r.run_to_end());
    const auto y = stops(r.run->tablica_wynikow_y);
    ASSERT_EQ(y.size(), 7u);
    EXPECT_NEAR(y.back(), 90, 0.01);
    EXPECT_EQ(r.spectrometer.fail_next, 0);
    for (const auto& [text, colour] : r.view.log) EXPECT_EQ(text.find("left out"), std::string::npos) << text;
}

}  // namespace
}  // namespace q58::sequencer

namespace q58::sequencer {
namespace {

// A wait for a position ends with a message: an arm that creeps ends after 300 s, one whose
// axis does not move at all as soon as that is seen.
TEST(LidRun, PositionWaitsEndWithAMessage) {
    struct Case {
        const char* name;
        bool before_the_move;  // the arm hindered before the move to the start is sent, else after
        std::function<void(test::LidRig&)> hinder;
        std::string message;
    };
    const Case cases[] = {
        {"creeping", false, [](test::LidRig& r) { r.gonio.rig.driver->set_speed_1(0.05); },
         "The goniometer did not reach the start of the sweep within 300 s. Measurement stopped."},
        {"stuck", true,
         [](test::LidRig& r) {
             auto faults = r.gonio.rig.controller->faults();
             faults.stuck[0] = true;
             r.gonio.rig.controller->set_faults(faults);
         },
         "γ axis does not move. Measurement stopped."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LidRig r;
        r.open_window();
        r.run->do_measure_bryla();
        ASSERT_TRUE(r.tick_until(5));
        if (c.before_the_move) c.hinder(r);
        r.tick();
        if (!c.before_the_move) c.hinder(r);
        EXPECT_TRUE(r.run_to_end(20000));
        EXPECT_EQ(r.view.log.back().first, c.message);
        EXPECT_EQ(r.view.log.back().second, "red");
    }
}

// The goniometer falls silent, answers what cannot be read, or leaves γ where it stands, as the
// fourth step of a sweep is sent (moves are still carried out while it is silent). Nothing is
// measured on: a controller that does not answer counts as lost (red message, the run rewound,
// the arm stopped) and the sweep goes on from its last stop once it answers again; an axis that
// does not move stops the run. Every spectrum file is written once and holds the light of its
// own direction, and the IES files hold the luminaire (1000 cd · cos γ).
TEST(LidRun, AControllerThatFallsSilentOrLeavesAnAxisStillIsNotMeasuredOn) {
    struct Case {
        const char* name;
        std::function<void(goniometer_emulator::ControllerFaults&)> fault;
        std::string message;
        bool goes_on;
    };
    const Case cases[] = {
        {"silent", [](auto& f) { f.silent = true; }, "No answer from the controller", true},
        {"malformed", [](auto& f) { f.malformed_values = true; }, "Unreadable answer from the controller", true},
        {"γ stuck", [](auto& f) { f.stuck[0] = true; }, "γ axis does not move. Measurement stopped.", false},
    };
    const double r2 = 5.66 * 5.66;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LidRig r;
        r.settings.step_y_LID = 10;
        r.open_window();
        r.run->do_measure_bryla();
        for (int i = 0; i < 20000 && !(r.zmiana_stanu == 5.95 && r.run->tablica_wynikow_y.size() == 3); ++i) r.tick();
        ASSERT_EQ(r.run->tablica_wynikow_y.size(), 3u);  // −90, −80, −70
        auto faults = r.gonio.rig.controller->faults();
        c.fault(faults);
        r.gonio.rig.controller->set_faults(faults);
        for (int i = 0; i < 600 && r.run->running(); ++i) r.tick();  // 30 s
        EXPECT_NE(std::find(r.view.log.begin(), r.view.log.end(), std::make_pair(c.message, std::string("red"))),
                  r.view.log.end())
            << r.view.last_log();
        EXPECT_EQ(r.run->tablica_wynikow_y.size(), 3u);
        EXPECT_EQ(r.run->running(), c.goes_on);
        const auto& gamma = r.gonio.rig.controller->positions().moving;
        EXPECT_FALSE(gamma[0]);  // the arm stands
        if (c.goes_on) {
            EXPECT_EQ(r.zmiana_stanu, 5.991);
            r.gonio.rig.controller->set_faults({});
            ASSERT_TRUE(r.run_to_end());
            const auto y = stops(r.run->tablica_wynikow_y);
            ASSERT_EQ(y.size(), 19u);
            for (std::size_t i = 0; i < y.size(); ++i)
                EXPECT_NEAR(y[i], -90.0 + 10.0 * static_cast<double>(i), 0.05) << i;
        }
        r.run->wait_for_spectrum_files();

        const std::filesystem::path folder = r.run->folder.katalog_zapisu;
        std::optional<std::filesystem::path> ies;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            if (e.path().filename().string().starts_with("002.")) ies = e.path();
        }
        EXPECT_EQ(ies.has_value(), c.goes_on);
        if (ies) {
            const auto read = foundations::read_file(*ies);
            ASSERT_TRUE(read.ok);
            ASSERT_EQ(read.c_angles, (std::vector<double>{0, 180}));
            for (std::size_t p = 0; p < read.c_angles.size(); ++p) {
                for (std::size_t g = 0; g < read.gamma_angles.size(); ++g) {
                    const double a = read.gamma_angles[g];
                    if (a >= 89.5) continue;
                    const double expected = 1000.0 * std::cos(a * M_PI / 180);
                    EXPECT_NEAR(read.candela[p][g], expected, 0.01 * expected + 0.5)
                        << "C " << read.c_angles[p] << " γ " << a;
                }
            }
        }
        // One file per listed sample, none written over by another, each at its direction's level.
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder / "Spectral_distributions")) {
            const std::string name = e.path().filename().string();  // "C<c>_y_<γ>.sepctr"
            const auto y_at = name.find("_y_");
            ASSERT_NE(y_at, std::string::npos) << name;
            const double a = std::stod(name.substr(y_at + 3, name.size() - y_at - 3 - 7));
            ++files;
            if (std::fabs(a) >= 89.5) continue;
            const auto values = foundations::load_file(e.path()).values.as_list();
            ASSERT_FALSE(values.empty()) << name;
            const double expected = 1000.0 * std::cos(a * M_PI / 180) / r2;
            EXPECT_NEAR(values.front().as_number(), expected, 0.01 * expected + 0.01) << name;
        }
        EXPECT_EQ(files, static_cast<int>(r.view.rows.size()));
    }
}

}  // namespace
}  // namespace q58::sequencer

namespace q58::sequencer {
namespace {

// The IES files a run left in its folder.
std::vector<std::filesystem::path> ies_files(const std::string& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".ies") out.push_back(e.path());
    return out;
}

// In a Live sweep the goniometer falls silent for 0.2 s as each reading starts: no sample is
// labelled across a silence; each is left out and γ goes back, and after the fourth at one place
// the run stops in red.
TEST(LidRun, LiveReadingsOverWhichGammaWentUnreadAreLeftOutAndStopTheRunWhenTheyGoOn) {
    LidRig r;
    r.settings.step_y_LID = 10;
    r.settings.czy_mesure_LID_online = true;
    r.open_window();
    r.run->do_measure_bryla();
    auto& controller = *r.gonio.rig.controller;
    const auto silence = [&](bool on) {
        auto faults = controller.faults();
        faults.silent = on;
        controller.set_faults(faults);
    };
    int silent_ticks = 0;
    std::size_t samples = 0;
    for (int i = 0; i < 20000 && r.run->running(); ++i) {
        r.tick();
        if (silent_ticks > 0 && --silent_ticks == 0) silence(false);
        // The next tick starts a reading.
        if (r.run->tablica_wynikow_y.size() >= 3 && r.zmiana_stanu == 6 && silent_ticks == 0) {
            if (samples == 0) samples = r.run->tablica_wynikow_y.size();
            silence(true);
            silent_ticks = 4;
        }
    }
    ASSERT_FALSE(r.run->running());
    ASSERT_GT(samples, 0u);
    EXPECT_EQ(r.run->tablica_wynikow_y.size(), samples);
    int left_out = 0;
    for (const auto& [text, colour] : r.view.log)
        if (text.starts_with("The goniometer did not report γ during the reading from γ ")) {
            EXPECT_EQ(colour, "orange");
            ++left_out;
        }
    EXPECT_EQ(left_out, 3);
    EXPECT_TRUE(r.view.log.back().first.starts_with("The goniometer did not report γ during 4 readings at γ "))
        << r.view.log.back().first;
    EXPECT_TRUE(r.view.log.back().first.ends_with("°. Measurement stopped.")) << r.view.log.back().first;
    EXPECT_EQ(r.view.log.back().second, "red");
}

// The arm comes to a halt short of its stop and stays there, the controller answering: after the
// wait the point is measured where the arm stands, read once it stands, and the status line says
// that it lies off the planned grid; its light is that of where it stands. A reading of that
// point that fails is taken again there (the retry once found no arrival at the stop and ended the
// run in red as though γ did not move).
TEST(LidRun, AStopTheArmDoesNotReachIsMeasuredWhereItStandsAndSaidToBeOffTheGrid) {
    for (const int failures : {0, 1}) {
        SCOPED_TRACE(failures);
        LidRig r;
        r.settings.step_y_LID = 10;
        r.open_window();
        r.run->do_measure_bryla();
        auto& controller = *r.gonio.rig.controller;
        bool halted = false;
        for (int i = 0; i < 40000 && r.run->running(); ++i) {
            r.tick();
            const auto p = controller.positions();
            if (r.run->tablica_wynikow_y.size() == 3 && r.zmiana_stanu == 6 && p.moving[0] && p.gamma_custom > -67 &&
                p.gamma_custom < -63) {
                auto faults = controller.faults();
                faults.stuck[0] = true;  // it halts where it is
                controller.set_faults(faults);
                r.spectrometer.fail_next = failures;
                halted = true;
                break;
            }
        }
        ASSERT_TRUE(halted);
        const double stands = controller.positions().gamma_custom;
        for (int i = 0; i < 400 && r.run->tablica_wynikow_y.size() == 3; ++i) r.tick();
        ASSERT_EQ(r.run->tablica_wynikow_y.size(), 4u);
        const auto& row = r.run->wiersz_wynikow_IxyCCT.back();
        EXPECT_NEAR(row.gamma, stands, 0.01);
        EXPECT_NEAR(row.I, 1000 * std::cos(stands * M_PI / 180), 1);
        bool said = false;
        for (const auto& [text, colour] : r.view.log)
            said = said || (colour == "orange" && text.find("off the planned grid") != std::string::npos &&
                            text.find("-60.0") != std::string::npos);
        EXPECT_TRUE(said);

        // The axis comes free again: the sweep goes on at the stop it missed and then on its grid,
        // each point where the arm stood while its light was read.
        auto faults = controller.faults();
        faults.stuck[0] = false;
        controller.set_faults(faults);
        for (int i = 0; i < 4000 && r.run->running() && r.run->tablica_wynikow_y.size() < 6; ++i) r.tick();
        ASSERT_EQ(r.run->tablica_wynikow_y.size(), 6u);
        for (std::size_t k : {4u, 5u}) {
            const auto& at = r.run->wiersz_wynikow_IxyCCT[k];
            EXPECT_NEAR(at.gamma, k == 4 ? -60.0 : -50.0, 0.01);
            EXPECT_NEAR(at.I, 1000 * std::cos(at.gamma * M_PI / 180), 1) << at.gamma;
        }
        r.run->wait_for_spectrum_files();
    }
}

// Something moves the arm off its stop while the light is read: the reading does not stand. The
// arm is stopped, brought back to the stop it was pushed from and the stop measured there, at its
// planned angle (the point was taken where the arm then stood, −56…−59.9 for the stop −60, and the
// sweep went on at −50: −60 was never measured and the results filled it in).
TEST(LidRun, APointWhoseArmMovedDuringTheReadingIsMeasuredAgainAtItsStop) {
    LidRig r;
    r.settings.step_y_LID = 10;
    r.spectrometer.reading_time = 1000ms;
    r.open_window();
    r.run->do_measure_bryla();
    auto& controller = *r.gonio.rig.controller;
    bool pushed = false;
    for (int i = 0; i < 40000 && r.run->running(); ++i) {
        r.tick();
        if (r.run->tablica_wynikow_y.size() == 3 && r.zmiana_stanu == 6.1) {
            controller.feed("M 4\n");  // a move the run did not send, under way during the reading
            pushed = true;
            break;
        }
    }
    ASSERT_TRUE(pushed);
    for (int i = 0; i < 4000 && r.run->running() && r.run->tablica_wynikow_y.size() < 5; ++i) r.tick();
    ASSERT_EQ(r.run->tablica_wynikow_y.size(), 5u);
    for (std::size_t k : {3u, 4u}) {
        const auto& at = r.run->wiersz_wynikow_IxyCCT[k];
        EXPECT_NEAR(at.gamma, k == 3 ? -60.0 : -50.0, 0.05);
        EXPECT_NEAR(at.I, 1000 * std::cos(at.gamma * M_PI / 180), 1) << at.gamma;
    }
    bool said = false;
    for (const auto& [text, colour] : r.view.log)
        said = said || (colour == "orange" && text.find("while the light was read") != std::string::npos);
    EXPECT_TRUE(said);
    ASSERT_TRUE(r.run_to_end());
    EXPECT_EQ(r.run->outcome().ending, LidEnding::Complete) << r.view.last_log();
    r.run->wait_for_spectrum_files();
}

// The start check counts the goniometer window's guard, which stops γ beyond ±98°: with its
// custom zero at γ 10 a sweep would reach 100° and is refused, saying why and what to do; one
// from γ 8 reaches the guard exactly and starts. After a stopped run the arm stands where it
// was stopped: the refusal says to bring γ back to its custom zero.
TEST(LidRun, TheStartCheckCountsTheGuardAndSaysWhatToDo) {
    struct Case {
        const char* name;
        double zero;    // global γ of the custom zero
        double stands;  // custom γ of the arm at START
        bool starts;
        std::string status;  // the status line
        std::string window;  // a part of the window's second line
    };
    const Case cases[] = {
        {"custom zero at 10", 10, 0, false,
         "Measurement cannot be performed: the sweep would take γ to 100.0°, beyond the goniometer window's guard of "
         "98°, which stops γ there.",
         "Set the custom zero of γ within 8° of the goniometer's 0"},
        {"custom zero at 8", 8, 0, true, "", ""},
        {"stopped at -63.35", 0, -63.35, false, "Measurement cannot be performed due to range too small for y ",
         "γ stands at -63.35° from its custom zero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        goniometer_emulator::ControllerOptions o;
        o.position = {c.zero, -50, 0};
        LidRig r(o);
        if (c.stands != 0) {
            r.gonio.rig.controller->place(goniometer_emulator::Axis::gamma, c.zero + c.stands);
            r.gonio.run_for(500ms);
        }
        r.open_window();
        r.run->do_measure_bryla();
        r.tick();
        EXPECT_EQ(r.run->running(), c.starts);
        if (c.starts) continue;
        ASSERT_FALSE(r.view.log.empty());
        EXPECT_EQ(r.view.log.front(), std::make_pair(c.status, std::string("orange")));
        ASSERT_FALSE(r.view.infos.empty());
        EXPECT_NE(r.view.infos.back().find(c.window), std::string::npos) << r.view.infos.back();
        EXPECT_NE(r.view.infos.back().find("press START again"), std::string::npos) << r.view.infos.back();
    }
}

// The encoder drifts from γ as the arm travels, until the goniometer window's guard stops γ in
// the middle of a sweep: the run ends in red, writing no IES file, rather than measuring on
// where the arm was stopped.
TEST(LidRun, ASweepStoppedByTheGuardEndsTheRunInRed) {
    goniometer_emulator::ControllerOptions o;
    o.position = {5, -50, 0};
    LidRig r(o);
    r.settings.step_y_LID = 10;
    auto faults = r.gonio.rig.controller->faults();
    faults.encoder_drift_per_degree = 0.05;
    r.gonio.rig.controller->set_faults(faults);
    r.open_window();
    r.run->do_measure_bryla();
    ASSERT_TRUE(r.run_to_end(40000));
    ASSERT_FALSE(r.view.log.empty());
    EXPECT_TRUE(r.view.log.back().first.starts_with("Stopped y axis!!!")) << r.view.log.back().first;
    EXPECT_EQ(r.view.log.back().second, "red");
    r.run->wait_for_spectrum_files();
    EXPECT_TRUE(ies_files(r.run->folder.katalog_zapisu).empty());
}

}  // namespace
}  // namespace q58::sequencer
