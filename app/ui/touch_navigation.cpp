/*
 * Adds touch-style navigation to a chart figure: a small toolbar of zoom-out, zoom-in and fit
 * buttons in the top-right corner, plus an event filter for double taps, drag panning and wheel
 * zoom. Zooming and panning change only the x range and keep the y range. Their results pass
 * through clamp_to_bounds against the extent of what is drawn. The shared mode string records
 * kFitAll or kZoom for its owner, and mark highlights the button of the current state. The figure
 * is the QObject parent, so this object goes when the figure does.
 */
#include "app/ui/touch_navigation.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "app/ui/installation_images.hpp"
#include "app/ui/ui_helpers.hpp"
#include "foundations/ui/safe_gui_call.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;

// `mode` is held by reference and written on each fit, zoom and pan, so it must outlive this
// object. `stability_chart` goes to the fit-all computation, and the minimum spans go to every
// clamp_to_bounds call.
TouchNavigation::TouchNavigation(fui::Figure* figure, std::string& mode, bool stability_chart,
                                 InstallationImages& images, const QColor& button_color, double min_span_x,
                                 double min_span_y)
    : QObject(figure),
      fig_(figure),
      mode_(mode),
      stability_(stability_chart),
      button_color_(button_color),
      min_span_x_(min_span_x),
      min_span_y_(min_span_y) {
    // The toolbar is a child of the figure that floats over it, not a member of a layout.
    toolbar = new QFrame(fig_);
    toolbar->setObjectName(QStringLiteral("touch_nav_toolbar"));
    toolbar->setStyleSheet(QStringLiteral("QFrame#touch_nav_toolbar { background-color: #101010; }"));
    auto* column = new QVBoxLayout(toolbar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto button = [&](const char* icon) {
        auto* b = new QPushButton(toolbar);
        b->setFixedSize(80, 35);
        const QPixmap pixmap = images.pixmap(QString::fromLatin1(icon), 30, 30);
        if (!pixmap.isNull()) {
            b->setIcon(pixmap);
            b->setIconSize(QSize(30, 30));
        }
        column->addWidget(b);
        return b;
    };
    button_zoom_out = button("zoom_minus.png");
    button_zoom_in = button("zoom_plus.png");
    button_fit = button("zoom_all.png");
    // Each click zooms by a factor of 1.2 (or 1/1.2) around the centre of the current x range.
    connect(button_zoom_out, &QPushButton::clicked, this, fui::gui_handler([this] { zoom(1 / 1.2); }));
    connect(button_zoom_in, &QPushButton::clicked, this, fui::gui_handler([this] { zoom(1.2); }));
    connect(button_fit, &QPushButton::clicked, this, fui::gui_handler([this] { reset_view(); }));
    // adjustSize gives the toolbar its real width before place_toolbar aligns it to the right
    // edge.
    toolbar->adjustSize();
    mark(button_fit);
    place_toolbar();
    // The filter goes in last, after the toolbar exists, because its Resize case moves the
    // toolbar.
    fig_->installEventFilter(this);
}

void TouchNavigation::mark(QPushButton* marked) {
    // The marked button turns grey30; the others take the button colour given at construction.
    for (QPushButton* b : {button_zoom_out, button_zoom_in, button_fit})
        set_button_color(b, b == marked ? QStringLiteral("grey30") : button_color_.name());
}

void TouchNavigation::place_toolbar() {
    // Places the toolbar 6 pixels from the figure's right edge and 3 from its top. raise keeps it
    // above the plot.
    toolbar->move(fig_->width() - toolbar->width() - 6, 3);
    toolbar->raise();
}

// The hit test uses the axis rectangle only, so presses on the labels or margins neither pan nor
// zoom.
bool TouchNavigation::inside(const QPointF& p) const { return fig_->axes()->rect().contains(p.toPoint()); }

// Collects the points of each graph, each QCPCurve plottable and each ImageItem's corners (sorted,
// so a flipped image still gives min below max). Graphs are also plottables, but the QCPCurve cast
// skips them, so no points are counted twice. When data_bounds finds nothing, for example on an
// empty chart, the current axis ranges serve as the bounds.
Bounds TouchNavigation::bounds() const {
    ChartContent content;
    for (int i = 0; i < fig_->graphCount(); ++i) {
        std::vector<double> xs, ys;
        for (const auto& d : *fig_->graph(i)->data()) {
            xs.push_back(d.key);
            ys.push_back(d.value);
        }
        content.xs.push_back(std::move(xs));
        content.ys.push_back(std::move(ys));
    }
    for (int i = 0; i < fig_->plottableCount(); ++i) {
        auto* curve = qobject_cast<QCPCurve*>(fig_->plottable(i));
        if (!curve) continue;
        std::vector<double> xs, ys;
        for (const auto& d : *curve->data()) {
            xs.push_back(d.key);
            ys.push_back(d.value);
        }
        content.xs.push_back(std::move(xs));
        content.ys.push_back(std::move(ys));
    }
    for (int i = 0; i < fig_->itemCount(); ++i) {
        if (auto* image = dynamic_cast<fui::ImageItem*>(fig_->item(i))) {
            const QPointF a = image->topLeft->coords(), b = image->bottomRight->coords();
            content.image_extents.push_back(
                {std::min(a.x(), b.x()), std::max(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.y(), b.y())});
        }
    }
    if (const auto b = data_bounds(content)) return *b;
    const QCPRange x = fig_->xAxis->range(), y = fig_->yAxis->range();
    return {x.lower, x.upper, y.lower, y.upper};
}

void TouchNavigation::apply(const ChartView& v) {
    fig_->xAxis->setRange(v.x.lo, v.x.hi);
    fig_->yAxis->setRange(v.y.lo, v.y.hi);
    // A queued replot merges several range changes from one burst of events into one repaint.
    fig_->replot(QCustomPlot::rpQueuedReplot);
}

void TouchNavigation::reset_view() {
    const ChartView v = q58::app::reset_view(bounds(), stability_);
    apply(v);
    mode_ = kFitAll;
    mark(button_fit);
}

// Only x zooms around `p`. The y range is restored from the current axes even if the clamp changed
// it.
void TouchNavigation::zoom_around(double p, double factor) {
    const QCPRange x = fig_->xAxis->range(), y = fig_->yAxis->range();
    const ChartView v{q58::app::zoom_around({x.lower, x.upper}, p, factor), {y.lower, y.upper}};
    const ChartView c = clamp_to_bounds(v, bounds(), min_span_x_, min_span_y_);
    apply({c.x, {y.lower, y.upper}});
    mode_ = kZoom;
    mark(factor > 1 ? button_zoom_in : button_zoom_out);
    set_button_color(button_fit, button_color_.name());
}

void TouchNavigation::zoom(double factor) { zoom_around(fig_->xAxis->range().center(), factor); }

// Only the figure's events are handled. All except the wheel return false, so the figure still
// receives them.
bool TouchNavigation::eventFilter(QObject* watched, QEvent* event) {
    if (watched != fig_) return false;
    switch (event->type()) {
        case QEvent::Resize:
            place_toolbar();
            break;
        // A double click only sets the flag. The reset then happens at the next press, and that
        // press does not start a pan.
        case QEvent::MouseButtonDblClick:
            reset_pending_ = true;
            break;
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPointF p = e->position();
            // tap_ reports a double tap from two press positions and times, which also requests
            // the reset.
            if (tap_.press(p.x(), p.y(), DoubleTap::Clock::now())) reset_pending_ = true;
            if (reset_pending_) {
                reset_pending_ = false;
                reset_view();
                return false;
            }
            // A left press inside the axes starts a pan. It records the x coordinate under the
            // pointer and the x range at that moment.
            if (e->button() == Qt::LeftButton && inside(p)) {
                panning_ = true;
                press_x_ = fig_->xAxis->pixelToCoord(p.x());
                const QCPRange x = fig_->xAxis->range();
                press_range_ = {x.lower, x.upper};
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            // Any button release ends the pan.
            panning_ = false;
            break;
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Moves outside the axes are ignored, but the pan resumes if the pointer comes back
            // before the release.
            if (!panning_ || !inside(e->position())) break;
            // Both positions against the range at the press, so the data follow the pointer.
            const QRect box = fig_->axes()->rect();
            // Example: the press range is 0..10, the box is 100 pixels wide starting at 50, and
            // the press at pixel 100 gave press_x_ = 5. With the pointer now at 80, x_now = 3 and
            // dx = -2, so the range becomes 2..12 and the value 5 is drawn at pixel 80, under the
            // pointer.
            const double x_now =
                press_range_.lo + (e->position().x() - box.left()) / box.width() * (press_range_.hi - press_range_.lo);
            const double dx = x_now - press_x_;
            const QCPRange y = fig_->yAxis->range();
            const ChartView v{{press_range_.lo - dx, press_range_.hi - dx}, {y.lower, y.upper}};
            const ChartView c = clamp_to_bounds(v, bounds(), min_span_x_, min_span_y_);
            apply({c.x, {y.lower, y.upper}});
            mode_ = kZoom;
            mark(button_zoom_in);
            break;
        }
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            if (!inside(e->position())) break;
            // 120 units make one notch. One notch up gives a factor of 1.2, two notches 1.44, and
            // one notch down 1/1.2. A zero vertical delta, as from a purely horizontal scroll, is
            // ignored.
            const double steps = e->angleDelta().y() / 120.0;
            if (steps == 0) break;
            double p = fig_->xAxis->pixelToCoord(e->position().x());
            // If the pointer's coordinate is not finite, the zoom centres on the middle of the
            // range instead.
            if (!std::isfinite(p)) p = fig_->xAxis->range().center();
            zoom_around(p, std::pow(1.2, steps));
            // The wheel event is consumed so the figure does not also act on it.
            return true;
        }
        default:
            break;
    }
    return false;
}

}  // namespace q58::app::ui
