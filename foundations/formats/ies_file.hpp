#pragma once
// IES photometric files: the LM-63-2002 layout the program writes (optionally with its X, Y, Z
// colour block), the program's own 1991-style layout, and the reader that understands these and
// other LM-63 files (1986, 1991, 1995, 2002, 2019).
//
// Every line of a written file ends with CR LF. Fields are separated by one blank; a field
// holding a blank, a double quote, CR or LF is written between double quotes with inner quotes
// doubled. Lists (γ angles, C angles, one plane's intensities, one colour row) are never wrapped.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundations/numerics/lid_grid.hpp"

namespace q58::foundations {

using IesFields = std::vector<std::string>;
// Every line of a file before its candela lines, each as its text fields with quotes removed;
// the last two rows are the γ line and the C line.
using IesHeaderRows = std::vector<IesFields>;
using IesTextRows = std::vector<std::vector<std::string>>;

// A luminaire value: text, integer or decimal. Integers show without a decimal point ("1"),
// decimals in the shortest form with at least one decimal ("1.0").
using LampValue = std::variant<std::string, std::int64_t, double>;
std::string lamp_value_text(const LampValue& value);

struct LampInfoItem {
    std::string label;
    LampValue value;
};
// Always the 19 items "Name:" .. "factor" in their fixed order.
using LampInfoList = std::vector<LampInfoItem>;

// Positions in a LampInfoList (0-based).
namespace lamp_info {
inline constexpr std::size_t name = 0, shape = 1, luminous_flux = 2, x_dimension = 3, y_dimension = 4, z_dimension = 5,
                             number_of_c = 6, number_of_y = 7, number_of_pixels = 8, extension_c = 9, extension_y = 10,
                             luminaires = 11, candela_factor = 12, measurement_type = 13, unit = 14, power = 15,
                             voltage = 16, current = 17, power_factor = 18;
}

// The LampInfoList with every value at its default.
LampInfoList default_lamp_info();

struct IesReadResult {
    bool ok = false;
    IesHeaderRows header_rows;
    LampInfoList lamp_info;
    std::vector<double> c_angles;
    std::vector<double> gamma_angles;
    std::vector<std::vector<double>> candela;  // one row per C plane, in file order
    IesTextRows x_rows, y_rows, z_rows;        // the colour block's rows as text; empty without one
    // The photometric type, the sixth of the ten numbers after the TILT line, in every layout:
    // 1 type C, 2 type B, 3 type A.
    double photometric_type = 1;
};

// A file that cannot be read or whose content does not make a distribution. The message names
// the file and, where there is one, the line.
class IesReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the luminaire name comes from: the "[LUMINAIRE]" keyword line (visualiser and report)
// or, in LM-63 files other than 2019, the "[LAMP]" line (main window).
enum class IesNameSource { luminaire, lamp };

// Reads an IES file. A path not ending in ".ies" or ".IES" gives ok = false and the file is not
// opened; otherwise the result has ok = true or an IesReadError is thrown. Values are returned
// as they stand in the file (no multiplier applied, no unit converted).
IesReadResult read_file(const std::filesystem::path& path, IesNameSource name_source = IesNameSource::luminaire);

// The same reading on a file's text; `source` names the file in error messages.
IesReadResult read_ies_text(std::string_view text, const std::string& source,
                            IesNameSource name_source = IesNameSource::luminaire);

// ---- Field rules shared by reading and rewriting --------------------------------------------

// The values of one line of the numeric part (after the TILT line): separated by blanks, tabs
// or commas; empty values are not kept.
IesFields ies_value_fields(std::string_view line);

// True for the TILT line, the last line of the keyword part (first field starting "TILT").
bool ies_is_tilt_row(const IesFields& row);
// True for a keyword line the reader takes as part of the colour block: its first field holds
// "Number_of_C" or "Number_of_y", or "_X]", "_Y]" or "_Z]" (letter case ignored).
bool ies_is_colour_row(const IesFields& row);
// True when a TILT line says tilt data follow it ("TILT=INCLUDE", also "TILT= INCLUDE").
bool ies_tilt_includes_data(const IesFields& tilt_row);
// The number of tilt angles as a count; empty for a negative, fractional, non-finite or
// implausibly large value.
std::optional<std::size_t> ies_tilt_count(double value);

// ---- Writing -------------------------------------------------------------------------------

// The text of one field as it stands in a line (quoted where needed).
std::string ies_field_text(std::string_view field);
// The fields of one line joined by single blanks, without the line end.
std::string ies_line_text(const IesFields& fields);
// All rows as file text, every line ending with CR LF.
std::string ies_rows_text(const IesHeaderRows& rows);
// Writes the rows to `path`, replacing any file there.
void write_ies_rows(const std::filesystem::path& path, const IesHeaderRows& rows);

struct IesKeywordLine {
    std::string keyword;  // with its brackets, e.g. "[TEST]"
    std::string value;
};

// What an LM-63-2002 file carries besides the distribution; values are final texts.
struct Lm63Header {
    std::vector<IesKeywordLine> keywords;
    std::string lamps = "1";
    std::string lumens = "1.0";
    std::string width = "0.0", length = "0.0", height = "0.0";
    std::string watts = "1.0";
};

// What a file in the program's 1991-style layout carries besides the distribution.
struct Iesna91Header {
    std::string test_line = "[TEST] measure";
    std::string manufact_line = "[MANUFACT] LAB";
    std::string width = "0.0", length = "0.0", height = "0.0";
    std::string watts = "1.0";
};

// The X, Y, Z rows of a colour block as text, one row per C plane.
struct IesXyzText {
    IesTextRows x, y, z;
};
// The grid's X, Y, Z rows rounded to `decimals` (measurement writers use 2).
IesXyzText xyz_text_rounded(const LidGrid& grid, int decimals);
// The grid's X, Y, Z rows in their shortest form.
IesXyzText xyz_text_unrounded(const LidGrid& grid);

// Rows of an LM-63-2002 file: the header, the colour block when `xyz` is given, "TILT=NONE",
// the ten numbers, the ballast line, the γ line (4 decimals), the C line (ascending; planes are
// reordered with their rows) and one candela line per plane (2 decimals).
// Throws std::invalid_argument when the grid's rows do not fit its angles.
IesHeaderRows lm63_2002_rows(const Lm63Header& header, const LidGrid& grid, const IesXyzText* xyz = nullptr);

// Rows of a file in the program's 1991-style layout (13 header lines; C angles in the order held).
IesHeaderRows iesna91_rows(const Iesna91Header& header, const LidGrid& grid);

// Rows that save a distribution under the header of a file that was read: the loaded rows up to
// the γ line with the two counts replaced, the colour block rebuilt from `xyz` (left out when it
// is null, and never added to a 1991-style file), then the γ, C and candela lines anew.
IesHeaderRows rows_with_loaded_header(const IesHeaderRows& loaded, const LidGrid& grid,
                                      const IesXyzText* xyz = nullptr);

// Luminaire data of a goniometer run, as the operator typed it into the LID panel.
struct GoniometerRunEntries {
    std::string luminaire_name;
    std::string lamps;                  // integer, else "1"
    std::string lamp_flux;              // lm, written to one decimal, else "1.0"
    std::string width, length, height;  // m, two decimals, else "0.0"
    bool circular = false;              // height 0 and length = width
    std::string power;                  // W, one decimal, else "1.0"
    std::string voltage;                // V, else 0.0
    std::string current;                // A, else 0.0
    std::string power_factor;           // else 1.0
    double distance_m = 0.0;
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0;  // start of the run
};
Lm63Header goniometer_lm63_header(const GoniometerRunEntries& entries);
Iesna91Header goniometer_iesna91_header(const GoniometerRunEntries& entries);

// What a moving-head run writes into its files.
struct MovingHeadRunInfo {
    std::string mode_name;
    std::string calibration_mode_name;
    std::string fixture_name;
    double luminous_flux = 0.0;
    double distance_m = 0.0;
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
};
Lm63Header moving_head_lm63_header(const MovingHeadRunInfo& info);
Iesna91Header moving_head_iesna91_header(const MovingHeadRunInfo& info);

// A number typed into an entry, "," accepted as the decimal separator; empty when it is none.
std::optional<double> entered_number(std::string_view text);

}  // namespace q58::foundations
