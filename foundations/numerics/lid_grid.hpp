#pragma once
// A luminous intensity distribution as it travels between the program's parts.
#include <vector>

namespace q58::foundations {

// C angles and γ angles in degrees; `intensities` holds one row per C plane (in the order of
// `c_angles`), each with one value in cd per γ angle. `x`, `y`, `z` hold the CIE X, Y, Z
// values of the same directions in the same shape, or are empty when the distribution has none.
struct LidGrid {
    std::vector<double> c_angles;
    std::vector<double> gamma_angles;
    std::vector<std::vector<double>> intensities;
    std::vector<std::vector<double>> x;
    std::vector<std::vector<double>> y;
    std::vector<std::vector<double>> z;

    bool has_xyz() const { return !x.empty() || !y.empty() || !z.empty(); }
};

}  // namespace q58::foundations
