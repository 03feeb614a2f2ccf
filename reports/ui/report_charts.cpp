/*
 * Draws the LID report's three charts and writes them as PNG files. render hands each figure to
 * paint_figure_in_bands, which makes and paints it on the GUI thread band by band into a
 * PixelBuffer. tight_view then crops the white margin without copying, and save_png writes the
 * crop through libpng. The polar crop's centre window is copied into its own buffer and becomes
 * the picture inside the framed figure. Two buffers take turns, so a PNG is written on another
 * thread while the next chart is painted, and a buffer is reused only after the write reading it
 * has finished.
 */
#include "reports/ui/report_charts.hpp"

#include <png.h>
#include <sys/mman.h>

#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <stdexcept>

#include "foundations/formats/number_text.hpp"
#include "foundations/numerics/chart_math.hpp"
#include "foundations/ui/charts/chart_polar.hpp"
#include "foundations/ui/safe_gui_call.hpp"

namespace q58::reports::ui {

namespace fnd = q58::foundations;
namespace fs = std::filesystem;
using fnd::ui::Coords;
using fnd::ui::Figure;

namespace {

const QColor kRed(255, 0, 0, 230);  // opacity 0.9
const QColor kBlue(0, 0, 255, 230);
// Alpha is out of 255: 230 is about 0.9 and 128 about 0.5, so the yellow areas grow darker where
// planes overlap.
const QColor kYellow(255, 255, 0, 128);  // opacity 0.5
const QColor kGrid(0xb0, 0xb0, 0xb0);

// The PNG writer of the report charts: no row filter and the fastest compression. The charts are
// mostly white, so this costs little in size and is several times faster than the image
// library's own writer on pictures of 30 million pixels. False when the file cannot be written.
bool write_png_rows(const QImage& image, FILE* file) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this setjmp; the structures are freed there and the
    // caller gets false.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The rendering's resolution goes into a pHYs chunk so a reader can size the picture from it;
    // zero or a negative value writes no chunk.
    const auto dpm = static_cast<png_uint_32>(std::max(0, image.dotsPerMeterX()));
    if (dpm > 0) png_set_pHYs(png, info, dpm, dpm, PNG_RESOLUTION_METER);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // 32-bit pixels 0xffRRGGBB: drop the filler byte and put the colours in PNG order.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_set_bgr(png);
#else
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
#endif
    // Rows go out straight from the image's scan lines, one call each, with no copy of the whole
    // picture.
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(reinterpret_cast<png_const_bytep>(image.constScanLine(y))));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void save_png(const QImage& source, const std::filesystem::path& path) {
    // The row writer expects 4-byte 0xffRRGGBB pixels, so any other format is converted first; an
    // RGB32 image is used as it is.
    const QImage image =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && write_png_rows(image, file);
    // fclose flushes the last buffered bytes, so its failure also means a broken file.
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok) throw std::runtime_error("Cannot write the chart image " + path.string());
}

// The planes drawn, each with the sign of its γ (C0 and C90 at +γ, C180 and C270 at −γ) and
// colour: C90/C270 first, so that C0/C180 lie on top.
struct Plane {
    const std::vector<double>* values;
    double sign;
    QColor color;
};
std::vector<Plane> planes_of(const ChartCurves& c) {
    std::vector<Plane> out;
    // The C90/C270 pair is drawn only when both are present; C0/C180 always are.
    if (c.c90 && c.c270) {
        out.push_back({&*c.c90, 1, kBlue});
        out.push_back({&*c.c270, -1, kBlue});
    }
    out.push_back({&c.c0, 1, kRed});
    out.push_back({&c.c180, -1, kRed});
    return out;
}

// Points of a plane's curve: polar (the radius along its γ direction) or Cartesian (γ, I).
void plane_points(const ChartCurves& c, const Plane& p, bool polar, std::vector<double>& x, std::vector<double>& y) {
    // A plane whose value count differs from the number of γ angles stops at the shorter of the
    // two.
    for (std::size_t i = 0; i < c.gamma.size() && i < p.values->size(); ++i) {
        if (polar) {
            const auto xy = fnd::polar_point(p.sign * c.gamma[i], (*p.values)[i]);
            x.push_back(xy[0]);
            y.push_back(xy[1]);
        } else {
            x.push_back(p.sign * c.gamma[i]);
            y.push_back((*p.values)[i]);
        }
    }
}

// Every plane's area (from the origin, or down to 0) in translucent yellow, then every curve above
// all the areas.
void draw_planes(Figure& fig, const ChartCurves& c, bool polar, double line_pt) {
    const auto planes = planes_of(c);
    for (const Plane& p : planes) {
        std::vector<double> x, y;
        plane_points(c, p, polar, x, y);
        if (polar) {
            // Starting the polygon at the origin closes the area as a wedge from the centre out to
            // the curve.
            x.insert(x.begin(), 0.0);
            y.insert(y.begin(), 0.0);
            fig.add_polygon(x, y, QBrush(kYellow));
        } else {
            // The Cartesian area lies between the zero line and the curve, at the same x values.
            fig.add_fill_between(x, std::vector<double>(x.size(), 0.0), y, QBrush(kYellow));
        }
    }
    for (const Plane& p : planes) {
        std::vector<double> x, y;
        plane_points(c, p, polar, x, y);
        fig.add_curve(x, y, fig.pen(p.color, line_pt));
    }
}

}  // namespace

void draw_report_frame(Figure& fig, double a, int step_deg, const QImage& picture, double y_centre) {
    // Outer margin of the frame; for a = 1 both axes span −0.15 to 1.15.
    const double m = 0.15 * a;
    fig.hide_axes();
    fig.set_axes_face_color(Qt::transparent);
    fig.xAxis->setRange(-m, a + m);
    fig.yAxis->setRange(-m, a + m);
    fig.set_equal_aspect(true);

    // Two 0.01-long curves at the origin exist to give the legend its two coloured entries, in
    // this order.
    fig.add_curve({0, 0.01}, {0, 0}, fig.pen(Qt::blue, 1), "C90-C270");
    fig.add_curve({0, 0.01}, {0, 0}, fig.pen(Qt::red, 1), "C0-C180");
    fig.add_rectangle(-m, -m, a + 2 * m, a + 2 * m, fig.pen(Qt::black, 1));
    fig.add_rectangle(0, 0, a, a, fig.pen(Qt::black, 1));

    add_frame_angle_labels(fig, a, step_deg, y_centre, 10);
    // Axes coordinates: fractions of the axes box, not multiples of a.
    fig.add_text(0.01, 0.99, "Gamma Angle", 12, Qt::AlignLeft | Qt::AlignTop, Qt::black, Coords::axes);
    fig.add_text(1 - 0.5 * m - 0.02, 0.5 * m, "cd", 12, Qt::AlignLeft | Qt::AlignTop, Qt::black, Coords::axes);
    // A null picture leaves the inner square empty.
    if (!picture.isNull()) fig.add_image(picture.convertToFormat(QImage::Format_RGB32), 0, a, 0, a);

    // Legend in two columns, its top centre at (0.5, 1.15) of the axes.
    fig.legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    fig.legend->setWrap(2);
    fig.legend->setBorderPen(fig.pen(QColor(204, 204, 204), 0.8));
    // The legend is first placed at x 0 so it gets its laid-out size; its width as a fraction of
    // the axes box then centres it. Example: a legend 0.4 of the box wide is moved to x 0.3.
    fig.place_legend_at(0, 1.15, 10);
    const double width = fig.legend->minimumOuterSizeHint().width() / fig.axes_box_width();
    fig.place_legend_at(0.5 - width / 2, 1.15, 10);
}

std::unique_ptr<Figure> report_polar_figure(const ChartCurves& c, const PolarLayout& layout) {
    // 5 × 5 in at 100 dpi: 500 × 500 figure units, scaled up to the output dpi when painted.
    auto fig = std::make_unique<Figure>(5, 5, 100);
    fig->set_face_color(Qt::white);
    fig->hide_axes();
    const double R = layout.r_max;
    fig->xAxis->setRange(-R, R);
    fig->yAxis->setRange(-R, R);
    fig->set_equal_aspect(true);
    // A half-white disc under the grid; the black rim follows after the grid lines.
    fig->add_circle(0, 0, R, QPen(Qt::NoPen), QBrush(QColor(255, 255, 255, 128)));

    const QPen grid = fig->pen(kGrid, 0.65);
    std::vector<double> rings;
    // Rings sit at the nice tick values strictly inside (0, R); the 1e-9 margin drops a tick that
    // differs from R only by rounding, since the rim already draws that circle. Example: ticks 0,
    // 50, …, 250 with R = 250 give rings 50 to 200.
    for (double r : fnd::nice_ticks(0, R, 5))
        if (r > 0 && r < R * (1 - 1e-9)) rings.push_back(r);
    for (double r : rings) fig->add_circle(0, 0, r, grid);
    // 24 spokes, one every 15°.
    for (int angle = 0; angle < 360; angle += 15) {
        const auto end = fnd::polar_point(angle, R);
        fig->add_line(0, 0, end[0], end[1], grid);
    }
    fig->add_circle(0, 0, R, fig->pen(Qt::black, 0.8));

    draw_planes(*fig, c, true, 1);

    // Each ring's rounded value is written just right of the centre, down the negative y axis.
    for (double r : rings)
        fig->add_text(R * 0.01, -r, QString::fromStdString(fnd::repr(fnd::round_to_int(r))), 6,
                      Qt::AlignLeft | Qt::AlignBottom);
    return fig;
}

std::unique_ptr<Figure> report_cartesian_figure(const ChartCurves& c) {
    auto fig = std::make_unique<Figure>(5, 5, 100);
    fig->set_face_color(Qt::white);
    fig->set_axes_face_color(QColor(255, 255, 255, 128));
    // The largest γ, rounded, sets a symmetric x range; with no angles, or a largest γ that rounds
    // to 0, the range falls back to −1..1.
    const double last_gamma = c.gamma.empty() ? 0.0 : *std::max_element(c.gamma.begin(), c.gamma.end());
    const double X = static_cast<double>(fnd::round_to_int(last_gamma));
    // 10 % headroom above chart_peak.
    const double top = 1.1 * chart_peak(c);
    fig->xAxis->setRange(X > 0 ? -X : -1, X > 0 ? X : 1);
    fig->yAxis->setRange(0, top);

    // All four sides draw a frame line; the next loop removes ticks and labels from the top and
    // right, and the left labels are turned off below.
    for (QCPAxis* axis : {fig->xAxis, fig->yAxis, fig->xAxis2, fig->yAxis2}) {
        axis->setVisible(true);
        axis->setBasePen(fig->pen(QColor(0, 0, 0, 128), 0.5));
        axis->setTickPen(fig->pen(Qt::black, 0.8));
        axis->setSubTicks(false);
        axis->setTickLengthIn(0);
        axis->setTickLengthOut(int(std::lround(fig->px(3.5))));
        axis->setTickLabelColor(Qt::black);
        axis->setTickLabelFont(fig->font(10));
    }
    for (QCPAxis* axis : {fig->xAxis2, fig->yAxis2}) {
        axis->setTicks(false);
        axis->setTickLabels(false);
    }
    const auto x_ticks = fnd::nice_ticks(fig->xAxis->range().lower, fig->xAxis->range().upper, 8);
    fig->xAxis->setTicker(QSharedPointer<fnd::ui::FormattedTicker>::create(
        [](double v) { return QString::fromStdString(fnd::repr(fnd::round_to_int(v))) + QChar(0x00B0); }, x_ticks));
    const auto y_ticks = fnd::nice_ticks(0, top, 8);
    // The y ticks only place the grid lines; their values are written inside the plot below as
    // text with "cd".
    fig->yAxis->setTicker(QSharedPointer<fnd::ui::FormattedTicker>::create([](double) { return QString(); }, y_ticks));
    fig->yAxis->setTickLabels(false);
    for (QCPAxis* axis : {fig->xAxis, fig->yAxis}) {
        axis->grid()->setVisible(true);
        axis->grid()->setPen(fig->pen(QColor(128, 128, 128), 0.5, Qt::DotLine));
        axis->grid()->setZeroLinePen(Qt::NoPen);
    }
    fig->xAxis->setLabel(QString::fromUtf8("Kąt y [°]"));
    fig->xAxis->setLabelFont(fig->font(7));
    fig->xAxis->setLabelColor(Qt::black);

    draw_planes(*fig, c, false, 1.5);

    // The loop starts at 1, so the lowest y tick gets no label.
    for (std::size_t i = 1; i < y_ticks.size(); ++i) {
        QCPItemText* t =
            fig->add_text(0, y_ticks[i], QString::fromStdString(fnd::repr(fnd::round_to_int(y_ticks[i]))) + " cd", 10);
        // A label reaching past the plot is clipped to it.
        t->setClipToAxisRect(true);
    }
    return fig;
}

std::unique_ptr<Figure> report_frame_figure(const QImage& window, double y_centre) {
    auto fig = std::make_unique<Figure>(6, 6, 100);
    fig->set_face_color(Qt::white);
    draw_report_frame(*fig, 1.0, 15, window, y_centre);
    return fig;
}

QRect drawn_box(const QImage& image, int pad) {
    const int w = image.width(), h = image.height();
    // Only the colour bits count: the alpha byte of RGB32 pixels is ignored.
    auto white = [](QRgb p) { return (p & 0xFFFFFF) == 0xFFFFFF; };
    auto row_blank = [&](int y) {
        const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (!white(p[x])) return false;
        return true;
    };
    int top = 0, bottom = h - 1;
    while (top < h && row_blank(top)) ++top;
    if (top == h) return image.rect();
    while (bottom > top && row_blank(bottom)) --bottom;
    // left starts at the right edge and right at the left edge; each row searches only the part
    // not yet covered, so columns already known to be drawn are not scanned again.
    int left = w - 1, right = 0;
    for (int y = top; y <= bottom; ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < left; ++x)
            if (!white(p[x])) {
                left = x;
                break;
            }
        for (int x = w - 1; x > right; --x)
            if (!white(p[x])) {
                right = x;
                break;
            }
    }
    // Example: a 100 × 100 image drawn only at x 40..60, y 30..50 with pad 5 gives the box from
    // (35, 25) to (65, 55).
    left = std::min(left, right);
    return QRect(QPoint(std::max(0, left - pad), std::max(0, top - pad)),
                 QPoint(std::min(w - 1, right + pad), std::min(h - 1, bottom + pad)));
}

QImage tight_view(const QImage& image, int pad) {
    const QRect r = drawn_box(image, pad);
    // The view points into the source's memory at the box's corner, 4 bytes a pixel, with the
    // source's stride, so no pixels are copied; the source pixels must stay in place and unpainted
    // while the view is used.
    QImage view(image.constBits() + static_cast<qsizetype>(r.top()) * image.bytesPerLine() + r.left() * 4, r.width(),
                r.height(), image.bytesPerLine(), QImage::Format_RGB32);
    // The resolution is copied so the PNG written from the view carries it.
    view.setDotsPerMeterX(image.dotsPerMeterX());
    view.setDotsPerMeterY(image.dotsPerMeterY());
    return view;
}

PixelBuffer::~PixelBuffer() { release(); }

void PixelBuffer::release() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

QImage PixelBuffer::image(int w, int h) {
    // 4 bytes a pixel; e.g. 1500 × 1500 needs 9,000,000 bytes.
    const std::size_t need = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    if (need > size_) {
        release();
        // Mappings are rounded up to whole 2 MiB units: 9,000,000 bytes become 5 units, 10,485,760
        // bytes.
        constexpr std::size_t huge = std::size_t{2} << 20;
        const std::size_t size = (need + huge - 1) / huge * huge;
        // A grown buffer drops the old mapping with its contents; a fresh private anonymous
        // mapping starts zero-filled.
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::runtime_error("not enough memory for a chart of " + std::to_string(w) + " x " +
                                     std::to_string(h) + " pixels");
        ::madvise(p, size, MADV_HUGEPAGE);  // fewer, larger pages: cheaper to touch
        data_ = p;
        size_ = size;
    }
    // With stride w·4 the image covers exactly the first `need` bytes; the QImage does not own
    // them, so a later image() or release() leaves it dangling.
    return QImage(static_cast<uchar*>(data_), w, h, w * 4, QImage::Format_RGB32);
}

void paint_figure(Figure& fig, QImage& target, double dpi) {
    // Figure units are at fig.dpi(); e.g. a 100-dpi figure painted at 300 dpi is scaled 3×.
    const double scale = dpi / fig.dpi();
    fig.setViewport(QRect(0, 0, fig.width(), fig.height()));
    target.fill(Qt::white);
    {
        QCPPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        fig.toPainter(&painter, fig.width(), fig.height());
    }
    // Dots per metre for the PNG: 300 dpi / 0.0254 rounds to 11811.
    const int dots_per_metre = static_cast<int>(std::lround(dpi / 0.0254));
    target.setDotsPerMeterX(dots_per_metre);
    target.setDotsPerMeterY(dots_per_metre);
}

void paint_figure_in_bands(const std::function<std::unique_ptr<Figure>()>& build, QImage& target, double dpi,
                           std::chrono::microseconds slice) {
    using Clock = std::chrono::steady_clock;
    // Made, and its size read, on the GUI thread; the worker touches it only through the calls.
    struct Made {
        Figure* fig;
        int width, height;
        double dpi;
    };
    // Building, sizing and reading the dpi happen in one GUI-thread call; the figure leaves its
    // unique_ptr as a raw pointer so the deleter below decides where it is destroyed.
    const Made made = fnd::ui::call_on_gui_thread([&] {
        std::unique_ptr<Figure> f = build();
        if (!f) throw std::runtime_error("No chart was built to paint");
        const int w = f->width(), h = f->height();
        f->setViewport(QRect(0, 0, w, h));
        const double figure_dpi = f->dpi();
        return Made{f.release(), w, h, figure_dpi};
    });
    Figure* const fig = made.fig;
    // Destroyed on the GUI thread, also when painting fails.
    const std::unique_ptr<Figure, void (*)(Figure*)> owned(fig, [](Figure* f) {
        // Deleted at once when already on the figure's own thread; otherwise deleteLater hands it
        // to that thread's event loop.
        if (QThread::currentThread() == f->thread())
            delete f;
        else
            f->deleteLater();
    });
    const double scale = dpi / made.dpi;
    const int width = target.width(), height = target.height();
    target.fill(Qt::white);
    uchar* const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    // The first band is small; the next ones are sized from the time the last one took.
    int rows = std::max(16, height / 64);
    for (int top = 0; top < height;) {
        const int band_rows = std::min(rows, height - top);
        const Clock::duration took = fnd::ui::call_on_gui_thread([&] {
            const auto start = Clock::now();
            // Each band is a QImage over the target's own rows, so painting writes straight into
            // target.
            QImage band(bits + top * stride, width, band_rows, stride, QImage::Format_RGB32);
            QCPPainter painter(&band);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            // Moving the painting up by `top` makes the band's row 0 show row `top` of the full
            // picture; whatever falls outside the band's size is clipped.
            painter.translate(0, -top);
            painter.scale(scale, scale);
            fig->toPainter(&painter, made.width, made.height);
            return Clock::now() - start;
        });
        top += band_rows;
        const double per_row = std::chrono::duration<double>(took).count() / band_rows;
        const double wanted = std::chrono::duration<double>(slice).count();
        // A chart is far from even (white margins, then curves, fills and labels, costing several
        // times more a row): a band grows at most to twice the last one and to a sixteenth of the
        // chart, so a cheap band of margin is not followed by half the chart.
        const int most = std::max(16, std::min(2 * band_rows, height / 16));
        // Example: 23 rows taking 23 ms is 1 ms a row, so 60 rows would fill the slice, but most =
        // max(16, min(46, 1500 / 16 = 93)) = 46 caps it. A band taking no measurable time grows
        // straight to most.
        rows = std::clamp(per_row > 0 ? static_cast<int>(wanted / per_row) : most, 16, most);
    }
    const int dots_per_metre = static_cast<int>(std::lround(dpi / 0.0254));
    target.setDotsPerMeterX(dots_per_metre);
    target.setDotsPerMeterY(dots_per_metre);
}

void ReportChartRenderer::release_memory() {
    a_.release();
    b_.release();
    window_.release();
}

ReportChartFiles ReportChartRenderer::render(const ChartCurves& curves, const std::filesystem::path& folder) {
    const PolarLayout layout = polar_layout(curves);
    const double dpi = dpi_;
    // At 300 dpi this is 30 pixels.
    const int pad = static_cast<int>(std::lround(0.1 * dpi));  // the tight box keeps 0.1 in around the drawing
    auto pixels = [dpi](double inches) { return static_cast<int>(std::lround(inches * dpi)); };
    const fs::path polar_file = folder / "plot_polar_2.png", framed_file = folder / "plot_polar_crop.png",
                   cartesian_file = folder / "cartesian_plot_field.png";

    // Polar chart into buffer a; written while the frame is drawn.
    QImage polar_full = a_.image(pixels(5), pixels(5));
    paint_figure_in_bands([&] { return report_polar_figure(curves, layout); }, polar_full, dpi);
    const QImage polar = tight_view(polar_full, pad);
    // The write reads polar, a view into a_, on another thread while the GUI thread paints the
    // frame into b_; polar_saved.get() must come before a_ is handed out again.
    auto polar_saved = std::async(std::launch::async, [&] { save_png(polar, polar_file); });

    // The window around the centre is copied row by row out of the polar crop into window_, where
    // it becomes the framed figure's picture.
    const PixelWindow win = polar_window(polar.width(), polar.height(), layout.y_centre);
    QImage window = window_.image(std::max(1, win.width), std::max(1, win.height));
    for (int y = 0; y < win.height; ++y)
        std::memcpy(window.scanLine(y), polar.constScanLine(win.top + y) + win.left * 4,
                    static_cast<std::size_t>(win.width) * 4);

    // Framed chart into buffer b.
    QImage framed_full = b_.image(pixels(6), pixels(6));
    paint_figure_in_bands([&] { return report_frame_figure(window, layout.y_centre); }, framed_full, dpi);
    const QImage framed = tight_view(framed_full, pad);
    auto framed_saved = std::async(std::launch::async, [&] { save_png(framed, framed_file); });

    // Cartesian chart into buffer a once the polar chart is written.
    polar_saved.get();
    QImage cartesian_full = a_.image(pixels(5), pixels(5));
    paint_figure_in_bands([&] { return report_cartesian_figure(curves); }, cartesian_full, dpi);
    // Written on this thread; the framed write is then awaited. If any step throws, the futures'
    // destructors still wait for their writes, which read these locals.
    save_png(tight_view(cartesian_full, pad), cartesian_file);
    framed_saved.get();
    return {framed_file, cartesian_file};
}

}  // namespace q58::reports::ui
