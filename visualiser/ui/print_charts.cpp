/*
 * Builds the print charts of the image export from one PrintCurves: C0 over +γ and C180 over −γ in
 * red, and C90 and C270 in blue only when both are present. render_print_polar passes these to the
 * shared polar renderer, and print_frame_figure frames a window cut from that image.
 * print_cartesian_cd and print_cartesian_lx both start from cartesian_base and differ in scale,
 * axis ranges and labels. Each call returns a new image or figure to its caller.
 */
#include "visualiser/ui/print_charts.hpp"

#include <algorithm>
#include <cmath>

#include "foundations/formats/number_text.hpp"
#include "foundations/numerics/chart_math.hpp"
#include "foundations/ui/charts/chart_polar.hpp"
#include "visualiser/ui/polar_renderer.hpp"

namespace q58::visualiser::ui {

namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;

namespace {

const QColor kRed(255, 0, 0, 230), kBlue(0, 0, 255, 230);  // opacity 0.9

std::vector<double> negated(const std::vector<double>& v) {
    std::vector<double> out(v.size());
    std::transform(v.begin(), v.end(), out.begin(), [](double x) { return -x; });
    return out;
}

std::vector<double> scaled(const std::vector<double>& v, double k) {
    std::vector<double> out(v.size());
    std::transform(v.begin(), v.end(), out.begin(), [k](double x) { return x * k; });
    return out;
}

// Text of v rounded to an integer, used for the degree ticks and the value labels.
QString whole(double v) { return QString::fromStdString(fnd::repr(fnd::round_to_int(v))); }

// The figure both Cartesian charts share: curves over ±γ with their fills, the styling and
// the x labels in degrees; the y axis without labels or tick marks.
std::unique_ptr<fui::Figure> cartesian_base(const PrintCurves& c, double k) {
    auto fig = std::make_unique<fui::Figure>(5, 5, 300);
    fig->set_face_color(Qt::white);
    fig->set_axes_face_color(QColor(255, 255, 255, 128));
    fig->set_tight_layout();
    // Each curve is scaled by k and filled from 0 up to the curve; the cd chart passes k = 1.
    const auto curve = [&](const std::vector<double>& x, const std::vector<double>& values, const QColor& color) {
        const std::vector<double> y = scaled(values, k);
        fig->add_fill_between(x, std::vector<double>(x.size(), 0.0), y, QBrush(kCurveFill));
        fig->add_curve(x, y, fig->pen(color, 1));
    };
    // Negating γ mirrors C180 (and C270) onto the left half while reusing the same γ values.
    const std::vector<double> minus = negated(c.gamma);
    curve(c.gamma, c.c0, kRed);
    curve(minus, c.c180, kRed);
    // The blue pair is drawn only when both C90 and C270 exist; one of them alone is not drawn.
    if (c.c90 && c.c270) {
        curve(c.gamma, *c.c90, kBlue);
        curve(minus, *c.c270, kBlue);
    }
    const QColor spine(0, 0, 0, 128);
    // All four axes get a faint spine, thin black ticks, no sub-ticks and a dotted grey grid
    // without the zero line.
    for (QCPAxis* axis : {fig->xAxis, fig->yAxis, fig->xAxis2, fig->yAxis2}) {
        axis->setVisible(true);
        axis->setBasePen(fig->pen(spine, 0.5));
        axis->setTickPen(fig->pen(Qt::black, 0.5));
        axis->setSubTickPen(Qt::NoPen);
        axis->setTickLabelFont(fig->font(10));
        axis->setTickLabelColor(Qt::black);
        axis->grid()->setPen(fig->pen(QColor("grey"), 0.5, Qt::DotLine));
        axis->grid()->setZeroLinePen(Qt::NoPen);
    }
    // The dotted mesh lies over the fills.
    fig->addLayer(QStringLiteral("grid_over"), fig->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    for (QCPAxis* axis : {fig->xAxis, fig->yAxis}) {
        axis->grid()->setVisible(true);
        axis->grid()->setLayer(QStringLiteral("grid_over"));
    }
    // The top and right axes keep only their spine: no ticks, no labels and no grid.
    for (QCPAxis* axis : {fig->xAxis2, fig->yAxis2}) {
        axis->setTicks(false);
        axis->setTickLabels(false);
        axis->grid()->setVisible(false);
    }
    // The x labels are whole degrees, for example "-90°".
    fig->xAxis->setTicker(QSharedPointer<fui::FormattedTicker>::create([](double v) { return whole(v) + "°"; }));
    fig->yAxis->setTickLabels(false);
    fig->yAxis->setTickPen(Qt::NoPen);
    return fig;
}

}  // namespace

QImage render_print_polar(const PrintCurves& c, double range_factor, double dpi) {
    const std::vector<double> minus = negated(c.gamma);
    std::vector<PolarCurve> curves{{c.gamma, c.c0, kRed, 1, true}, {minus, c.c180, kRed, 1, true}};
    if (c.c90 && c.c270) {
        curves.push_back({c.gamma, *c.c90, kBlue, 1, true});
        curves.push_back({minus, *c.c270, kBlue, 1, true});
    }
    // The radius reaches range_factor × the peak, drawn in the default style.
    return render_polar_chart(curves, range_factor * c.peak, PolarChartStyle{}, dpi);
}

std::unique_ptr<fui::Figure> print_frame_figure(const QImage& window, double centre_height) {
    auto fig = std::make_unique<fui::Figure>(6, 6, 100);
    fig->set_face_color(Qt::white);
    fig->set_axes_face_color(Qt::white);
    // No legend entries, labels outside the frame, in 7 pt.
    fui::draw_square_with_angle_labels(*fig, 1.0, 15, centre_height, window, {}, Qt::black, "out", 7);
    return fig;
}

std::unique_ptr<fui::Figure> print_cartesian_cd(const PrintCurves& c) {
    auto fig = cartesian_base(c, 1.0);
    // The x range is ± the largest γ rounded to an integer; an empty γ gives 0.
    const double g = double(fnd::round_to_int(c.gamma.empty() ? 0.0 : *std::max_element(c.gamma.begin(), c.gamma.end())));
    fig->xAxis->setRange(-g, g);
    // 10 % headroom above the peak.
    const double top = 1.1 * c.peak;
    fig->yAxis->setRange(0, top);
    const std::vector<double> ticks = fnd::nice_ticks(0, top, 6);
    // The ticker places grid lines at the nice ticks with blank labels; the values are written as
    // texts at x 0 instead.
    fig->yAxis->setTicker(QSharedPointer<fui::FormattedTicker>::create([](double) { return QString(); }, ticks));
    bool peak_below_all = true;
    // Starting at 1 skips the 0 tick, and ticks above the top are not labelled. If the peak lies
    // below every labelled tick, a label of the peak itself goes 1 % above it. Example: with
    // labelled ticks 50 and 100 and a peak of 100, no extra label is added.
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        if (ticks[i] > top + 1e-9) continue;
        fig->add_text(0, ticks[i], whole(ticks[i]) + " cd", 10)->setClipToAxisRect(true);
        if (c.peak >= ticks[i]) peak_below_all = false;
    }
    if (peak_below_all) fig->add_text(0, 1.01 * c.peak, whole(c.peak) + " cd", 10)->setClipToAxisRect(true);
    return fig;
}

std::unique_ptr<fui::Figure> print_cartesian_lx(const PrintCurves& c, const LuxScale& s,
                                                std::optional<double> mean_field) {
    auto fig = cartesian_base(c, s.k);
    const double x = mean_field && *mean_field < 30.0 ? 60.0 : 90.0;
    fig->xAxis->setRange(-x, x);
    double top = 0;
    // top is the largest scaled value over the rows present; the null entries stand for an absent
    // C90 or C270.
    for (const auto* row : {&c.c0, &c.c180, c.c90 ? &*c.c90 : nullptr, c.c270 ? &*c.c270 : nullptr})
        if (row)
            for (double v : *row) top = std::max(top, v * s.k);
    fig->yAxis->setRange(-0.05 * top, 1.05 * top);  // the data's range with 5 % margins
    // c0 must not be empty. The "500 lx" label sits 1 % above the scaled C0 peak.
    const double c0_max = *std::max_element(c.c0.begin(), c.c0.end());
    fig->add_text(0, 1.01 * s.k * c0_max, QStringLiteral("500 lx"), 10)->setClipToAxisRect(true);
    // The distance box lies in axes coordinates at the top-left corner, with an 80 % opaque white
    // fill and border.
    QCPItemText* box = fig->add_text(0.02, 0.98,
                                     QStringLiteral("Distance: %1 m").arg(QString::fromStdString(fnd::repr(s.distance))),
                                     10, Qt::AlignLeft | Qt::AlignTop, Qt::black, fui::Coords::axes);
    box->setBrush(QBrush(QColor(255, 255, 255, 204)));
    box->setPen(fig->pen(QColor(0, 0, 0, 204), 1));
    const double pad = fig->px(3);  // 0.3 of the 10-point font
    box->setPadding(QMargins(int(pad), int(pad), int(pad), int(pad)));
    return fig;
}

}  // namespace q58::visualiser::ui
