#include "foundations/ui/charts/chart_colormap.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "foundations/ui/charts/chart_figure.hpp"

namespace q58::foundations::ui {

namespace {

QCPColorGradient from_stops(const std::map<double, QColor>& stops) {
    QCPColorGradient g;
    g.setColorInterpolation(QCPColorGradient::ciRGB);
    g.setColorStops(QMap<double, QColor>(stops));
    g.setLevelCount(256);
    return g;
}

// Perceptually uniform maps, sampled at ninths of their range.
const std::map<double, QColor>& viridis_stops() {
    static const std::map<double, QColor> s{
        {0.0, QColor("#440154")},   {0.125, QColor("#472d7b")}, {0.25, QColor("#3b528b")},
        {0.375, QColor("#2c728e")}, {0.5, QColor("#21918c")},   {0.625, QColor("#28ae80")},
        {0.75, QColor("#5ec962")},  {0.875, QColor("#addc30")}, {1.0, QColor("#fde725")}};
    return s;
}

const std::map<double, QColor>& plasma_stops() {
    static const std::map<double, QColor> s{
        {0.0, QColor("#0d0887")},   {0.125, QColor("#4c02a1")}, {0.25, QColor("#7e03a8")},
        {0.375, QColor("#a92395")}, {0.5, QColor("#cc4778")},   {0.625, QColor("#e56b5d")},
        {0.75, QColor("#f89540")},  {0.875, QColor("#fdc527")}, {1.0, QColor("#f0f921")}};
    return s;
}

}  // namespace

QCPColorGradient colormap(const std::string& name) {
    if (name == "jet") {
        QCPColorGradient g(QCPColorGradient::gpJet);
        g.setLevelCount(256);
        return g;
    }
    if (name == "gray") {
        QCPColorGradient g(QCPColorGradient::gpGrayscale);
        g.setLevelCount(256);
        return g;
    }
    if (name == "plasma") return from_stops(plasma_stops());
    return from_stops(viridis_stops());
}

ColormapTable::ColormapTable(const QCPColorGradient& gradient) {
    // The middle of each of the 256 levels: the gradient's own position-to-level step then
    // lands on that level whatever its rounding.
    QCPColorGradient g(gradient);
    for (std::size_t i = 0; i < rgb_.size(); ++i) rgb_[i] = g.color((double(i) + 0.5) / 255.0, QCPRange(0, 1));
}

const ColormapTable& colormap_table(const std::string& name) {
    // Built once per map: a gradient makes its 256 levels anew for every copy.
    static const ColormapTable jet(colormap("jet")), gray(colormap("gray")), plasma(colormap("plasma")),
        viridis(colormap("viridis"));
    if (name == "jet") return jet;
    if (name == "gray") return gray;
    if (name == "plasma") return plasma;
    return viridis;
}

QColor colormap_color(const std::string& name, double t) { return QColor::fromRgb(colormap_table(name).rgb(t)); }

QCPColorScale* add_color_scale(Figure& figure, const std::string& map, double lower, double upper, const QString& label,
                               double label_pt) {
    auto* scale = new QCPColorScale(&figure);
    scale->setType(QCPAxis::atRight);
    scale->setGradient(colormap(map));
    // An empty range (a uniform field) or one without values would leave the scale showing
    // whatever range it had before: widen it around the value by 10 %, as plots usually do.
    if (!std::isfinite(lower) || !std::isfinite(upper)) {
        lower = -0.1;
        upper = 0.1;
    } else if (!QCPRange::validRange(lower, upper)) {
        const double mid = (lower + upper) / 2;
        const double half = mid == 0 ? 0.1 : 0.1 * std::abs(mid);
        lower = mid - half;
        upper = mid + half;
    }
    scale->setDataRange(QCPRange(lower, upper));
    scale->setLabel(label);
    scale->axis()->setLabelFont(figure.font(label_pt));
    scale->axis()->setTickLabelFont(figure.font(label_pt));
    // Beside the axes box, outside it on the right: the box keeps the figure's margins.
    scale->setAutoMargins(QCP::msNone);
    scale->setMargins(QMargins(0, 0, 0, 0));
    // Placements of colour scales are fractions of the axes box itself: the inset layout's
    // default 12 px inner margins would shift a strip meant to stand beside the box onto it.
    figure.axes()->insetLayout()->setMargins(QMargins(0, 0, 0, 0));
    const double box_w = figure.axes_box_width();
    const double bar = figure.px(10) / box_w;
    figure.axes()->insetLayout()->addElement(scale, QRectF(1 + bar * 0.8, 0, bar, 1));
    return scale;
}

}  // namespace q58::foundations::ui
