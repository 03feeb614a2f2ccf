#pragma once
// Correlated colour temperature and Duv of a chromaticity, and the offline tools that build
// and check the isotherm table.
#include <array>
#include <optional>
#include <vector>

#include "colorimetry/colorimetry_functions.hpp"

namespace q58::colorimetry {

// Isotherms of the hottest (129,728 K) and the coolest (1000 K) table rows, as written: a
// chromaticity must lie between them for a CCT or a Duv.
inline constexpr double BLUE_GATE_A = -0.25190134418121435;
inline constexpr double BLUE_GATE_B = 0.31080546643852475;
inline constexpr double RED_GATE_A = 11.534561419537615;
inline constexpr double RED_GATE_B = -4.812984199997588;

// Duv by Ohno's 2014 polynomial, positive above the Planckian locus; empty outside 0 < u, v < 1
// or outside the gate band.
std::optional<double> uv_to_Duv(double u, double v, bool printing = false);

// CCT from the isotherm table: the two isotherms enclosing the point, interpolated in
// reciprocal temperature by the point's distances from them, then a check that the point lies
// within 0.05 of the Planckian locus. Empty outside the gate band or the check.
std::optional<double> uv_to_CCT(double target_u, double target_v, bool printing = true);
std::optional<double> xy_to_CCT(double x, double y, bool printing = true);

// True when (u, v) lies nearer than `limit` to the Planckian point of T (380–780 nm locus).
bool check_CCTuv_for_delta_C(double T, double u, double v, double limit = 0.05);

// McCamy-type cubic in x, y (formula 1, 2 or 3), limited to 1000..100000 K; 0 for x or y
// outside (0, 1).
double xy_to_CCT_approx(double x, double y, int formula = 1);

// Offline brute-force searches over the Planckian locus; 0 when |Duv| > 0.05 or no Duv.
double find_closest_CCT(double x, double y, double T_start = 1700, double T_end = 10000, int step = 5000,
                        bool printing = false);
double find_closest_CCT_recursive(double x, double y, double T_start = 1700, double T_end = 10000, int step = 100,
                                  bool printing = false);
double find_closest_CCT_recursive_loop(double ref_u, double ref_v, double T_start = 1700, double T_end = 10000,
                                       int step = 100, double T_last = 0, bool printing = false);

// --- Isotherm table builders ------------------------------------------------------------------

// Which Planckian locus a builder reads: the 380–780 nm spectrum or the 360–830 nm one with which
// the stored table was made.
enum class LocusRange { nm_380_780, nm_360_830 };

XYZ kelvin_to_XYZ_380_780(double kelvin);
XYZ kelvin_to_XYZ_360_830(double kelvin);

// Cubic spline through (x, y) with not-a-knot ends; x strictly ascending, at least 4 points.
class CubicSpline {
public:
    CubicSpline(std::vector<double> x, std::vector<double> y);
    double operator()(double x) const;
    double derivative(double x) const;

private:
    std::size_t interval(double x) const;
    std::vector<double> x_, y_, m_;  // m_: second derivatives at the knots
};

double tangent_at(const CubicSpline& spline, double u);
double normal_at(const CubicSpline& spline, double u);

// Whole-kelvin temperatures along the locus, successive (u, v) points at least `uvdistance`
// apart, from `init_kelvin` up to the first value at or above `max_kelvin`.
std::vector<double> create_kelvin_series(double init_kelvin = 1500, double max_kelvin = 50000,
                                         double uvdistance = 0.0025, std::optional<double> force_step = std::nullopt,
                                         LocusRange locus = LocusRange::nm_380_780);

using IsothermRow = std::array<double, 5>;  // mired, u, v, a, b

std::vector<IsothermRow> kelvins_to_UCS_1960_mired_isotherms(
    std::optional<std::vector<double>> kelvins_list = std::nullopt, bool fixed_mireds = false, bool plotting = false,
    LocusRange locus = LocusRange::nm_380_780);
Table mireds_to_UCS_1960_mired_isotherms(std::optional<std::vector<double>> mireds_list = std::nullopt,
                                         bool fixed_mireds = false, bool plotting = false,
                                         LocusRange locus = LocusRange::nm_380_780);

}  // namespace q58::colorimetry
