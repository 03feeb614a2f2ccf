#include "foundations/ui/charts/chart_figure.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundations/platform/job_worker.hpp"
#include "foundations/ui/charts/chart_colormap.hpp"
#include "foundations/ui/charts/chart_polar.hpp"
#include "foundations/ui/charts/projection_painter.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "foundations/ui/window_pixels.hpp"
#include "test_support.hpp"
#include "qt_wait.hpp"

namespace ui = q58::foundations::ui;

namespace {

// Serves the GUI thread's queued calls until `done` is set (at most 30 s).
void serve_gui_until(const std::atomic<bool>& done) {
    QDeadlineTimer deadline(30000);
    while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

TEST(ChartFigure, SizeAndExportDpi) {
    ui::Figure fig(3, 1.5, 100);
    EXPECT_EQ(fig.width(), 300);
    EXPECT_EQ(fig.height(), 150);
    EXPECT_DOUBLE_EQ(fig.current_width_in(), 3.0);
    EXPECT_EQ(fig.render().size(), QSize(300, 150));
    q58::test::TempDir dir;
    const QString path = QString::fromStdString((dir / "fig.png").string());
    fig.save_png(path, 200);
    QImage png(path);
    EXPECT_EQ(png.size(), QSize(600, 300));
    EXPECT_NEAR(png.dotsPerMeterX() * 0.0254, 200, 0.5);
    EXPECT_THROW(fig.save_png(QString::fromStdString((dir / "missing" / "x.png").string())), std::runtime_error);
}

TEST(ChartFigure, FontsAreTheFreeStandIns) {
    EXPECT_EQ(ui::chart_font_family("Times New Roman"), "Liberation Serif");
    EXPECT_EQ(ui::chart_font_family("Arial"), "Liberation Sans");
    EXPECT_EQ(ui::chart_font_family("Calibri"), "Carlito");
    EXPECT_EQ(ui::chart_font_family("Roboto"), "Roboto");
    ui::Figure fig(2, 2, 144);
    const QFont f = fig.font(10, true);
    EXPECT_EQ(f.pixelSize(), 20);  // 10 pt at 144 dpi
    EXPECT_TRUE(f.bold());
    EXPECT_EQ(QFontInfo(f).family(), "Liberation Serif");
    EXPECT_DOUBLE_EQ(fig.pen(Qt::black, 1).widthF(), 2.0);
}

TEST(ChartFigure, MarginsFacesAndImagePixels) {
    ui::Figure fig(2, 2, 100);
    fig.set_face_color(Qt::white);
    fig.set_axes_face_color(Qt::black);
    fig.set_subplot_margins(0.25, 0.75, 0.75, 0.25);
    fig.hide_axes();
    fig.xAxis->setRange(0, 1);
    fig.yAxis->setRange(0, 1);
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    red.setPixelColor(0, 0, Qt::blue);  // first row, left: shown at the top left
    fig.add_image(red, 0, 0.5, 0, 0.5);
    const QImage image = fig.render();
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));     // figure face
    EXPECT_EQ(image.pixelColor(140, 60), QColor(Qt::black));  // axes face, upper right quarter
    EXPECT_EQ(image.pixelColor(60, 140), QColor(Qt::red));    // image, lower left quarter
    EXPECT_EQ(image.pixelColor(55, 105), QColor(Qt::blue));   // its first row at the top
}

TEST(ChartFigure, PolygonsWithAMissingValueAreLeftOut) {
    // A slice whose corner is not a number (a gap in a spectrum) has no shape: it must not
    // flood the chart, and the slices beside it are still drawn.
    ui::Figure fig(2, 2, 100);
    fig.set_face_color(Qt::white);
    fig.set_axes_face_color(Qt::white);
    fig.set_subplot_margins(0, 1, 1, 0);
    fig.hide_axes();
    fig.xAxis->setRange(0, 4);
    fig.yAxis->setRange(0, 4);
    const double nan = std::nan("");
    std::vector<ui::ChartPolygon> slices;
    for (double y1 : {1.0, nan, nan, 1.0}) {
        const double x0 = slices.size();
        slices.push_back(
            {QPolygonF({QPointF(x0, 0), QPointF(x0, 1), QPointF(x0 + 1, y1), QPointF(x0 + 1, 0)}), QBrush(Qt::blue)});
    }
    fig.add_polygons(std::move(slices));
    const QImage image = fig.render();
    EXPECT_EQ(image.pixelColor(25, 190), QColor(Qt::blue));   // first slice
    EXPECT_EQ(image.pixelColor(175, 190), QColor(Qt::blue));  // last slice
    EXPECT_EQ(image.pixelColor(100, 50), QColor(Qt::white));  // above the slices
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
}

TEST(ChartFigure, EqualAspectShrinksTheWiderSide) {
    ui::Figure fig(4, 2, 100);
    fig.set_subplot_margins(0, 1, 1, 0);
    fig.xAxis->setRange(0, 1);
    fig.yAxis->setRange(0, 1);
    fig.set_equal_aspect(true);
    fig.render();
    EXPECT_EQ(fig.axes()->width(), fig.axes()->height());
    EXPECT_EQ(fig.axes()->height(), 200);
}

TEST(ChartFigure, MissingBackgroundIsDrawnWithout) {
    ui::Figure fig(1, 1, 50);
    EXPECT_EQ(fig.add_image_file("/no/such/picture.png", 0, 1, 0, 1), nullptr);
    EXPECT_EQ(fig.itemCount(), 0);
    EXPECT_FALSE(fig.render().isNull());
}

TEST(ChartFigure, TextsInDataAndAxesCoordinates) {
    ui::Figure fig(2, 2, 100);
    auto* t = fig.add_text(0.9, 0.1, "cd", 4, Qt::AlignLeft | Qt::AlignTop, Qt::red, ui::Coords::axes, 90);
    EXPECT_EQ(t->position->type(), QCPItemPosition::ptAxisRectRatio);
    EXPECT_DOUBLE_EQ(t->position->coords().y(), 0.9);  // measured from the top inside the plot
    EXPECT_DOUBLE_EQ(t->rotation(), -90);
    EXPECT_EQ(t->font().family(), "Liberation Serif");
    auto* d = fig.add_text(3, 4, "x", 10);
    EXPECT_EQ(d->position->type(), QCPItemPosition::ptPlotCoords);
}

TEST(ChartFigure, SafeRemoveFill) {
    ui::Figure a(1, 1), b(1, 1);
    QCPCurve* fill_a = a.add_fill_between({0, 1}, {0, 0}, {1, 1}, Qt::yellow);
    QCPCurve* line_a = a.add_curve({0, 1}, {0, 1}, QPen(Qt::black));
    // Another axes' area stays; a plain line is no area.
    EXPECT_EQ(ui::safe_remove_fill(b.axes(), fill_a), nullptr);
    EXPECT_TRUE(a.hasPlottable(fill_a));
    EXPECT_EQ(ui::safe_remove_fill(a.axes(), line_a), nullptr);
    EXPECT_TRUE(a.hasPlottable(line_a));
    EXPECT_EQ(ui::safe_remove_fill(a.axes(), nullptr), nullptr);
    // Its own area goes; asking again for the gone area is harmless.
    QPointer<QCPAbstractPlottable> handle(fill_a);
    EXPECT_EQ(ui::safe_remove_fill(a.axes(), handle), nullptr);
    EXPECT_FALSE(a.hasPlottable(fill_a));
    EXPECT_EQ(ui::safe_remove_fill(a.axes(), handle), nullptr);
}

TEST(ChartFigure, ColourMaps) {
    EXPECT_EQ(ui::colormap_color("gray", 0), QColor(Qt::black));
    EXPECT_EQ(ui::colormap_color("gray", 1), QColor(Qt::white));
    EXPECT_EQ(ui::colormap_color("viridis", 0), QColor("#440154"));
    EXPECT_EQ(ui::colormap_color("plasma", 1), QColor("#f0f921"));
    const QColor jet_low = ui::colormap_color("jet", 0), jet_high = ui::colormap_color("jet", 1);
    EXPECT_GT(jet_low.blue(), jet_low.red());
    EXPECT_GT(jet_high.red(), jet_high.blue());
}

// The table built once per map gives what a fresh gradient gives, at level borders, in
// between, outside 0..1 and for a value that is not a number.
TEST(ChartFigure, ColourTablesMatchTheirGradients) {
    std::vector<double> positions{-0.5, 0.0, 1.0, 1.5, std::nan(""), 1.0 / 3, 2.0 / 3, 0.999999, 1e-9};
    for (int i = 0; i <= 2000; ++i) positions.push_back(i / 2000.0);
    for (int i = 0; i <= 255; ++i) positions.push_back(i / 255.0);
    for (const std::string name : {"jet", "gray", "viridis", "plasma", "unknown"}) {
        QCPColorGradient gradient = ui::colormap(name);
        for (double t : positions) {
            const double clamped = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
            EXPECT_EQ(ui::colormap_color(name, t), QColor::fromRgb(gradient.color(clamped, QCPRange(0, 1))))
                << name << " at " << t;
        }
    }
}

// Grid cells and pieces paint exactly what the same polygons paint one by one, in the order
// added, a piece with a corner that is not a number left out of both.
TEST(ChartFigure, GridCellPolygonsOfAStyleFillAsOneShape) {
    // Whole cells, strips of them and cells cut in two triangles, of two styles, tiling two
    // rectangles of a grid of uneven steps: drawn as the two rectangles are, without a seam
    // between the pieces; a piece with a corner that is not a number is left out.
    auto figure = [] {
        auto fig = std::make_unique<ui::Figure>(2, 2, 100);
        fig->set_face_color(Qt::white);
        fig->set_subplot_margins(0, 1, 1, 0);
        fig->hide_axes();
        fig->xAxis->setRange(0, 4);
        fig->yAxis->setRange(0, 4);
        return fig;
    };
    const QColor colours[2] = {QColor(200, 30, 30), QColor(30, 30, 200)};
    const std::vector<double> xs{0, 0.7, 1.5, 2.2, 3.1, 4}, ys{0, 1.3, 2.1, 3.4, 4};
    ui::GridCellPolygons cells;
    cells.xs = xs;
    cells.ys = ys;
    cells.styles = {{QBrush(colours[0]), QPen(Qt::NoPen)}, {QBrush(colours[1]), QPen(Qt::NoPen)}};
    auto corner = [&](std::size_t ix, std::size_t iy) { return QPointF(xs[ix], ys[iy]); };
    // Style 1 added first: the styles are drawn in their own order all the same.
    cells.add_cell(2, 2, 1);
    cells.add_cell(1, 1, 0);
    const QPointF lower[3] = {corner(2, 1), corner(3, 1), corner(3, 2)};
    const QPointF upper[3] = {corner(2, 1), corner(3, 2), corner(2, 2)};
    cells.add_polygon(lower, 3, 0, 0);
    cells.add_cell(3, 1, 0);
    cells.add_polygon(upper, 3, 0, 0);
    cells.add_cell(1, 2, 1);
    const QPointF blank[3] = {corner(0, 0), corner(4, 0), QPointF(2, std::nan(""))};
    cells.add_polygon(blank, 3, 1);
    auto gridded = figure();
    gridded->add_grid_cell_polygons(std::move(cells));
    auto whole = figure();
    auto rect = [&](std::size_t ix0, std::size_t iy0, std::size_t ix1, std::size_t iy1, const QColor& c) {
        return ui::ChartPolygon{QPolygonF({corner(ix0, iy0), corner(ix1, iy0), corner(ix1, iy1), corner(ix0, iy1)}),
                                QBrush(c), QPen(Qt::NoPen)};
    };
    whole->add_polygons({rect(1, 1, 4, 2, colours[0]), rect(1, 2, 3, 3, colours[1])});
    const QImage image = gridded->render(), expected = whole->render();
    EXPECT_EQ(image, expected);
    EXPECT_NE(image, figure()->render());  // something was drawn
}

TEST(ChartPolar, SquareFrameItems) {
    ui::Figure fig(3, 3, 100);
    ui::draw_square_with_angle_labels(fig, 1.0, 30, 0.75, {}, {{"C0", Qt::red}, {"C90", Qt::blue}}, Qt::black, "out",
                                      3);
    QStringList texts;
    int rects = 0;
    for (int i = 0; i < fig.itemCount(); ++i) {
        if (auto* t = qobject_cast<QCPItemText*>(fig.item(i))) texts << t->text();
        if (qobject_cast<QCPItemRect*>(fig.item(i))) ++rects;
    }
    EXPECT_EQ(rects, 2);
    EXPECT_EQ(texts.size(), 10 + 2);
    EXPECT_TRUE(texts.contains("Gamma Angle"));
    EXPECT_TRUE(texts.contains("cd"));
    EXPECT_TRUE(texts.contains(QString("330") + QChar(0x00B0)));
    EXPECT_FALSE(texts.contains(QString("150") + QChar(0x00B0)));
    EXPECT_EQ(fig.legend->itemCount(), 2);
    EXPECT_TRUE(fig.legend->visible());
    EXPECT_DOUBLE_EQ(fig.xAxis->range().lower, -0.15);
    EXPECT_DOUBLE_EQ(fig.yAxis->range().upper, 1.15);
    // "out": the legend's upper-left corner at (1.02, 1) of the axes box.
    fig.render();
    const QRect box = fig.axes()->rect();
    EXPECT_NEAR(fig.legend->outerRect().left(), box.left() + 1.02 * box.width(), 1);
    EXPECT_NEAR(fig.legend->outerRect().top(), box.top(), 1);
}

// A worker never touches a figure: it asks the GUI thread to build and render the chart and
// waits for the image.
TEST(ChartFigure, WorkersGetChartImagesFromTheGuiThread) {
    const auto build = [](QThread** built_on) {
        return [built_on]() {
            *built_on = QThread::currentThread();
            auto fig = std::make_unique<ui::Figure>(2, 1, 100);
            fig->set_face_color(Qt::white);
            fig->add_curve({0, 1}, {0, 1}, fig->pen(Qt::red, 2));
            return fig;
        };
    };
    QThread* built_on = nullptr;
    QImage image;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        image = ui::render_chart(build(&built_on), 200);
        done = true;
    });
    serve_gui_until(done);
    worker.join();
    EXPECT_EQ(built_on, QThread::currentThread());
    EXPECT_EQ(image.size(), QSize(400, 200));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));

    // Asked on the GUI thread, it runs at once.
    built_on = nullptr;
    EXPECT_EQ(ui::render_chart(build(&built_on)).size(), QSize(200, 100));
    EXPECT_EQ(built_on, QThread::currentThread());
}

TEST(ChartFigure, ChartErrorsReachTheWorkerAndAStoppedWaitDropsTheCall) {
    // An error while building (a refused triangulation, say) is the worker's to report.
    std::exception_ptr error;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            ui::render_chart([]() -> std::unique_ptr<ui::Figure> { throw std::invalid_argument("no chart"); });
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    });
    serve_gui_until(done);
    worker.join();
    EXPECT_THROW(std::rethrow_exception(error), std::invalid_argument);

    // The GUI thread joins a worker that waits for it, without serving events: the stop request
    // ends the wait, and the chart is never built.
    std::atomic<bool> built{false}, cancelled{false};
    {
        std::jthread waiting([&](std::stop_token stop) {
            try {
                ui::render_chart(
                    [&] {
                        built = true;
                        return std::make_unique<ui::Figure>(1, 1);
                    },
                    0, stop);
            } catch (const ui::GuiCallCancelled&) {
                cancelled = true;
            }
        });
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(built);
}

TEST(ChartFigure, AJobWaitingForTheGuiThreadEndsWhenItsWorkerIsDestroyed) {
    // A report job asks the GUI thread for a chart while the program closes: the worker's owner
    // destroys it and the GUI thread serves no more events. The job's wait must end with the stop.
    std::atomic<bool> waiting{false}, ran{false}, cancelled{false};
    auto worker = std::make_unique<q58::foundations::JobWorker>();
    worker->post([&] {
        waiting = true;
        try {
            ui::call_on_gui_thread([&] { ran = true; });
        } catch (const ui::GuiCallCancelled&) {
            cancelled = true;
        }
    });
    while (!waiting) std::this_thread::yield();
    auto destroyed = std::async(std::launch::async, [&] { worker.reset(); });
    const bool ended = destroyed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the worker's destruction waited for a GUI call nobody serves";
    while (destroyed.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();  // release a wait that did not end by itself
    QCoreApplication::processEvents();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(ran);
}

TEST(ProjectionPainter, ViewDirection) {
    ui::ProjectionPainter view;
    view.set_limits({0, 0, 0}, {1, 1, 1});
    view.set_view(-60, 30);
    // Higher points appear higher; with the view from the front-right, the near corner
    // (x high, y low) is nearer than the far one.
    EXPECT_GT(view.project({0.5, 0.5, 1})[1], view.project({0.5, 0.5, 0})[1]);
    EXPECT_GT(view.project({1, 0, 0.5})[2], view.project({0, 1, 0.5})[2]);
    // Seen from straight above, x runs to the right when the azimuth is -90°.
    view.set_view(-90, 90);
    EXPECT_GT(view.project({1, 0.5, 0.5})[0], view.project({0, 0.5, 0.5})[0]);
}

TEST(ProjectionPainter, NearerPolygonsCoverFartherOnesAndEqualDepthsKeepTheirOrder) {
    // Seen from straight above: a square at z = 1 is nearer than one at z = 0, whichever comes
    // first; of two squares at the same height the one added later lies on top.
    struct Case {
        double z_first, z_second;
        QColor shown;  // at the middle, where both squares overlap
    };
    const Case cases[] = {{1, 0, Qt::red}, {0, 1, Qt::blue}, {0.5, 0.5, Qt::blue}};
    for (const Case& c : cases) {
        ui::ProjectionPainter view;
        view.set_view(-90, 90);
        view.set_show_box(false);
        view.set_limits({0, 0, 0}, {1, 1, 1});
        auto square = [](double z) {
            return std::vector<ui::Vec3>{{0.2, 0.2, z}, {0.8, 0.2, z}, {0.8, 0.8, z}, {0.2, 0.8, z}};
        };
        view.add_polygon(square(c.z_first), Qt::red);
        view.add_polygon(square(c.z_second), Qt::blue);
        QImage image(200, 200, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            view.paint(painter, QRectF(0, 0, 200, 200));
        }
        EXPECT_EQ(image.pixelColor(100, 100), c.shown) << c.z_first << " " << c.z_second;
    }
}

TEST(ProjectionPainter, DotsAreRoundAtTheirOwnSizeWhateverThePainterScale) {
    // Dots of two sizes, one after the other, under a painter scaled as a picture at a higher
    // resolution is: each covers what a circle of its diameter covers, in its own half of the
    // picture. The ink of each half is compared with circles drawn directly.
    struct Case {
        double scale, first_px, second_px;
    };
    const Case cases[] = {{1, 4, 10}, {2.5, 4, 10}, {1, 10, 4}, {2.5, 3, 3}};
    auto ink = [](const QImage& image, const QRect& r) {
        double sum = 0, sx = 0, sy = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const double a = 1 - image.pixelColor(x, y).redF();
                sum += a, sx += a * x, sy += a * y;
            }
        return std::array<double, 3>{sum, sum > 0 ? sx / sum : 0, sum > 0 ? sy / sum : 0};
    };
    for (const Case& c : cases) {
        ui::ProjectionPainter view;
        view.set_view(-90, 90);
        view.set_show_box(false);
        view.set_limits({0, 0, 0}, {1, 1, 1});
        view.add_point({0.25, 0.5, 0.5}, Qt::black, c.first_px);
        view.add_point({0.75, 0.5, 0.5}, Qt::black, c.second_px);
        const int side = int(std::lround(100 * c.scale));
        QImage drawn(side, side, QImage::Format_ARGB32), expected(side, side, QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        expected.fill(Qt::white);
        QPointF centres[2];
        {
            QPainter painter(&drawn);
            painter.scale(c.scale, c.scale);
            view.paint(painter, QRectF(0, 0, 100, 100));
        }
        {
            // The circles go where the dots' ink lies: the comparison is of their size and shape.
            const auto left = ink(drawn, QRect(0, 0, side / 2, side));
            const auto right = ink(drawn, QRect(side / 2, 0, side - side / 2, side));
            centres[0] = QPointF(left[1] + 0.5, left[2] + 0.5) / c.scale;
            centres[1] = QPointF(right[1] + 0.5, right[2] + 0.5) / c.scale;
        }
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.scale(c.scale, c.scale);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            painter.drawEllipse(centres[0], c.first_px / 2, c.first_px / 2);
            painter.drawEllipse(centres[1], c.second_px / 2, c.second_px / 2);
        }
        for (const QRect half : {QRect(0, 0, side / 2, side), QRect(side / 2, 0, side - side / 2, side)}) {
            const auto got = ink(drawn, half), want = ink(expected, half);
            EXPECT_NEAR(got[0], want[0], 0.03 * want[0]) << c.scale << " " << c.first_px << " " << c.second_px;
        }
    }
}

TEST(ProjectionPainter, AFloorPictureLiesInItsPlaceInItsOwnColoursBeneathEverythingElse) {
    // A floor picture of four quadrants against the same quadrants drawn as polygons: wherever
    // the polygons cover a pixel and its neighbours with one colour, the picture shows exactly
    // that colour (no seam, no fade, the first row along y0 and the first column along x0). A
    // dot just above the floor is seen over it from above and hidden by it from below.
    struct Case {
        double azimuth, elevation, scale;
        bool dot_seen;
    };
    const Case cases[] = {{-60, 30, 1, true}, {-60, 30, 2, true}, {40, 55, 1, true}, {30, -25, 1, false}};
    const QColor quadrant[2][2] = {{Qt::red, Qt::blue}, {Qt::yellow, Qt::cyan}};  // [y high][x high]
    constexpr double x0 = 0.1, x1 = 0.9, y0 = 0.2, y1 = 0.8, z = 0.3;
    const ui::Vec3 dot_at{0.5, 0.5, 0.4};
    auto setup = [](ui::ProjectionPainter& view, const Case& c) {
        view.set_view(c.azimuth, c.elevation);
        view.set_show_box(false);
        view.set_limits({0, 0, 0}, {1, 1, 1});
    };
    auto paint = [](const ui::ProjectionPainter& view, double scale) {
        const int side = int(std::lround(200 * scale));
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(scale, scale);
        view.paint(painter, QRectF(0, 0, 200, 200));
        return image;
    };
    QSize asked_at_scale_1;
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.azimuth) + "/" + std::to_string(c.elevation) + " x" +
                                 std::to_string(c.scale);
        std::vector<QSize> asked;
        ui::ProjectionPainter floor, polygons, dot;
        for (auto* v : {&floor, &polygons, &dot}) setup(*v, c);
        floor.set_floor(x0, x1, y0, y1, z, [&](int width, int height) {
            asked.emplace_back(width, height);
            QImage image(width, height, QImage::Format_ARGB32);
            for (int j = 0; j < height; ++j)
                for (int i = 0; i < width; ++i) image.setPixelColor(i, j, quadrant[2 * j >= height][2 * i >= width]);
            return image;
        });
        floor.add_point(dot_at, Qt::magenta, 12);
        const double xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
        for (int qy = 0; qy < 2; ++qy)
            for (int qx = 0; qx < 2; ++qx) {
                const double a = qx ? xm : x0, b = qx ? x1 : xm, d = qy ? ym : y0, e = qy ? y1 : ym;
                polygons.add_polygon({{a, d, z}, {b, d, z}, {b, e, z}, {a, e, z}}, quadrant[qy][qx]);
            }
        dot.add_point(dot_at, Qt::magenta, 12);
        const QImage got = paint(floor, c.scale), want = paint(polygons, c.scale), alone = paint(dot, c.scale);
        paint(floor, c.scale);  // painted again at the same size: the picture is not asked for again
        ASSERT_EQ(asked.size(), 1u) << name;
        if (c.scale == 1 && c.elevation == 30) asked_at_scale_1 = asked.front();
        if (c.scale == 2) {
            EXPECT_NEAR(asked.front().width(), 2 * asked_at_scale_1.width(), 2) << name;
            EXPECT_NEAR(asked.front().height(), 2 * asked_at_scale_1.height(), 2) << name;
        }

        // The dot's place, from the dot drawn alone.
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < alone.height(); ++y)
            for (int x = 0; x < alone.width(); ++x)
                if (alone.pixelColor(x, y) == QColor(Qt::magenta)) sx += x, sy += y, ++n;
        ASSERT_GT(n, 0) << name;
        const QPoint centre(int(std::lround(sx / n)), int(std::lround(sy / n)));
        auto near_dot = [&](int x, int y) { return std::hypot(x - centre.x(), y - centre.y()) < 8 * c.scale; };

        long checked = 0, wrong = 0;
        for (int y = 2; y + 2 < want.height(); ++y)
            for (int x = 2; x + 2 < want.width(); ++x) {
                const QRgb w = want.pixel(x, y);
                if (w == qRgb(255, 255, 255) || near_dot(x, y)) continue;
                bool uniform = true;
                for (int dy = -2; dy <= 2 && uniform; ++dy)
                    for (int dx = -2; dx <= 2 && uniform; ++dx) uniform = want.pixel(x + dx, y + dy) == w;
                if (!uniform) continue;
                ++checked;
                const QRgb g = got.pixel(x, y);
                const int diff = std::max({std::abs(qRed(g) - qRed(w)), std::abs(qGreen(g) - qGreen(w)),
                                           std::abs(qBlue(g) - qBlue(w))});
                if (diff > 1 && ++wrong <= 3)
                    ADD_FAILURE() << name << ": (" << x << ", " << y << ") shows " << QColor(g).name().toStdString()
                                  << " instead of " << QColor(w).name().toStdString();
            }
        EXPECT_GT(checked, 2000 * c.scale * c.scale) << name;
        EXPECT_EQ(wrong, 0) << name << ", of " << checked;
        const QColor at_dot = got.pixelColor(centre);
        if (c.dot_seen)
            EXPECT_EQ(at_dot, QColor(Qt::magenta)) << name;
        else
            EXPECT_EQ(at_dot, want.pixelColor(centre)) << name << ": seen from below, the floor hides the dot";
    }
}

TEST(ChartFigure, HiddenFigureKeepsNoScreenPicturesYetShowsItsChart) {
    // A figure of 12 x 6 in at 300 dpi, as the views make them: drawn while hidden it would hold
    // pictures of 3600 x 1800 pixels for a screen that does not show it.
    ui::Figure fig(12, 6, 300);
    fig.set_face_color(Qt::red);
    fig.set_axes_face_color(Qt::blue);
    fig.set_subplot_margins(0.25, 0.75, 0.75, 0.25);
    fig.hide_axes();
    fig.replot();
    Q58_ASSERT_WAIT(fig.screen_buffer_bytes() < 1000, 5000);

    // A hidden figure grabbed (a picture of a window not shown) is still drawn whole.
    const QImage grabbed = fig.grab().toImage();
    ASSERT_EQ(grabbed.size(), QSize(3600, 1800));
    EXPECT_EQ(grabbed.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(grabbed.pixelColor(1800, 900), QColor(Qt::blue));
    Q58_ASSERT_WAIT(fig.screen_buffer_bytes() < 1000, 5000);

    // Shown, hidden and shown again: it holds its pictures only while shown, and the screen
    // shows the chart each time.
    fig.resize(400, 200);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        fig.show();
        Q58_ASSERT_WAIT(fig.screen_buffer_bytes() >= 400 * 200 * 4, 5000);
        EXPECT_LT(fig.screen_buffer_bytes(), 3600 * 1800);
        const QImage shown = ui::window_as_shown(fig);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red));
        EXPECT_EQ(shown.pixelColor(200, 100), QColor(Qt::blue));
        fig.hide();
        Q58_ASSERT_WAIT(fig.screen_buffer_bytes() < 1000, 5000);
    }
}

TEST(ChartFigure, AFigureNotShownIsDrawnOnlyWhenShownAtItsSizeThen) {
    // Made at 12 x 6 in and 300 dpi, as the views make them, and changed while hidden: nothing is
    // drawn, neither by the replot QCustomPlot queues as it is made nor by the changes.
    ui::Figure fig(12, 6, 300);
    int drawn = 0;
    QSize drawn_at;
    QObject::connect(&fig, &QCustomPlot::afterReplot, [&] {
        ++drawn;
        drawn_at = fig.size();
    });
    fig.set_face_color(Qt::red);
    fig.set_axes_face_color(Qt::blue);
    fig.set_subplot_margins(0.25, 0.75, 0.75, 0.25);
    fig.hide_axes();
    fig.redraw();
    fig.redraw(true);
    fig.replot_shown();
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    EXPECT_EQ(drawn, 0);
    EXPECT_TRUE(fig.drawing_pending());
    EXPECT_EQ(fig.screen_buffer_bytes(), 0);
    // What the layout decides is there for those who ask.
    EXPECT_EQ(fig.axes()->rect().width(), 1800);

    // Shown at another size: drawn at that size, and the screen shows the chart.
    fig.resize(400, 200);
    fig.show();
    Q58_ASSERT_WAIT(drawn > 0 && !fig.drawing_pending(), 5000);
    EXPECT_EQ(drawn_at, QSize(400, 200));
    EXPECT_LT(fig.screen_buffer_bytes(), 3600 * 1800);
    const QImage shown = ui::window_as_shown(fig);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(200, 100), QColor(Qt::blue));
}
