#include "visualiser/ui/polar_tab.hpp"

#include "visualiser/ui/app_raprot.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::visualiser::ui {

PolarTab::PolarTab(app_raprot& app, QFrame* frame) : QObject(frame), app_(app) {
    QGridLayout* grid = make_content_grid(frame);
    controls = make_plane_controls(frame, grid);
    cheklist_C_polar = controls.picker;
    radio_var_polar = controls.quantity;
    fig_polar = make_polar_frame().release();
    place_chart(grid, fig_polar);
    connect(cheklist_C_polar, &QComboBox::currentIndexChanged, this, [this] { change_C_polar_to_draw(); });
    connect(radio_var_polar, &QButtonGroup::idClicked, this, [this] { radiobaton_polar_draw(); });
}

void PolarTab::set_plane_choices(const QStringList& choices) { ui::set_plane_choices(controls, choices); }

// The polar view of the loaded distribution draws here; until then the chart shows its frame.
void PolarTab::radiobaton_polar_draw() {}
void PolarTab::change_C_polar_to_draw() {}

}  // namespace q58::visualiser::ui
