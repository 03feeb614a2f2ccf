#include "reports/lid_photometry.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "foundations/formats/number_text.hpp"

namespace q58::reports {

namespace fnd = q58::foundations;

void check_lid_table(const LidTable& t) {
    if (t.c_angles.size() < 2 || t.gamma_angles.size() < 2)
        throw std::invalid_argument("the intensity table needs at least two C angles and two γ angles");
    if (t.rows.size() != t.gamma_angles.size())
        throw std::invalid_argument("the intensity table has " + std::to_string(t.rows.size()) + " rows for " +
                                    std::to_string(t.gamma_angles.size()) + " γ angles");
    for (std::size_t k = 0; k < t.rows.size(); ++k)
        if (t.rows[k].size() != t.c_angles.size())
            throw std::invalid_argument("intensity row " + std::to_string(k) + " has " +
                                        std::to_string(t.rows[k].size()) + " values for " +
                                        std::to_string(t.c_angles.size()) + " C angles");
}

std::optional<std::size_t> edge_row(const LidTable& t, std::size_t plane, double threshold) {
    std::optional<std::size_t> r;
    for (std::size_t k = 0; k < t.rows.size(); ++k) {
        const double v = t.at(k, plane);
        if (v >= threshold && (!r || v < t.at(*r, plane))) r = k;
    }
    if (!r || *r + 1 >= t.rows.size()) return std::nullopt;
    const double mean = (t.at(*r, plane) + t.at(*r + 1, plane)) / 2;
    return threshold < mean ? *r + 1 : *r;
}

double zonal_flux(const LidTable& t, std::optional<std::size_t> zones) {
    const int nc = t.planes();
    if (nc <= 0) return 0;
    const std::size_t last = t.gamma_angles.size() - 1;
    const std::size_t n = zones ? std::min(*zones, last) : last;
    constexpr double deg = std::numbers::pi / 180;
    double sum = 0;
    for (int j = 0; j < nc; ++j)
        for (std::size_t k = 0; k < n; ++k) {
            const double solid =
                2 * std::numbers::pi * (std::cos(t.gamma_angles[k] * deg) - std::cos(t.gamma_angles[k + 1] * deg));
            sum += (t.at(k, j) + t.at(k + 1, j)) / 2 * solid;
        }
    return sum / nc;
}

namespace {

// Mean full angle over the plane pairs and plane C0's edge row; none as a whole when any paired
// plane has no edge.
struct Spread {
    double mean;
    std::size_t c0_edge;
};

std::optional<Spread> spread(const LidTable& t, double threshold) {
    const std::size_t pairs = static_cast<std::size_t>(t.planes() / 2);
    if (pairs == 0) return std::nullopt;
    double sum = 0;
    std::size_t c0_edge = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        const auto a = edge_row(t, i, threshold);
        const auto b = edge_row(t, i + pairs, threshold);
        if (!a || !b) return std::nullopt;
        if (i == 0) c0_edge = *a;
        sum += fnd::round_half_even(t.gamma_angles[*a] + t.gamma_angles[*b], 1);
    }
    return Spread{sum / static_cast<double>(pairs), c0_edge};
}

}  // namespace

PhotometricValues photometric_values(const LidTable& t, double max_distance) {
    check_lid_table(t);
    PhotometricValues v;

    // The first cell holding the largest value, planes in C order, each from its lowest γ.
    bool found = false;
    std::size_t best_j = 0, best_k = 0;
    for (std::size_t j = 0; j < t.c_angles.size() && !found; ++j)
        for (std::size_t k = 0; k < t.rows.size() && !found; ++k)
            if (t.at(k, j) == t.i_max) {
                best_j = j;
                best_k = k;
                found = true;
            }
    if (!found)  // an i_max that is in no cell: take the table's own maximum
        for (std::size_t j = 0; j < t.c_angles.size(); ++j)
            for (std::size_t k = 0; k < t.rows.size(); ++k)
                if (t.at(k, j) > t.at(best_k, best_j)) {
                    best_j = j;
                    best_k = k;
                }
    v.c_max = t.c_angles[best_j];
    v.gamma_max = t.gamma_angles[best_k];

    const auto beam = spread(t, 0.5 * t.i_max);
    const auto field = spread(t, 0.1 * t.i_max);
    if (beam && field) {
        v.mean_beam = beam->mean;
        v.mean_field = field->mean;
        v.total_flux = zonal_flux(t);
        v.beam_flux = zonal_flux(t, beam->c0_edge);
        v.field_flux = zonal_flux(t, field->c0_edge);
    }

    const double i0 = t.at(0, 0);
    for (int i = 1; i <= 10; ++i) {
        DistanceIlluminance d;
        d.distance_m = fnd::round_half_even(max_distance * i / 10.0, 2);
        if (d.distance_m != 0) d.lux = i0 / (d.distance_m * d.distance_m);
        v.at_distance.push_back(d);
    }
    return v;
}

}  // namespace q58::reports
