#pragma once
// How wide a distribution spreads: the angle between the directions where the intensity falls
// to a fraction of its maximum (half for the beam angle, a tenth for the field angle), from
// pairs of opposite C half-planes, and the cone that a field angle makes with distance.
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace q58::visualiser {

inline constexpr double kBeamFraction = 0.5;
inline constexpr double kFieldFraction = 0.1;

// The edge angle of one plane for the threshold T, on the plane's own γ angles: the outermost
// row holding at least T, moved to the next row when T lies below the mean of the two (the
// nearer of the two γ angles to the edge). Absent when no row reaches T or that row is the last
// one.
std::optional<double> plane_half_angle(std::span<const double> gamma_angles, std::span<const double> row,
                                       double threshold);

// Why a distribution has no spread angle.
enum class NoSpread {
    few_planes,  // fewer than two distinct planes make up the circle
    no_edge,     // a half-plane never reaches the threshold, or is still above it at its last γ
    past_90,     // a half-plane's edge lies beyond γ 90°: the light reaches upward, no downward cone
};

struct SpreadAngle {
    // One pair per plane C below 180 with the opposite half-plane C + 180, in C order: its C
    // angle and the sum of the two edge angles rounded to one decimal (absent where either
    // half-plane has no edge or its edge lies beyond γ 90°).
    std::vector<double> pair_c;
    std::vector<std::optional<double>> pair_angles;
    // The edge angle of the first plane (C0 on a usual table).
    std::optional<double> first_edge;
    // The mean over the pairs; absent when any pair has none or fewer than two distinct planes
    // make up the circle. A cone opens downward only: a half-plane whose edge lies beyond γ 90°
    // (an up-down or upward-only luminaire) leaves the whole spread without a mean, where it
    // would read as a field of up to 360°.
    std::optional<double> mean;
    // Why `mean` is absent; past_90 wins over no_edge when pairs differ. Unset with a mean.
    std::optional<NoSpread> missing;
};

// The cause for an operator, `percent` naming the threshold ("10 %"): "a plane or its opposite
// half-plane stays above 10 % of the largest intensity beyond γ 90° (the light reaches upward)".
std::string no_spread_text(NoSpread why, const std::string& percent);
// The cause and which angle it takes away, `angle` being "beam" (50 %) or "field" (10 %): "...
// beyond γ 90° (the light reaches upward): no field angle". It names only that angle: an uplight
// between 10 % and 50 % leaves the beam angle as it is.
std::string no_angle_text(NoSpread why, const std::string& angle);

// Spread at `fraction` of the largest intensity of the whole table. The planes are the
// completed ones; an angle that repeats another on the circle (360 after 0) is left out. The
// half-plane opposite C is the plane at C + 180 or, where the table has none there, the linear
// interpolation in C between its neighbours on the circle, on the same γ angles.
SpreadAngle spread_angle(std::span<const double> c_angles, std::span<const double> gamma_angles,
                         const std::vector<std::vector<double>>& rows, double fraction);
// The same for a given threshold in cd.
SpreadAngle spread_angle_at(std::span<const double> c_angles, std::span<const double> gamma_angles,
                            const std::vector<std::vector<double>>& rows, double threshold);

// What the beam-divergence figure shows for a field angle F (degrees).
struct ConeData {
    std::vector<double> distances;    // m, eleven from 0 to the largest, two decimals
    std::vector<double> diameters;    // m, 2·|d·tan(F/2)|, two decimals
    std::vector<std::string> labels;  // illuminance straight below at each distance, "100.0lx"
    double caption_angle = 0;         // F to one decimal
};

// `i0` is the intensity toward the first γ angle of the first plane.
ConeData cone_data(double field_angle, double max_distance, double i0);

}  // namespace q58::visualiser
