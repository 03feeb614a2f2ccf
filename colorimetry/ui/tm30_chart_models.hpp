#pragma once
// What the TM-30-18 charts show, computed from the evaluation's values without drawing: bar
// heights, value labels and their placement, axis limits, corner texts.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "colorimetry/tm30_result.hpp"

namespace q58::colorimetry::ui {

struct BinBar {
    double height = 0;
    std::string label;
    double label_y = 0;
    bool rotated = false;  // standing upright (90°)
    bool below = false;    // label hangs below label_y (negative bars)
};

struct BinChartModel {
    std::array<BinBar, TM30_BIN_COUNT> bars;
    double y_lower = 0, y_upper = 0;
};

// Local chroma shift: heights truncated to whole percent, labels " 12%", limits at least ±10.
BinChartModel chroma_shift_model(const Tm30BinValues& shift_values);
// Local hue shift: heights rounded to 2 decimals, labels "0.00", limits at least ±0.1.
BinChartModel hue_shift_model(const Tm30BinValues& shift_values);
// Local fidelity: heights rounded to whole numbers, labels "86", limits 0..110.
BinChartModel local_fidelity_model(const Tm30BinValues& fidelity_values);

// Tick label of the chroma-shift axis ("-10%") and of the hue-shift axis ("0.05").
std::string chroma_tick_text(double tick);
std::string hue_tick_text(double tick);

// Corner texts of the colour vector graphic.
std::string index_corner_text(std::optional<double> value);  // Rf, Rg: whole number or "N/A"
std::string cct_corner_text(std::optional<double> cct);      // "2856 K" or "N/A"
std::string duv_corner_text(std::optional<double> duv);      // "-0.0012" or "N/A"

// Font size in points of the labels of a chart given at `W` inches: 5/6 W + W, halved for the
// sample chart. From the chart's own size, not from the width its figure happens to have when
// it is drawn: a figure hidden in a stack or squeezed in a cell at that moment would leave its
// texts too small to read until the next drawing.
double tm30_label_size(double W, bool sample_chart = false);

// Sample fidelity bars: whole-number heights (a value that is no number gives an empty bar).
std::vector<double> sample_fidelity_heights(const Tm30SampleValues& values);

// Test points of the gamut contour: bins in order, points with a coordinate exactly 0 left out.
// Empty when any x is NaN (no contour is drawn).
std::optional<std::vector<std::array<double, 2>>> contour_points(const Tm30BinValues& path_x_test,
                                                                 const Tm30BinValues& path_y_test);

}  // namespace q58::colorimetry::ui
