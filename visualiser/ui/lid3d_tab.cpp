/*
 * Draws the loaded intensity distribution as a 3-D photometric solid, both on screen and as a
 * saved picture. The constructor puts a dark figure from make_solid_figure into the tab's grid.
 * radiobaton_3D_LID_draw reads the C angles, intensity rows and γ angles from the window's plane
 * calculation and passes them through update_3D_plot and draw_photometric_solid to
 * fill_photometric_solid, which turns them into wireframe lines, limits and box proportions.
 * save_image switches the figure to the white style and full margins only for the render, then
 * restores the screen style. paint_solid_picture repeats that white render on its own
 * ProjectionPainter without touching the widget.
 */
#include "visualiser/ui/lid3d_tab.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "visualiser/ui/visualiser_window.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"
#include "visualiser/view_geometry.hpp"

namespace q58::visualiser::ui {

namespace fui = q58::foundations::ui;

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kScreenMargins[4] = {0.02, 0.98, 0.98, 0.02};  // left, right, top, bottom
const QColor kWire(0xB9, 0xA8, 0x0D);
}  // namespace

std::unique_ptr<fui::Figure> make_solid_figure(fui::ProjectionItem*& axes) {
    auto fig = std::make_unique<fui::Figure>(12.0, 6.0, 300);
    QColor face(kChartBackground);
    face.setAlphaF(0.95f);
    fig->set_face_color(face);
    fig->set_axes_face_color(face);
    fig->hide_axes();
    // These are the screen margins. save_image replaces them with 0, 1, 1, 0 while it renders and
    // then puts these back.
    fig->set_subplot_margins(kScreenMargins[0], kScreenMargins[1], kScreenMargins[2], kScreenMargins[3]);
    fig->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    axes = new fui::ProjectionItem(fig.get());
    fui::ProjectionPainter& view = axes->view;
    // The 1 : 4 : 1 box and unit limits hold until the first draw replaces them.
    // fill_photometric_solid keeps this box when the solid has no extent.
    view.set_box_aspect(1, 4, 1);
    view.set_limits({-1, -1, -1}, {1, 1, 1});
    view.set_fonts(fig->font(8), fig->font(8));
    for (int axis = 0; axis < 3; ++axis) view.set_axis_colors(axis, Qt::white, Qt::white);
    view.set_pane_colors(face, QColor("grey"));
    return fig;
}

Lid3dTab::Lid3dTab(app_raprot& app, QFrame* frame) : QObject(frame), parameter_plot_3D_LID(frame), app_(app) {
    QGridLayout* grid = make_content_grid(frame);
    // The figure leaves its unique_ptr here, and fig_3 and ax_3D keep raw pointers to it and to
    // its 3-D item.
    fig_3 = make_solid_figure(ax_3D).release();
    place_chart(grid, fig_3);
}

void Lid3dTab::radiobaton_3D_LID_draw() {
    const raport_generator& d = app_.plane_calculation;
    update_3D_plot(d.tablica_katow_C, d.tablica_swiatlosci, d.tablica_katow_y);
}

void Lid3dTab::update_3D_plot(const std::vector<double>& c_angles, const foundations::RowTable& rows,
                              const std::vector<double>& gamma) {
    draw_photometric_solid(*fig_3, *ax_3D, c_angles, rows, gamma);
}

bool fill_photometric_solid(fui::ProjectionPainter& view, const QPen& pen, const std::vector<double>& c_angles,
                            const foundations::RowTable& rows, const std::vector<double>& gamma) {
    view.clear();
    view.set_view(15, 10);
    view.set_show_ticks(false);
    view.set_pane_colors(Qt::transparent, Qt::transparent);
    // Ragged tables are cut to a rectangle: nc is the shorter of the C angles and the rows, and ng
    // the shortest of gamma and the first nc rows. With 3 C angles, 4 rows and 5 γ angles, rows of
    // length 5, 4, 5 give nc = 3 and ng = 4.
    const std::size_t nc = std::min(c_angles.size(), rows.size());
    std::size_t ng = gamma.size();
    for (std::size_t i = 0; i < nc; ++i) ng = std::min(ng, rows[i].size());
    // The view was already cleared above, so an empty table leaves it empty.
    if (nc == 0 || ng == 0) return false;
    // Points of the solid, γ rows × C columns.
    std::vector<fui::Vec3> p(nc * ng);
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The bounds start at plus and minus infinity so that the first point sets them.
    fui::Vec3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    for (std::size_t c = 0; c < nc; ++c) {
        const double C = c_angles[c] * kPi / 180;
        for (std::size_t g = 0; g < ng; ++g) {
            const double G = gamma[g] * kPi / 180, I = rows[c][g];
            const fui::Vec3 v{I * std::sin(G) * std::cos(C), I * std::cos(G), I * std::sin(G) * std::sin(C)};
            // Points are stored row by row of γ, so the point of column c in row g sits at g·nc +
            // c.
            p[g * nc + c] = v;
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
    }
    // For each γ row that wireframe_lines picks, neighbouring C columns are joined. The next loop
    // does the same along each picked C column across γ.
    for (std::size_t g : wireframe_lines(ng))
        for (std::size_t c = 0; c + 1 < nc; ++c) view.add_line(p[g * nc + c], p[g * nc + c + 1], pen);
    for (std::size_t c : wireframe_lines(nc))
        for (std::size_t g = 0; g + 1 < ng; ++g) view.add_line(p[g * nc + c], p[(g + 1) * nc + c], pen);
    // The limits are the solid's bounding box, and the box aspect follows its three extents as
    // solid_box_aspect gives them.
    view.set_limits(lo, hi);
    const auto aspect = solid_box_aspect(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
    const double largest = std::max({aspect[0], aspect[1], aspect[2]});
    // If every side comes out zero, the box aspect set before stays. For example, aspects 2, 1, 0
    // become 2, 1, 0.002.
    if (largest > 0) {
        // A flat side still gets a sliver of box, so the projection stays defined.
        auto side = [&](double v) { return std::max(v, 1e-3 * largest); };
        view.set_box_aspect(side(aspect[0]), side(aspect[1]), side(aspect[2]));
    }
    return true;
}

void draw_photometric_solid(fui::Figure& fig, fui::ProjectionItem& axes, const std::vector<double>& c_angles,
                            const foundations::RowTable& rows, const std::vector<double>& gamma) {
    fig.set_axes_face_color(QColor(kChartBackground));
    // fill_photometric_solid makes the panes transparent, and the axes' face is reset to the
    // opaque dark background on every draw.
    fill_photometric_solid(axes.view, fig.pen(kWire, 0.35), c_angles, rows, gamma);
    fig.replot_shown();
}

// This is styling only and nothing is repainted here, so callers replot when the screen must
// change.
void Lid3dTab::set_plot_black() {
    QColor face(kChartBackground);
    face.setAlphaF(0.95f);
    fig_3->set_face_color(face);
    fig_3->set_axes_face_color(face);
    ax_3D->view.set_pane_colors(Qt::transparent, Qt::transparent);
}

void Lid3dTab::set_plot_white() {
    QColor face(Qt::white);
    face.setAlphaF(0.95f);
    fig_3->set_face_color(face);
    fig_3->set_axes_face_color(face);
    ax_3D->view.set_pane_colors(Qt::black, Qt::black);
}

SolidPictureInput Lid3dTab::picture_input() const {
    const raport_generator& d = app_.plane_calculation;
    // The angle vectors and rows are copied into the input, together with the figure's current
    // pixel size and dpi.
    return {d.tablica_katow_C, d.tablica_swiatlosci, d.tablica_katow_y, fig_3->width(), fig_3->height(), fig_3->dpi()};
}

QImage paint_solid_picture(const SolidPictureInput& in, double dpi) {
    const int width = std::max(1, in.width), height = std::max(1, in.height);
    // The scale is the requested dpi over the figure's dpi; a dpi of 0 or less falls back to the
    // figure's, giving scale 1. A 3600 × 1800 px figure at 300 dpi saved at 600 dpi gives scale 2
    // and a 7200 × 3600 image.
    const double figure_dpi = in.dpi > 0 ? in.dpi : 300, scale = (dpi > 0 ? dpi : figure_dpi) / figure_dpi;
    QImage image(int(std::lround(width * scale)), int(std::lround(height * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    fui::ProjectionPainter view;
    // These are the same box and limits the screen figure starts with, so a solid with no extent
    // keeps the same proportions.
    view.set_box_aspect(1, 4, 1);
    view.set_limits({-1, -1, -1}, {1, 1, 1});
    const QPen pen = [&] {
        QPen p(kWire);
        // The width is 0.35 pt at the figure's dpi, before the painter's scale: at 300 dpi that is
        // about 1.46 px.
        p.setWidthF(0.35 * figure_dpi / 72.0);
        p.setCapStyle(Qt::FlatCap);
        return p;
    }();
    fill_photometric_solid(view, pen, in.c_angles, in.rows, in.gamma);
    // As the figure paints itself in the white style: its face, the axes' face over the whole
    // figure, then the solid with black panes.
    view.set_pane_colors(Qt::black, Qt::black);
    QColor face(Qt::white);
    face.setAlphaF(0.95f);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Painting happens in figure pixels, and the scale maps them onto the larger or smaller
        // image.
        painter.scale(scale, scale);
        const QRectF whole(0, 0, width, height);
        painter.fillRect(whole, face);
        painter.fillRect(whole, face);
        view.paint(painter, whole);
    }
    // 300 dpi gives 300 / 0.0254 ≈ 11811 dots per metre in the image's metadata.
    const int dots_per_metre = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dots_per_metre);
    image.setDotsPerMeterY(dots_per_metre);
    return image;
}

// The order matters: the white style and zero margins go in before the render, then the screen
// margins and dark style come back, and a replot follows because set_plot_black repaints nothing.
QImage Lid3dTab::save_image(double dpi) {
    set_plot_white();
    fig_3->set_subplot_margins(0, 1, 1, 0);
    QImage image = fig_3->render(dpi);
    fig_3->set_subplot_margins(kScreenMargins[0], kScreenMargins[1], kScreenMargins[2], kScreenMargins[3]);
    set_plot_black();
    fig_3->replot_shown();
    return image;
}

}  // namespace q58::visualiser::ui
