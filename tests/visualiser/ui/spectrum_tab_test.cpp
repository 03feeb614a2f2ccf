/*
 * Drives the window's spectrum tab through its two entry points, the button path
 * (load_file_spectrum, which asks ask_spectrum_path for a name) and the direct path
 * (load_file_spectrum_path), and checks what a good, colourless or refused spectrum leaves in the
 * colorimetry table, the gamut chart and the window's report input. SpectrumWindow builds a window
 * over a files folder and swaps the tab's refusal display and path question for lambdas, so
 * refusals are collected in a list and the "chosen" file is whatever a test sets. Tests write
 * spectra with write_spectrum, snapshot state, load, and compare.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <filesystem>

#include "foundations/storage/data_file.hpp"
#include "test_support.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "visualiser/ui/spectrum_tab.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"
#include "window_fixture.hpp"

using namespace q58::visualiser;
using namespace q58::visualiser::ui;
using namespace q58::visualiser::ui::test;
namespace fs = std::filesystem;

namespace {

// Members initialise in declaration order: folder must exist before make_window(folder), and w
// before tab binds to its spectrum_tab.
struct SpectrumWindow {
    FilesFolder folder;
    std::unique_ptr<app_raprot> w = make_window(folder);
    SpectrumTab& tab = *w->spectrum_tab;
    QStringList refusals;
    QString chosen;
    SpectrumWindow() {
        // Both callbacks capture this; each refusal text is appended, so a test can count how many
        // times a load was refused.
        tab.show_refusal = [this](const QString& text) { refusals << text; };
        tab.ask_spectrum_path = [this] { return chosen; };
    }
    fs::path dir() const { return folder.dir.path(); }
    // Counts ellipse items on the gamut figure; a second spectrum must leave exactly one, showing
    // the marker is reused rather than added again.
    int ellipses() const {
        int n = 0;
        for (int i = 0; i < tab.fig_gammut->itemCount(); ++i)
            if (qobject_cast<QCPItemEllipse*>(tab.fig_gammut->item(i))) ++n;
        return n;
    }
};

}  // namespace

TEST(SpectrumTab, StartsEmptyAndShowsALoadedSpectrum) {
    SpectrumWindow t;
    // A fresh tab holds nine empty strings, not "n/a", and has no target circle yet.
    EXPECT_EQ(t.tab.table_values(), QStringList(QVector<QString>(9, QString())));
    EXPECT_EQ(t.tab.gamut_chart->target_circle, nullptr);
    EXPECT_EQ(t.w->Ra, 0);

    // The polar tab is selected first so the test can see a successful load switch to the spectrum
    // tab.
    t.w->select_tab(tab::polar);
    t.chosen = QString::fromStdString(write_spectrum(t.dir() / "main_window.sepctr").string());
    t.tab.load_file_spectrum();
    EXPECT_TRUE(t.refusals.isEmpty());
    EXPECT_EQ(t.w->selected_tab(), tab::spectrum);
    EXPECT_EQ(t.w->measured_values.size(), 500u);  // stored as the file gives it

    const LidReportInput& r = t.w->raport;
    EXPECT_TRUE(r.colour_data);
    ASSERT_TRUE(r.CCT && r.CIE_x && r.TM30_Rf);
    EXPECT_NEAR(*r.CCT, 6504, 5);
    EXPECT_DOUBLE_EQ(*r.CIE_x, 0.3127);
    EXPECT_EQ(r.CRI_Ra, 100);
    EXPECT_GT(*r.TM30_Rf, 90);
    EXPECT_GT(t.w->Ra, 99);
    EXPECT_EQ(t.w->tablica_Rf.size(), 14u);

    const QStringList v = t.tab.table_values();
    ASSERT_EQ(v.size(), 9);
    // Counts the digits after the point: for "12.3456" the size 7 minus index 2 minus 1 gives 4.
    EXPECT_LE(v[1].size() - v[1].indexOf('.') - 1, 4);  // Y to four decimals
    EXPECT_EQ(v[3].left(6), "0.3127");
    EXPECT_EQ(v[7], QString::number(*r.CCT));
    // Rows carry alternating style tags in Qt::UserRole: index 8 ("  9.", Duv) is "evenrow", index
    // 7 "oddrow".
    auto* last = t.tab.tree_parameter_kol->topLevelItem(8);
    EXPECT_EQ(last->text(0), "  9.");
    EXPECT_EQ(last->text(1), "Duv: ");
    EXPECT_EQ(last->data(0, Qt::UserRole).toString(), "evenrow");
    EXPECT_EQ(t.tab.tree_parameter_kol->topLevelItem(7)->data(0, Qt::UserRole).toString(), "oddrow");

    // A second spectrum moves the one marker.
    ASSERT_NE(t.tab.gamut_chart->gammut_point, nullptr);
    // The marker's x is its first data key; the warm spectrum (last argument true) must move it
    // right and bring the CCT below 6000.
    const double first_x = t.tab.gamut_chart->gammut_point->data()->at(0)->key;
    t.tab.load_file_spectrum_path(
        QString::fromStdString(write_spectrum(t.dir() / "warm.sepctr", 380, 780, 1, true).string()));
    EXPECT_GT(t.tab.gamut_chart->gammut_point->data()->at(0)->key, first_x);
    EXPECT_EQ(t.ellipses(), 1);
    ASSERT_TRUE(t.w->raport.CCT);
    EXPECT_LT(*t.w->raport.CCT, 6000);

    // Only when Q58_KEEP_SPECTRUM_TAB names a file is a screenshot of the tab saved there.
    if (const char* keep = std::getenv("Q58_KEEP_SPECTRUM_TAB")) {
        t.w->resize(1400, 900);
        t.w->select_tab(tab::spectrum);
        t.w->show();
        QApplication::processEvents();
        t.w->grab().save(QString(keep));
    }
}

// A spectrum whose file says it gives no colour (a measurement of no light, whose noise computes to
// a colour) after a good one: its curve and X, Y, Z are shown, every colour value reads "n/a", the
// marker and the TM-30 results are gone, and the report gets no colour data, so the LID report
// leaves its colour block out.
TEST(SpectrumTab, AFileWithoutColourShowsNoColour) {
    SpectrumWindow t;
    t.tab.load_file_spectrum_path(QString::fromStdString(write_spectrum(t.dir() / "good.sepctr").string()));
    ASSERT_TRUE(t.w->raport.colour_data);
    ASSERT_TRUE(t.w->raport.TM30_Rf);

    // The file is rewritten with a header holding a "No colour:" entry but the same wavelengths
    // and values read back from it, so only the header differs from a good spectrum.
    const fs::path noise = write_spectrum(t.dir() / "dark.sepctr");
    namespace fnd = q58::foundations;
    const fnd::DataFileContent content = fnd::load_file(noise);
    const fnd::NotationValue info(fnd::NotationList{fnd::NotationList{"Date:", "2026-04-08"},
                                                    fnd::NotationList{"Dominant wavelenght:", "n/a"},
                                                    fnd::NotationList{"No colour:", "No light: the spectrum is dark"}});
    fnd::seve_file(noise, info, content.wavelengths, content.values);
    t.tab.load_file_spectrum_path(QString::fromStdString(noise.string()));
    EXPECT_TRUE(t.refusals.isEmpty());

    const QStringList v = t.tab.table_values();
    ASSERT_EQ(v.size(), 9);
    // Rows 0 to 2 keep numbers; rows 3 to 8 read "n/a".
    for (int i = 0; i < 3; ++i) EXPECT_NE(v[i], "n/a") << i;
    for (int i = 3; i < 9; ++i) EXPECT_EQ(v[i], "n/a") << i;
    const LidReportInput& r = t.w->raport;
    EXPECT_FALSE(r.colour_data);
    EXPECT_FALSE(r.CCT || r.Duv || r.CIE_x || r.CIE_y || r.CIE_u || r.CIE_v);
    EXPECT_FALSE(r.CRI_Ra || r.CRI_R9 || r.TM30_Rf || r.TM30_Rg);
    EXPECT_EQ(t.w->Ra, 0);
    EXPECT_TRUE(t.w->tablica_Rf.empty());
    EXPECT_FALSE(t.tab.gamut_chart->target_circle && t.tab.gamut_chart->target_circle->visible());
    EXPECT_EQ(t.w->measured_values.size(), 500u) << "the spectrum itself is held";
    // Its curve alone: no reference spectrum was chosen for it.
    const auto* spd = t.tab.tm30.spd_plot;
    ASSERT_EQ(spd->fig->plottableCount(), 1);
    EXPECT_EQ(spd->fig->plottable(0)->name(), "Test");
    EXPECT_TRUE(spd->ref_values.empty());
}

// Every refused case is tried through both paths: the direct one throws SpectrumRefused after one
// refusal, the button one shows a second refusal without throwing; report, table and held values
// must match the snapshot taken after the good load.
TEST(SpectrumTab, RefusedFilesChangeNothingAndAreShown) {
    SpectrumWindow t;
    t.tab.load_file_spectrum_path(QString::fromStdString(write_spectrum(t.dir() / "good.sepctr").string()));
    const LidReportInput before = t.w->raport;
    const QStringList table = t.tab.table_values();
    const auto held = t.w->measured_values;

    struct Case {
        const char* what;
        fs::path file;
    };
    // A plain-text file with the right extension, to be refused as not a spectrum container.
    q58::test::write_text(t.dir() / "not_a_container.sepctr", "plain text");
    const Case refused[] = {
        {"5 nm steps", write_spectrum(t.dir() / "five.sepctr", 380, 780, 5)},
        {"starts at 381 nm", write_spectrum(t.dir() / "late.sepctr", 381, 849)},
        {"not a spectrum file", t.dir() / "not_a_container.sepctr"},
        {"missing", t.dir() / "missing.sepctr"},
    };
    for (const Case& c : refused) {
        t.refusals.clear();
        EXPECT_THROW(t.tab.load_file_spectrum_path(QString::fromStdString(c.file.string())), SpectrumRefused)
            << c.what;
        EXPECT_EQ(t.refusals.size(), 1) << c.what;
        // Through the button the refusal is shown the same way and nothing is thrown.
        t.chosen = QString::fromStdString(c.file.string());
        EXPECT_NO_THROW(t.tab.load_file_spectrum()) << c.what;
        EXPECT_EQ(t.refusals.size(), 2) << c.what;
        EXPECT_EQ(t.w->raport, before) << c.what;
        EXPECT_EQ(t.tab.table_values(), table) << c.what;
        EXPECT_EQ(t.w->measured_values, held) << c.what;
    }

    // Names not ending in ".sepctr" (letter case counts) are ignored without a word.
    t.refusals.clear();
    // The warm spectrum under an upper-case extension: neither path refuses it or changes the
    // report, although its content would move the CCT.
    const fs::path upper = write_spectrum(t.dir() / "upper.SEPCTR", 380, 780, 1, true);
    // ".sepct" and an empty name are ignored the same way as the upper-case extension.
    for (const QString& name : {QString::fromStdString(upper.string()), QString(".sepct"), QString()}) {
        t.chosen = name;
        t.tab.load_file_spectrum();
    }
    EXPECT_NO_THROW(t.tab.load_file_spectrum_path(QString::fromStdString(upper.string())));
    EXPECT_TRUE(t.refusals.isEmpty());
    EXPECT_EQ(t.w->raport, before);
}

TEST(SpectrumTab, ClearingZoomAndStyles) {
    SpectrumWindow t;
    // Clearing writes "n/a" into all nine rows, unlike the empty strings of a fresh tab.
    t.tab.cleat_treview_colorimetry();
    EXPECT_EQ(t.tab.table_values(), QStringList(QVector<QString>(9, QStringLiteral("n/a"))));

    q58::foundations::ui::Figure* fig = t.tab.fig_gammut;
    t.w->raport.CIE_x = 0.4476;
    t.w->raport.CIE_y = 0.4074;
    // zoom_in centres on the report's CIE point: x ± 0.07 gives 0.3776..0.5176, y ± 0.1 gives
    // 0.3074..0.5074; zoom_out restores 0..0.75 by 0..0.85.
    t.tab.zoom_in();
    EXPECT_NEAR(fig->xAxis->range().lower, 0.3776, 1e-12);
    EXPECT_NEAR(fig->xAxis->range().upper, 0.5176, 1e-12);
    EXPECT_NEAR(fig->yAxis->range().lower, 0.3074, 1e-12);
    EXPECT_NEAR(fig->yAxis->range().upper, 0.5074, 1e-12);
    t.tab.zoom_out();
    EXPECT_EQ(fig->xAxis->range(), QCPRange(0, 0.75));
    EXPECT_EQ(fig->yAxis->range(), QCPRange(0, 0.85));

    // The light style of saved pictures and back: labels at int(12·size/6) points.
    const auto& labels = t.tab.gamut_chart->gamut.planckian_locus_labels_collection;
    ASSERT_EQ(labels.size(), 6u);
    // White background and size 6: black axis pens, labels at int(12·6/6) = 12 points, y range
    // widened to 0..0.9; the default call brings back grey pens and the font(6) labels.
    t.tab.customize_plot_gamut(QStringLiteral("#ffffff"), 6);
    EXPECT_EQ(fig->xAxis->basePen().color(), QColor(Qt::black));
    EXPECT_DOUBLE_EQ(labels[0]->font().pointSizeF(), fig->font(12).pointSizeF());
    EXPECT_EQ(fig->yAxis->range(), QCPRange(0, 0.9));
    t.tab.customize_plot_gamut();
    EXPECT_EQ(fig->xAxis->basePen().color(), QColor("#B0B0B0"));
    EXPECT_DOUBLE_EQ(labels[0]->font().pointSizeF(), fig->font(6).pointSizeF());

    // The reset of a distribution without spectra: no values, no colour data, marker at the origin.
    t.tab.load_file_spectrum_path(QString::fromStdString(write_spectrum(t.dir() / "s.sepctr").string()));
    const auto held = t.w->measured_values;
    // clear_colour_data drops the colour fields, empties the table and puts the marker at x 0, but
    // keeps the measured values and Ra.
    t.tab.clear_colour_data();
    EXPECT_FALSE(t.w->raport.colour_data);
    EXPECT_FALSE(t.w->raport.CCT);
    EXPECT_FALSE(t.w->raport.TM30_Rf);
    EXPECT_EQ(t.tab.table_values(), QStringList(QVector<QString>(9, QString())));
    EXPECT_EQ(t.tab.gamut_chart->gammut_point->data()->at(0)->key, 0.0);
    EXPECT_EQ(t.w->measured_values, held);
    EXPECT_GT(t.w->Ra, 0);  // kept for the image export
}
