/*
 * Builds IES photometric files from measured half-planes. measured_grid puts every plane on one γ
 * row, taken from the plane with the most angles, and orders the planes by C. Where a plane lacks
 * an angle of that row, its value comes from a straight line between its neighbours. The
 * generators first run the flux analysis (goniometer or DMX) to get the completed planes, then
 * build the grid, let the foundations library turn it into IES rows, and write the files. Library
 * errors come back as MeasurementIesError, most of them prefixed with the file's path.
 */
#include "sequencer/measurement_ies.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "foundations/formats/number_text.hpp"

namespace q58::sequencer {

namespace fs = std::filesystem;
using foundations::IesHeaderRows;
using foundations::LidGrid;

namespace {

struct Point {
    double gamma, value;
};

// The plane's points ordered by γ; of several at one angle the first stays.
std::vector<Point> sorted_points(const HalfPlane& p) {
    // Only the first min(γ, values) pairs count; extra entries in the longer list are dropped.
    std::vector<Point> pts;
    const std::size_t n = std::min(p.gamma.size(), p.values.size());
    pts.reserve(n);
    for (std::size_t k = 0; k < n; ++k) pts.push_back({plane_number(p.gamma[k]), plane_number(p.values[k])});
    // The sort is stable, so unique keeps the earliest-entered point at a repeated angle: γ [0, 5,
    // 5, 10] with values [a, b, c, d] keeps (5, b). Because no two points share an angle, the
    // interpolation below never divides by zero.
    std::stable_sort(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.gamma < b.gamma; });
    pts.erase(std::unique(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.gamma == b.gamma; }),
              pts.end());
    return pts;
}

// The plane's values on the γ row: as measured where it has the angle, on the straight line
// between its neighbours where it lacks one.
std::vector<double> values_on(const HalfPlane& p, const std::vector<double>& row, std::size_t index) {
    // The usual case: the plane holds exactly the row's angles.
    if (p.size() == row.size() && p.values.size() == row.size()) {
        std::vector<double> v(row.size());
        bool same = true;
        for (std::size_t k = 0; k < row.size() && same; ++k) {
            // The row itself is rounded to 4 places in measured_grid, so exact equality holds for
            // a plane measured on the same angles. The first mismatch ends the loop and drops to
            // the interpolating path.
            same = foundations::round_half_even(plane_number(p.gamma[k]), 4) == row[k];
            v[k] = plane_number(p.values[k]);
        }
        if (same) return v;
    }
    const auto pts = sorted_points(p);
    std::vector<double> v;
    v.reserve(row.size());
    for (double g : row) {
        // hi is the first point at or above g.
        auto hi = std::lower_bound(pts.begin(), pts.end(), g, [](const Point& a, double x) { return a.gamma < x; });
        if (hi != pts.end() && std::fabs(hi->gamma - g) < 1e-6) {
            v.push_back(hi->value);
        } else if (hi == pts.end() || hi == pts.begin()) {
            throw MeasurementIesError("plane " + std::to_string(index) + " (C " +
                                      foundations::repr(p.c.empty() ? 0.0 : p.c.front()) + ") has no value at γ " +
                                      foundations::repr(g));
        } else {
            const auto lo = hi - 1;
            // Example: lo (10°, 100) and hi (20°, 200) give g = 15° the value 100 + 100·5/10 =
            // 150.
            v.push_back(lo->value + (hi->value - lo->value) * (g - lo->gamma) / (hi->gamma - lo->gamma));
        }
    }
    return v;
}

std::vector<std::size_t> ascending_c(const HalfPlaneLists& planes) {
    // Indices are returned rather than planes, so the colour lists can be read at the same index.
    // A plane with no C sorts as 0, and ties keep input order.
    std::vector<std::size_t> order(planes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto c_of = [&](std::size_t i) { return planes[i].c.empty() ? 0.0 : planes[i].c.front(); };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return c_of(a) < c_of(b); });
    return order;
}

FluxAnalysis analysis(const HalfPlaneLists& lists, bool goniometer) {
    return goniometer ? analiza_wynikow(lists) : analiza_wynikow_dmx(lists);
}

// C angles that the moving-head run holds as whole numbers are written without a decimal point.
void whole_c_row(IesHeaderRows& rows, const LidGrid& g) {
    const std::size_t n_c = g.c_angles.size();
    // The C row is taken as the row just above the last n_c rows. With too few rows nothing
    // changes.
    if (rows.size() < n_c + 1) return;
    auto& row = rows[rows.size() - n_c - 1];
    for (std::size_t i = 0; i < row.size() && i < n_c; ++i) {
        const double c = g.c_angles[i];
        // 90.0 becomes "90". The 1e15 bound keeps the cast to int64 in range.
        if (c == std::floor(c) && std::fabs(c) < 1e15) row[i] = foundations::repr(static_cast<std::int64_t>(c));
    }
}

void write(const fs::path& path, const IesHeaderRows& rows) {
    try {
        foundations::write_ies_rows(path, rows);
    } catch (const std::exception& e) {
        // Any library exception surfaces as MeasurementIesError with the library's message.
        throw MeasurementIesError(e.what());
    }
}

struct Built {
    IesHeaderRows colour, plain;
};

Built lm63_files(const foundations::Lm63Header& header, const LidGrid& grid, const fs::path& path) {
    try {
        // The colour file carries the XYZ tables rounded to 2 places; the plain file is built from
        // the same grid without them.
        const auto xyz = foundations::xyz_text_rounded(grid, 2);
        return {foundations::lm63_2002_rows(header, grid, &xyz), foundations::lm63_2002_rows(header, grid)};
    } catch (const MeasurementIesError& e) {
        throw MeasurementIesError(path.string() + ": " + e.what());
    } catch (const std::invalid_argument& e) {
        throw MeasurementIesError(path.string() + ": " + e.what());
    }
}

LidGrid grid_for(const fs::path& path, const HalfPlaneLists& i, const HalfPlaneLists* x, const HalfPlaneLists* y,
                 const HalfPlaneLists* z) {
    try {
        return measured_grid(i, x, y, z);
    } catch (const std::exception& e) {
        throw MeasurementIesError(path.string() + ": " + e.what());
    }
}

}  // namespace

LidGrid measured_grid(const HalfPlaneLists& planes, const HalfPlaneLists* x, const HalfPlaneLists* y,
                      const HalfPlaneLists* z) {
    if (planes.empty()) throw MeasurementIesError("no measured plane");
    // Strict > keeps the earlier plane when two are equally long.
    std::size_t longest = 0;
    for (std::size_t i = 1; i < planes.size(); ++i) {
        if (planes[i].size() > planes[longest].size()) longest = i;
    }
    LidGrid g;
    for (const auto& t : planes[longest].gamma) g.gamma_angles.push_back(foundations::round_half_even(plane_number(t), 4));
    if (g.gamma_angles.empty()) throw MeasurementIesError("the measured planes hold no γ angle");
    const HalfPlaneLists* colour[] = {x, y, z};
    std::vector<std::vector<double>>* tables[] = {&g.x, &g.y, &g.z};
    // Colour tables are built only when all three sets are given; otherwise x, y and z stay empty.
    const bool with_colour = x && y && z;
    for (std::size_t i : ascending_c(planes)) {
        g.c_angles.push_back(planes[i].c.empty() ? 0.0 : planes[i].c.front());
        g.intensities.push_back(values_on(planes[i], g.gamma_angles, i));
        if (!with_colour) continue;
        for (int k = 0; k < 3; ++k) {
            // Colour plane i is paired with intensity plane i, so the sets must match in count.
            // The check runs on the first plane and throws before any colour row is added.
            if (colour[k]->size() != planes.size())
                throw MeasurementIesError("the colour sets do not hold as many planes as the intensity set");
            tables[k]->push_back(values_on((*colour[k])[i], g.gamma_angles, i));
        }
    }
    return g;
}

void generate_ies_IESNA_1991(const fs::path& path, const foundations::Iesna91Header& header,
                             const HalfPlaneLists& intensity, IesRunKind kind) {
    const bool goniometer = kind == IesRunKind::goniometer;
    // Only the completed planes of the analysis are used; the goniometer kind uses
    // analiza_wynikow, the others analiza_wynikow_dmx.
    const auto completed = analysis(intensity, goniometer).completed;
    const LidGrid grid = grid_for(path, completed, nullptr, nullptr, nullptr);
    IesHeaderRows rows;
    try {
        rows = foundations::iesna91_rows(header, grid);
    } catch (const std::invalid_argument& e) {
        throw MeasurementIesError(path.string() + ": " + e.what());
    }
    // Goniometer runs keep the library's C text; other runs get whole C angles without a decimal
    // point.
    if (!goniometer) whole_c_row(rows, grid);
    write(path, rows);
}

void generate_ies_IESNA_2002(const fs::path& path, const fs::path& path_color, const foundations::Lm63Header& header,
                             const HalfPlaneLists& intensity, const HalfPlaneLists& x, const HalfPlaneLists& y,
                             const HalfPlaneLists& z) {
    const auto ci = analiza_wynikow(intensity).completed;
    const auto cx = analiza_wynikow(x).completed;
    const auto cy = analiza_wynikow(y).completed;
    const auto cz = analiza_wynikow(z).completed;
    const LidGrid grid = grid_for(path_color, ci, &cx, &cy, &cz);
    const Built files = lm63_files(header, grid, path_color);
    std::string failed;
    // Both files are attempted even when the first fails; the errors are joined with "; " and
    // thrown together afterwards.
    for (const auto& [p, rows] : {std::pair{&path_color, &files.colour}, std::pair{&path, &files.plain}}) {
        try {
            write(*p, *rows);
        } catch (const MeasurementIesError& e) {
            failed += (failed.empty() ? "" : "; ") + std::string(e.what());
        }
    }
    if (!failed.empty()) throw MeasurementIesError(failed);
}

void generate_ies_IESNA_2002_dmx(const fs::path& path, const fs::path& path_color, foundations::Lm63Header header,
                                 const HalfPlaneLists& intensity, const HalfPlaneLists& x, const HalfPlaneLists& y,
                                 const HalfPlaneLists& z, bool czy_gonio) {
    // The header is taken by value, so the lumens set here change only this copy.
    const FluxAnalysis fi = analysis(intensity, czy_gonio);
    const auto cx = analysis(x, czy_gonio).completed;
    const auto cy = analysis(y, czy_gonio).completed;
    const auto cz = analysis(z, czy_gonio).completed;
    const LidGrid grid = grid_for(path_color, fi.completed, &cx, &cy, &cz);
    // Without the goniometer, the lumens come from the analysis total rather than from the
    // caller's header.
    if (!czy_gonio) header.lumens = foundations::repr(fi.total);
    Built files = lm63_files(header, grid, path_color);
    for (IesHeaderRows* rows : {&files.colour, &files.plain}) {
        // The ten numbers follow the TILT line: type and units are the 6th and 7th.
        auto tilt = std::find_if(rows->begin(), rows->end(), foundations::ies_is_tilt_row);
        // If there is no TILT row, or the row after it does not hold exactly ten fields, the rows
        // are written unchanged.
        if (tilt != rows->end() && tilt + 1 != rows->end() && (tilt + 1)->size() == 10) {
            (*(tilt + 1))[5] = "1.0";
            (*(tilt + 1))[6] = "2.0";
        }
        if (!czy_gonio) whole_c_row(*rows, grid);
    }
    // Unlike the goniometer writer, a failure writing the colour file throws before the plain file
    // is written.
    write(path_color, files.colour);
    write(path, files.plain);
}

}  // namespace q58::sequencer
