#pragma once
// What the visualiser hands the LID report: the fields it sets on the report builder as the
// operator loads a distribution, a spectrum and a fixture photo, and the distribution itself
// in the form the report tabulates.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundations/formats/ies_file.hpp"

namespace q58::visualiser {

// One row of the electrical data: its label and value (a value keeps the kind the IES reader
// gave it, so 230.0 stays "230.0" and 50 stays "50").
struct ElectricalValue {
    std::string label;
    foundations::LampValue value;
    bool operator==(const ElectricalValue&) const = default;
};

// Positions in LidReportInput::parametry_elekrryczne.
namespace electrical {
inline constexpr std::size_t power = 0, voltage = 1, current = 2, frequency = 3, power_factor = 4;
}

struct LidReportInput {
    // Measurement and fixture descriptions, free text with line breaks.
    std::string informacja_o_pomiarze;
    std::string informacja_o_oprawie;
    // Full path of the fixture photo.
    std::string luminaire_picture;
    // Active power (W), voltage (V), current (A), frequency (Hz), power factor.
    std::array<ElectricalValue, 5> parametry_elekrryczne;
    // Luminous flux in lm from the visualiser's zonal flux summary.
    double lumen_uotput = 0.0;
    // The distribution carries X, Y and Z rows.
    bool czy_ies_color = false;
    // The colour values below come from an evaluated spectrum. Without it they mean nothing
    // (and are empty); a spectrum whose temperature cannot be found still has colour data.
    bool colour_data = false;
    // Colour values of the fixture's spectrum; each empty where it cannot be formed (no
    // spectrum, no light, no temperature found), shown and written as "n/a".
    std::optional<int> CCT;
    std::optional<double> Duv;
    std::optional<double> CIE_x, CIE_y;
    std::optional<double> CIE_u, CIE_v;
    std::optional<int> CRI_Ra, CRI_R9;
    std::optional<int> TM30_Rf, TM30_Rg;
    // Distance in m of the illuminance plane below the luminaire.
    double odleglosc_dla_plaszczyzny = 0.0;
    // Largest distance in m of the divergence figure and the illuminance-at-distance table.
    double max_distance_diver = 50;
    // Pictures rendered for the report.
    std::string image_3D_LID, image_surface, image_spot_grey, image_spot_false, image_CCT_3D, image_rozbierznosc,
        image_spectrum, image_Rf, image_TM, image_gammut, image_gammut_zoom;

    bool operator==(const LidReportInput&) const = default;
};

// The defaults of a new report builder whose report folder is `report_folder`: the two
// placeholder descriptions, the sample fixture photo in the folder's "images", electrical
// values 0.0, 0.0, 0.0, 50, 1.0, every number 0 and no pictures.
LidReportInput default_lid_report_input(const std::string& report_folder);

// Sets the power, voltage, current and power factor from the last four values of a file's
// luminaire data ("Power", "Voltage", "Current", "factor"); the frequency stays.
void set_electrical_values(LidReportInput& input, const foundations::LampInfoList& lamp_info);

// The distribution as the report tabulates it: completed C angles from 0 to 360 (the 360
// column repeating C0), the γ angles, one intensity row per γ angle with one value per C
// angle, and the largest intensity.
struct LidReportData {
    std::vector<double> c_angles;
    std::vector<double> gamma_angles;
    std::vector<std::vector<double>> rows_per_gamma;
    double i_max = 0.0;
};

// The report's table from rows per C plane (each over the γ angles).
LidReportData lid_report_data(const std::vector<double>& c_angles, const std::vector<double>& gamma_angles,
                              const std::vector<std::vector<double>>& rows_per_c);

}  // namespace q58::visualiser
