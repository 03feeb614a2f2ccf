// The moving-head measurement from its start to its files, on a bench head with a known beam.
#include "sequencer/head_measurement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numbers>
#include <sstream>

#include "foundations/formats/ies_file.hpp"
#include "head_measurement_fixture.hpp"
#include "sequencer/head_measurement_files.hpp"

namespace q58::sequencer {
namespace {

using namespace std::chrono_literals;
using test::HeadBench;

std::vector<std::string> lines_of(const std::filesystem::path& p) {
    std::istringstream in(q58::test::read_text(p));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::vector<std::string> fields(const std::string& line, char sep = ' ') {
    std::vector<std::string> out;
    std::string f;
    std::istringstream in(line);
    while (std::getline(in, f, sep)) out.push_back(f);
    return out;
}

std::size_t count_lines_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

TEST(HeadMeasurementRun, FourPlanesFromStartToFiles) {
    HeadBench b;
    b.start();
    b.run_to_end();
    ASSERT_FALSE(b.pomiar_dmx);
    EXPECT_EQ(b.zmiana_stanu, 0);
    EXPECT_EQ(b.stops, 0);
    EXPECT_EQ(b.view.unlocks, 1);
    EXPECT_TRUE(b.run->failures.empty());

    // Planes C 0, 180, 90.0, 270.0, announced as the plan and measured in that order.
    EXPECT_TRUE(b.view.has_text("11. C: [0, 90.0, 180.0, 270.0]"));
    const auto starts = std::vector<std::string>(b.view.text.begin(), b.view.text.end());
    std::vector<std::string> announced;
    for (const auto& l : starts)
        if (l.rfind("11. START MEASUREMENTS FOR C ", 0) == 0) announced.push_back(l.substr(29));
    EXPECT_EQ(announced, (std::vector<std::string>{"0", "180", "90.0", "270.0"}));
    EXPECT_EQ(b.view.curves, (std::vector<std::string>{"yellow|C 0-180", "yellow|", "green|C 90.0-270.0", "green|"}));
    EXPECT_EQ(b.view.exposures.size(), 3u);  // before each plane after the first

    // The head stands where it started.
    EXPECT_EQ(b.frame.get(1), 128);
    EXPECT_EQ(b.frame.get(2), 0);
    EXPECT_EQ(b.frame.get(3), 128);

    const auto dir = b.folder();
    EXPECT_EQ(b.run->written_files,
              (std::vector<std::string>{"custom_center.ies", "custom_center__IXYZ.ies", "custom_center__I.ies",
                                        "custom_center.csv"}));
    for (const char* f : {"custom_center.txt", "custom_center.ies", "custom_center__I.ies", "custom_center__IXYZ.ies",
                          "custom_center.csv", "Spectral_distributions/C0_y_0.0.sepctr",
                          "Spectral_distributions/C180_y_5.0.sepctr", "Spectral_distributions/C90.0_y_45.0.sepctr",
                          "Spectral_distributions/C270.0_y_90.sepctr"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / f)) << f;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Spectral_distributions"),
                            std::filesystem::directory_iterator()),
              4 * 19);

    const auto txt = lines_of(dir / "custom_center.txt");
    ASSERT_EQ(txt.size(), 20u);
    EXPECT_EQ(fields(txt[5]).front(), "1.800000000000000000e+02");
    EXPECT_EQ(fields(txt[11]).back(), "9.000000000000000000e+01");  // γ of the third plane
    for (const auto& l : txt) EXPECT_EQ(fields(l).size(), 19u);

    // 1000·cos γ cd over the lower hemisphere: π · 1000 lm.
    EXPECT_NEAR(b.run->flux_total, 3141.6, 0.01 * 3141.6);
    EXPECT_EQ(b.view.opened, (std::vector<std::string>{(dir / "custom_center__IXYZ.ies").string()}));
    ASSERT_EQ(b.view.labels.size(), 3u);
    EXPECT_EQ(b.view.labels[0].rfind("   Luminous flux [lm]: 31", 0), 0u) << b.view.labels[0];

    const auto ies = foundations::read_file(dir / "custom_center__IXYZ.ies");
    ASSERT_TRUE(ies.ok);
    ASSERT_EQ(ies.gamma_angles.size(), 19u);
    EXPECT_EQ(ies.c_angles, (std::vector<double>{0, 90, 180, 270}));
    EXPECT_EQ(ies.x_rows.size(), 4u);
    for (std::size_t c = 0; c < 4; ++c) {
        for (std::size_t g = 0; g < 19; ++g) {
            EXPECT_NEAR(ies.candela[c][g], 1000 * std::cos(ies.gamma_angles[g] * std::numbers::pi / 180), 1.0);
        }
    }

    const auto csv = q58::test::read_text(dir / "custom_center.csv");
    EXPECT_EQ(csv.rfind("TRYB POMIARU;custom\r\nCzas oboetu o 0.1 st;0.01\r\nData pomiaru;2025-03-07\r\n"
                        "Godzina rozpoczecia;9_5_3\r\n",
                        0),
              0u);
    EXPECT_NE(csv.find("\r\n    \r\nNazwa glowy;MH 5\r\nMODE numer: ;Standard\r\n   \r\nPan;128\r\nPan fine;0\r\n"
                       "Tilt;128\r\nTilt fine;0\r\nDimmer;255\r\nBRYLA FOTOMETRYCZNA\r\nPlaczyzna C1\r\n 0;deg\r\n"
                       "Katy y\r\n 0.0; 5.0; 10.0;"),
              std::string::npos);
    EXPECT_NE(csv.find("\r\nSTRUMIEN SWIETLNY\r\n 31"), std::string::npos);
    EXPECT_NE(csv.find("\r\n       \r\nPOMIAR BARWY\r\nPlaszczyzna C0\r\nKaty y\r\n"), std::string::npos);
    EXPECT_NE(csv.find("\r\nPlaszczyzna C270.0\r\n"), std::string::npos);
    const auto csv_lines = fields(csv, '\n');
    EXPECT_EQ(count_lines_starting(csv_lines, "Placzyzna C"), 16u);  // four planes in each of four sets
}

TEST(HeadMeasurementRun, PointTextsUseTheUnroundedIlluminance) {
    struct Row {
        double Y;
        const char* lux;  // list 4 of the intensity set
        const char* cd;   // list 3, at R 2.5
    };
    const Row rows[] = {{12.34, " 12.3", " 77.1"}, {0.04, " 0.0", " 0.2"}, {0.0, " 0.0", " 0.0"}};
    HeadPlane plane{{0, true}, {}};
    HeadPoint first;
    first.Y = 20.004;
    plane.points.push_back(first);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        HeadPoint p;
        p.gamma = {5.0 * static_cast<double>(i + 1), false};
        p.Y = rows[i].Y;
        plane.points.push_back(p);
    }
    const HeadRunSets sets = head_run_sets({plane}, 2.5);
    const HalfPlane& in = sets.intensity.front();
    EXPECT_EQ(in.illuminance.front(), " 20.0");  // 2 decimals, then 1
    EXPECT_EQ(in.values.front(), " 125.0");
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(in.illuminance[i + 1], rows[i].lux) << rows[i].Y;
        EXPECT_EQ(in.values[i + 1], rows[i].cd) << rows[i].Y;
    }
    EXPECT_EQ(sets.y.front().values[1], " 12.34");
    EXPECT_EQ(in.gamma[1], " 5.0");

    // The curve point of 12.34 lx at R 2.5 is 77 cd.
    HeadBench b;
    b.view.input.step_c_text = "180";
    b.view.input.step_y_text = "45";
    b.spectrometer.scripted = {1, 20, 12.34};  // first reading, γ 0, γ 45
    b.start();
    b.tick_until([&] { return b.zmiana_stanu == 4; });
    ASSERT_GE(b.view.curve_I.size(), 2u);
    EXPECT_EQ(b.view.curve_I[0], 125);
    EXPECT_EQ(b.view.curve_I[1], 77);
    EXPECT_TRUE(b.view.has_text("11. C 0/ y 45.0/// Value: 12.34 lx"));
}

TEST(HeadMeasurementRun, ThePlaneStopsWhereTheSpotEnds) {
    for (const bool out_of_spot : {false, true}) {
        HeadBench b;
        // A beam of 20° FWHM: at γ 35 it is 0.02 % of the axis value.
        b.beam = [](double, double g) { return 1000.0 * std::exp(-4 * std::log(2.0) * g * g / 400); };
        b.view.input.step_c_text = "180";
        b.view.input.czy_measure_out_spot = out_of_spot;
        b.start();
        b.run_to_end();
        const auto txt = lines_of(b.folder() / "custom_center.txt");
        ASSERT_EQ(txt.size(), 10u);
        const auto y_lux = fields(txt[4]);
        ASSERT_EQ(y_lux.size(), 19u);
        const int measured = 1 + 2 * 19;  // the first reading, and both planes
        if (out_of_spot) {
            EXPECT_EQ(b.spectrometer.started, measured);
        } else {
            // γ 0..35 measured, 40..90 filled with zeros, once the axis still had its light and
            // γ 35 read dark a second time (two readings more in each plane).
            EXPECT_EQ(b.spectrometer.started, measured - 2 * 11 + 2 * 2);
            EXPECT_EQ(y_lux[8], "0.000000000000000000e+00");
            EXPECT_EQ(fields(txt[2])[8], "0.000000000000000000e+00");  // A of a filled point
            // The curve ends where the measuring ended (C 180 drawn at negative γ).
            EXPECT_EQ(b.view.curve_gamma.size(), 8u);
            EXPECT_EQ(b.view.curve_gamma.back(), -35);
        }
        EXPECT_EQ(b.run->planes.size(), 2u);
        // Whole DMX steps aim the head within a few thousandths of a degree.
        EXPECT_NEAR(b.run->planes[0].points[7].Y, 1000.0 * std::exp(-4 * std::log(2.0) * 35 * 35 / 400) / 6.25, 1e-4);
    }
}

// The head's lamp goes out in the middle of the second plane: a dark point is not taken for the
// spot's end while the beam's axis has no light either; the run says so in red and holds, and
// measures the plane again from γ 0 once the light is back. A lamp dark only while one point was
// read leaves that point its second reading.
TEST(HeadMeasurementRun, ALampThatGoesOutIsNotTakenForTheEndOfTheSpot) {
    struct Case {
        const char* what;
        int dark_from, dark_to;  // the readings started while the lamp is out (1 is the run's first)
        bool held;               // the run said "No light at the detector" while the lamp was out
    };
    const Case cases[] = {
        {"out for a while", 25, 40, true},
        {"out for one reading", 25, 26, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadBench b;
        bool lamp = true;
        b.beam = [&lamp](double, double g) {
            return lamp && g < 90 ? 1000.0 * std::cos(g * std::numbers::pi / 180) : 0.0;
        };
        b.view.input.step_c_text = "180";
        b.start();
        for (int tick = 0; b.pomiar_dmx && tick < 20000; ++tick) {
            // The reading of the point started last is the one the lamp decides.
            lamp = b.spectrometer.started < c.dark_from || b.spectrometer.started >= c.dark_to;
            b.run->step();
            b.clock->advance(50ms);
        }
        ASSERT_FALSE(b.pomiar_dmx);
        const bool held = std::any_of(b.view.status.begin(), b.view.status.end(), [](const std::string& s) {
            return s.starts_with("red No light at the detector on the beam's axis (C 180)");
        });
        EXPECT_EQ(held, c.held);
        const bool again = std::any_of(b.view.status.begin(), b.view.status.end(), [](const std::string& s) {
            return s.find("the plane is measured again") != std::string::npos;
        });
        EXPECT_EQ(again, c.held);
        EXPECT_EQ(b.view.status.back(), "green END MEASUREMENTS");
        ASSERT_EQ(b.run->planes.size(), 2u);
        // Every point of both planes carries the beam's light (the first reading of a bench point
        // gives the direction's light exactly).
        for (const auto& plane : b.run->planes)
            for (const auto& p : plane.points) {
                EXPECT_FALSE(p.zero_filled) << plane.c.text() << " " << p.gamma.value;
                if (p.gamma.value < 90) {
                    EXPECT_NEAR(p.Y, 1000.0 * std::cos(p.gamma.value * std::numbers::pi / 180) / 6.25, 0.5)
                        << plane.c.text() << " " << p.gamma.value;
                }
            }
    }
}

TEST(HeadMeasurementRun, AMoveOutOfTravelLeavesAMissingPointInPlace) {
    HeadBench b;
    // PAN stands near its top: in the plane C 0 only γ 0 to 10 are within the travel.
    b.frame.set(1, 250);
    b.start();
    b.run_to_end();
    EXPECT_TRUE(b.run->failures.empty());
    const auto txt = lines_of(b.folder() / "custom_center.txt");
    ASSERT_EQ(txt.size(), 20u);
    const auto gamma = fields(txt[1]), a = fields(txt[2]), lux = fields(txt[4]);
    ASSERT_EQ(gamma.size(), 19u);
    EXPECT_EQ(gamma[3], "1.500000000000000000e+01");
    EXPECT_EQ(a[3], "nan");
    EXPECT_EQ(lux[3], "nan");
    EXPECT_NE(lux[2], "nan");
    EXPECT_TRUE(b.view.has_text("11. C 0/ y 15.0/// out of the head's travel: no reading"));

    // The files still hold every angle: the short plane is completed from its opposite one.
    const auto ies = foundations::read_file(b.folder() / "custom_center__I.ies");
    ASSERT_TRUE(ies.ok);
    ASSERT_EQ(ies.gamma_angles.size(), 19u);
    EXPECT_NEAR(ies.candela[0][10], 1000 * std::cos(50 * std::numbers::pi / 180), 1.0);
    const auto csv = q58::test::read_text(b.folder() / "custom_center.csv");
    EXPECT_NE(csv.find("Plaszczyzna C0\r\nKaty y\r\n 0.0; 5.0; 10.0;"), std::string::npos);
}

TEST(HeadMeasurementRun, FailedAndMissingReadingsAreMeasuredAgain) {
    HeadBench b;
    b.spectrometer.scripted = {-1};
    b.spectrometer.never_answer = 0;
    b.start();
    b.run->step();  // state 0: the first reading started
    EXPECT_EQ(b.zmiana_stanu, 0.1);
    b.clock->advance(100ms);
    b.run->step();  // Y = −1: started again at once
    EXPECT_EQ(b.spectrometer.started, 2);
    EXPECT_EQ(b.zmiana_stanu, 0.1);

    // A reading that never comes is started again after 10 s, and its late answer is ignored.
    b.spectrometer.pending.clear();
    b.spectrometer.pending.push_back({-5, b.clock->now()});
    for (int i = 0; i < 199; ++i) {
        b.clock->advance(50ms);
        b.run->step();
    }
    EXPECT_EQ(b.spectrometer.started, 2);
    EXPECT_EQ(b.zmiana_stanu, 0.1);
    b.clock->advance(100ms);
    b.run->step();
    EXPECT_EQ(b.spectrometer.started, 3);
    EXPECT_EQ(b.spectrometer.cancels, 1);
    b.tick_until([&] { return b.zmiana_stanu != 0.1; });
    EXPECT_EQ(b.zmiana_stanu, 1.5);
}

TEST(HeadMeasurementRun, AveragingFromTheOperatorOrTheStabilityCheck) {
    struct Row {
        bool custom, stability;
        int custom_n;
        std::function<double(int)> level;
        int time_2_us;
        int expected;
    };
    const Row rows[] = {
        {true, true, 3, nullptr, 20000, 3},     // the operator's number: no stability check
        {false, false, 3, nullptr, 20000, 1},   // "From Stability" unticked
        {false, true, 3, nullptr, 20000, 1},    // a steady source: one spectrum does
        // Every fifth exposure flickers: the mean of 5 and more lies within 1 %.
        {false, true, 3, [](int n) { return n % 5 == 0 ? 1.2 : 1.0; }, 20000, 5},
        // No light: no count qualifies, 1 + 50000 / time, at most 300.
        {false, true, 3, [](int) { return 0.0; }, 20000, 3},
        {false, true, 3, [](int) { return 0.0; }, 10, kMaxFallbackAveraging},
    };
    for (const Row& r : rows) {
        HeadBench b;
        b.view.input.czy_custom_average_dmx = r.custom;
        b.view.input.czy_stability_dmx = r.stability;
        b.view.input.N_do_usredniana_custom = r.custom_n;
        if (r.level) b.spectrometer.stability_level = r.level;
        b.spectrometer.time_2_us = r.time_2_us;
        b.start();
        b.tick_until([&] { return b.zmiana_stanu == 2 || !b.pomiar_dmx; });
        EXPECT_EQ(b.N_do_usredniana, r.expected);
        EXPECT_EQ(b.spectrometer.averaging, r.expected);
        const bool checked = r.stability && !r.custom;
        EXPECT_EQ(b.spectrometer.fixed_shots, checked ? 301 : 0);
        if (checked) {
            EXPECT_EQ(b.spectrometer.fixed_time_us, 5000);
            EXPECT_TRUE(b.view.has_text("0. Measurement 300 of 300."));
            EXPECT_TRUE(b.view.has_text("0. Measurement averaging of " + std::to_string(r.expected) + " ."));
        }
    }
}

TEST(HeadMeasurementRun, NoTravelOrNoFolderStopsTheRunAtOnce) {
    {
        HeadBench b;
        b.map.zakres_Pan = 0;  // "From GDTF" with no file loaded
        b.view.input.tilt_source = "From Calibration";
        b.start();
        b.run->step();
        EXPECT_EQ(b.stops, 1);
        EXPECT_EQ(b.run->zakres_pion, 228);
        EXPECT_FALSE(std::filesystem::exists(b.dir / "Tarvek"));
        EXPECT_EQ(b.spectrometer.started, 0);
    }
    {
        HeadBench b;
        b.view.input.pan_source = "From Calibration";
        b.view.input.calibrated_PAN = 536;
        b.view.input.result_folder = (b.dir / "gone").string();
        b.start();
        b.run->step();
        EXPECT_EQ(b.stops, 1);
        EXPECT_EQ(b.run->zakres_poziom, 536);
        EXPECT_EQ(b.spectrometer.started, 0);
        ASSERT_FALSE(b.view.status.empty());
        EXPECT_EQ(b.view.status.back().rfind("red The result folder", 0), 0u) << b.view.status.back();
    }
}

TEST(HeadMeasurementRun, WriteFailuresAreReportedAndTheRunStillEnds) {
    HeadBench b;
    b.view.input.step_c_text = "180";
    b.view.input.step_y_text = "30";
    b.start();
    b.tick_until([&] { return b.zmiana_stanu == 0.1; });
    // Folders where the files belong, and a file where the spectra's folder belongs.
    for (const char* name : {"custom_center.txt", "custom_center.ies", "custom_center__IXYZ.ies", "custom_center.csv"})
        std::filesystem::create_directory(b.folder() / name);
    q58::test::write_text(b.folder() / "Spectral_distributions", "not a folder");
    b.run_to_end();
    EXPECT_FALSE(b.pomiar_dmx);
    EXPECT_EQ(b.view.unlocks, 1);
    EXPECT_TRUE(b.view.opened.empty());
    EXPECT_TRUE(b.run->written_files.empty());
    const auto& f = b.run->failures;
    for (const char* name : {"custom_center.txt", "custom_center.ies", "custom_center.csv"})
        EXPECT_NE(std::find(f.begin(), f.end(), name), f.end()) << name;
    EXPECT_NE(std::find_if(b.view.status.begin(), b.view.status.end(),
                           [](const std::string& s) { return s.rfind("red Cannot write custom_center.csv", 0) == 0; }),
              b.view.status.end());
    // The flux is still computed and shown.
    EXPECT_GT(b.run->flux_total, 3000);
}


TEST(HeadMeasurementRun, AStopKeepsWhatWasWrittenAndTheNextRunStartsAfresh) {
    HeadBench b;
    b.start();
    b.tick_until([&] { return b.run->planes.size() == 1 && b.zmiana_stanu == 3.1; });
    // STOP: the run ends where it is and the head goes back to its start position.
    b.pomiar_dmx = false;
    b.zmiana_stanu = 0;
    b.positioner.return_head_to_start();
    const auto first = b.folder();
    EXPECT_EQ(lines_of(first / "custom_center.txt").size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(first / "custom_center.csv"));
    EXPECT_FALSE(std::filesystem::exists(first / "custom_center.ies"));

    b.run->wall_clock = [] {
        std::tm t{};
        t.tm_year = 125, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 9, t.tm_min = 20, t.tm_sec = 0;
        return t;
    };
    b.start();
    b.run_to_end();
    const auto second = b.dir / "Tarvek/DMX_LID/2025-03-07/9_20_0_MH 5";
    EXPECT_EQ(lines_of(second / "custom_center.txt").size(), 20u);
    EXPECT_EQ(b.run->planes.size(), 4u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(second / "Spectral_distributions"),
                            std::filesystem::directory_iterator()),
              4 * 19);
    EXPECT_EQ(lines_of(first / "custom_center.txt").size(), 5u);
    EXPECT_NEAR(b.run->flux_total, 3141.6, 0.01 * 3141.6);
}

}  // namespace
}  // namespace q58::sequencer
