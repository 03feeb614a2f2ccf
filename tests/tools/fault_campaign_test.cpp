// The fault campaign's runs of chosen seeds: each plays a LID run (stop-and-measure or Live) or
// a moving-head measurement through the real run code in the virtual lab with one device fault,
// and the referee holds its written points against the lab's luminaire at their labels. The
// seeds replay faults the campaign found, and a few ordinary ones; and the program says its
// figures and its verdict as a long campaign is read.
#include "fault_campaign.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <string>

#include "child_process.hpp"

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
struct Case {
    int draw;
    std::uint64_t seed;
    const char* what;
    bool red;            // ends (or is held) without completing, naming the fault
    const char* ending;  // in its last message; empty: any
};

void expect_refereed_clean(const Case& c, const RunReport& r) {
    EXPECT_TRUE(r.violations.empty()) << r.plan << "; " << r.fault << "\n" << joined(r.violations);
    EXPECT_EQ(r.ended_in_red, c.red) << r.ending;
    EXPECT_NE(r.ending.find(c.ending), std::string::npos) << r.ending;
}

TEST(FaultCampaign, RunsUnderFaultsEndInRedOrWriteTheLuminaireAtEveryPlannedAngle) {
    const Case cases[] = {
        // A Live full sweep whose spectrometer stalls for 5 s at γ −77: the sweep went on and
        // bridged 100° with the light of γ 24 (1000 cd read as 682 cd at γ 0).
        {1, 134, "Live sweep, spectrometer stalled", false, "Measured luminous flux"},
        // The same in a Live half-plane.
        {1, 125, "Live half-plane, spectrometer stalled", false, "Measured luminous flux"},
        // γ sticks in the middle of a Live sweep: the run measured where the arm stood for good
        // and never said why.
        {1, 166, "Live sweep, γ stuck for good", true, "γ axis does not move. Measurement stopped."},
        // A moving head's spectrometer stalls for good: the point was measured again every
        // 10 s without a word.
        {1, 135, "moving head, spectrometer stalled", true, "No reading from the spectrometer within 10 s"},
        // A Live reply 18 s late: the arm reached 90 meanwhile and the half-plane ended at
        // γ 32, the results filling 32..90 in from the closing sample (329 cd read as 435 at 40).
        {1, 1241, "Live half-plane, a reply late up to the end", false, "Measured luminous flux"},
        // Late Live replies that took the arm less than a γ step each (γ 11 to 26 and on to 60 at
        // γ step 30; 47 to 55 at γ step 10): two in a row slipped through, the second measured
        // against the first, and the IES points across the gap came out 3-75 % off (579.8 cd
        // for 550.0 at γ 30; 48.0 for 27.3 at γ 70).
        {1, 5331, "Live half-plane, late replies under a γ step", false, "Measured luminous flux"},
        {1, 5142, "Live half-plane, late replies under a γ step", false, "Measured luminous flux"},
        // γ sticks for good on the way to 90 in a stop-and-measure half-plane: the stop missed
        // was measured where the arm stood, and every later step again at the same place, off the
        // grid in orange, for good.
        {1, 20564, "stop-and-measure half-plane, γ stuck for good", true, "γ axis does not move"},
        // γ sticks for 3.45 s on the way back down a full sweep: the stop at 30 was measured
        // where the arm stood (39.8), the controller still held the move to 30 and the next step
        // went on from there; the arm passed 30 while a stop was read, and 30 and 20 were missing
        // (538 cd for 500 at γ 30).
        {1, 40935, "stop-and-measure full sweep, γ stuck for a while", false, "Measured luminous flux"},
        // The goniometer silent for 0.7 s over a Live reading: its γ was guessed across the silence.
        {1, 60602, "Live half-plane, goniometer silent over a reading", false, "Measured luminous flux"},
        {1, 61393, "Live half-plane, goniometer silent over a reading", false, "Measured luminous flux"},
        // Late Live replies within the wait, and beyond it; a moving head's reply later than
        // its wait.
        {1, 1047, "Live half-plane, late replies", false, ""},
        {1, 130, "Live half-plane, late replies", false, ""},
        {1, 2, "moving head, a reply after the wait", false, ""},
        // γ replies lost for 6 s while everything else is answered: the answer watch names the
        // axis and the run stops rather than label a point with an older γ.
        {1, 5, "stop-and-measure, γ replies lost for 6 s", true, "No answer from the controller for γ"},
        // Ordinary faults that a run rides out or stops on.
        {1, 6, "stop-and-measure half-planes, unreadable replies", false, ""},
        {1, 1, "moving head, spectrometer stalled for 23 s", false, ""},
    };
    spdlog::set_level(spdlog::level::off);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seed) + " of draw " + std::to_string(c.draw) + ": " + c.what);
        expect_refereed_clean(c, run_one(c.seed, c.draw));
    }
    spdlog::set_level(spdlog::level::info);
}

// Runs that end without completing after they wrote their files: judged once the LID run gives
// its ending as data (until then it writes them under the names of results, and these wait).
TEST(FaultCampaign, RunsThatDoNotCompleteLeaveNoFileNamedAsAResult) {
    const Case cases[] = {
        // Stop-and-measure with the spectrometer stalled for 28 s: the stop at γ −45 was left
        // out and the run ended as a success, the IES files filling it in from its neighbours.
        {1, 1276, "stop-and-measure, a stop without a reading", true, "No reading at 1 planned point(s)"},
        // Stalled for good: the given-up stops stepped γ past 90 to its limit, and the run
        // stood there for good without a word.
        {1, 1163, "stop-and-measure, spectrometer stalled for good", true, "No reading at 6 planned point(s)"},
    };
    spdlog::set_level(spdlog::level::off);
    std::string waiting;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seed) + " of draw " + std::to_string(c.draw) + ": " + c.what);
        const RunReport r = run_one(c.seed, c.draw);
        if (r.outcome_from_log) {
            waiting += " " + std::to_string(c.seed);
            continue;
        }
        expect_refereed_clean(c, r);
    }
    spdlog::set_level(spdlog::level::info);
    if (!waiting.empty()) GTEST_SKIP() << "the LID run gives no outcome of its own yet; seeds" << waiting;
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
}

}  // namespace
}  // namespace q58::fault_campaign
