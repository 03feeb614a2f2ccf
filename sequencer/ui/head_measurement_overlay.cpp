/*
 * Builds and draws the moving-head measurement overlay: a frame holding a polar plot of the lower
 * half-plane, a cartesian intensity-over-gamma plot with its own zoom buttons, three flux labels
 * and a coloured information box. Each measured plane gets a pair of curves from
 * begin_plane_curves, and update_plane_curves then feeds only the newest pair. The polar curves of
 * all planes are redrawn together, scaled to the largest intensity in any of them. The caller's
 * tryb_zoom string records whether the user zoomed or fitted, which decides whether new data also
 * rescales the horizontal axis; clear_plots drops every plane and redraws the empty grids.
 */
#include "sequencer/ui/head_measurement_overlay.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>
#include <vector>

#include "foundations/ui/appearance.hpp"
#include "foundations/ui/charts/chart_figure.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "sequencer/head_run_control.hpp"
#include "sequencer/ui/dmx_channel_editor.hpp"

namespace q58::sequencer::ui {

namespace fui = foundations::ui;

namespace {

// Alpha 242 of 255 gives the 95 % opacity.
const QColor kPlotFace(0x0c, 0x0c, 0x0c, 242);  // 95 % opacity
const QColor kGrid(0x50, 0x50, 0x50);

// Zero straight down, angles growing towards +x.
QPointF polar(double angle_deg, double r) {
    // Worked cases: 90° gives (r, 0) to the right, -90° gives (-r, 0) to the left, 0° gives (0,
    // -r), straight down in the plot's upward y axis.
    const double a = angle_deg * std::numbers::pi / 180.0;
    return {r * std::sin(a), -r * std::cos(a)};
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(fui::ui_font("Arial", 10, false, true));
    return l;
}

}  // namespace

HeadMeasurementOverlay::HeadMeasurementOverlay(const QString& images_dir, std::string& tryb_zoom, QWidget* parent)
    : QFrame(parent), tryb_zoom_(tryb_zoom) {
    setObjectName("frame_measure_2");
    // It covers the spectrum chart.
    setAutoFillBackground(true);
    auto* grid = new QGridLayout(this);
    auto* plots = new QVBoxLayout;
    back_button = new QPushButton(this);
    back_button->setIcon(left_arrow_icon(images_dir, 25));
    back_button->setIconSize(QSize(25, 25));
    back_button->setFixedSize(33, 33);
    plots->addWidget(back_button, 0, Qt::AlignLeft);
    plots->addWidget(heading("POLAR LID PLOT", this), 0, Qt::AlignHCenter);
    ax_polar_m = new fui::Figure(3.0, 3.2, 100, this);
    // 300 x 320 and 600 x 320 where the chart area has the room; smaller on small screens.
    ax_polar_m->setMinimumSize(240, 140);
    ax_polar_m->setMaximumSize(300, 320);
    ax_polar_m->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    plots->addWidget(ax_polar_m, 0, Qt::AlignHCenter);
    plots->addWidget(heading("CARTESIAN LID PLOT", this), 0, Qt::AlignHCenter);

    // The cartesian plot with its zoom column at its top right.
    auto* cart_cell = new QWidget(this);
    auto* cart_grid = new QGridLayout(cart_cell);
    cart_grid->setContentsMargins(0, 0, 0, 0);
    ax_cart_m = new fui::Figure(6.0, 3.2, 100, cart_cell);
    ax_cart_m->setMinimumSize(300, 140);
    ax_cart_m->setMaximumHeight(320);
    cart_cell->setMaximumHeight(320);
    ax_cart_m->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The plot spans four rows and both columns, so the buttons put in column 1 lie over its top
    // right corner rather than beside it.
    cart_grid->addWidget(ax_cart_m, 0, 0, 4, 2);
    const struct {
        const char* text;
        int row;
    } zoom_buttons[] = {{"+", 0}, {"-", 1}, {"Fit", 2}};
    for (const auto& z : zoom_buttons) {
        auto* b = new QPushButton(z.text, cart_cell);
        b->setFixedSize(36, 24);
        cart_grid->addWidget(b, z.row, 1, Qt::AlignRight | Qt::AlignTop);
        // The row is copied into the handler because the array only lives while the constructor
        // runs.
        const int row = z.row;
        connect(b, &QPushButton::clicked, this, fui::gui_handler([this, row] {
                    if (row == 2) {
                        fit_all();
                        return;
                    }
                    // scaleRange below 1 narrows each range about its centre and above 1 widens
                    // it; for example -90..90 becomes -72..72 after "+" and -112.5..112.5 after
                    // "-".
                    const double f = row == 0 ? 0.8 : 1.25;
                    ax_cart_m->xAxis->scaleRange(f);
                    ax_cart_m->yAxis->scaleRange(f);
                    // Any manual zoom stops update_plane_curves from rescaling the horizontal
                    // axis.
                    tryb_zoom_ = "zoom";
                    ax_cart_m->replot();
                }));
    }
    // Stretching the fourth, empty row keeps the three buttons packed at the top.
    cart_grid->setRowStretch(3, 1);
    plots->addWidget(cart_cell, 1);
    plots->addStretch(0);
    grid->addLayout(plots, 0, 0);

    auto* right = new QWidget(this);
    right->setMinimumWidth(250);
    auto* r = new QVBoxLayout(right);
    name_lm_m = new QLabel(QString::fromUtf8("ᐅ   Luminous flux [lm]: in progress "), right);
    name_lm_beam_m = new QLabel(QString::fromUtf8("ᐅ   BEAM [lm]:  in progress "), right);
    name_lm_field_m = new QLabel(QString::fromUtf8("ᐅ   FILED [lm]: in progress "), right);
    for (QLabel* l : {name_lm_m, name_lm_beam_m, name_lm_field_m}) {
        l->setFont(fui::ui_font("Arial", 11, false, true));
        r->addWidget(l);
    }
    text_box_dmx = new QTextEdit(right);
    text_box_dmx->setReadOnly(true);
    text_box_dmx->setStyleSheet("QTextEdit { background-color: #0c0c0c; }");
    text_box_dmx->setTextColor(Qt::white);
    text_box_dmx->setPlainText("INFORMATION:");
    r->addWidget(text_box_dmx, 1);
    grid->addWidget(right, 0, 1);
    grid->setColumnStretch(0, 1);

    // A wheel zoom or a mouse release (after a drag, but also after a plain click) puts the plot
    // into zoom mode; a double click fits all instead.
    connect(ax_cart_m, &QCustomPlot::mouseWheel, this, [this] { tryb_zoom_ = "zoom"; });
    connect(ax_cart_m, &QCustomPlot::mouseRelease, this, [this] { tryb_zoom_ = "zoom"; });
    connect(ax_cart_m, &QCustomPlot::mouseDoubleClick, this, [this] { fit_all(); });
    // Starts with empty grids and the default -90..90 by 0..1 ranges.
    clear_plots();
}

void HeadMeasurementOverlay::add_info_dmx(const QString& info, int style) {
    // The run-control helper turns the style into the line's text and colour name. The text is
    // appended at the end of the box in that colour alone, wherever the cursor was.
    const InfoLine line = add_info_dmx_line(info.toStdString(), style);
    QTextCursor c = text_box_dmx->textCursor();
    c.movePosition(QTextCursor::End);
    QTextCharFormat fmt;
    fmt.setForeground(fui::named_color(line.colour));
    c.insertText(QString::fromStdString(line.text), fmt);
    text_box_dmx->setTextCursor(c);
    // Scrolling to the maximum keeps the newest line in view.
    text_box_dmx->verticalScrollBar()->setValue(text_box_dmx->verticalScrollBar()->maximum());
}

void HeadMeasurementOverlay::draw_polar_grid() {
    fui::Figure& f = *ax_polar_m;
    f.set_face_color(kPlotFace);
    f.set_axes_face_color(kPlotFace);
    // Axes are hidden; the drawn rings and spokes stand in for them.
    f.hide_axes();
    f.set_subplot_margins(0.04, 0.96, 0.96, 0.04);
    // The x range of -1.2..1.2 leaves room for the angle labels at radius 1.1.
    f.xAxis->setRange(-1.2, 1.2);
    // Only the lower half is shown: radius 1 reaches y = -1 and the labels sit a little below; the
    // top margin stops at 0.15.
    f.yAxis->setRange(-1.25, 0.15);
    // An equal aspect ratio keeps the rings round.
    f.set_equal_aspect(true);
    const QPen pen = f.pen(kGrid, 0.75);
    for (double ring : {0.25, 0.5, 0.75, 1.0}) {
        std::vector<double> x, y;
        // Each ring is a half circle from -90° to 90° in 3° steps, 61 points.
        for (int a = -90; a <= 90; a += 3) {
            const QPointF p = polar(a, ring);
            x.push_back(p.x());
            y.push_back(p.y());
        }
        f.add_curve(x, y, pen);
        const QPointF at = polar(0, ring);
        // Each ring's value is written at its lowest point, with up to 3 significant digits.
        f.add_text(at.x(), at.y(), QString::number(ring, 'g', 3), 6, Qt::AlignLeft | Qt::AlignTop, kGrid);
    }
    // Thirteen spokes, every 15° from -90° to 90°, each labelled in degrees just beyond the outer
    // ring.
    for (int a = -90; a <= 90; a += 15) {
        const QPointF end = polar(a, 1.0);
        f.add_line(0, 0, end.x(), end.y(), pen);
        const QPointF at = polar(a, 1.1);
        f.add_text(at.x(), at.y(), QString::number(a) + QChar(0x00B0), 6, Qt::AlignCenter, kGrid);
    }
}

void HeadMeasurementOverlay::style_cartesian() {
    fui::Figure& f = *ax_cart_m;
    f.set_face_color(kPlotFace);
    f.set_axes_face_color(kPlotFace);
    f.set_frame_color(kGrid);
    f.set_subplot_margins(0.08, 0.97, 0.95, 0.12);
    for (QCPAxis* axis : {f.xAxis, f.yAxis}) {
        axis->grid()->setPen(f.pen(kGrid, 0.75));
        axis->grid()->setSubGridVisible(true);
        axis->grid()->setSubGridPen(f.pen(kGrid, 0.5, Qt::DotLine));
        axis->grid()->setZeroLinePen(Qt::NoPen);
    }
    // Drag and wheel zoom are enabled; their mouse signals are what switch the plot into zoom
    // mode.
    f.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
}

void HeadMeasurementOverlay::fit_all() {
    // rescaleAxes fits both axes to the data; the x range is then widened to cover at least
    // -90..90, so data from -30 to 120 gives -90..120.
    ax_cart_m->rescaleAxes();
    const QCPRange x = ax_cart_m->xAxis->range();
    ax_cart_m->xAxis->setRange(std::min(x.lower, -90.0), std::max(x.upper, 90.0));
    // With no curves the y axis is set to 0..1.
    if (ax_cart_m->plottableCount() == 0) ax_cart_m->yAxis->setRange(0, 1);
    tryb_zoom_ = "fit all";
    ax_cart_m->replot();
}

void HeadMeasurementOverlay::clear_plots() {
    // The plane list is emptied first because its curve pointers die with clearPlottables.
    plane_curves_.clear();
    for (fui::Figure* f : {ax_polar_m, ax_cart_m}) {
        f->clearPlottables();
        // Both plottables and items are removed from both plots, so the polar grid has to be drawn
        // again afterwards.
        f->clearItems();
    }
    draw_polar_grid();
    style_cartesian();
    ax_cart_m->xAxis->setRange(-90, 90);
    ax_cart_m->yAxis->setRange(0, 1);
    ax_polar_m->redraw();
    ax_cart_m->redraw();
}

void HeadMeasurementOverlay::begin_plane_curves(const QString& colour, const QString& label) {
    const QColor c = fui::named_color(colour);
    PlaneCurves p;
    // Both curves start without points, in the same colour and 1-wide pen.
    p.polar = ax_polar_m->add_curve({}, {}, ax_polar_m->pen(c, 1.0), label);
    p.cart = ax_cart_m->add_curve({}, {}, ax_cart_m->pen(c, 1.0), label);
    // The new pair goes to the back of the list, the one update_plane_curves feeds.
    plane_curves_.push_back(p);
    if (!label.isEmpty()) {
        // The legends are placed again for each labelled plane; unlabelled planes leave them as
        // they are.
        ax_polar_m->place_legend(Qt::AlignTop | Qt::AlignRight, 6);
        // Upper right, left of the zoom buttons that lie over the plot's corner.
        ax_cart_m->place_legend_at(0.70, 0.97, 7);
    }
}

void HeadMeasurementOverlay::draw_polar_planes() {
    // The largest value over all planes is the common scale: peaks of 400 and 200 cd give outer
    // radii of 1 and 0.5.
    double largest = 0;
    for (const PlaneCurves& p : plane_curves_)
        for (double v : p.intensity) largest = std::max(largest, v);
    for (const PlaneCurves& p : plane_curves_) {
        QVector<double> t, x, y;
        // Only indices present in both vectors are drawn, so the shorter vector sets the count.
        for (std::size_t i = 0; i < p.gamma.size() && i < p.intensity.size(); ++i) {
            // When no intensity is above zero, every point is put at the centre instead of
            // dividing by zero.
            const QPointF at = polar(p.gamma[i], largest > 0 ? p.intensity[i] / largest : 0.0);
            // The index is the curve's key, so points are joined in measurement order rather than
            // sorted by x.
            t.push_back(static_cast<double>(i));
            x.push_back(at.x());
            y.push_back(at.y());
        }
        p.polar->setData(t, x, y);
    }
}

void HeadMeasurementOverlay::update_plane_curves(const std::vector<double>& gamma,
                                                 const std::vector<double>& intensity) {
    // With no plane begun, the points are dropped.
    if (plane_curves_.empty()) return;
    PlaneCurves& p = plane_curves_.back();
    // The points are kept so that a later, brighter plane can rescale this plane's polar curve.
    p.gamma = gamma;
    p.intensity = intensity;
    QVector<double> t, x, y;
    for (std::size_t i = 0; i < gamma.size() && i < intensity.size(); ++i) {
        t.push_back(static_cast<double>(i));
        x.push_back(gamma[i]);
        y.push_back(intensity[i]);
    }
    p.cart->setData(t, x, y);
    draw_polar_planes();
    // The vertical axis always follows the data; the horizontal one only in fit-all mode, again
    // held to at least -90..90, so a zoom or pan by the user survives new points.
    ax_cart_m->yAxis->rescale();
    if (tryb_zoom_ == "fit all") {
        ax_cart_m->xAxis->rescale();
        const QCPRange r = ax_cart_m->xAxis->range();
        ax_cart_m->xAxis->setRange(std::min(r.lower, -90.0), std::max(r.upper, 90.0));
    }
    ax_polar_m->redraw();
    ax_cart_m->redraw();
}

}  // namespace q58::sequencer::ui
