/*
 * Builds and updates the spectral chart: a rounded frame holding a title over a grid cell, and in
 * that cell one figure with three curves drawn over a spectral-colour image. A drawing sets a
 * curve's points with show_curve; make_mask then hides the colours above that curve, and
 * make_shades darkens the wavelengths outside a band. Masks and shades live on a "mask" layer that
 * sits below the curves' layer and above the image. Other widgets can be stacked in the same grid
 * cell over the figure as overlays. Replots are queued rather than immediate.
 */
#include "app/ui/chart_area.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/ui/installation_images.hpp"
#include "app/ui/ui_helpers.hpp"
#include "foundations/ui/appearance.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;

namespace {

// Keeps an axes box's left margin at least a fraction of its figure's width as the figure is
// resized; the axes widen it further when their labels need it.
class LeftMarginFollower : public QObject {
public:
    // The figure is passed as parent, so the follower is deleted along with it.
    LeftMarginFollower(QObject* parent, QCPAxisRect* axes, double fraction)
        : QObject(parent), axes_(axes), fraction_(fraction) {}

protected:
    // Returns false so the resize still reaches the figure; e.g. a width of 600 px at 0.07 sets a
    // minimum left margin of 42 px.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            if (auto* w = qobject_cast<QWidget*>(watched))
                axes_->setMinimumMargins(QMargins(int(std::lround(fraction_ * w->width())), 0, 0, 0));
        return false;
    }

private:
    QCPAxisRect* axes_;
    double fraction_;
};

}  // namespace

// grid_1nm is kept for resetting curves; pixel_wavelengths only sets the curves' starting zero
// data.
ChartArea::ChartArea(QWidget* parent, InstallationImages& images, std::vector<double> grid_1nm,
                     const std::vector<double>& pixel_wavelengths)
    : QFrame(parent), grid_1nm_(std::move(grid_1nm)) {
    setObjectName(QStringLiteral("FRAME_3"));
    setStyleSheet(
        QStringLiteral("QFrame#FRAME_3 { background-color: %1; border-radius: 10px; }").arg(fui::dark::frame.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 6);
    column->setSpacing(2);
    title = make_label(QStringLiteral("Spectral Distribution"), this, 16, true);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title, 0);

    chart_cell = new QWidget(this);
    auto* cell = new QGridLayout(chart_cell);
    cell->setContentsMargins(0, 0, 0, 0);
    column->addWidget(chart_cell, 1);

    fig_spec = new fui::Figure(5.0, 3.89, 100, chart_cell);
    fig_spec->setMinimumSize(200, 150);
    fig_spec->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    canvas_spec = fig_spec;
    plot1_spec = fig_spec->axes();
    fig_spec->set_face_color(QColor("#111111"));
    fig_spec->set_axes_face_color(QColor("#000000"));
    fig_spec->set_frame_color(QColor("#ABABAB"));
    fig_spec->set_subplot_margins(0.07, 0.98, 0.96, 0.05);
    // At 7 % of a narrow chart the widest counts ("70000.0") would lose their first digits: the
    // left margin is 7 % or what the tick labels need, whichever is wider.
    plot1_spec->setAutoMargins(QCP::msLeft);
    // Set once here because the filter only reacts to later resize events.
    plot1_spec->setMinimumMargins(QMargins(int(std::lround(0.07 * fig_spec->width())), 0, 0, 0));
    fig_spec->installEventFilter(new LeftMarginFollower(fig_spec, plot1_spec, 0.07));
    QCPAxis* x = plot1_spec->axis(QCPAxis::atBottom);
    QCPAxis* y = plot1_spec->axis(QCPAxis::atLeft);
    std::vector<double> ticks;
    // Ticks every 40 nm: 360, 400, …, 800 (12 values); 360 lies outside the 380–800 view.
    for (int nm = 360; nm <= 800; nm += 40) ticks.push_back(nm);
    x->setTicker(QSharedPointer<QCPAxisTicker>(
        new fui::FormattedTicker([](double v) { return QString::number(v, 'f', 0); }, ticks)));
    y->setTicker(QSharedPointer<QCPAxisTicker>(
        new fui::FormattedTicker([](double v) { return QString::asprintf("%6.1f", v); })));
    for (QCPAxis* a : {x, y}) a->setTickLabelFont(fig_spec->font(9, false, false, QStringLiteral("Arial")));
    x->grid()->setVisible(false);
    y->grid()->setVisible(false);
    x->setRange(380, 800);

    line_plot = fig_spec->addGraph(x, y);
    line_plot_2 = fig_spec->addGraph(x, y);
    line_plot_3 = fig_spec->addGraph(x, y);
    const QVector<double> start_x(pixel_wavelengths.begin(), pixel_wavelengths.end());
    const QVector<double> zeros(start_x.size(), 0.0);
    // The final true marks the keys as already sorted, which relies on the pixel wavelengths being
    // ascending.
    for (QCPGraph* g : {line_plot, line_plot_2, line_plot_3}) g->setData(start_x, zeros, true);
    line_plot->setPen(fig_spec->pen(Qt::white, 3));
    line_plot_2->setPen(fig_spec->pen(Qt::gray, 1.5));
    line_plot_3->setPen(fig_spec->pen(Qt::gray, 1.5));

    // The spectral colours fill the whole plot until a drawing masks them above its curve.
    const QImage strip = images.image(QStringLiteral("spectral_bacground.png"));
    // The image spans 380–780 nm and 0–70000 counts; if it fails to load, no image is added and
    // set_image_extent does nothing.
    if (!strip.isNull()) obraz_do_wypelnienia = fig_spec->add_image(strip, 380, 780, 0, 70000);
    y->setRange(0, 70000);
    // Masks and shades lie between the colours and the curves.
    fig_spec->addLayer(QStringLiteral("mask"), fig_spec->layer(QStringLiteral("main")), QCustomPlot::limBelow);
    cell->addWidget(fig_spec, 0, 0);
}

void ChartArea::show_curve(QCPGraph* line, const std::vector<double>& x, const std::vector<double>& y,
                           const QColor& color, const QString& label) {
    // Extra points in the longer vector are dropped, and the keys are passed as sorted, so x must
    // be ascending. Only the pen's colour changes; its width is kept.
    const std::size_t n = std::min(x.size(), y.size());
    QVector<double> keys(static_cast<qsizetype>(n)), values(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n; ++i) {
        keys[static_cast<qsizetype>(i)] = x[i];
        values[static_cast<qsizetype>(i)] = y[i];
    }
    line->setData(keys, values, true);
    QPen pen = line->pen();
    pen.setColor(color);
    line->setPen(pen);
    line->setName(label);
}

QCPRange ChartArea::y_range() const { return plot1_spec->axis(QCPAxis::atLeft)->range(); }

void ChartArea::apply_ranges(double x_lo, double x_hi, double y_lo, double y_hi) {
    plot1_spec->axis(QCPAxis::atBottom)->setRange(x_lo, x_hi);
    plot1_spec->axis(QCPAxis::atLeft)->setRange(y_lo, y_hi);
}

void ChartArea::set_image_extent(double x0, double x1, double y0, double y1) {
    if (!obraz_do_wypelnienia) return;
    // The top-left corner takes y1 because the higher count is at the top of the plot.
    obraz_do_wypelnienia->topLeft->setCoords(x0, y1);
    obraz_do_wypelnienia->bottomRight->setCoords(x1, y0);
}

// fill_obj takes whatever safe_remove_fill returns.
void ChartArea::remove_mask() { fill_obj = fui::safe_remove_fill(plot1_spec, fill_obj); }

void ChartArea::make_mask(const std::vector<double>& x, const std::vector<double>& y, double top) {
    remove_mask();
    const std::size_t n = std::min(x.size(), y.size());
    // A little past the top, so no edge of the colours shows along the frame.
    std::vector<double> lower(n), upper(n, top + 0.02 * std::abs(top));
    for (std::size_t i = 0; i < n; ++i) lower[i] = std::min(y[i], top);
    QCPCurve* mask = fig_spec->add_fill_between(x, lower, upper, QBrush(QColor("#111111")));
    mask->setLayer(QStringLiteral("mask"));
    fill_obj = mask;
}

void ChartArea::make_shades(double min_nm, double max_nm) {
    fill_1 = fui::safe_remove_fill(plot1_spec, fill_1);
    fill_2 = fui::safe_remove_fill(plot1_spec, fill_2);
    const QBrush shade(QColor(0, 0, 0, 153));
    auto band = [&](double x0, double x1) {
        // Each band covers 0–70000 counts, the same height as the colour image.
        QCPCurve* c = fig_spec->add_polygon({x0, x1, x1, x0}, {0, 0, 70000, 70000}, shade);
        c->setLayer(QStringLiteral("mask"));
        return c;
    };
    // Wide enough for any view the operator can reach.
    fill_1 = band(0, min_nm);
    // e.g. min 400 and max 700 shade 0–400 nm and 700–2000 nm.
    fill_2 = band(max_nm, 2000);
}

void ChartArea::show_legend() {
    fig_spec->place_legend(Qt::AlignTop | Qt::AlignRight, 9);
    fig_spec->legend->setBrush(QColor("#111111"));
    fig_spec->legend->setTextColor(Qt::white);
    fig_spec->legend->setBorderPen(QPen(QColor("#ABABAB")));
    for (QCPGraph* g : {line_plot, line_plot_2, line_plot_3}) {
        // Only named curves are listed; reset_line clears a curve's name, so a reset curve drops
        // out of the legend.
        if (g->name().isEmpty())
            g->removeFromLegend();
        else
            g->addToLegend();
    }
}

void ChartArea::request_redraw() { fig_spec->replot(QCustomPlot::rpQueuedReplot); }

void ChartArea::reset_line(QCPGraph* line, const QColor& color) {
    // The reset curve lies on the 1 nm grid, not on the pixel wavelengths it started with.
    const QVector<double> x(grid_1nm_.begin(), grid_1nm_.end());
    line->setData(x, QVector<double>(x.size(), 0.0), true);
    line->setName(QString());
    QPen pen = line->pen();
    pen.setColor(color);
    line->setPen(pen);
    fig_spec->replot(QCustomPlot::rpQueuedReplot);
}

void ChartArea::hide_line_1() { reset_line(line_plot, Qt::white); }
void ChartArea::hide_line_2() { reset_line(line_plot_2, Qt::gray); }
void ChartArea::hide_line_3() {
    reset_line(line_plot_3, Qt::gray);
    // Only hiding the third curve also hides the legend.
    if (fig_spec->legend) fig_spec->legend->setVisible(false);
}

void ChartArea::show_overlay(QWidget* overlay) {
    if (!overlay) return;
    auto* cell = static_cast<QGridLayout*>(chart_cell->layout());
    // The overlay shares grid cell (0,0) with the figure, and raise() puts it on top of the
    // figure.
    if (overlay->parentWidget() != chart_cell) overlay->setParent(chart_cell);
    if (cell->indexOf(overlay) < 0) cell->addWidget(overlay, 0, 0);
    overlay->show();
    overlay->raise();
}

void ChartArea::hide_overlay(QWidget* overlay) {
    // Overlays that are not in the layout are left alone; one that is removed keeps chart_cell as
    // its parent, so show_overlay can add it back.
    if (!overlay_shown(overlay)) return;
    chart_cell->layout()->removeWidget(overlay);
    overlay->hide();
}

bool ChartArea::overlay_shown(const QWidget* overlay) const {
    // const_cast because indexOf takes a non-const widget pointer.
    return overlay && chart_cell->layout()->indexOf(const_cast<QWidget*>(overlay)) >= 0;
}

}  // namespace q58::app::ui
