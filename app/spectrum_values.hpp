#pragma once
// What the spectrum drawings compute before they touch a widget: the resampling of a pixel
// spectrum, the rows over the computation range, the colorimetric values and their displayed
// texts, the y range of the spectrum chart, the wavelength/value table and the CRI list.
// Plain C++ so that it is tested without widgets and benchmarked on its own.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "colorimetry/table.hpp"

namespace q58::app {

// A drawing step that cannot be done (a range the spectrum does not cover, a grid the engine
// refuses, a TM-30 range without 401 values).
class DrawingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Spectrum {
    std::vector<double> wavelengths;
    std::vector<double> values;
};

// The number of pixels of a raw frame: a 288/288 pair is a pixel spectrum.
inline constexpr std::size_t kPixelSpectrumSize = 288;

// A pixel spectrum resampled onto 350..849 nm (500 points); any other spectrum as it is.
Spectrum drawable_spectrum(const std::vector<double>& wavelengths, const std::vector<double>& values);

// The computation range and its step, whole nm.
struct ComputationRange {
    int min_nm = 380;
    int max_nm = 780;
    int step = 1;
};

// [w, value] for every w in the range that is a multiple of the step, in input order.
colorimetry::SPDTable range_rows(const Spectrum& s, const ComputationRange& r);
// The values the y scale is taken from: 380 <= w <= 780, and with `step` > 0 also w a
// multiple of it.
std::vector<double> scale_values(const Spectrum& s, int step = 0);

struct ColorimetricValues {
    double X = 0, Y = 0, Z = 0;
    double x = 0, y = 0;
    double u = 0, v = 0;
    std::optional<double> Duv;
    std::optional<double> CCT;
    double L = 0, a = 0, b = 0;
    double peak_nm = 0;  // wavelength of the first largest value of the rows
};

// X, Y, Z over the rows, then the chromaticities, Duv, CCT, CIELAB and the peak. Throws
// DrawingError when the engine refuses the range or the rows do not cover it.
ColorimetricValues colorimetric_values(const colorimetry::SPDTable& rows, const ComputationRange& r);

// The values give a colour: Y finite and above 0, x and y finite.
bool gives_colour(const ColorimetricValues& v);

// A results-table cell as the table model takes it (a text, a whole number or a real).
using ResultCell = std::variant<std::string, std::int64_t, double>;
using ResultColumn = std::map<std::string, ResultCell>;

// The displayed CCT: the whole number of kelvin, 0 when absent, "-" when not finite.
ResultCell cct_cell(const std::optional<double>& cct);
// Column 1 of the results table: x, y, CCT, "Peak Wav.", Duv, X, Y, Z, L, a, b, u, v, each
// rounded half to even to its digits.
ResultColumn results_column(const ColorimetricValues& v);
// The column of a spectrum that gives no colour: X, Y and Z where given and finite, every other
// row of the table (the colour rendering rows too) "n/a".
ResultColumn no_colour_column(const std::optional<ColorimetricValues>& v);

struct CriValues {
    double Ra = 0;
    std::array<double, 14> R{};
};
// Ra and R1..R14 over the rows; throws DrawingError when the engine refuses the grid.
CriValues cri_values(const colorimetry::SPDTable& rows, const ComputationRange& r);
// The column with "Ra" (rounded to 1 decimal) and "R1".."R14" (texts at 1 decimal) added.
void add_cri(ResultColumn& column, const CriValues& cri);
// The CRI list's rows: "  Ra: " and "  R1: ".."  R14: " with their texts at 1 decimal.
std::vector<std::pair<std::string, std::string>> cri_rows(const CriValues& cri);

// The one-row wavelength/value table: headings (whole nm, truncated) and texts at 3 decimals.
struct WavelengthRow {
    std::vector<int> wavelengths;
    std::vector<std::string> texts;
};
WavelengthRow wavelength_row(const colorimetry::SPDTable& rows);

// The 401 rows 380..780 nm at 1 nm that the TM-30 evaluation takes: the values from the
// position of 380 to that of 780 (exact wavelengths). Throws DrawingError when either is
// missing or the span does not hold 401 values.
colorimetry::SPDTable tm30_rows(const Spectrum& s);

struct YRange {
    double low = 0;
    double high = 0;
    bool operator==(const YRange&) const = default;
};
// The largest of `values`; DrawingError when there are none.
double largest(const std::vector<double>& values);
// Channel-2 drawing: the range is kept while 0.8 × high <= m <= high, otherwise it becomes
// 0 .. 1.1 × m at one decimal.
YRange channel_2_y_range(double m, YRange current);
// Channel-1 and both-channel drawing: always 0 .. 1.1 × max(m, 0.5) at one decimal.
YRange channel_1_y_range(double m);

// Grid wavelength of the first largest value; 0 for an empty spectrum.
double peak_wavelength(const std::vector<double>& wavelengths, const std::vector<double>& values);

}  // namespace q58::app
