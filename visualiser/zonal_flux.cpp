/*
 * Works out the luminous flux of an intensity table. Each C plane is integrated over γ with the
 * trapezoid rule on solid-angle bands, and azimuth_weights gives each plane its share of the
 * circle.
 */
#include "visualiser/zonal_flux.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace q58::visualiser {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
}  // namespace

// Each plane gets half the gap to its neighbours around the circle, over 360, so the weights add
// up to 1. For C 0, 90, 180, 270 each weight is 0.25.
std::vector<double> azimuth_weights(std::span<const double> c_angles) {
    const std::size_t n = c_angles.size();
    std::vector<double> weights(n, 0.0);
    if (n == 0) return weights;
    if (n == 1) {
        weights[0] = 1.0;
        return weights;
    }
    std::vector<double> az(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Folds angles into [0, 360): −90 becomes 270 and 360 becomes 0.
        az[i] = std::fmod(c_angles[i], 360.0);
        if (az[i] < 0) az[i] += 360.0;
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return az[a] < az[b]; });
    for (std::size_t k = 0; k < n; ++k) {
        const double prev = k == 0 ? az[order[n - 1]] - 360.0 : az[order[k - 1]];
        const double next = k + 1 == n ? az[order[0]] + 360.0 : az[order[k + 1]];
        weights[order[k]] = (next - prev) / 2.0 / 360.0;
    }
    return weights;
}

double analiza_wynikow(std::span<const double> c_angles, std::span<const double> gamma_angles,
                       const std::vector<std::vector<double>>& rows) {
    std::size_t n = c_angles.size();
    // A closing 360 repeats C 0 and is left out, so it is not counted twice.
    if (n > 0 && c_angles.back() == 360.0) --n;
    n = std::min(n, rows.size());
    if (n == 0 || gamma_angles.size() < 2) return 0.0;

    std::vector<double> cos_g(gamma_angles.size());
    for (std::size_t k = 0; k < gamma_angles.size(); ++k) cos_g[k] = std::cos(gamma_angles[k] * kDeg);
    const std::vector<double> weights = azimuth_weights(c_angles.first(n));
    double flux = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& row = rows[i];
        const std::size_t m = std::min(row.size(), gamma_angles.size());
        double plane = 0.0;
        for (std::size_t k = 0; k + 1 < m; ++k)
            plane += (row[k] + row[k + 1]) / 2.0 * 2.0 * kPi * (cos_g[k] - cos_g[k + 1]);
        flux += weights[i] * plane;
    }
    return flux;
}

}  // namespace q58::visualiser
