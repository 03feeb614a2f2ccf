#include "foundations/ui/charts/illuminance_charts.hpp"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>

#include "foundations/ui/charts/chart_colormap.hpp"

using namespace q58::foundations::ui;
using q58::foundations::TriangulationError;

namespace {

struct Field {
    Values x, y, z;
};

// A plane of 21 × 21 cells over 2 m × 2 m with the given value at each cell.
Field field(const std::function<double(double, double)>& f) {
    Field p;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            const double x = -1 + 0.1 * i, y = -1 + 0.1 * j;
            p.x.push_back(x);
            p.y.push_back(y);
            p.z.push_back(f(x, y));
        }
    return p;
}

Field illuminance_250() {
    return field([](double x, double y) { return 250 / (1 + x * x + y * y); });
}

bool all_match(const std::vector<QString>& labels, const QString& pattern) {
    for (const auto& l : labels)
        if (!QRegularExpression("^" + pattern + "$").match(l).hasMatch()) return false;
    return !labels.empty();
}

}  // namespace

TEST(IlluminanceCharts, LabelFormatsOfAnIlluminanceField) {
    const Field e = illuminance_250();
    auto iso = same_izolinie("E", e.x, e.y, e.z);
    EXPECT_EQ(iso.label_format, "%1.1f");
    EXPECT_EQ(iso.scale_format, "%1.1f");
    EXPECT_TRUE(all_match(iso.level_labels, R"(\d+\.\d)"));

    auto filled = izoline_malowane("E", e.x, e.y, e.z);
    EXPECT_EQ(filled.scale_format, "%1.0f");
    EXPECT_TRUE(all_match(filled.level_labels, R"(\d+\.\d)"));

    auto spot = visualize_spot("E", "E [lx]", e.x, e.y, e.z);
    EXPECT_EQ(spot.scale_format, "%1.1f");
}

TEST(IlluminanceCharts, ChromaticityFieldsAndTheValueTenShowThreeDecimals) {
    const Field chroma = field([](double x, double y) { return 0.31 + 0.02 * x + 0.01 * y; });
    const Field ten = field([](double x, double) { return 5 + 2.5 * (x + 1); });  // 10 at the right edge
    for (const Field* f : {&chroma, &ten}) {
        auto iso = same_izolinie("x", f->x, f->y, f->z);
        if (f == &ten) {
            ASSERT_EQ(iso.grid.max_value(), 10.0);
        }
        EXPECT_EQ(iso.label_format, "%1.3f");
        EXPECT_TRUE(all_match(iso.level_labels, R"(\d+\.\d{3})"));
        auto filled = izoline_malowane("x", f->x, f->y, f->z);
        EXPECT_EQ(filled.scale_format, "%1.3f");
        EXPECT_TRUE(all_match(filled.level_labels, R"(\d+\.\d)"));  // band labels keep one decimal
        EXPECT_EQ(visualize_spot("x", "x", f->x, f->y, f->z).scale_format, "%1.3f");
    }
}

TEST(IlluminanceCharts, FalseColourMapHasHighValuesAtTheTop) {
    const Field up = field([](double, double y) { return 100 + 50 * y; });
    auto spot = visualize_spot("E", "E [lx]", up.x, up.y, up.z, 15, "black", 100, "jet");
    QImage image = spot.figure->render();
    EXPECT_EQ(image.size(), QSize(600, 500));
    const QRect box = spot.figure->axes()->rect();
    const QColor top = image.pixelColor(box.center().x(), box.top() + 5);
    const QColor bottom = image.pixelColor(box.center().x(), box.bottom() - 5);
    EXPECT_GT(top.red(), 100);  // jet's upper end is dark red
    EXPECT_LT(top.blue(), 50);
    EXPECT_GT(bottom.blue(), 100);  // and its lower end dark blue
    EXPECT_LT(bottom.red(), 50);
}

TEST(IlluminanceCharts, FilledBandsShowTheirColourRightUpToTheFrame) {
    // z = 10 (x + 1): ten bands of 2 between 0 and 20, each a strip 0.2 m wide across the
    // chart. Every pixel well inside a strip shows its band's colour exactly, with no seam
    // between the pieces of a band, in the middle as in the top row and the right column of
    // the axes box.
    const Field ramp = field([](double x, double) { return 10 * (x + 1); });
    auto chart = izoline_malowane("E", ramp.x, ramp.y, ramp.z, 8);
    ASSERT_EQ(chart.levels, (std::vector<double>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}));
    const QImage image = chart.figure->render().convertToFormat(QImage::Format_ARGB32);
    Figure& fig = *chart.figure;
    // The inline labels are black texts on the lines; pixels under them are left out.
    std::vector<QRectF> labels;
    for (int i = 0; i < fig.itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(fig.item(i)))
            labels.push_back(QRectF(t->topLeft->pixelPosition(), t->bottomRight->pixelPosition())
                                 .normalized()
                                 .adjusted(-3, -3, 3, 3));
    // The bottom and left axes with their ticks lie over the box's lower and left edges; the
    // top row and the right column of the box are the field's own.
    const QRect box = fig.axes()->rect();
    const int axis_room = 8;
    std::vector<int> rows{box.top()}, columns;
    for (int r = box.top() + 2; r < box.bottom() - axis_room; r += 7) rows.push_back(r);
    for (int c = box.left() + axis_room; c <= box.right(); ++c) columns.push_back(c);
    int checked = 0, wrong = 0;
    for (int row : rows)
        for (int column : columns) {
            // The pixel and 2 px on either side lie in one band (the right column counts from
            // the edge of the field).
            auto band_of = [](double x) { return std::clamp(int(std::floor(5 * (x + 1))), 0, 9); };
            const int b = band_of(std::max(-1.0, fig.xAxis->pixelToCoord(column - 2)));
            if (band_of(std::min(1.0, fig.xAxis->pixelToCoord(column + 3))) != b) continue;
            const QPointF centre(column + 0.5, row + 0.5);
            if (std::any_of(labels.begin(), labels.end(), [&](const QRectF& r) { return r.contains(centre); }))
                continue;
            const QColor want = colormap_color("jet", (2 * b + 1) / 20.0);
            const QColor got = image.pixelColor(column, row);
            ++checked;
            const int diff = std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                                       std::abs(got.blue() - want.blue())});
            if (diff > 2 && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << column << ", " << row << ") in band " << b << " shows "
                              << got.name().toStdString() << " instead of " << want.name().toStdString();
        }
    EXPECT_GT(checked, 5000);
    EXPECT_EQ(wrong, 0) << "of " << checked << " pixels";
}

TEST(IlluminanceCharts, ThreeDContourFloorLiesHalfAUnitBelowTheSmallestValue) {
    for (double offset : {0.0, 4000.0, -0.3}) {
        const Field f = field([offset](double x, double y) { return offset + x * x + y; });
        auto chart = plot_3d_contour("E", "E [lx]", f.x, f.y, f.z);
        EXPECT_DOUBLE_EQ(chart.floor_z, chart.grid.min_value() - 0.5);
        ASSERT_NE(chart.view, nullptr);
        EXPECT_TRUE(chart.view->view.has_floor());
    }
}

TEST(IlluminanceCharts, ThreeDContourFloorShowsItsBandColoursUnderWhatLiesAboveIt) {
    // A field rising towards the corner nearest the viewer (x high, y low), so that no point's
    // dot stands over the floor there. A large dot placed just above the floor in that corner
    // must be seen whole (the floor lies under everything), and the floor around it must show
    // the colours of its bands themselves, not paler ones.
    const Field f = field([](double x, double y) { return 100 * (x - y); });
    auto chart = plot_3d_contour("E", "E [lx]", f.x, f.y, f.z);
    const QImage before = chart.figure->render();
    chart.view->view.add_point({0.5, -0.5, chart.grid.min_value()}, Qt::red, 20);
    const QImage after = chart.figure->render();
    ASSERT_EQ(before.size(), after.size());
    double sx = 0, sy = 0, changed = 0, red = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (after.pixel(x, y) == before.pixel(x, y)) continue;
            sx += x, sy += y, ++changed;
            red += after.pixelColor(x, y) == QColor(Qt::red);
        }
    ASSERT_GT(changed, 0);
    const double disc = 3.14159265 * 10 * 10;
    EXPECT_GT(red, 0.85 * disc) << "the floor was painted over the dot above it";

    // Around the dot: the pixels off the contour lines (a line every few pixels here) show the
    // colour of one band exactly.
    std::vector<QColor> bands;
    for (std::size_t i = 0; i + 1 < chart.levels.size(); ++i)
        bands.push_back(colormap_color(
            "viridis", ((chart.levels[i] + chart.levels[i + 1]) / 2 - chart.levels.front()) /
                           (chart.levels.back() - chart.levels.front())));
    const QPointF centre(sx / changed, sy / changed);
    int ring = 0, banded = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const double r = std::hypot(x - centre.x(), y - centre.y());
            if (r < 12 || r > 24) continue;
            ++ring;
            const QColor got = before.pixelColor(x, y);
            banded += std::any_of(bands.begin(), bands.end(), [&got](const QColor& b) {
                return std::max({std::abs(got.red() - b.red()), std::abs(got.green() - b.green()),
                                 std::abs(got.blue() - b.blue())}) <= 2;
            });
        }
    ASSERT_GT(ring, 1000);
    EXPECT_GT(banded, 0.5 * ring) << banded << " of " << ring << " pixels show a band's colour";
}

TEST(IlluminanceCharts, ConstantFieldGivesASurfaceWithoutContourLines) {
    const Field flat = field([](double, double) { return 42.0; });
    auto chart = plot_3d_surface("E", "E [lx]", flat.x, flat.y, flat.z);
    EXPECT_TRUE(chart.levels.empty());
    EXPECT_GT(chart.view->view.polygon_count(), 0u);
    EXPECT_EQ(chart.figure->render().size(), QSize(600, 620));
}

TEST(IlluminanceCharts, IsolineColourBarSpansTheInputPoints) {
    // A sharp peak at one cell: no grid point falls on it, so the grid stays below it.
    Field peak = field([](double, double) { return 100.0; });
    peak.z[231] = 500.0;
    auto chart = same_izolinie("E", peak.x, peak.y, peak.z);
    EXPECT_LT(chart.grid.max_value(), 500.0);
    EXPECT_DOUBLE_EQ(chart.color_scale->dataRange().lower, 100.0);
    EXPECT_DOUBLE_EQ(chart.color_scale->dataRange().upper, 500.0);
}

TEST(IlluminanceCharts, SurfaceTextsAreReadableInBothVariants) {
    const Field e = illuminance_250();
    auto light = plot_3d_surface("E", "E [lx]", e.x, e.y, e.z, 15, "white");
    for (int axis : {0, 1, 2}) {
        EXPECT_EQ(light.view->view.tick_color(axis), QColor(Qt::black)) << axis;
        EXPECT_EQ(light.view->view.title_color(axis), QColor(Qt::black)) << axis;
    }
    auto dark = plot_3d_surface("E", "E [lx]", e.x, e.y, e.z, 15, "black");
    for (int axis : {0, 1, 2}) EXPECT_EQ(dark.view->view.tick_color(axis), QColor(Qt::white)) << axis;
}

TEST(IlluminanceCharts, TooFewOrCollinearPointsBuildNothing) {
    const Values two{0, 1}, line_x{0, 1, 2}, line_y{0, 1, 2}, z3{1, 2, 3};
    EXPECT_THROW(same_izolinie("E", two, two, two), TriangulationError);
    EXPECT_THROW(izoline_malowane("E", line_x, line_y, z3), TriangulationError);
    EXPECT_THROW(plot_3d_surface("E", "E", line_x, line_y, z3), TriangulationError);
    EXPECT_THROW(visualize_spot("E", "E", line_x, line_y, z3), TriangulationError);
    EXPECT_THROW(plot_3d_contour("E", "E", line_x, line_y, z3), TriangulationError);
}

TEST(IlluminanceCharts, ColourBarsOfAFlatOrBlankFieldSpanTheirValue) {
    // A uniform field has one value: its colour bars must show a range around it (not the
    // plotting library's 0 to 5 left over from an empty range); a field without any value
    // still gets a finite range.
    const Field flat = field([](double, double) { return 42.0; });
    const Field blank = field([](double, double) { return std::nan(""); });
    for (const Field* f : std::vector<const Field*>{&flat, &blank}) {
        const bool is_flat = f == &flat;
        std::vector<IlluminanceChart> charts;
        charts.push_back(izoline_malowane("E", f->x, f->y, f->z));
        charts.push_back(same_izolinie("E", f->x, f->y, f->z));
        charts.push_back(plot_3d_surface("E", "E", f->x, f->y, f->z));
        charts.push_back(visualize_spot("E", "E", f->x, f->y, f->z));
        for (std::size_t k = 0; k < charts.size(); ++k) {
            const QCPRange shown = charts[k].color_scale->axis()->range();
            EXPECT_TRUE(std::isfinite(shown.lower) && std::isfinite(shown.upper)) << k;
            EXPECT_LT(shown.lower, shown.upper) << k;
            if (is_flat) {
                EXPECT_LT(shown.lower, 42.0) << k;
                EXPECT_GT(shown.upper, 42.0) << k;
                EXPECT_GT(shown.lower, 30.0) << k;
                EXPECT_LT(shown.upper, 55.0) << k;
            }
            charts[k].figure->render();
        }
    }
}

TEST(IlluminanceCharts, AFieldConstantButForRoundingIsDrawnAsTheConstantField) {
    // The CCT of a luminaire with one spectrum in every direction, computed cell by cell: equal
    // but for a few units in the last place. Every chart must show it as the constant field it
    // is, not its rounding noise stretched over the whole colour map (and, on the surface,
    // into a forest of spikes and contour lines).
    constexpr double kCct = 5462.5974682802153;
    const Field exact = field([](double, double) { return kCct; });
    Field noisy = exact;
    unsigned seed = 7;
    for (double& v : noisy.z) {
        seed = seed * 1103515245u + 12345u;
        for (unsigned k = (seed >> 16) % 8; k > 0; --k) v = std::nextafter(v, 1e9);
    }
    ASSERT_NE(*std::min_element(noisy.z.begin(), noisy.z.end()), *std::max_element(noisy.z.begin(), noisy.z.end()));
    using Build = std::function<IlluminanceChart(const Field&)>;
    const std::pair<const char*, Build> charts[] = {
        {"filled contours", [](const Field& f) { return izoline_malowane("CCT", f.x, f.y, f.z); }},
        {"contour lines", [](const Field& f) { return same_izolinie("CCT", f.x, f.y, f.z); }},
        {"3-D surface", [](const Field& f) { return plot_3d_surface("CCT", "CCT [K]", f.x, f.y, f.z, 8, "white"); }},
        {"spot", [](const Field& f) { return visualize_spot("CCT", "CCT [K]", f.x, f.y, f.z); }},
        {"3-D contour", [](const Field& f) { return plot_3d_contour("CCT", "CCT [K]", f.x, f.y, f.z); }},
    };
    for (const auto& [name, build] : charts) {
        IlluminanceChart want = build(exact), got = build(noisy);
        ASSERT_EQ(got.levels.size(), want.levels.size()) << name;
        for (std::size_t i = 0; i < want.levels.size(); ++i) EXPECT_NEAR(got.levels[i], want.levels[i], 1e-6) << name;
        if (want.color_scale && got.color_scale) {
            EXPECT_NEAR(got.color_scale->axis()->range().lower, want.color_scale->axis()->range().lower, 1e-6) << name;
            EXPECT_NEAR(got.color_scale->axis()->range().upper, want.color_scale->axis()->range().upper, 1e-6) << name;
        }
        const QImage a = want.figure->render(), b = got.figure->render();
        ASSERT_EQ(a.size(), b.size()) << name;
        long differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
        EXPECT_LT(differing, a.width() * a.height() / 1000) << name << ": " << differing << " pixels differ";
    }
}

TEST(IlluminanceCharts, ColourBarsStandBesideTheAxesBox) {
    // The strip of the isolines stands 0.07 in (7 px at 100 dpi) right of the axes box over
    // its full height, that of the false-colour map 0.15 in away; neither covers the chart.
    const Field e = illuminance_250();
    struct Case {
        const char* name;
        IlluminanceChart chart;
        double gap_px;
    } cases[] = {{"isolines", same_izolinie("E", e.x, e.y, e.z), 7},
                 {"false colour", visualize_spot("E", "E", e.x, e.y, e.z), 15}};
    for (auto& c : cases) {
        c.chart.figure->render();
        const QRect box = c.chart.figure->axes()->rect();
        const QRect bar = c.chart.color_scale->outerRect();
        EXPECT_NEAR(bar.left() - (box.left() + box.width()), c.gap_px, 1.5) << c.name;
        EXPECT_NEAR(bar.top(), box.top(), 1) << c.name;
        EXPECT_NEAR(bar.bottom(), box.bottom(), 1) << c.name;
    }
}
