#pragma once
// RunReport, RunKind, run_one: the fault campaign. Each run is drawn from one seed: a LID run
// (stop-and-measure or Live) or a moving-head measurement, driven through the real run code
// against the virtual lab, with one fault from the devices' sets played at a random moment for a
// random while (or for good). The lab knows where the arm or the head stood over every exposure
// and what light reached the detector; the referee holds the run's written results against the
// lab's luminaire at the angles they are labelled with:
//
//   the run ends in red naming a fault (or is held in red), or every point it wrote lies within
//   1 % (stop-and-measure, moving head) or 2 % (Live) of the luminaire at its labelled angle,
//   with 0.2 % of the peak allowed in the dark, and every planned angle is present.
#include <cstdint>
#include <string>
#include <vector>

namespace q58::fault_campaign {

enum class RunKind { StopAndMeasure, Live, MovingHead };

struct RunReport {
    std::uint64_t seed = 0;
    RunKind kind = RunKind::StopAndMeasure;
    std::string plan;   // the run's plan in words
    std::string fault;  // the fault played, when and for how long
    std::string ending;  // the run's last message and its colour
    bool ended_in_red = false;  // the run ended (or was held) in red naming a fault
    std::vector<std::string> violations;
    std::vector<std::string> messages;  // the LID run's log, "colour: text" (printed with --log)
};

const char* kind_name(RunKind kind);

// Plays the run of this seed to its end and referees it. The same seed plays the same run.
RunReport run_one(std::uint64_t seed);

}  // namespace q58::fault_campaign
