/*
 * Pure functions with no shared state, turning a loaded distribution's rows and angles into what
 * the views draw. The polar and Cartesian curves go from joined_profile, which puts a plane and
 * its opposite side by side, to smooth_joined_halves, which sorts and smooths each half apart
 * through distinct_sorted and smooth_profile. smooth_profile tries a spline, tests it with
 * keeps_to_points and falls back to a monotone curve. first_peak, polar_placement and
 * fitted_radial_limit then size the polar frame around those curves. The remaining functions give
 * the maximum texts, the 50 % and 10 % marks, the wireframe indices, the 3-D box proportions and
 * the table columns, each on its own.
 */
#include "visualiser/view_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "foundations/formats/number_text.hpp"
#include "foundations/numerics/chart_math.hpp"
#include "foundations/numerics/curves.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

namespace {

// Exact floating equality, first match: c + 180 finds a plane only if the table stores that sum
// bit for bit; for c = 180 the table must hold 360.
std::optional<std::size_t> plane_index(std::span<const double> c_angles, double c) {
    for (std::size_t i = 0; i < c_angles.size(); ++i)
        if (c_angles[i] == c) return i;
    return std::nullopt;
}

// Position of the value nearest `target`, the first on ties.
std::size_t nearest_position(std::span<const double> row, double target) {
    // Strict < keeps the earliest on ties; an empty row gives 0, so callers check the size first.
    std::size_t best = 0;
    for (std::size_t i = 1; i < row.size(); ++i)
        if (std::fabs(row[i] - target) < std::fabs(row[best] - target)) best = i;
    return best;
}

// max_element returns the first of equal maxima; an empty row yields 0.
std::size_t first_largest(std::span<const double> row) {
    return static_cast<std::size_t>(std::max_element(row.begin(), row.end()) - row.begin());
}

}  // namespace

std::optional<Profile> joined_profile(std::span<const double> c_angles, double c, const Rows& rows,
                                      std::span<const double> gamma, ProfileForm form) {
    const auto own = plane_index(c_angles, c);
    const auto opposite = plane_index(c_angles, c + 180.0);
    if (!own || !opposite || *own >= rows.size() || *opposite >= rows.size()) return std::nullopt;
    const auto& row = rows[*own];
    const auto& back = rows[*opposite];
    const std::size_t n = gamma.size();
    if (row.size() < n || back.size() < n) return std::nullopt;
    Profile p;
    p.angles.reserve(2 * n);
    p.values.reserve(2 * n);
    // Counts down so the opposite half runs outward-in. For γ {0, 45, 90} the angles come out as
    // −90, −45, −0, 0, 45, 90, and −0 marks the opposite plane's γ0 for general_polar_texts.
    for (std::size_t i = n; i-- > 0;) {
        p.angles.push_back(form == ProfileForm::upper_half ? 360.0 - gamma[i] : -gamma[i]);
        p.values.push_back(back[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        p.angles.push_back(gamma[i]);
        p.values.push_back(row[i]);
    }
    return p;
}

// Sorts indices, not pairs, so values follow their angles. The stable sort keeps profile order
// among equal angles, and −0 == 0 holds, so the opposite plane's γ0 wins. Entries past the shorter
// vector are ignored.
Profile distinct_sorted(const Profile& profile) {
    const std::size_t n = std::min(profile.angles.size(), profile.values.size());
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return profile.angles[a] < profile.angles[b]; });
    Profile out;
    for (std::size_t i : order) {
        if (!out.angles.empty() && out.angles.back() == profile.angles[i]) continue;
        out.angles.push_back(profile.angles[i]);
        out.values.push_back(profile.values[i]);
    }
    return out;
}

Profile smooth_profile(const Profile& profile, int degree, int count) {
    const Profile points = distinct_sorted(profile);
    // A degree-5 spline needs 6 distinct angles; a repeated γ0 counts once.
    if (points.angles.size() < static_cast<std::size_t>(degree) + 1)
        throw SmoothingError("smoothing of degree " + std::to_string(degree) + " needs " +
                             std::to_string(degree + 1) + " distinct angles, the profile has " +
                             std::to_string(points.angles.size()));
    const fnd::InterpolatingBSpline spline(points.angles, points.values, degree);
    Profile out;
    out.values = spline.evenly(count, &out.angles);
    // Both start at 0, so lowest drops below 0 only when some value is negative, and the clamp
    // further down runs only for all-nonnegative data. With a peak of 1000 cd the tolerance is 1
    // cd.
    double peak = 0.0, lowest = 0.0;
    for (double v : points.values) {
        peak = std::max(peak, std::fabs(v));
        lowest = std::min(lowest, v);
    }
    // With only two points no test is made.
    if (points.angles.size() >= 3 && !keeps_to_points(points, out, kOvershootTolerance * peak))
        out.values = fnd::steffen_evenly(points.angles, points.values, count, &out.angles);
    // A negative intensity would be drawn on the opposite side of the polar chart.
    if (lowest >= 0.0)
        for (double& v : out.values) v = std::max(v, 0.0);
    return out;
}

// Fewer than two points, or fewer values than angles, passes without a check. Curve angles outside
// the points' range are skipped.
bool keeps_to_points(const Profile& points, const Profile& curve, double tolerance) {
    const auto& a = points.angles;
    const auto& v = points.values;
    if (a.size() < 2 || v.size() < a.size()) return true;
    for (std::size_t i = 0; i < curve.angles.size() && i < curve.values.size(); ++i) {
        const double t = curve.angles[i];
        if (t < a.front() || t > a.back()) continue;
        // The interval [a[k], a[k + 1]] holding t.
        const std::size_t k =
            std::min<std::size_t>(static_cast<std::size_t>(std::upper_bound(a.begin(), a.end(), t) - a.begin()),
                                  a.size() - 1) -
            1;
        // upper_bound gives the first point above t, clamped so t equal to the last angle uses the
        // last interval. For points {0, 10, 20}: t = 10 gives k = 1, t = 20 also gives k = 1, t =
        // 0 gives k = 0. Since t is at least the first angle, k never wraps.
        const double lo = std::min(v[k], v[k + 1]) - tolerance, hi = std::max(v[k], v[k + 1]) + tolerance;
        // Written negated so a NaN value also fails.
        if (!(curve.values[i] >= lo && curve.values[i] <= hi)) return false;
    }
    return true;
}

Profile smooth_joined_halves(const Profile& joined, int degree, int count) {
    const std::size_t n = std::min(joined.angles.size(), joined.values.size());
    // Relies on joined_profile's equal halves. For six entries −90, −45, −0, 0, 45, 90, the back
    // half is the first three and the own half the last three.
    const std::size_t half = n / 2;
    auto part = [&](std::size_t from, std::size_t to) {
        Profile p;
        p.angles.assign(joined.angles.begin() + std::ptrdiff_t(from), joined.angles.begin() + std::ptrdiff_t(to));
        p.values.assign(joined.values.begin() + std::ptrdiff_t(from), joined.values.begin() + std::ptrdiff_t(to));
        return distinct_sorted(p);
    };
    const Profile whole = distinct_sorted(joined);
    if (whole.angles.size() < static_cast<std::size_t>(degree) + 1)
        throw SmoothingError("smoothing of degree " + std::to_string(degree) + " needs " +
                             std::to_string(degree + 1) + " distinct angles, the profile has " +
                             std::to_string(whole.angles.size()));
    const Profile back = part(0, half), own = part(half, n);
    // A half with few angles is smoothed at the degree its points allow (two give a line).
    // The spline's degree is odd.
    const auto degree_of = [&](const Profile& p) {
        // Clamped to 1 up to points − 1, then lowered to odd. Degree 5 with 4 points gives 3; with
        // 3 points, 2 becomes 1. A single point gives 1, which smooth_profile then rejects.
        const int d = std::max(1, std::min(degree, int(p.angles.size()) - 1));
        return d % 2 == 0 ? d - 1 : d;
    };
    const auto span = [](const Profile& p) { return p.angles.empty() ? 0.0 : p.angles.back() - p.angles.front(); };
    const double total = span(back) + span(own);
    // Points are shared by angular span: 300 points with spans 90 and 90 give 150 each. With no
    // span at all the split is half and half. The back half is held between 2 and count − 2.
    const int back_count =
        std::clamp(total > 0 ? int(std::lround(count * span(back) / total)) : count / 2, 2, std::max(2, count - 2));
    Profile out = smooth_profile(back, degree_of(back), back_count);
    // The own half gets what remains, at least 2, so the total is count whenever count ≥ 4.
    const Profile tail = smooth_profile(own, degree_of(own), std::max(2, count - back_count));
    out.angles.insert(out.angles.end(), tail.angles.begin(), tail.angles.end());
    out.values.insert(out.values.end(), tail.values.begin(), tail.values.end());
    return out;
}

// An empty curve gives {0, 0}; an angle list shorter than the values gives angle 0.
CurvePeak first_peak(const Profile& curve) {
    if (curve.values.empty()) return {};
    const std::size_t i = first_largest(curve.values);
    return {curve.values[i], i < curve.angles.size() ? curve.angles[i] : 0.0};
}

PolarPlacement polar_placement(double peak_angle, double largest_angle, double peak) {
    // fabs treats −60 like 60. A peak at 60° gives a centred picture with a limit of 2.2 × peak. A
    // peak at 20° on a curve ending at 90° sits low with 1.5 × peak.
    if (std::fabs(peak_angle) > 45.0 || largest_angle >= 180.0) return {2.2 * peak, kCentred};
    return {1.5 * peak, kLow};
}

double fitted_radial_limit(const PolarPlacement& placement, const std::vector<Profile>& curves) {
    constexpr double kSpare = 1.08;
    const bool low = placement.y_srodek == kLow;
    const double across = 0.5, down = low ? 0.75 : 0.5, up = low ? 0.25 : 0.5;
    // Starts from the placement's own limit, so the result is never smaller.
    double limit = placement.radial_limit;
    for (const Profile& curve : curves)
        for (std::size_t i = 0; i < curve.angles.size() && i < curve.values.size(); ++i) {
            if (!std::isfinite(curve.values[i]) || !std::isfinite(curve.angles[i])) continue;
            const auto p = fnd::polar_point(curve.angles[i], curve.values[i]);
            // Each coordinate is divided by the room on its side and given 8 % spare. Centred, a
            // point 100 across needs 1.08 × 100 / 0.5 = 216; low, a point 100 below needs 1.08 ×
            // 100 / 0.75 = 144.
            limit = std::max({limit, kSpare * std::fabs(p[0]) / across,
                              kSpare * (p[1] < 0 ? -p[1] / down : p[1] / up)});
        }
    return limit;
}

std::optional<TableMaximum> table_maximum(const Rows& rows, std::span<const double> gamma) {
    std::optional<TableMaximum> best;
    for (std::size_t c = 0; c < rows.size(); ++c)
        for (std::size_t g = 0; g < rows[c].size() && g < gamma.size(); ++g)
            if (!best || rows[c][g] > best->value) best = TableMaximum{rows[c][g], c, gamma[g]};
    return best;
}

std::array<std::string, 3> polar_texts(double strumien, const LoadedDistribution& d) {
    std::array<std::string, 3> texts{"Flux: " + fnd::repr(strumien) + " lm", "", ""};
    const auto max = table_maximum(d.tablica_swiatlosci_unchnge, d.tablica_katow_y_unchnge);
    // Without a maximum only the flux text is filled.
    if (!max) return texts;
    texts[1] = "Maximum I: " + fnd::rounded_text(max->value, 1) + " cd";
    texts[2] = "Position: C=" + d.c_label(max->c_index).substr(1) + "\u00B0 y=" + fnd::rounded_text(max->gamma, 2) +
               "\u00B0";
    return texts;
}

std::array<std::string, 2> general_polar_texts(const Profile& profile, double c, bool whole_c) {
    // Every value of the two planes counts, the γ 0 of each included: where a measured file's
    // planes differ at γ 0 the curve keeps one of them, but the larger is the file's maximum.
    const std::size_t n = std::min(profile.angles.size(), profile.values.size());
    if (n == 0) return {};
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return profile.angles[a] < profile.angles[b]; });
    std::optional<std::size_t> best;
    // Non-finite values are skipped. Strict > over angle-sorted indices keeps the largest value at
    // the smallest angle on ties.
    for (std::size_t i : order)
        if (std::isfinite(profile.values[i]) && (!best || profile.values[i] > profile.values[*best])) best = i;
    if (!best) return {};
    const CurvePeak peak{profile.values[*best], profile.angles[*best]};
    double theta = peak.angle;
    // Upper-half angles past 180 fold to negative: 315 becomes −45, read as γ 45 in plane c + 180.
    if (theta > 180) theta -= 360;
    double plane = c;
    // The opposite plane's γ 0 stands at −0.
    if (std::signbit(theta)) {
        plane = c + 180;
        theta = std::fabs(theta);
    }
    return {"Maximum I: " + fnd::rounded_text(peak.value, 1) + " cd",
            "Position: C=" + (whole_c ? fnd::repr(fnd::round_to_int(plane)) : fnd::repr(plane)) + "\u00B0 y=" +
                fnd::rounded_text(theta, 2) + "\u00B0"};
}

double left_field_angle(std::span<const double> row_opposite, std::span<const double> gamma) {
    const std::size_t n = std::min(row_opposite.size(), gamma.size());
    if (n == 0) return 0;
    const auto row = row_opposite.first(n);
    double left = -gamma[nearest_position(row, 0.1 * row[0])];
    // A lobe whose peak lies beyond the 10 % point sends the mark to the far edge. For γ 0–90, a
    // peak at 60 and a 10 % point nearest 40 give −90.
    if (gamma[first_largest(row)] > std::fabs(left)) left = -gamma[n - 1];
    return left;
}

CartesianMarks cartesian_marks(std::span<const double> row_c, std::span<const double> row_opposite,
                               std::span<const double> gamma) {
    CartesianMarks m;
    const std::size_t n = std::min({row_c.size(), row_opposite.size(), gamma.size()});
    if (n == 0) return m;
    const auto right = row_c.first(n), left = row_opposite.first(n);
    // Fractions are taken of the first value of each row (γ0 when γ starts at 0). Only the first n
    // entries of each row count.
    m.y50_right = gamma[nearest_position(right, 0.5 * right[0])];
    m.y10_right = gamma[nearest_position(right, 0.1 * right[0])];
    m.y50_left = -gamma[nearest_position(left, 0.5 * left[0])];
    m.y10_left = left_field_angle(left, gamma.first(n));
    return m;
}

std::vector<std::size_t> wireframe_lines(std::size_t count, std::size_t target) {
    std::vector<std::size_t> lines;
    if (count == 0) return lines;
    const std::size_t stride = std::max<std::size_t>(1, (count + target - 1) / std::max<std::size_t>(1, target));
    for (std::size_t i = 0; i < count; i += stride) lines.push_back(i);
    if (lines.back() != count - 1) lines.push_back(count - 1);
    return lines;
}

std::array<double, 3> solid_box_aspect(double x_extent, double y_extent, double z_extent) {
    // x 1, y 3 gives a y side of 1.8; y 2 keeps its full length.
    const double f = y_extent > 2 * x_extent ? 0.6 : 1.0;
    return {x_extent, y_extent * f, z_extent};
}

IntensityTable intensity_table(double max_C, const LoadedDistribution& d, const Rows& table) {
    IntensityTable t;
    t.headers.push_back("\ny [\u00B0]");
    t.gamma = d.tablica_katow_y_unchnge;
    // Planes above max_C get no header, and the header count then takes that many leading rows of
    // table. The kept planes are therefore read from the front of table in order: with C 0, 45,
    // 90, 135 and max_C 90, rows 0 to 2 become the columns.
    for (std::size_t i = 0; i < d.tablica_katow_C_unchnge.size(); ++i) {
        if (d.tablica_katow_C_unchnge[i] > max_C) continue;
        t.headers.push_back("\nC " + d.c_label(i).substr(1));
    }
    const std::size_t k = t.headers.size() - 1;
    if (table.size() < k)
        throw std::invalid_argument("the table holds " + std::to_string(table.size()) + " planes, " +
                                    std::to_string(k) + " are to be shown");
    for (std::size_t i = 0; i < k; ++i) {
        if (table[i].size() != t.gamma.size())
            throw std::invalid_argument("plane " + std::to_string(i) + " holds " + std::to_string(table[i].size()) +
                                        " values for " + std::to_string(t.gamma.size()) + " \u03B3 angles");
        t.columns.push_back(table[i]);
    }
    return t;
}

}  // namespace q58::visualiser
