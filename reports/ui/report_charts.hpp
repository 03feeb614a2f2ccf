#pragma once
// The LID report's own charts, drawn at 300 dpi: the polar intensity chart, cut to the window
// around its centre and framed in a square with γ labels, and the Cartesian intensity chart.
// Figures are built and painted on the GUI thread only, in bands of rows with the event loop
// running between them; cropping and PNG writing run on the calling thread, so a report built
// on a worker holds the GUI thread only a few tens of milliseconds at a time.
#include <QImage>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "foundations/ui/charts/chart_figure.hpp"
#include "reports/lid_charts.hpp"

namespace q58::reports::ui {

// The charts' resolution. The report shows the framed polar chart 8.5 cm and the Cartesian chart
// 8 cm high, so a 300 dpi chart still has about 490 pixels per inch on the page: its pages at
// 100 % zoom do not differ visibly from those of 1200 dpi charts (about 1950 pixels per inch),
// whose 70 million pixels made the office suite's PDF conversion take twice as long (8.2 s
// against 3.8 s of its processor time for a 73-plane report) and the PDF 3.8 times as large.
inline constexpr double kReportChartDpi = 300;

// The report's square frame: the inner square of side a, the outer one 0.15·a wider on every
// side, the γ labels around the centre (0.5·a, y_centre·a) (none at 135..165 and 195..225), the
// legend "C90-C270" / "C0-C180" above, "Gamma Angle" and "cd", and `picture` filling the inner
// square beneath everything.
void draw_report_frame(foundations::ui::Figure& fig, double a = 1.0, int step_deg = 15, const QImage& picture = {},
                       double y_centre = 0.75);

// The figures, 5 × 5 in (polar, Cartesian) and 6 × 6 in (frame), at 100 dpi for the screen.
std::unique_ptr<foundations::ui::Figure> report_polar_figure(const ChartCurves& c, const PolarLayout& layout);
std::unique_ptr<foundations::ui::Figure> report_cartesian_figure(const ChartCurves& c);
std::unique_ptr<foundations::ui::Figure> report_frame_figure(const QImage& window, double y_centre);

// The part of an opaque rendering that holds what is drawn on its white ground, plus `pad` pixels
// on every side as far as the rendering reaches; the whole rendering when it is blank.
QRect drawn_box(const QImage& image, int pad);
// That part as an image sharing the rendering's pixels (valid while they are).
QImage tight_view(const QImage& image, int pad);

// Pixel memory for renderings, kept between reports: at 1200 dpi a chart takes over 100 MB (at
// 300 dpi about 9 MB), and fresh memory costs far more to touch the first time than memory
// already in use.
class PixelBuffer {
public:
    PixelBuffer() = default;
    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    // An opaque 32-bit image of w × h pixels over the buffer (grown when needed); its pixels are
    // whatever the last image left.
    QImage image(int w, int h);
    void release();
    std::size_t size() const { return size_; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

// Paints a figure at `dpi` into `target` (which it fills), as Figure::render would.
void paint_figure(foundations::ui::Figure& fig, QImage& target, double dpi);

// The longest a report chart holds the GUI thread at a time.
inline constexpr std::chrono::milliseconds kPaintSlice{60};

// Paints the figure that `build` makes at `dpi` into `target` (which it fills), from any thread.
// The figure is made and painted on the GUI thread, like every widget, but band by band: each
// band of rows is one call of its own, sized from the last one to take about `slice`, so the GUI
// thread's event loop runs between them; the figure is destroyed there too. A band is the rows
// of `target` themselves, painted with the figure moved up by the band's first row, so the
// result is the one painting of paint_figure.
void paint_figure_in_bands(const std::function<std::unique_ptr<foundations::ui::Figure>()>& build, QImage& target,
                           double dpi, std::chrono::microseconds slice = kPaintSlice);

// Renders the report's chart files. Usable from any thread, one report at a time.
class ReportChartRenderer : public LidChartRenderer {
public:
    explicit ReportChartRenderer(double dpi = kReportChartDpi) : dpi_(dpi) {}
    ReportChartFiles render(const ChartCurves& curves, const std::filesystem::path& images_folder) override;
    // Gives the pixel memory back (it is taken again by the next report).
    void release_memory();

private:
    double dpi_;
    PixelBuffer a_, b_, window_;
};

}  // namespace q58::reports::ui
