#pragma once
// RunReport, run_one: one run of the fault campaign, drawn from its seed (drawn_run.hpp), played
// through the real run code against the virtual lab (players.hpp) and refereed by its ending and
// its files against the lab's truth (referee.hpp).
#include <cstdint>
#include <string>
#include <vector>

#include "drawn_run.hpp"

namespace q58::fault_campaign {

struct RunReport {
    std::uint64_t seed = 0;
    int version = kLatestDraw;
    RunKind kind = RunKind::StopAndMeasure;
    std::string plan;           // the run's plan in words
    std::string fault;          // the faults drawn, when and for how long (and those that never played)
    std::string ending;         // the run's last message and its colour
    bool ended_in_red = false;  // it did not complete: it ended (or was held) naming a fault
    std::vector<std::string> violations;
    std::vector<std::string> messages;  // the run's log, "colour: text" (printed with --log)
};

// Plays the run of this seed to its end and referees it. The same seed and draw version play the
// same run. `keep`: the run's files stay (their folder is named in the report's messages).
RunReport run_one(std::uint64_t seed, int version = kLatestDraw, bool keep = false);

}  // namespace q58::fault_campaign
