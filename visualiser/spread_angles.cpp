#include "visualiser/spread_angles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundations/formats/number_text.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

std::optional<double> plane_half_angle(std::span<const double> gamma_angles, std::span<const double> row,
                                       double threshold) {
    const std::size_t m = std::min(gamma_angles.size(), row.size());
    std::optional<std::size_t> r;
    for (std::size_t k = 0; k < m; ++k)
        if (row[k] >= threshold && (!r || row[k] < row[*r])) r = k;
    if (!r || *r + 1 >= m) return std::nullopt;
    const double mean = (row[*r] + row[*r + 1]) / 2.0;
    return threshold < mean ? gamma_angles[*r + 1] : gamma_angles[*r];
}

SpreadAngle spread_angle(std::span<const double> c_angles, std::span<const double> gamma_angles,
                         const std::vector<std::vector<double>>& rows, double fraction) {
    SpreadAngle out;
    const std::size_t planes = std::min(c_angles.size(), rows.size());
    if (planes < 1) return out;
    double i_max = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < planes; ++i)
        for (double v : rows[i]) i_max = std::max(i_max, v);
    const double threshold = fraction * i_max;

    const std::size_t n = planes - 1;
    if (n == 0) return out;
    const std::size_t pairs = n / 2;
    bool all = true;
    double sum = 0.0;
    for (std::size_t i = 0; i < pairs; ++i) {
        const auto a = plane_half_angle(gamma_angles, rows[i], threshold);
        const auto b = plane_half_angle(gamma_angles, rows[i + pairs], threshold);
        if (a && b) {
            const double pair = fnd::round_half_even(*a + *b, 1);
            out.pair_angles.push_back(pair);
            sum += pair;
        } else {
            out.pair_angles.push_back(std::nullopt);
            all = false;
        }
    }
    if (all) out.mean = sum * 2.0 / double(n);
    return out;
}

ConeData cone_data(double field_angle, double max_distance, double i0) {
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    ConeData out;
    out.caption_angle = fnd::round_half_even(field_angle, 1);
    for (int k = 0; k <= 10; ++k) {
        const double d = fnd::round_half_even(k * max_distance / 10.0, 2);
        out.distances.push_back(d);
        out.diameters.push_back(fnd::round_half_even(2.0 * std::fabs(d * std::tan(field_angle / 2.0 * kDeg)), 2));
        const double e = d != 0.0 ? fnd::round_half_even(i0 / (d * d), 1) : 0.0;
        out.labels.push_back(fnd::repr(e) + "lx");
    }
    return out;
}

}  // namespace q58::visualiser
