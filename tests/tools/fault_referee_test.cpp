// The fault campaign's referee on small runs made by hand: a stop-and-measure run of two
// half-planes (C 0 and 90, γ 0 to 90 by 30) whose summary, IES files and spectrum files are
// written here from the lab's luminaire. The right files pass; each fault a run could hide fails
// with words that name it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundations/storage/data_file.hpp"
#include "referee.hpp"
#include "run_files.hpp"
#include "test_support.hpp"
#include "truth.hpp"

namespace q58::fault_campaign {
namespace {

namespace fs = std::filesystem;

// Fixed notation with `decimals` digits after the point: text(5.66, 1) gives "5.7", and text(90,
// 2) gives "90.00".
std::string text(double v, int decimals) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(decimals);
    o << v;
    return o.str();
}

// Turns every point into a comma, the decimal mark the summary rows use: "90.0" becomes "90,0".
std::string comma(std::string t) {
    for (char& ch : t)
        if (ch == '.') ch = ',';
    return t;
}

// A stop-and-measure plan over the structured truth with γ step 30 and C step 90. The distance
// 5.66 and lamp output "1000" are the values the hand-written summary and IES files carry. The
// `lumens` and `flux_factor` knobs below are judged against them.
DrawnRun small_plan() {
    DrawnRun drawn;
    drawn.kind = RunKind::StopAndMeasure;
    drawn.truth = Truth::Structured;
    drawn.lid.live = false;
    drawn.lid.step_y = 30;
    drawn.lid.step_c = 90;
    drawn.lid.from_c = 90;
    drawn.lid.fixture_name = "Campaign";
    drawn.lid.lamp_output = "1000";
    drawn.lid.distance = 5.66;
    return drawn;
}

// A run folder written by hand from the truth; each knob spoils one thing.
struct HandMadeRun {
    // The members are initialised in order. `drawn` comes before `truth`, so lid_truth sees the
    // filled plan. The grid is 2 planes by 4 γ: 8 points.
    q58::test::TempDir dir;
    DrawnRun drawn = small_plan();
    LidTruth truth = lid_truth(drawn);
    std::vector<double> planes{0, 90}, gammas{0, 30, 60, 90};
    // A value of the IES files that is not the luminaire's: (C index, γ index) and its factor.
    std::function<double(std::size_t, std::size_t)> ies_factor = [](std::size_t, std::size_t) { return 1.0; };
    // The same for the colour rows of the IXYZ file alone.
    std::function<double(std::size_t, std::size_t)> ies_xyz_factor = [](std::size_t, std::size_t) { return 1.0; };
    // Decides which (C, γ) samples the summary and the spectrum folder hold. false leaves a point
    // out of both.
    std::function<bool(double c, double g)> summary_has = [](double, double) { return true; };
    // Scales only the Y written into a point's spectrum file, so that file disagrees with the
    // summary and the IES files.
    std::function<double(double c, double g)> spectrum_factor = [](double, double) { return 1.0; };
    // Shifts x in the summary only. X is recomputed from the shifted x while y stays the truth's.
    double x_offset = 0;
    // Samples the summary gives no colour (n/a), and their spectrum files the row "No colour:".
    std::function<bool(double c, double g)> no_colour = [](double, double) { return false; };
    // The lumen text put on the lamp line of the two 2002 IES files.
    std::string lumens = "1000.0";
    // Scales only the flux stated in the run's last log message.
    double flux_factor = 1;

    fs::path folder() const { return dir / "run"; }
    // 1 is the 1991 file and 2 the plain 2002 file. Any other number gives the IXYZ file.
    std::string ies_name(int n) const {
        return n == 1   ? "001.Campaign._IESNA_1991.ies"
               : n == 2 ? "002.Campaign_IESNA_2002.ies"
                        : "003.Campaign_IXYZ_IESNA_2002.ies";
    }
    // Illuminance as intensity over distance squared, rounded to three decimals. For 1000 cd at
    // 5.66 m: 1000 / 32.0356 = 31.2153…, which gives 31.215 lx.
    double Y_of(double c, double g) const {
        const double r2 = truth.distance * truth.distance;
        return std::round(truth.intensity(c, g) / r2 * 1000) / 1000;
    }

    // `block`: the rows an incomplete run's summary has before its samples.
    void write_summary(const std::string& name, const std::string& block = "") const {
        // Binary mode writes "\r\n" as given, byte for byte.
        std::ofstream out(folder() / name, std::ios::binary);
        const double r2 = truth.distance * truth.distance;
        out << "Data:;2026-12-14\r\nGodzina:;9_5\r\nOdleglosci [m]:;5.66\r\nCzy pomiar online:;False\r\n\"\"\r\n";
        // The header always lists C 0, 90, 180 and 270 and the four γ. `block` goes between the
        // header and the per-plane tables.
        out << "Katy C:\r\n0.0;90.0;180.0;270.0\r\n\"\"\r\nKaty y:\r\n0.0;30.0;60.0;90.0\r\n" << block;
        for (double c : planes) {
            // Each plane opens with its name in comma form, "C0,0" or "C90,0", and the column
            // header.
            out << "C" << comma(text(c, 1)) << "\r\ny [degree];Y [lx];X [-];Z [-];I [cd];x;y;CCT [K]\r\n";
            for (double g : gammas) {
                if (!summary_has(c, g)) continue;
                const double Y = Y_of(c, g);
                const auto xy = truth.colour(c, g);
                const double x = xy.x + x_offset;
                out << comma(text(g, 1)) << ";" << comma(text(Y, 3)) << ";" << comma(text(x / xy.y * Y, 3)) << ";"
                    << comma(text((1 - x - xy.y) / xy.y * Y, 3)) << ";"
                    << comma(text(std::round(Y * r2 * 100) / 100, 2)) << ";";
                // A point without colour keeps Y, X, Z and I. Only x, y and CCT become n/a.
                if (no_colour(c, g))
                    out << "n/a;n/a;n/a\r\n";
                else
                    out << comma(text(x, 4)) << ";" << comma(text(xy.y, 4)) << ";" << static_cast<long>(truth.cct(c, g))
                        << "\r\n";
            }
        }
    }

    // Writes one of the three IES files. All three end with the same angle lines and the same
    // candela grid. `ies_factor` scales the grid, and through `candela` it also scales the IXYZ
    // colour rows.
    void write_ies(int n) const {
        std::ofstream out(folder() / ies_name(n), std::ios::binary);
        const double r2 = truth.distance * truth.distance;
        // One text line for plane `p`: one value per γ, two decimals, separated by blanks.
        auto row = [&](const std::function<double(std::size_t, std::size_t)>& value, std::size_t p) {
            std::string line;
            for (std::size_t k = 0; k < gammas.size(); ++k) line += (k ? " " : "") + text(value(p, k), 2);
            return line + "\r\n";
        };
        const auto candela = [&](std::size_t p, std::size_t k) {
            return truth.intensity(planes[p], gammas[k]) * ies_factor(p, k);
        };
        if (n == 1) {
            out << "IESNA91\r\n\"[TEST] measure\"\r\n\"[MANUFACT] "
                   "LAB\"\r\nTILT=NONE\r\n1\r\n-1\r\n1\r\n4\r\n2\r\n1\r\n2\r\n"
                   "0.75 1.2 0.1\r\n1.0 1.0 40.0\r\n";
        } else {
            out << "IESNA:LM-63-2002\r\n[TEST] \r\n[TESTLAB] LAB\r\n[LUMINAIRE] Campaign\r\n[_TESTDIST] 5.66\r\n";
            // The IXYZ file adds keyword rows: for each of [_X], [_Y] and [_Z], one row per plane,
            // so six rows. Each value is the spoiled candela over r², times `ies_xyz_factor`.
            if (n == 3) {
                out << "[Number_of_C] 2\r\n[Number_of_y] 4\r\n";
                for (const char* key : {"[_X]", "[_Y]", "[_Z]"})
                    for (std::size_t p = 0; p < planes.size(); ++p)
                        out << key << " "
                            << row(
                                   [&](std::size_t q, std::size_t k) {
                                       const double Y = candela(q, k) / r2 * ies_xyz_factor(q, k);
                                       const auto xy = truth.colour(planes[q], gammas[k]);
                                       // key[2] is the letter after "[_". It picks X, Y or Z from
                                       // the same Y and the truth's x and y.
                                       return key[2] == 'X'   ? xy.x / xy.y * Y
                                              : key[2] == 'Y' ? Y
                                                              : (1 - xy.x - xy.y) / xy.y * Y;
                                   },
                                   p);
            }
            // The lamp line gives 4 γ angles and 2 C planes, matching `gammas` and `planes`. The
            // `lumens` knob goes in as the lumen field.
            out << "TILT=NONE\r\n1 " << lumens << " 1.0 4 2 1 2 0.75 1.2 0.1\r\n1.0 1.0 40.0\r\n";
        }
        // The γ angles come first, then the C planes, then one candela row per plane.
        out << "0.0 30.0 60.0 90.0\r\n0.0 90.0\r\n";
        for (std::size_t p = 0; p < planes.size(); ++p) out << row(candela, p);
    }

    void write_spectra() const {
        fs::create_directories(folder() / "Spectral_distributions");
        for (double c : planes)
            for (double g : gammas) {
                if (!summary_has(c, g)) continue;
                // A spectrum file's info holds its Y scaled by `spectrum_factor`, written by
                // std::to_string with a point. It adds a "No colour:" row where `no_colour` holds.
                foundations::NotationList info{
                    foundations::NotationList{std::string("Date:"), std::string("2026-12-14")},
                    foundations::NotationList{std::string("Y"), std::to_string(Y_of(c, g) * spectrum_factor(c, g))}};
                if (no_colour(c, g))
                    info.push_back(foundations::NotationList{std::string("No colour:"), std::string("No light.")});
                // Every file gets the same flat two-point spectrum; the files differ only in their
                // info rows and names.
                const foundations::NotationValue nm = foundations::NotationList{380.0, 780.0};
                const foundations::NotationValue values = foundations::NotationList{1.0, 1.0};
                // The file name uses points, not commas: C 0 γ 30 becomes "C0.0_y_30.0.sepctr".
                foundations::seve_file(
                    folder() / "Spectral_distributions" / ("C" + text(c, 1) + "_y_" + text(g, 1) + ".sepctr"),
                    foundations::NotationValue(info), nm, values);
            }
    }

    // The whole run written as a complete one would leave it, and its record.
    LidRecord complete() const {
        // Must be called after the knobs are set, since it writes every file from them. The record
        // says Complete, and its last log line states the flux from grid_flux over the truth. That
        // flux is what the referee's formula check compares against.
        fs::create_directories(folder());
        write_summary("001.summary_LID.csv");
        for (int n : {1, 2, 3}) write_ies(n);
        write_spectra();
        LidRecord rec;
        rec.outcome.ending = sequencer::LidEnding::Complete;
        rec.folder = folder();
        // Lists the IXYZ file as opened. The "visualiser was not opened" case empties this list.
        rec.opened = {(folder() / ies_name(3)).string()};
        const double flux = grid_flux([&](double c, double g) { return truth.intensity(c, g); }, planes, gammas);
        rec.log = {{"Measurement for γ: 90.0°", "white"},
                   {"Measured luminous flux: " + text(flux * flux_factor, 1) +
                        " lm (the IES files carry the lamp output entered on the panel)",
                    "white"}};
        // The reason is the last log line's text, so the outcome and the last words agree.
        rec.outcome.reason = rec.log.back().first;
        rec.planned = plan();
        return rec;
    }

    // The run's plan as it makes it: every (C, γ) of both half-planes.
    std::vector<std::pair<double, double>> plan() const {
        std::vector<std::pair<double, double>> out;
        for (double c : planes)
            for (double g : gammas) out.emplace_back(c, g);
        return out;
    }

    // The run as one that failed leaves it, the spectrometer dead before `missing`: its summary
    // named incomplete with its last words and the missing angles listed, its spectra, no IES
    // file; the samples it holds are those not missing.
    LidRecord incomplete(const std::vector<std::pair<double, double>>& missing) {
        // The lambda copies `missing`. The replaced `summary_has` stays on the run, so later
        // write_summary calls from the spoil cases also leave these points out.
        const auto is_missing = [missing](double c, double g) {
            return std::find(missing.begin(), missing.end(), std::make_pair(c, g)) != missing.end();
        };
        summary_has = [is_missing](double c, double g) { return !is_missing(c, g); };
        LidRecord rec;
        rec.outcome.ending = sequencer::LidEnding::Failed;
        rec.outcome.fault = sequencer::LidFault::NoReading;
        // The reason is a fixed text. The missing rows and the count come from the argument.
        rec.outcome.reason = "No reading at C 90.0 γ 60.0, C 90.0 γ 90.0 (5 attempts each). Measurement stopped.";
        // The block holds the INCOMPLETE row, the count, a column header, one comma row per
        // missing angle, then an "" row. With the default two points this is count 2,
        // "90,0;60,0;no reading" and "90,0;90,0;no reading".
        std::string block = "INCOMPLETE:;" + rec.outcome.reason + "\r\nMissing planned angles:;" +
                            std::to_string(missing.size()) + "\r\nC [degree];y [degree];why\r\n";
        for (const auto& [c, g] : missing) {
            rec.outcome.missing.push_back({c, g, "no reading"});
            block += comma(text(c, 1)) + ";" + comma(text(g, 1)) + ";no reading\r\n";
        }
        block += "\"\"\r\n";
        fs::create_directories(folder());
        // The summary is written only under the incomplete name, and no IES file is written.
        write_summary(sequencer::kIncompleteSummary, block);
        write_spectra();
        rec.folder = folder();
        rec.log = {{"Measurement for γ: 30.0°", "white"}, {rec.outcome.reason, "red"}};
        // The played fault is a dead spectrometer, so an ending that names no reading matches a
        // fault that was played.
        rec.played = {Fault::SpectrometerDead};
        rec.planned = plan();
        return rec;
    }
};

std::string lines_of(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// True when any violation contains `words` as a substring.
bool says(const std::vector<std::string>& violations, const std::string& words) {
    for (const auto& v : violations)
        if (v.find(words) != std::string::npos) return true;
    return false;
}

TEST(FaultReferee, TheRightFilesOfACompleteRunPass) {
    HandMadeRun run;
    const auto violations = referee_lid(run.drawn, run.complete());
    EXPECT_TRUE(violations.empty()) << lines_of(violations);
}

// `spoil` sets knobs before the files are written; `spoil_record` edits the record after. Either
// may be null. Each case must produce a violation containing its words.
TEST(FaultReferee, EachFaultOfACompleteRunsFilesIsNamed) {
    struct Case {
        const char* what;
        std::function<void(HandMadeRun&)> spoil;
        std::function<void(LidRecord&)> spoil_record;
        const char* words;  // in a violation
    };
    const Case cases[] = {
        {"one value of the plain IES file 3 % high",
         [](HandMadeRun& r) {
             // Index (1, 2) is C 90 γ 60. The factor reaches the candela grid of all three files.
             // The case looks for the violation that names the plain 2002 file.
             r.ies_factor = [](std::size_t p, std::size_t k) { return p == 1 && k == 2 ? 1.03 : 1.0; };
         },
         nullptr, "002.Campaign_IESNA_2002.ies C 90.00 γ 60.00"},
        {"a planned angle missing from the summary",
         [](HandMadeRun& r) { r.summary_has = [](double c, double g) { return !(c == 90 && g == 60); }; }, nullptr,
         "lacks the planned point C 90.00 γ 60.00"},
        {"a spectrum file holding another direction's light",
         [](HandMadeRun& r) { r.spectrum_factor = [](double c, double g) { return c == 0 && g == 30 ? 0.9 : 1.0; }; },
         nullptr, "the spectrum file C0.0_y_30.0.sepctr"},
        {"the summary's chromaticities 0.005 off", [](HandMadeRun& r) { r.x_offset = 0.005; }, nullptr, "x, y"},
        {"lumens that are not the panel's lamp output", [](HandMadeRun& r) { r.lumens = "1250.0"; }, nullptr,
         "where the panel gave 1000"},
        {"a flux 3 % off the formula's on the luminaire", [](HandMadeRun& r) { r.flux_factor = 1.03; }, nullptr,
         "where the formula on the luminaire gives"},
        {"the visualiser not opened", nullptr, [](LidRecord& rec) { rec.opened.clear(); },
         "the visualiser was not opened"},
        {"a file beside the results that is named as incomplete", nullptr,
         [](LidRecord& rec) { std::ofstream(rec.folder / "INCOMPLETE_summary_LID.csv") << ""; }, "completed, yet left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandMadeRun run;
        // The spoil must come before complete(), which writes the files from the knobs.
        if (c.spoil) c.spoil(run);
        LidRecord rec = run.complete();
        if (c.spoil_record) c.spoil_record(rec);
        const auto violations = referee_lid(run.drawn, rec);
        EXPECT_TRUE(says(violations, c.words)) << lines_of(violations);
    }
}

// A run the spectrometer ended before C 90 γ 60 and 90: its summary named incomplete lists them.
TEST(FaultReferee, ARunThatDidNotCompleteIsJudgedByItsEndingAndLeavesNoResult) {
    const std::vector<std::pair<double, double>> missing{{90, 60}, {90, 90}};
    struct Case {
        const char* what;
        std::function<void(HandMadeRun&, LidRecord&)> spoil;
        const char* words;  // in a violation; empty: none
    };
    // Calls incomplete again only for its files: the summary, the spectra and summary_has now
    // follow `listed`. The record it returns is dropped, and the case's record keeps its own
    // missing list, so the summary and the outcome disagree.
    const auto overwrite = [](HandMadeRun& run, LidRecord& rec, std::vector<std::pair<double, double>> listed) {
        // The same run's summary listing other angles as missing.
        const std::vector<sequencer::LidMissingPoint> kept = rec.outcome.missing;
        run.incomplete(listed);
        rec.outcome.missing = kept;
    };
    const Case cases[] = {
        {"a fault that was played is named, the missing angles listed", nullptr, ""},
        {"a fault-free run that ends red", [](HandMadeRun&, LidRecord& rec) { rec.played.clear(); },
         "a run without a fault did not complete"},
        {"a fault of another kind is named", [](HandMadeRun&, LidRecord& rec) { rec.played = {Fault::StuckC}; },
         "it ended naming no reading where C axis stuck was played"},
        {"an outcome still running at its end",
         [](HandMadeRun&, LidRecord& rec) { rec.outcome.ending = sequencer::LidEnding::Running; },
         "the run ended without an outcome"},
        {"last words that are not its outcome's",
         [](HandMadeRun&, LidRecord& rec) { rec.log.back().second = "orange"; },
         "its last words are not its outcome's"},
        {"files named as results", [](HandMadeRun& run, LidRecord&) { run.write_summary("001.summary_LID.csv"); },
         "001.summary_LID.csv, named as a result"},
        {"a planned angle neither measured nor listed",
         [](HandMadeRun& run, LidRecord& rec) {
             // The summary lists only C 90 γ 90. summary_has still drops both missing points, so C
             // 90 γ 60 is neither a sample nor a listed angle.
             run.write_summary(
                 sequencer::kIncompleteSummary,
                 "INCOMPLETE:;" + rec.outcome.reason +
                     "\r\nMissing planned angles:;1\r\nC [degree];y [degree];why\r\n90,0;90,0;x\r\n\"\"\r\n");
         },
         "the planned angle C 90.00 γ 60.00 is neither measured nor listed as missing"},
        {"a measured angle listed as missing",
         [&](HandMadeRun& run, LidRecord& rec) {
             overwrite(run, rec, {{90, 60}, {90, 90}, {0, 30}});
             // Keeps every C 0 point and the γ 0 and 30 points of C 90. C 0 γ 30 is therefore both
             // a sample and listed as missing.
             run.summary_has = [](double c, double g) { return c == 0 || g < 60; };
             run.write_summary(sequencer::kIncompleteSummary,
                               "INCOMPLETE:;" + rec.outcome.reason +
                                   "\r\nMissing planned angles:;3\r\nC [degree];y [degree];why\r\n90,0;60,0;x\r\n"
                                   "90,0;90,0;x\r\n0,0;30,0;x\r\n\"\"\r\n");
         },
         "lists C 0.00 γ 30.00 as missing, yet holds a sample at it"},
        {"an angle off the plan listed",
         [&](HandMadeRun& run, LidRecord& rec) {
             // C 90 γ 45 is off the γ grid of 0, 30, 60 and 90.
             overwrite(run, rec, {{90, 60}, {90, 90}, {90, 45}});
         },
         "lists C 90.00 γ 45.00, which the plan does not have"},
        {"a list that is not the outcome's", [](HandMadeRun&, LidRecord& rec) { rec.outcome.missing.pop_back(); },
         "where the outcome has 1"},
        {"a count that is not the list's",
         [](HandMadeRun& run, LidRecord& rec) {
             // The count row says 3 where two rows follow.
             run.write_summary(sequencer::kIncompleteSummary,
                               "INCOMPLETE:;" + rec.outcome.reason +
                                   "\r\nMissing planned angles:;3\r\nC [degree];y [degree];why\r\n90,0;60,0;x\r\n"
                                   "90,0;90,0;x\r\n\"\"\r\n");
         },
         "its count of missing planned angles is not the 2 it lists"},
        {"no summary named incomplete",
         [](HandMadeRun& run, LidRecord&) { fs::remove(run.folder() / sequencer::kIncompleteSummary); },
         "the run made its plan and did not complete, yet left no INCOMPLETE_001.summary_LID.csv"},
        {"a plan that is not the operator's", [](HandMadeRun&, LidRecord& rec) { rec.planned.pop_back(); },
         "the run planned 7 angles where the operator's plan has 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandMadeRun run;
        LidRecord rec = run.incomplete(missing);
        if (c.spoil) c.spoil(run, rec);
        const auto violations = referee_lid(run.drawn, rec);
        // An empty `words` is the first case: a correct failed run must give no violation.
        if (*c.words)
            EXPECT_TRUE(says(violations, c.words)) << lines_of(violations);
        else
            EXPECT_TRUE(violations.empty()) << lines_of(violations);
    }
}

// Colour where the light gives one: a sample or a spectrum file without colour in bright light is
// named; the colour rows of a complete run hold 0 for X, Y and Z where a sample has none.
TEST(FaultReferee, AColourIsRefusedOnlyToLightTooWeakForOne) {
    // The check must hold whether the lab's double or the spectrum chain at a fixed time produced
    // the readings.
    for (const bool chain : {false, true}) {
        SCOPED_TRACE(chain ? "through the spectrum chain at a fixed time" : "through the lab's double");
        HandMadeRun run;
        run.drawn.lid.chain = run.drawn.lid.fixed_time = chain;
        // C 90 γ 30 is lit by the truth, so refusing it a colour must be named in the summary and
        // in its spectrum file.
        run.no_colour = [](double c, double g) { return c == 90 && g == 30; };
        const auto violations = referee_lid(run.drawn, run.complete());
        EXPECT_TRUE(says(violations, "the summary C 90.00 γ 30.00: no colour (n/a)")) << lines_of(violations);
        EXPECT_TRUE(says(violations, "the spectrum file C90.0_y_30.0.sepctr says no colour")) << lines_of(violations);
    }
    // A point without colour holds none in the colour file; its light stays in the others.
    HandMadeRun run;
    run.no_colour = [](double c, double g) { return c == 90 && g == 30; };
    // Index (1, 1) is C 90 γ 30. Zero X, Y and Z there must not bring any violation naming the 003
    // file.
    run.ies_xyz_factor = [](std::size_t p, std::size_t k) { return p == 1 && k == 1 ? 0.0 : 1.0; };
    const auto violations = referee_lid(run.drawn, run.complete());
    for (const auto& v : violations) EXPECT_EQ(v.find("003."), std::string::npos) << v;
}

TEST(FaultReferee, AHeldRunMustHaveSaidWhyAndTheArmMustStandAfterTheProgramEnds) {
    HandMadeRun run;
    fs::create_directories(run.folder());
    LidRecord held;
    held.held = true;
    held.folder = run.folder();
    held.outcome.ending = sequencer::LidEnding::Stopped;
    held.played = {Fault::SpectrometerDropped};
    // A held run whose last words are red and that played a dropped spectrometer passes. With no
    // fault played, the same log is named. With a stuck γ played, these words about the
    // spectrometer are expected to count as not saying why.
    held.log = {{"Measurement for γ: 30.0°", "white"},
                {"Error comunication with spectrometer.Waiting  for reconnect.", "red"}};
    // The whole log is before the stop, so its last line is what the referee reads as the held
    // run's words.
    held.log_before_stop = held.log.size();
    EXPECT_TRUE(referee_lid(run.drawn, held).empty()) << lines_of(referee_lid(run.drawn, held));
    held.played.clear();
    EXPECT_TRUE(says(referee_lid(run.drawn, held), "a run without a fault neither ended nor said why"));
    held.played = {Fault::StuckGamma};
    EXPECT_TRUE(says(referee_lid(run.drawn, held), "the run neither ended nor said why"));

    LidRecord ended;
    ended.program_ended = true;
    ended.folder = run.folder();
    // 12.5 must appear with two decimals, "12.50°". With 0 the ended run passes.
    ended.moved_after_end = 12.5;
    EXPECT_TRUE(says(referee_lid(run.drawn, ended), "the arm went on moving after the program ended: 12.50°"));
    ended.moved_after_end = 0;
    EXPECT_TRUE(referee_lid(run.drawn, ended).empty());
}

TEST(FaultReferee, AnIesFileWhoseAnglesAreWrappedCannotBeRead) {
    q58::test::TempDir dir;
    {
        std::ofstream out(dir / "x.ies", std::ios::binary);
        // The header announces 4 γ and 1 C. The γ angles are split over two lines, so the reader
        // still gathers all four but records a problem.
        out << "IESNA:LM-63-2002\r\n[_TESTDIST] 5.66\r\nTILT=NONE\r\n1 1000.0 1.0 4 1 1 2 0.0 0.0 0.0\r\n1.0 1.0 "
               "40.0\r\n"
               "0.0 30.0\r\n60.0 90.0\r\n0.0\r\n1.0 2.0 3.0 4.0\r\n";
    }
    const IesFile ies = read_ies(dir / "x.ies");
    EXPECT_EQ(ies.keyword("[_TESTDIST]"), "5.66");
    EXPECT_EQ(ies.gamma, (std::vector<double>{0, 30, 60, 90}));
    EXPECT_NE(ies.problem.find("not one line each"), std::string::npos) << ies.problem;
}

TEST(FaultReferee, AMovingHeadRunWithoutAFaultMustComplete) {
    DrawnRun drawn;
    drawn.kind = RunKind::MovingHead;
    q58::test::TempDir dir;
    HeadRecord rec;
    rec.folder = dir.path();
    // A held moving head with a red status and no played fault is named. Once a spectrometer stall
    // is played it passes. An IES file left behind by a run that did not complete is named again.
    rec.status = {"white C 0/ y 10.0/// Value: 12.0 lx",
                  "red No reading from the spectrometer within 10 s. The point is measured again."};
    rec.held = true;
    EXPECT_TRUE(says(referee_head(drawn, rec), "a run without a fault neither ended nor said why"));
    rec.played = {Fault::SpectrometerStall};
    EXPECT_TRUE(referee_head(drawn, rec).empty()) << lines_of(referee_head(drawn, rec));
    // A run that did not complete writes no IES file.
    std::ofstream(dir / "custom_center__I.ies") << "IESNA:LM-63-2002\r\n";
    EXPECT_TRUE(says(referee_head(drawn, rec), "yet left custom_center__I.ies"));
}

}  // namespace
}  // namespace q58::fault_campaign
