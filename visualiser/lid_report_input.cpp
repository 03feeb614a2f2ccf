/*
 * Builds the report input the visualiser starts from, copies a file's electrical values into it,
 * and rearranges a distribution's per-C rows into the report's per-γ table.
 */
#include "visualiser/lid_report_input.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace q58::visualiser {

namespace fnd = q58::foundations;

LidReportInput default_lid_report_input(const std::string& report_folder) {
    LidReportInput in;
    // Each of the five placeholder lines ends in " \n". The fixture text starts with a newline
    // before its five lines.
    for (int i = 0; i < 5; ++i) in.informacja_o_pomiarze += "Informacje na temat przeprowadzonego pomiaru... \n";
    in.informacja_o_oprawie.assign(1, '\n');
    for (int i = 0; i < 5; ++i) in.informacja_o_oprawie += "Informacje na temat badanej oprawy oświetleniowej... \n";
    in.luminaire_picture = report_folder + "/images/B010_Marlo_Dovin_06072023.png";
    in.parametry_elekrryczne = {{
        {"Moc czynna", 0.0},
        {"Napięcie elektryczne", 0.0},
        {"Natężenie prądu elektrycznego", 0.0},
        {"Częstotliwość", std::int64_t{50}},
        {"Współczynnik mocy cos(φ)", 1.0},
    }};
    return in;
}

void set_electrical_values(LidReportInput& input, const fnd::LampInfoList& lamp_info) {
    // A position past the end of the list gives a default-constructed value.
    auto value = [&](std::size_t pos) { return pos < lamp_info.size() ? lamp_info[pos].value : fnd::LampValue{}; };
    input.parametry_elekrryczne[electrical::power].value = value(fnd::lamp_info::power);
    input.parametry_elekrryczne[electrical::voltage].value = value(fnd::lamp_info::voltage);
    input.parametry_elekrryczne[electrical::current].value = value(fnd::lamp_info::current);
    input.parametry_elekrryczne[electrical::power_factor].value = value(fnd::lamp_info::power_factor);
}

// rows_per_gamma is γ by C and zero-filled, so values missing from short or absent rows stay 0.
// For rows_per_c {{1,2},{3,4}}, the result is {{1,3},{2,4}} with i_max 4.
LidReportData lid_report_data(const std::vector<double>& c_angles, const std::vector<double>& gamma_angles,
                              const std::vector<std::vector<double>>& rows_per_c) {
    LidReportData data;
    data.c_angles = c_angles;
    data.gamma_angles = gamma_angles;
    data.rows_per_gamma.assign(gamma_angles.size(), std::vector<double>(c_angles.size(), 0.0));
    // The zero fillers do not count towards i_max, so a table of negative values keeps its
    // negative maximum.
    data.i_max = rows_per_c.empty() ? 0.0 : -std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < c_angles.size() && c < rows_per_c.size(); ++c)
        for (std::size_t g = 0; g < gamma_angles.size() && g < rows_per_c[c].size(); ++g) {
            data.rows_per_gamma[g][c] = rows_per_c[c][g];
            data.i_max = std::max(data.i_max, rows_per_c[c][g]);
        }
    // When nothing was copied, for example with no γ angles, i_max falls back to 0 instead of
    // staying at minus infinity.
    if (data.i_max == -std::numeric_limits<double>::infinity()) data.i_max = 0.0;
    return data;
}

}  // namespace q58::visualiser
