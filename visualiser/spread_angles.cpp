/*
 * Finds how wide an intensity table spreads at a threshold. Each plane's edge is its outermost γ
 * still at the threshold, and each C plane below 180 is paired with its opposite half-plane, read
 * from the table or interpolated around the circle. The rounded pair sums are then averaged.
 * planes_on_circle normalises and deduplicates the C angles, and half_plane_at finds neighbours in
 * that sorted list. spread_angle derives the threshold from the table maximum and hands off to
 * spread_angle_at, while cone_data tabulates the cone a field angle makes.
 */
#include "visualiser/spread_angles.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "foundations/formats/number_text.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

std::optional<double> plane_half_angle(std::span<const double> gamma_angles, std::span<const double> row,
                                       double threshold) {
    // Rows and γ lists of different length are read only over their common prefix; an empty one
    // gives no edge.
    const std::size_t m = std::min(gamma_angles.size(), row.size());
    // The outermost row that still reaches T: on a two-lobe plane (a batwing, an up-down
    // luminaire) that is the outer flank of the outer lobe, not the dip between the lobes.
    std::optional<std::size_t> r;
    // Scanning down from the last index stops at the outermost row at or above T. Example: γ 0,
    // 10, 20, 30, row 100, 80, 40, 10 and T 50 give r = 1.
    for (std::size_t k = m; k-- > 0;)
        if (row[k] >= threshold) {
            r = k;
            break;
        }
    if (!r) return std::nullopt;
    if (*r + 1 >= m) {
        // Light that still reaches T at γ 180 (an uplight towards the pole) spreads all the way;
        // a plane that ends earlier above T has no edge within it.
        if (gamma_angles[*r] >= 180.0 - 1e-9) return gamma_angles[*r];
        return std::nullopt;
    }
    // Continuing the example, the mean of 80 and 40 is 60. T 50 lies below it, so the edge moves
    // out to γ 20, while T 70 would keep γ 10.
    const double mean = (row[*r] + row[*r + 1]) / 2.0;
    return threshold < mean ? gamma_angles[*r + 1] : gamma_angles[*r];
}

namespace {

constexpr double kSameC = 1e-6;

// The planes on the circle: angles taken into [0, 360), of planes at the same angle the first
// one, sorted.
struct CirclePlane {
    double angle;
    std::size_t row;
};

std::vector<CirclePlane> planes_on_circle(std::span<const double> c_angles, std::size_t planes) {
    std::vector<CirclePlane> out;
    for (std::size_t i = 0; i < planes; ++i) {
        // fmod keeps the sign, so −90 stays −90 and is lifted to 270. An angle within the
        // tolerance below 360 folds onto 0, so a closing 360 plane repeats 0.
        double a = std::fmod(c_angles[i], 360.0);
        if (a < 0) a += 360.0;
        if (a > 360.0 - kSameC) a = 0.0;
        // A repeat keeps the earlier row index, so of C0 and C360 the C0 row is used.
        const bool repeated =
            std::any_of(out.begin(), out.end(), [&](const CirclePlane& p) { return std::fabs(p.angle - a) <= kSameC; });
        if (!repeated) out.push_back({a, i});
    }
    std::stable_sort(out.begin(), out.end(), [](const CirclePlane& a, const CirclePlane& b) { return a.angle < b.angle; });
    return out;
}

// The half-plane at `target` (in [0, 360)): the plane there, or the linear interpolation between
// its neighbours on the circle.
std::vector<double> half_plane_at(const std::vector<CirclePlane>& circle, const std::vector<std::vector<double>>& rows,
                                  double target) {
    const auto above = std::find_if(circle.begin(), circle.end(),
                                    [&](const CirclePlane& p) { return p.angle > target + kSameC; });
    const CirclePlane& lo = above == circle.begin() ? circle.back() : *std::prev(above);
    if (std::fabs(lo.angle - target) <= kSameC) return rows[lo.row];
    const CirclePlane& hi = above == circle.end() ? circle.front() : *above;
    // Angles on the wrong side are shifted by 360 so that lo ≤ target < hi. Example: planes 0, 90,
    // 180, 270 and target 300 give lo 270 and hi 0 taken as 360, so w = 30/90 = 1/3.
    const double lo_angle = lo.angle > target ? lo.angle - 360.0 : lo.angle;
    const double hi_angle = hi.angle <= target ? hi.angle + 360.0 : hi.angle;
    const double w = (target - lo_angle) / (hi_angle - lo_angle);
    const auto& a = rows[lo.row];
    const auto& b = rows[hi.row];
    std::vector<double> out(std::min(a.size(), b.size()));
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = a[k] + w * (b[k] - a[k]);
    return out;
}

}  // namespace

SpreadAngle spread_angle(std::span<const double> c_angles, std::span<const double> gamma_angles,
                         const std::vector<std::vector<double>>& rows, double fraction) {
    const std::size_t planes = std::min(c_angles.size(), rows.size());
    if (planes < 1) return SpreadAngle{.missing = NoSpread::few_planes};
    // The maximum over every value of every counted plane; fraction 0.5 of a 400 cd peak gives a
    // 200 cd threshold.
    double i_max = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < planes; ++i)
        for (double v : rows[i]) i_max = std::max(i_max, v);
    return spread_angle_at(c_angles, gamma_angles, rows, fraction * i_max);
}

SpreadAngle spread_angle_at(std::span<const double> c_angles, std::span<const double> gamma_angles,
                            const std::vector<std::vector<double>>& rows, double threshold) {
    SpreadAngle out;
    // few_planes answers every early return below; it is replaced only once at least one pair
    // exists.
    out.missing = NoSpread::few_planes;
    const std::size_t planes = std::min(c_angles.size(), rows.size());
    if (planes < 1) return out;
    // Taken before the circle check, so the first edge is filled even when no mean can be formed.
    out.first_edge = plane_half_angle(gamma_angles, rows[0], threshold);
    const std::vector<CirclePlane> circle = planes_on_circle(c_angles, planes);
    if (circle.size() < 2) return out;

    std::optional<NoSpread> missing;
    double sum = 0.0;
    for (const CirclePlane& p : circle) {
        // The circle is sorted, so every later plane lies at 180 or above and serves only as an
        // opposite half-plane.
        if (p.angle >= 180.0 - kSameC) break;
        const auto a = plane_half_angle(gamma_angles, rows[p.row], threshold);
        const auto b = plane_half_angle(gamma_angles, half_plane_at(circle, rows, p.angle + 180.0), threshold);
        out.pair_c.push_back(p.angle);
        // An edge beyond the horizontal is light going up: no downward cone has it as its side.
        const bool upward = (a && *a > 90.0) || (b && *b > 90.0);
        if (a && b && !upward) {
            // Pairs are rounded before summing, so the mean is a mean of rounded pairs: edges 20
            // and 25.04 give 45.0.
            const double pair = fnd::round_half_even(*a + *b, 1);
            out.pair_angles.push_back(pair);
            sum += pair;
        } else {
            out.pair_angles.push_back(std::nullopt);
            // past_90 overwrites an earlier no_edge, and no_edge never overwrites past_90,
            // whatever the plane order.
            if (upward)
                missing = NoSpread::past_90;
            else if (!missing)
                missing = NoSpread::no_edge;
        }
    }
    if (out.pair_angles.empty()) return out;
    out.missing = missing;
    // The mean exists only when no pair was missing, and it divides by every pair.
    if (!missing) out.mean = sum / double(out.pair_angles.size());
    return out;
}

std::string no_spread_text(NoSpread why, const std::string& percent) {
    switch (why) {
        case NoSpread::few_planes:
            return "fewer than two C planes make up the circle";
        case NoSpread::no_edge:
            return "a plane or its opposite half-plane does not reach " + percent +
                   " of the largest intensity, or does not fall to it before its last γ angle";
        case NoSpread::past_90:
            return "a plane or its opposite half-plane stays above " + percent +
                   " of the largest intensity beyond γ 90° (the light reaches upward)";
    }
    return {};
}

std::string no_angle_text(NoSpread why, const std::string& angle) {
    // Any angle name other than "beam" gets the 10 % threshold.
    return no_spread_text(why, angle == "beam" ? "50 %" : "10 %") + ": no " + angle + " angle";
}

ConeData cone_data(double field_angle, double max_distance, double i0) {
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    ConeData out;
    out.caption_angle = fnd::round_half_even(field_angle, 1);
    for (int k = 0; k <= 10; ++k) {
        const double d = fnd::round_half_even(k * max_distance / 10.0, 2);
        out.distances.push_back(d);
        // Example: F 30° at 2 m gives 2·2·tan 15° ≈ 1.07 m.
        out.diameters.push_back(fnd::round_half_even(2.0 * std::fabs(d * std::tan(field_angle / 2.0 * kDeg)), 2));
        // Inverse square law: 1000 cd at 2 m gives 250.0 lx. At distance 0 the value is set to 0
        // instead of dividing by zero.
        const double e = d != 0.0 ? fnd::round_half_even(i0 / (d * d), 1) : 0.0;
        out.labels.push_back(fnd::repr(e) + "lx");
    }
    return out;
}

}  // namespace q58::visualiser
