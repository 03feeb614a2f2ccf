/*
 * Exercises the photometric chart builders: the bar chart of colour rendering indices, the beam
 * cone drawing, the 3-D photometric solid and the wavelength strip image. Builders that return a
 * figure are checked through its plottables, text items and axis ranges. Functions that write PNGs
 * are checked by reading the file back with QImage, inside a temporary directory that each test
 * makes for itself. The helper text_item finds a label by its exact text.
 */
#include "foundations/ui/charts/chart_photometric.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "foundations/ui/charts/projection_painter.hpp"
#include "test_support.hpp"

namespace ui = q58::foundations::ui;

namespace {
// Fourteen values: the ninth (62.45) and the negative last one drive the label checks below.
std::vector<double> cri14() { return {98, 97, 95, 96, 97, 94, 96, 90, 62.45, 91, 95, 80, 98, -5}; }

// Scans every item of the figure and returns the first text item whose text matches exactly, or
// nullptr; qobject_cast yields null for items of other types, so those are skipped.
QCPItemText* text_item(ui::Figure& fig, const QString& text) {
    for (int i = 0; i < fig.itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(fig.item(i)); t && t->text() == text) return t;
    return nullptr;
}
}  // namespace

TEST(ChartPhotometric, CriBarsNeedFourteenValues) {
    q58::test::TempDir dir;
    const QString path = QString::fromStdString((dir / "CRI.png").string());
    // Each wrong length, including an empty vector, must throw before anything is written, so the
    // file stays absent across all three attempts.
    for (std::size_t n : {13u, 15u, 0u}) {
        EXPECT_THROW(ui::plot_cri_bars(std::vector<double>(n, 50.0), path), std::invalid_argument);
        EXPECT_FALSE(std::filesystem::exists(dir / "CRI.png"));
    }
    ui::plot_cri_bars(cri14(), path);
    EXPECT_EQ(QImage(path).size(), QSize(1400, 500));
}

TEST(ChartPhotometric, CriBarModel) {
    auto fig = ui::cri_bars_figure(cri14());
    ASSERT_EQ(fig->plottableCount(), 14);
    auto* r9 = qobject_cast<QCPBars*>(fig->plottable(8));
    ASSERT_NE(r9, nullptr);
    // Each bar is its own plottable; index 8 carries the ninth value at key 9.
    EXPECT_DOUBLE_EQ(r9->data()->at(0)->key, 9);
    EXPECT_DOUBLE_EQ(r9->data()->at(0)->value, 62.45);
    EXPECT_DOUBLE_EQ(r9->width(), 0.8);
    EXPECT_EQ(r9->brush().color(), QColor("#E60036"));
    // One decimal above each bar; a negative value sits at height 1.
    auto* r14 = text_item(*fig, "-5.0");
    ASSERT_NE(r14, nullptr);
    // A label stands 1 above its bar (98 → 99), but a negative bar puts it at height 1 rather than
    // at -4; 62.45 is shown as 62.5.
    EXPECT_DOUBLE_EQ(r14->position->coords().y(), 1);
    auto* r1 = text_item(*fig, "98.0");
    ASSERT_NE(r1, nullptr);
    EXPECT_DOUBLE_EQ(r1->position->coords().y(), 99);
    EXPECT_NE(text_item(*fig, "62.5"), nullptr);
    EXPECT_DOUBLE_EQ(fig->yAxis->range().upper, 105);
    EXPECT_EQ(fig->yAxis->label(), "CRI");
}

TEST(ChartPhotometric, ConeChart) {
    q58::test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    const std::vector<double> d{1, 2, 4}, h{0.5, 1.0, 2.0};
    // With -1 the y range ends at 2.4, which is 1.2 times the largest height of 2, and the x range
    // spans the diameters 1 to 4.
    auto fig = ui::plot_cone_image(d, h, {"head", "x", "y"}, folder, -1, 30);
    // The image is looked for at the folder string plus the file name, hence the trailing slash on
    // folder.
    EXPECT_EQ(QImage(QString::fromStdString(folder + "rozbierz.png")).size(), QSize(1000, 500));
    EXPECT_NE(text_item(*fig, "2.00 m"), nullptr);
    EXPECT_NE(text_item(*fig, QString("Field Angle: 30 ") + QChar(0x00B0)), nullptr);
    EXPECT_EQ(text_item(*fig, "head"), nullptr);  // the first row text is not drawn
    ASSERT_NE(text_item(*fig, "y"), nullptr);
    // The last row's text sits at x = 5.5, beyond the x range's upper end of 4.
    EXPECT_DOUBLE_EQ(text_item(*fig, "y")->position->coords().x(), 5.5);
    EXPECT_DOUBLE_EQ(fig->yAxis->range().upper, 2.4);
    EXPECT_DOUBLE_EQ(fig->xAxis->range().lower, 1);
    EXPECT_DOUBLE_EQ(fig->xAxis->range().upper, 4);

    // A vertical limit caps the diameter labels' height; no file without a folder.
    auto limited = ui::plot_cone_image(d, h, {}, "", 0.6, 12.5);
    EXPECT_DOUBLE_EQ(limited->yAxis->range().upper, 0.6);
    // Under a limit of 0.6 the diameter label sits 5% above it, at 0.63, and the field angle keeps
    // its decimal as 12.5.
    EXPECT_DOUBLE_EQ(text_item(*limited, "2.00 m")->position->coords().y(), 1.05 * 0.6);
    EXPECT_NE(text_item(*limited, QString("Field Angle: 12.5 ") + QChar(0x00B0)), nullptr);
}

TEST(ChartPhotometric, PhotometricSolidRendersWithoutOpenGl) {
    std::vector<double> c{0, 90, 180, 270, 360}, g{0, 45, 90};
    std::vector<std::vector<double>> I(3, std::vector<double>(5, 100.0));
    auto fig = ui::plot_photometric_solid(c, g, I);
    EXPECT_EQ(fig->width(), 1000);
    EXPECT_EQ(fig->height(), 800);
    ASSERT_EQ(fig->itemCount(), 2);  // the title and the 3-D view
    auto* view = dynamic_cast<ui::ProjectionItem*>(fig->item(1));
    ASSERT_NE(view, nullptr);
    // One polygon per cell between neighbouring angles: (3 − 1) steps of g times (5 − 1) steps of
    // c gives 8.
    EXPECT_EQ(view->view.polygon_count(), 2u * 4u);
    // The check samples 40 pixels along row 400, from x = 300 to 690, and needs more than 10 of
    // them not to be white.
    const QImage image = fig->render();
    // Something other than the white face is drawn in the middle.
    int coloured = 0;
    for (int x = 300; x < 700; x += 10)
        if (image.pixelColor(x, 400) != QColor(Qt::white)) ++coloured;
    EXPECT_GT(coloured, 10);
}

TEST(ChartPhotometric, SpectrumStripImage) {
    q58::test::TempDir dir;
    const QString path = QString::fromStdString((dir / "new_bg.png").string());
    ASSERT_TRUE(ui::write_spectrum_strip_png(path));
    QImage image(path);
    // One column per nanometre from 380 to 780 makes 401 columns, so x = 175 is 555 nm and x = 265
    // is 645 nm.
    ASSERT_EQ(image.size(), QSize(401, 200));
    // The colours match the nm_to_RGB values scaled to 0–255 (0.3036 → 77, 0.6457 → 164) and are
    // sampled at different rows.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(77, 0, 77));        // 380 nm
    EXPECT_EQ(image.pixelColor(175, 199), QColor(164, 255, 0));  // 555 nm
    EXPECT_EQ(image.pixelColor(265, 100), QColor(255, 0, 0));    // 645 nm
    EXPECT_EQ(image.pixelColor(400, 0), QColor(0, 0, 0));        // 780 nm
    // Writing into a directory that does not exist returns false rather than throwing.
    EXPECT_FALSE(ui::write_spectrum_strip_png(QString::fromStdString((dir / "no" / "x.png").string())));
}
