/*
 * Tests the TM-30 charts in two layers. Free functions build chart models from the 16 bin values,
 * giving bar heights, label texts and positions and the y-axis limits; the widget classes draw
 * such models on a fui::Figure, where update_plot draws data and configure_plot(true) leaves only
 * the chart's frame. Tm30ChartHost holds pointers to the six charts, so calculate_TM delivers one
 * evaluation to all of them, save_tm30_images writes their pictures and clear_results blanks them.
 * Two tests resize figures between drawings to check that text sizes and arrowheads do not follow
 * the width the figure had when it was drawn.
 */
#include <gtest/gtest.h>
#include <limits>

#include <QImage>
#include <cmath>

#include "colorimetry/tables.hpp"
#include "colorimetry/tm30.hpp"
#include "colorimetry/ui/tm30_chart_host.hpp"
#include "colorimetry/ui/tm30_chart_models.hpp"
#include "test_support.hpp"

namespace cm = q58::colorimetry;
namespace cui = q58::colorimetry::ui;
namespace fui = q58::foundations::ui;

namespace {
const double NaN = std::nan("");

// Tm30BinValues offers fill, so every one of its bins gets v.
cm::Tm30BinValues filled(double v) {
    cm::Tm30BinValues a{};
    a.fill(v);
    return a;
}

QString background_path() { return QString(Q58_SOURCE_DIR) + "/files/libs/pliki_ies_raport/img/TM-30.png"; }

// Counts the figure's items that match a predicate; the generic parameter takes any callable.
int count_items(fui::Figure& fig, auto pred) {
    int n = 0;
    for (int i = 0; i < fig.itemCount(); ++i)
        if (pred(fig.item(i))) ++n;
    return n;
}

// Unit-circle reference points and test points pushed out by 10 %.
void vector_paths(cm::Tm30BinValues& xt, cm::Tm30BinValues& yt, cm::Tm30BinValues& xr, cm::Tm30BinValues& yr) {
    for (std::size_t j = 0; j < 16; ++j) {
        // Bin centres fall at (j + 0.5) × π/8, so bin 0 sits at π/16 and each next bin is π/8
        // further round.
        const double t = (j + 0.5) * 3.14159265358979323846 / 8;
        xr[j] = std::cos(t), yr[j] = std::sin(t);
        xt[j] = 1.1 * xr[j], yt[j] = 1.1 * yr[j];
    }
}
}  // namespace

TEST(Tm30Models, ChromaShift) {
    auto small = filled(4.9);
    small[3] = -5;
    auto m = cui::chroma_shift_model(small);
    // Values within ±5 do not widen the y range past its ±10 minimum.
    EXPECT_EQ(m.y_lower, -10);
    EXPECT_EQ(m.y_upper, 10);

    auto v = filled(0);
    v[0] = 12.9;
    v[1] = -0.7;
    v[2] = -7;
    v[3] = NaN;
    m = cui::chroma_shift_model(v);
    // Heights truncate toward zero (12.9 to 12, -0.7 to 0), and the label sits one unit past the
    // bar end: 13 above, -8 below.
    EXPECT_EQ(m.bars[0].height, 12);
    EXPECT_EQ(m.bars[0].label, " 12%");
    EXPECT_EQ(m.bars[0].label_y, 13);
    EXPECT_FALSE(m.bars[0].below);
    EXPECT_EQ(m.bars[1].height, 0);
    EXPECT_EQ(m.bars[1].label, " 0%");
    EXPECT_EQ(m.bars[2].label_y, -8);
    EXPECT_TRUE(m.bars[2].below);
    EXPECT_TRUE(m.bars[2].rotated);
    EXPECT_EQ(m.bars[3].height, 0);
    EXPECT_EQ(m.bars[3].label, " N/A");
    // These limits match 1.86 times the extreme heights: 1.86 × -7 = -13.02 and 1.86 × 12 = 22.32,
    // cut to int.
    EXPECT_EQ(m.y_lower, -13);  // int(-13.02)
    EXPECT_EQ(m.y_upper, 22);   // int(22.32)
    EXPECT_EQ(cui::chroma_tick_text(-10), "-10%");
}

TEST(Tm30Models, HueShift) {
    auto v = filled(0);
    auto m = cui::hue_shift_model(v);
    EXPECT_DOUBLE_EQ(m.y_lower, -0.1);
    EXPECT_DOUBLE_EQ(m.y_upper, 0.1);
    v[0] = 0.004;
    v[1] = -0.125;
    v[2] = NaN;
    m = cui::hue_shift_model(v);
    // Hue-shift heights keep two decimals (0.004 to 0, -0.125 to -0.12), and the label of a
    // negative bar sits 0.03 below it.
    EXPECT_EQ(m.bars[0].height, 0);
    EXPECT_EQ(m.bars[0].label, "0.00");
    EXPECT_DOUBLE_EQ(m.bars[1].height, -0.12);
    EXPECT_DOUBLE_EQ(m.bars[1].label_y, -0.15);
    EXPECT_EQ(m.bars[2].label, " N/A");
    EXPECT_DOUBLE_EQ(m.y_lower, 1.86 * -0.12);
    EXPECT_EQ(cui::hue_tick_text(0.05), "0.05");
}

TEST(Tm30Models, LocalFidelity) {
    auto v = filled(90);
    v[0] = 84.5;
    v[1] = 85.5;
    v[2] = NaN;
    const auto m = cui::local_fidelity_model(v);
    // The height truncates 84.5 to 84, while the labels round half to even: 84.5 gives "84" and
    // 85.5 gives "86".
    EXPECT_EQ(m.bars[0].height, 84);
    EXPECT_EQ(m.bars[0].label, "84");
    EXPECT_EQ(m.bars[1].label, "86");
    EXPECT_EQ(m.bars[2].height, 0);
    EXPECT_EQ(m.bars[2].label, "N/A");
    // A missing bin gets height 0 and its "N/A" label at y 1.
    EXPECT_EQ(m.bars[2].label_y, 1);
    EXPECT_FALSE(m.bars[0].rotated);
    EXPECT_EQ(m.y_lower, 0);
    EXPECT_EQ(m.y_upper, 110);

    // A value that is no number at all is shown as missing too, never converted.
    v[3] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(cui::local_fidelity_model(v).bars[3].label, "N/A");
    EXPECT_EQ(cui::chroma_shift_model(v).bars[3].label, " N/A");
    EXPECT_EQ(cui::hue_shift_model(v).bars[3].label, " N/A");
}

TEST(Tm30Models, CornerTextsAndSizes) {
    EXPECT_EQ(cui::index_corner_text(NaN), "N/A");
    EXPECT_EQ(cui::index_corner_text(std::nullopt), "N/A");
    // Corner numbers round half to even as well: 2856.5 gives "2856 K" and 2857.5 gives "2858 K";
    // Duv keeps four decimals.
    EXPECT_EQ(cui::index_corner_text(84.5), "84");
    EXPECT_EQ(cui::cct_corner_text(2856.5), "2856 K");
    EXPECT_EQ(cui::cct_corner_text(2857.5), "2858 K");
    EXPECT_EQ(cui::cct_corner_text(std::nullopt), "N/A");
    EXPECT_EQ(cui::duv_corner_text(-0.00123), "-0.0012");
    EXPECT_EQ(cui::duv_corner_text(std::nullopt), "N/A");
    EXPECT_DOUBLE_EQ(cui::tm30_label_size(3), 5.5);
    EXPECT_DOUBLE_EQ(cui::tm30_label_size(12, true), 11);
    // Sample fidelity heights also truncate: 87.9 gives 87.
    EXPECT_EQ(cui::sample_fidelity_heights(cm::Tm30SampleValues{87.9, -0.5, NaN})[0], 87);
}

TEST(Tm30Widgets, BinChartBarsAndLabels) {
    cui::TM_30_18_LocalChromaShiftPlot chart(nullptr, 3, 1.5);
    // A 3 in wide chart is 300 px at the figure's 100 dpi.
    EXPECT_EQ(chart.fig->width(), 300);
    auto v = filled(3);
    v[0] = 12.9;
    v[5] = NaN;
    chart.update_plot(v);
    ASSERT_EQ(chart.bars.size(), 16u);
    EXPECT_DOUBLE_EQ(chart.bars[0]->data()->at(0)->value, 12);
    EXPECT_DOUBLE_EQ(chart.bars[0]->width(), 1.0);
    EXPECT_EQ(chart.bars[0]->brush().color(), QColor("#a35c60"));
    EXPECT_EQ(chart.bars[15]->brush().color(), QColor("#ba7a8e"));
    EXPECT_DOUBLE_EQ(chart.bars[5]->data()->at(0)->value, 0);
    QStringList labels;
    for (int i = 0; i < chart.fig->itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(chart.fig->item(i))) labels << t->text();
    EXPECT_EQ(labels.size(), 16);
    EXPECT_EQ(labels[0], " 12%");
    EXPECT_EQ(labels[5], " N/A");
    // All bars are 3 or more, so the floor of -10 holds; the top is int(1.86 × 12) = 22.
    EXPECT_DOUBLE_EQ(chart.fig->yAxis->range().lower, -10);
    EXPECT_DOUBLE_EQ(chart.fig->yAxis->range().upper, 22);
    EXPECT_EQ(chart.fig->yAxis->label(), "Local Chroma Shift (Rcs, hj)");

    // Blanking leaves the dressing only.
    chart.configure_plot(true);
    // Blanking removes all bars and all label items.
    EXPECT_EQ(chart.fig->plottableCount(), 0);
    EXPECT_EQ(chart.fig->itemCount(), 0);

    cui::TM_30_18_LocalColorFidelityPlot fidelity(nullptr, 3, 1.5);
    // With no argument update_plot draws random values, so only the 0..100 range is checked.
    fidelity.update_plot();  // random data in 0..100
    for (const auto& b : fidelity.model.bars) EXPECT_TRUE(b.height >= 0 && b.height <= 100);
    EXPECT_EQ(fidelity.fig->xAxis->label(), "Hue Angle Bin (j)");
    EXPECT_DOUBLE_EQ(fidelity.fig->yAxis->range().upper, 110);
}

// The texts of a 3-inch chart are 5.5 pt (8 px at the figure's 100 dpi) at every drawing, also
// when its figure is squeezed to a fraction of its width as it draws (a view hidden in a stack,
// a narrow cell): the second measurement's texts were drawn at 60 % and stayed so.
TEST(Tm30Widgets, TextsKeepTheirSizeWhateverTheFigureWidthAtDrawing) {
    cui::TM_30_18_LocalChromaShiftPlot chart(nullptr, 3, 1.5);
    for (const int width : {300, 80, 300}) {
        SCOPED_TRACE(width);
        chart.fig->resize(width, 150);
        chart.update_plot(filled(3));
        EXPECT_EQ(chart.fig->yAxis->tickLabelFont().pixelSize(), 8);
        EXPECT_EQ(chart.fig->yAxis->labelFont().pixelSize(), 8);
        for (int i = 0; i < chart.fig->itemCount(); ++i)
            if (auto* t = qobject_cast<QCPItemText*>(chart.fig->item(i))) {
                EXPECT_EQ(t->font().pixelSize(), 8) << t->text().toStdString();
            }
    }
}

TEST(Tm30Widgets, SpectrumDefaults) {
    cui::TM_30_18_SPD_Plot chart(nullptr, 3, 1.5);
    chart.update_plot();
    // The default spectrum has 401 wavelengths from 380 nm in 1 nm steps, with D65 as reference
    // and illuminant A as test.
    ASSERT_EQ(chart.wavelengths.size(), 401u);
    EXPECT_EQ(chart.wavelengths.front(), 380);
    EXPECT_EQ(chart.ref_values[0], cm::STANDARD_ILLUMINANT_D65_380_780_1NM(0, 1));
    EXPECT_EQ(chart.test_values[180], cm::STANDARD_ILLUMINANT_A_380_780_1NM(180, 1));
    ASSERT_EQ(chart.fig->plottableCount(), 2);
    EXPECT_EQ(chart.fig->plottable(0)->name(), "Reference");
    EXPECT_EQ(chart.fig->plottable(1)->name(), "Test");
    EXPECT_EQ(chart.fig->plottable(1)->pen().color(), QColor(Qt::red));
    auto* fills = dynamic_cast<fui::PolygonsItem*>(chart.fig->item(0));
    ASSERT_NE(fills, nullptr);
    // One filled polygon per gap between neighbouring wavelengths: 401 points give 400.
    EXPECT_EQ(fills->polygons.size(), 400u);
    EXPECT_TRUE(chart.fig->legend->visible());
}

TEST(Tm30Widgets, SampleChartDefaults) {
    cui::TM_30_18_ColorSampleFidelityPlot chart(nullptr, 6, 1.5);
    EXPECT_EQ(chart.reference_colors[20], "#ffb64f");
    chart.update_plot();
    ASSERT_EQ(chart.bars.size(), 99u);
    EXPECT_EQ(chart.bars[20]->brush().color(), QColor("#ffb64f"));
    // The bar outline width is 0.5 units passed through fig->px, and the x range ends at 99.5 so
    // all 99 bars fit.
    EXPECT_DOUBLE_EQ(chart.bars[0]->pen().widthF(), chart.fig->px(0.5));
    EXPECT_DOUBLE_EQ(chart.fig->xAxis->range().upper, 99.5);
}

TEST(Tm30Widgets, HuePlotContourArrowsAndCorners) {
    cui::TM_30_18_HuePlot plot(nullptr, 3, 3, background_path());
    ASSERT_TRUE(plot.has_background());
    cm::Tm30BinValues xt, yt, xr, yr;
    vector_paths(xt, yt, xr, yr);
    plot.update_plot(97, 102, 2856.5, -0.00123, xt, yt, xr, yr);
    ASSERT_NE(plot.contour, nullptr);
    EXPECT_EQ(plot.contour->data()->size(), 300);
    EXPECT_EQ(plot.arrows.size(), 16u);
    EXPECT_EQ(plot.rf_text->text(), "97");
    EXPECT_EQ(plot.cct_text->text(), "2856 K");
    EXPECT_EQ(plot.duv_text->text(), "-0.0012");
    EXPECT_EQ(plot.rf_text->font().family(), "Carlito");
    EXPECT_EQ(plot.arrows[0]->pen().color(), QColor("#a35c60"));

    xt[4] = yt[4] = xr[4] = yr[4] = NaN;
    // A NaN in bin 4 removes that bin's arrow and the whole contour, and NaN or absent corner
    // values read "N/A".
    plot.update_plot(97, NaN, std::nullopt, std::nullopt, xt, yt, xr, yr);
    EXPECT_EQ(plot.contour, nullptr);
    EXPECT_EQ(plot.arrows.size(), 15u);
    EXPECT_EQ(plot.rg_text->text(), "N/A");
    EXPECT_EQ(plot.duv_text->text(), "N/A");

    // Blank: background, circles, lines and numbers only.
    plot.configure_plot(true);
    EXPECT_EQ(plot.arrows.size(), 0u);
    EXPECT_EQ(count_items(*plot.fig, [](auto* i) { return dynamic_cast<fui::ImageItem*>(i) != nullptr; }), 1);
    EXPECT_EQ(count_items(*plot.fig, [](auto* i) { return qobject_cast<QCPItemEllipse*>(i) != nullptr; }), 5);
    EXPECT_EQ(count_items(*plot.fig, [](auto* i) { return qobject_cast<QCPItemLine*>(i) != nullptr; }), 8);
    EXPECT_EQ(count_items(*plot.fig, [](auto* i) { return qobject_cast<QCPItemText*>(i) != nullptr; }), 16);

    // The reference circle is black where it crosses the positive x axis.
    const QImage image = plot.fig->render(100);
    EXPECT_EQ(image.size(), QSize(300, 300));
    const int px = int(std::lround(plot.fig->xAxis->coordToPixel(1.0)));
    const int py = int(std::lround(plot.fig->yAxis->coordToPixel(0.0)));
    // The sample is 3 px above the point where the circle meets the positive x axis, and lightness
    // below 40 counts as black.
    EXPECT_LT(image.pixelColor(px, py - 3).lightness(), 40);
}

// The 16 arrowheads of a 3-inch wheel (its square 2.97 in, 297 px at 100 dpi: 99 px a unit) are
// 0.05 unit wide plus 3 pt, 1.5 times that long, at every drawing: the first measurement drew
// them from the figure's natural width, every later one from the narrower width it had by then.
TEST(Tm30Widgets, ArrowheadsKeepTheirSizeWhateverTheFigureWidthAtDrawing) {
    cui::TM_30_18_HuePlot plot(nullptr, 3, 3, background_path());
    cm::Tm30BinValues xt, yt, xr, yr;
    vector_paths(xt, yt, xr, yr);
    // Worked numbers: width = 0.05 × 99 + 3 × 100/72 ≈ 4.95 + 4.17 = 9.12 px, and length ≈ 7.43 +
    // 4.17 = 11.59 px.
    const double width = 0.05 * 99 + 3 * 100.0 / 72, length = 1.5 * 0.05 * 99 + 3 * 100.0 / 72;
    for (const int shown : {300, 120, 300}) {
        SCOPED_TRACE(shown);
        plot.fig->resize(shown, shown);
        plot.update_plot(97, 102, 2856.5, -0.00123, xt, yt, xr, yr);
        ASSERT_EQ(plot.arrows.size(), 16u);
        for (const QCPItemLine* arrow : plot.arrows) {
            EXPECT_NEAR(arrow->head().width(), width, 1e-9);
            EXPECT_NEAR(arrow->head().length(), length, 1e-9);
        }
    }
}

TEST(Tm30Widgets, MissingBackgroundIsDrawnWithout) {
    cui::TM_30_18_HuePlot plot(nullptr, 3, 3, "/no/such/TM-30.png");
    // A missing background path is not fatal; the wheel is drawn without the image.
    EXPECT_FALSE(plot.has_background());
    plot.configure_plot(true);
    EXPECT_EQ(count_items(*plot.fig, [](auto* i) { return dynamic_cast<fui::ImageItem*>(i) != nullptr; }), 0);
}

TEST(Tm30Widgets, HostDeliveryAndImages) {
    cui::TM_30_18_SPD_Plot spd(nullptr, 3, 1.5);
    cui::TM_30_18_HuePlot hue(nullptr, 3, 3, background_path());
    cui::TM_30_18_LocalChromaShiftPlot chroma(nullptr, 3, 1.5);
    cui::TM_30_18_LocalHueShiftPlot hue_shift(nullptr, 3, 1.5);
    cui::TM_30_18_LocalColorFidelityPlot fidelity(nullptr, 3, 1.5);
    cui::TM_30_18_ColorSampleFidelityPlot samples(nullptr, 6, 1.5);
    cui::Tm30ChartHost host;
    host.spd_plot = &spd;
    host.hue_plot = &hue;
    host.chroma_shift_plot = &chroma;
    host.hue_shift_plot = &hue_shift;
    host.local_fidelity_plot = &fidelity;
    host.sample_fidelity_plot = &samples;

    // One calculate_TM call fills all six charts through the host's pointers.
    cm::calculate_TM(host, cm::spd_from_table(cm::STANDARD_ILLUMINANT_A_380_780_1NM, 1));
    EXPECT_EQ(hue.rf_text->text(), "100");
    EXPECT_EQ(hue.rg_text->text(), "100");
    EXPECT_EQ(hue.arrows.size(), 16u);
    EXPECT_EQ(fidelity.model.bars[0].label, "100");
    EXPECT_EQ(samples.bars.size(), 99u);
    EXPECT_EQ(spd.wavelengths.size(), 401u);

    q58::test::TempDir dir;
    cui::save_tm30_images(host, QString::fromStdString(dir.path().string()));
    // Every picture is 200 px per inch of figure: the 3 in charts come out 600 px wide, the 6 in
    // sample chart 1200 px.
    const std::pair<const char*, QSize> expected[] = {
        {"TM_image.png", {600, 600}},          {"Rf_image.png", {600, 300}},
        {"HueShift_image.png", {600, 300}},    {"ColorSample_image.png", {1200, 300}},
        {"ChromaShift_image.png", {600, 300}}, {"Spectrum_image.png", {600, 300}},
    };
    for (const auto& [name, size] : expected)
        EXPECT_EQ(QImage(QString::fromStdString((dir / name).string())).size(), size) << name;

    // A failed evaluation blanks the charts.
    host.clear_results();
    EXPECT_EQ(chroma.fig->plottableCount(), 0);
    EXPECT_EQ(hue.arrows.size(), 0u);
}
