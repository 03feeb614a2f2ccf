#pragma once
// Colour and scale functions shared by the charts: the display colour of a wavelength, a fast
// CCT estimate, the compressive intensity axis, the angle-label geometry of the polar frame,
// tick steps and a closed periodic spline through a polygon. No Qt.
#include <array>
#include <string>
#include <vector>

namespace q58::foundations {

// Display colour (R, G, B in 0..1) of a wavelength in nm; black outside 380..780 nm.
std::array<double, 3> nm_to_RGB(double w);

// Fast CCT estimate in K from the CIE 1931 chromaticity. At y = 0.1858, where the estimate has
// no value, the result is NaN (callers treat anything outside 0..15000 K as no CCT).
double calc_CCT_from_xy(double x, double y);

// Compressive axis for intensities up to M (> 0): the lowest 0.5 % of [0, M] takes the lowest
// 0.2 % of the axis linearly, the rest is logarithmic; inverse undoes forward.
double forward(double y, double M);
double inverse(double yt, double M);
std::vector<double> forward(const std::vector<double>& y, double M);
std::vector<double> inverse(const std::vector<double>& yt, double M);

// One angle label of the square polar frame.
enum class FrameSide { left, right, bottom, top };
struct AngleLabel {
    int angle_deg = 0;
    double x = 0, y = 0;  // where the label is anchored
    FrameSide side = FrameSide::bottom;
    std::string text;  // "15°"
};

// Angles 0, step, 2·step, ... below 360 that carry a label: 135..225 stay bare except 180.
bool angle_is_labelled(int angle_deg);

// Labels around the inner square of side a, rays from (0.5·a, y_centre·a); 0° points down,
// angles grow counter-clockwise. Each label sits 0.15·m beyond the side it meets (m = 0.15·a).
std::vector<AngleLabel> polar_frame_labels(double a = 1.0, int step_deg = 15, double y_centre = 0.75);

// The part of a polar chart's picture, trimmed to its drawing (width × height pixels), that a
// framed view shows: m = ⌊0.025·width⌋ pixels off every side, then a square of side 4a around
// the centre (a = ⌊h / 8⌋ of the remaining height h), or shifted down by a so that the centre
// lies a quarter of the way down when y_centre is 0.75. Kept inside the picture.
struct PixelWindow {
    int left = 0, top = 0, width = 0, height = 0;
};
PixelWindow polar_cut_window(int width, int height, double y_centre);

// Point of a polar light-distribution curve: angle in degrees from straight down, counter-
// clockwise positive, radius r.
std::array<double, 2> polar_point(double angle_deg, double r);

// Up to about `max_count` round tick values covering [lo, hi] (1, 2, 2.5, 5 × 10^n steps).
std::vector<double> nice_ticks(double lo, double hi, int max_count = 6);

// Closed periodic cubic spline through the polygon (x, y) (the first point is repeated at the
// end internally), parametrised by cumulative chord length and evaluated at `samples` equally
// spaced parameters from 0 to the total length, both ends included. Fewer than three distinct
// points give the closed polygon itself.
void periodic_spline_contour(const std::vector<double>& x, const std::vector<double>& y, int samples,
                             std::vector<double>& out_x, std::vector<double>& out_y);

}  // namespace q58::foundations
