#pragma once
// The current measurement on disk: spectrum files (".sepctr") through the encrypted data-file
// container, and the spectrum CSV export. No widgets: the File panel's handlers call these.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "colorimetry/colour_verdict.hpp"
#include "foundations/formats/list_notation.hpp"

namespace q58::app {

// The three rows of a spectrum file.
struct SpectrumRecord {
    InfoRows info;
    std::vector<double> wavelengths;
    std::vector<double> values;
};

// A spectrum file that cannot be read or does not hold a spectrum; the message names the file
// and says what is wrong with it.
class SpectrumFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What "Load" accepts: at least 7 characters ending in ".sepctr" or ".spectr".
bool is_spectrum_file_path(std::string_view path);

// The info rows as the files hold them: "True"/"False" as booleans, "None" as None, whole
// numbers as integers, shortest decimal texts as reals, anything else as text. The reverse
// gives each value the text the main window keeps ("True", "40000", "0.5").
foundations::NotationValue info_to_notation(const InfoRows& rows);
// A list of [text, value] pairs; anything else throws foundations::NotationError.
InfoRows info_from_notation(const foundations::NotationValue& v);

// Writes a spectrum file (`save_file_nazwa`); an empty path writes nothing. The wavelengths
// are written as whole numbers where they are whole. Throws foundations::DataFileError.
void save_file_nazwa(const std::filesystem::path& path, const SpectrumRecord& record);

// Reads a spectrum file. A file that is not a spectrum file of this program (no data-file
// container, a wrong key, rows that do not parse, info rows that are not [label, value] pairs,
// wavelengths and values of different counts, wavelengths not rising, or a value that is not a
// finite number) throws SpectrumFileError. Three empty rows are a valid, empty measurement.
SpectrumRecord read_spectrum_file(const std::filesystem::path& path);
// The colour verdict of a spectrum read: the one its rows carry, else that of its values.
colorimetry::ColourVerdict record_verdict(const SpectrumRecord& record);
// What the operator should know about a spectrum read: that it is empty, that it gives no colour
// (its verdict says so, or its values show no light above their noise), or that its measurement
// was in doubt (its doubt row); nullopt otherwise.
std::optional<std::string> spectrum_doubt(const SpectrumRecord& record);

// The current measurement as Save, the CSV export and the report take it: its rows carry its
// colour verdict. `no_colour`: the measurement was found to give none (its light check); the
// reason is the one its rows carry, else the general one. Otherwise it gives a colour (with the
// doubt its rows carry) unless its Y over 380..780 nm is not positive.
SpectrumRecord record_with_verdict(SpectrumRecord record, bool no_colour);

// The CSV export as UTF-8 text: the info rows as label;value, a lone ";", the header, then one
// wavelength;value line per point with decimal commas; CR LF line ends.
std::string spectrum_csv_text(const SpectrumRecord& record);

// `utf8` in the character set of the current C locale (LC_CTYPE); characters it cannot hold
// become "?". UTF-8 text is returned unchanged under a UTF-8 locale.
std::string to_system_encoding(const std::string& utf8);

// Writes the CSV export in the system's encoding, replacing the file whole or not at all.
// Throws std::filesystem::filesystem_error.
void write_spectrum_csv(const std::filesystem::path& path, const SpectrumRecord& record);

}  // namespace q58::app
