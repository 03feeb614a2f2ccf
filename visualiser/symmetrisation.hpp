#pragma once
// Symmetrisation of a loaded distribution. Each C half-plane and its opposite half-plane
// C + 180° form one vertical plane through the nadir; that plane's curve is moved along γ by the
// whole-degree shift (at most 30°) that makes it most symmetric about γ = 0 and split back into
// its two half-planes. Then every half-plane is scaled so that its value at the first γ angle is
// the mean of those values over all half-planes.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "visualiser/report_generator.hpp"

namespace q58::visualiser {

class SymmetrisationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The tables a run works on, copied from the loaded distribution.
struct SymmetrisationInput {
    std::vector<double> c;      // completed C angles, one per row
    std::vector<bool> c_whole;  // marks of the angles written without a decimal part
    std::vector<double> gamma;  // ascending, from 0°
    std::vector<std::vector<double>> candela;
    std::vector<std::vector<double>> x, y, z;  // all empty without colour rows
};

// The input of a run: the loaded tables, X, Y and Z read as numbers. SymmetrisationError for an
// X, Y or Z value that is not a number.
SymmetrisationInput symmetrisation_input(const LoadedDistribution& distribution);

struct SymmetrisationResult {
    std::vector<double> c;
    std::vector<bool> c_whole;
    std::vector<double> gamma;
    // Rounded to 2 decimals; candela values below 0 (an extrapolated tail) are written as 0.
    std::vector<std::vector<double>> candela, x, y, z;
    // The shift of each plane C < 180° that has its partner C + 180° (absent for the others).
    std::vector<std::optional<double>> shifts;
};

struct SymmetrisationHooks {
    std::function<bool()> cancelled;     // asked before each plane and each row
    std::function<void(int step)> step;  // after each plane of the first pass and each row of the second
};

// The number of steps a run counts for `planes` C angles: one per plane and pass, plus one.
inline int symmetrisation_total_steps(std::size_t planes) { return 2 * static_cast<int>(planes) + 1; }
// The progress text: "Step 0/19" at the start, "Krok 1/19" … after each step.
std::string symmetrisation_step_text(int step, int total);

// Runs both passes; empty when cancellation was asked for. SymmetrisationError when the tables
// cannot be symmetrised (γ not from 0° upward, rows that do not fit their angles).
std::optional<SymmetrisationResult> symmetrise_lid(const SymmetrisationInput& input,
                                                   const SymmetrisationHooks& hooks = {});

// The shift of one plane: `own` is the half-plane C over +γ, `partner` the half-plane C + 180°
// over −γ. A feature at γ = s on the C side moves to γ = 0.
double plane_pair_shift(const std::vector<double>& gamma, const std::vector<double>& own,
                        const std::vector<double>& partner);

}  // namespace q58::visualiser
