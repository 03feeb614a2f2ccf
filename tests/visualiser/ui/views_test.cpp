#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTest>
#include <cmath>
#include <fstream>
#include <limits>

#include "visualiser/ui/cartesian_tab.hpp"
#include "visualiser/ui/lid3d_tab.hpp"
#include "visualiser/ui/polar_tab.hpp"
#include "visualiser/ui/spot_tab.hpp"
#include "visualiser/ui/table_tab.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "window_fixture.hpp"

using namespace q58::visualiser;
using namespace q58::visualiser::ui;
using namespace q58::visualiser::ui::test;

namespace {

// The text of the message a chart shows in place of its content, or "" when it shows none.
QString chart_message(q58::foundations::ui::Figure* fig) {
    if (fig->plottableCount() > 0) return {};
    for (int i = 0; i < fig->itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(fig->item(i))) return t->text();
    return {};
}

void enter(QLineEdit* entry, const QString& text) {
    entry->setText(text);
    QTest::keyClick(entry, Qt::Key_Return);
}

QString cell(QTableView* t, int row, int column) { return t->model()->index(row, column).data().toString(); }

}  // namespace

TEST(VisualiserViews, SpotTabEntriesAndCharts) {
    FilesFolder folder;
    auto w = make_window(folder);
    w->show();
    SpotTab& spot = *w->spot_tab;
    EXPECT_EQ(spot.entry_W_plane->text(), "4");
    EXPECT_EQ(spot.entry_Z_plane->text(), "5");
    EXPECT_EQ(spot.cheklist_plot->currentText(), "Type of plot");
    EXPECT_EQ(w->plane_calculation.typ_wykresu, "izolinie");
    ASSERT_TRUE(load(*w, fixture("visualiser/asymmetric_spot_xyz.ies")));
    EXPECT_TRUE(w->loader()->failed_views().isEmpty());
    EXPECT_TRUE(chart_message(spot.fig_2).isEmpty());

    // Refused values put the held one back; nothing is recomputed.
    for (const char* bad : {"100.5", "0", "-1", "4,5", ""}) {
        enter(spot.entry_W_plane, bad);
        EXPECT_EQ(spot.entry_W_plane->text(), "4") << bad;
    }
    enter(spot.entry_Z_plane, "1000");
    EXPECT_EQ(spot.entry_Z_plane->text(), "5");
    EXPECT_EQ(w->plane_calculation.plane_distance, 5);

    enter(spot.entry_W_plane, "4.1");
    EXPECT_EQ(spot.entry_W_plane->text(), "4.1");
    EXPECT_EQ(w->plane_calculation.grid_columns(), 81);

    // A plane narrower than two cells: a message, and the tab takes the next value.
    enter(spot.entry_W_plane, "0.08");
    EXPECT_EQ(w->plane_calculation.grid_columns(), 1);
    EXPECT_TRUE(chart_message(spot.fig_2).contains("too small"));
    enter(spot.entry_W_plane, "10");
    EXPECT_EQ(w->plane_calculation.grid_columns(), 120);
    EXPECT_TRUE(chart_message(spot.fig_2).isEmpty());

    for (const char* kind : {"Spot jet", "Spot grey", "3D Surface", "izolinie_wypelnione", "Type of plot"}) {
        auto* before = spot.fig_2;
        spot.cheklist_plot->setCurrentText(kind);
        EXPECT_EQ(w->plane_calculation.typ_wykresu, kind);
        EXPECT_NE(spot.fig_2, before) << kind;
        EXPECT_TRUE(chart_message(spot.fig_2).isEmpty()) << kind;
    }
    spot.cheklist_data_plot->setCurrentText("CCT");
    EXPECT_EQ(w->plane_calculation.dane_wykresu, "CCT");
    double cct = 0;
    for (const auto& c : w->plane_calculation.tablica_wsp_siatki_pomieszczenia) cct = std::max(cct, c.CCT);
    EXPECT_GT(cct, 2000);
}

// A wide plane under the spot: its outer cells get less than 1 lx and so no colour. The colour
// charts leave them blank: the CCT scale spans the colours of the lit cells (it began at 0 K),
// in every kind of chart; a plane with no colour at all says so instead of a field of zeros.
TEST(VisualiserViews, TheSpotTabsColourChartsLeaveCellsWithoutColourBlank) {
    FilesFolder folder;
    auto w = make_window(folder);
    w->show();
    SpotTab& spot = *w->spot_tab;
    ASSERT_TRUE(load(*w, fixture("visualiser/asymmetric_spot_xyz.ies")));
    enter(spot.entry_W_plane, "100");
    enter(spot.entry_Z_plane, "20");
    spot.cheklist_data_plot->setCurrentText("CCT");
    double lowest = std::numeric_limits<double>::infinity();
    int dark = 0;
    for (const auto& c : w->plane_calculation.tablica_wsp_siatki_pomieszczenia) {
        if (c.E > 1.0) lowest = std::min(lowest, c.CCT);
        dark += c.E <= 1.0;
    }
    ASSERT_GT(dark, 0);
    ASSERT_GT(lowest, 1000);
    for (const char* kind : {"Spot jet", "Spot grey", "3D Surface", "izolinie", "izolinie_wypelnione"}) {
        spot.cheklist_plot->setCurrentText(kind);
        EXPECT_TRUE(chart_message(spot.fig_2).isEmpty()) << kind;
        const auto scales = spot.fig_2->findChildren<QCPColorScale*>();
        for (QCPColorScale* scale : scales) EXPECT_GT(scale->dataRange().lower, 0.9 * lowest) << kind;
    }
    spot.cheklist_plot->setCurrentText("Spot jet");
    ASSERT_FALSE(spot.fig_2->findChildren<QCPColorScale*>().isEmpty());

    // Too far for 1 lx anywhere.
    enter(spot.entry_Z_plane, "200");
    EXPECT_TRUE(chart_message(spot.fig_2).startsWith("No cell of the plane has a colour"))
        << chart_message(spot.fig_2).toStdString();
    spot.cheklist_data_plot->setCurrentText("Y");
    EXPECT_TRUE(chart_message(spot.fig_2).isEmpty());
}

TEST(VisualiserViews, TooFewGammaAnglesGiveAMessageNotAFailedLoad) {
    FilesFolder folder;
    auto w = make_window(folder);
    w->show();
    // A file drawn first: its curves must not stay as the next file's.
    ASSERT_TRUE(load(*w, fixture("visualiser/asymmetric_spot_xyz.ies")));
    const auto path = folder.dir / "three_angles.ies";
    std::ofstream(path) << "IESNA:LM-63-2002\r\n[LUMINAIRE] Three\r\nTILT=NONE\r\n1 1000 1 2 2 1 2 0 0 0\r\n"
                           "1 1 10\r\n0 90\r\n0 180\r\n100 0\r\n80 0\r\n";
    ASSERT_TRUE(load(*w, path)) << w->loader()->last_error().toStdString();
    EXPECT_TRUE(w->loader()->failed_views().isEmpty());
    EXPECT_TRUE(chart_message(w->cartesian_tab->fig_kart).contains("cannot be drawn"));
    EXPECT_TRUE(chart_message(w->polar_tab->fig_polar).contains("cannot be drawn"));
    // Readable on the polar view's white: dark text where the message stands, mid-chart.
    const QImage polar = w->polar_tab->fig_polar->toPixmap(600, 400).toImage();
    int dark = 0;
    for (int y = 160; y < 240; ++y)
        for (int x = 150; x < 450; ++x) dark += QColor(polar.pixel(x, y)).lightness() < 128;
    EXPECT_GT(dark, 50);
}

TEST(VisualiserViews, TableFollowsTheLoadedFileAndTheChosenQuantity) {
    FilesFolder folder;
    auto w = make_window(folder);
    w->show();
    TableTab& t = *w->table_tab;
    ASSERT_TRUE(load(*w, fixture("visualiser/asymmetric_spot_xyz.ies")));
    EXPECT_EQ(t.cheklist_data_table->count(), 4);
    EXPECT_EQ(t.headers().front(), "\ny [\u00B0]");
    EXPECT_EQ(t.treview_data->model()->columnCount(), 26);  // γ and C 0..360
    EXPECT_EQ(cell(t.treview_data, 0, 1), "920.0");
    t.cheklist_data_table->setCurrentText("X [-]");
    EXPECT_EQ(cell(t.treview_data, 0, 1), "1009.756");
    EXPECT_EQ(t.cheklist_data_table->currentText(), "X [-]");

    // A later file without colour rows: intensities, and the combo offers only them.
    ASSERT_TRUE(load(*w, fixture("ies/quadrant_0_90.ies")));
    EXPECT_EQ(t.cheklist_data_table->count(), 1);
    EXPECT_EQ(t.headers().back(), "\nC 90.0");

    // A click selects the whole row.
    QTableView* view = t.treview_data;
    view->selectionModel()->select(view->model()->index(2, 1), QItemSelectionModel::ClearAndSelect);
    t.on_row_click(2, 1);
    EXPECT_EQ(view->selectionModel()->selectedIndexes().size(), view->model()->columnCount());
}

TEST(VisualiserViews, InstallingAChangedDistributionRefreshesEveryView) {
    FilesFolder folder;
    auto w = make_window(folder);
    w->show();
    ASSERT_TRUE(load(*w, fixture("visualiser/asymmetric_spot_xyz.ies")));
    w->select_tab(tab::table);
    std::vector<double> c, g;
    for (int k = 0; k <= 8; ++k) c.push_back(45.0 * k);
    for (int k = 0; k <= 18; ++k) g.push_back(5.0 * k);
    const std::vector<std::vector<double>> rows(c.size(), std::vector<double>(g.size(), 500.0));
    w->aktualizuj_plane_calculation(c, g, rows);
    EXPECT_EQ(w->max_C, 360);
    EXPECT_EQ(w->polar_tab->cheklist_C_polar->count(), 5);  // Select C plane, C0.0 .. C135.0
    EXPECT_EQ(w->polar_tab->cheklist_C_polar->currentIndex(), 1);
    EXPECT_EQ(w->selected_tab(), tab::polar);
    EXPECT_EQ(w->raport.lumen_uotput, w->strumien);
    EXPECT_FALSE(w->plane_calculation.has_xyz());
    EXPECT_EQ(w->table_tab->cheklist_data_table->count(), 1);
    EXPECT_NEAR(w->plane_calculation.tablica_wsp_siatki_pomieszczenia.front().E, 500.0 * 5 / std::pow(
        std::hypot(1.97, 1.47, 5.0), 3), 1e-9);
}

TEST(VisualiserViews, SavingThe3dViewLeavesTheScreenDark) {
    FilesFolder folder;
    auto w = make_window(folder);
    w->show();
    ASSERT_TRUE(load(*w, fixture("visualiser/asymmetric_spot_xyz.ies")));
    Lid3dTab& t = *w->lid3d_tab;
    EXPECT_LT(t.fig_3->render(100).pixelColor(2, 2).lightness(), 60);
    const QImage saved = t.save_image(100);
    EXPECT_GT(saved.pixelColor(2, 2).lightness(), 200);  // white in the picture
    EXPECT_LT(t.fig_3->render(100).pixelColor(2, 2).lightness(), 60);
}

// A spot measured on a 30° γ grid (1000, 200, 0 and 0 cd): the polar view drew the quintic
// through its seven points, with lobes of light beside the beam and negative intensities drawn
// on the far side, above the horizontal where the file has no light; the Cartesian view's cubic
// dipped below 0. Both now keep to the file's values.
TEST(VisualiserViews, ACoarseGridIsDrawnWithoutLightTheFileDoesNotHave) {
    FilesFolder folder;
    auto w = make_window(folder);
    w->show();
    ASSERT_TRUE(load(*w, fixture("visualiser/spot_30_step.ies")));
    QTest::qWait(50);

    const q58::foundations::ui::ImageItem* cut = nullptr;
    for (int i = 0; i < w->polar_tab->fig_polar->itemCount(); ++i)
        if (auto* image = dynamic_cast<q58::foundations::ui::ImageItem*>(w->polar_tab->fig_polar->item(i))) cut = image;
    ASSERT_NE(cut, nullptr);
    const QImage& picture = cut->image();
    ASSERT_GT(picture.height(), 40);
    // A downward beam sits low: the luminaire a quarter of the picture below its top. Above that
    // line nothing of the curve or its fill may stand.
    const auto lit = [](QRgb p) {
        const bool red = qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90;
        const bool yellow = qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 170;
        return red || yellow;
    };
    int above = 0, below = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            if (!lit(picture.pixel(x, y))) continue;
            if (y < picture.height() / 4 - picture.height() / 20)
                ++above;
            else
                ++below;
        }
    EXPECT_GT(below, 100);  // the beam is drawn
    EXPECT_EQ(above, 0);

    const QCPCurve* curve = nullptr;
    q58::foundations::ui::Figure* kart = w->cartesian_tab->fig_kart;
    for (int i = 0; i < kart->plottableCount(); ++i)
        if (auto* c = qobject_cast<QCPCurve*>(kart->plottable(i)); c && c->pen().color() == QColor(Qt::red)) curve = c;
    ASSERT_NE(curve, nullptr);
    ASSERT_GT(curve->dataCount(), 100);
    for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) {
        EXPECT_GE(it->value, 0.0) << it->key;
        EXPECT_LE(it->value, 1000.0) << it->key;
        // Beyond γ 60 the file holds no light.
        if (std::fabs(it->key) >= 60) {
            EXPECT_EQ(it->value, 0.0) << it->key;
        }
    }
}
