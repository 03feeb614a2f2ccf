#pragma once
// The illuminance that a loaded distribution puts on a horizontal plane W × H at the distance
// Z below the luminaire: the cells of the plane, the C and γ angle under which the luminaire
// sees each, and per cell the direct illuminance E with, where the distribution carries X, Y and
// Z rows, the chromaticity x, y and the CCT of the light arriving there.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundations/formats/ies_file.hpp"

namespace q58::visualiser {

struct LoadedDistribution;

// One cell of the plane.
struct IlluminanceCell {
    double x = 0, y = 0, z = 0;  // centre in m (z always 0)
    double E = 0;                // direct illuminance, lx
    double cx = 0, cy = 0;       // CIE 1931 chromaticity, 0 where it has none
    double CCT = 0;              // K, 0 where it has none
};

// The cells column by column: all cells of the first x column with y ascending, then the next.
using IlluminanceGrid = std::vector<IlluminanceCell>;

// The cell layout of a plane of width W (along x) and depth H (along y) in m.
struct PlaneLayout {
    double step = 0.05;          // krok_siatki
    int columns = 0, rows = 0;   // along x and along y
    std::array<double, 3> luminaire{};  // wsp_oprawy: [W / 2, H / 2, Z]
};

// The step max(0.05, W / 120, H / 120) m; ⌊W / step⌋ columns and ⌊H / step⌋ rows (at most 120
// each, none for a side shorter than a step).
PlaneLayout plane_layout(double W, double H, double Z);

// The cells of a layout with their centres (two decimals, half to even on the exact value) and
// zero values.
IlluminanceGrid plane_cells(const PlaneLayout& layout);

// The azimuth C in degrees (0 ≤ C < 360) of a cell seen from the luminaire's foot point: 0° along
// +x, 90° along +y; the foot point itself is 0°.
double punkt_na_kat(std::array<double, 2> cell, std::array<double, 2> luminaire);

// Position of the value nearest `v` in an ascending list, the lower one on equal distances.
std::size_t nearest_index(std::span<const double> ascending, double v);
// The same over C angles on the circle: a C near 360° may take the row of 0°.
std::size_t nearest_c_index(std::span<const double> c_ascending, double c);

// E, x, y and CCT of every cell from the re-gridded distribution; cells of a distribution that
// is not loaded hold zeros.
void fill_illuminance(IlluminanceGrid& grid, const PlaneLayout& layout, const LoadedDistribution& d);

// x, y and CCT of the light at a cell, from its X, Y and Z: none (all 0) unless E > 1 lx and
// X + Y + Z > 0; a CCT outside 0..15000 K, or none at all, is 0.
struct CellColour {
    double x = 0, y = 0, CCT = 0;
};
CellColour cell_colour(double E, double X, double Y, double Z);

// The Spot tab's entries: W and H are accepted in (0, 100] m, Z in (0, 1000) m; anything else,
// text that is not a decimal number ("4,5", "") included, is refused (none).
enum class PlaneEntry { W, H, Z };
std::optional<double> plane_entry_value(const std::string& text, PlaneEntry which);

// The plane charts' quantities and kinds, as the Spot tab names them.
enum class PlaneQuantity { E, x, y, CCT };
enum class PlaneChartKind { contour_lines, filled_contours, surface_3d, spot, contour_3d };

struct PlaneQuantityInfo {
    PlaneQuantity quantity = PlaneQuantity::E;
    std::string title;       // as the chart with the chosen kind shows it
    std::string title_spot;  // as the chart of a given kind shows it
    std::string axis_label;
};
// "Y", "x", "y", "CCT"; any other text is E.
PlaneQuantityInfo plane_quantity(const std::string& dane_wykresu);
// "izolinie", "izolinie_wypelnione", "3D Surface", and "Spot" when `spot_allowed`; any other
// text is the 3-D contour chart.
PlaneChartKind plane_chart_kind(const std::string& typ_wykresu, bool spot_allowed);

// The cells' x, y and one quantity, in cell order. For x, y and CCT a cell without colour (0) has
// no value (NaN, left out of the chart), and a field whose cells differ by no more than
// colour_field_resolution is flat: every cell holds the mean.
struct PlaneSeries {
    std::vector<double> x, y, values;
};
PlaneSeries plane_series(const IlluminanceGrid& grid, PlaneQuantity quantity);
// Some value of the series can be drawn.
bool has_values(const PlaneSeries& series);
// The difference of x or y (kPlaneColourResolution) or of CCT (what that difference of x and y
// makes at x, y) that a measured colour resolves; 0 for E.
inline constexpr double kPlaneColourResolution = 0.002;
double colour_field_resolution(PlaneQuantity quantity, double x, double y);

// The chart texts' size: 15 on Windows, 8 elsewhere.
double plane_chart_font_size();

}  // namespace q58::visualiser
