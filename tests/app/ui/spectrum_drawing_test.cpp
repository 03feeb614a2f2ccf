// The spectrum drawings on the offscreen platform: what they write into the results table, the
// wavelength/value table, the CRI list, the gamut marker and the TM-30 charts, what live view
// and LID runs leave out, and the computation-range entries and view range of the chart.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/spectrum_values.hpp"
#include "app/ui/options_bar.hpp"
#include "app/ui/spectrum_navigation.hpp"
#include "app/ui/standalone_views.hpp"
#include "colorimetry/cct.hpp"
#include "colorimetry/colorimetry_functions.hpp"
#include "foundations/formats/number_text.hpp"

using namespace q58::app;
using namespace q58::app::ui;

namespace {

// Two Gaussians scaled by 100: a narrow one at 450 nm (width 10) and a broad one at 570 nm (width
// 55, weight 0.55). At 450 nm the broad term adds only about 0.05, so the value is about 105.1. At
// 570 nm it is about 55. The peak therefore falls at 450 nm, which the "Peak Wav." check relies
// on.
double led(double nm) {
    return 100 * (std::exp(-0.5 * std::pow((nm - 450) / 10, 2)) + 0.55 * std::exp(-0.5 * std::pow((nm - 570) / 55, 2)));
}

// Each test gets a fresh StandaloneViews built from the source tree's files, plus the LED curve
// sampled on that object's grid.
class Drawing : public ::testing::Test {
protected:
    Drawing() : v(std::filesystem::path(Q58_SOURCE_DIR) / "files") {
        // There is one value per grid point, so indexes match. The tests' own comments treat index
        // i as 350 + i nm: offset 50 is 400 nm and index 200 is 550 nm.
        for (double nm : v.grid) values.push_back(led(nm));
    }

    // Reads column 1 of the first row with this name. It returns an empty string when that row has
    // no value and "?" when no row has the name, so a missing row is not mistaken for a cleared
    // cell.
    std::string cell(const std::string& name) const {
        for (const auto& row : v.results->results_model.rows)
            if (row.name == name) {
                const auto* value = row.value(1);
                return value ? q58::colorimetry::ui::cell_text(*value) : std::string();
            }
        return "?";
    }
    // Reads column 1 of a top-level CRI item; row 0 is labelled "  Ra: " in column 0.
    QString cri(int row) const { return v.colours->CRI_tree->topLevelItem(row)->text(1); }
    // This is the largest of the fixture's LED values (about 105.1), not of whatever spectrum a
    // test draws last.
    double peak() const { return *std::max_element(values.begin(), values.end()); }
    // One column is not a wavelength, so the full 380..780 nm range at 1 nm counts 401.
    int table_columns() const { return v.table->distribution_tree->columnCount() - 1; }

    StandaloneViews v;
    std::vector<double> values;
};

}  // namespace

TEST_F(Drawing, Channel2FillsEveryViewWithTheEngineValuesRounded) {
    const DrawResult r = v.drawing->rysuj_channel_2(v.grid, values, true);
    const Spectrum s{v.grid, values};
    // The reference numbers come straight from the engine, over the spectrum cut to 380..780 nm at
    // 1 nm.
    const ColorimetricValues expected = colorimetric_values(range_rows(s, {380, 780, 1}), {380, 780, 1});
    ASSERT_TRUE(expected.CCT);
    EXPECT_DOUBLE_EQ(r.Y, expected.Y);
    EXPECT_DOUBLE_EQ(*r.CCT, *expected.CCT);
    // CCT is shown in whole kelvin and x to four decimals.
    EXPECT_EQ(cell("CCT"), std::to_string(q58::foundations::round_to_int(*expected.CCT)));
    EXPECT_EQ(cell("x"), q58::foundations::rounded_text(expected.x, 4));
    EXPECT_EQ(cell("Peak Wav."), "450");
    EXPECT_FALSE(cell("Ra").empty());
    EXPECT_FALSE(cell("R14").empty());
    // Ra in the results table and row 0 of the CRI list must agree.
    EXPECT_DOUBLE_EQ(std::stod(cell("Ra")), cri(0).toDouble());

    // 780 − 380 + 1 = 401 wavelength columns.
    ASSERT_EQ(table_columns(), 401);
    EXPECT_EQ(v.table->distribution_tree->horizontalHeaderItem(1)->text(), "380");
    EXPECT_EQ(v.table->distribution_tree->horizontalHeaderItem(401)->text(), "780");
    EXPECT_EQ(v.colours->CRI_tree->topLevelItemCount(), 15);
    // The gamut marker's key is the chromaticity x.
    const auto marker = v.colours->gammut_point->data()->at(0);
    EXPECT_DOUBLE_EQ(marker->key, expected.x);
    EXPECT_TRUE(v.drawing->tm30().Rf.has_value());
    EXPECT_TRUE(v.chart->fill_obj);
    // 1.1 × the largest value, one decimal.
    EXPECT_DOUBLE_EQ(v.chart->y_range().upper, q58::foundations::round_half_even(1.1 * peak(), 1));
}

TEST_F(Drawing, AFailedSpectrumLeavesNoPreviousNumbersAsItsOwn) {
    // A successful draw first, so there are numbers a failed draw could wrongly leave behind.
    v.drawing->rysuj_channel_2(v.grid, values, true);
    ASSERT_FALSE(cell("CCT").empty());
    // Starts at 400 nm: no values over 380..399.
    const std::vector<double> grid(v.grid.begin() + 50, v.grid.end());
    const std::vector<double> part(values.begin() + 50, values.end());
    // A Y of −1 marks a failed spectrum, and the colour cells are cleared rather than kept.
    const DrawResult r = v.drawing->rysuj_channel_2(grid, part, true);
    EXPECT_EQ(r.Y, -1);
    EXPECT_EQ(cell("CCT"), "");
    EXPECT_EQ(cell("x"), "");
    // An empty spectrum changes nothing.
    v.drawing->rysuj_channel_2(v.grid, values, true);
    const std::string before = cell("CCT");
    // An empty spectrum returns Y 0 and leaves every cell as it was.
    EXPECT_EQ(v.drawing->rysuj_channel_2({}, {}).Y, 0);
    EXPECT_EQ(cell("CCT"), before);
}

TEST_F(Drawing, ASpectrumOnAHalfNanometreGridFailsInTm30AfterTheFirstUpdates) {
    std::vector<double> grid, half;
    // A step of 0.5 is exact in binary, so the sum never drifts and the grid ends at exactly 849
    // with 999 points.
    for (double nm = 350; nm <= 849; nm += 0.5) {
        grid.push_back(nm);
        half.push_back(led(nm));
    }
    // Failure shows as Y −1, yet CCT and the CRI list were already written. Only the Ra cell and
    // TM-30 are left empty.
    EXPECT_EQ(v.drawing->rysuj_channel_2(grid, half, true).Y, -1);
    EXPECT_FALSE(cell("CCT").empty());
    EXPECT_EQ(cell("Ra"), "");
    EXPECT_FALSE(cri(0).isEmpty());
    EXPECT_FALSE(v.drawing->tm30().Rf.has_value());
    // Channel 1 takes its whole nanometres and draws the whole curve.
    v.drawing->rysuj_channel_1(grid, half);
    EXPECT_EQ(table_columns(), 401);
    EXPECT_EQ(v.chart->line_plot->dataCount(), static_cast<int>(grid.size()));
}

// Live view leaves out the results' CRI and the CRI list (neither keeps the previous
// measurement's values beside the live spectrum), on channel 2 and on both channels.
TEST_F(Drawing, LiveViewAndLidRunsLeaveTheHeavyViewsAlone) {
    v.drawing->rysuj_channel_2(v.grid, values, true);
    ASSERT_FALSE(cri(0).isEmpty());
    // Live mode is on from here until it is switched off below.
    v.state.czy_live = true;
    std::vector<double> dimmer = values;
    for (double& d : dimmer) d *= 0.5;
    // A one-column marker placed in the table. Still finding exactly one column after the draw
    // proves the live draw did not rewrite the table.
    v.table->show_values({380}, {"marker"});
    v.drawing->rysuj_channel_2(v.grid, dimmer);
    EXPECT_EQ(cell("Ra"), "");
    // The list keeps 16 labelled rows, all with empty values.
    ASSERT_EQ(v.colours->CRI_tree->topLevelItemCount(), 16);
    for (int row = 0; row < 16; ++row) EXPECT_EQ(cri(row), "") << row;
    EXPECT_EQ(v.colours->CRI_tree->topLevelItem(0)->text(0), "  Ra: ");
    EXPECT_EQ(table_columns(), 1);
    // The chart still follows the live spectrum: index 100 is the halved value at 450 nm.
    EXPECT_DOUBLE_EQ(v.chart->line_plot->data()->at(100)->value, dimmer[100]);

    v.state.czy_live = false;
    // With czy_pomiar_bryly set, the table and the chart stay at the earlier dimmer curve, but the
    // results table is still filled.
    v.state.czy_pomiar_bryly = true;
    v.drawing->rysuj_channel_2(v.grid, values);
    EXPECT_EQ(table_columns(), 1);
    EXPECT_DOUBLE_EQ(v.chart->line_plot->data()->at(100)->value, dimmer[100]);
    EXPECT_FALSE(cell("CCT").empty());

    v.state.czy_pomiar_bryly = false;
    // With both flags off, a two-channel draw fills the CRI list; live mode then empties it again.
    v.drawing->rysuj_channel_both(v.grid, values, v.grid, values);
    ASSERT_FALSE(cri(0).isEmpty());
    v.state.czy_live = true;
    v.drawing->rysuj_channel_both(v.grid, dimmer, v.grid, dimmer);
    EXPECT_EQ(cri(0), "");
}

TEST_F(Drawing, AComputationRangeOf400To700CoversTheResultsButNotTm30) {
    // Narrowing the computation range to 400..700 nm gives 700 − 400 + 1 = 301 table columns. The
    // results come from the engine over the same cut, while TM-30 still gets a value.
    v.state.min_mavelenght_c = 400;
    v.state.max_mavelenght_c = 700;
    v.drawing->rysuj_channel_2(v.grid, values, true);
    EXPECT_EQ(table_columns(), 301);
    const Spectrum s{v.grid, values};
    const ColorimetricValues part = colorimetric_values(range_rows(s, {400, 700, 1}), {400, 700, 1});
    EXPECT_EQ(cell("X"), q58::foundations::rounded_text(part.X, 3));
    EXPECT_TRUE(v.drawing->tm30().Rf.has_value());
    // With a narrowed range the chart holds both fill_1 and fill_2, where the full range checked
    // fill_obj.
    EXPECT_TRUE(v.chart->fill_1 && v.chart->fill_2);
}

TEST_F(Drawing, Channel1AndBothDrawTheirCurvesWithTheFloorOfTheScale) {
    std::vector<double> faint(values.size(), 0.0);
    // A single value of 0.2 would give 1.1 × 0.2 = 0.22 as the top, which rounds to 0.2. The chart
    // shows 0.6 instead, so the scale has a floor.
    faint[200] = 0.2;  // 550 nm
    v.drawing->rysuj_channel_1(v.grid, faint);
    EXPECT_DOUBLE_EQ(v.chart->y_range().upper, 0.6);
    EXPECT_EQ(v.chart->line_plot->pen().color(), QColor(Qt::white));

    // With two channels the top follows the larger curve, here the LED peak of channel 2.
    v.drawing->rysuj_channel_both(v.grid, faint, v.grid, values);
    EXPECT_EQ(v.chart->line_plot->name(), "Channel 1");
    EXPECT_EQ(v.chart->line_plot_2->name(), "Channel 2");
    EXPECT_TRUE(v.chart->fig_spec->legend->visible());
    EXPECT_DOUBLE_EQ(v.chart->y_range().upper, q58::foundations::round_half_even(1.1 * peak(), 1));
    // An empty channel 1 beside a full channel 2 must not throw.
    EXPECT_NO_THROW(v.drawing->rysuj_channel_both(v.grid, {}, v.grid, values));
}

TEST_F(Drawing, RangeEntriesAndTheViewRangeOfTheChart) {
    InstallationImages images(std::filesystem::path(Q58_SOURCE_DIR) / "files");
    OptionsBar options(v.host.get(), false, images);
    SpectrumNavigation nav(v.state, *v.chart, options, *v.results);

    // 381.5 is rejected: the entry goes back to 380 and no redraw is flagged.
    options.entry_start_from_nm->setText("381.5");
    nav.change_min_wavelenght();
    EXPECT_EQ(options.entry_start_from_nm->text(), "380");
    EXPECT_FALSE(v.state.czy_zmieniono_podglad);
    // A whole 381 is taken. It sets czy_zmieniono_podglad and turns the range label orange with
    // the new bounds.
    options.entry_start_from_nm->setText("381");
    nav.change_min_wavelenght();
    EXPECT_EQ(v.state.min_mavelenght_c, 381);
    EXPECT_TRUE(v.state.czy_zmieniono_podglad);
    EXPECT_TRUE(v.results->lable_main_5->styleSheet().contains("orange"));
    EXPECT_EQ(v.results->lable_main_5->text(), "Parameters in range\n381nm - 780nm");
    // Going back to 380 removes the orange from the label.
    options.entry_start_from_nm->setText("380");
    nav.change_min_wavelenght();
    EXPECT_FALSE(v.results->lable_main_5->styleSheet().contains("orange"));

    // A wheel step away from the user at 580 nm, gated while a redraw is pending.
    v.state.czy_zmieniono_podglad = false;
    v.state.min_mavelenght = 380;
    v.state.max_mavelenght = 780;
    // Sets the chart's x scale from the 380..780 view before the wheel step.
    nav.change_plot_scale_x();
    v.state.position_x_mouse = 580;
    // An angle delta of 120 is one standard wheel notch in Qt.
    QWheelEvent away(QPointF(200, 100), QPointF(200, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    nav.mouse_wheel(&away);
    // At 580 nm, both bounds are 200 nm away and each moves 20 nm toward the cursor: 380 becomes
    // 400 and 780 becomes 760.
    EXPECT_EQ(v.state.min_mavelenght, 400);
    EXPECT_EQ(v.state.max_mavelenght, 760);
    EXPECT_EQ(nav.zoom_level(), 139);
    v.state.czy_zmieniono_podglad = true;
    // While czy_zmieniono_podglad is set, the wheel leaves the view alone.
    nav.mouse_wheel(&away);
    EXPECT_EQ(v.state.min_mavelenght, 400);

    nav.change_to_zoom_full();
    const QCPRange x = v.chart->plot1_spec->axis(QCPAxis::atBottom)->range();
    // The full view runs to 800, past the 780 of the data, and resets the zoom level to 100.
    EXPECT_EQ(x.lower, 380);
    EXPECT_EQ(x.upper, 800);
    EXPECT_EQ(nav.zoom_level(), 100);
}

// A spectrum without light (all zero, below zero, or with a value that is not finite) gives no
// colour: whichever drawing shows it, every colour value reads "n/a" and no earlier marker, CRI
// or TM-30 result stays as if it were this spectrum's.
TEST_F(Drawing, ASpectrumWithoutLightShowsNoColour) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double value;    // every value of the spectrum
        double at_550;   // the value at 550 nm
        const char* Y;   // the Y cell
    } cases[] = {{"zeros", 0.0, 0.0, "0.0"}, {"negative", -5.0, -5.0, nullptr}, {"infinite", 1.0, inf, "n/a"}};
    for (const auto& c : cases) {
        for (const int channel : {1, 2}) {
            // A good draw first puts one marker, CRI values and a TM-30 result in place, so their
            // removal can be seen.
            v.drawing->rysuj_channel_2(v.grid, values, true);
            ASSERT_EQ(v.colours->gammut_point->dataCount(), 1);
            std::vector<double> dark(v.grid.size(), c.value);
            // Index 200 is 550 nm. Only the infinite case makes that one value differ from the
            // rest.
            dark[200] = c.at_550;
            const DrawResult r = channel == 2 ? v.drawing->rysuj_channel_2(v.grid, dark, true)
                                              : v.drawing->rysuj_channel_1(v.grid, dark);
            const std::string what = std::string(c.name) + " channel " + std::to_string(channel);
            EXPECT_TRUE(std::isnan(r.x)) << what;
            EXPECT_FALSE(r.CCT) << what;
            EXPECT_EQ(v.colours->gammut_point->dataCount(), 0) << what;
            EXPECT_FALSE(v.drawing->tm30().Rf) << what;
            EXPECT_EQ(cri(0), "n/a") << what;
            EXPECT_EQ(cri(9), "n/a") << what;
            if (channel == 1) continue;  // channel 1 writes no results table
            for (const char* name : {"x", "y", "u", "v", "CCT", "Duv", "L", "a", "b", "Ra", "R9"})
                EXPECT_EQ(cell(name), "n/a") << name << " " << what;
            if (c.Y) {
                EXPECT_EQ(cell("Y"), c.Y) << what;
            } else {
                EXPECT_EQ(cell("Y").find("nan"), std::string::npos) << what;
            }
        }
    }
}
