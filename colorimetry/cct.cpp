/*
 * Converts chromaticity to correlated colour temperature (CCT) and Duv, and builds the isotherm
 * tables that such conversions walk. Duv is a polynomial fit of the locus distance seen from a
 * fixed point. CCT walks a stored isotherm table, interpolates in mired between the two bracketing
 * isotherms and keeps the result only if its Planck point lies within 0.05 in delta C. Both refuse
 * points outside two gate lines. Grid searches instead compare Planck spectra on geometric
 * temperature grids. Tables are built by sampling the locus at given mireds, fitting a cubic
 * spline v(u) and storing each point's normal line.
 */
#include "colorimetry/cct.hpp"

#include <algorithm>
#include <cmath>

#include "colorimetry/console.hpp"
#include "colorimetry/detail.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::colorimetry {

namespace {

// Gate test shared by CCT and Duv; returns the refusal text, or nullptr inside the band.
const char* gate_refusal(double u, double v, const char* too_blue, const char* too_red) {
    // The blue gate is tested first, so a point outside both lines gets the blue refusal text.
    if (!is_point_over_the_line(u, v, BLUE_GATE_A, BLUE_GATE_B)) return too_blue;
    if (!is_point_over_the_line(u, v, RED_GATE_A, RED_GATE_B)) return too_red;
    return nullptr;
}

}  // namespace

// Checks run in order: range of u and v, then the gate lines, then the polynomial. Each refusal
// returns an empty optional and prints only when printing is set.
std::optional<double> uv_to_Duv(double u, double v, bool printing) {
    const std::pair<const char*, double> coords[] = {{"u", u}, {"v", v}};
    for (const auto& [name, value] : coords) {
        // Written as a negated test so that NaN also fails and is refused.
        if (!(0 < value && value < 1)) {
            if (printing) {
                say(name, " is out of range");
                say(name, " = ", value, ", type: double");
            }
            return std::nullopt;
        }
    }
    if (const char* refusal = gate_refusal(u, v, "Too blueish to calc Duv", "Too reddish to calc Duv")) {
        if (printing) say(refusal);
        return std::nullopt;
    }
    constexpr double k6 = -0.00616793, k5 = 0.0893944, k4 = -0.5179722, k3 = 1.5317403, k2 = -2.4243787, k1 = 1.925865,
                     k0 = -0.471106;
    // Lfp is the distance from (0.292, 0.24) to the point, and a is the direction angle in [0, π]
    // from acos. For example, a point straight to the right of that centre has a = 0. Lbb is the
    // locus distance at that angle, so the result is positive beyond the locus.
    const double Lfp = std::sqrt((u - 0.292) * (u - 0.292) + (v - 0.24) * (v - 0.24));
    const double a = std::acos((u - 0.292) / Lfp);
    const double Lbb = k6 * std::pow(a, 6) + k5 * std::pow(a, 5) + k4 * std::pow(a, 4) + k3 * std::pow(a, 3) +
                       k2 * a * a + k1 * a + k0;
    return Lfp - Lbb;
}

namespace detail {

// Only computes and fills the outcome; all printing is left to report_CCT, so callers can evaluate
// silently.
CCTOutcome evaluate_CCT(double u, double v) {
    CCTOutcome out;
    out.u = u;
    out.v = v;
    if ((out.refusal = gate_refusal(u, v, "Too blueish to calc CCT", "Too reddish to calc CCT"))) return out;
    const ConstTable& iso = QUORVANE_EQUIDISTANT_ISOTERMS;
    // Walk towards cooler isotherms until the point lies on the hot side of one.
    std::size_t i = 0;
    for (; i < iso.rows; ++i) {
        const double a = iso(i, 3), b = iso(i, 4);
        const bool above = is_point_over_the_line(u, v, a, b);
        // The walk stops at the first row where the point is below a falling isotherm or above a
        // rising one.
        if ((a < 0 && !above) || (a >= 0 && above)) break;
    }
    // The point is already past the first isotherm. The result is floor(1e6 / first mired) + 1,
    // with no delta C check. For example, a first mired of 600 gives floor(1666.67) + 1 = 1667 K.
    if (i == 0) {
        out.outside_table = true;
        out.cct = std::floor(1e6 / iso(0, 0)) + 1;
        return out;
    }
    if (i == iso.rows) i = iso.rows - 1;  // the red gate keeps the walk inside the table
    // Perpendicular distance from (u, v) to row r's line through (iso(r,1), iso(r,2)) with slope
    // iso(r,3).
    auto distance = [&](std::size_t r) {
        const double a = iso(r, 3);
        return std::fabs((v - iso(r, 2) - a * (u - iso(r, 1))) / std::sqrt(1 + a * a));
    };
    const double d_hot = distance(i - 1), d_cool = distance(i);
    // f is the hot side's share of the gap, and 0 if both distances vanish. For example, d_hot
    // 0.002 and d_cool 0.006 give f = 0.25. Between 200 and 250 mired that is 212.5 mired, which
    // is 1e6 / 212.5 ≈ 4706 K.
    const double f = d_hot + d_cool > 0 ? d_hot / (d_hot + d_cool) : 0.0;
    // Isotherms are spaced evenly along the locus, which is near-linear in reciprocal
    // temperature: interpolating in kelvin would read the 100,000 K locus point as ~111,000 K.
    const double mired = iso(i - 1, 0) + f * (iso(i, 0) - iso(i - 1, 0));
    const double cct = 1e6 / mired;
    // Marks that a Planck point was computed, so report_CCT writes the CMF selection trace line.
    out.checked = true;
    auto [pu, pv] = planck_uv_380_780(cct);
    // The limit is strict; at 0.05 or more, cct stays unset and the refusal text is set instead.
    if (deltaC(u, v, pu, pv) < 0.05)
        out.cct = cct;
    else
        out.refusal = "CCT outside the delta C limits";
    return out;
}

// Reports in a fixed order: the outside-table message, the trace line, then the refusal. The trace
// line is written even when printing is off.
void report_CCT(const CCTOutcome& outcome, bool printing) {
    if (printing && outcome.outside_table)
        say("Not able to calculate CCT, u, v coordinates outside range: u=", outcome.u, ", v=", outcome.v);
    if (outcome.checked) trace_cmf_selection(380, 780, 1);
    if (printing && outcome.refusal) say(outcome.refusal);
}

}  // namespace detail

std::optional<double> uv_to_CCT(double target_u, double target_v, bool printing) {
    const detail::CCTOutcome outcome = detail::evaluate_CCT(target_u, target_v);
    detail::report_CCT(outcome, printing);
    return outcome.cct;
}

std::optional<double> xy_to_CCT(double x, double y, bool printing) {
    auto [u, v] = xy_to_uv(x, y);
    return uv_to_CCT(u, v, printing);
}

// The trace line is written on every call, matching evaluate_CCT's checked path; the comparison
// with limit is strict.
bool check_CCTuv_for_delta_C(double T, double u, double v, double limit) {
    // The Planck spectrum and its sums are made in place; the selection's trace line is kept.
    detail::trace_cmf_selection(380, 780, 1);
    auto [up, vp] = detail::planck_uv_380_780(T);
    return deltaC(u, v, up, vp) < limit;
}

// Returns 0 with a message for x or y outside (0, 1), and falls back to formula 1 for any other
// formula number. The result is clamped to [1000, 100000] K.
double xy_to_CCT_approx(double x, double y, int formula) {
    if (!(0 < x && x < 1)) {
        say("ERR in calc_CCT_from_xy: x out of range (0;1)");
        return 0;
    }
    if (!(0 < y && y < 1)) {
        say("ERR in calc_CCT_from_xy: y out of range (0;1)");
        return 0;
    }
    // For example, x = 0.3127 and y = 0.3290 give n ≈ −0.1348. Formula 1 then yields 5520.33 +
    // 919.6 + 64.0 + 1.1 ≈ 6505 K.
    const double n = (x - 0.332) / (y - 0.1858);
    if (formula != 1 && formula != 2 && formula != 3) {
        say("Don't have formula ", formula, ". Calculations made using formula 1");
        formula = 1;
    }
    double cct;
    if (formula == 1)
        cct = -449 * n * n * n + 3525 * n * n - 6823.3 * n + 5520.33;
    else if (formula == 2)
        cct = -437 * n * n * n + 3601 * n * n - 6861 * n + 5514.31;
    else
        cct = -437 * n * n * n + 3601 * n * n - 6861 * n + 5517;
    if (cct < 1000) {
        say("Limiting CCT = ", cct, " to 1000");
        return 1000;
    }
    if (cct > 100000) {
        say("Limiting CCT = ", cct, " to 100000");
        return 100000;
    }
    return cct;
}

// --- Grid searches ---------------------------------------------------------------------------------

namespace {

// Gives count points with a constant ratio between neighbours. The last point is set to end
// exactly, so rounding cannot move it. For example, 1000 to 4000 with 3 points gives 1000, 2000,
// 4000.
std::vector<double> geometric_grid(double start, double end, int count) {
    std::vector<double> grid;
    if (count < 1) return grid;
    if (count == 1) return {start};
    // Despite its name, ratio is the step in log space; exp(ratio) is the actual ratio.
    const double ratio = std::log(end / start) / (count - 1);
    for (int k = 0; k < count; ++k) grid.push_back(k == count - 1 ? end : start * std::exp(ratio * k));
    return grid;
}

std::string list_text(const std::vector<double>& values) {
    std::string out = "[";
    // Each value goes through repr, giving a list like "[1000.0, 2000.0]" in repr's number format.
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + foundations::repr(values[i]);
    return out + "]";
}

// Index of the nearest grid point (first on ties) and its bounding neighbours.
struct Nearest {
    std::size_t index;
    double lower, upper;
};

// Callers pass one distance per grid point. The comparison is strict, so the first minimum wins.
// At either end of the grid, the bracket is the two end points.
Nearest nearest_on_grid(const std::vector<double>& grid, const std::vector<double>& distances) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < distances.size(); ++k)
        if (distances[k] < distances[best]) best = k;
    const std::size_t n = grid.size();
    if (n == 1) return {0, grid[0], grid[0]};
    if (best == 0) return {best, grid[0], grid[1]};
    if (best == n - 1) return {best, grid[n - 2], grid[n - 1]};
    return {best, grid[best - 1], grid[best + 1]};
}

// |Duv| within 0.05; an empty Duv counts as too far.
bool duv_allows_search(double x, double y) {
    auto [u, v] = xy_to_uv(x, y);
    const auto duv = uv_to_Duv(u, v);
    if (!duv || std::fabs(*duv) > 0.05) {
        say("Duv too high for CCT calculation");
        return false;
    }
    return true;
}

}  // namespace

// step is the number of grid points per pass. The first pass covers [T_start, T_end]; the second
// re-grids between the winner's neighbours with the same count. Returns 0 when Duv rules the point
// out.
double find_closest_CCT(double x, double y, double T_start, double T_end, int step, bool printing) {
    if (!duv_allows_search(x, y)) return 0;
    say("Duv is ok for CCT calculation");
    auto [u0, v0] = xy_to_uv(x, y);
    auto pass = [&](double lo, double hi) {
        const auto grid = geometric_grid(lo, hi, step);
        std::vector<double> distances;
        for (double T : grid) {
            const auto xyz = *SPD_to_XYZ(*planck_SPD_from_T(T));
            auto [u, v] = XYZ_to_uv(xyz.X, xyz.Y, xyz.Z);
            distances.push_back(deltaC(u0, v0, u, v));
        }
        const Nearest n = nearest_on_grid(grid, distances);
        if (printing) {
            say(list_text(grid));
            say(list_text(distances));
            say(n.index);
            say("T_prev: ", n.lower);
            say("T: ", grid[n.index]);
            say("T_next: ", n.upper);
        }
        return std::make_pair(grid[n.index], n);
    };
    const auto first = pass(T_start, T_end);
    if (printing) say("ITER 2");
    // Only the second pass's winner is returned; the first pass serves just to narrow the range.
    return pass(first.second.lower, first.second.upper).first;
}

// Ignores its range, step and printing arguments and always searches 1700 to 10000 K with 10
// points per round.
double find_closest_CCT_recursive(double x, double y, double /*T_start*/, double /*T_end*/, int /*step*/,
                                  bool /*printing*/) {
    if (!duv_allows_search(x, y)) return 0;
    say("Recursive calculation:");
    auto [u, v] = xy_to_uv(x, y);
    return find_closest_CCT_recursive_loop(u, v, 1700, 10000, 10);
}

// Each round re-grids between the current winner's neighbours. It stops when the winner moves less
// than 0.1 K from the previous round's. Spectra here are 5 nm from 380 to 780 nm, unlike
// find_closest_CCT.
double find_closest_CCT_recursive_loop(double ref_u, double ref_v, double T_start, double T_end, int step,
                                       double T_last, bool printing) {
    // Iterates where a recursion would; the bound only stops a grid that cannot converge.
    for (int round = 0; round < 1000; ++round) {
        // Prints the previous winner rounded half-even to 2 decimals. This is skipped when T_last
        // is 0, which is the case on a first round called without a previous value.
        if (T_last != 0) say(foundations::round_half_even(T_last, 2));
        const auto grid = geometric_grid(T_start, T_end, step);
        std::vector<double> distances;
        for (double T : grid) {
            const auto xyz = *SPD_380_780_5nm_2deg_to_XYZ(*planck_SPD_from_T(T, 380, 780, 5));
            auto [u, v] = XYZ_to_uv(xyz.X, xyz.Y, xyz.Z);
            distances.push_back(deltaC(ref_u, ref_v, u, v));
        }
        const Nearest n = nearest_on_grid(grid, distances);
        const double winner = grid[n.index];
        if (printing) say("T: ", winner);
        if (std::fabs(winner - T_last) < 0.1) return winner;
        T_start = n.lower;
        T_end = n.upper;
        T_last = winner;
    }
    // Reached only if 1000 rounds pass without converging; returns the last winner.
    return T_last;
}

// --- Isotherm table builders ---------------------------------------------------------------------

namespace {

// Sums the Planck value times each colour-matching column, with every table row weighted equally,
// then scales by 0.683.
XYZ planck_xyz(double kelvin, const ConstTable& cmf) {
    double X = 0, Y = 0, Z = 0;
    for (std::size_t i = 0; i < cmf.rows; ++i) {
        const double* c = cmf.row(i);
        const double s = detail::planck_value(c[0], kelvin);
        X += s * c[1];
        Y += s * c[2];
        Z += s * c[3];
    }
    return {0.683 * X, 0.683 * Y, 0.683 * Z};
}

Point locus_uv(double kelvin, LocusRange locus) {
    // The locus range picks which colour-matching table, 360–830 or 380–780 nm, turns the
    // temperature into XYZ.
    const XYZ xyz = locus == LocusRange::nm_360_830 ? kelvin_to_XYZ_360_830(kelvin) : kelvin_to_XYZ_380_780(kelvin);
    return XYZ_to_uv(xyz.X, xyz.Y, xyz.Z);
}

}  // namespace

XYZ kelvin_to_XYZ_380_780(double kelvin) { return planck_xyz(kelvin, CMF_2DEG_380_780_1NM); }

XYZ kelvin_to_XYZ_360_830(double kelvin) { return planck_xyz(kelvin, CMF_2DEG_360_830_1NM); }

CubicSpline::CubicSpline(std::vector<double> x, std::vector<double> y)
    : x_(std::move(x)), y_(std::move(y)), m_(x_.size(), 0.0) {
    const std::size_t n = x_.size();
    // Fewer than 4 points would leave the not-a-knot end rows without the three intervals they
    // refer to.
    if (n < 4 || y_.size() != n) throw ColorimetryError("CubicSpline: at least 4 points of equal count required");
    for (std::size_t i = 1; i < n; ++i)
        if (!(x_[i] > x_[i - 1])) throw ColorimetryError("CubicSpline: abscissas must rise strictly");
    // Second derivatives: continuity of the first derivative inside, continuity of the third
    // derivative at the second and last-but-one knots (not-a-knot). Solved densely: the tables
    // have a few hundred points at most and are built offline.
    std::vector<double> h(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) h[i] = x_[i + 1] - x_[i];
    std::vector<std::vector<double>> A(n, std::vector<double>(n, 0.0));
    std::vector<double> rhs(n, 0.0);
    // Row 0 is h1·m0 − (h0+h1)·m1 + h0·m2 = 0, which makes the third derivative equal in the first
    // two intervals. Row n−1 does the same at the other end.
    A[0][0] = h[1];
    A[0][1] = -(h[0] + h[1]);
    A[0][2] = h[0];
    for (std::size_t i = 1; i + 1 < n; ++i) {
        A[i][i - 1] = h[i - 1];
        A[i][i] = 2 * (h[i - 1] + h[i]);
        A[i][i + 1] = h[i];
        // Six times the change of the secant slope across knot i.
        rhs[i] = 6 * ((y_[i + 1] - y_[i]) / h[i] - (y_[i] - y_[i - 1]) / h[i - 1]);
    }
    A[n - 1][n - 3] = h[n - 2];
    A[n - 1][n - 2] = -(h[n - 3] + h[n - 2]);
    A[n - 1][n - 1] = h[n - 3];
    // Gaussian elimination with partial pivoting: the largest entry in each column becomes the
    // pivot. Rows already zero in that column are skipped.
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(A[r][col]) > std::fabs(A[pivot][col])) pivot = r;
        std::swap(A[col], A[pivot]);
        std::swap(rhs[col], rhs[pivot]);
        for (std::size_t r = col + 1; r < n; ++r) {
            const double f = A[r][col] / A[col][col];
            if (f == 0) continue;
            for (std::size_t c = col; c < n; ++c) A[r][c] -= f * A[col][c];
            rhs[r] -= f * rhs[col];
        }
    }
    // Back substitution from the last row fills m_, the second derivatives at each knot.
    for (std::size_t r = n; r-- > 0;) {
        double s = rhs[r];
        for (std::size_t c = r + 1; c < n; ++c) s -= A[r][c] * m_[c];
        m_[r] = s / A[r][r];
    }
}

// Returns the left knot index, clamped to [0, n−2]. For example, an x below x_[0] gives −1, which
// clamps to 0, so values outside the knots are extrapolated with the end cubics.
std::size_t CubicSpline::interval(double x) const {
    const auto it = std::upper_bound(x_.begin(), x_.end(), x);
    const std::size_t k = static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - x_.begin() - 1, 0));
    return std::min(k, x_.size() - 2);
}

double CubicSpline::operator()(double x) const {
    const std::size_t i = interval(x);
    // a and b are the distances to the right and left knots. Each end of the interval weights its
    // own second derivative by the cube of the other distance.
    const double h = x_[i + 1] - x_[i], a = x_[i + 1] - x, b = x - x_[i];
    return m_[i] * a * a * a / (6 * h) + m_[i + 1] * b * b * b / (6 * h) + (y_[i] / h - m_[i] * h / 6) * a +
           (y_[i + 1] / h - m_[i + 1] * h / 6) * b;
}

double CubicSpline::derivative(double x) const {
    const std::size_t i = interval(x);
    const double h = x_[i + 1] - x_[i], a = x_[i + 1] - x, b = x - x_[i];
    return -m_[i] * a * a / (2 * h) + m_[i + 1] * b * b / (2 * h) + (y_[i + 1] - y_[i]) / h -
           (m_[i + 1] - m_[i]) * h / 6;
}

double tangent_at(const CubicSpline& spline, double u) { return spline.derivative(u); }

// The normal is perpendicular to the tangent. A flat tangent gives an infinite slope, meaning a
// vertical normal.
double normal_at(const CubicSpline& spline, double u) {
    const double slope = tangent_at(spline, u);
    return slope == 0 ? std::numeric_limits<double>::infinity() : -1.0 / slope;
}

// Starting at init_kelvin, each new member is the first stepped candidate whose locus point lies
// at least uvdistance (in delta C) from the last member's point. The loop ends once a member
// reaches max_kelvin, and that member may exceed it.
std::vector<double> create_kelvin_series(double init_kelvin, double max_kelvin, double uvdistance,
                                         std::optional<double> force_step, LocusRange locus) {
    std::vector<double> series{init_kelvin};
    Point last = locus_uv(init_kelvin, locus);
    double step = force_step.value_or(1.0);
    // The negated test also catches NaN and sends it, like any step below 1, to 1.
    if (!(step >= 1)) step = 1;
    while (series.back() < max_kelvin) {
        // Once the series has three or more members, the step adapts to the last gap. For example,
        // a 400 K gap gives floor(20 / 2) = 10 K.
        if (series.size() > 2 && !force_step) {
            const double gap = series[series.size() - 1] - series[series.size() - 2];
            // An adaptive step below 1 K would not advance.
            step = std::max(1.0, std::floor(std::sqrt(gap) / 2));
        }
        double candidate = series.back() + step;
        Point uv = locus_uv(candidate, locus);
        while (deltaC(uv.first, uv.second, last.first, last.second) < uvdistance) {
            candidate += step;
            uv = locus_uv(candidate, locus);
        }
        series.push_back(candidate);
        last = uv;
    }
    return series;
}

namespace {

const std::vector<double>& fixed_mired_list() {
    static const std::vector<double> list{600, 575, 550, 525, 500, 475, 450, 425, 400, 375, 350, 325, 300, 275, 250,
                                          225, 200, 175, 150, 125, 100, 90,  80,  70,  60,  50,  40,  30,  20,  10};
    return list;
}

// Rows [mired, u, v, a, b] for mireds in falling order, returned in rising mired.
std::vector<IsothermRow> isotherms_for_mireds(const std::vector<double>& falling_mireds, LocusRange locus) {
    std::vector<IsothermRow> rows;
    for (double mired : falling_mireds) {
        auto [u, v] = locus_uv(1e6 / mired, locus);
        rows.push_back({mired, u, v, 0, 0});
    }
    // The rows are flipped into rising mired. CubicSpline throws unless the u values rise
    // strictly, and needs at least 4 mireds.
    std::reverse(rows.begin(), rows.end());
    std::vector<double> us, vs;
    for (const auto& r : rows) {
        us.push_back(r[1]);
        vs.push_back(r[2]);
    }
    const CubicSpline spline(us, vs);
    for (auto& r : rows) {
        // Column 3 is the slope of the locus normal at this point, and column 4 is the intercept b
        // = v − a·u. Together they give the line through the locus point that evaluate_CCT tests
        // against.
        r[3] = normal_at(spline, r[1]);
        r[4] = r[2] - r[3] * r[1];
    }
    return rows;
}

}  // namespace

std::vector<IsothermRow> kelvins_to_UCS_1960_mired_isotherms(std::optional<std::vector<double>> kelvins_list,
                                                             bool fixed_mireds, bool /*plotting*/, LocusRange locus) {
    std::vector<double> mireds;
    // fixed_mireds overrides any list passed in; the plotting argument is unused.
    if (fixed_mireds) {
        mireds = fixed_mired_list();
    } else {
        std::vector<double> kelvins = kelvins_list.value_or(
            std::vector<double>{1500, 1550, 1600, 1650, 1700, 1750, 1800,  1850,  1900,  1950,  2000,  2100, 2200, 2300,
                                2400, 2500, 2600, 2700, 2800, 3000, 3250,  3500,  3750,  4000,  4250,  4500, 4750, 5000,
                                5500, 6000, 6500, 7000, 8000, 9000, 10000, 12500, 15000, 20000, 30000, 40000});
        // Rising kelvins become falling mireds, the order isotherms_for_mireds expects.
        std::sort(kelvins.begin(), kelvins.end());
        for (double k : kelvins) mireds.push_back(1e6 / k);
    }
    return isotherms_for_mireds(mireds, locus);
}

Table mireds_to_UCS_1960_mired_isotherms(std::optional<std::vector<double>> mireds_list, bool fixed_mireds,
                                         bool /*plotting*/, LocusRange locus) {
    std::vector<double> mireds;
    if (fixed_mireds) {
        mireds = fixed_mired_list();
    } else if (mireds_list) {
        mireds = *mireds_list;
        // A caller's list is sorted descending to give the falling order that isotherms_for_mireds
        // expects.
        std::sort(mireds.begin(), mireds.end(), std::greater<>());
        say("sorted reverse");
    } else {
        mireds = {600, 500, 400, 300, 200, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10};
    }
    const auto rows = isotherms_for_mireds(mireds, locus);
    // Copies the five columns of each row into a rows × 5 Table.
    Table out(rows.size(), 5);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < 5; ++c) out(r, c) = rows[r][c];
    return out;
}

}  // namespace q58::colorimetry
