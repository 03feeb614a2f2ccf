/*
 * Turns an illuminance field measured at scattered points into charts: painted bands, labelled
 * contour lines, a 3-D floor of bands with points, a 3-D surface, and a spot image. Each public
 * builder first settles the values, so a field constant but for rounding stays constant. It then
 * interpolates them to a RegularGrid through chart_grid and draws on a new Figure. The result
 * comes back in an IlluminanceChart holding the figure, grid, levels, formats, colour scale and
 * 3-D view. The helpers in the unnamed namespace share the colour strip, contour-line labelling
 * and axis styling among the builders.
 */
#include "foundations/ui/charts/illuminance_charts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "foundations/numerics/contours.hpp"
#include "foundations/ui/charts/chart_colormap.hpp"

namespace q58::foundations::ui {

namespace fnd = q58::foundations;

namespace {

// Size of a figure whose builder names none.
constexpr double kDefaultWidthIn = 6.4, kDefaultHeightIn = 4.8, kDefaultDpi = 100;

// A colour name Qt cannot parse falls back to black.
QColor text_color(const QString& name) {
    QColor c(name);
    return c.isValid() ? c : QColor(Qt::black);
}

QString fmt(const std::string& format, double v) { return QString::fromStdString(fnd::format_value(format, v)); }

// Non-finite values are skipped. An empty field, or one with no finite value, gives +infinity.
double input_min(const Values& z) {
    double m = std::numeric_limits<double>::infinity();
    for (double v : z)
        if (std::isfinite(v)) m = std::min(m, v);
    return m;
}

// Gives −infinity when no value is finite.
double input_max(const Values& z) {
    double m = -std::numeric_limits<double>::infinity();
    for (double v : z)
        if (std::isfinite(v)) m = std::max(m, v);
    return m;
}

// The field as the charts draw it: one equal everywhere but for the rounding of its computation
// is the constant field it is. Its noise would otherwise be stretched over the whole colour map
// and, on a surface, into spikes and contour lines.
Values settled(Values z) {
    // A constant or empty field fails lo < hi, since +inf < −inf is false, and is returned
    // unchanged.
    const double lo = input_min(z), hi = input_max(z);
    if (!(lo < hi) || !fnd::range_lost_in_rounding(lo, hi)) return z;
    // Written as lo plus half the span, the midpoint stays between lo and hi without summing two
    // large values. Non-finite entries are kept as they are.
    const double mid = lo + (hi - lo) / 2;
    for (double& v : z)
        if (std::isfinite(v)) v = mid;
    return z;
}

// The grid the charts draw: the field interpolated, settled again (interpolating a constant
// rounds too).
RegularGrid chart_grid(const Values& x, const Values& y, const Values& z, fnd::Interpolation method) {
    RegularGrid g = fnd::interpolate_to_grid(x, y, z, method);
    g.values = settled(std::move(g.values));
    return g;
}

// Position of level v on the colour map spanned by the levels.
double level_position(const std::vector<double>& levels, double v) {
    // A single level, or levels with equal ends, maps to the middle of the map. Otherwise, for
    // levels 0..100, v = 25 gives 0.25.
    if (levels.size() < 2 || levels.back() == levels.front()) return 0.5;
    return (v - levels.front()) / (levels.back() - levels.front());
}

void set_data_ranges(Figure& fig, const RegularGrid& g) {
    fig.xAxis->setRange(g.xs.front(), g.xs.back());
    fig.yAxis->setRange(g.ys.front(), g.ys.back());
}

// A colour scale in a strip right of the axes box: `width` as a fraction of the box's width,
// `pad_in` inches away, over `height` of the box centred vertically.
QCPColorScale* color_strip(Figure& fig, const std::string& map, double lower, double upper, double width, double pad_in,
                           double height, const std::string& label_format, double label_pt, const QColor& color) {
    QCPColorScale* scale = add_color_scale(fig, map, lower, upper, QString(), label_pt);
    auto* inset = fig.axes()->insetLayout();
    // The strip is taken to be the last element of the inset layout, the one add_color_scale has
    // just added.
    const int index = inset->elementCount() - 1;
    // The box width is clamped to at least one pixel, so the inch-to-fraction division never
    // divides by zero.
    const double box_w = std::max(1.0, fig.axes_box_width());
    // The pad in inches becomes a fraction of the box width. At 100 dpi and a 400-pixel box, 0.1
    // in gives x = 1.025, and the vertical offset centres the strip.
    inset->setInsetRect(index, QRectF(1 + pad_in * fig.dpi() / box_w, (1 - height) / 2, width, height));
    scale->axis()->setTicker(
        QSharedPointer<QCPAxisTicker>(new FormattedTicker([label_format](double v) { return fmt(label_format, v); })));
    scale->axis()->setTickLabelFont(fig.font(label_pt));
    scale->axis()->setTickLabelColor(color);
    QPen pen(color);
    scale->axis()->setTickPen(pen);
    scale->axis()->setSubTickPen(pen);
    scale->axis()->setBasePen(pen);
    return scale;
}

// Contour lines of the grid at `levels`, coloured along `map`, with an inline label on each
// line long enough to carry one.
void draw_contour_lines(Figure& fig, IlluminanceChart& chart, const std::vector<double>& levels,
                        const std::vector<double>& colour_levels, const std::string& map, double width_pt,
                        const std::string& label_format, double label_pt, const QColor* label_color) {
    // One length, 8% of the grid diagonal, serves as both the shortest line that gets a label and
    // the least distance between labels. On a 10 × 10 m grid it is about 1.13 m.
    const double min_len =
        0.08 * std::hypot(chart.grid.xs.back() - chart.grid.xs.front(), chart.grid.ys.back() - chart.grid.ys.front());
    std::vector<fnd::Point2> placed;
    // lines[i] holds the polylines for levels[i].
    const std::vector<std::vector<fnd::Polyline>> lines = fnd::contour_lines(chart.grid, levels);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const double level = levels[i];
        const QColor c = colormap_color(map, level_position(colour_levels, level));
        for (const auto& line : lines[i]) {
            std::vector<double> xs, ys;
            double len = 0;
            for (std::size_t i = 0; i < line.size(); ++i) {
                xs.push_back(line[i].x);
                ys.push_back(line[i].y);
                if (i) len += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
            }
            fig.add_curve(xs, ys, fig.pen(c, width_pt));
            // A null label colour turns labelling off entirely; short lines are drawn but left
            // unlabelled.
            if (!label_color || len < min_len) continue;
            // Halfway along the line, or the first other place along it that keeps clear of the
            // labels already placed (neighbouring lines tend to bunch their midpoints).
            std::optional<fnd::Point2> at;
            // The trial points move outward from the middle of the line, alternating sides.
            for (double f : {0.5, 0.3, 0.7, 0.15, 0.85, 0.4, 0.6}) {
                const auto p = fnd::point_along(line, f);
                const bool clear = std::none_of(placed.begin(), placed.end(), [&](const fnd::Point2& q) {
                    return std::hypot(p.x - q.x, p.y - q.y) < min_len;
                });
                if (clear) {
                    at = p;
                    break;
                }
            }
            // A line with no free place among the seven trial points gets no label.
            if (!at) continue;
            placed.push_back(*at);
            const QString text = fmt(label_format, level);
            fig.add_text(at->x, at->y, text, label_pt, Qt::AlignCenter, *label_color);
            // Each label actually placed is also recorded in the chart, in drawing order.
            chart.level_labels.push_back(text);
        }
    }
}

void axis_titles(Figure& fig, const QColor& color, double points) {
    fig.xAxis->setLabel("X [m]");
    fig.yAxis->setLabel("Y [m]");
    for (QCPAxis* a : {fig.xAxis, fig.yAxis}) {
        a->setLabelFont(fig.font(points));
        a->setLabelColor(color);
    }
}

void tick_labels(Figure& fig, const QColor& color, double points) {
    for (QCPAxis* a : {fig.xAxis, fig.yAxis}) {
        a->setTickLabelFont(fig.font(points));
        a->setTickLabelColor(color);
    }
}

// The minor grid, when asked for, uses the same grey and width but dotted.
void grid_lines(Figure& fig, double width_pt, bool minor) {
    for (QCPAxis* a : {fig.xAxis, fig.yAxis}) {
        a->grid()->setVisible(true);
        a->grid()->setPen(fig.pen(QColor(128, 128, 128), width_pt));
        if (minor) {
            a->grid()->setSubGridVisible(true);
            a->grid()->setSubGridPen(fig.pen(QColor(128, 128, 128), width_pt, Qt::DotLine));
        }
    }
}

// A 3-D view over the whole figure box.
ProjectionItem* make_view(Figure& fig, const QColor& tick, const QColor& z_tick, const QColor& z_title,
                          const QString& label_Z, double tick_pt, double title_pt, bool dark) {
    // The 2-D axes are hidden, so only the projection draws the axes of the 3-D view.
    fig.hide_axes();
    auto* item = new ProjectionItem(&fig);
    ProjectionPainter& view = item->view;
    view.set_axis_titles("X [m]", "Y [m]", label_Z);
    view.set_fonts(fig.font(tick_pt), fig.font(title_pt));
    // Indices 0 and 1 are the X and Y axes, coloured alike, while index 2 is Z with its own tick
    // and title colours.
    view.set_axis_colors(0, tick, tick);
    view.set_axis_colors(1, tick, tick);
    view.set_axis_colors(2, z_tick, z_title);
    if (dark) view.set_pane_colors(QColor(242, 242, 242, 60), QColor(128, 128, 128));
    return item;
}

// Flat contour lines at height `at` in the 3-D view.
void flat_lines(ProjectionPainter& view, const RegularGrid& g, const std::vector<double>& levels,
                const std::vector<double>& colour_levels, const std::string& map, double at, double width_px) {
    // Every polyline is drawn as separate segments at the constant height `at`, so the contours
    // lie flat in the 3-D view.
    const std::vector<std::vector<fnd::Polyline>> lines = fnd::contour_lines(g, levels);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        QPen pen(colormap_color(map, level_position(colour_levels, levels[i])));
        pen.setWidthF(width_px);
        for (const auto& line : lines[i])
            for (std::size_t i = 1; i < line.size(); ++i)
                view.add_line({line[i - 1].x, line[i - 1].y, at}, {line[i].x, line[i].y, at}, pen);
    }
}

}  // namespace

// The first argument is ignored. Clough-Tocher interpolation is used here, while the other
// builders use linear.
IlluminanceChart izoline_malowane(const QString&, const Values& x, const Values& y, const Values& measured,
                                  double fontsize) {
    const Values z = settled(measured);
    IlluminanceChart chart;
    chart.grid = chart_grid(x, y, z, fnd::Interpolation::CloughTocher);
    chart.figure = std::make_unique<Figure>(kDefaultWidthIn, kDefaultHeightIn, kDefaultDpi);
    Figure& fig = *chart.figure;
    QColor face(Qt::black);
    face.setAlphaF(0.95f);
    fig.set_face_color(face);
    fig.set_axes_face_color(Qt::black);
    fig.set_frame_color(Qt::white);
    tick_labels(fig, Qt::white, fontsize);
    grid_lines(fig, 0.75, false);
    fig.set_subplot_margins(0.14, 0.78, 0.95, 0.14);
    set_data_ranges(fig, chart.grid);

    const double gmin = chart.grid.min_value(), gmax = chart.grid.max_value();
    // The bands are fifteen levels spread from the grid's smallest to its largest value.
    chart.levels = fnd::contour_levels(gmin, gmax, 15);
    // Tens of thousands of cell pieces, one style per band, from one pass over the grid;
    // counted first, so that the chart's storage is claimed once rather than grown step by step.
    GridCellPolygons bands;
    bands.xs = chart.grid.xs;
    bands.ys = chart.grid.ys;
    // The first pass only counts. Whole cells and cut pieces each add one piece, and only cut
    // pieces add corners.
    std::size_t piece_count = 0, corner_count = 0;
    fnd::visit_filled_bands(
        chart.grid, chart.levels, [&piece_count](std::size_t, std::size_t, std::size_t) { ++piece_count; },
        [&piece_count, &corner_count](const fnd::Point2*, const double*, std::size_t n, std::size_t) {
            ++piece_count, corner_count += n;
        });
    bands.reserve(piece_count, corner_count);
    for (std::size_t i = 0; i + 1 < chart.levels.size(); ++i) {
        // Each band takes the colour at the midpoint of its two levels. For levels 100 and 200
        // that is the colour of 150 on the jet map.
        const QColor c =
            colormap_color("jet", level_position(chart.levels, (chart.levels[i] + chart.levels[i + 1]) / 2));
        bands.styles.push_back({QBrush(c), QPen(c, 0)});
    }
    fnd::visit_filled_bands(
        chart.grid, chart.levels,
        [&bands](std::size_t ix, std::size_t iy, std::size_t band) { bands.add_cell(ix, iy, band); },
        [&bands, &levels = chart.levels](const fnd::Point2* corners, const double* values, std::size_t n,
                                         std::size_t band) {
            // Each piece's edges along its band's two levels are outlined in the band's colour;
            // its other edges lie inside the band.
            n = std::min<std::size_t>(n, 8);
            QPointF q[8];
            std::uint16_t outline = 0;
            for (std::size_t k = 0; k < n; ++k) {
                q[k] = QPointF(corners[k].x, corners[k].y);
                const double a = values[k], b = values[(k + 1) % n];
                // An edge whose two corners both hold one of the band's bounding levels runs along
                // a level line and is flagged for outlining. For a band of 100..200, an edge with
                // 200 at both ends gets its bit k set.
                if (a == b && (a == levels[band] || a == levels[band + 1])) outline |= std::uint16_t(1u << k);
            }
            bands.add_polygon(q, n, band, outline);
        });
    fig.add_grid_cell_polygons(std::move(bands));

    chart.scale_format = fnd::three_decimal_rule(gmax, "%1.0f");
    // Without levels, the strip falls back to the grid's own range.
    const double lo = chart.levels.empty() ? gmin : chart.levels.front();
    const double hi = chart.levels.empty() ? gmax : chart.levels.back();
    chart.color_scale = color_strip(fig, "jet", lo, hi, 0.05, 0.1, 1.0, chart.scale_format, fontsize, Qt::white);

    chart.label_format = "%1.1f";
    const QColor black(Qt::black);
    std::vector<double> boundaries;
    // Levels at or beyond the grid's extremes are left out, so lines are drawn only strictly
    // between gmin and gmax.
    for (double v : chart.levels)
        if (v > gmin && v < gmax) boundaries.push_back(v);
    draw_contour_lines(fig, chart, boundaries, chart.levels, "jet", 0.0, chart.label_format, fontsize, &black);
    axis_titles(fig, Qt::white, fontsize);
    fig.redraw();
    return chart;
}

IlluminanceChart same_izolinie(const QString& label, const Values& x, const Values& y, const Values& measured,
                               const QString& color, double fontsiz) {
    // The label argument is unused here; it goes only into the title.
    const Values z = settled(measured);
    IlluminanceChart chart;
    chart.grid = chart_grid(x, y, z, fnd::Interpolation::Linear);
    chart.figure = std::make_unique<Figure>(kDefaultWidthIn, kDefaultHeightIn, 100);
    Figure& fig = *chart.figure;
    // Black ink means a light chart: a white face with black text. Any other ink gets a near-black
    // face.
    const bool light = color == "black";
    const QColor ink = text_color(color);
    QColor face = light ? QColor(Qt::white) : QColor("#202020");
    face.setAlphaF(0.95f);
    fig.set_face_color(face);
    fig.set_axes_face_color(light ? QColor(Qt::white) : QColor(Qt::black));
    fig.set_frame_color(ink);
    tick_labels(fig, ink, fontsiz);
    grid_lines(fig, 0.5, true);
    fig.set_subplot_margins(0.16, 0.80, 0.86, 0.15);
    fig.set_equal_aspect(true);
    set_data_ranges(fig, chart.grid);

    const double gmax = chart.grid.max_value();
    // The lines come from line_levels, but their colours are placed on `span`, the levels from the
    // grid's minimum to its maximum.
    chart.levels = fnd::line_levels(chart.grid, 15);
    chart.label_format = fnd::three_decimal_rule(gmax, "%1.1f");
    const std::vector<double> span = fnd::contour_levels(chart.grid.min_value(), gmax, 15);
    draw_contour_lines(fig, chart, chart.levels, span, "jet", 1.0, chart.label_format, fontsiz, &ink);

    auto* title = fig.set_title(label, fontsiz + 5);
    title->setTextColor(ink);
    axis_titles(fig, ink, fontsiz);

    // The colour bar spans the measured points, not the interpolated grid.
    chart.scale_format = chart.label_format;
    chart.color_scale =
        color_strip(fig, "jet", input_min(z), input_max(z), 0.05, 0.07, 1.0, chart.scale_format, 12, ink);
    fig.redraw();
    return chart;
}

IlluminanceChart plot_3d_contour(const QString& label, const QString& label_Z, const Values& x, const Values& y,
                                 const Values& measured, const QString& color) {
    const Values z = settled(measured);
    IlluminanceChart chart;
    chart.grid = chart_grid(x, y, z, fnd::Interpolation::Linear);
    chart.figure = std::make_unique<Figure>(kDefaultWidthIn, kDefaultHeightIn, kDefaultDpi);
    Figure& fig = *chart.figure;
    // White ink means a dark chart, with a black face and dark 3-D panes.
    const bool dark = color == "white";
    const QColor ink = text_color(color);
    QColor face = dark ? QColor(Qt::black) : QColor(Qt::white);
    face.setAlphaF(0.95f);
    fig.set_face_color(face);
    fig.set_subplot_margins(0.02, 0.98, 0.90, 0.02);
    chart.view = make_view(fig, ink, ink, ink, label_Z, 15, 15, dark);
    ProjectionPainter& view = chart.view->view;

    const double gmin = chart.grid.min_value(), gmax = chart.grid.max_value();
    // The floor sits half a unit below the lowest grid value, under the whole field.
    chart.floor_z = gmin - 0.5;
    chart.levels = fnd::contour_levels(gmin, gmax, 20);
    // The filled bands lie flat on the floor: tens of thousands of pieces under a pixel each,
    // drawn as one picture of the band colours at the size the floor is painted.
    std::vector<QRgb> colours;
    for (std::size_t i = 0; i + 1 < chart.levels.size(); ++i)
        colours.push_back(
            colormap_color("viridis", level_position(chart.levels, (chart.levels[i] + chart.levels[i + 1]) / 2))
                .rgba());
    const RegularGrid& g = chart.grid;
    // Fewer than two levels give no band colours, and then no floor is set.
    if (!colours.empty())
        view.set_floor(g.xs.front(), g.xs.back(), g.ys.front(), g.ys.back(), chart.floor_z,
                       [grid = g, levels = chart.levels, colours](int width, int height) {
                           const std::vector<std::int16_t> bands = fnd::band_raster(grid, levels, width, height);
                           QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
                           for (int j = 0; j < height; ++j) {
                               auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
                               const std::int16_t* row = bands.data() + std::size_t(j) * std::size_t(width);
                               // A negative band index marks a pixel outside every band, which
                               // stays fully transparent (0). Any other index picks that band's
                               // colour.
                               for (int i = 0; i < width; ++i) line[i] = row[i] < 0 ? 0u : colours[row[i]];
                           }
                           return image;
                       });
    // Twenty line levels are drawn on the floor, coloured along the band levels so they match the
    // fills.
    flat_lines(view, chart.grid, fnd::line_levels(chart.grid, 20), chart.levels, "viridis", chart.floor_z, fig.px(1.0));

    QColor dot(128, 128, 128);
    dot.setAlphaF(0.6f);
    // Points run to the shortest of x, y and z, and points with a non-finite value are skipped.
    for (std::size_t i = 0; i < x.size() && i < y.size() && i < z.size(); ++i)
        if (std::isfinite(z[i])) view.add_point({x[i], y[i], z[i]}, dot, fig.px(3));  // marker area 9 pt²

    auto* title = fig.set_title(label, 20);
    title->setTextColor(ink);
    fig.redraw();
    return chart;
}

IlluminanceChart plot_3d_surface(const QString& label, const QString& label_Z, const Values& x, const Values& y,
                                 const Values& measured, double fontsiz, const QString& color, double dpi) {
    const Values z = settled(measured);
    IlluminanceChart chart;
    chart.grid = chart_grid(x, y, z, fnd::Interpolation::Linear);
    // The dpi argument sets the figure's resolution, while the size is fixed.
    chart.figure = std::make_unique<Figure>(6.0, 6.2, dpi);
    Figure& fig = *chart.figure;
    const bool dark = color == "black";
    QColor face = dark ? QColor("#262626") : QColor(Qt::white);
    face.setAlphaF(0.95f);
    fig.set_face_color(face);
    fig.set_subplot_margins(0.10, 0.84, 0.92, 0.04);
    // On white, every axis text is drawn dark so it can be read.
    const QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    chart.view = make_view(fig, ink, ink, ink, label_Z, fontsiz, fontsiz, dark);
    ProjectionPainter& view = chart.view->view;

    const RegularGrid& g = chart.grid;
    const double gmin = g.min_value(), gmax = g.max_value();
    chart.floor_z = gmin;
    // The surface is drawn from every sixth grid line (50 × 50 patches), its colour by height.
    const std::size_t n = g.xs.size(), stride = (n + 49) / 50;
    auto pos = [&](double v) { return gmax > gmin ? (v - gmin) / (gmax - gmin) : 0.5; };
    for (std::size_t iy = 0; iy + 1 < n; iy += stride) {
        const std::size_t iy2 = std::min(iy + stride, n - 1);
        for (std::size_t ix = 0; ix + 1 < n; ix += stride) {
            const std::size_t ix2 = std::min(ix + stride, n - 1);
            const double v[4] = {g.value(ix, iy), g.value(ix2, iy), g.value(ix2, iy2), g.value(ix, iy2)};
            // A patch with any non-finite corner is left out rather than drawn with a gap.
            if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) || !std::isfinite(v[3])) continue;
            QColor c = colormap_color("jet", pos((v[0] + v[1] + v[2] + v[3]) / 4));
            c.setAlphaF(0.6f);
            view.add_polygon({{g.xs[ix], g.ys[iy], v[0]},
                              {g.xs[ix2], g.ys[iy], v[1]},
                              {g.xs[ix2], g.ys[iy2], v[2]},
                              {g.xs[ix], g.ys[iy2], v[3]}},
                             c);
        }
    }
    // Ten contour lines from the smallest to the largest value; none for a constant field.
    if (gmax > gmin) {
        // The ten levels include both ends: for 0..900 they are 0, 100, …, 900.
        for (int i = 0; i < 10; ++i) chart.levels.push_back(gmin + (gmax - gmin) * i / 9);
        flat_lines(view, g, chart.levels, chart.levels, "jet", chart.floor_z, fig.px(1.0));
    }

    // Only the dark chart gets a title.
    if (dark) {
        auto* title = fig.set_title(label, fontsiz + 4);
        title->setTextColor(Qt::white);
    }
    chart.scale_format = "%g";
    chart.color_scale = add_color_scale(fig, "jet", gmin, gmax, QString(), fontsiz * 0.8);
    auto* inset = fig.axes()->insetLayout();
    const double box_w = std::max(1.0, fig.axes_box_width());
    const double box_h = std::max(1.0, double(fig.axes()->height()));
    // The width is a fraction of the box's width, set so the bar's pixel width is a tenth of the
    // box's height. For a 400 × 500 box that is 0.08, or 40 px wide against 200 px tall.
    const double width = 0.5 * box_h / 5 / box_w;  // half the box's height, 5 times as long as wide
    inset->setInsetRect(inset->elementCount() - 1, QRectF(1.02, 0.25, width, 0.5));
    QCPAxis* axis = chart.color_scale->axis();
    axis->setTickLabelColor(ink);
    axis->setTickPen(QPen(ink));
    axis->setSubTickPen(QPen(ink));
    axis->setBasePen(QPen(ink));
    fig.redraw();
    return chart;
}

// The title, Z label and colour arguments are ignored; only the data, font size, dpi and colour
// map count.
IlluminanceChart visualize_spot(const QString&, const QString&, const Values& x, const Values& y,
                                const Values& measured, double fontsiz, const QString&, double dpi,
                                const std::string& cmap) {
    const Values z = settled(measured);
    IlluminanceChart chart;
    chart.grid = chart_grid(x, y, z, fnd::Interpolation::Linear);
    chart.figure = std::make_unique<Figure>(6, 5, dpi);
    Figure& fig = *chart.figure;
    fig.set_face_color(Qt::white);
    const RegularGrid& g = chart.grid;
    const double gmin = g.min_value(), gmax = g.max_value();

    // First grid row at the bottom: image rows run top down, so the last grid row comes first.
    const int nx = int(g.xs.size()), ny = int(g.ys.size());
    QImage image(nx, ny, QImage::Format_ARGB32);
    const ColormapTable& colours = colormap_table(cmap);
    for (int iy = 0; iy < ny; ++iy) {
        // Grid row iy is written to image row ny − 1 − iy. With ny = 3, grid row 0 lands on the
        // image's bottom row 2.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(ny - 1 - iy));
        for (int ix = 0; ix < nx; ++ix) {
            const double v = g.value(std::size_t(ix), std::size_t(iy));
            // Values are normalised over the grid's range, and a constant field takes the middle
            // colour. Non-finite cells become 0, which is fully transparent in ARGB32.
            line[ix] = std::isfinite(v) ? colours.rgb(gmax > gmin ? (v - gmin) / (gmax - gmin) : 0.5) : 0u;
        }
    }
    // The image is stretched over the grid's extent, so each grid node maps to one pixel.
    fig.add_image(image, g.xs.front(), g.xs.back(), g.ys.front(), g.ys.back());
    set_data_ranges(fig, g);
    fig.set_subplot_margins(0.13, 0.78, 0.95, 0.12);
    axis_titles(fig, Qt::black, fontsiz);

    chart.scale_format = fnd::three_decimal_rule(gmax, "%1.1f");
    // As in same_izolinie, the strip spans the measured values rather than the grid.
    chart.color_scale =
        color_strip(fig, cmap, input_min(z), input_max(z), 0.05, 0.15, 1.0, chart.scale_format, 10, Qt::black);
    fig.redraw();
    return chart;
}

}  // namespace q58::foundations::ui
