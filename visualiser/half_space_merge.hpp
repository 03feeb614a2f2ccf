#pragma once
// Merging a lower and an upper half-space measurement of one luminaire into one distribution
// over the whole sphere. The upper file counts γ from the zenith, so its γ = 0 lands at 180°;
// the lower file gives γ up to 90°, the upper one the angles above. The upper half may be turned
// by δ against the lower one, and may be scaled to meet it at the 90° seam.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "foundations/formats/ies_file.hpp"
#include "visualiser/lid_table_set.hpp"

namespace q58::visualiser {

// A half-space file read and completed, ready for its pane.
struct HalfSpaceLoad {
    LidTableSet set;
    std::vector<std::string> plane_choices;  // the C chooser: "Select C plane", then the planes
    double first_c = 0;                      // the plane drawn first
};

// The tables of a half-space file (the candela multiplier applied, C half-planes completed);
// an upper file's γ angles are turned to 180 − γ. Throws when the file's tables cannot be completed.
HalfSpaceLoad half_space_tables(foundations::IesReadResult read, bool upper);

// The rotation steps of the upper half: 0.5° at a time within ±2°. Empty at the limit.
std::optional<double> rotated_right(double delta);  // δ − 0.5 while δ > −2
std::optional<double> rotated_left(double delta);   // δ + 0.5 while δ < 2
inline constexpr const char* kRotateRightLimit = "It is not possible to rotate less then -2°.";
inline constexpr const char* kRotateLeftLimit = "It is not possible to rotate more then 2°.";

// Why two half-spaces were not merged: the text for the operator.
struct MergeRefusal {
    std::string message;
};

struct MergedLid {
    LidTableSet set;                  // merged γ, the C list, unrounded rows; X, Y, Z when written
    foundations::IesHeaderRows rows;  // the merged file under the lower file's header
};

// Merges the two sets (both loaded) with the upper half turned by `delta` degrees and, with
// `scaling`, scaled to meet the lower half at the seam.
std::variant<MergedLid, MergeRefusal> merge_half_spaces(const LidTableSet& lower, const LidTableSet& upper,
                                                        double delta, bool scaling);

}  // namespace q58::visualiser
