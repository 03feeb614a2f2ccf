#pragma once
// play_lid, play_head: one run of the campaign through the real run code in the virtual lab,
// with its faults played at their moments, and what it did: how it ended, what it said, where
// its files are. The files stay below `results` for the referee.
#include <filesystem>

#include "referee.hpp"
#include "drawn_run.hpp"

namespace q58::fault_campaign {

LidRecord play_lid(const DrawnRun& drawn, const std::filesystem::path& results);
HeadRecord play_head(const DrawnRun& drawn, const std::filesystem::path& results);

}  // namespace q58::fault_campaign
