/*
 * Draws the Planckian locus on the CIE 1931 xy gamut chart. planckian_xy approximates the locus
 * point of a colour temperature with piecewise cubics, planckian_locus_temperatures supplies the
 * temperatures from the isotherm table, and draw_locus joins the points into a curve and adds
 * fixed temperature ticks with labels. make_gamut_chart builds the figure and stores it in the
 * host; create_planckian_locus needs that first and draws nothing without canvas_gamut.
 */
#include "colorimetry/ui/planckian_locus.hpp"

#include <cmath>

#include "colorimetry/colorimetry_functions.hpp"
#include "colorimetry/tables.hpp"

namespace q58::colorimetry::ui {

namespace fui = q58::foundations::ui;

namespace {

// Both endpoints are in xy chart coordinates.
struct Tick {
    double x1, y1, x2, y2;
    const char* label;  // at the upper end, or null
};

const Tick kTicks[13] = {
    {0.55, 0.44, 0.5, 0.38, "2000"},      {0.5, 0.45, 0.45, 0.37, "2500"},      {0.45, 0.44, 0.42, 0.36, "3000"},
    {0.41, 0.4, 0.4, 0.38, nullptr},      {0.39, 0.43, 0.37, 0.32, "4000"},     {0.363, 0.373, 0.36, 0.354, nullptr},
    {0.346, 0.365, 0.345, 0.34, nullptr}, {0.331, 0.35, 0.331, 0.331, nullptr}, {0.32, 0.39, 0.33, 0.28, "6000"},
    {0.3, 0.33, 0.31, 0.3, nullptr},      {0.288, 0.32, 0.3, 0.29, nullptr},    {0.28, 0.31, 0.295, 0.28, nullptr},
    {0.25, 0.34, 0.31, 0.24, "10000"},
};

void draw_locus(PlanckianLocusHost& host, double label_points) {
    fui::Figure* fig = host.canvas_gamut;
    // The host's stored axis rect takes precedence; without one the figure's own axes are used.
    QCPAxisRect* ax = host.plot1_gammut ? host.plot1_gammut : fig->axes();
    QCPAxis* xa = ax->axis(QCPAxis::atBottom);
    QCPAxis* ya = ax->axis(QCPAxis::atLeft);

    // The host's point and item lists are emptied so they describe only this drawing.
    host.planckian_locus_x.clear();
    host.planckian_locus_y.clear();
    host.planckian_locus_lines_collection.clear();
    host.planckian_locus_labels_collection.clear();
    for (double T : planckian_locus_temperatures()) {
        const auto xy = planckian_xy(T);
        // Temperatures outside 1667 to 25000 K have no point, and zero coordinates are dropped as
        // well.
        if (!xy || (*xy)[0] == 0 || (*xy)[1] == 0) continue;
        host.planckian_locus_x.push_back((*xy)[0]);
        host.planckian_locus_y.push_back((*xy)[1]);
    }

    const QPen pen = fig->pen(QColor("#000000"), 0.4);
    auto* curve = new QCPCurve(xa, ya);
    QVector<double> t, x(host.planckian_locus_x.begin(), host.planckian_locus_x.end()),
        y(host.planckian_locus_y.begin(), host.planckian_locus_y.end());
    // A QCPCurve orders points by this parameter, so index values keep table order instead of
    // sorting by x.
    for (qsizetype i = 0; i < x.size(); ++i) t << double(i);
    curve->setData(t, x, y, true);
    curve->setPen(pen);
    curve->removeFromLegend();
    host.planckian_locus_curve = curve;
    host.planckian_locus_lines_collection.push_back(curve);

    for (const Tick& tick : kTicks) {
        auto* line = new QCPItemLine(fig);
        line->setClipAxisRect(ax);
        line->start->setAxes(xa, ya);
        line->end->setAxes(xa, ya);
        line->start->setCoords(tick.x1, tick.y1);
        line->end->setCoords(tick.x2, tick.y2);
        line->setPen(pen);
        host.planckian_locus_lines_collection.push_back(line);
    }
    for (const Tick& tick : kTicks) {
        if (!tick.label) continue;
        // Bottom-aligned at the tick's first end, so the text sits above it.
        QCPItemText* text = fig->add_text(tick.x1, tick.y1, tick.label, label_points,
                                          Qt::AlignHCenter | Qt::AlignBottom, QColor("#777777"));
        text->position->setAxes(xa, ya);
        host.planckian_locus_labels_collection.push_back(text);
    }
}

}  // namespace

std::vector<double> planckian_locus_temperatures() {
    std::vector<double> out;
    const ConstTable& table = QUORVANE_EQUIDISTANT_ISOTERMS;
    out.reserve(table.rows);
    // Column 0 is in mired; the kelvin value is truncated toward zero, so 4000.9 becomes 4000.
    for (std::size_t r = 0; r < table.rows; ++r) out.push_back(std::trunc(mired_to_kelvin(table(r, 0))));
    return out;
}

std::optional<std::array<double, 2>> planckian_xy(double T) {
    // Written as a negated range test so that NaN is rejected as well.
    if (!(T >= 1667 && T <= 25000)) return std::nullopt;
    const double T2 = T * T, T3 = T2 * T;
    // x is a cubic in 1/T with a break at 4000 K, and y is then a cubic in x with breaks at 2222
    // and 4000 K. At T = 4000 the first x branch gives x ≈ 0.3805 and the middle y branch gives y
    // ≈ 0.3767.
    const double x = T <= 4000 ? -266123900 / T3 - 234358.9 / T2 + 877.6956 / T + 0.17991
                               : -3025846900 / T3 + 2107037.9 / T2 + 222.6347 / T + 0.24039;
    const double x2 = x * x, x3 = x2 * x;
    double y;
    if (T <= 2222)
        y = -1.1063814 * x3 - 1.3481102 * x2 + 2.18555832 * x - 0.20219683;
    else if (T <= 4000)
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    else
        y = 3.081758 * x3 - 5.8733867 * x2 + 3.75112997 * x - 0.37001483;
    return std::array<double, 2>{x, y};
}

void create_planckian_locus(PlanckianLocusHost& host) {
    if (!host.canvas_gamut) return;
    // Labels are 12 points here; the other overload scales them to twice the given size and passes
    // a refresh hint to the replot.
    draw_locus(host, 12);
    host.canvas_gamut->replot_shown();
}

void create_planckian_locus(PlanckianLocusHost& host, double size) {
    if (!host.canvas_gamut) return;
    draw_locus(host, 2 * size);
    host.canvas_gamut->replot_shown(QCustomPlot::rpRefreshHint);
}

std::unique_ptr<fui::Figure> make_gamut_chart(PlanckianLocusHost& host, double width_in, double height_in,
                                              const QString& background_path, bool white) {
    auto fig = std::make_unique<fui::Figure>(width_in, height_in, 100);
    // A dark face is drawn at 95 % opacity; a white one is opaque.
    QColor face = white ? QColor(Qt::white) : QColor(Qt::black);
    if (!white) face.setAlphaF(0.95f);
    fig->set_face_color(face);
    fig->set_axes_face_color(face);
    fig->set_frame_color(white ? QColor(Qt::black) : QColor("#B0B0B0"));
    fig->set_tight_layout();
    fig->show_box();
    fig->xAxis->setRange(0, 0.75);
    fig->yAxis->setRange(0, 0.9);
    // The background image is stretched over fixed chart coordinates inside the axis ranges.
    fig->add_image_file(background_path, 0, 0.73469, 0, 0.8338);
    for (QCPAxis* axis : {fig->xAxis, fig->yAxis}) {
        axis->grid()->setVisible(true);
        axis->grid()->setPen(fig->pen(QColor(128, 128, 128), 0.25));
        axis->grid()->setZeroLinePen(Qt::NoPen);
        axis->setTickLabelFont(fig->font(8));
        // At the main window's size steps of 0.1 ran their labels together ("0.10.20.3").
        axis->setTicker(QSharedPointer<fui::SpacedTicker>::create(axis));
    }
    // The host keeps non-owning pointers, so the returned figure must outlive any later
    // create_planckian_locus call.
    host.canvas_gamut = fig.get();
    host.plot1_gammut = fig->axes();
    return fig;
}

}  // namespace q58::colorimetry::ui
