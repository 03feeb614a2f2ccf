/*
 * Builds the Polar tab's grid, plane controls and polar figure, and routes both picker changes and
 * radio clicks into one redraw path, radiobaton_polar_draw. That path reads the chosen plane and
 * draws either the intensities or the X, Y and Z curves of app_.plane_calculation in the window's
 * polar colours. Until then the figure shows a constant circle.
 */
#include "visualiser/ui/polar_tab.hpp"

#include <spdlog/spdlog.h>

#include "foundations/ui/safe_gui_call.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"
#include "visualiser/ui/visualiser_window.hpp"

namespace q58::visualiser::ui {

PolarTab::PolarTab(app_raprot& app, QFrame* frame) : QObject(frame), app_(app) {
    QGridLayout* grid = make_content_grid(frame);
    controls = make_plane_controls(frame, grid);
    cheklist_C_polar = controls.picker;
    radio_var_polar = controls.quantity;
    fig_polar = make_polar_frame().release();
    place_chart(grid, fig_polar);
    connect(cheklist_C_polar, &QComboBox::currentIndexChanged, this, [this] { change_C_polar_to_draw(); });
    connect(radio_var_polar, &QButtonGroup::idClicked, this,
            foundations::ui::gui_handler([this] { radiobaton_polar_draw(); }));

    // Until a distribution is loaded: a circle of the constant 3 all round.
    std::vector<double> angles(1000), values(1000, 3.0);
    // 1000 angles from 0° to 360° inclusive, in steps of 360/999, so the first and last points
    // coincide and the circle closes.
    for (std::size_t i = 0; i < angles.size(); ++i) angles[i] = 360.0 * double(i) / double(angles.size() - 1);
    update_polar_plot_fig_ax_canvas(values, angles, *fig_polar, false);
}

void PolarTab::set_plane_choices(const QStringList& choices) { ui::set_plane_choices(controls, choices); }

// Only the background and the text colour come from the window; the disc and the label padding
// keep the style's defaults.
PolarChartStyle PolarTab::chart_style() const {
    PolarChartStyle style;
    style.background = QColor(app_.color_polar_plot);
    style.text = QColor(app_.polac_text_color);
    return style;
}

bool PolarTab::update_polar_plot(double c) {
    return draw_polar_intensity(*fig_polar, app_.plane_calculation, c, app_.strumien, chart_style());
}

bool PolarTab::update_polar_plot_XYZ(double c) { return draw_polar_xyz(*fig_polar, app_.plane_calculation, c, chart_style()); }

void PolarTab::radiobaton_polar_draw() {
    const auto c = chosen_plane(controls);
    // An empty picker draws nothing.
    if (!c) return;
    try {
        // Id 2 is XYZ, and a distribution without XYZ leaves the picture as it is. Any other id,
        // including -1 when no button is checked, draws intensity.
        if (radio_var_polar->checkedId() == 2) {
            if (app_.plane_calculation.has_xyz()) update_polar_plot_XYZ(*c);
        } else {
            update_polar_plot(*c);
        }
    } catch (const std::exception& e) {
        spdlog::warn("the polar view of C{} is not drawn: {}", *c, e.what());
    }
}

void PolarTab::change_C_polar_to_draw() { radiobaton_polar_draw(); }

}  // namespace q58::visualiser::ui
