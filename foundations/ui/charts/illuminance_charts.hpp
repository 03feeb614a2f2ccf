#pragma once
// Charts of one quantity known at scattered points of a plane (illuminance E, chromaticity x
// or y, CCT on the visualiser's plane cells): filled isolines, isolines with a colour bar, a
// 3-D contour chart, a 3-D surface and a false-colour map. Each call builds a new figure that
// the caller owns; none shows or saves it. Fewer than three points, or points on one line,
// throw q58::foundations::TriangulationError and build nothing.
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "foundations/numerics/scattered_grid.hpp"
#include "foundations/ui/charts/chart_figure.hpp"
#include "foundations/ui/charts/projection_painter.hpp"

namespace q58::foundations::ui {

// What a builder drew, for its caller and its tests.
struct IlluminanceChart {
    std::unique_ptr<Figure> figure;
    ProjectionItem* view = nullptr;  // the 3-D view of the 3-D charts
    QCPColorScale* color_scale = nullptr;
    RegularGrid grid;                   // the interpolated 300 × 300 grid
    std::vector<double> levels;         // contour levels drawn
    std::vector<QString> level_labels;  // inline labels, in drawing order
    std::string label_format;           // printf format of the inline labels
    std::string scale_format;           // printf format of the colour bar's labels
    double floor_z = 0;                 // height of the flat contours of the 3-D charts
};

using Values = std::vector<double>;

IlluminanceChart izoline_malowane(const QString& label, const Values& x, const Values& y, const Values& z,
                                  double fontsize = 15);

IlluminanceChart same_izolinie(const QString& label, const Values& x, const Values& y, const Values& z,
                               const QString& color = "black", double fontsiz = 15);

IlluminanceChart plot_3d_contour(const QString& label, const QString& label_Z, const Values& x, const Values& y,
                                 const Values& z, const QString& color = "black");

IlluminanceChart plot_3d_surface(const QString& label, const QString& label_Z, const Values& x, const Values& y,
                                 const Values& z, double fontsiz = 15, const QString& color = "black",
                                 double dpi = 100);

IlluminanceChart visualize_spot(const QString& label, const QString& label_Z, const Values& x, const Values& y,
                                const Values& z, double fontsiz = 15, const QString& color = "black", double dpi = 100,
                                const std::string& cmap = "jet");

}  // namespace q58::foundations::ui
