#pragma once
// The spectrum beside a distribution and its colour values: the 380..780 nm run that the colour
// engine takes, the colour fields of the report and the nine rows of the Spectrum tab's table.
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "colorimetry/colorimetry_record.hpp"
#include "colorimetry/colour_verdict.hpp"
#include "colorimetry/cri.hpp"
#include "visualiser/lid_report_input.hpp"

namespace q58::visualiser {

// A spectrum that cannot be shown; the message says why, for the operator.
class SpectrumRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The 401 rows [λ, value] for λ = 380..780 nm: the values from the first wavelength equal to
// 380 to the first equal to 780, which must be 401 values on the 1 nm grid. Throws
// SpectrumRefused otherwise (a missing end, another step, fewer values than wavelengths).
colorimetry::SPDTable spectrum_380_780(const std::vector<double>& wavelengths, const std::vector<double>& values);

// The values alone of that run.
std::vector<double> spd_values(const colorimetry::SPDTable& spd);

// The record gives a colour: Y finite and above 0, x and y finite.
bool gives_colour(const colorimetry::Colorimetry& record);

// Sets the report's colour fields from an evaluated record: CCT to whole kelvin and Duv to four
// decimals, x, y, u and v to four decimals, Ra and R9 to whole numbers (both empty when either
// is missing), and `colour_data`. A value the engine gives none for stays empty; a record
// without light (see gives_colour) leaves every colour field empty, the TM-30 values too, and
// no colour data. Otherwise the TM-30 values are left alone.
void set_colour_fields(LidReportInput& report, const colorimetry::Colorimetry& record);

// The report's colour fields of a distribution without a spectrum: no colour data, every colour
// value empty.
void clear_colour_fields(LidReportInput& report);

// The text of a colour field as the CSV export and the report write it: the number, or "n/a"
// when it is empty or not finite.
std::string value_text(const std::optional<double>& value);
std::string value_text(const std::optional<int>& value);

// Texts of the nine rows of the colorimetric table (X, Y, Z, x, y, u, v, CCT, Duv) for an
// evaluated record and the report fields set from it; "n/a" for a value that cannot be formed.
std::array<std::string, 9> colour_table_values(const colorimetry::Colorimetry& record, const LidReportInput& report);

// The chromaticity chart's view around (x, y) when zoomed in: x ± 0.07, y ± 0.1.
struct GamutView {
    double x0, x1, y0, y1;
};
GamutView gamut_zoom_view(double x, double y);
// The view after zooming out (the full chart's height stops at 0.85, not 0.9).
inline constexpr GamutView kGamutZoomedOut{0.0, 0.75, 0.0, 0.85};

}  // namespace q58::visualiser
