#pragma once
// The tables of one distribution on the 360 LID tab: a lower half-space file, an upper
// half-space file (its γ angles turned to 180 − γ) or their merged 360° result.
#include <vector>

#include "foundations/formats/ies_file.hpp"

namespace q58::visualiser {

struct LidTableSet {
    foundations::IesHeaderRows parametry_oprawy;  // the file's header rows; empty in the merged set
    std::vector<double> katy_C_unch;              // completed C angles, one per candela row
    // Angles that the two-plane completion added, written without a decimal part ("45").
    std::vector<bool> katy_C_calkowite;
    std::vector<double> katy_y_unch;                    // γ angles (180 − γ for an upper file)
    std::vector<std::vector<double>> wart_I_unch;       // candela rows, one per C angle
    foundations::IesTextRows wart_X_unch, wart_Y_unch;  // X, Y and Z rows as written (computed
    foundations::IesTextRows wart_Z_unch;               // ones in their shortest form); empty without them

    bool empty() const { return wart_I_unch.empty(); }
    bool has_xyz() const { return !wart_X_unch.empty(); }
};

}  // namespace q58::visualiser
