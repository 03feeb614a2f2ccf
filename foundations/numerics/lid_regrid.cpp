/*
 * Re-grids intensity curves onto fixed angle grids by straight-line interpolation: γ curves onto
 * 0.05° steps from 0 up to but not including 90° (or 180° when the last angle is exactly 180), or
 * onto a caller's step that divides 90°, and C curves onto 2° steps from 0 to 358°. Each curve is
 * sorted by angle, checked for two distinct angles and for covering the grid's ends, then
 * evaluated at positions found in one forward scan. LidRegridder does this for a whole
 * distribution. Its constructor works out the γ positions once. Each C plane is then re-gridded
 * along γ, and output planes between two C samples blend those samples' re-gridded columns. regrid
 * writes member buffers, so calls on one regridder must not overlap.
 */
#include "foundations/numerics/lid_regrid.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::foundations {

namespace {

// A 90° range gives 1800 grid points and a 180° range gives 3600, the size gamma_grid_for
// reserves.
constexpr double kGammaStep = 0.05;

// Where a target lies among ascending abscissae: the first index whose abscissa is not below
// it, and whether it sits exactly on that sample.
struct Pos {
    std::size_t i;
    bool exact;
};

// A non-exact position always has p.i ≥ 1 when the target is not below xs.front(). Its two
// abscissae differ because xs[p.i − 1] < t < xs[p.i], so the division is by a nonzero width.
double value_at(const std::vector<double>& xs, const double* ys, Pos p, double t) {
    if (p.exact) return ys[p.i];
    const double x0 = xs[p.i - 1], x1 = xs[p.i];
    const double y0 = ys[p.i - 1], y1 = ys[p.i];
    return (y1 - y0) / (x1 - x0) * (t - x0) + y0;
}

// Positions of ascending targets that all lie within [xs.front(), xs.back()].
std::vector<Pos> positions(const std::vector<double>& xs, const std::vector<double>& targets) {
    std::vector<Pos> out;
    out.reserve(targets.size());
    // One index moves forward across all targets, so the cost is O(samples + targets). The while
    // loop stops at xs.back() at the latest, because no target exceeds it. Of repeated abscissae,
    // the first is found.
    std::size_t j = 0;
    for (double t : targets) {
        while (xs[j] < t) ++j;
        out.push_back({j, xs[j] == t});
    }
    return out;
}

// The order of the samples by ascending angle; with `unique`, only the first sample of each angle.
std::vector<std::size_t> sample_order(std::span<const double> angles, bool unique) {
    // Checked before sorting, because a NaN would break the ordering the sort relies on.
    for (double a : angles)
        if (!std::isfinite(a)) throw std::invalid_argument("angle " + repr(a) + " is not a finite number");
    std::vector<std::size_t> order(angles.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The sort is stable, so equal angles keep their given order and unique then keeps the
    // earliest given sample.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return angles[a] < angles[b]; });
    if (unique)
        order.erase(std::unique(order.begin(), order.end(),
                                [&](std::size_t a, std::size_t b) { return angles[a] == angles[b]; }),
                    order.end());
    return order;
}

struct PlaneCurve {
    std::vector<double> x, y;
};

PlaneCurve ordered_curve(std::span<const double> angles, std::span<const double> values, bool unique) {
    const auto order = sample_order(angles, unique);
    PlaneCurve c;
    c.x.reserve(order.size());
    c.y.reserve(order.size());
    for (std::size_t i : order) {
        c.x.push_back(angles[i]);
        c.y.push_back(values[i]);
    }
    // Repeated angles may remain when unique is false, so distinct angles are counted. A single
    // distinct angle leaves no segment to interpolate along.
    std::size_t distinct = c.x.empty() ? 0 : 1;
    for (std::size_t i = 1; i < c.x.size(); ++i)
        if (c.x[i] != c.x[i - 1]) ++distinct;
    if (distinct < 2) throw std::invalid_argument("at least two distinct angles are needed to interpolate");
    return c;
}

void check_enough_values(std::size_t n_angles, std::size_t n_values) {
    // Surplus values are allowed; callers use only the first angles.size() of them.
    if (n_values < n_angles)
        throw std::invalid_argument("there are fewer values (" + std::to_string(n_values) + ") than angles (" +
                                    std::to_string(n_angles) + ")");
}

void check_covered(const std::vector<double>& xs, const std::vector<double>& grid, const char* what) {
    // The grid is ascending, so checking its two ends covers every point. This is what lets
    // positions and value_at go without bounds checks.
    for (double t : {grid.front(), grid.back()})
        if (t < xs.front() || t > xs.back())
            throw std::out_of_range(std::string("the ") + what + " grid point " + repr(t) +
                                    " lies outside the angles " + repr(xs.front()) + " .. " + repr(xs.back()));
}

std::vector<double> gamma_grid_for(const std::vector<double>& xs) {
    // The upper bound itself is excluded, so data from 0 to 90 ends on a grid point of 89.95.
    const double upper = xs.back() == 180.0 ? 180.0 : 90.0;
    std::vector<double> grid;
    grid.reserve(3600);
    for (std::size_t k = 0;; ++k) {
        const double g = static_cast<double>(k) * kGammaStep;
        if (!(g < upper)) break;
        grid.push_back(g);
    }
    return grid;
}

std::vector<double> c_grid_points() {
    std::vector<double> grid(180);
    // The values run 0, 2, …, 358; 360 is not included.
    for (std::size_t k = 0; k < grid.size(); ++k) grid[k] = static_cast<double>(2 * k);
    return grid;
}

std::vector<double> evaluate(const PlaneCurve& c, const std::vector<double>& grid) {
    const auto pos = positions(c.x, grid);
    std::vector<double> out(grid.size());
    for (std::size_t k = 0; k < grid.size(); ++k) out[k] = value_at(c.x, c.y.data(), pos[k], grid[k]);
    return out;
}

// The value at t on the curve's straight pieces, extended beyond its ends.
double line_value(const PlaneCurve& c, double t) {
    const std::size_t n = c.x.size();
    // Outside the curve the end segment is extended. With samples (0, 10) and (10, 20), t = −5
    // gives 5. Both end segments need distinct abscissae, which a unique ordered_curve provides.
    if (t < c.x.front()) return (c.y[1] - c.y[0]) / (c.x[1] - c.x[0]) * (t - c.x[0]) + c.y[0];
    if (t > c.x.back()) return (c.y[n - 1] - c.y[n - 2]) / (c.x[n - 1] - c.x[n - 2]) * (t - c.x[n - 2]) + c.y[n - 2];
    auto it = std::lower_bound(c.x.begin(), c.x.end(), t);
    return value_at(c.x, c.y.data(), {static_cast<std::size_t>(it - c.x.begin()), *it == t}, t);
}

void add_point(PlaneCurve& c, double t) {
    // An angle already present is left as it is. Otherwise the value from line_value is inserted
    // at its sorted place, so the curve stays ascending.
    auto it = std::lower_bound(c.x.begin(), c.x.end(), t);
    if (it != c.x.end() && *it == t) return;
    const double v = line_value(c, t);
    const auto at = it - c.x.begin();
    c.x.insert(it, t);
    c.y.insert(c.y.begin() + at, v);
}

std::vector<double> numbers_of(const std::vector<std::string>& values) {
    std::vector<double> out;
    out.reserve(values.size());
    for (const auto& s : values) {
        // Throws on the first string that parse_decimal rejects, naming that string.
        auto v = parse_decimal(s);
        if (!v) throw std::invalid_argument("the value \"" + s + "\" is not a number");
        out.push_back(*v);
    }
    return out;
}

}  // namespace

Regridded slinear_interoplation_0_90(std::span<const double> angles, std::span<const double> values) {
    check_enough_values(angles.size(), values.size());
    // With unique set, the first given value is used for a repeated angle.
    const PlaneCurve c = ordered_curve(angles, values.first(angles.size()), true);
    Regridded r;
    r.grid = gamma_grid_for(c.x);
    check_covered(c.x, r.grid, "γ");
    r.values = evaluate(c, r.grid);
    return r;
}

Regridded slinear_interoplation_0_90(std::span<const double> angles, const std::vector<std::string>& values) {
    const auto v = numbers_of(values);
    return slinear_interoplation_0_90(angles, std::span<const double>(v));
}

Regridded slinear_interoplation_0_90_step(std::span<const double> angles, std::span<const double> values, double step) {
    if (!std::isfinite(step) || !(step > 0))
        throw std::invalid_argument("the γ step " + repr(step) + " is not positive");
    // The step must split 90° into a whole number of pieces, within a relative 1e-9. For example,
    // 2.5 gives 36 steps and 37 points from 0 to 90, while 7 gives 12.857… and throws.
    const double ratio = 90.0 / step;
    const double steps = std::round(ratio);
    if (steps < 1 || std::abs(ratio - steps) > 1e-9 * ratio)
        throw std::invalid_argument("the γ step " + repr(step) + " does not divide 90°");
    check_enough_values(angles.size(), values.size());
    PlaneCurve c = ordered_curve(angles, values.first(angles.size()), true);
    // The curve gets samples at 0 and 90, extended from its end segments when it stops short, so
    // both grid ends lie on it.
    add_point(c, 0.0);
    add_point(c, 90.0);
    Regridded r;
    const auto n = static_cast<std::size_t>(steps) + 1;
    r.grid.resize(n);
    for (std::size_t k = 0; k < n; ++k) r.grid[k] = static_cast<double>(k) * step;
    r.grid.back() = 90.0;  // k·step may miss 90 by a rounding step
    check_covered(c.x, r.grid, "γ");
    r.values = evaluate(c, r.grid);
    return r;
}

Regridded slinear_interoplation_0_90_step(std::span<const double> angles, const std::vector<std::string>& values,
                                          double step) {
    const auto v = numbers_of(values);
    return slinear_interoplation_0_90_step(angles, std::span<const double>(v), step);
}

Regridded slinear_interoplation_0_360(std::span<const double> angles, std::span<const double> values) {
    // Repeated C angles are kept here; evaluating exactly at one of them reads the earliest given
    // value.
    if (values.size() != angles.size())
        throw std::invalid_argument("exactly one value per C angle is needed (" + std::to_string(values.size()) +
                                    " values for " + std::to_string(angles.size()) + " angles)");
    const PlaneCurve c = ordered_curve(angles, values, false);
    Regridded r;
    r.grid = c_grid_points();
    check_covered(c.x, r.grid, "C");
    r.values = evaluate(c, r.grid);
    return r;
}

Regridded slinear_interoplation_0_360(std::span<const double> angles, const std::vector<std::string>& values) {
    const auto v = numbers_of(values);
    return slinear_interoplation_0_360(angles, std::span<const double>(v));
}

RegriddedLid regrid_distribution(std::span<const double> c_angles, std::span<const double> gamma_angles,
                                 const std::vector<std::vector<double>>& rows) {
    if (rows.size() != c_angles.size())
        throw std::invalid_argument("the distribution has " + std::to_string(rows.size()) + " rows for " +
                                    std::to_string(c_angles.size()) + " C angles");
    for (const auto& row : rows) check_enough_values(gamma_angles.size(), row.size());
    LidRegridder regridder(c_angles, gamma_angles);
    RegriddedLid out;
    out.rows = regridder.regrid(rows);
    out.c_grid = regridder.c_grid();
    out.gamma_grid = regridder.gamma_grid();
    return out;
}

LidRegridder::LidRegridder(std::span<const double> c_angles, std::span<const double> gamma_angles)
    : n_gamma_angles_(gamma_angles.size()) {
    // γ: the same angles for every plane, so their order and the grid positions are found once.
    g_order_ = sample_order(gamma_angles, true);
    gx_.reserve(g_order_.size());
    for (std::size_t i : g_order_) gx_.push_back(gamma_angles[i]);
    if (gx_.size() < 2) throw std::invalid_argument("at least two distinct angles are needed to interpolate");
    gamma_grid_ = gamma_grid_for(gx_);
    // A file of the upper half-space only (γ 90 to 180) sends no light below its first γ.
    if (gx_.front() == 90.0 && gx_.back() == 180.0)
        dark_below_ = static_cast<std::size_t>(
            std::lower_bound(gamma_grid_.begin(), gamma_grid_.end(), gx_.front()) - gamma_grid_.begin());
    // For a file spanning γ 90 to 180, dark_below_ is the index of the first grid point not below
    // 90. Only the points from there on are checked for coverage and interpolated.
    const std::vector<double> lit(gamma_grid_.begin() + static_cast<std::ptrdiff_t>(dark_below_), gamma_grid_.end());
    check_covered(gx_, lit, "γ");
    const auto g_pos = positions(gx_, lit);
    g_points_.reserve(g_pos.size());
    for (std::size_t k = 0; k < g_pos.size(); ++k) {
        const Pos p = g_pos[k];
        // from_below is the distance from the sample below. With the per-plane slope from
        // take_plane, each point then costs one multiply-add.
        g_points_.push_back({p.i, p.exact, p.exact ? 0.0 : lit[k] - gx_[p.i - 1]});
    }

    // C: every γ column over the same C angles.
    c_order_ = sample_order(c_angles, false);
    cx_.reserve(c_order_.size());
    for (std::size_t i : c_order_) cx_.push_back(c_angles[i]);
    // cx_ may hold repeated angles; it is enough that they are not all equal.
    if (std::adjacent_find(cx_.begin(), cx_.end(), std::not_equal_to<>()) == cx_.end())
        throw std::invalid_argument("at least two distinct angles are needed to interpolate");
    c_grid_ = c_grid_points();
    check_covered(cx_, c_grid_, "C");
    for (const Pos p : positions(cx_, c_grid_)) c_points_.push_back({p.i, p.exact});
}

void LidRegridder::take_plane(std::span<const double> row, std::vector<double>& y, std::vector<double>& slope) const {
    const std::size_t n = g_order_.size();
    y.resize(n);
    slope.resize(n);
    // Rows are read through g_order_, so the caller's γ order is kept and only the first sample of
    // each angle is used.
    for (std::size_t j = 0; j < n; ++j) y[j] = row[g_order_[j]];
    // The slope towards each sample from the one below, as value_at works it out.
    for (std::size_t j = 1; j < n; ++j) slope[j] = (y[j] - y[j - 1]) / (gx_[j] - gx_[j - 1]);
}

void LidRegridder::regrid_plane(std::span<const double> row, double* out) {
    take_plane(row, y_, slope_);
    const double* y = y_.data();
    const double* slope = slope_.data();
    // regrid_plane writes gamma_grid_.size() values: zeros below the first lit γ, then one value
    // per g_points_ entry.
    std::fill(out, out + dark_below_, 0.0);
    out += dark_below_;
    const std::size_t n = g_points_.size();
    for (std::size_t k = 0; k < n; ++k) {
        const GammaPoint& p = g_points_[k];
        out[k] = p.exact ? y[p.i] : slope[p.i] * p.from_below + y[p.i - 1];
    }
}

RowTable LidRegridder::regrid(const std::vector<std::vector<double>>& rows) {
    // These are views onto the caller's vectors, so the rows must stay alive for the whole call.
    row_spans_.assign(rows.begin(), rows.end());
    return regrid(row_spans_);
}

RowTable LidRegridder::regrid(std::span<const std::span<const double>> rows) {
    if (rows.size() != cx_.size())
        throw std::invalid_argument("the distribution has " + std::to_string(rows.size()) + " rows for " +
                                    std::to_string(cx_.size()) + " C angles");
    for (const auto& row : rows) check_enough_values(n_gamma_angles_, row.size());

    const std::size_t n_g = gamma_grid_.size();
    lo_.resize(n_g);
    hi_.resize(n_g);
    // The C samples whose γ re-grid lo_ and hi_ hold: neighbouring output planes between the
    // same two samples share them.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t lo_sample = kNone, hi_sample = kNone;
    auto plane_at = [&](std::size_t sample, std::vector<double>& buffer, std::size_t& held) {
        if (held == sample) return;
        regrid_plane(rows[c_order_[sample]], buffer.data());
        held = sample;
    };
    // Output row ci is the ci-th 2° plane, with its n_g values starting at offset ci·n_g.
    return RowTable::filled(c_grid_.size(), n_g, [&](std::span<double> values) {
        for (std::size_t ci = 0; ci < c_grid_.size(); ++ci) {
            double* dst = values.data() + ci * n_g;
            const CPoint p = c_points_[ci];
            if (p.exact) {
                // An exact C angle is written straight into the output and leaves the cached
                // planes untouched.
                regrid_plane(rows[c_order_[p.i]], dst);
                continue;
            }
            // Output planes rise in C, so when the interval moves one sample on, the old upper
            // plane becomes the new lower one by a swap instead of being re-gridded. With samples
            // at 0, 5 and 10 and outputs 2, 4 and 6: output 2 re-grids samples 0 and 1, output 4
            // re-grids nothing, and output 6 re-grids only sample 2.
            if (hi_sample == p.i - 1) {
                std::swap(lo_, hi_);
                std::swap(lo_sample, hi_sample);
            }
            plane_at(p.i - 1, lo_, lo_sample);
            plane_at(p.i, hi_, hi_sample);
            const double x0 = cx_[p.i - 1], x1 = cx_[p.i], t = c_grid_[ci];
            const double* lo = lo_.data();
            const double* hi = hi_.data();
            // The same straight-line form as value_at, applied at each γ point between the two
            // cached planes.
            for (std::size_t k = 0; k < n_g; ++k) dst[k] = (hi[k] - lo[k]) / (x1 - x0) * (t - x0) + lo[k];
        }
    });
}

}  // namespace q58::foundations
