#pragma once
// Colour maps of the charts ("jet", "gray", "viridis", "plasma") and colour scales beside an
// axes box.
#include <QColor>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "foundations/ui/charts/qcustomplot_lean.hpp"

namespace q58::foundations::ui {

class Figure;

// The colour map of that name; an unknown name gives "viridis".
QCPColorGradient colormap(const std::string& name);

// The 256 levels of a map, looked up as the gradient itself looks them up.
class ColormapTable {
public:
    explicit ColormapTable(const QCPColorGradient& gradient);
    // Colour of position t in 0..1 (clamped; not a number counts as 0), fully opaque.
    QRgb rgb(double t) const {
        if (!std::isfinite(t)) t = 0;
        t = std::clamp(t, 0.0, 1.0);
        return rgb_[std::min(std::size_t(t * 255), rgb_.size() - 1)] | 0xff000000u;
    }

private:
    std::array<QRgb, 256> rgb_{};
};

// The map's table, built once per map for the whole program (unknown names give "viridis").
const ColormapTable& colormap_table(const std::string& name);

// Colour of position t in 0..1 of the map (clamped).
QColor colormap_color(const std::string& name, double t);

// A vertical colour scale right of the figure's axes box over lower..upper, with a label.
// The figure's right margin must leave room for it. Inset placements of the axes (a legend
// too) are then fractions of the axes box itself, without the default 12 px inner margin.
QCPColorScale* add_color_scale(Figure& figure, const std::string& map, double lower, double upper, const QString& label,
                               double label_pt = 10);

}  // namespace q58::foundations::ui
