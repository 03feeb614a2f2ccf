// The fault campaign's runs of chosen seeds: each plays a LID run (stop-and-measure or Live) or
// a moving-head measurement through the real run code in the virtual lab with its device faults,
// and the referee judges its ending and its files against the lab's luminaire. The seeds replay
// faults the campaign found (each failed on the code before its mend), and a few ordinary ones;
// and the program says its figures and its verdict as a long campaign is read.
#include "fault_campaign.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <string>

#include "child_process.hpp"
#include "test_support.hpp"

namespace q58::fault_campaign {
namespace {

namespace fs = std::filesystem;

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// A seed the campaign found a fault with, in the draw it was found in; each failed on the code
// before its mend.
enum Ends { kComplete, kRed, kEither };

struct Case {
    int draw;
    std::uint64_t seed;
    const char* what;
    Ends ends;           // red: ends (or is held) without completing, naming the fault
    const char* ending;  // in its last message; empty: any
};

void expect_refereed_clean(const Case& c, const RunReport& r) {
    EXPECT_TRUE(r.violations.empty()) << r.plan << "; " << r.fault << "\n" << joined(r.violations);
    if (c.ends != kEither) {
        EXPECT_EQ(r.ended_in_red, c.ends == kRed) << r.ending;
    }
    EXPECT_NE(r.ending.find(c.ending), std::string::npos) << r.ending;
}

TEST(FaultCampaign, RunsUnderFaultsEndInRedOrWriteTheLuminaireAtEveryPlannedAngle) {
    const Case cases[] = {
        // A Live full sweep whose spectrometer stalls for 5 s at γ −77: the sweep went on and
        // bridged 100° with the light of γ 24 (1000 cd read as 682 cd at γ 0).
        {1, 134, "Live sweep, spectrometer stalled", kComplete, "Measured luminous flux"},
        // The same in a Live half-plane.
        {1, 125, "Live half-plane, spectrometer stalled", kComplete, "Measured luminous flux"},
        // γ sticks in the middle of a Live sweep: the run measured where the arm stood for good
        // and never said why.
        {1, 166, "Live sweep, γ stuck for good", kRed, "γ axis does not move. Measurement stopped."},
        // A moving head's spectrometer stalls for good: the point was measured again every
        // 10 s without a word.
        {1, 135, "moving head, spectrometer stalled", kRed, "No reading from the spectrometer within 10 s"},
        // Stop-and-measure with the spectrometer stalled for 28 s: the stop at γ −45 was left
        // out and the run ended as a success, the IES files filling it in from its neighbours.
        // It ends in red naming the angle it lacks, and writes no IES file.
        {1, 1276, "stop-and-measure, a stop without a reading", kRed,
         "1 planned angle(s) not measured: C 180.0 γ 45.0"},
        // Stalled for good: the given-up stops stepped γ past 90 to its limit, and the run
        // stood there for good without a word; then it gave up every stop left, one by one. The
        // second stop given up in a row ends it.
        {1, 1163, "stop-and-measure, spectrometer stalled for good", kRed,
         "No reading at C 180.0 γ 60.0, C 180.0 γ 30.0"},
        // A Live reply 18 s late: the arm reached 90 meanwhile and the half-plane ended at
        // γ 32, the results filling 32..90 in from the closing sample (329 cd read as 435 at 40).
        {1, 1241, "Live half-plane, a reply late up to the end", kComplete, "Measured luminous flux"},
        // Late Live replies that took the arm less than a γ step each (γ 11 to 26 and on to 60 at
        // γ step 30; 47 to 55 at γ step 10): two in a row slipped through, the second measured
        // against the first, and the IES points across the gap came out 3-75 % off (579.8 cd
        // for 550.0 at γ 30; 48.0 for 27.3 at γ 70).
        {1, 5331, "Live half-plane, late replies under a γ step", kComplete, "Measured luminous flux"},
        {1, 5142, "Live half-plane, late replies under a γ step", kComplete, "Measured luminous flux"},
        // γ sticks for good on the way to 90 in a stop-and-measure half-plane: the stop missed
        // was measured where the arm stood, and every later step again at the same place, off the
        // grid in orange, for good.
        {1, 20564, "stop-and-measure half-plane, γ stuck for good", kRed, "γ axis does not move"},
        // γ sticks for 3.45 s on the way back down a full sweep: the stop at 30 was measured
        // where the arm stood (39.8), the controller still held the move to 30 and the next step
        // went on from there; the arm passed 30 while a stop was read, and 30 and 20 were missing
        // (538 cd for 500 at γ 30).
        // Since a point's result waits for γ read after it, the stick comes as a step is sent and
        // outlasts the 3 s the goniometer's watch gives an axis: the run ends naming it.
        {1, 40935, "stop-and-measure full sweep, γ stuck for a while", kRed, "γ axis does not move"},
        // γ sticks for 2.95 s half-way from 30 to 60: the point is taken where the arm stands (42.2,
        // off the grid, in orange) and the arm goes back to 60, which is measured at its angle.
        {1, 601216, "stop-and-measure full sweep, γ stuck on the way", kComplete, "Measured luminous flux"},
        // The goniometer silent for 0.7 s over a Live reading: its γ was guessed across the silence.
        {1, 60602, "Live half-plane, goniometer silent over a reading", kComplete, "Measured luminous flux"},
        {1, 61393, "Live half-plane, goniometer silent over a reading", kComplete, "Measured luminous flux"},
        // Late Live replies within the wait, and beyond it; a moving head's reply later than
        // its wait.
        {1, 1047, "Live half-plane, late replies", kComplete, ""},
        {1, 130, "Live half-plane, late replies", kComplete, ""},
        {1, 2, "moving head, a reply after the wait", kComplete, ""},
        // γ replies lost for 6 s while everything else is answered: the answer watch names the
        // axis and the run stopped rather than label a point with an older γ. Such a silence is
        // ridden out as one of every answer: the run waits, goes back to its last stop and
        // completes.
        {1, 5, "stop-and-measure, γ replies lost for 6 s", kComplete, "Measured luminous flux"},
        // Ordinary faults that a run rides out or stops on.
        {1, 6, "stop-and-measure half-planes, unreadable replies", kComplete, ""},
        {1, 1, "moving head, spectrometer stalled for 23 s", kComplete, ""},
        // The head's lamp out for a while in the middle of a plane, at the start of the run, and
        // during one reading: the dark points were taken for the end of the spot and the plane
        // written as zeros (0 cd where the beam gives 1000 at C 90 γ 0; flux 190 lm for 432),
        // ending green.
        {2, 100224, "moving head, lamp out for 6 s", kComplete, "END MEASUREMENTS"},
        {2, 100170, "moving head, lamp out from the start for 26 s", kComplete, "END MEASUREMENTS"},
        {2, 100333, "moving head, lamp out for 1.2 s", kComplete, "END MEASUREMENTS"},
        // ... and for good: the run holds, saying why.
        {2, 100017, "moving head, lamp out for good", kRed, "No light at the detector on the beam's axis"},
    };
    spdlog::set_level(spdlog::level::off);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seed) + " of draw " + std::to_string(c.draw) + ": " + c.what);
        expect_refereed_clean(c, run_one(c.seed, c.draw));
    }
    spdlog::set_level(spdlog::level::info);
}

// Runs the LID run got wrong before its plan was a record and its ending data, the program's end
// that left the arm moving, and those the campaign found on the new run.
TEST(FaultCampaign, RunsTheLidRunGotWrongBeforeItsPlanWasARecord) {
    const Case cases[] = {
        // The same with a stall of 24 s in a full sweep at γ step 7.
        {2, 100271, "stop-and-measure, a stop without a reading", kRed,
         "1 planned angle(s) not measured: C 225.0 γ 7.0"},
        // Live closing samples labelled at the end position, read about 1 s later where the move
        // ended: 189.7 cd for 197.4 at C 30 γ 90.3.
        {2, 100051, "Live half-planes, closing samples", kComplete, "Measured luminous flux"},
        // γ steps that do not divide 90: 17 runs into the window's guard without any fault (encoder
        // 98.48°); 7 measures 84 and 91, no 90 (the IES file's 90 extrapolated).
        {2, 100449, "stop-and-measure, γ step 17, no fault", kComplete, "Measured luminous flux"},
        {2, 100085, "stop-and-measure, γ step 7", kComplete, "Measured luminous flux"},
        // An arm pushed 2.9° during the C-direction check: every later stop is off its plan (γ 0
        // measured at -2.9) and the IES files 11 % off.
        {2, 100071, "stop-and-measure, arm pushed before the sweeps", kComplete, "Measured luminous flux"},
        // γ stopping 0.03° short of 90 is not the half-plane's end (89.99): a step more into the guard.
        {2, 100186, "stop-and-measure, γ stops short", kComplete, "Measured luminous flux"},
        // The program ends in a half-plane: the arm goes on 75° in the next 5 s.
        {2, 100012, "stop-and-measure, the program ends", kRed, "the program ended"},
        // A push of 2.3° during a Live reading: a hole of 3° and the sample across it labelled
        // where it was not read.
        {2, 100305, "Live half-plane, arm pushed", kComplete, "Measured luminous flux"},
        // A spectrometer link dropped 4.6 s in a Live sweep at the default speed: "γ axis does not
        // move" for an axis that moves.
        {2, 100277, "Live sweep at 0.25 °/s, spectrometer link dropped", kComplete, "Measured luminous flux"},
        // The spectrometer stalled for good: the run stands for good on a white "A chieved γ
        // position: 36.0°".
        {2, 101276, "stop-and-measure, spectrometer stalled for good", kRed,
         "No reading at C 255.0 γ 3.0, C 255.0 γ 6.0"},
        // A spectrometer link dropped for 29 s: the way back to the sweep's start is never sent, and
        // after 300 s the run ends blaming the goniometer.
        {2, 102080, "stop-and-measure, spectrometer link dropped", kComplete, "Measured luminous flux"},
        // Late Live replies of 1.5 s: a sample's spectrum file holds another reading.
        {2, 102445, "Live half-plane, late replies", kComplete, "Measured luminous flux"},
        // Unreadable replies for 7 s, then γ short: a stop labelled −17.98 holds 8 % less light.
        {2, 102088, "stop-and-measure, unreadable replies", kComplete, "Measured luminous flux"},
        // The arm pushed 1-3.9° during a Live reading: the reading was placed at the γ the position
        // trail gave at its exposure's middle, though the light came partly from where the arm was
        // pushed to (363.3 cd for 379.5 at C 0 γ 8.45; 882.2 for 842.6 at C 0 γ 26.5).
        {2, 700179, "Live half-plane, arm pushed back 3.1°, then late replies", kComplete, "Measured luminous flux"},
        {2, 700443, "Live half-plane at 5 °/s, arm pushed on 3.9°", kComplete, "Measured luminous flux"},
        {2, 700821, "Live half-plane, arm pushed on 1°", kComplete, "Measured luminous flux"},
        {2, 701077, "Live sweep, C stuck, arm pushed back 2.7°", kComplete, "Measured luminous flux"},
        {2, 701092, "Live sweep, arm pushed on 1.8°", kComplete, "Measured luminous flux"},
    };
    spdlog::set_level(spdlog::level::off);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seed) + " of draw " + std::to_string(c.draw) + ": " + c.what);
        expect_refereed_clean(c, run_one(c.seed, c.draw));
    }
    spdlog::set_level(spdlog::level::info);
}

// The spectrometer reset behind its link (a device power-cycled) during a run through the
// program's spectrum chain at a fixed integration time: after the reconnection the readings are
// 8.7 times low (38.2 cd for 330.4 at C 0 γ 0) and without colour, until the driver sent the
// settings in force again on every connection. Reset as the C directions are compared, the
// readings fail until the device is back: the second failed one was compared as light and the
// run ended blaming its configuration, "No light measured at C0 (E= -1.0 lx)"; the check now
// takes a failed reading again once its attempt's 5 s are over.
TEST(FaultCampaign, ASpectrometerResetBehindItsLinkKeepsItsSettings) {
    const Case cases[] = {
        {2, 100079, "stop-and-measure through the chain at a fixed time, device reset", kComplete,
         "Measured luminous flux"},
        {2, 100122, "stop-and-measure through the chain at a fixed time, device reset", kComplete,
         "Measured luminous flux"},
        {2, 700186, "stop-and-measure through the chain at a fixed time, device reset twice", kComplete,
         "Measured luminous flux"},
    };
    spdlog::set_level(spdlog::level::off);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seed) + " of draw " + std::to_string(c.draw) + ": " + c.what);
        expect_refereed_clean(c, run_one(c.seed, c.draw));
    }
    spdlog::set_level(spdlog::level::info);
}

TEST(FaultCampaign, TheProgramEndsWithItsFiguresAndSaysItsVerdictInItsExitCode) {
    const std::string program = (fs::path(Q58_BIN_DIR) / "fault_campaign").string();
    {
        // Two processes, three runs, none breaking the invariant; each ends in red (164: γ falls
        // silent for good in a Live half-plane, 165: the spectrometer stalls for good, 166: γ sticks).
        q58::test::ChildProcess p(program, {"--runs", "3", "--seed", "164", "--jobs", "2", "--draw", "1"});
        EXPECT_EQ(p.line_starting_with("runs ", 120000), "runs 3, faults 3, violations 0") << p.seen();
        EXPECT_EQ(p.exit_code(10000), 0) << p.seen();
    }
    {
        q58::test::ChildProcess p(program, {"--runs", "many"});
        EXPECT_EQ(p.exit_code(10000), 2);
    }
    {
        // The same program copied out of its build folder finds no installation files: a run
        // without a fault cannot write its spectra and ends red, which is a violation, not a fault.
        q58::test::TempDir dir;
        fs::copy_file(program, dir / "fault_campaign");
        fs::permissions(dir / "fault_campaign", fs::perms::owner_exec, fs::perm_options::add);
        q58::test::ChildProcess p((dir / "fault_campaign").string(), {"--runs", "1", "--seed", "102544"});
        EXPECT_EQ(p.line_starting_with("runs ", 120000), "runs 1, faults 1, violations 1") << p.seen();
        EXPECT_EQ(p.exit_code(10000), 1) << p.seen();
    }
}

}  // namespace
}  // namespace q58::fault_campaign
