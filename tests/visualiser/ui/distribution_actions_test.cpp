// The window's own actions on distributions: symmetrising the loaded one, saving it, and the
// 360 LID tab's half-space loads, merge and save.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "foundations/formats/ies_file.hpp"
#include "foundations/formats/number_text.hpp"
#include "test_support.hpp"
#include "visualiser/ldt_reader.hpp"
#include "visualiser/symmetrisation.hpp"
#include "visualiser/ui/information_window.hpp"
#include "visualiser/ui/lamp_info_frame.hpp"
#include "visualiser/ui/lid360_tab.hpp"
#include "visualiser/ui/lid_loader.hpp"
#include "visualiser/ui/symmetriser.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "window_fixture.hpp"

using namespace q58::visualiser;
using namespace q58::visualiser::ui;
namespace fs = std::filesystem;
namespace fnd = q58::foundations;

namespace {

using test::fixture;

struct Window : test::FilesFolder {
    std::unique_ptr<app_raprot> w = test::make_window(*this);
    bool load(const fs::path& path) { return test::load(*w, path); }
    bool symmetrise() {
        QSignalSpy done(w->symmetriser(), &Symmetriser::finished);
        w->do_symetrize_LID();
        EXPECT_FALSE(w->button_symetrize->isEnabled());
        return done.wait(60000) && done.front().front().toBool();
    }
    bool load_half(int half_space, const fs::path& path) {
        QSignalSpy done(w->lid360_tab, &Lid360Tab::half_space_loaded);
        w->lid360_tab->load_half_space_file(half_space, QString::fromStdString(path.string()));
        return done.wait(60000) && done.front().at(1).toBool();
    }
};

std::vector<InformationWindow*> info_windows(QWidget* over) {
    auto list = over->findChildren<InformationWindow*>();
    return {list.begin(), list.end()};
}

}  // namespace

TEST(DistributionActions, SymmetrisingReplacesTheTablesAndKeepsTheHeader) {
    Window t;
    ASSERT_TRUE(t.load(fixture("visualiser/bilateral_xyz.ies")));
    const LoadedDistribution before = t.w->plane_calculation.distribution();
    const auto expected = symmetrise_lid(symmetrisation_input(before));
    ASSERT_TRUE(expected);

    ASSERT_TRUE(t.symmetrise()) << t.w->symmetriser()->last_error().toStdString();
    const auto& d = t.w->plane_calculation;
    EXPECT_EQ(d.tablica_swiatlosci_unchnge, expected->candela);
    EXPECT_EQ(d.tablica_katow_C_unchnge, before.tablica_katow_C_unchnge);
    EXPECT_EQ(d.info_wstepne, before.info_wstepne);
    EXPECT_EQ(d.lamp_info.size(), before.lamp_info.size());
    ASSERT_EQ(d.tablica_X_unchnge.size(), expected->x.size());
    EXPECT_EQ(d.tablica_X_unchnge[0][0], fnd::repr(expected->x[0][0]));
    EXPECT_EQ(d.tablica_swiatlosci.size(), 180u);
    EXPECT_EQ(t.w->selected_tab(), tab::polar);
    EXPECT_TRUE(t.w->button_symetrize->isEnabled());

    // Saved under the loaded file's header, with the symmetrised values.
    const fs::path saved = t.dir / "sym.IES";
    ASSERT_TRUE(t.w->save_ies_to(QString::fromStdString(saved.string())));
    const auto read = fnd::read_file(saved);
    EXPECT_EQ(read.candela, expected->candela);
    EXPECT_EQ(read.header_rows[1], (fnd::IesFields{"[TEST]", "bilateral", "colour"}));
}

TEST(DistributionActions, NothingLoadedNothingHappens) {
    Window t;
    t.w->do_symetrize_LID();
    EXPECT_FALSE(t.w->symmetriser()->running());
    EXPECT_FALSE(t.w->save_ies_to(QString::fromStdString((t.dir / "x").string())));
    EXPECT_FALSE(fs::exists(t.dir / "x.ies"));
    t.w->lid360_tab->do_360_lid_form_two_spaes();
    EXPECT_FALSE(t.w->lid360_tab->save_lid_360_to(QString::fromStdString((t.dir / "y").string())));
    EXPECT_TRUE(info_windows(t.w.get()).empty());
}

TEST(DistributionActions, AFailedWriteIsShownAndACapitalExtensionKept) {
    Window t;
    ASSERT_TRUE(t.load(fixture("ies/quadrant_0_90.ies")));
    EXPECT_FALSE(t.w->save_ies_to(QString::fromStdString((t.dir / "missing" / "lamp").string())));
    EXPECT_FALSE(t.w->findChildren<QMessageBox*>().isEmpty());

    // A typed name with the extension in capitals is kept as it is.
    const fs::path upper_case = t.dir / "lamp.IES";
    ASSERT_TRUE(t.w->save_ies_to(QString::fromStdString(upper_case.string())));
    EXPECT_TRUE(fs::exists(upper_case));
    EXPECT_FALSE(fs::exists(t.dir / "lamp.IES.ies"));
    EXPECT_EQ(fnd::read_file(upper_case).candela.size(), t.w->plane_calculation.tablica_swiatlosci_unchnge.size());
}

// A name ending in ".ldt" saves the distribution shown as an EULUMDAT file with the Fixture Info
// panel's luminaire data, read back here by the tests' own reader of the format: a file in feet
// lit by two lamps of 1000 lm, then the same after its tables were changed in the window.
TEST(DistributionActions, AnLdtNameSavesTheDistributionShownAsEulumdat) {
    Window t;
    ASSERT_TRUE(t.load(fixture("ies/feet_units.ies")));
    for (const double scale : {1.0, 0.5}) {
        SCOPED_TRACE(scale);
        if (scale != 1.0) {
            const auto& d = t.w->plane_calculation;
            auto rows = d.tablica_swiatlosci_unchnge;
            for (auto& row : rows)
                for (double& v : row) v *= scale;
            t.w->aktualizuj_plane_calculation(d.tablica_katow_C_unchnge, d.tablica_katow_y_unchnge, rows);
        }
        const fs::path saved = t.dir / "feet lamp.LDT";
        ASSERT_TRUE(t.w->save_ies_to(QString::fromStdString(saved.string())));
        EXPECT_FALSE(fs::exists(t.dir / "feet lamp.LDT.ies"));
        const q58::test::LdtFile f = q58::test::read_ldt(saved);
        EXPECT_EQ(f.header[9], t.w->lamp_info_frame->value_text("Name:").toStdString());
        EXPECT_EQ(f.header[11], "feet lamp.LDT");
        // 4 ft long, 2 ft wide, 0.5 ft high, in mm.
        EXPECT_EQ(std::vector<std::string>(f.header.begin() + 13, f.header.begin() + 16),
                  (std::vector<std::string>{"1219", "610", "152"}));
        EXPECT_EQ(f.lamp[0], "2");
        EXPECT_EQ(f.lamp[2], "2000.0");
        const auto& d = t.w->plane_calculation;
        ASSERT_EQ(f.c, (std::vector<double>{0, 90, 180, 270}));
        EXPECT_EQ(f.gamma, d.tablica_katow_y_unchnge);
        ASSERT_EQ(f.intensity.size(), 4u);
        for (std::size_t j = 0; j < 4; ++j)
            for (std::size_t k = 0; k < f.gamma.size(); ++k)
                EXPECT_NEAR(f.intensity[j][k] * 2000 / 1000, d.tablica_swiatlosci_unchnge[j][k], 0.001)
                    << "C" << f.c[j] << " γ" << f.gamma[k];
        // The light output ratio follows the distribution shown (its flux of the lamps' 2000 lm).
        EXPECT_NEAR(std::stod(f.header[23]), 100 * t.w->strumien / 2000, 0.06);
    }
    EXPECT_TRUE(t.w->findChildren<QMessageBox*>().isEmpty());
    // A folder that is not there: the failure is shown, nothing written.
    EXPECT_FALSE(t.w->save_ies_to(QString::fromStdString((t.dir / "missing" / "lamp.ldt").string())));
    EXPECT_FALSE(t.w->findChildren<QMessageBox*>().isEmpty());
}

TEST(DistributionActions, HalfSpacesMergeAndANewLoadForgetsTheMerge) {
    Window t;
    Lid360Tab& tab = *t.w->lid360_tab;
    const fs::path half = fixture("visualiser/half_space_0_90.ies");
    ASSERT_TRUE(t.load_half(180, half));
    EXPECT_EQ(tab.entry_file_180->text().toStdString(), half.string());
    EXPECT_EQ(tab.cheklist_C_all->currentText(), "C0.0");
    tab.do_360_lid_form_two_spaes();  // the upper half is missing
    EXPECT_TRUE(t.w->data_to_save_lid_all.empty());

    ASSERT_TRUE(t.load_half(360, half));
    tab.rotate_lid_360_left();
    EXPECT_EQ(tab.entry_krok->text(), "0.5");
    tab.scale_lid_360(tab.button_scale_lid_all);
    EXPECT_EQ(tab.button_scale_lid_all->property("fill").toString(), "grey30");
    ASSERT_FALSE(t.w->data_to_save_lid_all.empty());
    // 0..90 from below, 100..180 from the upper 80..0.
    std::vector<double> sphere;
    for (int g = 0; g <= 180; g += 10) sphere.push_back(g);
    EXPECT_EQ(t.w->lid_360_maked.katy_y_unch, sphere);
    EXPECT_TRUE(info_windows(t.w.get()).empty());
    EXPECT_FALSE(tab.chart_state(tab.fig_polar_all).placeholder);

    const fs::path merged = t.dir / "merged";
    ASSERT_TRUE(tab.save_lid_360_to(QString::fromStdString(merged.string())));
    const auto read = fnd::read_file(t.dir / "merged.ies");
    EXPECT_EQ(read.gamma_angles, sphere);

    // A new lower file: the merge, rotation and scaling of the old pair are gone.
    ASSERT_TRUE(t.load_half(180, half));
    EXPECT_TRUE(t.w->data_to_save_lid_all.empty());
    EXPECT_TRUE(t.w->lid_360_maked.empty());
    EXPECT_TRUE(tab.chart_state(tab.fig_polar_all).placeholder);
    EXPECT_FALSE(tab.chart_state(tab.fig_polar_180).placeholder);
    EXPECT_FALSE(tab.save_lid_360_to(QString::fromStdString((t.dir / "again").string())));
    EXPECT_EQ(tab.entry_krok->text(), "0.0");
    EXPECT_FALSE(t.w->czy_scle_lid_360);

    // A file that is not an IES file changes no set, yet its path is shown.
    const auto lower_before = t.w->lid_180_to_make_all.wart_I_unch;
    const fs::path text = t.dir / "notes.txt";
    q58::test::write_text(text, "no\n");
    EXPECT_FALSE(t.load_half(180, text));
    EXPECT_EQ(tab.entry_file_180->text().toStdString(), text.string());
    EXPECT_EQ(t.w->lid_180_to_make_all.wart_I_unch, lower_before);
}

// A measured file whose planes differ at γ 0 (C0 880 cd, C180 720 cd): the 360 LID tab names
// the file's largest value and where it lies, not the largest left once the curve keeps one γ 0.
TEST(DistributionActions, The360TabNamesTheLargestIntensityOfTheFile) {
    Window t;
    Lid360Tab& tab = *t.w->lid360_tab;
    ASSERT_TRUE(t.load_half(180, fixture("visualiser/half_space_0_90.ies")));
    ASSERT_EQ(tab.cheklist_C_all->currentText(), "C0.0");
    QStringList shown;
    for (int i = 0; i < tab.fig_polar_180->itemCount(); ++i)
        if (auto* text = qobject_cast<QCPItemText*>(tab.fig_polar_180->item(i))) shown << text->text();
    EXPECT_TRUE(shown.contains("Maximum I: 880.0 cd")) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains("Position: C=0.0\u00B0 y=0.0\u00B0")) << shown.join(" | ").toStdString();
}

TEST(DistributionActions, MergeRefusalsAndRotationLimitsAreShown) {
    Window t;
    Lid360Tab& tab = *t.w->lid360_tab;
    ASSERT_TRUE(t.load_half(180, fixture("visualiser/half_space_0_90.ies")));
    ASSERT_TRUE(t.load_half(360, fixture("ies/lm63_2019.ies")));
    tab.do_360_lid_form_two_spaes();
    auto windows = info_windows(t.w.get());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->label->text(),
              "It is not possible to compile LID 360 \ndue to different IESNA standards in both .ies files.");
    EXPECT_EQ(windows[0]->windowTitle(), "  Information");
    EXPECT_EQ(windows[0]->size(), QSize(400, 200));
    EXPECT_TRUE(t.w->data_to_save_lid_all.empty());

    for (int i = 0; i < 4; ++i) tab.rotate_lid_360_right();
    EXPECT_EQ(tab.entry_krok->text(), "-2.0");
    tab.rotate_lid_360_right();
    EXPECT_EQ(tab.entry_krok->text(), "-2.0");
    bool refused = false;
    for (auto* w : info_windows(t.w.get()))
        refused = refused || w->label->text() == "It is not possible to rotate less then -2°.";
    EXPECT_TRUE(refused);
}
