#pragma once
// Chart figures on QCustomPlot: a figure of W × H inches at a dpi, with font sizes and line
// widths in points, axes-box margins as fractions of the figure, texts, lines, polygons and
// images placed in data coordinates, and PNG export at any dpi. Works off-screen.
#include <QImage>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "foundations/ui/charts/qcustomplot_lean.hpp"

namespace q58::foundations::ui {

// The family the charts use when none is named.
inline constexpr const char* kDefaultChartFamily = "Times New Roman";

// The installed free font that stands in for a family the charts name: Liberation Serif for
// Times New Roman, Liberation Sans for Arial, Carlito for Calibri; other names unchanged.
QString chart_font_family(const QString& name);

// Where a text or legend position is measured.
enum class Coords {
    data,  // the axes' data coordinates
    axes,  // fractions of the axes box, (0, 0) lower left, (1, 1) upper right
};

// A filled polygon, optionally with an edge, in data coordinates.
struct ChartPolygon {
    QPolygonF points;
    QBrush brush;
    QPen pen = QPen(Qt::NoPen);
};

// Several filled polygons drawn as one item (cheap for hundreds of slices).
class PolygonsItem : public QCPAbstractItem {
public:
    explicit PolygonsItem(QCustomPlot* plot);
    std::vector<ChartPolygon> polygons;
    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }

protected:
    void draw(QCPPainter* painter) override;
};

// Filled polygons that are mostly whole cells of a rectangular grid (the pieces of filled
// contour bands), each with one of a few styles, drawn style by style in the order of the
// styles (pieces of different styles are not meant to overlap). A whole cell is kept as its
// column and row, any other polygon as its corners: a chart of tens of thousands of pieces
// stays small. Cell (ix, iy) has the corners (xs[ix], ys[iy]), (xs[ix+1], ys[iy]),
// (xs[ix+1], ys[iy+1]), (xs[ix], ys[iy+1]), in data coordinates. Whole cells added one after
// another along a row in one style are kept as one strip, and all pieces of a style are filled
// as one shape (one painter call rather than one per piece), every outline running the same way
// round as the cells' corners do. The style's pen draws the edges of the polygons that are
// marked as outline (all by default) and every edge on the grid's outer border, no other edge
// of a whole cell: where the pieces of a style tile an area, only the area's border needs one.
struct GridCellPolygons {
    struct Style {
        QBrush brush;
        QPen pen = QPen(Qt::NoPen);
    };
    std::vector<double> xs, ys;
    std::vector<Style> styles;

    // Room for that many cells and pieces and the pieces' corners, claimed at once.
    void reserve(std::size_t cells_and_pieces, std::size_t corners);
    void add_cell(std::size_t ix, std::size_t iy, std::size_t style);
    // Bit k of `outline` marks the edge from corner k to corner k + 1 (the last to the first);
    // at most 16 corners.
    void add_polygon(const QPointF* corners, std::size_t count, std::size_t style, std::uint16_t outline = 0xffff);
    // Pieces kept: polygons and strips of whole cells.
    std::size_t size() const { return pieces_.size(); }

private:
    friend class GridCellPolygonsItem;
    struct Piece {
        std::uint32_t style;
        std::uint32_t cell_or_first;  // the first cell iy * xs.size() + ix, or the first corner
        std::uint32_t cells;          // whole cells in a row from the first, 0 for a polygon
        std::uint16_t count;          // corners of a polygon, 0 for whole cells
        std::uint16_t outline;        // the edges drawn with the pen
    };
    std::vector<Piece> pieces_;
    std::vector<QPointF> corners_;
};

class GridCellPolygonsItem : public QCPAbstractItem {
public:
    explicit GridCellPolygonsItem(QCustomPlot* plot);
    GridCellPolygons polygons;
    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }

protected:
    void draw(QCPPainter* painter) override;
};

// An image stretched over a rectangle in data coordinates, its first row at the top.
class ImageItem : public QCPAbstractItem {
public:
    ImageItem(QCustomPlot* plot, QImage image);
    QCPItemPosition* const topLeft;
    QCPItemPosition* const bottomRight;
    const QImage& image() const { return image_; }
    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }

protected:
    void draw(QCPPainter* painter) override;

private:
    QImage image_;
};

// Axis ticker whose labels come from a function of the tick value; optionally fixed ticks.
class FormattedTicker : public QCPAxisTicker {
public:
    explicit FormattedTicker(std::function<QString(double)> format, std::vector<double> fixed_ticks = {});

protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;

private:
    std::function<QString(double)> format_;
    std::vector<double> fixed_;
};

// Axis ticker whose step leaves each tick label its room on the axis as it is drawn: the
// smallest of 1, 2, 2.5 and 5 × 10^k that does, so a small chart gets fewer ticks rather than
// labels that run together.
class SpacedTicker : public QCPAxisTicker {
public:
    explicit SpacedTicker(QCPAxis* axis) : axis_(axis) {}

protected:
    double getTickStep(const QCPRange& range) override;

private:
    QCPAxis* axis_;
};

class Figure : public QCustomPlot {
    Q_OBJECT
public:
    Figure(double width_in, double height_in, double dpi = 100, QWidget* parent = nullptr);

    double width_in() const { return width_in_; }
    double height_in() const { return height_in_; }
    double dpi() const { return dpi_; }
    // The figure's width in inches as it is now laid out (follows the widget's size).
    double current_width_in() const { return width() / dpi_; }

    // The single axes of the figure.
    QCPAxisRect* axes() const { return axisRect(); }

    // Points to pixels of this figure.
    double px(double points) const { return points * dpi_ / 72.0; }
    QFont font(double points, bool bold = false, bool italic = false,
               const QString& family = kDefaultChartFamily) const;
    QPen pen(const QColor& color, double width_pt, Qt::PenStyle style = Qt::SolidLine) const;

    // Axes box edges as fractions of the figure: left and right from the left edge, top and
    // bottom from the bottom edge. Kept when the figure is resized.
    void set_subplot_margins(double left, double right, double top, double bottom);
    // One data unit as long on both axes: the axes box shrinks about its centre.
    void set_equal_aspect(bool on = true);
    // Width in pixels of the axes box as the margins lay it out now.
    double axes_box_width() const;
    // Margins just wide enough for the axes' labels and the title (plus a small pad).
    void set_tight_layout(bool on = true);
    // A title centred above the axes box.
    QCPTextElement* set_title(const QString& text, double points, bool bold = false);

    void set_face_color(const QColor& color);       // figure background; transparent allowed
    void set_axes_face_color(const QColor& color);  // background of the axes box
    void set_frame_color(const QColor& color);      // axis lines, ticks and tick labels
    // No axis lines, ticks, tick labels or grid on any side.
    void hide_axes();
    // Closes the axes frame on all four sides: the top and right axes shown without ticks.
    void show_box();
    // Tick labels, tick length (points) and label font of one axis.
    void style_axis(QCPAxis* axis, double label_pt, double tick_length_pt, bool bold_label = true);

    QCPItemText* add_text(double x, double y, const QString& text, double points,
                          Qt::Alignment alignment = Qt::AlignCenter, const QColor& color = Qt::black,
                          Coords coords = Coords::data, double rotation_deg = 0, bool bold = false, bool italic = false,
                          const QString& family = kDefaultChartFamily);
    QCPItemLine* add_line(double x1, double y1, double x2, double y2, const QPen& pen);
    // A polyline (or closed outline) through points in the given order.
    QCPCurve* add_curve(const std::vector<double>& x, const std::vector<double>& y, const QPen& pen,
                        const QString& name = {});
    // A filled polygon; with a name it enters the legend.
    QCPCurve* add_polygon(const std::vector<double>& x, const std::vector<double>& y, const QBrush& brush,
                          const QPen& pen = QPen(Qt::NoPen), const QString& name = {});
    // The band between lower and upper along x, as one filled polygon.
    QCPCurve* add_fill_between(const std::vector<double>& x, const std::vector<double>& lower,
                               const std::vector<double>& upper, const QBrush& brush);
    PolygonsItem* add_polygons(std::vector<ChartPolygon> polygons);
    GridCellPolygonsItem* add_grid_cell_polygons(GridCellPolygons polygons);
    // One bar centred at x from 0 to height.
    QCPBars* add_bar(double x, double height, double width, const QBrush& brush, const QPen& pen);
    QCPItemEllipse* add_circle(double cx, double cy, double r, const QPen& pen, const QBrush& brush = Qt::NoBrush);
    QCPItemRect* add_rectangle(double x, double y, double w, double h, const QPen& pen,
                               const QBrush& brush = Qt::NoBrush);
    // An image over x0..x1 × y0..y1 in data coordinates, first pixel row at y1, in the
    // lowest layer.
    ImageItem* add_image(const QImage& image, double x0, double x1, double y0, double y1);
    // As add_image from a file. A missing or unreadable picture is logged and the chart is
    // drawn without it: returns null.
    ImageItem* add_image_file(const QString& path, double x0, double x1, double y0, double y1);

    // Each time the figure is laid out, shrinks `text` as little as needed, down to `smallest`
    // of its size, to leave `gap_px` pixels to every other text of the figure (a caption whose
    // type keeps its size while the chart is drawn small would run into the labels about it);
    // at its own size again where there is room.
    void keep_text_clear(QCPItemText* text, double smallest = 0.6, int gap_px = 3);

    // Shows the legend of the named plottables inside the axes box at a corner (e.g.
    // Qt::AlignTop | Qt::AlignRight), or with its upper-left corner at a point in axes
    // fractions (which may lie outside the box).
    void place_legend(Qt::Alignment corner, double points);
    void place_legend_at(double fx, double fy, double points);

    // Rendered image and PNG file of the figure as laid out now, at `dpi` dots per inch
    // (the figure's own dpi when 0). save_png throws std::runtime_error naming the file.
    // Both lay the figure out, which changes widget state: GUI thread only, like every widget.
    // A worker gets a chart image through render_chart.
    QImage render(double dpi = 0);
    void save_png(const QString& path, double dpi = 0);

    // Redraws the figure (and relays the axes box): at the next turn of the event loop, or at
    // once with `now`. See replot_shown for a figure that is not shown.
    void redraw(bool now = false);
    // Replots the figure when it is shown. One that is not shown (a tab not selected, a window
    // not yet shown) is only laid out: it is drawn when it is next painted, at its size then.
    // Drawn while hidden, it would be drawn at the size it was made with (its inches at its own
    // dpi, thousands of pixels wide) into pictures the screen never shows. Its rendered images
    // (render, save_png) do not depend on it.
    void replot_shown(QCustomPlot::RefreshPriority priority = QCustomPlot::rpQueuedReplot);
    // True while the figure has changed since it was last drawn on screen.
    bool drawing_pending() const { return drawing_pending_; }

    // Bytes of the pictures the figure keeps for painting itself on screen. A figure that is not
    // shown keeps none worth counting: they are dropped when it is hidden or drawn while hidden
    // (at its own dpi a hidden figure would hold tens of MB), and made again when it is painted.
    qint64 screen_buffer_bytes() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void apply_layout();
    void release_screen_buffers();

    bool buffers_released_ = false;
    bool release_queued_ = false;
    bool drawing_pending_ = false;
    void fit_clear_texts();

    struct ClearText {
        QPointer<QCPItemText> item;
        int full_px;
        double smallest;
        int gap_px;
    };
    std::vector<ClearText> clear_texts_;

    double width_in_, height_in_, dpi_;
    double left_ = 0.125, right_ = 0.9, top_ = 0.88, bottom_ = 0.11;
    bool equal_aspect_ = false;
    bool tight_ = false;
    QCPTextElement* title_ = nullptr;
};

// The one way for a worker thread to get a chart image: `build` makes the figure on the GUI
// thread, where it is rendered at `dpi` (the figure's own when 0) and destroyed; the worker
// waits for the image and may save it. An error of `build` is rethrown in the worker; `stop`
// ends the wait as for call_on_gui_thread (safe_gui_call.hpp). On the GUI thread it runs at once.
QImage render_chart(const std::function<std::unique_ptr<Figure>()>& build, double dpi = 0, std::stop_token stop = {});

// Takes a filled area off its axes before a new one is drawn. Nothing happens when `fill` is
// gone, is not a filled area or belongs to other axes; a removal that fails leaves it in place.
// Always returns null, for the caller to store back into its handle.
QCPAbstractPlottable* safe_remove_fill(QCPAxisRect* ax, QPointer<QCPAbstractPlottable> fill);

}  // namespace q58::foundations::ui
