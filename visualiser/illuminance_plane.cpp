/*
 * Lays a W × H plane under a luminaire hanging at height Z over its centre, splits it into at most
 * 120 × 120 square cells, and gives each cell its illuminance and colour from the loaded
 * distribution's nearest C and γ sample. plane_layout sizes the grid, plane_cells places the cell
 * centres, and fill_illuminance fills them in. plane_series then turns the cells into one chart
 * series, leaving out cells without colour. It also flattens a colour field that varies less than
 * a measurement resolves.
 */
#include "visualiser/illuminance_plane.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "colorimetry/colorimetry_functions.hpp"
#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/numerics/chart_math.hpp"
#include "foundations/numerics/row_table.hpp"
#include "visualiser/report_generator.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMinStep = 0.05;
constexpr int kMaxCells = 120;

// The first position holding the same value as position i of an ascending list.
std::size_t first_of_equal(std::span<const double> g, std::size_t i) {
    return static_cast<std::size_t>(std::lower_bound(g.begin(), g.begin() + long(i), g[i]) - g.begin());
}

double at(const fnd::RowTable& rows, std::size_t r, std::size_t c) {
    return r < rows.size() && c < rows[r].size() ? rows[r][c] : 0.0;
}

}  // namespace

PlaneLayout plane_layout(double W, double H, double Z) {
    PlaneLayout l;
    // The step never falls below 0.05 and grows so that neither side needs more than 120 cells.
    // For example, W = 12 and H = 3 give a step of 0.1, which yields 120 columns and 30 rows.
    l.step = std::max({kMinStep, W / kMaxCells, H / kMaxCells});
    // The quotient truncated as computed (4.1 / 0.05 is 81.999…: 81 columns).
    auto count = [&](double side) {
        const double q = side / l.step;
        // A zero, negative or non-finite side gives no cells instead of a wrapped or undefined
        // int.
        return q > 0 && std::isfinite(q) ? static_cast<int>(std::min(q, double(kMaxCells))) : 0;
    };
    l.columns = count(W);
    l.rows = count(H);
    l.luminaire = {W / 2, H / 2, Z};
    return l;
}

IlluminanceGrid plane_cells(const PlaneLayout& layout) {
    IlluminanceGrid grid;
    grid.reserve(std::size_t(layout.columns) * std::size_t(layout.rows));
    // Cells are pushed column by column: all rows of column 0 first, then column 1. Each centre
    // sits half a step in from its cell's corner and is rounded to 2 decimals.
    for (int i = 0; i < layout.columns; ++i) {
        const double x = fnd::round_half_even(i * layout.step + layout.step / 2, 2);
        for (int j = 0; j < layout.rows; ++j) {
            IlluminanceCell cell;
            cell.x = x;
            cell.y = fnd::round_half_even(j * layout.step + layout.step / 2, 2);
            grid.push_back(cell);
        }
    }
    return grid;
}

double punkt_na_kat(std::array<double, 2> cell, std::array<double, 2> luminaire) {
    const double dx = cell[0] - luminaire[0], dy = cell[1] - luminaire[1];
    // The axes are answered exactly, without atan2, so a cell straight along an axis gets a whole
    // 0, 90, 180 or 270. A cell right under the luminaire gets 0.
    if (dy == 0) return dx < 0 ? 180.0 : 0.0;
    if (dx == 0) return dy > 0 ? 90.0 : 270.0;
    const double c = std::atan2(dy, dx) * 180.0 / kPi;
    // atan2 gives −180..180; adding 360 to negatives maps C onto 0..360, counted counter-clockwise
    // from +x.
    return c < 0 ? c + 360.0 : c;
}

std::size_t nearest_index(std::span<const double> g, double v) {
    if (g.empty()) return 0;
    const std::size_t j = static_cast<std::size_t>(std::lower_bound(g.begin(), g.end(), v) - g.begin());
    if (j == g.size()) return first_of_equal(g, j - 1);
    if (j == 0) return 0;
    const std::size_t below = first_of_equal(g, j - 1);
    // A tie goes to the lower angle, and a run of repeated angles answers with its first position.
    // With g = {0, 5, 10} and v = 7.5, both neighbours are 2.5 away, so the answer is 1.
    return std::fabs(g[below] - v) <= std::fabs(g[j] - v) ? below : j;
}

std::size_t nearest_c_index(std::span<const double> g, double c) {
    if (g.empty()) return 0;
    auto distance = [&](std::size_t i) {
        const double d = std::fabs(g[i] - c);
        return std::min(d, 360.0 - d);
    };
    // On the circle the nearest angle is the nearest along the list or one of its two ends.
    std::size_t best = 0;
    // Index 0 is also a candidate through the initial best. With g = {0, 90, 180, 270, 350} and c
    // = 358, the last angle is 8° away but 0 is 2° away across 360, so the answer is 0.
    for (std::size_t i : {nearest_index(g, c), first_of_equal(g, g.size() - 1)})
        if (distance(i) < distance(best) || (distance(i) == distance(best) && i < best)) best = i;
    return best;
}

CellColour cell_colour(double E, double X, double Y, double Z) {
    CellColour out;
    // Dim cells (E up to 1 lx), cells without tristimulus values and NaN inputs keep an untouched
    // CellColour.
    if (!(E > 1.0) || !(X + Y + Z > 0)) return out;
    const auto [x, y] = colorimetry::XYZ_to_xy(X, Y, Z);
    out.x = x;
    out.y = y;
    const double cct = fnd::calc_CCT_from_xy(x, y);
    // A CCT outside 0..15000 K is dropped as 0.
    out.CCT = cct >= 0 && cct <= 15000 ? cct : 0.0;
    return out;
}

void fill_illuminance(IlluminanceGrid& grid, const PlaneLayout& layout, const LoadedDistribution& d) {
    // Without a candela table, every cell gets E = 0 and no colour.
    const bool loaded = !d.tablica_swiatlosci.empty();
    const double Z = layout.luminaire[2];
    for (IlluminanceCell& cell : grid) {
        const double dx = cell.x - layout.luminaire[0], dy = cell.y - layout.luminaire[1];
        const double dist = std::sqrt(dx * dx + dy * dy + Z * Z);
        const double cos_gamma = Z / dist;
        double I = 0, X = 0, Y = 0, Zt = 0;
        if (loaded) {
            const double C = punkt_na_kat({cell.x, cell.y}, {layout.luminaire[0], layout.luminaire[1]});
            const double gamma = std::acos(cos_gamma) * 180.0 / kPi;
            const std::size_t r = nearest_c_index(d.tablica_katow_C, C);
            const std::size_t c = nearest_index(d.tablica_katow_y, gamma);
            // Each cell reads the nearest measured sample, with no interpolation; a row or column
            // that a table lacks reads as 0 through at().
            I = at(d.tablica_swiatlosci, r, c);
            X = at(d.tablica_X, r, c);
            Y = at(d.tablica_Y, r, c);
            Zt = at(d.tablica_Z, r, c);
        }
        cell.z = 0;
        // Inverse-square cosine law: E = I·cos γ / d², where d is the straight distance from the
        // luminaire to the cell centre.
        cell.E = I / (dist * dist) * cos_gamma;
        const CellColour colour = cell_colour(cell.E, X, Y, Zt);
        cell.cx = colour.x;
        cell.cy = colour.y;
        cell.CCT = colour.CCT;
    }
}

std::optional<double> plane_entry_value(const std::string& text, PlaneEntry which) {
    const auto v = fnd::parse_decimal(text);
    if (!v || !(*v > 0)) return std::nullopt;
    // Z must lie in (0, 1000); the other entries must lie in (0, 100]. Text that is no number, or
    // not above 0, is refused.
    if (which == PlaneEntry::Z ? !(*v < 1000) : !(*v <= 100)) return std::nullopt;
    return v;
}

PlaneQuantityInfo plane_quantity(const std::string& dane) {
    if (dane == "x") return {PlaneQuantity::x, "\nx chromatiy spot distribution", "x chromatiy spot distribution", "x [-]"};
    if (dane == "y") return {PlaneQuantity::y, "\ny chromatiy spot distribution", "y chromatiy spot distribution", "y [-]"};
    if (dane == "CCT") return {PlaneQuantity::CCT, "\nCCT spot distribution", "", "CCT [K]"};
    if (dane == "Y")
        return {PlaneQuantity::E, "\nIlluminance spot Distribution E [lx]", "Illuminance spot Distribution E [lx]",
                "E [lx]"};
    // Any text other than x, y, CCT and Y charts E; only the "Y" title starts with a line break.
    return {PlaneQuantity::E, "Illuminance spot Distribution E [lx]", "Illuminance spot Distribution E [lx]",
            "E [lx]"};
}

PlaneChartKind plane_chart_kind(const std::string& typ, bool spot_allowed) {
    if (typ == "izolinie") return PlaneChartKind::contour_lines;
    if (typ == "izolinie_wypelnione") return PlaneChartKind::filled_contours;
    if (typ == "3D Surface") return PlaneChartKind::surface_3d;
    // "Spot" falls back to the 3D contour chart when spot charts are not allowed, as does any
    // unknown type.
    if (typ == "Spot" && spot_allowed) return PlaneChartKind::spot;
    return PlaneChartKind::contour_3d;
}

double colour_field_resolution(PlaneQuantity quantity, double x, double y) {
    // E has no resolution (0), so an illuminance field is never flattened.
    if (quantity == PlaneQuantity::x || quantity == PlaneQuantity::y) return kPlaneColourResolution;
    if (quantity != PlaneQuantity::CCT) return 0.0;
    const double at = fnd::calc_CCT_from_xy(x, y);
    double most = 0.0;
    // For CCT, the resolution is the largest CCT change when the chromaticity moves by the
    // resolution in x and y at once, tried at all four diagonal corners. Non-finite results are
    // skipped.
    for (const double dx : {-kPlaneColourResolution, kPlaneColourResolution})
        for (const double dy : {-kPlaneColourResolution, kPlaneColourResolution}) {
            const double moved = fnd::calc_CCT_from_xy(x + dx, y + dy);
            if (std::isfinite(moved) && std::isfinite(at)) most = std::max(most, std::abs(moved - at));
        }
    return most;
}

PlaneSeries plane_series(const IlluminanceGrid& grid, PlaneQuantity quantity) {
    PlaneSeries s;
    s.x.reserve(grid.size());
    s.y.reserve(grid.size());
    s.values.reserve(grid.size());
    const double none = std::numeric_limits<double>::quiet_NaN();
    double sum_x = 0, sum_y = 0, lo = std::numeric_limits<double>::infinity(), hi = -lo, sum = 0;
    std::size_t coloured = 0;
    for (const IlluminanceCell& cell : grid) {
        s.x.push_back(cell.x);
        s.y.push_back(cell.y);
        double v = cell.E;
        switch (quantity) {
            case PlaneQuantity::E:
                break;
            case PlaneQuantity::x:
                v = cell.cx;
                break;
            case PlaneQuantity::y:
                v = cell.cy;
                break;
            case PlaneQuantity::CCT:
                v = cell.CCT;
                break;
        }
        // A cell without colour holds 0, no value of x, y or CCT: the chart leaves it out.
        if (quantity != PlaneQuantity::E) {
            if (!(v > 0) || !(cell.cx > 0)) {
                s.values.push_back(none);
                continue;
            }
            sum_x += cell.cx;
            sum_y += cell.cy;
            sum += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            ++coloured;
        }
        s.values.push_back(v);
    }
    // A colour field whose cells differ by less than the chromaticity a measurement resolves is the
    // flat field it is: stretched over the whole colour map, its differences would look like a
    // pattern (the lab's 3000 K spot spanned 3009.5..3011.5 K).
    if (coloured > 0) {
        const double n = static_cast<double>(coloured);
        // The spread is compared only over coloured cells, at their mean chromaticity. When the
        // field is flattened, every coloured cell takes the mean value, and cells left out stay
        // NaN.
        if (hi - lo <= colour_field_resolution(quantity, sum_x / n, sum_y / n))
            for (double& v : s.values)
                if (std::isfinite(v)) v = sum / n;
    }
    return s;
}

bool has_values(const PlaneSeries& series) {
    // False when every cell was left out, for example an all-dark colour field.
    return std::any_of(series.values.begin(), series.values.end(), [](double v) { return std::isfinite(v); });
}

// The chart font is larger on Windows, where the same point size renders smaller.
double plane_chart_font_size() {
#ifdef _WIN32
    return 15;
#else
    return 8;
#endif
}

}  // namespace q58::visualiser
