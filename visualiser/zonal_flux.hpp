#pragma once
// Luminous flux of a distribution by zones between γ cones.
#include <span>
#include <vector>

namespace q58::visualiser {

// The flux in lm (unrounded) of intensity rows in cd, one per C angle (degrees, in the order of
// the rows) over the shared γ angles (degrees). A last C angle of exactly 360 repeats C0 and is
// left out. Each zone between neighbouring γ angles contributes (I_k + I_k+1) / 2 · 2π ·
// (cos γ_k − cos γ_k+1), and each plane counts with the share of the circle it stands for: half
// the azimuth to each of its neighbours around the circle. On evenly spread planes this is
// their plain mean. 0 without planes or with fewer than two γ angles.
double analiza_wynikow(std::span<const double> c_angles, std::span<const double> gamma_angles,
                       const std::vector<std::vector<double>>& rows);

// The share of the circle (fractions summing to 1) that each of the C angles stands for.
std::vector<double> azimuth_weights(std::span<const double> c_angles);

}  // namespace q58::visualiser
