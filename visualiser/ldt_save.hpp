#pragma once
// Saving the distribution the visualiser shows as an EULUMDAT file (".ldt") with the luminaire
// data of the file it came from: the planes and γ angles as completed, the intensities in cd per
// 1000 lm of the lamps, the lengths in mm whatever unit the IES file gave them in, the light
// output ratio and the downward flux fraction from the distribution itself.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundations/formats/eulumdat.hpp"
#include "visualiser/report_generator.hpp"

namespace q58::visualiser {

// A distribution that gives no EULUMDAT file (no light, no planes); nothing is written.
class LdtSaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the file takes from outside the distribution.
struct LdtExtras {
    std::string file_name;        // line 11
    std::string date;             // line 12, YYYY-MM-DD
    std::optional<int> cct, cri;  // of the spectrum evaluated for the luminaire, when there is one
};

struct LdtContent {
    foundations::EulumdatData data;
    std::vector<double> c_angles, gamma_angles;   // a closing C 360 that repeats C0 left out
    std::vector<std::vector<double>> cd_per_klm;  // one row per C angle
    double lamp_flux = 0;                         // lm, the intensities' reference
};

// The file's content. The lamps' flux is the file's lumens per lamp times its lamps, or for an
// absolutely measured file (lumens -1) the distribution's own flux, with a light output ratio of
// 100 %. Throws LdtSaveError for a distribution without light or without planes.
LdtContent ldt_content(const LoadedDistribution& d, const LdtExtras& extras);

// Writes the file at `path`, replacing one of that name. LdtSaveError as above; the writer's
// error when the file cannot be written.
void save_distribution_ldt(const std::filesystem::path& path, const LoadedDistribution& d, const LdtExtras& extras);

// Whether a file name ends in ".ldt" in any letter case.
bool has_ldt_extension(const std::filesystem::path& path);

}  // namespace q58::visualiser
