/*
 * Collects 3-D primitives (polygons whose corners share one array and whose edge pens are stored
 * once per run of equal pens, lines, dots, texts and an optional floor picture drawn by a
 * callback) and paints them as an orthographic view fitted into a rectangle. paint() first fixes
 * the box bounds in lo_ and hi_, either from explicit limits or from every primitive, then scales
 * the projected box into the target and draws the back panes, grid, ticks and titles. It then
 * sorts all primitives by depth and draws them far to near; anything lying in the floor's plane is
 * drawn together with the floor. project() reads the same lo_ and hi_, so its results follow the
 * last paint. ProjectionItem hosts one painter as a QCustomPlot item.
 */
#include "foundations/ui/charts/projection_painter.hpp"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include "foundations/numerics/chart_math.hpp"

namespace q58::foundations::ui {

namespace {
// Multiplies degrees into radians for the stored azimuth and elevation.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Grows lo and hi to take in p. A point with any non-finite coordinate is skipped, so a NaN or
// infinite corner cannot widen the box.
void extend(Vec3& lo, Vec3& hi, const Vec3& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    lo.x = std::min(lo.x, p.x);
    lo.y = std::min(lo.y, p.y);
    lo.z = std::min(lo.z, p.z);
    hi.x = std::max(hi.x, p.x);
    hi.y = std::max(hi.y, p.y);
    hi.z = std::max(hi.z, p.z);
}

// Axis 0 is x, 1 is y, and any other value is z.
double coord(const Vec3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
void set_coord(Vec3& p, int axis, double v) { (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v; }

// Six significant digits. The "-0" that a tick rounded to negative zero would print is shown as 0.
QString tick_text(double v) {
    QString s = QString::number(v, 'g', 6);
    return s == "-0" ? QStringLiteral("0") : s;
}
}  // namespace

// Only stores the angles in degrees; sines and cosines are worked out at projection time.
void ProjectionPainter::set_view(double azimuth_deg, double elevation_deg) {
    azim_ = azimuth_deg;
    elev_ = elevation_deg;
}

// Once set, bounds() ignores the primitives. clear() does not reset the flag, so the limits
// outlive a clear.
void ProjectionPainter::set_limits(Vec3 lower, Vec3 upper) {
    lower_ = lower;
    upper_ = upper;
    have_limits_ = true;
}

// Relative side lengths of the drawn box. The projection divides each by the largest, so the
// longest side spans one unit.
void ProjectionPainter::set_box_aspect(double x, double y, double z) {
    aspect_[0] = x;
    aspect_[1] = y;
    aspect_[2] = z;
}

void ProjectionPainter::set_axis_titles(const QString& x, const QString& y, const QString& z) {
    titles_[0] = x;
    titles_[1] = y;
    titles_[2] = z;
}

void ProjectionPainter::set_fonts(const QFont& tick_font, const QFont& title_font) {
    tick_font_ = tick_font;
    title_font_ = title_font;
}

void ProjectionPainter::add_polygon(const std::vector<Vec3>& points, const QColor& fill, const QPen& edge) {
    add_polygon(points.data(), points.size(), fill, edge);
}

// A pen is appended only when it differs from the last one stored: runs of polygons with one edge
// pen share an index, while alternating pens add an entry each time. The polygon records its first
// corner's offset in corners_, its corner count, its fill and its pen index.
void ProjectionPainter::add_polygon(const Vec3* corners, std::size_t count, const QColor& fill, const QPen& edge) {
    if (pens_.empty() || pens_.back() != edge) pens_.push_back(edge);
    polygons_.push_back(
        {std::uint32_t(corners_.size()), std::uint32_t(count), fill.rgba64(), std::uint32_t(pens_.size() - 1)});
    corners_.insert(corners_.end(), corners, corners + count);
}

void ProjectionPainter::reserve(std::size_t polygons, std::size_t corners) {
    polygons_.reserve(polygons);
    corners_.reserve(corners);
}

// Lines keep their own pen and do not enter pens_.
void ProjectionPainter::add_line(Vec3 a, Vec3 b, const QPen& pen) { lines_.push_back({a, b, pen}); }

// The cached picture is emptied, so the next paint renders it anew.
void ProjectionPainter::set_floor(double x0, double x1, double y0, double y1, double z, FloorRender render) {
    floor_ = Floor{x0, x1, y0, y1, z, std::move(render), QImage()};
}

// Stretches the rendered floor picture over the parallelogram that the floor rectangle projects
// to. The picture is cached in floor_ and rendered again only when the needed pixel size changes.
void ProjectionPainter::paint_floor(QPainter& painter, const std::function<QPointF(const Vec3&)>& to_px) const {
    const QPointF origin = to_px({floor_.x0, floor_.y0, floor_.z});
    const QPointF along_x = to_px({floor_.x1, floor_.y0, floor_.z}) - origin;
    const QPointF along_y = to_px({floor_.x0, floor_.y1, floor_.z}) - origin;
    // As many pixels along each side as the side covers on the device (a picture for a report is
    // painted under a scaled painter), so that the picture is neither blurred nor wasted.
    const QTransform& device = painter.deviceTransform();
    // Length in device pixels of a screen vector, using only the linear part of the device
    // transform. For example, a side of 200 painter units under a 2× report scale gives a
    // 400-pixel side.
    auto device_length = [&device](const QPointF& v) {
        return std::hypot(device.m11() * v.x() + device.m21() * v.y(), device.m12() * v.x() + device.m22() * v.y());
    };
    // Bounds the picture to between 1 and 8192 pixels a side, so a degenerate or huge floor still
    // gets a finite image.
    constexpr double kMaxSide = 8192;
    const int width = int(std::ceil(std::clamp(device_length(along_x), 1.0, kMaxSide)));
    const int height = int(std::ceil(std::clamp(device_length(along_y), 1.0, kMaxSide)));
    if (floor_.image.size() != QSize(width, height)) {
        floor_.image = floor_.render(width, height);
        // A picture the callback returns at another size is scaled to the requested size, so that
        // the cache check by size holds on the next paint.
        if (floor_.image.size() != QSize(width, height)) floor_.image = floor_.image.scaled(width, height);
    }
    // A null picture from the callback draws nothing.
    if (floor_.image.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Maps image pixel (width, 0) onto along_x and (0, height) onto along_y from origin. It is
    // combined with the painter's current transform, so report scaling still applies.
    painter.setTransform(QTransform(along_x.x() / width, along_x.y() / width, along_y.x() / height,
                                    along_y.y() / height, origin.x(), origin.y()),
                         true);
    painter.drawImage(QPointF(0, 0), floor_.image);
    painter.restore();
}

void ProjectionPainter::set_axis_colors(int axis, const QColor& ticks, const QColor& title) {
    // An axis outside 0 to 2 is ignored.
    if (axis < 0 || axis > 2) return;
    tick_colors_[axis] = ticks;
    title_colors_[axis] = title;
}

void ProjectionPainter::set_pane_colors(const QColor& pane, const QColor& grid) {
    pane_color_ = pane;
    grid_color_ = grid;
}

void ProjectionPainter::add_point(Vec3 at, const QColor& color, double diameter_px) {
    points_.push_back({at, color, diameter_px});
}

void ProjectionPainter::add_text(Vec3 at, const QString& text, const QFont& font, const QColor& color) {
    texts_.push_back({at, text, font, color});
}

// Empties the primitives and the floor only. The view, limits, aspect, titles, fonts and colours
// are kept.
void ProjectionPainter::clear() {
    corners_.clear();
    polygons_.clear();
    pens_.clear();
    lines_.clear();
    texts_.clear();
    points_.clear();
    floor_ = Floor{};
}

// Bounds without limits are the union of the finite coordinates of corners, lines, dots and the
// floor's two opposite corners; texts do not count.
void ProjectionPainter::bounds(Vec3& lo, Vec3& hi) const {
    if (have_limits_) {
        lo = lower_;
        hi = upper_;
    } else {
        const double inf = std::numeric_limits<double>::infinity();
        lo = {inf, inf, inf};
        hi = {-inf, -inf, -inf};
        for (const auto& v : corners_) extend(lo, hi, v);
        for (const auto& l : lines_) {
            extend(lo, hi, l.a);
            extend(lo, hi, l.b);
        }
        for (const auto& p : points_) extend(lo, hi, p.at);
        if (has_floor()) {
            extend(lo, hi, {floor_.x0, floor_.y0, floor_.z});
            extend(lo, hi, {floor_.x1, floor_.y1, floor_.z});
        }
        // No finite coordinate at all (lo stays +inf) falls back to the unit cube.
        if (!(lo.x <= hi.x)) lo = {0, 0, 0}, hi = {1, 1, 1};
    }
    // A flat or NaN extent is widened by half a unit each way: all z equal to 3 gives z from 2.5
    // to 3.5. This keeps the divisions by hi - lo in the projection finite.
    for (int axis = 0; axis < 3; ++axis)
        if (!(coord(hi, axis) > coord(lo, axis))) {
            set_coord(lo, axis, coord(lo, axis) - 0.5);
            set_coord(hi, axis, coord(hi, axis) + 0.5);
        }
}

// amax is the largest aspect entry, which scales every side.
ProjectionPainter::ViewTrig ProjectionPainter::view_trig() const {
    return {std::cos(azim_ * kDeg), std::sin(azim_ * kDeg), std::cos(elev_ * kDeg), std::sin(elev_ * kDeg),
            std::max({aspect_[0], aspect_[1], aspect_[2]})};
}

std::array<double, 3> ProjectionPainter::project(Vec3 p) const {
    // Works out bounds when the stored ones have no positive x extent. bounds() never leaves that
    // state, so this happens only before lo_ and hi_ are first set.
    if (!(hi_.x > lo_.x)) bounds(lo_, hi_);
    return project(p, view_trig());
}

namespace {

// The view's projection as one affine map (the view is orthographic): a point's screen x, y and
// depth are each a linear function of it, worked out once per paint rather than each corner
// divided by the box's sides anew.
struct AffineProjection {
    // Rows 0 and 1 give screen x and y, and row 2 gives depth. Column 3 holds the constant term.
    double row[3][4];

    AffineProjection(const Vec3& lo, const Vec3& hi, const double (&aspect)[3], double ca, double sa, double ce,
                     double se, double amax) {
        // n = (p - lo) / (hi - lo) - 0.5, times aspect / amax, axis by axis.
        double k[3], c[3];
        const double l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
        for (int i = 0; i < 3; ++i) {
            const double a = aspect[i] / amax;
            k[i] = a / (h[i] - l[i]);
            c[i] = -l[i] * k[i] - 0.5 * a;
        }
        // The rows are the screen's right direction (horizontal, at right angles to the azimuth),
        // its up direction and the eye direction. Depth is the dot product with the eye vector, so
        // larger depth is nearer the viewer. At azimuth 0 and elevation 0, screen x is y and
        // screen y is z.
        const double w[3][3] = {{-sa, ca, 0}, {-se * ca, -se * sa, ce}, {ce * ca, ce * sa, se}};
        for (int r = 0; r < 3; ++r) {
            row[r][3] = 0;
            for (int i = 0; i < 3; ++i) {
                row[r][i] = w[r][i] * k[i];
                row[r][3] += w[r][i] * c[i];
            }
        }
    }
    double operator()(int r, const Vec3& p) const {
        return row[r][0] * p.x + row[r][1] * p.y + row[r][2] * p.z + row[r][3];
    }
    std::array<double, 3> operator()(const Vec3& p) const { return {(*this)(0, p), (*this)(1, p), (*this)(2, p)}; }
};

}  // namespace

std::array<double, 3> ProjectionPainter::project(const Vec3& p, const ViewTrig& t) const {
    // A new affine map is built on each call. paint() builds one once for the bulk of the
    // primitives instead.
    return AffineProjection(lo_, hi_, aspect_, t.ca, t.sa, t.ce, t.se, t.amax)(p);
}

void ProjectionPainter::paint(QPainter& painter, const QRectF& target) const {
    // Bounds are refreshed on each paint, because primitives or limits may have changed since the
    // last one.
    bounds(lo_, hi_);
    // Fit the projected box into the target, leaving room for ticks and titles.
    std::vector<Vec3> corners;
    // Bit 0 of i picks x, bit 1 picks y and bit 2 picks z, between lo and hi.
    for (int i = 0; i < 8; ++i)
        corners.push_back({(i & 1) ? hi_.x : lo_.x, (i & 2) ? hi_.y : lo_.y, (i & 4) ? hi_.z : lo_.z});
    double minx = 1e300, maxx = -1e300, miny = 1e300, maxy = -1e300;
    for (const auto& c : corners) {
        const auto s = project(c);
        minx = std::min(minx, s[0]);
        maxx = std::max(maxx, s[0]);
        miny = std::min(miny, s[1]);
        maxy = std::max(maxy, s[1]);
    }
    const bool titled = !titles_[0].isEmpty() || !titles_[1].isEmpty() || !titles_[2].isEmpty();
    // Leaves 14% of each side free when the box carries ticks or titles, otherwise 2%.
    const double margin = show_box_ && (show_ticks_ || titled) ? 0.14 : 0.02;
    const double avail_w = target.width() * (1 - 2 * margin), avail_h = target.height() * (1 - 2 * margin);
    // One scale for both directions keeps the box's shape. Example: a 500×400 target with margin
    // 0.14 leaves 360×288; a projected span of 1.2×0.9 gives min(300, 320) = 300. The 1e-12 floor
    // guards a zero span.
    const double scale = std::min(avail_w / std::max(1e-12, maxx - minx), avail_h / std::max(1e-12, maxy - miny));
    const QPointF centre = target.center();
    const double mx = (minx + maxx) / 2, my = (miny + maxy) / 2;
    auto to_px = [&](Vec3 p) {
        const auto s = project(p);
        // Screen y is negated because the painter's y grows downward.
        return QPointF(centre.x() + (s[0] - mx) * scale, centre.y() - (s[1] - my) * scale);
    };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    const Vec3 mid{(lo_.x + hi_.x) / 2, (lo_.y + hi_.y) / 2, (lo_.z + hi_.z) / 2};
    if (show_box_) {
        // Back panes: the three faces turned away from the viewer, with their grid.
        const double ca = std::cos(azim_ * kDeg), sa = std::sin(azim_ * kDeg);
        const double ce = std::cos(elev_ * kDeg), se = std::sin(elev_ * kDeg);
        // Unit vector towards the viewer, the same as the projection's depth row.
        const double eye[3] = {ce * ca, ce * sa, se};
        std::vector<double> ticks[3];
        // Without ticks the panes get no grid lines either.
        if (show_ticks_)
            for (int axis = 0; axis < 3; ++axis) ticks[axis] = nice_ticks(coord(lo_, axis), coord(hi_, axis), 5);
        QPen grid_pen(grid_color_);
        grid_pen.setWidthF(std::max(0.5, scale * 0.002));
        for (int axis = 0; axis < 3; ++axis) {
            // The pane at lo or hi of this axis whose outward normal points away from the eye.
            const bool at_low = eye[axis] > 0;
            const double v = at_low ? coord(lo_, axis) : coord(hi_, axis);
            const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
            QPolygonF pane;
            for (auto [u, w] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
                Vec3 p;
                set_coord(p, axis, v);
                set_coord(p, a1, u ? coord(hi_, a1) : coord(lo_, a1));
                set_coord(p, a2, w ? coord(hi_, a2) : coord(lo_, a2));
                pane << to_px(p);
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(pane_color_);
            painter.drawPolygon(pane);
            painter.setPen(grid_pen);
            // For each of the pane's two in-plane axes, one line per tick of that axis, spanning
            // the pane along the other in-plane axis.
            for (int other : {a1, a2}) {
                const int across = other == a1 ? a2 : a1;
                for (double t : ticks[other]) {
                    Vec3 p, q;
                    set_coord(p, axis, v);
                    set_coord(q, axis, v);
                    set_coord(p, other, t);
                    set_coord(q, other, t);
                    set_coord(p, across, coord(lo_, across));
                    set_coord(q, across, coord(hi_, across));
                    painter.drawLine(to_px(p), to_px(q));
                }
            }
        }
        // Ticks along one edge per axis: x and y on the bottom edge nearest the viewer, z on
        // the vertical edge furthest to the left.
        painter.setFont(tick_font_);
        const QFontMetricsF fm(tick_font_);
        for (int axis = 0; axis < 3; ++axis) {
            Vec3 base;
            // Of the two bottom edges (z = lo) parallel to this axis, the one whose midpoint has
            // greater depth is taken, which is the one nearer the viewer.
            if (axis < 2) {
                const int other = 1 - axis;
                Vec3 a = mid, b = mid;
                set_coord(a, other, coord(lo_, other));
                set_coord(b, other, coord(hi_, other));
                a.z = b.z = lo_.z;
                base = project(a)[2] > project(b)[2] ? a : b;
            } else {
                // Of the four vertical edges, the one whose midpoint has the smallest screen x.
                double best = 1e300;
                for (int i = 0; i < 4; ++i) {
                    Vec3 c{(i & 1) ? hi_.x : lo_.x, (i & 2) ? hi_.y : lo_.y, mid.z};
                    const double sx = project(c)[0];
                    if (sx < best) best = sx, base = c;
                }
            }
            // Outward on screen: from the box's centre line towards the edge.
            Vec3 inner = mid;
            set_coord(inner, axis, coord(base, axis));
            QPointF out = to_px(base) - to_px(inner);
            const double len = std::hypot(out.x(), out.y());
            // A zero outward vector falls back to straight down the screen.
            out = len > 1e-9 ? out / len : QPointF(0, 1);
            // Tick marks are 0.35 of this gap long. Each label's centre sits beyond the mark by
            // half the label's width or half its height, whichever is larger, plus 2 pixels.
            const double gap = fm.height() * 0.9;
            double widest = 0;
            painter.setPen(tick_colors_[axis]);
            for (double t : ticks[axis]) {
                Vec3 p = base;
                set_coord(p, axis, t);
                const QPointF at = to_px(p);
                painter.drawLine(at, at + out * (gap * 0.35));
                const QString text = tick_text(t);
                const double w = fm.horizontalAdvance(text);
                widest = std::max(widest, w);
                const QPointF c = at + out * (gap * 0.35 + std::max(w / 2, fm.height() / 2) + 2);
                painter.drawText(QRectF(c.x() - w / 2 - 2, c.y() - fm.height() / 2, w + 4, fm.height()),
                                 Qt::AlignCenter, text);
            }
            if (!titles_[axis].isEmpty()) {
                painter.setPen(title_colors_[axis]);
                painter.setFont(title_font_);
                const QFontMetricsF tm(title_font_);
                Vec3 p = base;
                set_coord(p, axis, (coord(lo_, axis) + coord(hi_, axis)) / 2);
                // The title sits at the middle of the axis range, beyond the widest tick label.
                const QPointF c = to_px(p) + out * (gap * 0.35 + widest + tm.height() * 1.2);
                const double w = tm.horizontalAdvance(titles_[axis]);
                painter.drawText(QRectF(c.x() - w / 2 - 2, c.y() - tm.height() / 2, w + 4, tm.height()),
                                 Qt::AlignCenter, titles_[axis]);
                // Puts the tick font back for the next axis's labels.
                painter.setFont(tick_font_);
            }
        }
    }

    // Primitives, far to near; the view's trigonometry is worked out once for all corners.
    const ViewTrig trig = view_trig();
    const AffineProjection affine(lo_, hi_, aspect_, trig.ca, trig.sa, trig.ce, trig.se, trig.amax);
    auto to_screen = [&](const std::array<double, 3>& s) {
        return QPointF(centre.x() + (s[0] - mx) * scale, centre.y() - (s[1] - my) * scale);
    };
    // Depth is the sort key. kind, then index, breaks ties.
    struct Item {
        double depth;
        std::uint32_t index;
        std::uint8_t kind;  // 0 polygon, 1 line, 2 text, 3 point
        bool on_floor = false;
    };
    // Lines and polygons lying in the floor's plane are drawn with the floor, beneath everything
    // above it: sorted by their centres with the rest, the floor's contour lines near the viewer
    // would be drawn over dots standing above them.
    const bool floor_first = std::sin(elev_ * kDeg) >= 0;
    const double floor_depth =
        floor_first ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
    // Exact equality with the floor's height, so a primitive counts as lying on the floor only if
    // its z is given as exactly floor_.z.
    auto on_floor = [this](const Vec3& p) { return has_floor() && p.z == floor_.z; };
    std::vector<Item> items;
    items.reserve(polygons_.size() + lines_.size() + texts_.size() + points_.size());
    for (std::size_t i = 0; i < polygons_.size(); ++i) {
        const Polygon& p = polygons_[i];
        double d = 0;
        // A polygon is flat only if it has corners and every one of them lies on the floor. Its
        // depth is the mean depth of its corners.
        bool flat = p.count > 0;
        for (std::uint32_t k = p.first; k < p.first + p.count; ++k) {
            d += affine(2, corners_[k]);
            flat = flat && on_floor(corners_[k]);
        }
        if (p.count) d /= double(p.count);
        // A non-finite depth drops the primitive. A polygon without corners gets depth 0.
        if (std::isfinite(d)) items.push_back({flat ? floor_depth : d, std::uint32_t(i), 0, flat});
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const double d = (affine(2, lines_[i].a) + affine(2, lines_[i].b)) / 2;
        const bool flat = on_floor(lines_[i].a) && on_floor(lines_[i].b);
        if (std::isfinite(d)) items.push_back({flat ? floor_depth : d, std::uint32_t(i), 1, flat});
    }
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        const double d = affine(2, texts_[i].at);
        // Texts and dots never count as lying on the floor.
        if (std::isfinite(d)) items.push_back({d, std::uint32_t(i), 2});
    }
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const double d = affine(2, points_[i].at);
        if (std::isfinite(d)) items.push_back({d, std::uint32_t(i), 3});
    }
    // In the order added where depths are equal (as a stable sort would leave them, without
    // its buffer).
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.depth != b.depth) return a.depth < b.depth;
        return a.kind != b.kind ? a.kind < b.kind : a.index < b.index;
    });
    // Neighbouring primitives mostly share a colour and a pen: the painter's brush and pen are
    // set only when they change (a polygon's fill and pen compared as stored).
    std::optional<QColor> brush;
    std::optional<QRgba64> fill;
    auto set_brush = [&](const QColor& c) {
        if (brush && *brush == c) return;
        brush = c;
        fill.reset();
        painter.setBrush(c);
    };
    // Every line, dot and text resets pen to this value, so the next polygon sets its pen again.
    std::size_t pen = pens_.size();  // none of pens_ set
    // A chart's dots mostly share one size: the outline of a dot of that size is worked out once,
    // in the painter's device pixels, and moved to each dot (thousands of dots would otherwise
    // each have their curves flattened anew).
    double dot_diameter = -1;
    QPolygonF dot_outline, dot;
    auto to_px_fast = [&](const Vec3& v) { return to_screen(affine(v)); };
    std::vector<QPointF> poly;
    // The floor first when seen from above; from below, after everything but what lies on it.
    bool floor_painted = !has_floor();
    auto paint_floor_once = [&] {
        if (floor_painted) return;
        paint_floor(painter, to_px_fast);
        floor_painted = true;
    };
    if (floor_first) paint_floor_once();
    for (const Item& it : items) {
        // From below, the first flat item reaches this only after all the non-flat items, so the
        // floor is painted just before the items on it.
        if (it.on_floor) paint_floor_once();
        if (it.kind == 0) {
            const Polygon& p = polygons_[it.index];
            if (pen != p.pen) {
                pen = p.pen;
                painter.setPen(pens_[pen]);
            }
            if (!fill || *fill != p.fill) {
                const QColor c = QColor::fromRgba64(p.fill);
                set_brush(c);
                fill = p.fill;
            }
            poly.clear();
            for (std::uint32_t k = p.first; k < p.first + p.count; ++k) poly.push_back(to_px_fast(corners_[k]));
            painter.drawPolygon(poly.data(), int(poly.size()));
        } else if (it.kind == 1) {
            painter.setPen(lines_[it.index].pen);
            pen = pens_.size();
            painter.drawLine(to_px_fast(lines_[it.index].a), to_px_fast(lines_[it.index].b));
        } else if (it.kind == 3) {
            const Point& p = points_[it.index];
            painter.setPen(Qt::NoPen);
            pen = pens_.size();
            set_brush(p.color);
            // The outline is rebuilt only when a dot's diameter differs from the previous dot's.
            if (p.diameter != dot_diameter) {
                dot_diameter = p.diameter;
                const double r = p.diameter / 2;
                QPainterPath circle;
                circle.addEllipse(QPointF(0, 0), r, r);
                // Flattened finely for the size it has where it is drawn (as finely as the
                // painter would flatten the curves itself), then brought back to the painter's
                // coordinates.
                const QTransform& device = painter.deviceTransform();
                // The linear part of the device transform, scaled four times, flattens the circle
                // finely enough at its device size. Mapping back through the inverse returns it to
                // painter units centred on the origin.
                const QTransform linear = QTransform(device.m11(), device.m12(), device.m21(), device.m22(), 0, 0) *
                                          QTransform::fromScale(4, 4);
                dot_outline = circle.toFillPolygon(linear);
                dot_outline = linear.inverted().map(dot_outline);
                dot = dot_outline;
            }
            const QPointF at = to_px_fast(p.at);
            // Moves the cached outline to the dot's centre, reusing dot's storage.
            for (qsizetype k = 0; k < dot.size(); ++k) dot[k] = dot_outline[k] + at;
            painter.drawConvexPolygon(dot);
        } else {
            const Text& t = texts_[it.index];
            pen = pens_.size();
            painter.setPen(t.color);
            painter.setFont(t.font);
            // The point is the start of the text's baseline, as QPainter::drawText takes it.
            painter.drawText(to_px_fast(t.at), t.text);
        }
    }
    // Paints the floor last when it is seen from below and nothing lies on it. Otherwise it has
    // already been painted.
    paint_floor_once();
    painter.restore();
}

// Clipping is off, so ticks and titles outside the axis rect still show.
ProjectionItem::ProjectionItem(QCustomPlot* plot) : QCPAbstractItem(plot) { setClipToAxisRect(false); }

void ProjectionItem::draw(QCPPainter* painter) {
    // The first axis rect when the plot has one, otherwise the whole viewport.
    const QRectF target =
        parentPlot()->axisRect() ? QRectF(parentPlot()->axisRect()->rect()) : QRectF(parentPlot()->viewport());
    view.paint(*painter, target);
}

}  // namespace q58::foundations::ui
