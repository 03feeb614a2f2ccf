/*
 * Turns mouse input on the spectrum chart, and Return in the two range entries, into changes of
 * the shared AppState. Two ranges are kept apart. min/max_mavelenght_c is the computation range,
 * set from the entries. min/max_mavelenght is the visible x range, which drag, wheel and double
 * click move and which change_plot_scale_x applies. Mouse moves store the wavelength under the
 * pointer in position_x_mouse, the point the wheel zooms about. zoom_level_ follows the wheel and
 * restarts at kZoomLevelStart on full view. While czy_zmieniono_podglad is set, by an accepted
 * range or a right click, the wheel does nothing.
 */
#include "app/ui/spectrum_navigation.hpp"

#include <QMouseEvent>
#include <QWheelEvent>

#include "app/chart_navigation.hpp"
#include "app/ui/chart_area.hpp"
#include "app/ui/options_bar.hpp"
#include "app/ui/results_panel.hpp"

namespace q58::app::ui {

// The chart is the QObject parent, so this object is destroyed with the chart.
SpectrumNavigation::SpectrumNavigation(AppState& state, ChartArea& chart, OptionsBar& options, ResultsPanel& results)
    : QObject(&chart),
      state_(state),
      chart_(chart),
      options_(options),
      results_(results),
      zoom_level_(kZoomLevelStart) {
    connect(options_.entry_start_from_nm, &QLineEdit::returnPressed, this, [this] { change_min_wavelenght(); });
    connect(options_.entry_end_nm, &QLineEdit::returnPressed, this, [this] { change_max_wavelenght(); });
    QCustomPlot* plot = chart_.fig_spec;
    // The wavelength under the pointer is followed without a button held, for the wheel.
    plot->setMouseTracking(true);
    connect(plot, &QCustomPlot::mousePress, this, [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton) scroll_start(e);
        // A right press only sets the flag that stops the wheel from zooming.
        if (e->button() == Qt::RightButton) on_off_plot_backgroun();
    });
    // Any button's release ends a drag.
    connect(plot, &QCustomPlot::mouseRelease, this, [this](QMouseEvent*) { dragging_ = false; });
    connect(plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
        // The position is stored before panning, so the wheel always zooms about the latest
        // pointer wavelength.
        on_mouse_move(e);
        if (e->buttons() & Qt::LeftButton) scroll_move(e);
    });
    connect(plot, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* e) { mouse_wheel(e); });
    connect(plot, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton) change_to_zoom_full();
    });
}

void SpectrumNavigation::change_min_wavelenght() {
    // The start is checked against the current end, cut to int. On refusal the entry shows the
    // value in force again and nothing else changes; for example, an end of 780.6 is checked and
    // shown as 780.
    const auto n = accept_range_start(options_.entry_start_from_nm->text().toStdString(),
                                      static_cast<int>(state_.max_mavelenght_c));
    if (!n) {
        options_.entry_start_from_nm->setText(QString::number(static_cast<int>(state_.min_mavelenght_c)));
        return;
    }
    state_.min_mavelenght_c = *n;
    range_accepted();
}

void SpectrumNavigation::change_max_wavelenght() {
    const auto n =
        accept_range_end(options_.entry_end_nm->text().toStdString(), static_cast<int>(state_.min_mavelenght_c));
    if (!n) {
        options_.entry_end_nm->setText(QString::number(static_cast<int>(state_.max_mavelenght_c)));
        return;
    }
    state_.max_mavelenght_c = *n;
    range_accepted();
}

void SpectrumNavigation::range_accepted() {
    state_.czy_zmieniono_podglad = true;
    const RangeLabel label =
        range_label(static_cast<int>(state_.min_mavelenght_c), static_cast<int>(state_.max_mavelenght_c));
    results_.show_range_label(QString::fromStdString(label.text), label.highlighted);
}

void SpectrumNavigation::change_plot_scale_x() {
    QCPAxis* x = chart_.plot1_spec->axis(QCPAxis::atBottom);
    // The range is read back so the state holds exactly what the axis accepted.
    x->setRange(state_.min_mavelenght, state_.max_mavelenght);
    state_.min_mavelenght = x->range().lower;
    state_.max_mavelenght = x->range().upper;
    chart_.fig_spec->replot();
}

void SpectrumNavigation::scroll_start(QMouseEvent* event) {
    last_x_ = event->position().x();
    dragging_ = true;
}

void SpectrumNavigation::scroll_move(QMouseEvent* event) {
    if (!dragging_) return;
    const double x = event->position().x();
    const QCPRange now = chart_.plot1_spec->axis(QCPAxis::atBottom)->range();
    // drag_pan converts the pixel movement since the last event into wavelength, using the plot
    // width.
    const AxisRange view = drag_pan({now.lower, now.upper}, x - last_x_, chart_.fig_spec->width());
    state_.min_mavelenght = view.lo;
    state_.max_mavelenght = view.hi;
    change_plot_scale_x();
    // last_x_ moves on each event, so each step pans only by the new movement.
    last_x_ = x;
}

void SpectrumNavigation::mouse_wheel(QWheelEvent* event) {
    // Shift with Alt is the combination the wheel leaves alone.
    if (state_.czy_zmieniono_podglad || event->modifiers() == (Qt::ShiftModifier | Qt::AltModifier)) return;
    // When there is no vertical wheel movement, the horizontal one is used instead.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta == 0) return;
    const QCPRange now = chart_.plot1_spec->axis(QCPAxis::atBottom)->range();
    const WheelStep step = wheel_zoom({now.lower, now.upper}, state_.position_x_mouse, zoom_level_, delta > 0);
    state_.min_mavelenght = step.view.lo;
    state_.max_mavelenght = step.view.hi;
    change_plot_scale_x();
    // The zoom level is taken from the range as applied, not from the step.
    zoom_level_ = zoom_level_of({state_.min_mavelenght, state_.max_mavelenght});
}

void SpectrumNavigation::change_to_zoom_full() {
    state_.min_mavelenght = kFullView.lo;
    state_.max_mavelenght = kFullView.hi;
    change_plot_scale_x();
    zoom_level_ = kZoomLevelStart;
}

void SpectrumNavigation::on_off_plot_backgroun() { state_.czy_zmieniono_podglad = true; }

void SpectrumNavigation::on_mouse_move(QMouseEvent* event) {
    const QPointF p = event->position();
    // Moves outside the plot area keep the last stored wavelength.
    if (!chart_.plot1_spec->rect().contains(p.toPoint())) return;
    state_.position_x_mouse = chart_.plot1_spec->axis(QCPAxis::atBottom)->pixelToCoord(p.x());
}

}  // namespace q58::app::ui
