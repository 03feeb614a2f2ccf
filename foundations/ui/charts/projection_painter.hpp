#pragma once
// A small orthographic 3-D painter on QPainter: polygons, lines and texts in data coordinates
// are projected for a view azimuth and elevation and drawn back to front inside a box with
// panes, grid, ticks and axis titles. No OpenGL: it renders off-screen as well as on screen.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundations/ui/charts/qcustomplot_lean.hpp"

namespace q58::foundations::ui {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

class ProjectionPainter {
public:
    // Azimuth about the vertical axis and elevation above the x-y plane, in degrees.
    void set_view(double azimuth_deg, double elevation_deg);
    double azimuth() const { return azim_; }
    double elevation() const { return elev_; }

    // Data box shown; without it the box is fitted to everything added.
    void set_limits(Vec3 lower, Vec3 upper);
    // Relative lengths of the box's sides on screen (default 4 : 4 : 3).
    void set_box_aspect(double x, double y, double z);
    void set_axis_titles(const QString& x, const QString& y, const QString& z);
    void set_fonts(const QFont& tick_font, const QFont& title_font);
    void set_show_box(bool on) { show_box_ = on; }
    // Tick marks, tick labels and the panes' grid lines (the panes and titles stay).
    void set_show_ticks(bool on) { show_ticks_ = on; }
    // Colours of one axis's tick marks and labels and of its title (axis 0 = x, 1 = y, 2 = z).
    void set_axis_colors(int axis, const QColor& ticks, const QColor& title);
    QColor tick_color(int axis) const { return tick_colors_[std::clamp(axis, 0, 2)]; }
    QColor title_color(int axis) const { return title_colors_[std::clamp(axis, 0, 2)]; }
    // Fill of the back panes and colour of their grid lines.
    void set_pane_colors(const QColor& pane, const QColor& grid);

    void add_polygon(const std::vector<Vec3>& points, const QColor& fill, const QPen& edge = QPen(Qt::NoPen));
    // The same from `count` corners in a row (charts with tens of thousands of small pieces).
    void add_polygon(const Vec3* corners, std::size_t count, const QColor& fill, const QPen& edge = QPen(Qt::NoPen));
    // A picture lying flat at height z over [x0, x1] × [y0, y1], beneath everything else: drawn
    // first when seen from above, last from below. `render(width, height)` gives it at that many
    // pixels, its first row along y0 and its first column along x0; it is asked for at about the
    // size the picture has where it is painted, and again only when that size changes. A chart of
    // tens of thousands of flat pieces is one picture mapped in one go rather than as many polygons.
    using FloorRender = std::function<QImage(int width, int height)>;
    void set_floor(double x0, double x1, double y0, double y1, double z, FloorRender render);
    bool has_floor() const { return bool(floor_.render); }

    void add_line(Vec3 a, Vec3 b, const QPen& pen);
    void add_text(Vec3 at, const QString& text, const QFont& font, const QColor& color = Qt::black);
    // A round dot of the given diameter in pixels.
    void add_point(Vec3 at, const QColor& color, double diameter_px);
    void clear();

    // Room for that many polygons and corners, claimed at once (a chart of tens of thousands of
    // pieces would otherwise grow its storage step by step).
    void reserve(std::size_t polygons, std::size_t corners);
    std::size_t polygon_count() const { return polygons_.size(); }

    // Screen direction of a data point for the current view: x to the right, y up, and its
    // depth (larger = nearer the viewer), in box units.
    std::array<double, 3> project(Vec3 p) const;

    // Draws everything into `target` (pixels), box first, then the primitives far to near.
    void paint(QPainter& painter, const QRectF& target) const;

private:
    // Corners corners_[first, first + count), edge pens_[pen]: a chart of ten thousand pieces
    // holds one array of corners and a handful of pens.
    struct Polygon {
        std::uint32_t first, count;
        QRgba64 fill;
        std::uint32_t pen;
    };
    struct Line {
        Vec3 a, b;
        QPen pen;
    };
    struct Text {
        Vec3 at;
        QString text;
        QFont font;
        QColor color;
    };
    // The view's sines and cosines and the box's largest side, worked out once per painting.
    struct ViewTrig {
        double ca, sa, ce, se, amax;
    };
    ViewTrig view_trig() const;
    std::array<double, 3> project(const Vec3& p, const ViewTrig& trig) const;
    void bounds(Vec3& lo, Vec3& hi) const;

    double azim_ = -60, elev_ = 30;
    bool have_limits_ = false, show_box_ = true, show_ticks_ = true;
    Vec3 lower_, upper_;
    double aspect_[3] = {4, 4, 3};
    QString titles_[3];
    QFont tick_font_, title_font_;
    struct Point {
        Vec3 at;
        QColor color;
        double diameter;
    };
    QColor tick_colors_[3] = {Qt::black, Qt::black, Qt::black};
    QColor title_colors_[3] = {Qt::black, Qt::black, Qt::black};
    QColor pane_color_ = QColor(242, 242, 242);
    QColor grid_color_ = QColor(200, 200, 200);
    std::vector<Point> points_;
    std::vector<Vec3> corners_;
    std::vector<Polygon> polygons_;
    std::vector<QPen> pens_;
    std::vector<Line> lines_;
    std::vector<Text> texts_;
    struct Floor {
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0, z = 0;
        FloorRender render;
        mutable QImage image;  // the last one rendered
    } floor_;
    void paint_floor(QPainter& painter, const std::function<QPointF(const Vec3&)>& to_px) const;
    mutable Vec3 lo_, hi_;  // bounds in use while painting
};

// A figure item that shows a ProjectionPainter over the figure's axes box.
class ProjectionItem : public QCPAbstractItem {
public:
    explicit ProjectionItem(QCustomPlot* plot);
    ProjectionPainter view;
    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }

protected:
    void draw(QCPPainter* painter) override;
};

}  // namespace q58::foundations::ui
