#include "visualiser/ui/cartesian_tab.hpp"

#include "visualiser/ui/app_raprot.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::visualiser::ui {

CartesianTab::CartesianTab(app_raprot& app, QFrame* frame) : QObject(frame), app_(app) {
    QGridLayout* grid = make_content_grid(frame);
    controls = make_plane_controls(frame, grid);
    cheklist_C_kart = controls.picker;
    radio_var_kart = controls.quantity;
    fig_kart = make_dark_chart(5.0, 6.2).release();
    place_chart(grid, fig_kart);
    connect(cheklist_C_kart, &QComboBox::currentIndexChanged, this, [this] { change_C_kart_to_draw(); });
    connect(radio_var_kart, &QButtonGroup::idClicked, this, [this] { radiobaton_kart_draw(); });
}

void CartesianTab::set_plane_choices(const QStringList& choices) { ui::set_plane_choices(controls, choices); }

// The Cartesian view of the loaded distribution draws here; until then the chart stays empty.
void CartesianTab::radiobaton_kart_draw() {}
void CartesianTab::change_C_kart_to_draw() {}

}  // namespace q58::visualiser::ui
