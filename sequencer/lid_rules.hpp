#pragma once
// The LID panel's rules without widgets: its entry ranges, the luminaire data read at START,
// the luminaire dimensions for the IES header, the result-folder tree of a run and the plan of
// C planes.
#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace q58::sequencer {

// A decimal number typed with "." or ","; empty when the text is no number.
std::optional<double> parse_decimal(const std::string& text);

// The panel's numeric entries and the range each accepts on Return and on a key release.
enum class LidEntry { distance, step_y, step_c, from_c };
bool accepts_on_return(LidEntry e, double v);
// From C0 to C is checked on Return only.
bool accepts_on_release(LidEntry e, double v);

// The text of an entry after a Return or key release: the parsed value when the range takes
// it, otherwise the field's last accepted value (nullopt: the field keeps its value).
std::optional<double> validated(LidEntry e, const std::string& text, bool on_return);

// One [name, value] pair of the luminaire data of a run; a value stays text until START
// writes the number read from the panel.
struct LidParameter {
    std::string name;
    std::variant<std::string, double> value;
};
std::vector<LidParameter> default_lid_parameters();

// What the panel's luminaire entries hold, as typed.
struct FixtureEntries {
    std::string name;
    bool round = false;
    std::string width, length, height, lamps, source_lm, power, voltage, current, power_factor;
};

// The eight numeric luminaire entries by the names the refusal gives them, in the order of
// FixtureEntries.
inline constexpr std::array<const char*, 8> kFixtureNumberNames = {
    "Width [m]", "Lenght [m]", "Height [m]", "Lamp output [lm]", "Power [W]", "Voltage [V]", "Current [A]",
    "Power Factor [-]"};
// One numeric entry START cannot take: its position in kFixtureNumberNames and why.
struct FixtureFault {
    std::size_t entry;
    std::string why;
};
// Every numeric entry that is not a number ("," taken as the decimal point) or holds a value no
// luminaire has: a size, power, voltage or current below 0, a lamp output below 0 other than
// −1 (absolute photometry), a power factor outside 0 to 1.
std::vector<FixtureFault> fixture_faults(const FixtureEntries& entries);
// One line per fault: the entry's name, ": " and why.
std::string fixture_faults_text(const std::vector<FixtureFault>& faults);

// Writes the parameters from the entries; true when any of the eight numeric entries has a fault
// (fixture_faults; that value keeps its previous one). The lamp count is not checked.
bool read_fixture_parameter(const FixtureEntries& entries, std::vector<LidParameter>& parameters);

// Width, length, height, power and voltage as the IES header writes them.
struct FixtureDimensions {
    std::string width, length, height, power, voltage;
};
FixtureDimensions get_oprawa_parame(const FixtureEntries& entries);

// The folder fields of one run.
struct LidResultFolder {
    std::string data_dzisiejsza;        // YYYY-MM-DD
    std::string katalog_dzisiejszy;     // date + "_LID"
    std::string godzina_rozp_pomiaru;   // hour "_" minute
    std::string katalok_zapisu_pomiaru;  // result folder + "/Tarvek"
    std::string katalog_zapisu;         // the run's folder, ending in "/"
    std::string sciezka_zapisu;         // its summary CSV
};
// The fixture name as a folder part: the characters a file system refuses and blanks become
// "_", cut to 15 characters.
std::string folder_name_part(const std::string& fixture_name);
// The same without the cut: the name in a run's result file names.
std::string file_name_part(const std::string& fixture_name);
LidResultFolder lid_result_folder(const std::string& result_folder, const std::string& fixture_name,
                                  const std::tm& start);
// Creates the three levels below the result folder (which must exist); an error text when a
// level cannot be made.
std::optional<std::string> create_lid_result_folder(const LidResultFolder& f);

// The plan of C planes drawn up before the sweeps.
struct LidPlan {
    bool full_sweeps = false;
    // Full sweeps: twice the C of each sweep; half-planes: the C of each plane.
    std::vector<double> tablica_wynikow_C;
    double step_C_measur = 0;
    double y_step_pomiar = 1;
    int scenariusz = 1;
};
LidPlan plan_lid(int scenario, double step_C_LID, double step_y_LID, double from_C_LID);

// The γ grid 0..90 that the half-planes are re-gridded onto: the multiples of the step up to 90,
// and 90 itself when the step does not divide it.
std::vector<double> gamma_grid(double step);
bool step_divides_90(double step);

}  // namespace q58::sequencer
