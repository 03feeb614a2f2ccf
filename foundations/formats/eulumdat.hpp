#pragma once
// EULUMDAT (".ldt") files of a luminous intensity distribution.
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace q58::foundations {

using EulumdatValue = std::variant<std::string, std::int64_t, double>;
// Luminaire description by key ("manufacturer", "ityp", "isym", "length", "lamp_flux", ...);
// every key is optional, unknown keys are ignored.
using EulumdatData = std::map<std::string, EulumdatValue>;

// The common step of a list of angles (differences in the given order agreeing within 0.001),
// else 0.0; fewer than two angles give 0.0.
double equidistant_step(std::span<const double> angles);

// The file text: lines 1 to 26f, ten direct ratios 0.0, the C and γ angles (with as many
// decimals as the angles need, at least one), the intensities with three decimals, lines ended
// by CR LF. For a symmetry indicator 1, 2 or 4 only the planes it asks for are written when
// the C angles make a full circle that allows it; otherwise all planes with the indicator 0.
// `intensities` must be c_angles.size() rows of y_angles.size() values (std::invalid_argument).
std::string eulumdat_text(const EulumdatData& data, std::span<const double> y_angles, std::span<const double> c_angles,
                          const std::vector<std::vector<double>>& intensities);

// Checks and converts everything first, then writes the file (replacing one of that name).
void write_eulumdat_ldt(const std::filesystem::path& path, const EulumdatData& data, std::span<const double> y_angles,
                        std::span<const double> c_angles, const std::vector<std::vector<double>>& intensities);

}  // namespace q58::foundations
