/*
 * Tests the Planckian locus helpers: the list of locus temperatures, planckian_xy's choice of
 * formula at its band edges and its empty result outside its range, and the drawing of the locus
 * curve, tick lines and temperature labels onto a gamut chart. make_gamut_chart must run first: it
 * stores the new figure in host.canvas_gamut, and create_planckian_locus then draws into that
 * figure and fills the host's point, line and label collections. Further tests check that the axis
 * tick labels stay apart at two figure sizes and that the rendered face is dark.
 */
#include "colorimetry/ui/planckian_locus.hpp"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <cmath>
#include <utility>

namespace cui = q58::colorimetry::ui;

TEST(PlanckianLocus, TemperatureList) {
    const auto T = cui::planckian_locus_temperatures();
    // The list runs downward: 122 temperatures from 129728 K at the front to 1000 K at the back.
    ASSERT_EQ(T.size(), 122u);
    EXPECT_EQ(T[0], 129728);
    EXPECT_EQ(T[1], 57698);
    EXPECT_EQ(T[4], 23252);
    EXPECT_EQ(T.back(), 1000);
}

TEST(PlanckianLocus, RangeBoundariesPickTheLowerFormula) {
    // Just outside the formula's range, 1666.9 K and 25000.1 K give an empty optional rather than
    // an extrapolated point.
    EXPECT_FALSE(cui::planckian_xy(1666.9));
    EXPECT_FALSE(cui::planckian_xy(25000.1));
    // 4000 K: first x formula, 2222..4000 K y formula.
    const double T = 4000;
    // The expected x is rebuilt from the cubic in 1/T, so at exactly 4000 K the test fails if the
    // higher band's x formula is chosen.
    const double x4 = -266123900 / (T * T * T) - 234358.9 / (T * T) + 877.6956 / T + 0.17991;
    const double y4 = -0.9549476 * x4 * x4 * x4 - 1.37418593 * x4 * x4 + 2.09137015 * x4 - 0.16748867;
    EXPECT_DOUBLE_EQ((*cui::planckian_xy(4000))[0], x4);
    EXPECT_DOUBLE_EQ((*cui::planckian_xy(4000))[1], y4);
    const double t = 2222;
    const double x2 = -266123900 / (t * t * t) - 234358.9 / (t * t) + 877.6956 / t + 0.17991;
    // At exactly 2222 K the y must come from the lower band's coefficients (-1.1063814 ...), not
    // from the 2222..4000 K set used at 4000 K.
    const double y2 = -1.1063814 * x2 * x2 * x2 - 1.3481102 * x2 * x2 + 2.18555832 * x2 - 0.20219683;
    EXPECT_DOUBLE_EQ((*cui::planckian_xy(2222))[1], y2);
}

TEST(PlanckianLocus, DrawsLocusTicksAndLabels) {
    // Runs once as the main window and once with a second argument of 3; only the label font size
    // differs, 12 against 6 units passed through fig->px.
    for (bool main_window : {true, false}) {
        cui::PlanckianLocusHost host;
        auto fig = cui::make_gamut_chart(host, 6.2, 6.4, "/no/such/gamut.png");
        ASSERT_EQ(host.canvas_gamut, fig.get());
        // A gamut picture path that does not exist leaves the figure with no items instead of
        // failing.
        EXPECT_EQ(fig->itemCount(), 0);  // the missing picture is left out, not fatal
        if (main_window)
            cui::create_planckian_locus(host);
        else
            cui::create_planckian_locus(host, 3);

        ASSERT_EQ(host.planckian_locus_x.size(), 75u);
        EXPECT_NEAR(host.planckian_locus_x.front(), 0.2536, 5e-5);
        EXPECT_NEAR(host.planckian_locus_y.front(), 0.2538, 5e-5);
        EXPECT_NEAR(host.planckian_locus_x.back(), 0.5631, 5e-5);
        EXPECT_NEAR(host.planckian_locus_y.back(), 0.4035, 5e-5);

        // Fourteen entries: the curve itself at index 0, then the tick lines, the first running
        // from x 0.55 to an end with y 0.38.
        ASSERT_EQ(host.planckian_locus_lines_collection.size(), 14u);
        EXPECT_EQ(host.planckian_locus_lines_collection[0], host.planckian_locus_curve);
        EXPECT_EQ(host.planckian_locus_curve->data()->size(), 75);
        auto* first_tick = dynamic_cast<QCPItemLine*>(host.planckian_locus_lines_collection[1]);
        ASSERT_NE(first_tick, nullptr);
        EXPECT_DOUBLE_EQ(first_tick->start->coords().x(), 0.55);
        EXPECT_DOUBLE_EQ(first_tick->end->coords().y(), 0.38);

        ASSERT_EQ(host.planckian_locus_labels_collection.size(), 6u);
        QStringList texts;
        for (auto* label : host.planckian_locus_labels_collection) {
            texts << label->text();
            EXPECT_EQ(label->color(), QColor("#777777"));
            // The font's pixel size is an integer, so the scaled size is compared after
            // std::lround.
            EXPECT_EQ(label->font().pixelSize(), int(std::lround(fig->px(main_window ? 12 : 6))));
            EXPECT_EQ(label->positionAlignment(), Qt::AlignHCenter | Qt::AlignBottom);
        }
        EXPECT_EQ(texts, (QStringList{"2000", "2500", "3000", "4000", "6000", "10000"}));
        // The last label, "10000", is anchored at x 0.25.
        EXPECT_DOUBLE_EQ(host.planckian_locus_labels_collection[5]->position->coords().x(), 0.25);
    }
}

// The axes' tick labels stand apart at the main window's size (1.2 x 1.4 in: steps of 0.1 ran
// "0.10.20.3" together) and at the visualiser's: each label's centre is at least half of its and
// its neighbour's widths and 2 px away from the next one's along the x axis, a line's height
// and 1 px up the y axis.
TEST(PlanckianLocus, TickLabelsStandApart) {
    for (const auto& [w, h] : {std::pair{1.2, 1.4}, std::pair{6.2, 6.4}}) {
        SCOPED_TRACE(w);
        cui::PlanckianLocusHost host;
        auto fig = cui::make_gamut_chart(host, w, h, "/no/such/gamut.png");
        // tickVector and tickVectorLabels are only computed for the current size once the figure
        // has been replotted.
        fig->replot();
        for (QCPAxis* axis : {fig->xAxis, fig->yAxis}) {
            const QVector<double> ticks = axis->tickVector();
            const QVector<QString> labels = axis->tickVectorLabels();
            ASSERT_GE(ticks.size(), 2);
            const QFontMetrics metrics(axis->tickLabelFont());
            for (int i = 0; i + 1 < ticks.size(); ++i) {
                // coordToPixel differences are taken as absolute values because pixel y grows
                // downward while the y axis grows upward.
                const double apart = std::abs(axis->coordToPixel(ticks[i + 1]) - axis->coordToPixel(ticks[i]));
                const double needed = axis->orientation() == Qt::Horizontal
                                          ? (metrics.horizontalAdvance(labels[i]) +
                                             metrics.horizontalAdvance(labels[i + 1])) / 2.0 + 2
                                          : metrics.height() + 1;
                EXPECT_GE(apart, needed) << labels[i].toStdString() << " and " << labels[i + 1].toStdString();
            }
        }
    }
}

TEST(PlanckianLocus, ChartImage) {
    cui::PlanckianLocusHost host;
    auto fig = cui::make_gamut_chart(host, 1.2, 1.4, "/no/such/gamut.png");
    cui::create_planckian_locus(host);
    // Rendering at 100 dpi turns the 1.2 x 1.4 in figure into 120 x 140 px.
    const QImage image = fig->render(100);
    EXPECT_EQ(image.size(), QSize(120, 140));
    // The face is black.
    const int px = int(fig->xAxis->coordToPixel(0.05)), py = int(fig->yAxis->coordToPixel(0.87));
    // Lightness below 20 of 255 at the data point (0.05, 0.87) counts as black.
    EXPECT_LT(image.pixelColor(px, py).lightness(), 20);
}
