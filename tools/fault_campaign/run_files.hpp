#pragma once
// The files a run leaves, as the referee reads them with readers of its own (the program's
// readers are not asked what the program's writers meant): the LID summary CSV, IES files of
// both layouts with their keyword and colour rows, and the spectrum files of a run folder.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace q58::fault_campaign {

// ---- the LID summary CSV ----

struct SummaryRow {
    double gamma = 0, Y = 0, X = 0, Z = 0, I = 0;
    std::optional<double> x, y, cct;  // nullopt: "n/a"
};

struct SummaryGroup {
    double c = 0;
    std::vector<SummaryRow> rows;
};

// A planned angle the summary of an incomplete run lists as missing.
struct MissingRow {
    double c = 0, gamma = 0;
    std::string why;
};

struct Summary {
    std::optional<double> distance;  // "Odleglosci [m]:"
    std::optional<bool> live;        // "Czy pomiar online:"
    std::vector<double> c_row;       // after "Katy C:"
    std::vector<SummaryGroup> groups;
    // An incomplete run's summary: its last words ("INCOMPLETE:"), the count it gives of its
    // missing planned angles ("Missing planned angles:") and their rows.
    std::optional<std::string> incomplete;
    std::optional<double> missing_count;
    std::vector<MissingRow> missing;
    std::vector<std::string> problems;  // what could not be read, with its line
};

// The fields of a row with ";" between them; a field within double quotes may hold anything
// (inner quotes doubled).
std::vector<std::string> csv_fields(const std::string& line, char separator = ';');
// A number written with "." or "," as its decimal sign; nullopt for anything else.
std::optional<double> decimal(std::string text);

Summary read_summary(const std::filesystem::path& file);

// ---- IES files (IESNA91 and LM-63-2002, with or without the colour rows) ----

struct IesFile {
    std::string first_line;
    std::vector<std::pair<std::string, std::string>> keywords;  // "[KEY]", value (unquoted)
    int lamps = 0;
    double lumens = 0, multiplier = 0;
    double width = 0, length = 0, height = 0, watts = 0;
    std::vector<double> gamma, c;
    std::vector<std::vector<double>> candela;  // one row per C, in the order of `c`
    std::vector<std::vector<double>> X, Y, Z;  // the colour rows "[_X]" ... (empty without them)
    std::string problem;                       // empty when the file reads whole
    std::optional<std::string> keyword(const std::string& key) const;
};

IesFile read_ies(const std::filesystem::path& file);

// ---- spectrum files ----

struct SpectrumFile {
    std::string name;
    double c = 0, gamma = 0;  // from its name "C<c>_y_<|γ|>.sepctr"
    // lx: its "Y" row, or without one the Y of its values (see spectrum_Y)
    std::optional<double> Y;
    bool no_colour = false;  // it carries the row "No colour:"
    std::size_t values = 0;  // points of its spectrum
    std::string problem;     // empty when it reads
};

// Y (lx) of a calibrated spectrum (mW/(m²·nm)) on a 1 nm grid spanning 380..780 nm, by the CIE
// 1931 ȳ; nullopt for any other grid.
std::optional<double> spectrum_Y(const std::vector<double>& nm, const std::vector<double>& values);

// The spectrum files in a run's "Spectral_distributions" folder (none when it is missing).
std::vector<SpectrumFile> read_spectra(const std::filesystem::path& folder);

// The regular files directly in a folder, by name.
std::vector<std::string> files_in(const std::filesystem::path& folder);

}  // namespace q58::fault_campaign
