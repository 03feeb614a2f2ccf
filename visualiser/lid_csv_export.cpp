/*
 * Turns a loaded distribution and its report values into CSV rows and writes them as one file.
 * lid_csv_rows builds every row in order: the luminaire entries, the four colour summary rows,
 * then a block for each completed C plane. lid_csv_text joins the rows, and export_lid_csv chains
 * the two. Every table check runs while the rows are built, before any text exists, so a
 * LidCsvError leaves the target file untouched.
 */
#include "visualiser/lid_csv_export.hpp"

#include "foundations/formats/number_text.hpp"
#include "foundations/storage/file_replace.hpp"
#include "visualiser/luminaire_units.hpp"
#include "visualiser/spectrum_colour.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

namespace {

// Bounds-checked read of one X, Y or Z text, with plane k and angle i. The message counts from 1,
// so k = 0, i = 3 with no such cell reports "plane 1, angle 4".
const std::string& cell(const fnd::IesTextRows& rows, std::size_t k, std::size_t i, const char* what) {
    if (k >= rows.size() || i >= rows[k].size())
        throw LidCsvError(std::string("the ") + what + " table has no value for plane " + std::to_string(k + 1) +
                          ", angle " + std::to_string(i + 1));
    return rows[k][i];
}

}  // namespace

std::vector<CsvRow> lid_csv_rows(const LoadedDistribution& lid, const LidReportInput& report) {
    std::vector<CsvRow> rows;
    // Appends one label/value row for luminaire entry i and throws when the list is too short for
    // that index.
    const auto luminaire = [&](std::size_t i) {
        if (i >= lid.lamp_info.size()) throw LidCsvError("the luminaire data are incomplete");
        rows.push_back({lid.lamp_info[i].label, fnd::lamp_value_text(lid.lamp_info[i].value)});
    };
    // The two loops rely on the order of the lamp_info positions. Entries between number_of_y and
    // power are not written.
    for (std::size_t i = fnd::lamp_info::name; i <= fnd::lamp_info::number_of_y; ++i) {
        luminaire(i);
        // The lengths as the file gives them, with the file's unit beside them (feet or metres).
        if (i >= fnd::lamp_info::x_dimension && i <= fnd::lamp_info::z_dimension)
            rows.back().push_back(length_unit_symbol(lid.lamp_info.size() > fnd::lamp_info::unit
                                                         ? lid.lamp_info[fnd::lamp_info::unit].value
                                                         : fnd::LampValue(std::string())));
    }
    for (std::size_t i = fnd::lamp_info::power; i <= fnd::lamp_info::power_factor; ++i) luminaire(i);
    // A row of one empty field is a blank separator, written as "" so it is not an empty line.
    rows.push_back({""});
    rows.push_back({"COLORYMETRY"});
    rows.push_back({"CCT [K] :", value_text(report.CCT)});
    rows.push_back({"CRI [-] :", value_text(report.CRI_Ra)});
    rows.push_back({"TM-30 Rf [-] :", value_text(report.TM30_Rf)});
    rows.push_back({"TM-30 Rg [-] :", value_text(report.TM30_Rg)});

    const auto& c = lid.tablica_katow_C_unchnge;
    const auto& gamma = lid.tablica_katow_y_unchnge;
    const auto& intensity = lid.tablica_swiatlosci_unchnge;
    // Only the X table decides whether the colour columns are written. Missing Y or Z cells are
    // caught later, cell by cell, through cell().
    const bool colour = !lid.tablica_X_unchnge.empty();
    if (intensity.size() != c.size())
        throw LidCsvError("the intensity table has " + std::to_string(intensity.size()) + " planes for " +
                          std::to_string(c.size()) + " C angles");
    for (std::size_t k = 0; k < c.size(); ++k) {
        rows.push_back({"", ""});
        rows.push_back({"Płaszczyzna C:", fnd::csv_number(c[k]), "°"});
        // A plane row longer than the γ list is allowed, and its extra intensities are not
        // written.
        if (intensity[k].size() < gamma.size())
            throw LidCsvError("plane " + std::to_string(k + 1) + " has fewer intensities than γ angles");
        for (std::size_t i = 0; i < gamma.size(); ++i) {
            // The column header comes before the first γ row, so a plane with no γ angles gets
            // only its blank and C rows.
            if (i == 0) {
                if (colour)
                    rows.push_back({"y [°]", "I [cd]", "X [-]", "Y [lx]", "Z [-]"});
                else
                    rows.push_back({"y [°]", "I [cd]"});
            }
            CsvRow row{fnd::csv_number(gamma[i]), fnd::csv_number(intensity[k][i])};
            // A colour value taken from the file keeps the file's digits, only with a decimal comma.
            if (colour) {
                row.push_back(fnd::decimal_comma(cell(lid.tablica_X_unchnge, k, i, "X")));
                row.push_back(fnd::decimal_comma(cell(lid.tablica_Y_unchnge, k, i, "Y")));
                row.push_back(fnd::decimal_comma(cell(lid.tablica_Z_unchnge, k, i, "Z")));
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::string lid_csv_text(const std::vector<CsvRow>& rows) { return fnd::csv_text(rows); }

void export_lid_csv(const std::filesystem::path& path, const LoadedDistribution& lid, const LidReportInput& report) {
    // The text is complete before the file is replaced, so a table fault throws before anything is
    // written.
    const std::string text = lid_csv_text(lid_csv_rows(lid, report));
    fnd::replace_file_contents(path, text);
}

}  // namespace q58::visualiser
