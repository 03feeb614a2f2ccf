#pragma once
// The tables of one distribution on the 360 LID tab: a lower half-space file, an upper
// half-space file (its γ angles turned to 180 − γ) or their merged 360° result.
#include <vector>

#include "foundations/formats/ies_file.hpp"

namespace q58::visualiser {

struct LidTableSet {
    foundations::IesHeaderRows info_wstepne;                   // the file's header rows
    std::vector<double> tablica_katow_C;                       // completed C angles
    std::vector<double> tablica_katow_y;                       // γ angles
    std::vector<std::vector<double>> tablica_swiatlosci;       // completed candela rows, one per C angle
    foundations::IesTextRows tablica_X, tablica_Y, tablica_Z;  // as written; empty without them

    bool empty() const { return tablica_swiatlosci.empty(); }
};

}  // namespace q58::visualiser
