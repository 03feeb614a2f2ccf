#pragma once
// What the polar, Cartesian, 3-D and table views show of a loaded distribution, worked out
// without drawing: the joined profile of a plane and its opposite plane, its smoothing, the
// radial limit and placement of the polar picture, the texts of the largest intensity, the
// 50 % and 10 % angles, the thinned wireframe of the photometric solid and the table's columns.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "visualiser/report_generator.hpp"

namespace q58::visualiser {

using Rows = std::vector<std::vector<double>>;

// A curve over signed γ in degrees.
struct Profile {
    std::vector<double> angles;
    std::vector<double> values;
};

// How the opposite plane's angles are written: −γ, or 360 − γ for a distribution whose γ does
// not start at 0 (an upper half-space measurement), so the profile runs through 180°.
enum class ProfileForm { signed_gamma, upper_half };

// The joined profile of plane c: the row of c + 180° reversed at the negated γ angles, then the
// row of c at the γ angles (γ0 thus twice). Both planes are looked up by exact equality of the
// angle; absent when either is missing or a row is shorter than the γ list.
std::optional<Profile> joined_profile(std::span<const double> c_angles, double c, const Rows& rows,
                                      std::span<const double> gamma, ProfileForm form = ProfileForm::signed_gamma);

// The profile sorted by angle, each distinct angle with the value of its first occurrence in
// profile order (at a repeated γ0 the opposite plane's value).
Profile distinct_sorted(const Profile& profile);

// Too few distinct angles for the smoothing of a degree.
class SmoothingError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

inline constexpr int kPolarDegree = 5;
inline constexpr int kCartesianDegree = 3;
inline constexpr int kSmoothedPoints = 300;

// How far the smoothed curve may leave the values of two neighbouring points, as a fraction of
// the largest value: a spline rounding a peak between the points of a 5° grid stays within a
// twentieth of it, one through a 30° grid leaves them by percents.
inline constexpr double kOvershootTolerance = 0.001;

// The interpolating not-a-knot B-spline of `degree` through the distinct sorted points, at
// `count` angles spaced evenly over them, where it keeps the data's shape: nowhere further than
// kOvershootTolerance of the largest value outside the values of the two points around it.
// Where it does not (a coarse grid, a sharp edge: lobes of light the luminaire does not have,
// negative intensities), the curve is Steffen's monotone cubic through the same points instead,
// monotone between them. The curve of points that are none below 0 is never below 0.
// SmoothingError with fewer than degree + 1 angles.
Profile smooth_profile(const Profile& profile, int degree, int count = kSmoothedPoints);

// Whether `curve` keeps, at every angle within the points, to the values of the two points
// around it, give or take `tolerance` (in the values' unit).
bool keeps_to_points(const Profile& points, const Profile& curve, double tolerance);

// A joined profile (joined_profile's order: the opposite plane's half, then the plane's own)
// smoothed within each half on its own, the halves meeting at γ0 without a spline across the
// join: where the two planes' γ0 values differ the curve steps there instead of swinging beyond
// both. `count` points in all, shared by the halves in proportion to their spans; a half with
// too few angles for the degree is smoothed at the degree its points allow. SmoothingError as
// for smooth_profile when the whole profile has fewer than degree + 1 distinct angles, or when
// a half has a single angle.
Profile smooth_joined_halves(const Profile& joined, int degree, int count = kSmoothedPoints);

// The first largest value of a curve and its angle (in the curve's order).
struct CurvePeak {
    double value = 0;
    double angle = 0;
};
CurvePeak first_peak(const Profile& curve);

// Radial limit and vertical place of the centre in the framed polar picture.
struct PolarPlacement {
    double radial_limit = 0;
    double y_srodek = 0.5;
};
inline constexpr double kCentred = 0.5;
inline constexpr double kLow = 0.75;

// A beam whose largest value lies beyond 45° or a curve that reaches 180° is centred with
// 2.2 × the peak; a downward beam sits low with 1.5 × the peak.
PolarPlacement polar_placement(double peak_angle, double largest_angle, double peak);

// The framed polar picture shows, in units of the radial limit, ±0.5 across and, from the
// centre, 0.5 up and down when centred, 0.25 up and 0.75 down when low. The radial limit at
// which every point of the curves lies inside that part with 8 % to spare, at least the
// placement's own: a wide lobe or a peak off the axis is not cut by the frame.
double fitted_radial_limit(const PolarPlacement& placement, const std::vector<Profile>& curves);

// The largest intensity of a whole table (rows in C order, values in γ order; the first
// occurrence) with the C and γ angles where it lies.
struct TableMaximum {
    double value = 0;
    std::size_t c_index = 0;
    double gamma = 0;
};
std::optional<TableMaximum> table_maximum(const Rows& rows, std::span<const double> gamma);

// The three texts beside the Polar tab's picture: flux, largest intensity and its place.
std::array<std::string, 3> polar_texts(double strumien, const LoadedDistribution& d);

// The two texts of the general polar renderer: the largest value of the unsmoothed profile of
// plane c, the γ 0 of both planes included, named by the plane it lies in (c, or c + 180 for a
// negative angle, −0 included, or one beyond 180°),
// written as a whole number when `whole_c` ("180") and as a decimal number otherwise ("180.0").
std::array<std::string, 2> general_polar_texts(const Profile& profile, double c, bool whole_c = false);

// The Cartesian tab's 50 % and 10 % angles of plane c (right) and its opposite plane (left,
// negative): each the γ whose value is nearest that fraction of the row's first value. A left
// 10 % angle nearer the axis than the opposite row's first largest value becomes −(last γ).
struct CartesianMarks {
    double y50_left = 0, y50_right = 0, y10_left = 0, y10_right = 0;
};
CartesianMarks cartesian_marks(std::span<const double> row_c, std::span<const double> row_opposite,
                               std::span<const double> gamma);
// The left 10 % angle alone (the XYZ view's range, from the opposite plane's X row).
double left_field_angle(std::span<const double> row_opposite, std::span<const double> gamma);

// Lines of the solid's wireframe along one direction of `count` samples: every stride-th index,
// stride = ⌈count / target⌉, plus the last index.
std::vector<std::size_t> wireframe_lines(std::size_t count, std::size_t target = 25);

// Sides of the 3-D box in proportion to the solid's extents; the luminaire axis (y) is drawn at
// 0.6 of its extent when it is more than twice the x extent.
std::array<double, 3> solid_box_aspect(double x_extent, double y_extent, double z_extent);

// The intensity table of the Table tab: a γ column and one column per C plane up to `max_C`.
struct IntensityTable {
    std::vector<std::string> headers;  // "\ny [°]", "\nC 0.0", "\nC 45", ...
    std::vector<double> gamma;
    Rows columns;  // one per C column, one value per γ
};
// std::invalid_argument when a shown plane's row does not match the γ list.
IntensityTable intensity_table(double max_C, const LoadedDistribution& d, const Rows& table);

}  // namespace q58::visualiser
