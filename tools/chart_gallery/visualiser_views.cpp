// The visualiser's views of a test distribution (an asymmetric spot with X, Y and Z rows): the
// polar pictures, the Cartesian charts, the photometric solid and the plane charts of the Spot
// tab, each drawn as its tab draws it.
#include <QImage>

#include "gallery.hpp"
#include "visualiser/lid_loading.hpp"
#include "visualiser/report_generator.hpp"
#include "visualiser/ui/cartesian_tab.hpp"
#include "visualiser/ui/lid3d_tab.hpp"
#include "visualiser/ui/plane_charts.hpp"
#include "visualiser/ui/polar_renderer.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::tools {

namespace vis = q58::visualiser;
namespace vui = q58::visualiser::ui;
namespace fui = q58::foundations::ui;

namespace {

void save_view(fui::Figure& fig, const QDir& out, const QString& name, double dpi = 100) {
    // Sizes the widget to its figure size in inches times its own dpi before saving, so the layout
    // matches that size. The image is then written at the requested dpi, 100 by default.
    fig.resize(int(fig.width_in() * fig.dpi()), int(fig.height_in() * fig.dpi()));
    const QString path = out.filePath(name);
    fig.save_png(path, dpi);
    note_written(path);
}

}  // namespace

int render_visualiser_views(const QDir& out, const QString& distribution) {
    const vis::LidLoad load = vis::compute_lid_load(distribution.toStdString());
    vis::raport_generator plane;
    plane.replace_distribution(load.distribution);
    // The plane charts and the distribution views read the same object: d is its
    // LoadedDistribution view.
    const vis::LoadedDistribution& d = plane;
    int count = 0;

    // The polar intensity curves at C = 0 and C = 90, written as view_polar_C0.png and
    // view_polar_C90.png.
    for (double c : {0.0, 90.0}) {
        auto fig = vui::make_polar_frame();
        // A view is saved and counted only when its draw call returns true.
        if (vui::draw_polar_intensity(*fig, d, c, load.strumien)) {
            save_view(*fig, out, QStringLiteral("view_polar_C%1.png").arg(c), 100);
            ++count;
        }
    }
    {
        auto fig = vui::make_polar_frame();
        if (vui::draw_polar_xyz(*fig, d, 0)) {
            save_view(*fig, out, QStringLiteral("view_polar_xyz_C0.png"));
            ++count;
        }
    }
    {
        auto fig = vui::make_polar_frame();
        // Draws the polar picture from the distribution's _unchnge arrays at C = 30.
        if (vui::update_polar_plot_fig_ax_canvas(d.tablica_swiatlosci_unchnge, d.tablica_katow_y_unchnge, *fig,
                                                 d.tablica_katow_C_unchnge, 30)) {
            save_view(*fig, out, QStringLiteral("view_polar_general_C30.png"));
            ++count;
        }
    }
    {
        auto fig = vui::make_dark_chart(5.0, 6.2);
        vui::draw_cartesian_intensity(*fig, d, 0);
        save_view(*fig, out, QStringLiteral("view_cartesian_C0.png"));
        auto xyz = vui::make_dark_chart(5.0, 6.2);
        vui::draw_cartesian_xyz(*xyz, d, 90);
        save_view(*xyz, out, QStringLiteral("view_cartesian_xyz_C90.png"));
        count += 2;
    }
    {
        // make_solid_figure returns the axes through this reference, and draw_photometric_solid
        // needs them.
        fui::ProjectionItem* axes = nullptr;
        auto fig = vui::make_solid_figure(axes);
        vui::draw_photometric_solid(*fig, *axes, d.tablica_katow_C, d.tablica_swiatlosci, d.tablica_katow_y);
        save_view(*fig, out, QStringLiteral("view_3d_lid.png"), 60);
        ++count;
    }

    // The direct illuminance is computed once here, before any of the plane charts below are
    // drawn.
    plane.caculate_E_bezposrednie();
    const struct {
        const char* kind;
        const char* quantity;
        const char* file;
    } spots[] = {
        {"izolinie", "Y", "view_spot_izolinie_E.png"},
        {"izolinie_wypelnione", "CCT", "view_spot_filled_CCT.png"},
        {"3D Surface", "x", "view_spot_surface_x.png"},
        {"Type of plot", "Type of data", "view_spot_contour3d_E.png"},
    };
    for (const auto& s : spots) {
        // The plot kind and the quantity are set on the plane object, and rysuj_wykres then reads
        // them from it.
        plane.typ_wykresu = s.kind;
        plane.dane_wykresu = s.quantity;
        auto chart = vui::rysuj_wykres(plane);
        save_view(*chart.figure, out, QString::fromLatin1(s.file));
        ++count;
    }
    for (const char* cmap : {"jet", "gray"}) {
        // The Spot image chart of Y on black, once with each colour map.
        auto chart = vui::rysuj_wykres_typ_wykresu(plane, "Spot", "Y", "black", cmap);
        save_view(*chart.figure, out, QStringLiteral("view_spot_image_%1.png").arg(cmap));
        ++count;
    }
    // The total counts the polar views only if they were drawn, and counts every other view
    // unconditionally.
    return count;
}

}  // namespace q58::tools
