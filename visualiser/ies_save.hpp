#pragma once
// Saving a distribution that the visualiser holds as an IES file under the header rows of the
// file it came from: the header keeps every field as read except the two counts, the colour
// block is rebuilt from the held X, Y and Z rows (whenever the file had such rows), and the
// angle and candela lines are written anew.
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "foundations/formats/ies_file.hpp"
#include "visualiser/report_generator.hpp"

namespace q58::visualiser {

// Whether a header row holds the field "[Number_of_C]" (the header carries a colour block).
bool has_colour_block(const foundations::IesHeaderRows& header);
// Whether the header is of the program's 1991-style layout (first field "IESNA91").
bool is_iesna91_header(const foundations::IesHeaderRows& header);

// What is written under a header: C angles (with the marks of the angles written without a
// decimal part), γ angles, one candela row per C angle and, for a colour block, X, Y and Z rows
// as text (null: no block).
struct IesSaveTables {
    std::span<const double> c;
    const std::vector<bool>& c_whole_number;  // may be shorter than `c`: the rest are not whole
    std::span<const double> gamma;
    const std::vector<std::vector<double>>& candela;
    const foundations::IesXyzText* xyz = nullptr;
};

// The file's rows: the header without its γ and C lines, counts replaced, the colour block
// rebuilt or left out; then the γ line (4 decimals), the C line and the candela lines (2
// decimals). X, Y and Z rows longer than the γ list are cut to it. std::invalid_argument when the
// tables do not fit together or the header has no counts to replace.
foundations::IesHeaderRows ies_rows_under_header(const foundations::IesHeaderRows& header, const IesSaveTables& tables);

// The rows that save the loaded (completed or symmetrised) distribution.
foundations::IesHeaderRows generate_ies_to_save(const LoadedDistribution& distribution);

// The name a typed file name is saved under: ".ies" is appended unless the name already ends
// in it, in any letter case.
std::filesystem::path ies_save_path(const std::string& typed_name);

}  // namespace q58::visualiser
