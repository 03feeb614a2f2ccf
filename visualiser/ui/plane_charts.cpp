/*
 * Builds the chart of one calculation-plane quantity. Both public builders look up the quantity's
 * PlaneQuantityInfo and a PlaneChartKind and hand them to draw, which takes the quantity's series
 * from the plane's grid coordinates and picks the chart function by kind. rysuj_wykres uses the
 * quantity and chart type stored in the plane, its title and the jet colour map.
 * rysuj_wykres_typ_wykresu takes both by name, uses the spot title and the given colour map, and
 * colours surfaces.
 */
#include "visualiser/ui/plane_charts.hpp"

#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::visualiser::ui {

namespace fui = q58::foundations::ui;

namespace {

fui::IlluminanceChart draw(const raport_generator& plane, PlaneChartKind kind, const PlaneQuantityInfo& info,
                           const QString& title, const QString& colour, const std::string& cmap,
                           bool surface_colour) {
    const PlaneSeries s = plane_series(plane.tablica_wsp_siatki_pomieszczenia, info.quantity);
    // A series without values gets a 6.0 × 6.2 dark chart that carries only this message.
    if (!has_values(s)) {
        // Only a colour quantity can lack every value: said, not drawn as a field of zeros.
        fui::IlluminanceChart chart;
        chart.figure = make_dark_chart(6.0, 6.2);
        show_chart_message(*chart.figure, QStringLiteral("No cell of the plane has a colour: the light there is\n"
                                                         "1 lx or less, or the file holds no colour."));
        return chart;
    }
    const double f = plane_chart_font_size();
    const QString axis = QString::fromStdString(info.axis_label);
    switch (kind) {
        case PlaneChartKind::contour_lines:
            return fui::same_izolinie(title, s.x, s.y, s.values, colour, f);
        case PlaneChartKind::filled_contours:
            return fui::izoline_malowane(title, s.x, s.y, s.values, f);
        case PlaneChartKind::surface_3d:
            return surface_colour ? fui::plot_3d_surface(title, axis, s.x, s.y, s.values, f, colour)
                                  : fui::plot_3d_surface(title, axis, s.x, s.y, s.values, f);
        case PlaneChartKind::spot:
            return fui::visualize_spot(title, axis, s.x, s.y, s.values, f, colour, 100, cmap);
        // contour_3d, and any kind outside the cases above, ends in plot_3d_contour, which takes
        // neither the colour nor the font size.
        case PlaneChartKind::contour_3d:
            break;
    }
    return fui::plot_3d_contour(title, axis, s.x, s.y, s.values);
}

}  // namespace

fui::IlluminanceChart rysuj_wykres(const raport_generator& plane, const QString& colour) {
    const PlaneQuantityInfo info = plane_quantity(plane.dane_wykresu);
    return draw(plane, plane_chart_kind(plane.typ_wykresu, false), info, QString::fromStdString(info.title), colour,
                "jet", false);
}

fui::IlluminanceChart rysuj_wykres_typ_wykresu(const raport_generator& plane, const std::string& kind,
                                               const std::string& quantity, const QString& colour,
                                               const std::string& cmap) {
    const PlaneQuantityInfo info = plane_quantity(quantity);
    return draw(plane, plane_chart_kind(kind, true), info, QString::fromStdString(info.title_spot), colour, cmap,
                true);
}

// A chart needs at least two grid columns and two rows, so a 1 × 5 grid is not drawable.
bool plane_drawable(const raport_generator& plane) { return plane.grid_columns() >= 2 && plane.grid_rows() >= 2; }

}  // namespace q58::visualiser::ui
