#pragma once
// Operations on sampled curves (abscissae x, values y): the shift that makes a curve most
// nearly mirror-symmetric about x = 0, cutting a curve at x = 0, carrying it over to other
// abscissae, an end ramp of scale factors, and the offset at which one curve best continues
// another. No operation changes its arguments. x and y must have equal lengths
// (std::invalid_argument otherwise).
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace q58::foundations {

struct SymmetryResult {
    std::vector<double> x;  // the abscissae minus `shift`
    std::vector<double> y;
    double shift = 0.0;  // a feature at x = shift moves to x = 0
    double score = 0.0;  // +inf when no candidate could be scored
};

// Exhaustive search over the shifts −zakres, −zakres + krok, … up to zakres: the curve is
// sorted by x (of equal abscissae the first stays), each shift scored by the mean squared
// difference between the mirrored left side and the right side inside the window `okno`; the
// lowest score wins, the most negative shift on ties. krok must be positive.
SymmetryResult symetrize_x(std::span<const double> x, std::span<const double> y, double zakres = 30.0,
                           double krok = 1.0, std::pair<double, double> okno = {-90.0, 90.0});

struct CurvePart {
    std::vector<double> x, y;
};

// Cuts an ascending curve at x = 0 (adding the sample at 0 by interpolation, or the end value
// outside the curve, when there is none); both parts hold the sample at 0.
std::pair<CurvePart, CurvePart> split_at_zero(std::span<const double> x, std::span<const double> y);

// The curve (sorted by x) at the targets, in the targets' order: straight-line interpolation
// inside; outside by `fill_outside`: "linear" (the line through the two end samples), "edge"
// (the end value) or "nan".
std::vector<double> resample_to_given_x(std::span<const double> x, std::span<const double> y,
                                        std::span<const double> X_target, std::string_view fill_outside = "linear");

// A copy of y whose first (`side` "start") or last ("end") m = ⌊fraction·n⌋ values (at least
// one) are multiplied by a ramp from `scale_start` at the outer end to 1.
std::vector<double> variable_scale_function(std::span<const double> y, double fraction = 0.25, double scale_start = 0.5,
                                            std::string_view side = "start");

// x minus the centre ("center": middle of the extent; "weighted": centroid weighted by |y|), y.
std::pair<std::vector<double>, std::vector<double>> symetrize_x_old(std::span<const double> x,
                                                                    std::span<const double> y,
                                                                    std::string_view method = "weighted");

// The simpler symmetry search over the whole curve: the score of a shift is the absolute sum of
// the differences between the mirrored left side (extended along its end segments) and the
// right side. Prints a diagnostic line to standard output.
SymmetryResult symetrize_x_good(std::span<const double> x, std::span<const double> y, double zakres = 30.0,
                                double krok = 1.0);

// Resampling onto n_points evenly spaced abscissae from x_min to x_max.
std::pair<std::vector<double>, std::vector<double>> resample_to_fixed_range(std::span<const double> x,
                                                                            std::span<const double> y,
                                                                            double x_min = 0.0, double x_max = 90.0,
                                                                            int n_points = 901,
                                                                            std::string_view fill_outside = "linear");

struct ShiftContinuation {
    double score = 0.0;
    double corr = 0.0;
    double corr_d = 0.0;
    double dx_est = 0.0;
    double window_length = 0.0;
    std::pair<double, double> search_range{0.0, 0.0};
};

// The offset dx that, added to curve 2's abscissae, makes curve 2 continue curve 1 most smoothly
// (coarse then fine search of a correlation score over the curves' facing ends).
std::pair<double, ShiftContinuation> find_best_shift_continuation(
    std::span<const double> x1, std::span<const double> y1, std::span<const double> x2, std::span<const double> y2,
    std::string_view side = "auto", double window_ratio = 0.25, double pad_ratio = 0.08, int n_coarse = 601,
    int n_fine = 501);

struct EdgeWindows {
    std::vector<double> t, y1g, y2g;
};
// The facing windows of two ascending curves for an offset dx, each sampled at 600 positions.
std::optional<EdgeWindows> _edge_windows(std::span<const double> x1, std::span<const double> y1,
                                         std::span<const double> x2, std::span<const double> y2, double dx, double L);

struct PairScore {
    double score, corr, corr_d;
};
PairScore _score_pair(std::span<const double> y1g, std::span<const double> y2g, double lam = 0.3);

// Subtract the mean, divide by the population standard deviation (or by 1 when it is 0).
std::vector<double> _zscore(std::span<const double> a);

// Steffen's monotone cubic through (x, y), x strictly ascending, at `count` abscissae spaced
// evenly from x_first to x_last (both included, as InterpolatingBSpline::evenly spaces them).
// Between two neighbouring points the curve stays within their values and is monotone, so its
// extremes lie at the points; it is continuous with its first derivative. Two points give the
// straight line. std::invalid_argument for fewer than two points, unequal lengths, abscissae
// that do not rise or values that are not finite.
std::vector<double> steffen_evenly(std::span<const double> x, std::span<const double> y, int count,
                                   std::vector<double>* at = nullptr);

// An interpolating B-spline of odd degree k through (x, y), x strictly ascending, with
// not-a-knot ends: the end abscissae repeated k + 1 times and, as interior knots, the data
// abscissae without the first and last (k + 1) / 2. It passes through every point and
// reproduces any polynomial of degree k. At least k + 1 points (std::invalid_argument
// otherwise, also for an even degree, unequal lengths or abscissae that do not rise).
// Evaluation is not thread-safe: one spline per thread.
class InterpolatingBSpline {
public:
    InterpolatingBSpline(std::span<const double> x, std::span<const double> y, int degree);
    ~InterpolatingBSpline();
    InterpolatingBSpline(InterpolatingBSpline&&) noexcept;
    InterpolatingBSpline& operator=(InterpolatingBSpline&&) noexcept;

    int degree() const { return degree_; }
    // The full knot vector (n + k + 1 values) and the n coefficients.
    const std::vector<double>& knots() const { return knots_; }
    const std::vector<double>& coefficients() const { return coefficients_; }

    // The spline at x inside [x_first, x_last]; std::domain_error outside.
    double operator()(double x) const;
    // The spline at `count` abscissae spaced evenly from x_first to x_last, both included.
    std::vector<double> evenly(int count, std::vector<double>* at = nullptr) const;

private:
    struct Workspace;
    int degree_ = 3;
    double lo_ = 0, hi_ = 0;
    std::vector<double> knots_, coefficients_;
    std::unique_ptr<Workspace> ws_;
};

}  // namespace q58::foundations
