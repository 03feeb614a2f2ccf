#include "foundations/ui/charts/chart_figure.hpp"

#include <spdlog/spdlog.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QHideEvent>
#include <QPaintEvent>
#include <QPainterPath>
#include <QRectF>
#include <QSharedPointer>
#include <QTimer>
#include <algorithm>
#include <QFontMetrics>
#include <cmath>
#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "foundations/ui/safe_gui_call.hpp"

namespace q58::foundations::ui {

QString chart_font_family(const QString& name) {
    if (name.compare("Times New Roman", Qt::CaseInsensitive) == 0) return "Liberation Serif";
    if (name.compare("Arial", Qt::CaseInsensitive) == 0) return "Liberation Sans";
    if (name.compare("Calibri", Qt::CaseInsensitive) == 0) return "Carlito";
    return name;
}

// ---------------------------------------------------------------------------------------
PolygonsItem::PolygonsItem(QCustomPlot* plot) : QCPAbstractItem(plot) {}

void PolygonsItem::draw(QCPPainter* painter) {
    QCPAxis* kx = parentPlot()->xAxis;
    QCPAxis* ky = parentPlot()->yAxis;
    if (clipAxisRect()) {
        kx = clipAxisRect()->axis(QCPAxis::atBottom);
        ky = clipAxisRect()->axis(QCPAxis::atLeft);
    }
    QPolygonF pixels;  // reused: charts of filled bands hold tens of thousands of small pieces
    for (const ChartPolygon& poly : polygons) {
        // A corner that is not a number leaves the polygon without a shape: it is left out
        // (the painter would otherwise flood the whole chart with it).
        const bool finite = std::all_of(poly.points.begin(), poly.points.end(),
                                        [](const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); });
        if (!finite) continue;
        pixels.resize(poly.points.size());
        for (qsizetype i = 0; i < poly.points.size(); ++i)
            pixels[i] = QPointF(kx->coordToPixel(poly.points[i].x()), ky->coordToPixel(poly.points[i].y()));
        painter->setBrush(poly.brush);
        painter->setPen(poly.pen);
        painter->drawPolygon(pixels);
    }
}

// ---------------------------------------------------------------------------------------
void GridCellPolygons::reserve(std::size_t cells_and_pieces, std::size_t corners) {
    pieces_.reserve(cells_and_pieces);
    corners_.reserve(corners);
}

void GridCellPolygons::add_cell(std::size_t ix, std::size_t iy, std::size_t style) {
    const std::size_t cell = iy * xs.size() + ix;
    if (!pieces_.empty()) {
        Piece& last = pieces_.back();
        // The next cell of the same row in the same style lengthens the strip before it.
        if (last.count == 0 && last.style == style && last.cell_or_first + last.cells == cell &&
            (last.cell_or_first / std::max<std::size_t>(xs.size(), 1)) == iy) {
            ++last.cells;
            return;
        }
    }
    pieces_.push_back({std::uint32_t(style), std::uint32_t(cell), 1, 0, 0});
}

void GridCellPolygons::add_polygon(const QPointF* corners, std::size_t count, std::size_t style,
                                   std::uint16_t outline) {
    count = std::min<std::size_t>(count, 16);
    if (count == 0) return;
    pieces_.push_back({std::uint32_t(style), std::uint32_t(corners_.size()), 0, std::uint16_t(count), outline});
    corners_.insert(corners_.end(), corners, corners + count);
}

GridCellPolygonsItem::GridCellPolygonsItem(QCustomPlot* plot) : QCPAbstractItem(plot) {}

void GridCellPolygonsItem::draw(QCPPainter* painter) {
    QCPAxis* kx = parentPlot()->xAxis;
    QCPAxis* ky = parentPlot()->yAxis;
    if (clipAxisRect()) {
        kx = clipAxisRect()->axis(QCPAxis::atBottom);
        ky = clipAxisRect()->axis(QCPAxis::atLeft);
    }
    const std::size_t nx = polygons.xs.size(), ny = polygons.ys.size();
    // The grid lines in pixels, worked out once for all cells.
    std::vector<double> px(nx), py(ny);
    for (std::size_t i = 0; i < nx; ++i) px[i] = kx->coordToPixel(polygons.xs[i]);
    for (std::size_t i = 0; i < ny; ++i) py[i] = ky->coordToPixel(polygons.ys[i]);
    // The pieces of each style, in the order added.
    const std::size_t style_count = polygons.styles.size();
    std::vector<std::uint32_t> first(style_count + 1, 0);
    for (const GridCellPolygons::Piece& piece : polygons.pieces_)
        if (piece.style < style_count) ++first[piece.style + 1];
    for (std::size_t s = 0; s < style_count; ++s) first[s + 1] += first[s];
    std::vector<std::uint32_t> order(first.back());
    {
        std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
        for (std::size_t i = 0; i < polygons.pieces_.size(); ++i)
            if (polygons.pieces_[i].style < style_count) order[next[polygons.pieces_[i].style]++] = std::uint32_t(i);
    }
    // All pieces of a style become the outlines of one path, filled at once; as every outline
    // runs the same way round, under the winding rule neighbouring pieces join without a seam.
    // The marked edges make a second path for the pen.
    QPainterPath path, edges;
    path.setFillRule(Qt::WindingFill);
    std::vector<QPointF> pixels;
    for (std::size_t style = 0; style < style_count; ++style) {
        path.clear();
        edges.clear();
        for (std::uint32_t k = first[style]; k < first[style + 1]; ++k) {
            const GridCellPolygons::Piece& piece = polygons.pieces_[order[k]];
            if (piece.count == 0) {
                const std::size_t ix = piece.cell_or_first % std::max<std::size_t>(nx, 1),
                                  iy = piece.cell_or_first / std::max<std::size_t>(nx, 1);
                const std::size_t ix2 = ix + piece.cells;  // the strip's right edge
                if (ix2 >= nx || iy + 1 >= ny) continue;
                const QPointF c[4] = {{px[ix], py[iy]}, {px[ix2], py[iy]}, {px[ix2], py[iy + 1]}, {px[ix], py[iy + 1]}};
                path.moveTo(c[0]);
                for (int i = 1; i < 4; ++i) path.lineTo(c[i]);
                path.closeSubpath();
                // Edges on the grid's border: bottom, right, top, left.
                const bool border[4] = {iy == 0, ix2 + 1 == nx, iy + 2 == ny, ix == 0};
                for (int i = 0; i < 4; ++i)
                    if (border[i]) {
                        edges.moveTo(c[i]);
                        edges.lineTo(c[(i + 1) % 4]);
                    }
                continue;
            }
            const auto from = polygons.corners_.begin() + std::ptrdiff_t(piece.cell_or_first);
            const auto to = from + std::ptrdiff_t(piece.count);
            // As in PolygonsItem: a corner that is not a number leaves the polygon out.
            if (!std::all_of(from, to, [](const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }))
                continue;
            pixels.clear();
            for (auto p = from; p != to; ++p) pixels.emplace_back(kx->coordToPixel(p->x()), ky->coordToPixel(p->y()));
            path.moveTo(pixels[0]);
            for (std::size_t i = 1; i < pixels.size(); ++i) path.lineTo(pixels[i]);
            path.closeSubpath();
            // The marked edges and those on the grid's border, joined where one follows another.
            const std::size_t n = pixels.size();
            auto on_border = [&](std::size_t i) {
                const QPointF& a = from[std::ptrdiff_t(i)];
                const QPointF& b = from[std::ptrdiff_t((i + 1) % n)];
                return (nx > 0 && a.x() == b.x() && (a.x() == polygons.xs.front() || a.x() == polygons.xs.back())) ||
                       (ny > 0 && a.y() == b.y() && (a.y() == polygons.ys.front() || a.y() == polygons.ys.back()));
            };
            bool open = false;
            for (std::size_t i = 0; i < n; ++i) {
                if (!(piece.outline & (1u << i)) && !on_border(i)) {
                    open = false;
                    continue;
                }
                if (!open) edges.moveTo(pixels[i]);
                edges.lineTo(pixels[(i + 1) % n]);
                open = true;
            }
        }
        const GridCellPolygons::Style& look = polygons.styles[style];
        if (!path.isEmpty()) {
            painter->setBrush(look.brush);
            painter->setPen(Qt::NoPen);
            painter->drawPath(path);
        }
        if (!edges.isEmpty() && look.pen.style() != Qt::NoPen) {
            painter->setBrush(Qt::NoBrush);
            painter->setPen(look.pen);
            painter->drawPath(edges);
        }
    }
}

// ---------------------------------------------------------------------------------------
ImageItem::ImageItem(QCustomPlot* plot, QImage image)
    : QCPAbstractItem(plot),
      topLeft(createPosition(QLatin1String("topLeft"))),
      bottomRight(createPosition(QLatin1String("bottomRight"))),
      image_(std::move(image)) {}

void ImageItem::draw(QCPPainter* painter) {
    if (image_.isNull()) return;
    const QPointF a = topLeft->pixelPosition();
    const QPointF b = bottomRight->pixelPosition();
    QRectF target = QRectF(a, b);
    const bool flip_h = target.width() < 0, flip_v = target.height() < 0;
    target = target.normalized();
    const QImage& shown = (flip_h || flip_v) ? image_.mirrored(flip_h, flip_v) : image_;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(target, shown);
}

// ---------------------------------------------------------------------------------------
FormattedTicker::FormattedTicker(std::function<QString(double)> format, std::vector<double> fixed_ticks)
    : format_(std::move(format)), fixed_(std::move(fixed_ticks)) {}

QString FormattedTicker::getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) {
    if (format_) return format_(tick);
    return QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision);
}

QVector<double> FormattedTicker::createTickVector(double tickStep, const QCPRange& range) {
    if (fixed_.empty()) return QCPAxisTicker::createTickVector(tickStep, range);
    QVector<double> ticks;
    for (double t : fixed_)
        if (t >= range.lower - 1e-12 && t <= range.upper + 1e-12) ticks << t;
    return ticks;
}

double SpacedTicker::getTickStep(const QCPRange& range) {
    const double span = range.size();
    if (!(span > 0) || !axis_ || !axis_->axisRect()) return QCPAxisTicker::getTickStep(range);
    const bool across = axis_->orientation() == Qt::Horizontal;
    // The ticks are made while the layout is worked out, before the axes take their new size:
    // the length comes from the chart's present size less the axes' margins, not from the
    // axes' size at the previous drawing (a chart shown smaller kept the ticks of its larger self).
    const QRect view = axis_->parentPlot()->viewport();
    const QMargins margins = axis_->axisRect()->margins();
    const double pixels = across ? view.width() - margins.left() - margins.right()
                                 : view.height() - margins.top() - margins.bottom();
    const QFontMetrics metrics(axis_->tickLabelFont());
    // A label of two decimals and a gap of a line's height between labels; upright axes stack
    // their labels, a line and the gap each.
    const double room = across ? metrics.horizontalAdvance(QStringLiteral("0.00")) + metrics.height()
                               : 2.0 * metrics.height();
    // Two steps at least, so an axis keeps a label at each end's side.
    const double least = span / std::max(2.0, std::floor(pixels / room));
    const double magnitude = std::pow(10.0, std::floor(std::log10(least)));
    for (double mantissa : {1.0, 2.0, 2.5, 5.0})
        if (mantissa * magnitude >= least * (1 - 1e-9)) return mantissa * magnitude;
    return 10 * magnitude;
}

// ---------------------------------------------------------------------------------------
Figure::Figure(double width_in, double height_in, double dpi, QWidget* parent)
    : QCustomPlot(parent), width_in_(width_in), height_in_(height_in), dpi_(dpi > 0 ? dpi : 100) {
    const QSize size(std::max(1, int(std::lround(width_in_ * dpi_))), std::max(1, int(std::lround(height_in_ * dpi_))));
    resize(size);
    setViewport(QRect(QPoint(0, 0), size));
    setAntialiasedElements(QCP::aeAll);
    setFont(font(10));
    axes()->setAutoMargins(QCP::msNone);
    for (QCPAxis* axis : axes()->axes()) {
        axis->setTickLabelFont(font(10));
        axis->setLabelFont(font(10));
        axis->setLabelPadding(int(std::lround(px(4))));
        axis->setTickLabelPadding(int(std::lround(px(3.5))));
        axis->grid()->setVisible(false);
    }
    legend->setVisible(false);
    apply_layout();
    // QCustomPlot queues a replot as it is made. A figure is not shown yet then: it would be
    // drawn at the size it is made with, into pictures the screen never shows. It is drawn when
    // it is first painted instead.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    mReplotQueued = false;
    drawing_pending_ = true;
    connect(this, &QCustomPlot::afterLayout, this, &Figure::fit_clear_texts);
    // A replot of a hidden figure (a tab not selected, a window not yet shown) draws into
    // pictures of the figure's whole size. Under a hidden parent (a tab not selected) they are
    // let go at once; otherwise once control returns to the event loop, unless the figure has
    // been shown meanwhile: showing a figure replots it from its pending resize before it
    // counts as visible.
    connect(this, &QCustomPlot::afterReplot, this, [this] {
        buffers_released_ = false;
        drawing_pending_ = false;
        if (isVisible()) return;
        if (!isVisibleTo(window())) {
            release_screen_buffers();
            return;
        }
        if (release_queued_) return;
        release_queued_ = true;
        QTimer::singleShot(0, this, [this] {
            release_queued_ = false;
            if (!isVisible()) release_screen_buffers();
        });
    });
}

namespace {

// Pictures of a chart drawn while hidden are larger than the allocator's usual limit for
// memory it hands back at once; let go, they would stay with the process as free heap. Once
// per turn of the event loop, what lies free is given back to the system.
void give_back_free_chart_memory() {
#if defined(__GLIBC__)
    static bool queued = false;
    if (queued) return;
    queued = true;
    QTimer::singleShot(0, [] {
        queued = false;
        malloc_trim(0);
    });
#endif
}

constexpr qint64 kLargeChartPictureBytes = 8 << 20;

}  // namespace

void Figure::release_screen_buffers() {
    const qint64 held = screen_buffer_bytes();
    // Shrunk rather than removed: the layers keep their buffers, and one marked invalid makes
    // the next replot of any layer a whole replot, which sizes them again.
    for (const QSharedPointer<QCPAbstractPaintBuffer>& buffer : mPaintBuffers) {
        buffer->setSize(QSize(1, 1));
        buffer->setInvalidated(true);
    }
    buffers_released_ = !mPaintBuffers.isEmpty();
    if (held >= kLargeChartPictureBytes) give_back_free_chart_memory();
}

qint64 Figure::screen_buffer_bytes() const {
    qint64 bytes = 0;
    for (const QSharedPointer<QCPAbstractPaintBuffer>& buffer : mPaintBuffers) {
        const QSize size = buffer->size() * buffer->devicePixelRatio();
        bytes += qint64(size.width()) * size.height() * 4;
    }
    return bytes;
}

void Figure::hideEvent(QHideEvent* event) {
    QCustomPlot::hideEvent(event);
    release_screen_buffers();
}

void Figure::paintEvent(QPaintEvent* event) {
    // Painted after its pictures were let go (shown again, or grabbed while hidden), or changed
    // while hidden: drawn afresh first, at its size now.
    if (buffers_released_ || drawing_pending_) replot(QCustomPlot::rpQueuedRefresh);
    QCustomPlot::paintEvent(event);
}

QFont Figure::font(double points, bool bold, bool italic, const QString& family) const {
    QFont f(chart_font_family(family));
    f.setPixelSize(std::max(1, int(std::lround(px(points)))));
    f.setBold(bold);
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QPen Figure::pen(const QColor& color, double width_pt, Qt::PenStyle style) const {
    QPen p(color);
    p.setWidthF(px(width_pt));
    p.setStyle(style);
    p.setCapStyle(Qt::FlatCap);
    return p;
}

void Figure::set_subplot_margins(double left, double right, double top, double bottom) {
    left_ = left;
    right_ = right;
    top_ = top;
    bottom_ = bottom;
    apply_layout();
}

void Figure::set_equal_aspect(bool on) {
    equal_aspect_ = on;
    apply_layout();
}

void Figure::set_tight_layout(bool on) {
    tight_ = on;
    if (on) {
        axes()->setAutoMargins(QCP::msAll);
        const int pad = int(std::lround(px(1.08 * 10 * 0.5)));
        plotLayout()->setMargins(QMargins(pad, pad, pad, pad));
    } else {
        axes()->setAutoMargins(QCP::msNone);
        plotLayout()->setMargins(QMargins(0, 0, 0, 0));
    }
    apply_layout();
}

QCPTextElement* Figure::set_title(const QString& text, double points, bool bold) {
    if (!title_) {
        plotLayout()->insertRow(0);
        title_ = new QCPTextElement(this);
        plotLayout()->addElement(0, 0, title_);
        plotLayout()->setRowSpacing(0);
    }
    title_->setText(text);
    title_->setFont(font(points, bold));
    title_->setMargins(QMargins(0, int(std::lround(px(2))), 0, int(std::lround(px(4)))));
    return title_;
}

void Figure::apply_layout() {
    if (tight_) return;
    const double w = width(), h = height();
    double l = left_ * w, r = (1 - right_) * w, t = (1 - top_) * h, b = bottom_ * h;
    if (equal_aspect_) {
        const double box_w = w - l - r, box_h = h - t - b;
        const double xr = xAxis->range().size(), yr = yAxis->range().size();
        if (box_w > 0 && box_h > 0 && xr > 0 && yr > 0) {
            const double ux = box_w / xr, uy = box_h / yr;
            if (ux > uy) {
                const double extra = box_w - xr * uy;
                l += extra / 2;
                r += extra / 2;
            } else {
                const double extra = box_h - yr * ux;
                t += extra / 2;
                b += extra / 2;
            }
        }
    }
    axes()->setMargins(QMargins(int(std::lround(l)), int(std::lround(t)), int(std::lround(r)), int(std::lround(b))));
}

void Figure::keep_text_clear(QCPItemText* text, double smallest, int gap_px) {
    if (!text) return;
    clear_texts_.push_back({text, std::max(1, text->font().pixelSize()), std::clamp(smallest, 0.1, 1.0), gap_px});
}

namespace {

// The pixel rectangle a text covers as laid out now (turned texts by their corners' bounds).
QRectF figure_text_rect(const QCPItemText* t) {
    const QPointF corners[] = {t->topLeft->pixelPosition(), t->topRight->pixelPosition(),
                               t->bottomLeft->pixelPosition(), t->bottomRight->pixelPosition()};
    double left = corners[0].x(), right = left, top = corners[0].y(), bottom = top;
    for (const QPointF& p : corners) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

}  // namespace

void Figure::fit_clear_texts() {
    std::erase_if(clear_texts_, [](const ClearText& c) { return c.item.isNull(); });
    for (const ClearText& c : clear_texts_) {
        QCPItemText* text = c.item;
        std::vector<QRectF> others;
        for (int i = 0; i < itemCount(); ++i) {
            auto* t = qobject_cast<QCPItemText*>(item(i));
            if (!t || t == text || !t->visible() || t->text().isEmpty()) continue;
            // A text hung on this one moves with it.
            if (QCPItemAnchor* parent = t->position->parentAnchor(); parent && text->anchors().contains(parent))
                continue;
            others.push_back(figure_text_rect(t));
        }
        const int floor_px = std::max(1, int(std::lround(c.smallest * c.full_px)));
        QFont f = text->font();
        for (int size = c.full_px; size >= floor_px; --size) {
            f.setPixelSize(size);
            text->setFont(f);
            const QRectF mine = figure_text_rect(text).adjusted(-c.gap_px, -c.gap_px, c.gap_px, c.gap_px);
            if (std::none_of(others.begin(), others.end(), [&](const QRectF& r) { return r.intersects(mine); }))
                break;
        }
    }
}

double Figure::axes_box_width() const {
    const QMargins m = axes()->margins();
    if (tight_) return std::max(1, axes()->width());
    return std::max(1, width() - m.left() - m.right());
}

void Figure::resizeEvent(QResizeEvent* event) {
    apply_layout();
    QCustomPlot::resizeEvent(event);
}

void Figure::set_face_color(const QColor& color) {
    setBackground(QBrush(color));
    // The plot promises to paint all of itself; a face that is not opaque cannot keep that
    // promise, and the pixels of whatever was shown there before would stay under it. Without
    // the promise the window repaints the parent's background first.
    setAttribute(Qt::WA_OpaquePaintEvent, color.alpha() == 255);
}

void Figure::set_axes_face_color(const QColor& color) { axes()->setBackground(QBrush(color)); }

void Figure::set_frame_color(const QColor& color) {
    for (QCPAxis* axis : axes()->axes()) {
        QPen p = axis->basePen();
        p.setColor(color);
        axis->setBasePen(p);
        p = axis->tickPen();
        p.setColor(color);
        axis->setTickPen(p);
        p = axis->subTickPen();
        p.setColor(color);
        axis->setSubTickPen(p);
        axis->setTickLabelColor(color);
        axis->setLabelColor(color);
    }
}

void Figure::hide_axes() {
    for (QCPAxis* axis : axes()->axes()) {
        axis->setVisible(false);
        axis->grid()->setVisible(false);
    }
}

void Figure::show_box() {
    xAxis2->setVisible(true);
    yAxis2->setVisible(true);
    xAxis2->setTicks(false);
    yAxis2->setTicks(false);
}

void Figure::style_axis(QCPAxis* axis, double label_pt, double tick_length_pt, bool bold_label) {
    axis->setTickLabelFont(font(label_pt));
    axis->setLabelFont(font(label_pt, bold_label));
    const int len = int(std::lround(px(tick_length_pt)));
    axis->setTickLength(0, len);
    axis->setSubTicks(false);
    // Tick marks of no length are none at all (the labels stay).
    if (len == 0) axis->setTickPen(QPen(Qt::NoPen));
    axis->setTickLabelPadding(int(std::lround(px(2))));
    axis->setLabelPadding(int(std::lround(px(2))));
}

QCPItemText* Figure::add_text(double x, double y, const QString& text, double points, Qt::Alignment alignment,
                              const QColor& color, Coords coords, double rotation_deg, bool bold, bool italic,
                              const QString& family) {
    auto* item = new QCPItemText(this);
    item->setClipToAxisRect(false);
    if (coords == Coords::axes) {
        item->position->setType(QCPItemPosition::ptAxisRectRatio);
        item->position->setAxisRect(axes());
        item->position->setCoords(x, 1 - y);
    } else {
        item->position->setType(QCPItemPosition::ptPlotCoords);
        item->position->setCoords(x, y);
    }
    item->setText(text);
    item->setFont(font(points, bold, italic, family));
    item->setColor(color);
    item->setPositionAlignment(alignment);
    item->setTextAlignment(Qt::AlignCenter);
    item->setRotation(-rotation_deg);  // counter-clockwise, as angles are measured on the chart
    item->setPadding(QMargins(0, 0, 0, 0));
    return item;
}

QCPItemLine* Figure::add_line(double x1, double y1, double x2, double y2, const QPen& pen) {
    auto* item = new QCPItemLine(this);
    item->start->setCoords(x1, y1);
    item->end->setCoords(x2, y2);
    item->setPen(pen);
    return item;
}

namespace {
QVector<double> index_vector(std::size_t n) {
    QVector<double> t(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n; ++i) t[int(i)] = double(i);
    return t;
}
}  // namespace

QCPCurve* Figure::add_curve(const std::vector<double>& x, const std::vector<double>& y, const QPen& pen,
                            const QString& name) {
    auto* curve = new QCPCurve(xAxis, yAxis);
    const std::size_t n = std::min(x.size(), y.size());
    curve->setData(index_vector(n), QVector<double>(x.begin(), x.begin() + n),
                   QVector<double>(y.begin(), y.begin() + n), true);
    curve->setPen(pen);
    curve->setBrush(Qt::NoBrush);
    curve->setName(name);
    if (name.isEmpty()) curve->removeFromLegend();
    return curve;
}

QCPCurve* Figure::add_polygon(const std::vector<double>& x, const std::vector<double>& y, const QBrush& brush,
                              const QPen& pen, const QString& name) {
    QCPCurve* curve = add_curve(x, y, pen, name);
    curve->setBrush(brush);
    return curve;
}

QCPCurve* Figure::add_fill_between(const std::vector<double>& x, const std::vector<double>& lower,
                                   const std::vector<double>& upper, const QBrush& brush) {
    const std::size_t n = std::min({x.size(), lower.size(), upper.size()});
    std::vector<double> px, py;
    for (std::size_t i = 0; i < n; ++i) {
        px.push_back(x[i]);
        py.push_back(upper[i]);
    }
    for (std::size_t i = n; i-- > 0;) {
        px.push_back(x[i]);
        py.push_back(lower[i]);
    }
    return add_polygon(px, py, brush);
}

PolygonsItem* Figure::add_polygons(std::vector<ChartPolygon> polygons) {
    auto* item = new PolygonsItem(this);
    item->polygons = std::move(polygons);
    item->setClipAxisRect(axes());
    return item;
}

GridCellPolygonsItem* Figure::add_grid_cell_polygons(GridCellPolygons polygons) {
    auto* item = new GridCellPolygonsItem(this);
    item->polygons = std::move(polygons);
    item->setClipAxisRect(axes());
    return item;
}

QCPBars* Figure::add_bar(double x, double height, double width, const QBrush& brush, const QPen& pen) {
    auto* bars = new QCPBars(xAxis, yAxis);
    bars->setWidth(width);
    bars->setData(QVector<double>{x}, QVector<double>{height}, true);
    bars->setBrush(brush);
    bars->setPen(pen);
    bars->removeFromLegend();
    return bars;
}

QCPItemEllipse* Figure::add_circle(double cx, double cy, double r, const QPen& pen, const QBrush& brush) {
    auto* item = new QCPItemEllipse(this);
    item->topLeft->setCoords(cx - r, cy + r);
    item->bottomRight->setCoords(cx + r, cy - r);
    item->setPen(pen);
    item->setBrush(brush);
    return item;
}

QCPItemRect* Figure::add_rectangle(double x, double y, double w, double h, const QPen& pen, const QBrush& brush) {
    auto* item = new QCPItemRect(this);
    item->topLeft->setCoords(x, y + h);
    item->bottomRight->setCoords(x + w, y);
    item->setPen(pen);
    item->setBrush(brush);
    return item;
}

ImageItem* Figure::add_image(const QImage& image, double x0, double x1, double y0, double y1) {
    auto* item = new ImageItem(this, image);
    item->topLeft->setCoords(x0, y1);
    item->bottomRight->setCoords(x1, y0);
    item->setLayer(QStringLiteral("background"));
    return item;
}

ImageItem* Figure::add_image_file(const QString& path, double x0, double x1, double y0, double y1) {
    QImage image;
    if (!QFileInfo::exists(path) || !image.load(path)) {
        spdlog::warn("Chart background {} is missing or unreadable; the chart is drawn without it", path.toStdString());
        return nullptr;
    }
    return add_image(image, x0, x1, y0, y1);
}

void Figure::place_legend(Qt::Alignment corner, double points) {
    legend->setVisible(true);
    legend->setFont(font(points));
    legend->setIconSize(int(std::lround(px(2 * points))), int(std::lround(px(points))));
    axes()->insetLayout()->setInsetPlacement(0, QCPLayoutInset::ipBorderAligned);
    axes()->insetLayout()->setInsetAlignment(0, corner);
}

void Figure::place_legend_at(double fx, double fy, double points) {
    legend->setVisible(true);
    legend->setFont(font(points));
    legend->setIconSize(int(std::lround(px(2 * points))), int(std::lround(px(points))));
    // (fx, fy) are fractions of the axes box itself, without the inset layout's inner margin.
    axes()->insetLayout()->setMargins(QMargins(0, 0, 0, 0));
    axes()->insetLayout()->setInsetPlacement(0, QCPLayoutInset::ipFree);
    axes()->insetLayout()->setInsetRect(0, QRectF(fx, 1 - fy, 0, 0));
}

void Figure::redraw(bool now) {
    apply_layout();
    replot_shown(now ? QCustomPlot::rpImmediateRefresh : QCustomPlot::rpQueuedReplot);
}

void Figure::replot_shown(QCustomPlot::RefreshPriority priority) {
    if (isVisible()) {
        replot(priority);
        return;
    }
    // What the layout decides (the axes box, ticks, texts kept clear) stays current for those
    // who ask; the pictures wait for the paint.
    updateLayout();
    drawing_pending_ = true;
}

QImage Figure::render(double dpi) {
    if (dpi <= 0) dpi = dpi_;
    const double scale = dpi / dpi_;
    const int w = width(), h = height();
    setViewport(QRect(0, 0, w, h));
    apply_layout();
    fit_clear_texts();
    QImage image(int(std::lround(w * scale)), int(std::lround(h * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QCPPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        toPainter(&painter, w, h);
    }
    const int dots_per_metre = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dots_per_metre);
    image.setDotsPerMeterY(dots_per_metre);
    return image;
}

void Figure::save_png(const QString& path, double dpi) {
    const QImage image = render(dpi);
    if (image.isNull() || !image.save(path, "PNG"))
        throw std::runtime_error("Cannot write the chart image " + path.toStdString());
}

QImage render_chart(const std::function<std::unique_ptr<Figure>()>& build, double dpi, std::stop_token stop) {
    return call_on_gui_thread(
        [&] {
            const std::unique_ptr<Figure> fig = build();
            if (!fig) throw std::runtime_error("No chart was built to render");
            return fig->render(dpi);
        },
        std::move(stop));
}

// ---------------------------------------------------------------------------------------
QCPAbstractPlottable* safe_remove_fill(QCPAxisRect* ax, QPointer<QCPAbstractPlottable> fill) {
    if (!fill || !ax) return nullptr;
    const bool filled = fill->brush().style() != Qt::NoBrush;
    if (!filled) return nullptr;
    QCustomPlot* plot = ax->parentPlot();
    if (!plot || fill->parentPlot() != plot || !plot->hasPlottable(fill.data())) return nullptr;
    if (!fill->keyAxis() || fill->keyAxis()->axisRect() != ax) return nullptr;
    plot->removePlottable(fill.data());
    return nullptr;
}

}  // namespace q58::foundations::ui
