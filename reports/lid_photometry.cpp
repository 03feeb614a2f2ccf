#include "reports/lid_photometry.hpp"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>

#include "foundations/formats/number_text.hpp"
#include "visualiser/spread_angles.hpp"
#include "visualiser/zonal_flux.hpp"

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

namespace {

// The table as rows per C plane, as the visualiser's functions take it.
std::vector<std::vector<double>> rows_per_plane(const LidTable& t) {
    std::vector<std::vector<double>> out(t.c_angles.size(), std::vector<double>(t.gamma_angles.size()));
    for (std::size_t k = 0; k < t.rows.size(); ++k)
        for (std::size_t j = 0; j < t.c_angles.size(); ++j) out[j][k] = t.at(k, j);
    return out;
}

// Mean full angle over the plane pairs and the γ index of plane C0's edge; none as a whole when
// any paired plane has no edge, with the reason in `why`.
struct Spread {
    double mean;
    std::size_t c0_edge;
};

std::optional<Spread> spread(const LidTable& t, const std::vector<std::vector<double>>& planes, double threshold,
                             std::optional<visualiser::NoSpread>& why) {
    const visualiser::SpreadAngle s = visualiser::spread_angle_at(t.c_angles, t.gamma_angles, planes, threshold);
    if (!s.mean || !s.first_edge) {
        why = s.missing.value_or(visualiser::NoSpread::no_edge);
        return std::nullopt;
    }
    const auto edge = std::find(t.gamma_angles.begin(), t.gamma_angles.end(), *s.first_edge);
    return Spread{*s.mean, static_cast<std::size_t>(edge - t.gamma_angles.begin())};
}

// Flux over the zones below γ index `zones` (all of them when it is the last index).
double flux_to(const LidTable& t, const std::vector<std::vector<double>>& planes, std::size_t zones) {
    const std::span<const double> gamma(t.gamma_angles);
    return visualiser::analiza_wynikow(t.c_angles, gamma.first(std::min(zones + 1, gamma.size())), planes);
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

    const auto planes = rows_per_plane(t);
    const auto beam = spread(t, planes, visualiser::kBeamFraction * t.i_max, v.no_beam);
    const auto field = spread(t, planes, visualiser::kFieldFraction * t.i_max, v.no_field);
    if (beam) v.mean_beam = beam->mean;
    if (field) v.mean_field = field->mean;
    if (beam && field) {
        v.total_flux = flux_to(t, planes, t.gamma_angles.size() - 1);
        v.beam_flux = flux_to(t, planes, beam->c0_edge);
        v.field_flux = flux_to(t, planes, field->c0_edge);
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
