#pragma once
// The photometric values the LID report computes from its intensity table: where the maximum
// lies, the mean beam and field angles over opposite plane pairs, the luminous flux of the whole
// distribution and inside the beam and field cones, and the illuminance on the axis at distances.
#include <optional>
#include <vector>

#include "visualiser/spread_angles.hpp"

namespace q58::reports {

// The report's distribution: C angles ascending from 0 to 360 (the 360 column repeating C0), γ
// angles ascending from 0, one intensity row per γ angle with one value per C angle.
struct LidTable {
    std::vector<double> c_angles;
    std::vector<double> gamma_angles;
    std::vector<std::vector<double>> rows;  // rows[γ index][C index], cd
    double i_max = 0.0;

    // Number of planes: the C angles less the closing 360 column.
    int planes() const { return static_cast<int>(c_angles.size()) - 1; }
    // Intensity at γ row k of plane j.
    double at(std::size_t k, std::size_t j) const { return rows[k][j]; }
};

// Throws std::invalid_argument when the table's shape does not fit its angle lists (a row of
// another length, a row count other than the γ angles, fewer than two C or γ angles).
void check_lid_table(const LidTable& t);

struct DistanceIlluminance {
    double distance_m = 0;      // rounded to 2 decimals
    std::optional<double> lux;  // I(C0, γ0) / d²; none at a distance of 0
};

struct PhotometricValues {
    double c_max = 0, gamma_max = 0;  // position of the first cell holding the largest intensity
    // Mean full angles in degrees over the plane pairs, each none when the distribution does
    // not allow it (see photometric_values), with the reason.
    std::optional<double> mean_beam, mean_field;
    std::optional<visualiser::NoSpread> no_beam, no_field;
    // None unless both angles are there.
    std::optional<double> total_flux, beam_flux, field_flux;  // lm
    std::vector<DistanceIlluminance> at_distance;             // ten non-zero distances
};

// All the values above. Each mean angle is none when a paired plane has no edge for its
// threshold, an edge falls on the last γ row or beyond γ 90 (no downward cone), or there are
// fewer than two planes; the other angle is given when it can be formed (a spot with an uplight
// between 10 % and 50 % has a beam angle but no field angle). The fluxes are computed only with
// both angles. The mean angles are the visualiser's (spread_angle_at): each plane below C180
// pairs with the half-plane opposite it, the mean divides by the pairs. The fluxes are the
// visualiser's zonal flux over the listed γ angles, the beam and field fluxes only over the zones
// inside plane C0's edge, for every plane. Distances run evenly from 0 to `max_distance` in ten
// steps.
PhotometricValues photometric_values(const LidTable& t, double max_distance);

}  // namespace q58::reports
