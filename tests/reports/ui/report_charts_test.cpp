#include "reports/ui/report_charts.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <numbers>

#include "test_support.hpp"

namespace fs = std::filesystem;
using q58::reports::ChartCurves;

namespace {

ChartCurves downlight(double peak, double gamma_end = 90, bool cross = true) {
    ChartCurves c;
    for (double g = 0; g <= gamma_end + 1e-9; g += 5) {
        c.gamma.push_back(g);
        const double v = g <= 90 ? peak * std::pow(std::cos(g * std::numbers::pi / 180), 4) : 0.0;
        c.c0.push_back(v);
        c.c180.push_back(v * 0.9);
    }
    if (cross) {
        c.c90 = c.c0;
        c.c270 = c.c180;
        for (double& v : *c.c90) v *= 0.7;
    }
    return c;
}

// Share of non-white pixels in a rectangle of the picture (fractions of its size).
double ink(const QImage& img, double x0, double y0, double x1, double y1) {
    int dark = 0, all = 0;
    for (int y = int(y0 * img.height()); y < int(y1 * img.height()); y += 4)
        for (int x = int(x0 * img.width()); x < int(x1 * img.width()); x += 4) {
            ++all;
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++dark;
        }
    return all ? double(dark) / all : 0;
}

}  // namespace

TEST(ReportCharts, LayoutFollowsTheMaximumAndTheGammaRange) {
    struct Case {
        const char* what;
        ChartCurves c;
        double r_max, y_centre;
    };
    ChartCurves sideways = downlight(500);
    sideways.gamma_max = 60;
    for (const Case& c :
         {Case{"downlight", downlight(500), 750, 0.75}, Case{"maximum at 60°", sideways, 1100, 0.5},
          Case{"to 180°", downlight(500, 180), 1100, 0.5}, Case{"below 1 cd", downlight(0.3), 1.5, 0.75}}) {
        const auto l = q58::reports::polar_layout(c.c);
        EXPECT_DOUBLE_EQ(l.r_max, c.r_max) << c.what;
        EXPECT_DOUBLE_EQ(l.y_centre, c.y_centre) << c.what;
    }
    // Without C90/C270 only C0/C180 set the peak.
    ChartCurves only = downlight(500, 90, false);
    EXPECT_DOUBLE_EQ(q58::reports::chart_peak(only), 500);
}

TEST(ReportCharts, WindowIsASquareAroundTheCentreShiftedDownForDownlights) {
    // 4000 px: 100 px margin, 3800 left, a = 475.
    auto w = q58::reports::polar_window(4000, 4000, 0.75);
    EXPECT_EQ(w.width, 1900);
    EXPECT_EQ(w.height, 1900);
    EXPECT_EQ(w.left, 100 + 1900 - 950);
    EXPECT_EQ(w.top, 100 + 1900 - 475);
    w = q58::reports::polar_window(4000, 4000, 0.5);
    EXPECT_EQ(w.top, 100 + 1900 - 950);
    // Inside the picture whatever its shape.
    for (auto [W, H] : {std::pair{100, 3000}, std::pair{3000, 100}, std::pair{0, 0}}) {
        const auto v = q58::reports::polar_window(W, H, 0.75);
        EXPECT_GE(v.left, 0);
        EXPECT_GE(v.top, 0);
        EXPECT_LE(v.left + v.width, W);
        EXPECT_LE(v.top + v.height, H);
    }
}

TEST(ReportCharts, TightBoxKeepsTheDrawingAndThePaddingInsideTheRendering) {
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setPixel(50, 20, qRgb(0, 0, 0));
    img.setPixel(120, 70, qRgb(255, 0, 0));
    const QImage c = q58::reports::ui::tight_view(img, 10);
    EXPECT_EQ(c.size(), QSize(71 + 20, 51 + 20));
    EXPECT_EQ(c.pixel(10, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(c.pixel(80, 60) & 0xFFFFFF, 0xFF0000u);
    img.setPixel(195, 2, qRgb(0, 0, 255));  // near the edge: the padding stops there
    EXPECT_EQ(q58::reports::ui::drawn_box(img, 10), QRect(QPoint(40, 0), QPoint(199, 80)));
    QImage blank(10, 10, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(q58::reports::ui::tight_view(blank, 3).size(), QSize(10, 10));
}

TEST(ReportCharts, RendersTheThreeFilesFromAWorkerThread) {
    q58::test::TempDir dir;
    q58::reports::ui::ReportChartRenderer renderer(150);  // lower resolution keeps the test quick
    const ChartCurves curves = downlight(800);
    // The worker asks the GUI thread for the figures; the GUI thread keeps its events going.
    auto job = std::async(std::launch::async, [&] { return renderer.render(curves, dir.path()); });
    while (job.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QCoreApplication::processEvents();
    const auto files = job.get();
    EXPECT_EQ(files.polar, dir / "plot_polar_crop.png");
    for (const char* f : {"plot_polar_2.png", "plot_polar_crop.png", "cartesian_plot_field.png"})
        EXPECT_TRUE(fs::is_regular_file(dir / f)) << f;

    const QImage polar(QString::fromStdString((dir / "plot_polar_2.png").string()));
    const QImage framed(QString::fromStdString(files.polar.string()));
    const QImage cart(QString::fromStdString(files.cartesian.string()));
    // Tight boxes: smaller than the 5 and 6 inch figures, nearly square for the polar charts.
    EXPECT_LT(polar.width(), 5 * 150);
    EXPECT_NEAR(double(polar.width()) / polar.height(), 1.0, 0.1);
    EXPECT_LT(framed.width(), 6 * 150);
    EXPECT_LT(cart.width(), 5 * 150);
    // The downlight's lobe fills the lower part of the framed window, the upper part stays light.
    EXPECT_GT(ink(framed, 0.35, 0.55, 0.65, 0.8), 0.3);
    EXPECT_LT(ink(framed, 0.35, 0.12, 0.65, 0.3), ink(framed, 0.35, 0.55, 0.65, 0.8));
}

// A chart painted band by band from a worker, with the GUI thread's events running between the
// bands, is the chart painted at once: no seam, no band painted twice (the translucent fills
// would darken), nothing shifted. Small slices force a hundred bands and more.
TEST(ReportCharts, PaintingInBandsGivesThePaintingAtOnce) {
    namespace rui = q58::reports::ui;
    const ChartCurves curves = downlight(800);
    const q58::reports::PolarLayout layout = q58::reports::polar_layout(curves);
    QImage window(400, 400, QImage::Format_RGB32);
    window.fill(QColor(90, 140, 200));
    const std::function<std::unique_ptr<q58::foundations::ui::Figure>()> figures[] = {
        [&] { return rui::report_polar_figure(curves, layout); },
        [&] { return rui::report_cartesian_figure(curves); },
        [&] { return rui::report_frame_figure(window, layout.y_centre); },
    };
    constexpr double dpi = 300;
    int n = 0;
    for (const auto& build : figures) {
        SCOPED_TRACE(++n);
        const auto whole_figure = build();
        QImage whole(int(std::lround(whole_figure->width_in() * dpi)), int(std::lround(whole_figure->height_in() * dpi)),
                     QImage::Format_RGB32);
        rui::paint_figure(*whole_figure, whole, dpi);

        QImage banded(whole.size(), QImage::Format_RGB32);
        banded.fill(Qt::black);  // whatever was there before goes
        auto job = std::async(std::launch::async,
                              [&] { rui::paint_figure_in_bands(build, banded, dpi, std::chrono::microseconds(50)); });
        while (job.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            QCoreApplication::processEvents();
        job.get();
        ASSERT_EQ(banded.size(), whole.size());
        EXPECT_EQ(banded.dotsPerMeterX(), whole.dotsPerMeterX());
        int differing = 0, worst = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = whole.pixel(x, y), b = banded.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                if (d > 0) ++differing;
                worst = std::max(worst, d);
            }
        // Thin slanted lines may round a few steps differently when the painting is moved by a
        // band's first row; a seam, a shift or a fill painted twice differs by far more.
        EXPECT_LE(worst, 12);
        EXPECT_LT(differing, whole.width() * whole.height() / 50) << differing << " pixels differ";
        EXPECT_GT(ink(banded, 0.2, 0.2, 0.8, 0.8), 0.05);
    }
}
