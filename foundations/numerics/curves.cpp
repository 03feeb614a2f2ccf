/*
 * Works on curves given as x and y spans: sorting them, resampling them linearly with a choice of
 * fill outside the samples, finding the x shift that makes a curve symmetric about zero, splitting
 * it at zero, ramping its ends, and finding the offset at which a second curve best continues a
 * first one. Most entries check lengths and finite abscissae and sort through sorted_curve first,
 * because interp_inside and resample need ascending abscissae. The GSL-backed interpolants are a
 * Steffen monotone cubic sampled evenly and InterpolatingBSpline, which solves its coefficients
 * once in the constructor and keeps a GSL workspace whose basis vector every evaluation writes,
 * even through const members.
 */
#include "foundations/numerics/curves.hpp"

#include <gsl/gsl_bspline.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_spline.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>

#include "foundations/formats/number_text.hpp"

namespace q58::foundations {

namespace {

// Used as the score of a shift with no valid comparison, so any finite score beats it.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Value of a resampled target that is NaN itself or lies outside the curve under the "nan" fill.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Throws invalid_argument naming both lengths; empty spans of equal length pass.
void check_lengths(std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size())
        throw std::invalid_argument("x and y differ in length (" + std::to_string(x.size()) + " and " +
                                    std::to_string(y.size()) + ")");
}

// Only abscissae are checked; NaN or infinite ordinates go through.
void check_finite_x(std::span<const double> x) {
    for (double v : x)
        if (!std::isfinite(v)) throw std::invalid_argument("abscissa " + repr(v) + " is not a finite number");
}

// Two parallel vectors of equal length, x ascending once built by sorted_curve.
struct Curve {
    std::vector<double> x, y;
};

// The curve sorted by x; samples of equal x keep their order.
Curve sorted_curve(std::span<const double> x, std::span<const double> y) {
    check_lengths(x, y);
    check_finite_x(x);
    std::vector<std::size_t> order(x.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorting indices with stable_sort keeps equal-x samples in input order, so lower_bound in
    // interp_inside later finds the first input among duplicates.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    Curve c;
    c.x.reserve(x.size());
    c.y.reserve(x.size());
    for (std::size_t i : order) {
        c.x.push_back(x[i]);
        c.y.push_back(y[i]);
    }
    return c;
}

// Straight-line interpolation at t on ascending abscissae, t within [xs.front(), xs.back()]; a
// target on a sample takes that sample's value (the first of several equal abscissae).
double interp_inside(const std::vector<double>& xs, const std::vector<double>& ys, double t) {
    // lower_bound gives the first abscissa ≥ t; with t inside the range, i is valid, and when i is
    // 0 then t equals xs[0] and returns at the next line, so i - 1 below is never out of range.
    // Since xs[i - 1] < t ≤ xs[i], the divisor is never zero. Example: xs {0, 2, 4}, ys {0, 10,
    // 20}, t = 3 gives i = 2 and (20 - 10) / 2 · 1 + 10 = 15.
    const auto i = static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), t) - xs.begin());
    if (xs[i] == t) return ys[i];
    return (ys[i] - ys[i - 1]) / (xs[i] - xs[i - 1]) * (t - xs[i - 1]) + ys[i - 1];
}

// Interpolation that holds the end values outside the curve.
double interp_held(const std::vector<double>& xs, const std::vector<double>& ys, double t) {
    // NaN compares false with everything, so without this check it would reach interp_inside
    // outside its precondition.
    if (std::isnan(t)) return kNaN;
    // An exact hit on an end goes through interp_inside so that, of several samples sharing the
    // last abscissa, the first one's value is taken rather than ys.back().
    if (t <= xs.front()) return t == xs.front() ? interp_inside(xs, ys, t) : ys.front();
    if (t >= xs.back()) return t == xs.back() ? interp_inside(xs, ys, t) : ys.back();
    return interp_inside(xs, ys, t);
}

// n points from a to b inclusive; n = 0 gives none and n = 1 gives only a. Example: a = 0, b = 1,
// n = 5 gives 0, 0.25, 0.5, 0.75, 1.
std::vector<double> linspace(double a, double b, std::size_t n) {
    std::vector<double> out(n);
    if (n == 0) return out;
    if (n == 1) {
        out[0] = a;
        return out;
    }
    const double step = (b - a) / static_cast<double>(n - 1);
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<double>(k) * step + a;
    // The last point is set to b exactly so rounding in k · step cannot leave it short of or past
    // the end.
    out.back() = b;
    return out;
}

// How resample fills targets outside the curve: extend the end segment, hold the end value, or
// NaN.
enum class Fill { linear, edge, nan };

// Any other text gives nullopt, which every caller turns into invalid_argument.
std::optional<Fill> fill_mode(std::string_view s) {
    if (s == "linear") return Fill::linear;
    if (s == "edge") return Fill::edge;
    if (s == "nan") return Fill::nan;
    return std::nullopt;
}

// c must be sorted and non-empty, since front() and back() are read. NaN targets give NaN in every
// mode; targets inside use interp_inside; outside, "edge" or a single sample holds the end value
// and "linear" extends the first or last segment. Example: x {0, 1, 2}, y {0, 1, 4}, t = 3 under
// linear uses the segment 1..2 and gives 3 · 2 + 1 = 7.
std::vector<double> resample(const Curve& c, std::span<const double> targets, Fill fill) {
    const std::size_t n = c.x.size();
    std::vector<double> out;
    out.reserve(targets.size());
    for (double t : targets) {
        if (std::isnan(t)) {
            out.push_back(kNaN);
        } else if (t >= c.x.front() && t <= c.x.back()) {
            out.push_back(interp_inside(c.x, c.y, t));
        } else if (fill == Fill::nan) {
            out.push_back(kNaN);
        } else {
            const bool below = t < c.x.front();
            const double end_value = below ? c.y.front() : c.y.back();
            if (fill == Fill::edge || n < 2) {
                out.push_back(end_value);
                continue;
            }
            // Below the curve the first segment is extended, above it the last.
            const std::size_t lo = below ? 0 : n - 2;
            const double dx = c.x[lo + 1] - c.x[lo];
            // Duplicate end abscissae make that segment zero wide; the end value is held instead
            // of dividing by zero.
            if (dx == 0) {
                out.push_back(end_value);
                continue;
            }
            out.push_back((c.y[lo + 1] - c.y[lo]) / dx * (t - c.x[lo]) + c.y[lo]);
        }
    }
    return out;
}

// Mean squared difference between the mirrored left side and the right side for one shift.
double symmetry_score(const Curve& c, double s, std::pair<double, double> okno) {
    // Samples are shifted by s and kept only if the shifted abscissa lies within okno; c is
    // expected sorted with unique abscissae, as symetrize_x passes it, and fewer than four kept
    // samples give kInf.
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < c.x.size(); ++i) {
        const double v = c.x[i] - s;
        if (v >= okno.first && v <= okno.second) {
            xs.push_back(v);
            ys.push_back(c.y[i]);
        }
    }
    if (xs.size() < 4) return kInf;
    // Mirrored left side (xs ≤ 0) in ascending order of its new abscissae.
    std::vector<double> mx, my;
    // Walking backwards makes the negated left abscissae ascend, as interp_inside needs; a sample
    // at exactly 0 lands both in the mirror and on the right side.
    for (std::size_t i = xs.size(); i-- > 0;)
        if (xs[i] <= 0) {
            mx.push_back(-xs[i]);
            my.push_back(ys[i]);
        }
    std::size_t right = 0;
    for (double v : xs)
        if (v >= 0) ++right;
    if (mx.size() < 2 || right < 2) return kInf;
    const double lo = mx.front(), hi = mx.back();
    std::size_t compared = 0;
    double sum = 0;
    std::size_t candidates = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // Only right-side samples within the mirrored side's span are compared, so the mirror is
        // never extrapolated.
        if (xs[i] < 0 || xs[i] < lo || xs[i] > hi) continue;
        ++candidates;
        const double m = interp_inside(mx, my, xs[i]);
        // A non-finite ordinate counts as a candidate but adds nothing to the sum.
        if (!std::isfinite(m)) continue;
        const double d = m - ys[i];
        sum += d * d;
        ++compared;
    }
    // Fewer than three candidates or three finite comparisons give kInf, so that shift cannot win.
    if (candidates < 3 || compared < 3) return kInf;
    const double score = sum / static_cast<double>(compared);
    return std::isfinite(score) ? score : kInf;
}

}  // namespace

// Validates krok and zakres, sorts, keeps only the first sample of each repeated abscissa, scores
// every shift from -zakres to zakres in steps of krok, and returns the deduplicated curve moved by
// the best one.
SymmetryResult symetrize_x(std::span<const double> x, std::span<const double> y, double zakres, double krok,
                           std::pair<double, double> okno) {
    if (!std::isfinite(krok) || !(krok > 0)) throw std::invalid_argument("the shift step must be positive");
    if (!std::isfinite(zakres)) throw std::invalid_argument("the shift range must be finite");
    Curve c = sorted_curve(x, y);
    Curve u;
    for (std::size_t i = 0; i < c.x.size(); ++i)
        if (i == 0 || c.x[i] != c.x[i - 1]) {
            u.x.push_back(c.x[i]);
            u.y.push_back(c.y[i]);
        }

    double best_shift = 0.0, best = kInf;
    for (std::size_t k = 0;; ++k) {
        const double s = -zakres + static_cast<double>(k) * krok;
        // The half-step slack lets +zakres itself be scored despite rounding: zakres 1, krok 0.5
        // gives -1, -0.5, 0, 0.5, 1. A negative zakres gives no shift at all.
        if (!(s < zakres + krok / 2)) break;
        const double score = symmetry_score(u, s, okno);
        // Strict less-than keeps the most negative of equally good shifts.
        if (score < best) {
            best = score;
            best_shift = s;
        }
    }
    SymmetryResult r;
    // When no shift scored finitely the curve is left unshifted and score stays infinite.
    r.shift = std::isfinite(best) ? best_shift : 0.0;
    r.score = best;
    r.x = std::move(u.x);
    if (r.shift != 0.0)
        for (double& v : r.x) v -= r.shift;
    r.y = std::move(u.y);
    return r;
}

// x is not sorted here; the interpolation at zero and the insertion point assume it ascends. An
// existing 0 abscissa (its first occurrence) becomes the joint; otherwise a zero sample is
// inserted before the first non-negative abscissa with the held-end interpolated value. Both parts
// contain that zero sample. Example: x {-2, -1, 1, 3} gets 0 inserted at index 2, giving parts
// {-2, -1, 0} and {0, 1, 3}; with all abscissae negative, 0 is appended and the second part holds
// just that sample.
std::pair<CurvePart, CurvePart> split_at_zero(std::span<const double> x, std::span<const double> y) {
    check_lengths(x, y);
    if (x.empty()) throw std::invalid_argument("the curve is empty");
    std::vector<double> xs(x.begin(), x.end()), ys(y.begin(), y.end());
    auto zero = std::find(xs.begin(), xs.end(), 0.0);
    if (zero == xs.end()) {
        const double v = interp_held(xs, ys, 0.0);
        auto at = std::find_if(xs.begin(), xs.end(), [](double a) { return a >= 0; }) - xs.begin();
        xs.insert(xs.begin() + at, 0.0);
        ys.insert(ys.begin() + at, v);
        zero = xs.begin() + at;
    }
    const auto idx = zero - xs.begin();
    std::pair<CurvePart, CurvePart> parts;
    parts.first.x.assign(xs.begin(), xs.begin() + idx + 1);
    parts.first.y.assign(ys.begin(), ys.begin() + idx + 1);
    parts.second.x.assign(xs.begin() + idx, xs.end());
    parts.second.y.assign(ys.begin() + idx, ys.end());
    return parts;
}

// The fill mode is checked before the curve, so a bad mode is reported even for a bad curve.
std::vector<double> resample_to_given_x(std::span<const double> x, std::span<const double> y,
                                        std::span<const double> X_target, std::string_view fill_outside) {
    const auto fill = fill_mode(fill_outside);
    if (!fill) throw std::invalid_argument("fill_outside musi być jednym z: 'linear', 'edge', 'nan'");
    const Curve c = sorted_curve(x, y);
    if (c.x.empty()) throw std::invalid_argument("the curve is empty");
    return resample(c, X_target, *fill);
}

// Multiplies the first (side "start") or last ("end") m samples by a ramp from scale_start to 1,
// with m = fraction · n truncated and clamped to [1, n]. Example: n = 10, fraction 0.25 gives 2.5,
// so m = 2 and ramp {scale_start, 1}; for "end" the last sample gets scale_start, the ramp running
// inward from the end.
std::vector<double> variable_scale_function(std::span<const double> y, double fraction, double scale_start,
                                            std::string_view side) {
    if (side != "start" && side != "end") throw std::invalid_argument("side musi być 'start' lub 'end'");
    std::vector<double> out(y.begin(), y.end());
    const auto n = static_cast<double>(out.size());
    double limited = fraction * n;
    limited = std::min(std::max(limited, 1.0), n);  // empty curve: 0
    if (!(limited >= 0)) limited = 0;               // a NaN fraction scales nothing
    const auto m = static_cast<std::size_t>(limited);
    const auto ramp = linspace(scale_start, 1.0, m);
    if (side == "start") {
        for (std::size_t i = 0; i < m; ++i) out[i] *= ramp[i];
    } else {
        for (std::size_t i = 0; i < m; ++i) out[out.size() - 1 - i] *= ramp[i];
    }
    return out;
}

// Subtracts from every x either the midpoint of its range ("center") or the |y|-weighted mean of x
// ("weighted"); y is copied unchanged.
std::pair<std::vector<double>, std::vector<double>> symetrize_x_old(std::span<const double> x,
                                                                    std::span<const double> y,
                                                                    std::string_view method) {
    check_lengths(x, y);
    double centre;
    if (method == "center") {
        if (x.empty()) throw std::invalid_argument("the curve is empty");
        const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
        centre = (*hi + *lo) / 2;
    } else if (method == "weighted") {
        double num = 0, den = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            num += x[i] * std::abs(y[i]);
            den += std::abs(y[i]);
        }
        // When every |y| is zero this is 0/0 and all shifted x become NaN.
        centre = num / den;
    } else {
        throw std::invalid_argument("method must be 'center' or 'weighted'");
    }
    std::vector<double> xs(x.begin(), x.end());
    for (double& v : xs) v -= centre;
    return {std::move(xs), std::vector<double>(y.begin(), y.end())};
}

// Builds floor(2 · zakres / krok) + 1 shifts spread evenly over [-zakres, zakres] with both ends
// exact, so the spacing can differ from krok: zakres 1, krok 0.3 gives 7 shifts a third apart. A
// count below one, as from a negative zakres, throws.
SymmetryResult symetrize_x_good(std::span<const double> x, std::span<const double> y, double zakres, double krok) {
    check_lengths(x, y);
    check_finite_x(x);
    if (!std::isfinite(krok) || !(krok > 0)) throw std::invalid_argument("the shift step must be positive");
    const double count = std::floor(2 * zakres / krok) + 1;
    if (!(count >= 1)) throw std::invalid_argument("the shift range gives no candidates");
    const auto shifts = linspace(-zakres, zakres, static_cast<std::size_t>(count));

    // For one shift, the left side (v ≤ 0) is mirrored, sorted and resampled at the right side's
    // abscissae with linear extension, and the score is the absolute value of the summed signed
    // differences; a sample at v = 0 joins both sides, and fewer than three on either side give
    // kInf.
    auto score_of = [&](double s) {
        Curve left, right;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double v = x[i] - s;
            if (v <= 0) {
                left.x.push_back(-v);
                left.y.push_back(y[i]);
            }
            if (v >= 0) {
                right.x.push_back(v);
                right.y.push_back(y[i]);
            }
        }
        if (left.x.size() < 3 || right.x.size() < 3) return kInf;
        const Curve m = sorted_curve(left.x, left.y);
        const auto mv = resample(m, right.x, Fill::linear);
        double sum = 0;
        for (std::size_t i = 0; i < mv.size(); ++i) sum += mv[i] - right.y[i];
        const double score = std::abs(sum);
        return std::isfinite(score) ? score : kInf;
    };

    // Starting from shifts.front() means that when no shift scores finitely, x is still moved by
    // -zakres.
    double best = kInf, best_shift = shifts.front();
    for (double s : shifts) {
        const double score = score_of(s);
        if (score < best) {
            best = score;
            best_shift = s;
        }
    }
    spdlog::debug("_______BLAD {} {}", repr(best_shift), repr(best));
    SymmetryResult r;
    r.shift = best_shift;
    r.score = best;
    // Unlike symetrize_x, the input order and any repeated abscissae are kept.
    r.x.assign(x.begin(), x.end());
    for (double& v : r.x) v -= best_shift;
    r.y.assign(y.begin(), y.end());
    return r;
}

// Needs at least two samples, a known fill mode and a non-negative count; returns the evenly
// spaced grid over [x_min, x_max] with the resampled values, both empty for zero points.
std::pair<std::vector<double>, std::vector<double>> resample_to_fixed_range(std::span<const double> x,
                                                                            std::span<const double> y, double x_min,
                                                                            double x_max, int n_points,
                                                                            std::string_view fill_outside) {
    check_lengths(x, y);
    if (x.size() < 2) throw std::invalid_argument("Potrzebne min. 2 punkty do interpolacji/ekstrapolacji.");
    const auto fill = fill_mode(fill_outside);
    if (!fill) throw std::invalid_argument("fill_outside musi być w {'linear','edge','nan'}");
    if (n_points < 0) throw std::invalid_argument("the number of points must not be negative");
    const Curve c = sorted_curve(x, y);
    auto grid = linspace(x_min, x_max, static_cast<std::size_t>(n_points));
    auto values = resample(c, grid, *fill);
    return {std::move(grid), std::move(values)};
}

// Population standard deviation (divided by n). A constant series has sd 0, taken as 1, so its
// z-scores are all zero.
std::vector<double> _zscore(std::span<const double> a) {
    std::vector<double> out(a.begin(), a.end());
    if (out.empty()) return out;
    const double n = static_cast<double>(out.size());
    const double mean = std::accumulate(out.begin(), out.end(), 0.0) / n;
    double var = 0;
    for (double v : out) var += (v - mean) * (v - mean);
    double sd = std::sqrt(var / n);
    if (sd == 0) sd = 1;
    for (double& v : out) v = (v - mean) / sd;
    return out;
}

// corr is the correlation of the two z-scored series; when either is constant its z-scores are all
// zero and corr is 0/0, a NaN. corr_d correlates the first differences and is set to 0 when they
// are constant. Example: corr 0.9, corr_d 0.5, lam 1 give 0.63 + 0.15 = 0.78.
PairScore _score_pair(std::span<const double> y1g, std::span<const double> y2g, double lam) {
    if (y1g.size() != y2g.size()) throw std::invalid_argument("the two series differ in length");
    auto dot = [](const std::vector<double>& a, const std::vector<double>& b) {
        return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
    };
    const auto a = _zscore(y1g), b = _zscore(y2g);
    const double corr = dot(a, b) / (std::sqrt(dot(a, a)) * std::sqrt(dot(b, b)));
    auto diff = [](const std::vector<double>& v) {
        std::vector<double> d;
        for (std::size_t i = 1; i < v.size(); ++i) d.push_back(v[i] - v[i - 1]);
        return d;
    };
    const auto da = _zscore(diff(a)), db = _zscore(diff(b));
    const double den = std::sqrt(dot(da, da)) * std::sqrt(dot(db, db));
    const double corr_d = den == 0 ? 0.0 : dot(da, db) / den;
    return {0.7 * corr + 0.3 * lam * corr_d, corr, corr_d};
}

// Curve 2 is moved by dx and its extent is read from its front and back, so both curves are
// expected sorted. Disjoint curves give the last L of the left curve and the first L of the right
// one; overlapping ones share the last L of the overlap. An empty window gives nullopt. Example:
// x1 over 0..10, x2 over 0..5, dx 10, L 2 give windows [8, 10] and [10, 12].
std::optional<EdgeWindows> _edge_windows(std::span<const double> x1, std::span<const double> y1,
                                         std::span<const double> x2, std::span<const double> y2, double dx, double L) {
    check_lengths(x1, y1);
    check_lengths(x2, y2);
    if (x1.empty() || x2.empty()) return std::nullopt;
    const double a1 = x1.front(), b1 = x1.back();
    const double a2 = x2.front() + dx, b2 = x2.back() + dx;
    double w1lo, w1hi, w2lo, w2hi;
    if (b1 <= a2) {
        w1lo = std::max(a1, b1 - L), w1hi = b1;
        w2lo = a2, w2hi = std::min(b2, a2 + L);
    } else if (b2 <= a1) {
        w1lo = a1, w1hi = std::min(b1, a1 + L);
        w2lo = std::max(a2, b2 - L), w2hi = b2;
    } else {
        const double lo = std::max(a1, a2), hi = std::min(b1, b2);
        w1lo = w2lo = std::max(lo, hi - L);
        w1hi = w2hi = hi;
    }
    if (!(w1hi - w1lo > 0) || !(w2hi - w2lo > 0)) return std::nullopt;
    const std::vector<double> c1x(x1.begin(), x1.end()), c1y(y1.begin(), y1.end());
    const std::vector<double> c2x(x2.begin(), x2.end()), c2y(y2.begin(), y2.end());
    EdgeWindows w;
    // Both windows are sampled at the same 600 fractions so the series pair up point by point;
    // curve 2 is read at its own abscissae by taking dx back off.
    w.t = linspace(0.0, 1.0, 600);
    w.y1g.reserve(600);
    w.y2g.reserve(600);
    for (double t : w.t) {
        w.y1g.push_back(interp_held(c1x, c1y, w1lo + t * (w1hi - w1lo)));
        w.y2g.push_back(interp_held(c2x, c2y, (w2lo + t * (w2hi - w2lo)) - dx));
    }
    return w;
}

std::pair<double, ShiftContinuation> find_best_shift_continuation(
    std::span<const double> x1, std::span<const double> y1, std::span<const double> x2, std::span<const double> y2,
    std::string_view side, double window_ratio, double pad_ratio, int n_coarse, int n_fine) {
    // L is window_ratio times the shorter span, at least 1e-6.
    const Curve c1 = sorted_curve(x1, y1), c2 = sorted_curve(x2, y2);
    if (c1.x.empty() || c2.x.empty()) throw std::invalid_argument("the curve is empty");
    const double span1 = c1.x.back() - c1.x.front(), span2 = c2.x.back() - c2.x.front();
    const double L = std::max(window_ratio * std::min(span1, span2), 1e-6);
    auto median = [](const std::vector<double>& v) {
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    std::string_view s = side;
    // With "auto", curve 2 goes to the right when its median abscissa is not below curve 1's; any
    // side other than "right" is handled as "left".
    if (s == "auto") s = median(c2.x) >= median(c1.x) ? "right" : "left";
    // The estimate makes the curves abut: "right" puts curve 2's start on curve 1's end. Example:
    // curve 1 over 0..10, curve 2 over 0..4 give dx_est 10; pad_ratio 0.1 gives pad 1.4 and range
    // [8.6, 11.4].
    const double dx_est = s == "right" ? c1.x.back() - c2.x.front() : c1.x.front() - c2.x.back();
    const double pad = pad_ratio * (span1 + span2);
    const double dx_min = pad > 0 ? dx_est - pad : dx_est - 1, dx_max = pad > 0 ? dx_est + pad : dx_est + 1;

    ShiftContinuation rec;
    rec.score = -kInf;
    rec.corr = rec.corr_d = kNaN;
    rec.dx_est = dx_est;
    rec.window_length = L;
    rec.search_range = {dx_min, dx_max};
    double best = dx_est;
    // Offsets without a window are skipped; a NaN score never compares greater, so it never wins.
    // If nothing scores, best stays dx_est with score -inf and NaN correlations.
    auto search = [&](const std::vector<double>& offsets) {
        for (double dx : offsets) {
            const auto w = _edge_windows(c1.x, c1.y, c2.x, c2.y, dx, L);
            if (!w) continue;
            const PairScore p = _score_pair(w->y1g, w->y2g);
            if (p.score > rec.score) {
                rec.score = p.score;
                rec.corr = p.corr;
                rec.corr_d = p.corr_d;
                best = dx;
            }
        }
    };
    search(linspace(dx_min, dx_max, static_cast<std::size_t>(std::max(n_coarse, 0))));
    // The fine pass covers a quarter of the coarse range on each side of the coarse winner (0.7 in
    // the example) and, since rec is not reset, replaces it only with a strictly higher score.
    const double half = std::max(0.25 * (dx_max - dx_min), 1e-6);
    search(linspace(best - half, best + half, static_cast<std::size_t>(std::max(n_fine, 0))));
    return {best, rec};
}

// ---- Steffen's monotone cubic -------------------------------------------------------------

std::vector<double> steffen_evenly(std::span<const double> x, std::span<const double> y, int count,
                                   std::vector<double>* at) {
    // Needs at least two finite points with strictly rising abscissae; at is cleared before the
    // count is checked.
    check_lengths(x, y);
    const std::size_t n = x.size();
    if (n < 2) throw std::invalid_argument("a curve through the points needs two of them, not " + std::to_string(n));
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            throw std::invalid_argument("the point " + repr(x[i]) + ", " + repr(y[i]) + " is not finite");
        if (i > 0 && !(x[i] > x[i - 1])) throw std::invalid_argument("the abscissae of the curve must rise strictly");
    }
    std::vector<double> out;
    if (at) at->clear();
    if (count <= 0) return out;
    const double lo = x.front(), hi = x.back();
    std::unique_ptr<gsl_spline, decltype(&gsl_spline_free)> spline(nullptr, gsl_spline_free);
    std::unique_ptr<gsl_interp_accel, decltype(&gsl_interp_accel_free)> acc(nullptr, gsl_interp_accel_free);
    // With two points the result is the straight line between them.
    if (n >= 3) {  // the method needs three points; two give the line
        // Switching GSL's error handler off, which affects the whole program, makes failures come
        // back as return codes here instead of aborting.
        gsl_set_error_handler_off();
        spline.reset(gsl_spline_alloc(gsl_interp_steffen, n));
        acc.reset(gsl_interp_accel_alloc());
        if (!spline || !acc || gsl_spline_init(spline.get(), x.data(), y.data(), n) != GSL_SUCCESS)
            throw std::runtime_error("the monotone cubic through these points cannot be made");
    }
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // count points from lo to hi, the last exactly hi and a single one at lo. Example: count 5
        // over 0..8 gives 0, 2, 4, 6, 8.
        const double t = count == 1 ? lo : (i == count - 1 ? hi : lo + (hi - lo) * i / (count - 1));
        if (at) at->push_back(t);
        if (spline) {
            double v = 0;
            if (gsl_spline_eval_e(spline.get(), t, acc.get(), &v) != GSL_SUCCESS)
                throw std::domain_error("the monotone cubic cannot be evaluated at " + repr(t));
            out.push_back(v);
        } else {
            out.push_back(y[0] + (y[1] - y[0]) * (t - lo) / (hi - lo));
        }
    }
    return out;
}

// ---- Interpolating B-spline ------------------------------------------------------------

struct InterpolatingBSpline::Workspace {
    // The GSL B-spline workspace and a vector of the k + 1 basis values nonzero at a point, freed
    // by the destructor and reused by every evaluation.
    gsl_bspline_workspace* w = nullptr;
    gsl_vector* basis = nullptr;
    ~Workspace() {
        if (basis) gsl_vector_free(basis);
        if (w) gsl_bspline_free(w);
    }
};

InterpolatingBSpline::InterpolatingBSpline(std::span<const double> x, std::span<const double> y, int degree)
    : degree_(degree), ws_(std::make_unique<Workspace>()) {
    check_lengths(x, y);
    check_finite_x(x);
    // Degree must be odd and positive, so that the interior knots can sit symmetrically on data
    // abscissae.
    if (degree < 1 || degree % 2 == 0)
        throw std::invalid_argument("a not-a-knot B-spline needs an odd degree, not " + std::to_string(degree));
    const std::size_t n = x.size(), k = static_cast<std::size_t>(degree);
    if (n < k + 1)
        throw std::invalid_argument("a B-spline of degree " + std::to_string(degree) + " needs at least " +
                                    std::to_string(k + 1) + " points, not " + std::to_string(n));
    for (std::size_t i = 1; i < n; ++i)
        if (!(x[i] > x[i - 1])) throw std::invalid_argument("the abscissae of a B-spline must rise strictly");
    for (double v : y)
        if (!std::isfinite(v)) throw std::invalid_argument("B-spline value " + repr(v) + " is not a finite number");
    gsl_set_error_handler_off();
    lo_ = x.front();
    hi_ = x.back();

    // Breakpoints: the ends and the data abscissae the not-a-knot rule keeps as interior knots.
    const std::size_t m = (k - 1) / 2;
    std::vector<double> breaks{x.front()};
    for (std::size_t i = m + 1; i + m + 2 <= n; ++i) breaks.push_back(x[i]);
    breaks.push_back(x.back());
    ws_->w = gsl_bspline_alloc(k + 1, breaks.size());
    ws_->basis = gsl_vector_alloc(k + 1);
    if (!ws_->w || !ws_->basis) throw std::bad_alloc();
    gsl_vector_const_view bv = gsl_vector_const_view_array(breaks.data(), breaks.size());
    if (gsl_bspline_knots(&bv.vector, ws_->w) != GSL_SUCCESS) throw std::runtime_error("B-spline knots refused");
    // The knot vector GSL built, copied so it is available without the workspace.
    knots_.assign(ws_->w->knots->data, ws_->w->knots->data + ws_->w->knots->size);

    // Collocation matrix, banded (each row holds k + 1 neighbouring basis functions around its
    // diagonal), factorised with partial pivoting.
    const std::size_t lb = k, ub = k;
    std::unique_ptr<gsl_matrix, decltype(&gsl_matrix_free)> band(gsl_matrix_calloc(n, 2 * lb + ub + 1),
                                                                   gsl_matrix_free);
    std::unique_ptr<gsl_vector_uint, decltype(&gsl_vector_uint_free)> piv(gsl_vector_uint_alloc(n),
                                                                          gsl_vector_uint_free);
    if (!band || !piv) throw std::bad_alloc();
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t first = 0, last = 0;
        if (gsl_bspline_eval_nonzero(x[i], ws_->basis, &first, &last, ws_->w) != GSL_SUCCESS)
            throw std::runtime_error("B-spline basis cannot be evaluated at " + repr(x[i]));
        for (std::size_t j = first; j <= last; ++j) {
            const double v = gsl_vector_get(ws_->basis, j - first);
            // Zero basis values are skipped so they cannot trip the band check below.
            if (v == 0.0) continue;
            if (j + lb < i || j > i + ub) throw std::runtime_error("B-spline collocation outside its band");
            // Element (row i, column j) of the collocation matrix is stored at band row j, column
            // lb + ub + i − j.
            gsl_matrix_set(band.get(), j, lb + ub + i - j, v);
        }
    }
    // The solve overwrites this vector in place, turning the values into coefficients.
    coefficients_.assign(y.begin(), y.end());
    gsl_vector_view c = gsl_vector_view_array(coefficients_.data(), n);
    if (gsl_linalg_LU_band_decomp(n, lb, ub, band.get(), piv.get()) != GSL_SUCCESS ||
        gsl_linalg_LU_band_svx(lb, ub, band.get(), piv.get(), &c.vector) != GSL_SUCCESS)
        throw std::runtime_error("the B-spline through these points cannot be solved");
    for (double v : coefficients_)
        if (!std::isfinite(v)) throw std::runtime_error("the B-spline through these points is singular");
}

// Defined here, where Workspace is complete, because std::unique_ptr to an incomplete type cannot
// be destroyed or move-assigned in the header.
InterpolatingBSpline::~InterpolatingBSpline() = default;
InterpolatingBSpline::InterpolatingBSpline(InterpolatingBSpline&&) noexcept = default;
InterpolatingBSpline& InterpolatingBSpline::operator=(InterpolatingBSpline&&) noexcept = default;

double InterpolatingBSpline::operator()(double x) const {
    // Written as a negated range test so NaN is rejected too; there is no extrapolation.
    if (!(x >= lo_ && x <= hi_)) throw std::domain_error("B-spline evaluated outside its points at " + repr(x));
    std::size_t first = 0, last = 0;
    if (gsl_bspline_eval_nonzero(x, ws_->basis, &first, &last, ws_->w) != GSL_SUCCESS)
        throw std::domain_error("B-spline cannot be evaluated at " + repr(x));
    double sum = 0;
    // Only the k + 1 basis functions nonzero at x contribute, indexed from first into the
    // coefficients.
    for (std::size_t j = first; j <= last; ++j) sum += gsl_vector_get(ws_->basis, j - first) * coefficients_[j];
    return sum;
}

// Same point rule as steffen_evenly, but at is left untouched when count is not positive.
std::vector<double> InterpolatingBSpline::evenly(int count, std::vector<double>* at) const {
    std::vector<double> out;
    if (count <= 0) return out;
    out.reserve(static_cast<std::size_t>(count));
    if (at) at->clear();
    for (int i = 0; i < count; ++i) {
        const double t = count == 1 ? lo_ : (i == count - 1 ? hi_ : lo_ + (hi_ - lo_) * i / (count - 1));
        if (at) at->push_back(t);
        out.push_back((*this)(t));
    }
    return out;
}

}  // namespace q58::foundations
