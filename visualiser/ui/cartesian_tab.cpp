/*
 * Draws the Cartesian chart of one C plane joined with its opposite plane over signed γ, and wires
 * it to the tab's controls. The intensity view smooths the joined profile, fills it and lists the
 * 50 % and 10 % angles to the right of the plot; the X, Y and Z view draws the three unsmoothed
 * joined profiles. Both start from prepare_axes, so an early return still leaves a cleared,
 * gridded chart, and both set the γ range before fitting the value axis with fit_values.
 * CartesianTab redraws through radiobaton_kart_draw whenever the plane picker or the quantity
 * buttons change, reading the application's loaded distribution.
 */
#include "visualiser/ui/cartesian_tab.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundations/formats/number_text.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "visualiser/lid_loading.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "visualiser/view_geometry.hpp"

namespace q58::visualiser::ui {

namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;

namespace {

// Cleared axes in the dark style, the plot area ending at 80 % of the width, grid behind.
void prepare_axes(fui::Figure& fig, bool label_size) {
    clear_figure(fig);
    // The right margin at 0.8 leaves the space where draw_cartesian_intensity writes its angle
    // list.
    fig.set_subplot_margins(0.125, 0.8, 0.88, 0.11);
    fig.set_axes_face_color(QColor(kChartBackground));
    for (QCPAxis* axis : fig.axes()->axes()) {
        axis->setVisible(true);
        axis->setBasePen(fig.pen(Qt::white, 0.5));
        axis->setTickPen(fig.pen(Qt::white, 0.5));
        axis->setSubTickPen(fig.pen(Qt::white, 0.3));
        axis->setTickLabelColor(Qt::white);
        // Only the intensity view asks for the larger tick label font.
        if (label_size) axis->setTickLabelFont(fig.font(3));
    }
    for (QCPAxis* axis : {fig.xAxis, fig.yAxis}) {
        axis->setTickLength(0, int(std::lround(fig.px(2))));
        axis->setSubTickLength(0, int(std::lround(fig.px(1))));
        QColor major(0xa0, 0xa0, 0xa0);
        major.setAlphaF(0.7f);
        QColor minor(Qt::gray);
        minor.setAlphaF(0.5f);
        axis->grid()->setVisible(true);
        axis->grid()->setPen(fig.pen(major, 0.4, Qt::DashLine));
        axis->grid()->setSubGridVisible(true);
        axis->grid()->setSubGridPen(fig.pen(minor, 0.2, Qt::DotLine));
        axis->grid()->setZeroLinePen(Qt::NoPen);
    }
    // The top and right axes carry no ticks.
    for (QCPAxis* axis : {fig.xAxis2, fig.yAxis2}) axis->setTicks(false);
}

// The value axis fitted to the curves with 5 % to spare, as an autoscaled axis leaves.
void fit_values(fui::Figure& fig, const std::vector<const std::vector<double>*>& curves, bool from_zero) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // With from_zero the range always includes 0, as for intensities; otherwise it spans only the
    // values.
    double lo = from_zero ? 0.0 : inf, hi = from_zero ? 0.0 : -inf;
    for (const auto* c : curves)
        for (double v : *c) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // Without any value and without from_zero, both bounds stay infinite and the axis keeps its
    // range.
    if (!std::isfinite(lo) || !std::isfinite(hi)) return;
    // Example: values 0 to 400 give pad 20 and a range of −20 to 420. A flat curve at 5 gets pad
    // max(1, 0.25) = 1 and a range of 4 to 6.
    const double pad = hi > lo ? 0.05 * (hi - lo) : std::max(1.0, std::fabs(hi) * 0.05);
    fig.yAxis->setRange(lo - pad, hi + pad);
}

}  // namespace

bool draw_cartesian_intensity(fui::Figure& fig, const LoadedDistribution& d, double c) {
    const auto profile = joined_profile(d.tablica_katow_C_unchnge, c, d.tablica_swiatlosci_unchnge,
                                        d.tablica_katow_y_unchnge);
    // Prepared before the profile check, so a missing profile still clears the chart to its grid.
    prepare_axes(fig, true);
    if (!profile) {
        draw_now(fig);
        return false;
    }
    Profile smooth;
    try {
        smooth = smooth_joined_halves(*profile, kCartesianDegree);
    } catch (const SmoothingError& e) {
        show_chart_message(fig, QStringLiteral("C%1 cannot be drawn:\n%2 distinct angles are needed, the plane has %3.")
                                    .arg(QString::fromStdString(fnd::repr(c)))
                                    .arg(kCartesianDegree + 1)
                                    .arg(distinct_sorted(*profile).angles.size()));
        return false;
    }
    // Row indices of c and of c + 180 in the C list; the marks come from these raw rows, not from
    // the smoothed curve.
    const std::size_t own = std::size_t(std::find(d.tablica_katow_C_unchnge.begin(), d.tablica_katow_C_unchnge.end(), c) -
                                        d.tablica_katow_C_unchnge.begin());
    const std::size_t opp =
        std::size_t(std::find(d.tablica_katow_C_unchnge.begin(), d.tablica_katow_C_unchnge.end(), c + 180) -
                    d.tablica_katow_C_unchnge.begin());
    const CartesianMarks m = cartesian_marks(d.tablica_swiatlosci_unchnge[own], d.tablica_swiatlosci_unchnge[opp],
                                             d.tablica_katow_y_unchnge);
    QColor fill(Qt::yellow);
    fill.setAlphaF(0.35f);
    const std::vector<double> zeros(smooth.angles.size(), 0.0);
    fig.add_fill_between(smooth.angles, zeros, smooth.values, QBrush(fill));
    fig.add_curve(smooth.angles, smooth.values, fig.pen(Qt::red, 1));
    // The γ range is 1.2 times the left 10 % angle on each side: y10_left −40 gives −48 to 48. A
    // non-negative or NaN left angle fails x1 > x0 and falls back to −1 to 1.
    double x0 = 1.2 * m.y10_left, x1 = -1.2 * m.y10_left;
    if (!(x1 > x0)) x0 = -1, x1 = 1;
    fig.xAxis->setRange(x0, x1);
    fit_values(fig, {&smooth.values}, true);

    const double M = *std::max_element(smooth.values.begin(), smooth.values.end());
    // The labels sit 5 % of the γ span beyond the right edge, in the margin prepare_axes keeps:
    // −48 to 48 gives 52.8.
    const double tx = x1 + 0.05 * (x1 - x0);
    const auto align = Qt::AlignLeft | Qt::AlignBottom;
    fig.add_text(tx, 1.01 * M, QStringLiteral("Angles:"), 4, align, Qt::white);
    const std::pair<const char*, double> marks[] = {
        {"y50_left=", m.y50_left}, {"y50_right=", m.y50_right}, {"y10_left=", m.y10_left}, {"y10_right=", m.y10_right}};
    // The heading stands at 1.01 of the peak and the four marks at 0.95, 0.90, 0.85 and 0.80 of
    // it.
    double y = 0.95;
    for (const auto& [name, angle] : marks) {
        fig.add_text(tx, y * M, QString::fromStdString(name + fnd::rounded_text(angle, 2)) + QStringLiteral("\u00B0"),
                     3, align, Qt::white);
        y -= 0.05;
    }
    draw_now(fig);
    return true;
}

void draw_cartesian_xyz(fui::Figure& fig, const LoadedDistribution& d, double c) {
    prepare_axes(fig, false);
    std::vector<Profile> profiles;
    // The X rows are kept by name because the opposite X row sets the γ range below.
    std::vector<std::vector<double>> x_rows = numeric_rows(d.tablica_X_unchnge, "X");
    for (const auto& rows : {x_rows, numeric_rows(d.tablica_Y_unchnge, "Y"), numeric_rows(d.tablica_Z_unchnge, "Z")}) {
        auto p = joined_profile(d.tablica_katow_C_unchnge, c, rows, d.tablica_katow_y_unchnge);
        // Any of the three quantities without a joined profile ends the drawing, leaving only the
        // grid.
        if (!p) {
            draw_now(fig);
            return;
        }
        profiles.push_back(std::move(*p));
    }
    const std::size_t opp =
        std::size_t(std::find(d.tablica_katow_C_unchnge.begin(), d.tablica_katow_C_unchnge.end(), c + 180) -
                    d.tablica_katow_C_unchnge.begin());
    // The range runs from 1.2 times the opposite plane's left field angle to its mirror image; a
    // range that does not increase becomes −1 to 1.
    const double left = left_field_angle(x_rows[opp], d.tablica_katow_y_unchnge);
    double x0 = 1.2 * left, x1 = 1.2 * std::fabs(left);
    if (!(x1 > x0)) x0 = -1, x1 = 1;
    const QColor colours[3] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) fig.add_curve(profiles[i].angles, profiles[i].values, fig.pen(colours[i], 1));
    fig.xAxis->setRange(x0, x1);
    // Colour values need not reach 0, so the axis fits only their span.
    fit_values(fig, {&profiles[0].values, &profiles[1].values, &profiles[2].values}, false);
    draw_now(fig);
}

CartesianTab::CartesianTab(app_raprot& app, QFrame* frame) : QObject(frame), app_(app) {
    QGridLayout* grid = make_content_grid(frame);
    controls = make_plane_controls(frame, grid);
    cheklist_C_kart = controls.picker;
    radio_var_kart = controls.quantity;
    // The figure is released from its owning pointer; the tab keeps only the raw pointer.
    fig_kart = make_dark_chart(5.0, 6.2).release();
    place_chart(grid, fig_kart);
    connect(cheklist_C_kart, &QComboBox::currentIndexChanged, this, [this] { change_C_kart_to_draw(); });
    connect(radio_var_kart, &QButtonGroup::idClicked, this, fui::gui_handler([this] { radiobaton_kart_draw(); }));
}

void CartesianTab::set_plane_choices(const QStringList& choices) { ui::set_plane_choices(controls, choices); }

void CartesianTab::radiobaton_kart_draw() {
    const auto c = chosen_plane(controls);
    if (!c) return;
    // Button id 2 selects X, Y and Z; any other id draws intensity.
    if (radio_var_kart->checkedId() == 2) {
        if (!app_.plane_calculation.has_xyz()) return;
        // Reading X, Y and Z as numbers can throw; the failure is logged as a warning and does not
        // leave the handler.
        try {
            update_cartesian_plot_XYZ(*c);
        } catch (const std::exception& e) {
            spdlog::warn("the Cartesian X, Y and Z view of C{} is not drawn: {}", fnd::repr(*c), e.what());
        }
        return;
    }
    update_cartesian_plot(*c);
}

// A plane change redraws in whatever quantity is checked.
void CartesianTab::change_C_kart_to_draw() { radiobaton_kart_draw(); }

void CartesianTab::update_cartesian_plot(double c) { draw_cartesian_intensity(*fig_kart, app_.plane_calculation, c); }

void CartesianTab::update_cartesian_plot_XYZ(double c) { draw_cartesian_xyz(*fig_kart, app_.plane_calculation, c); }

}  // namespace q58::visualiser::ui
