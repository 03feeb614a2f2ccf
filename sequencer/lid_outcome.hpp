#pragma once
// How a LID run ended, as data: complete, stopped by the operator, or failed with its fault and
// the planned points it has no reading of. The status line's last words and colour are drawn
// from it; the finish reads it to decide what it writes and under which names.
#include <string>
#include <vector>

namespace q58::sequencer {

enum class LidEnding {
    Running,   // not ended (or never started)
    Complete,  // every planned point measured where it was planned; the result files written
    Stopped,   // stopped by the operator (either window's STOP, the program's end)
    Failed,    // ended by a fault, or with planned points missing, or with result files unwritten
};

// What ended a failed run.
enum class LidFault {
    None,
    GoniometerSilent,  // the controller's answers (all, or one axis's) stopped for too long
    AxisStuck,         // an axis did not move when sent
    GoniometerLost,    // the controller's link was lost, or it reported an alarm
    Guard,             // γ passed the window's guard, or the plan cannot be reached within it
    NoReading,         // planned points without a reading (the spectrometer stalled, died, lost)
    CoverageGap,       // Live: a γ range stayed uncovered after the returns
    Files,             // a result file could not be written
    Preparation,       // the sweeps could not begin: ranges, the C-direction check, no plane to measure
    Other,
};

// A planned point the run has no reading of within tolerance of its plan.
struct LidMissingPoint {
    double c = 0;      // the C of the half-plane it belongs to
    double gamma = 0;  // the planned γ
    std::string why;
};

struct LidOutcome {
    LidEnding ending = LidEnding::Running;
    LidFault fault = LidFault::None;
    std::string reason;  // the run's last words on the status line
    std::vector<LidMissingPoint> missing;
    bool complete() const { return ending == LidEnding::Complete; }
};

// The files of a run that did not complete begin so, so that none is taken for a result.
inline constexpr const char* kIncompletePrefix = "INCOMPLETE_";
// Such a run (one that made its plan) writes no IES file and no summary under its usual name, and
// opens no visualiser; its run folder keeps its spectrum files and this summary: the usual summary
// rows, then "INCOMPLETE:" with the run's last words, "Missing planned angles:" with their count,
// the row "C [degree];y [degree];why" and one row per missing planned angle (decimal commas), an
// empty row, then the half-planes it measured (the sweep it was in included), as a summary has them.
inline constexpr const char* kIncompleteSummary = "INCOMPLETE_001.summary_LID.csv";

}  // namespace q58::sequencer
