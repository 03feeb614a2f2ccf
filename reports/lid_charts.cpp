/*
 * Works out what the LID charts draw from an LidTable without drawing anything. chart_curves takes
 * the C0 and C180 columns, plus C90 and C270 only when both exist, by exact angle match.
 * chart_peak gives the radial scale M from those curves, and polar_layout picks the radius limit
 * and centre height from M and the γ extent. polar_window turns a y_centre into the pixel
 * rectangle cut from the rendered chart.
 */
#include "reports/lid_charts.hpp"

#include <algorithm>

namespace q58::reports {

namespace {

// Exact floating comparison: a column stored as 90.0001 does not count as C90.
std::optional<std::size_t> column_of(const LidTable& t, double c) {
    for (std::size_t j = 0; j < t.c_angles.size(); ++j)
        if (t.c_angles[j] == c) return j;
    return std::nullopt;
}

std::vector<double> column(const LidTable& t, std::size_t j) {
    std::vector<double> out;
    out.reserve(t.rows.size());
    // A row too short for the column gives 0 for that γ.
    for (const auto& row : t.rows) out.push_back(j < row.size() ? row[j] : 0.0);
    return out;
}

double peak(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

}  // namespace

std::optional<ChartCurves> chart_curves(const LidTable& t, double gamma_max) {
    const auto c0 = column_of(t, 0), c180 = column_of(t, 180);
    if (!c0 || !c180) return std::nullopt;
    ChartCurves c;
    c.gamma = t.gamma_angles;
    c.c0 = column(t, *c0);
    c.c180 = column(t, *c180);
    const auto c90 = column_of(t, 90), c270 = column_of(t, 270);
    if (c90 && c270) {
        c.c90 = column(t, *c90);
        c.c270 = column(t, *c270);
    }
    c.gamma_max = gamma_max;
    return c;
}

double chart_peak(const ChartCurves& c) {
    // The floor of 1.0 keeps the scale positive for empty or all-zero curves.
    double m = std::max({1.0, peak(c.c0), peak(c.c180)});
    if (c.c90 && c.c270) m = std::max({m, peak(*c.c90), peak(*c.c270)});
    return m;
}

PolarLayout polar_layout(const ChartCurves& c) {
    const double m = chart_peak(c);
    const double last_gamma = c.gamma.empty() ? 0.0 : *std::max_element(c.gamma.begin(), c.gamma.end());
    // Example: M = 500 with a maximum at γ 60 gives r_max 1100 and centre 0.5.
    if (c.gamma_max > 45 || last_gamma >= 180) return {2.2 * m, 0.5};
    return {1.5 * m, 0.75};
}

PixelWindow polar_window(int width, int height, double y_centre) {
    const int m = static_cast<int>(0.025 * width);
    const int w = std::max(0, width - 2 * m), h = std::max(0, height - 2 * m);
    const int a = h / 8;
    const double half_h = h / 2.0, half_w = w / 2.0;
    int top, bottom;
    // The exact comparison works because polar_layout returns the literal 0.75.
    if (y_centre == 0.75) {
        top = static_cast<int>(half_h - a);
        bottom = static_cast<int>(half_h + 3 * a);
    } else {
        top = static_cast<int>(half_h - 2 * a);
        bottom = static_cast<int>(half_h + 2 * a);
    }
    int left = static_cast<int>(half_w - 2 * a), right = static_cast<int>(half_w + 2 * a);
    top = std::clamp(top, 0, h);
    bottom = std::clamp(bottom, top, h);
    left = std::clamp(left, 0, w);
    right = std::clamp(right, left, w);
    // Example: 800 × 600 with y_centre 0.75 gives m 20, w 760, h 560 and a 70. That makes top 210,
    // bottom 490, left 240 and right 520, so the window is {260, 230, 280, 280}.
    return {m + left, m + top, right - left, bottom - top};
}

}  // namespace q58::reports
