#pragma once
// Loading an IES file into the visualiser, the part that needs no window: reading, the
// candela multiplier, completion, re-gridding, the flux, the plane choices and the spectrum
// beside the file. A worker runs it whole; the window then puts the result in
// place at once, so no view ever sees half of a new distribution.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundations/formats/ies_file.hpp"
#include "visualiser/report_generator.hpp"

namespace q58::visualiser {

class LidLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sixteen fields of the fixture information panel, in panel order; the text shown is also
// the field's key.
inline constexpr std::array<const char*, 16> kFixtureFieldLabels = {"Name:",
                                                                    "Shape:",
                                                                    "Luminous Flux [lm]:",
                                                                    "X dimension [m]:",
                                                                    "Y dimension [m]:",
                                                                    "Z dimension [m]:",
                                                                    "Number of C:",
                                                                    "Number of y:",
                                                                    "Number of luminaires",
                                                                    "Candela factor",
                                                                    "Type of measurement",
                                                                    "Unit",
                                                                    "Power [W]:",
                                                                    "Voltage [V]:",
                                                                    "Current [A]:",
                                                                    "Cos factor [-]:"};

using FixturePair = std::pair<std::string, std::optional<foundations::LampValue>>;
using FixturePairs = std::vector<FixturePair>;

// The panel's pairs from a file's luminaire data: its 19 values without the three image-size
// entries, paired in order with the panel's labels. Absent when the list is not the reader's 19.
// The width, length and height are in metres, as their labels say (a file's feet converted, its
// value in feet beside them); the photometric type and the unit type are words ("type C",
// "feet").
std::optional<FixturePairs> fixture_pairs(const foundations::LampInfoList& lamp_info);

// Whether a file name ends in ".ies" in any letter case.
bool has_ies_extension(const std::filesystem::path& path);

// Reads an IES file whose name ends in ".ies" in any letter case. LidLoadError for another
// name and for a file of type A or B photometry (the views and the completion read the angles as
// C planes and γ); the reader's error for a file that cannot be read.
void check_photometric_type(const foundations::IesReadResult& read, const std::string& name);
foundations::IesReadResult read_ies_file(const std::filesystem::path& path);

// The file's candela multiplier (1 when it gives none).
double candela_multiplier(const foundations::LampInfoList& lamp_info);

// Multiplies the intensities by the file's candela multiplier, so they are in candela, and
// writes the multiplier in the header rows as 1 so a file saved from them says so.
void apply_candela_multiplier(foundations::IesReadResult& read);

// Completes the file's C half-planes and re-grids the result: the distribution as the views
// read it. Throws when the γ or C angles cannot be re-gridded (no extrapolation).
LoadedDistribution complete_and_regrid(foundations::IesReadResult read);

// Re-grids the completed tables of `d` into its re-gridded ones (X, Y and Z too when it has
// them). Throws as complete_and_regrid, leaving `d` unchanged.
void regrid(LoadedDistribution& d);

// Rows of decimal texts (X, Y and Z rows as a file writes them) as numbers; LidLoadError naming
// the first text that is not a number.
std::vector<std::vector<double>> numeric_rows(const foundations::IesTextRows& rows, const char* what);

// A changed distribution (the symmetrised one), given as completed C half-planes, made ready on
// a worker for the window to install whole: its tables copied and re-gridded, its largest C,
// its flux and its plane choices.
struct DistributionUpdate {
    LoadedDistribution distribution;  // the tables; the window keeps its luminaire data
    double max_C = 0;
    double strumien = 0;  // lm, one decimal
    std::vector<std::string> plane_choices;
};
struct TristimulusRows {
    std::vector<std::vector<double>> X, Y, Z;
};
// Throws (and prepares nothing) when the angles do not span the re-grid.
DistributionUpdate prepare_distribution_update(std::vector<double> c_angles, std::vector<double> gamma_angles,
                                               std::vector<std::vector<double>> rows,
                                               std::optional<TristimulusRows> xyz = std::nullopt);

// The plane pickers' entries: "Select C plane", then each completed angle c below 180 and not
// above `max_C`, in the order of the angles.
std::vector<std::string> plane_choices(const LoadedDistribution& distribution, double max_C);
std::vector<std::string> plane_choices(const std::vector<double>& c, const std::vector<bool>& c_whole_number,
                                       double max_C);
// Gives an update over the loaded C angles their marks of the angles written without a decimal
// part (the planes the two-plane completion added), and its plane choices to match.
void keep_whole_number_marks(DistributionUpdate& update, std::vector<bool> marks);

inline constexpr const char* kSelectCPlane = "Select C plane";

// What lies beside a loaded file in its "Spectral_distributions" folder.
struct SpectrumFolder {
    enum class State { absent, no_file, file } state = State::absent;
    std::filesystem::path first_file;  // the first ".sepctr" file by name
};
SpectrumFolder find_spectrum_file(const std::filesystem::path& ies_folder);

struct LidLoad {
    std::filesystem::path path;
    double max_C = 0;  // the largest C angle as read
    std::optional<FixturePairs> fixture;
    LoadedDistribution distribution;
    double strumien = 0;  // lm, one decimal
    std::vector<std::string> plane_choices;
    SpectrumFolder spectrum;
};

// Progress of a load: the step's number and the bar's value.
using LoadProgress = std::function<void(int step, double value)>;

// Everything a load computes from the file at `path`; throws on any fault (LidLoadError or
// the reader's or re-grid's error), leaving nothing half done.
LidLoad compute_lid_load(const std::filesystem::path& path, const LoadProgress& progress = {});

}  // namespace q58::visualiser
