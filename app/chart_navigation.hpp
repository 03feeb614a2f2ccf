#pragma once
// The arithmetic of the spectrum chart's ranges and of the touch navigation of the stability
// and moving-head charts: the computation-range entries, drag pan, wheel zoom and full view of
// the view range, and the pan, zoom, fit and clamping of a touch-navigated chart. No widgets:
// the chart handlers pass in pixels and axis ranges and apply what comes back.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q58::app {

struct AxisRange {
    double lo = 0;
    double hi = 0;
    bool operator==(const AxisRange&) const = default;
};

// ---- computation range ----

// A whole number written in decimal digits, an optional sign and blanks around it; nullopt
// for anything else ("381.5", "abc", "").
std::optional<int> parse_whole_number(std::string_view text);
// "Start Wav.:": accepted when 380 <= n < current end.
std::optional<int> accept_range_start(std::string_view text, int current_end);
// "End Wav.:": accepted when current start < n <= 780.
std::optional<int> accept_range_end(std::string_view text, int current_start);

struct RangeLabel {
    std::string text;  // "Parameters in range\n380nm - 780nm"
    bool highlighted;  // the range differs from 380-780: orange label and frame border
};
RangeLabel range_label(int min_nm, int max_nm);

// ---- view range of the spectrum chart ----

inline constexpr double kViewLimitLow = 380;
inline constexpr double kViewLimitHigh = 780;
inline constexpr AxisRange kFullView{380, 800};
inline constexpr int kZoomLevelStart = 100;

// One drag step: `dx_px` the pointer's move since the previous event, `width_px` the chart
// widget's width. The view follows the pointer; the edge moved towards stops at 380 or 780.
AxisRange drag_pan(AxisRange view, double dx_px, double width_px);

struct WheelStep {
    AxisRange view;
    int zoom_level;
};
// One wheel step at the pointer's wavelength: away from the user narrows the view by 10 %
// while the zoom level is below 1000, towards widens it by 10 % while above 120; the
// wavelength under the pointer keeps its place. The zoom level is then taken from the span.
WheelStep wheel_zoom(AxisRange view, double pointer_nm, int zoom_level, bool away_from_user);
// The zoom level of a view: 500 nm is 100 %.
int zoom_level_of(AxisRange view);

// ---- touch navigation ----

struct Bounds {
    double x0, x1, y0, y1;
};

struct ChartView {
    AxisRange x, y;
    bool operator==(const ChartView&) const = default;
};

// One axis: widened to `min_span` about its middle, moved inside [b0, b1], and (b0, b1) itself
// when the data are not wider than the range.
AxisRange clamp_axis(AxisRange r, double b0, double b1, double min_span);
// Both axes; the view is left as it is when any bound is not finite.
ChartView clamp_to_bounds(ChartView v, const Bounds& b, double min_span_x, double min_span_y);
// The x range about `p` by a factor (> 1 zooms in).
AxisRange zoom_around(AxisRange x, double p, double factor);
// The fit of a chart to its data: other charts than the stability chart show at least
// -90..90 on x (xmin -90 when above 0, xmax 90 when below 90); the stability chart starts y at
// 0.95 × ymin. y ends at 1.05 × ymax.
ChartView reset_view(Bounds data, bool stability_chart);

// The points and pictures of a chart, for its data bounds.
struct ChartContent {
    std::vector<std::vector<double>> xs, ys;  // one pair per curve
    std::vector<Bounds> image_extents;
};
// Smallest and largest x and y over the finite points and the finite image extents; nullopt
// when there is nothing (the caller falls back to the plot's own limits, then its ranges).
std::optional<Bounds> data_bounds(const ChartContent& content);

// The double tap of a touch screen: a second press within 600 ms of the first and within 14
// pixels of it.
class DoubleTap {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWindow{600};
    static constexpr double kRadius2 = 196;  // 14 pixels, squared

    // True when this press completes a double tap (the memory is then disarmed).
    bool press(double x_px, double y_px, Clock::time_point now);

private:
    bool armed_ = false;
    double x_ = 0, y_ = 0;
    Clock::time_point at_{};
};

// Navigation modes of a touch-navigated chart.
inline constexpr const char* kFitAll = "fit all";
inline constexpr const char* kZoom = "zoom";

}  // namespace q58::app
