/*
 * Pure numeric helpers behind the charts, each computed from its arguments alone with no shared
 * state: a wavelength's display colour, a CCT polynomial in chromaticity, a piecewise
 * linear-then-logarithmic axis mapping with its inverse, the angle labels and pixel crop of a
 * square polar frame, round tick values, and a closed spline through a polygon built with GSL. The
 * vector overloads of forward and inverse apply the scalar forms element by element, and
 * polar_frame_labels filters its angles through angle_is_labelled.
 */
#include "foundations/numerics/chart_math.hpp"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_spline.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace q58::foundations {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

std::array<double, 3> nm_to_RGB(double w) {
    // f dims the ends of the visible range: it ramps from 0.3 at 780 nm up to 1 at 700 nm, and
    // from 0.3 at 380 nm up to 1 at 420 nm; elsewhere it stays 1.
    double f = 1.0;
    if (w >= 700 && w <= 780)
        f = 0.3 + 0.7 * (780 - w) / 80;
    else if (w >= 420 && w < 700)
        f = 1.0;
    else if (w >= 380 && w < 420)
        f = 0.3 + 0.7 * (w - 380) / 40;

    double r = 0, g = 0, b = 0;
    // From 380 nm red falls to 0 at 440 with blue at 1; green rises to 1 at 490; blue falls to 0
    // at 510; red rises to 1 at 580; green falls to 0 at 645; red then falls to 0 at 780. Beyond
    // 780 all three stay 0. For 550 nm this gives r = 40/70 ≈ 0.571, g = 1, b = 0.
    if (w < 380) {
    } else if (w < 440) {
        r = (440 - w) / 60;
        b = 1;
    } else if (w < 490) {
        g = (w - 440) / 50;
        b = 1;
    } else if (w < 510) {
        g = 1;
        b = (510 - w) / 20;
    } else if (w < 580) {
        r = (w - 510) / 70;
        g = 1;
    } else if (w < 645) {
        r = 1;
        g = (645 - w) / 65;
    } else if (w <= 780) {
        r = 1 - (w - 645) / 135;
    }
    // NaN falls through every comparison: black.
    auto channel = [f](double c) { return std::pow(c * f, 0.99); };
    // Each channel is scaled by f and raised to the power 0.99, so 550 nm gives r = 0.571^0.99 ≈
    // 0.574.
    return {channel(r), channel(g), channel(b)};
}

double calc_CCT_from_xy(double x, double y) {
    // The denominator of n is zero at exactly y = 0.1858; this comparison returns NaN there
    // instead of dividing by zero.
    if (y == 0.1858) return std::numeric_limits<double>::quiet_NaN();
    const double n = (x - 0.332) / (y - 0.1858);
    // Cubic in n = (x − 0.332)/(y − 0.1858). Example x = 0.3127, y = 0.3290: n ≈ −0.1348, and the
    // terms 1.07 + 65.41 + 924.71 + 5524.31 give about 6516 K.
    return -437 * n * n * n + 3601 * n * n - 6861 * n + 5524.31;
}

double forward(double y, double M) {
    // t is the end of the linear stretch on the input side and s its image on the axis; k sets how
    // strongly the log part compresses. With M = 1000, t = 5 and s = 2, so y ≤ 5 maps to 0.4·y.
    const double t = 0.005 * M, s = 0.002 * M, k = 500;
    if (y <= t) return (s / t) * y;
    // u runs 0..1 over [t, M], so the log term gives s at y = t and exactly M at y = M, keeping
    // the two pieces continuous.
    const double u = (y - t) / (M - t);
    return s + (M - s) * std::log(1 + k * u) / std::log(1 + k);
}

double inverse(double yt, double M) {
    const double t = 0.005 * M, s = 0.002 * M, k = 500;
    // The switch point is s on the axis side, and below it the slope t/s = 2.5 undoes forward's
    // 0.4.
    if (yt <= s) return (t / s) * yt;
    const double sigma = (yt - s) / (M - s);
    // Solves forward's log branch for u: exp(sigma·ln(1 + k)) − 1 = k·u, so yt = M returns M and
    // yt = s returns t.
    return t + (M - t) * (std::exp(sigma * std::log(1 + k)) - 1) / k;
}

std::vector<double> forward(const std::vector<double>& y, double M) {
    std::vector<double> out(y.size());
    std::transform(y.begin(), y.end(), out.begin(), [M](double v) { return forward(v, M); });
    return out;
}

std::vector<double> inverse(const std::vector<double>& yt, double M) {
    std::vector<double> out(yt.size());
    std::transform(yt.begin(), yt.end(), out.begin(), [M](double v) { return inverse(v, M); });
    return out;
}

bool angle_is_labelled(int angle_deg) {
    switch (angle_deg) {
        case 135:
        case 150:
        case 165:
        case 195:
        case 210:
        case 225:
            return false;
        default:
            // Only angles in 0..359 that are at most 120 or at least 180 pass; the explicit cases
            // further drop 195, 210 and 225. So 180 and 240 carry labels, while 130 and 135 do
            // not.
            return angle_deg >= 0 && angle_deg < 360 && (angle_deg <= 120 || angle_deg >= 180);
    }
}

std::vector<AngleLabel> polar_frame_labels(double a, int step_deg, double y_centre) {
    std::vector<AngleLabel> labels;
    if (step_deg <= 0) return labels;
    // m is the label margin; each label is pushed 0.15·m = 0.0225·a past the side it meets.
    const double m = 0.15 * a;
    const double cx = 0.5 * a, cy = y_centre * a;
    // eps scales with a so the boundary tests tolerate rounding for large frames.
    const double eps = 1e-12 * std::max(1.0, a);
    for (int theta = 0; theta < 360; theta += step_deg) {
        if (!angle_is_labelled(theta)) continue;
        // Subtracting 90° makes 0° the direction (0, −1): for θ = 0 the ray from y = 0.75·a meets
        // the bottom side at t = 0.75·a, and the label lands at y = −0.0225·a.
        const double rad = (theta - 90) * kPi / 180;
        const double dx = std::cos(rad), dy = std::sin(rad);
        double best_t = std::numeric_limits<double>::infinity();
        FrameSide best_side = FrameSide::bottom;
        auto consider = [&](double t, double px, double py, FrameSide side) {
            // Keeps the nearest forward hit (t > eps) whose meeting point lies on the closed
            // square, so the side the ray leaves through wins.
            if (!(t > eps) || t >= best_t) return;
            if (px < -eps || px > a + eps || py < -eps || py > a + eps) return;
            best_t = t;
            best_side = side;
        };
        // A side parallel to the ray is skipped; cos(−90°) is about 6e-17, so at 0° and 180° only
        // bottom and top are tried.
        if (std::abs(dx) > 1e-15) {
            const double tl = (0 - cx) / dx;
            consider(tl, 0, cy + tl * dy, FrameSide::left);
            const double tr = (a - cx) / dx;
            consider(tr, a, cy + tr * dy, FrameSide::right);
        }
        if (std::abs(dy) > 1e-15) {
            const double tb = (0 - cy) / dy;
            consider(tb, cx + tb * dx, 0, FrameSide::bottom);
            const double tt = (a - cy) / dy;
            consider(tt, cx + tt * dx, a, FrameSide::top);
        }
        if (!std::isfinite(best_t)) continue;  // centre outside the square
        AngleLabel label;
        label.angle_deg = theta;
        label.side = best_side;
        const double t = best_t + 0.15 * m;
        label.x = cx + t * dx;
        label.y = cy + t * dy;
        label.text = std::to_string(theta) + "\u00B0";
        labels.push_back(label);
    }
    return labels;
}

PixelWindow polar_cut_window(int width, int height, double y_centre) {
    // m trims 2.5 % of the width from every side, top and bottom included. Example: 1000 × 800
    // gives m = 25, w = 950, h = 750 and a = 93.
    const int m = static_cast<int>(0.025 * width);
    const int w = std::max(0, width - 2 * m), h = std::max(0, height - 2 * m);
    const int a = static_cast<int>(0.25 * h / 2);
    // Only an exact 0.75 shifts the square; any other y_centre centres it vertically. With the
    // example above and 0.75: top = 282, bottom = 654, left = 289, right = 661, so the window is
    // {314, 307, 372, 372}.
    const bool low = y_centre == 0.75;
    int top = static_cast<int>(std::floor(h / 2.0 - (low ? a : 2 * a)));
    int bottom = static_cast<int>(std::floor(h / 2.0 + (low ? 3 * a : 2 * a)));
    int left = static_cast<int>(std::floor(w / 2.0 - 2 * a));
    int right = static_cast<int>(std::floor(w / 2.0 + 2 * a));
    // The clamps keep bottom ≥ top and right ≥ left, so the width and height are never negative,
    // even when the square is larger than the picture.
    top = std::clamp(top, 0, h);
    bottom = std::clamp(bottom, top, h);
    left = std::clamp(left, 0, w);
    right = std::clamp(right, left, w);
    return {m + left, m + top, right - left, bottom - top};
}

std::array<double, 2> polar_point(double angle_deg, double r) {
    // Same angle convention as polar_frame_labels: 0° gives (0, −r) and 90° gives (r, 0).
    const double rad = (angle_deg - 90) * kPi / 180;
    return {r * std::cos(rad), r * std::sin(rad)};
}

std::vector<double> nice_ticks(double lo, double hi, int max_count) {
    std::vector<double> ticks;
    // Non-finite bounds or a count below 1 give no ticks; equal bounds give that one value.
    if (!std::isfinite(lo) || !std::isfinite(hi) || max_count < 1) return ticks;
    if (hi < lo) std::swap(lo, hi);
    if (hi == lo) return {lo};
    const double raw = (hi - lo) / max_count;
    // mag is the power of ten at or below the raw step, and the first factor among 1, 2, 2.5, 5
    // and 10 that reaches raw is chosen. Example 0..7 with 6: raw ≈ 1.17, mag = 1, step = 2, ticks
    // 0, 2, 4, 6.
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag * 10;
    for (double f : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (f * mag >= raw) {
            step = f * mag;
            break;
        }
    }
    // The 1e-9·step slack keeps values that sit on a bound from being lost through rounding at
    // either end. Values within that slack of zero are written as 0 rather than a tiny signed
    // residue.
    const double first = std::ceil(lo / step - 1e-9) * step;
    for (double v = first; v <= hi + step * 1e-9; v += step) ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

void periodic_spline_contour(const std::vector<double>& x, const std::vector<double>& y, int samples,
                             std::vector<double>& out_x, std::vector<double>& out_y) {
    out_x.clear();
    out_y.clear();
    const std::size_t n = std::min(x.size(), y.size());
    // Closed polygon without repeated neighbours: the chord parameter must rise strictly.
    std::vector<double> px, py, s;
    // Walks the points once, plus one wrap to the first point so the polygon closes. A point at
    // zero distance from the previous kept point is dropped, which keeps s strictly increasing, as
    // GSL requires for its knots.
    for (std::size_t i = 0; i <= n && n > 0; ++i) {
        const double xi = x[i % n], yi = y[i % n];
        if (!px.empty()) {
            const double d = std::hypot(xi - px.back(), yi - py.back());
            if (d == 0) continue;
            s.push_back(s.back() + d);
        } else {
            s.push_back(0);
        }
        px.push_back(xi);
        py.push_back(yi);
    }
    // px counts the closing point, so fewer than four entries means fewer than three distinct
    // corners.
    if (px.size() < 4 || samples < 2) {  // fewer than three distinct points
        out_x = px;
        out_y = py;
        return;
    }
    // With GSL's error handler off, failures come back as the return codes tested below instead of
    // aborting the program.
    gsl_set_error_handler_off();
    using SplinePtr = std::unique_ptr<gsl_spline, decltype(&gsl_spline_free)>;
    using AccelPtr = std::unique_ptr<gsl_interp_accel, decltype(&gsl_interp_accel_free)>;
    const std::size_t m = px.size();
    SplinePtr sx(gsl_spline_alloc(gsl_interp_cspline_periodic, m), gsl_spline_free);
    SplinePtr sy(gsl_spline_alloc(gsl_interp_cspline_periodic, m), gsl_spline_free);
    AccelPtr acc(gsl_interp_accel_alloc(), gsl_interp_accel_free);
    // Periodic cubic splines need the first and last ordinates equal, and these assignments make
    // them equal exactly.
    py.back() = py.front();
    px.back() = px.front();
    if (!sx || !sy || !acc || gsl_spline_init(sx.get(), s.data(), px.data(), m) != GSL_SUCCESS ||
        gsl_spline_init(sy.get(), s.data(), py.data(), m) != GSL_SUCCESS) {
        out_x = px;
        out_y = py;
        return;
    }
    const double total = s.back();
    out_x.reserve(samples);
    out_y.reserve(samples);
    for (int i = 0; i < samples; ++i) {
        // The last parameter is total itself, so rounding in total·i/(samples − 1) cannot land
        // outside the knot range.
        const double t = i == samples - 1 ? total : total * i / (samples - 1);
        out_x.push_back(gsl_spline_eval(sx.get(), t, acc.get()));
        out_y.push_back(gsl_spline_eval(sy.get(), t, acc.get()));
    }
}

}  // namespace q58::foundations
