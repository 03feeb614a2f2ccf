#pragma once
// Colour maps of the charts ("jet", "gray", "viridis", "plasma") and colour scales beside an
// axes box.
#include <QColor>
#include <string>

#include "foundations/ui/charts/qcustomplot_lean.hpp"

namespace q58::foundations::ui {

class Figure;

// The colour map of that name; an unknown name gives "viridis".
QCPColorGradient colormap(const std::string& name);

// Colour of position t in 0..1 of the map (clamped).
QColor colormap_color(const std::string& name, double t);

// A vertical colour scale right of the figure's axes box over lower..upper, with a label.
// The figure's right margin must leave room for it. Inset placements of the axes (a legend
// too) are then fractions of the axes box itself, without the default 12 px inner margin.
QCPColorScale* add_color_scale(Figure& figure, const std::string& map, double lower, double upper, const QString& label,
                               double label_pt = 10);

}  // namespace q58::foundations::ui
