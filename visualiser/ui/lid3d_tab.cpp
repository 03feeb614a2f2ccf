#include "visualiser/ui/lid3d_tab.hpp"

#include "visualiser/ui/app_raprot.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::visualiser::ui {

namespace fui = q58::foundations::ui;

Lid3dTab::Lid3dTab(app_raprot& app, QFrame* frame) : QObject(frame), parameter_plot_3D_LID(frame), app_(app) {
    QGridLayout* grid = make_content_grid(frame);
    auto fig = std::make_unique<fui::Figure>(12.0, 6.0, 300);
    QColor face(kChartBackground);
    face.setAlphaF(0.95f);
    fig->set_face_color(face);
    fig->set_axes_face_color(face);
    fig->hide_axes();
    fig->set_subplot_margins(0.02, 0.98, 0.98, 0.02);
    fig->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    ax_3D = new fui::ProjectionItem(fig.get());
    fui::ProjectionPainter& view = ax_3D->view;
    view.set_box_aspect(1, 4, 1);
    view.set_limits({-1, -1, -1}, {1, 1, 1});
    view.set_fonts(fig->font(8), fig->font(8));
    for (int axis = 0; axis < 3; ++axis) view.set_axis_colors(axis, Qt::white, Qt::white);
    view.set_pane_colors(face, QColor("grey"));
    fig_3 = fig.release();
    place_chart(grid, fig_3);
}

// The 3-D view of the loaded distribution draws here; until then the box stays empty.
void Lid3dTab::radiobaton_3D_LID_draw() {}

}  // namespace q58::visualiser::ui
