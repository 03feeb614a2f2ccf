#pragma once
// What the LID report's polar and Cartesian charts show, worked out without drawing: the curves
// of the planes C0/C180 (and C90/C270 when both exist), the radial and vertical limits, and the
// window of the rendered polar chart that the framed picture keeps. Drawing is done by a
// renderer on the chart layer.
#include <filesystem>
#include <optional>
#include <vector>

#include "reports/lid_photometry.hpp"

namespace q58::reports {

struct ChartCurves {
    std::vector<double> gamma;
    std::vector<double> c0, c180;
    std::optional<std::vector<double>> c90, c270;  // both or neither
    double gamma_max = 0;                          // γ of the largest intensity
};

// The curves of the table's planes; none when it has no C0 or no C180 column.
std::optional<ChartCurves> chart_curves(const LidTable& t, double gamma_max);

// M: the largest of 1.0 and the maxima of the drawn planes.
double chart_peak(const ChartCurves& c);

struct PolarLayout {
    double r_max;     // the radius runs from 0 to r_max
    double y_centre;  // vertical place of the centre of the angles in the framed picture
};

// 2.2·M with the centre in the middle when the maximum lies beyond 45° or the distribution
// reaches 180°; otherwise 1.5·M with the centre at three quarters of the height.
PolarLayout polar_layout(const ChartCurves& c);

struct PixelWindow {
    int left = 0, top = 0, width = 0, height = 0;
};

// The part of a rendered polar chart of width × height pixels that the framed picture keeps:
// a margin of 2.5 % of the width is cut from every side, then a square of side 4a (a = an eighth
// of the remaining height) around the centre, shifted down by a when y_centre is 0.75. Kept
// inside the picture.
PixelWindow polar_window(int width, int height, double y_centre);

struct ReportChartFiles {
    std::filesystem::path polar;      // the framed polar chart
    std::filesystem::path cartesian;  // the Cartesian chart
};

// Draws the report's charts into files of `images_folder` ("plot_polar_2.png",
// "plot_polar_crop.png", "cartesian_plot_field.png") and returns the two the report shows.
// Throws std::runtime_error when a file cannot be written.
class LidChartRenderer {
public:
    virtual ~LidChartRenderer() = default;
    virtual ReportChartFiles render(const ChartCurves& curves, const std::filesystem::path& images_folder) = 0;
};

}  // namespace q58::reports
