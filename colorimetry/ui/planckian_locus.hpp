#pragma once
// The Planckian locus with 13 isotherm ticks and six temperature labels on a window's CIE 1931
// x, y chart. The window owns the chart; the locus is drawn once, while the chart is built.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "foundations/ui/charts/chart_figure.hpp"

namespace q58::colorimetry::ui {

// What a window with a chromaticity chart carries for the locus: its axes and canvas, and the
// fields the drawing fills.
struct PlanckianLocusHost {
    QCPAxisRect* plot1_gammut = nullptr;
    foundations::ui::Figure* canvas_gamut = nullptr;

    std::vector<double> planckian_locus_x, planckian_locus_y;  // highest temperature first
    QCPCurve* planckian_locus_curve = nullptr;
    // The locus first, then the 13 ticks.
    std::vector<QCPLayerable*> planckian_locus_lines_collection;
    // "2000", "2500", "3000", "4000", "6000", "10000".
    std::vector<QCPItemText*> planckian_locus_labels_collection;
};

// Temperatures of the isotherm table's rows, truncated to whole kelvins, table order.
std::vector<double> planckian_locus_temperatures();

// Chromaticity of the Planckian locus by the cubic-spline approximation (1667..25000 K);
// empty outside that range.
std::optional<std::array<double, 2>> planckian_xy(double T);

// The main window's form: labels at 12 points, redraw when the GUI is idle.
void create_planckian_locus(PlanckianLocusHost& host);
// The visualiser's and the report window's form: labels at 2·size points, redraw at once.
void create_planckian_locus(PlanckianLocusHost& host, double size);

// A CIE 1931 chromaticity chart as the windows build it: face black (opacity 0.95) or white,
// frame and ticks "#B0B0B0" (black on white), x 0..0.75, y 0..0.9, the diagram picture
// stretched over x 0..0.73469 and y 0..0.8338 (drawn without it, and logged, when the file is
// missing), a major grid. The host fields' axes and canvas point at the new figure.
std::unique_ptr<foundations::ui::Figure> make_gamut_chart(PlanckianLocusHost& host, double width_in, double height_in,
                                                          const QString& background_path, bool white = false);

}  // namespace q58::colorimetry::ui
