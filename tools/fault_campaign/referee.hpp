#pragma once
// The referee of the fault campaign: it judges one played run by how it ended and by every file
// it left, against the lab's truth (truth.hpp) and the run's plan, and gives its violations in
// words. It plays nothing and reads only the record of the run and its files, so that it can be
// tried on small files made by hand.
//
// What every run must keep:
// - A run that met no fault (none drawn, or none played before it ended) ends complete, with
//   every planned point; a plan that cannot be made (a custom zero too far out for the guard)
//   ends failed, naming the guard.
// - A run that does not complete names a fault of the kind that was played (goniometer,
//   spectrometer, the plan), as its outcome and in its last words.
// - A complete run leaves its result files, each whole and each value within tolerance of the
//   truth at the angles it is labelled with: 1 % (Live 2 %) and 0.2 % of the peak in the dim,
//   chromaticities within 0.002 (Live 0.004); the flux within the same share of the formula's
//   flux of the truth; the visualiser opened on its colour IES file; its last words the flux.
// - A run that does not complete leaves no file that looks like a result: at its top level only
//   files whose names begin "INCOMPLETE_", and the visualiser is not opened on them.
// - Every spectrum file any run leaves holds the light of the angle it is named with; a
//   complete run has one for every sample it lists (a sweep's closing sample aside).
// - After the program ends in the middle of a run, the arm stands still.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "drawn_run.hpp"
#include "sequencer/lid_outcome.hpp"

namespace q58::fault_campaign {

// What a LID run did, as its player saw it.
struct LidRecord {
    sequencer::LidOutcome outcome;  // the run's own, as it stood when it ended (or was left)
    // The run's plan as the run made it: (half-plane C, γ) of every planned angle; none when it
    // ended before it made one.
    std::vector<std::pair<double, double>> planned;
    // The run neither ended nor said why within the campaign's time: the operator stopped it,
    // when its log held this many messages.
    bool held = false;
    std::size_t log_before_stop = 0;
    std::vector<std::pair<std::string, std::string>> log;  // (text, colour), in order
    std::filesystem::path folder;                          // the run's result folder
    std::vector<std::string> opened;                       // files handed to the visualiser
    std::vector<Fault> played;                             // faults switched on while it ran
    bool program_ended = false;
    double moved_after_end = 0;  // degrees γ or C moved in the 5 s after the program's end
};

// What a moving-head run did.
struct HeadRecord {
    bool finished = false;              // it reached its end and wrote (or tried) its files
    bool held = false;                  // it neither ended nor said why in time: the operator stopped it
    std::vector<std::string> status;    // the status line: "colour text"
    std::string gate;                   // the run control's red line while it held the run, if any
    std::filesystem::path folder;       // the run's result folder
    std::vector<std::string> failures;  // files it could not write
    std::vector<std::string> opened;
    std::vector<Fault> played;
};

std::vector<std::string> referee_lid(const DrawnRun& drawn, const LidRecord& record);
std::vector<std::string> referee_head(const DrawnRun& drawn, const HeadRecord& record);

// The name of a run's files from the fixture name: \ / * ? : " < > | and blanks become "_".
std::string file_name_part(const std::string& fixture_name);

// Whether a failed run's fault names one of the faults played: its kind (goniometer, spectrometer,
// the plan) is theirs.
bool names_played(sequencer::LidFault fault, const std::vector<Fault>& played, bool live);

}  // namespace q58::fault_campaign
