/*
 * Turns TM-30-18 bin and sample values into what the charts display, without touching any widget:
 * bar heights, label text and position, y-axis limits and corner texts. The two shift charts share
 * one pass that scales its limits from the bar heights, while local fidelity uses fixed limits. In
 * each bin model a non-finite value becomes an empty bar labelled N/A. The chart widgets draw the
 * resulting models.
 */
#include "colorimetry/ui/tm30_chart_models.hpp"

#include <algorithm>
#include <cmath>

#include "foundations/formats/number_text.hpp"

namespace q58::colorimetry::ui {

namespace fnd = q58::foundations;

namespace {
// Scales the lowest and highest bar heights by `factor`. For example, heights from -5 to 12 with
// factor 1.86 give limits -9.3 and 22.32. Because lo and hi start from bin 0, all-positive bars
// also give a positive y_lower, which the callers then pull below zero.
void limits_from_heights(BinChartModel& m, double factor) {
    double lo = m.bars[0].height, hi = m.bars[0].height;
    for (const BinBar& b : m.bars) {
        lo = std::min(lo, b.height);
        hi = std::max(hi, b.height);
    }
    m.y_lower = factor * lo;
    m.y_upper = factor * hi;
}
}  // namespace

namespace {
// Shift charts: upright labels above positive bars and below negative ones, `gap` away.
template <class Height, class Label>
BinChartModel shift_model(const Tm30BinValues& values, Height height, Label label, double gap) {
    BinChartModel m;
    for (std::size_t j = 0; j < TM30_BIN_COUNT; ++j) {
        BinBar& b = m.bars[j];
        b.rotated = true;
        // NaN and infinity both count as empty and give a zero-height bar.
        const bool empty = !std::isfinite(values[j]);
        b.height = empty ? 0 : height(values[j]);
        b.label = empty ? " N/A" : label(values[j], b.height);
        b.below = b.height < 0;
        // The label sits `gap` beyond the end of the bar, in the bar's direction. A zero-height
        // bar counts as positive, so its label goes above.
        b.label_y = b.below ? b.height - gap : b.height + gap;
    }
    limits_from_heights(m, 1.86);
    return m;
}
}  // namespace

BinChartModel chroma_shift_model(const Tm30BinValues& values) {
    // The label is built from the truncated height, not the raw value: 12.7 gives height 12 and "
    // 12%", and -3.9 gives -3 and " -3%".
    BinChartModel m = shift_model(
        values, [](double v) { return std::trunc(v); },
        [](double, double h) { return " " + std::to_string(static_cast<long long>(h)) + "%"; }, 1);
    // With the limits -9.3..22.32 from the example above, truncation gives -9 and 22, and the
    // minimum then widens -9 to -10.
    m.y_lower = std::min(std::trunc(m.y_lower), -10.0);
    m.y_upper = std::max(std::trunc(m.y_upper), 10.0);
    return m;
}

BinChartModel hue_shift_model(const Tm30BinValues& values) {
    // Heights are rounded half to even at 2 decimals, while the label formats the unrounded value.
    BinChartModel m = shift_model(
        values, [](double v) { return fnd::round_half_even(v, 2); },
        [](double v, double) { return fnd::fixed_text(v, 2); }, 0.03);
    m.y_lower = std::min(m.y_lower, -0.1);
    m.y_upper = std::max(m.y_upper, 0.1);
    return m;
}

BinChartModel local_fidelity_model(const Tm30BinValues& values) {
    BinChartModel m;
    for (std::size_t j = 0; j < TM30_BIN_COUNT; ++j) {
        BinBar& b = m.bars[j];
        if (!std::isfinite(values[j])) {
            b.height = 0;
            b.label = "N/A";
        } else {
            // The value is rounded to an int and converted back, so the label shows exactly the
            // bar height: 85.6 gives 86 and "86".
            b.height = double(fnd::round_to_int(values[j]));
            b.label = std::to_string(static_cast<long long>(b.height));
        }
        // Every label sits one unit above its bar top, so an N/A label sits at 1. The fixed upper
        // limit of 110 leaves room above a bar of 100.
        b.label_y = b.height + 1;
    }
    m.y_lower = 0;
    m.y_upper = 110;
    return m;
}

std::string chroma_tick_text(double tick) { return std::to_string(static_cast<long long>(std::trunc(tick))) + "%"; }

std::string hue_tick_text(double tick) { return fnd::fixed_text(tick, 2); }

std::string index_corner_text(std::optional<double> value) {
    // An empty optional, NaN and infinity all give "N/A".
    if (!value || !std::isfinite(*value)) return "N/A";
    return std::to_string(fnd::round_to_int(*value));
}

std::string cct_corner_text(std::optional<double> cct) {
    if (!cct || !std::isfinite(*cct)) return "N/A";
    return std::to_string(fnd::round_to_int(*cct)) + " K";
}

std::string duv_corner_text(std::optional<double> duv) {
    // Only an empty optional or NaN gives "N/A" here; an infinite Duv is passed on to fixed_text.
    if (!duv || std::isnan(*duv)) return "N/A";
    return fnd::fixed_text(*duv, 4);
}

double tm30_label_size(double W, bool sample_chart) {
    // Worked sizes: W = 6 gives 5 + 6 = 11 points, and the sample chart at W = 12 gives 5 + 6 = 11
    // points as well.
    return sample_chart ? 5.0 / 12.0 * W + 0.5 * W : 5.0 / 6.0 * W + W;
}

std::vector<double> sample_fidelity_heights(const Tm30SampleValues& values) {
    std::vector<double> out;
    out.reserve(values.size());
    // 87.9 gives 87, and NaN or infinity gives 0.
    for (double v : values) out.push_back(std::isfinite(v) ? std::trunc(v) : 0.0);
    return out;
}

std::optional<std::vector<std::array<double, 2>>> contour_points(const Tm30BinValues& x, const Tm30BinValues& y) {
    // Only the x coordinates are checked for NaN.
    if (std::any_of(x.begin(), x.end(), [](double v) { return std::isnan(v); })) return std::nullopt;
    std::vector<std::array<double, 2>> points;
    for (std::size_t j = 0; j < TM30_BIN_COUNT; ++j)
        if (x[j] != 0 && y[j] != 0) points.push_back({x[j], y[j]});
    return points;
}

}  // namespace q58::colorimetry::ui
