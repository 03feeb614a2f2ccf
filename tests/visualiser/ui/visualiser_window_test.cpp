/*
 * Runs the LID visualiser window under Qt and checks it through its public members: start-up from
 * a private copy of the installation files, tab selection and the delayed chart refit, the
 * on-screen keypads, closing, the fixture panel and thumbnail, loading IES files, the divergence
 * and spectrum tabs, the host factory and the delayed report-converter warm-up. Each test builds
 * its window with make_window on a fresh FilesFolder, so settings and pictures written by one test
 * cannot reach another. Loads go through the load helper, which waits on the loader's finished
 * signal and returns its success flag. Report services are swapped in with set_report_services
 * before make_window and reset to {} right after, so only that one window gets the counting
 * implementations.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <tuple>
#include <vector>

#include "foundations/ui/window_pixels.hpp"
#include "qt_wait.hpp"
#include "test_support.hpp"
#include "window_fixture.hpp"
#include "visualiser/report_settings.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "visualiser/ui/cartesian_tab.hpp"
#include "visualiser/ui/divergence_tab.hpp"
#include "visualiser/ui/lamp_info_frame.hpp"
#include "visualiser/ui/lid3d_tab.hpp"
#include "visualiser/ui/lid_loader.hpp"
#include "visualiser/ui/polar_tab.hpp"
#include "visualiser/ui/spectrum_tab.hpp"
#include "visualiser/ui/spot_tab.hpp"
#include "visualiser/ui/visualiser_plugin.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

using namespace q58::visualiser;
using namespace q58::visualiser::ui;
using namespace q58::visualiser::ui::test;
namespace fs = std::filesystem;

namespace {

// Counts the saves the window asks of its settings page.
struct CountingSettingsPage : SettingsPage {
    // The page widget is created with master as its Qt parent, so the window's widget tree owns
    // it; saves is a reference, so the count lives in the test and outlasts the page.
    explicit CountingSettingsPage(QWidget* master, int& saves) : page(new QWidget(master)), saves(saves) {}
    QWidget* widget() override { return page; }
    // Each save-and-close request from the window adds one; nothing is written to disk.
    void _save_settings_close() override { ++saves; }
    QWidget* page;
    int& saves;
};

// Counts how often the window asks its report builder to get the PDF converter ready.
struct WarmUpCountingBuilder : LidReportBuilder {
    // warm_ups refers to a counter in the test, so calls stay visible after the builder is handed
    // to the window.
    explicit WarmUpCountingBuilder(int& warm_ups) : warm_ups(warm_ups) {}
    void warm_up() override { ++warm_ups; }
    // Making a report and opening the PDF do nothing here; only warm_up is counted.
    void make_report(const LidReportInput&, const LidReportData&, const fs::path&, std::function<void(const std::string&)>,
                     std::function<void(const ReportOutcome&)>) override {}
    void open_pdf_raport(std::function<void(const std::string&)>) override {}
    int& warm_ups;
};

// Counts the paint events of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    // Returning false passes every event, paints included, on to the watched widget, so counting
    // does not change what is drawn.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

// Removing the settings file makes the window start from defaults, and the first checks run before
// the half-second show delay ends, while the window is still hidden.
TEST(VisualiserWindow, BuildsWithItsDefaultsAndShowsItselfHalfASecondLater) {
    FilesFolder folder;
    fs::remove(folder.settings());
    auto w = make_window(folder);
    EXPECT_EQ(w->windowTitle(), "LID Visualiser and Report Generator");
    EXPECT_EQ(w->minimumSize(), QSize(1150, 650));
    // The order of this list fixes the indices used below: index 2 is the Polar tab, whose caption
    // is padded with newlines and spaces.
    EXPECT_EQ(w->tabview_frames,
              (QStringList{tab::fixture_info, tab::table, tab::polar, tab::cartesian, tab::spot, tab::divergence,
                           tab::lid_3d, tab::spectrum, tab::lid_360, tab::settings}));
    EXPECT_EQ(w->selected_tab(), tab::fixture_info);
    EXPECT_EQ(w->tabview_all->tabText(2), "\n  Polar  \n");
    EXPECT_FALSE(w->isVisible());
    // A missing settings file is replaced by the defaults before anything reads it.
    EXPECT_EQ(load_report_settings(folder.settings()).state, SettingsFileState::read);
    // The measurement-information box is expected to be filled from the report's text at start.
    EXPECT_EQ(w->text_pox_info_pomiar->toPlainText().toStdString(), w->raport.informacja_o_pomiarze);

    // Gathers the mail entry and the spot and divergence entries in one list, so the same defaults
    // can be checked before and after the window is shown.
    auto entries = [&] {
        return QStringList{w->entry_mail->text(),
                           w->spot_tab->entry_W_plane->text(),
                           w->spot_tab->entry_H_plane->text(),
                           w->spot_tab->entry_Z_plane->text(),
                           w->divergence_tab->entry_max_diameter->text(),
                           w->divergence_tab->entry_max_distance_diver->text()};
    };
    const QStringList expected{"", "4", "3", "5", "20", "10"};
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(w->polar_tab->cheklist_C_polar->currentText(), "Select C plane");
    EXPECT_EQ(w->cartesian_tab->radio_var_kart->checkedId(), 1);
    // 600 ms is past the half-second show delay; the second wait checks that nothing run after
    // showing rewrites the entries.
    QTest::qWait(600);
    EXPECT_TRUE(w->isVisible());
    QTest::qWait(600);
    EXPECT_EQ(entries(), expected);
}

TEST(VisualiserWindow, DamagedSettingsAreKeptAsideAndMissingPicturesRestored) {
    FilesFolder folder;
    // A settings file cut off inside its JSON cannot be parsed.
    q58::test::write_text(folder.settings(), "{\"lab_name\": ");
    // The gamut picture is deleted from the private copy, so the window must bring it back from
    // the installation files.
    const fs::path white = folder.files / "libs" / "pliki_ies_raport" / "img" / "gamut_white.png";
    fs::remove(white);
    ::setenv("Q58_INSTALL_FILES", installation_files().c_str(), 1);
    // Q58_INSTALL_FILES is set only around make_window, so later tests see no installation path
    // from here.
    auto w = make_window(folder);
    ::unsetenv("Q58_INSTALL_FILES");
    EXPECT_TRUE(fs::exists(white));
    // The unreadable file is expected beside the settings with ".damaged" appended, byte for byte,
    // while the settings file itself now holds the defaults.
    EXPECT_EQ(q58::test::read_text(fs::path(folder.settings()).concat(".damaged")), "{\"lab_name\": ");
    EXPECT_EQ(load_report_settings(folder.settings()).settings, default_report_settings());
}

TEST(VisualiserWindow, OnlyChartTabsAreRefittedAfterTheirSelection) {
    FilesFolder folder;
    auto w = make_window(folder);
    w->show();
    // Only the Polar, Cartesian and 3D tabs expect one refit per selection; every other tab, the
    // table and spectrum included, expects none.
    struct Case {
        QString tab;
        int refits;
    } cases[] = {{tab::table, 0},  {tab::polar, 1},    {tab::spot, 0},    {tab::cartesian, 1}, {tab::divergence, 0},
                 {tab::lid_3d, 1}, {tab::spectrum, 0}, {tab::lid_360, 0}, {tab::settings, 0},  {tab::fixture_info, 0}};
    for (const auto& c : cases) {
        const int before = w->refit_count();
        // The timer measures real time since select_tab, because qWait(10) can return late on a
        // busy machine.
        QElapsedTimer since_selection;
        since_selection.start();
        w->select_tab(c.tab);
        QTest::qWait(10);
        // A loaded machine may oversleep the short wait; only then is an early refit allowed.
        if (since_selection.elapsed() < 20) {
            EXPECT_EQ(w->refit_count(), before) << c.tab.toStdString() << ": not before 25 ms";
        }
        // Up to 2 s is allowed for the delayed refit to run and clear refit_pending before the
        // count is compared.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->refit_pending(); }, 2000)) << c.tab.toStdString();
        EXPECT_EQ(w->refit_count() - before, c.refits) << c.tab.toStdString();
    }
    // Tabs changed faster than the refit's delay refit once, the tab that ends up shown.
    const int before = w->refit_count();
    w->select_tab(tab::polar);
    w->select_tab(tab::cartesian);
    w->select_tab(tab::table);
    w->select_tab(tab::lid_3d);
    // The count is read only once refit_pending clears, so a refit still queued cannot be missed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->refit_pending(); }, 2000));
    EXPECT_EQ(w->refit_count() - before, 1);
}

TEST(VisualiserWindow, KeypadServesTheEntryLastClicked) {
    FilesFolder folder;
    auto w = make_window(folder);
    w->show();
    QTest::qWait(1100);  // past the start, which hides the keypad
    SpotTab& spot = *w->spot_tab;
    // Clicking a numeric entry opens the numeric keypad; clicking another entry moves the open
    // keypad to it.
    QTest::mouseClick(spot.entry_H_plane, Qt::LeftButton);
    EXPECT_TRUE(w->keyboard->isVisible());
    QTest::mouseClick(spot.entry_Z_plane, Qt::LeftButton);
    EXPECT_EQ(w->keyboard->entry, spot.entry_Z_plane);
    // Text set directly goes past the keypad; on close the keypad writes its own value back as a
    // decimal, so Z reads 5.0 rather than 77, and H, no longer served, keeps its 3.
    spot.entry_Z_plane->setText("77");
    w->keyboard->close();
    EXPECT_FALSE(w->keyboard->isVisible());
    EXPECT_EQ(spot.entry_Z_plane->text(), "5.0");
    EXPECT_EQ(spot.entry_H_plane->text(), "3");

    // An entry whose text is no number is left alone.
    spot.entry_W_plane->setText("abc");
    // A click on an entry holding non-numeric text neither opens the keypad nor moves it: it still
    // serves Z.
    QTest::mouseClick(spot.entry_W_plane, Qt::LeftButton);
    EXPECT_FALSE(w->keyboard->isVisible());
    EXPECT_EQ(w->keyboard->entry, spot.entry_Z_plane);

    // The mail entry takes free text, so it opens the text keypad instead.
    QTest::mouseClick(w->entry_mail, Qt::LeftButton);
    EXPECT_TRUE(w->keyboard_text->isVisible());
}

TEST(VisualiserWindow, ClosingSavesTheSettingsAndOnlyHides) {
    // The settings-page factory hands out a page that counts saves; the report-builder factory,
    // the second element, is left empty.
    int saves = 0;
    set_report_services(
        {[&saves](QWidget* master, const fs::path&) { return std::make_unique<CountingSettingsPage>(master, saves); },
         {}});
    FilesFolder folder;
    auto w = make_window(folder);
    // Resetting right after construction keeps the counting page away from windows built by later
    // tests.
    set_report_services({});
    ASSERT_NE(w->setting_tab, nullptr);
    w->show();
    w->select_tab(tab::spot);
    w->entry_mail->setText("lab@example.com");
    // close() only hides, so the same object is shown again with its tab and entry text intact.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(saves, 1);
    w->show();
    w->close();
    EXPECT_EQ(saves, 2);  // written at every close, changed or not
    w->show();
    EXPECT_EQ(w->selected_tab(), tab::spot);
    EXPECT_EQ(w->entry_mail->text(), "lab@example.com");
}

TEST(VisualiserWindow, FixturePanelShowsWhatItIsGiven) {
    // The panel is built without a parent, to test its field handling alone.
    LampInfoFrame panel(nullptr);
    // Sixteen labelled fields; index 2 is the flux field used below.
    ASSERT_EQ(panel.fields.size(), 16u);
    EXPECT_EQ(panel.fields[2], "Luminous Flux [lm]:");
    // Entries apply in order, so the second "Name:" wins; keys that are no panel field, like
    // "Power", change nothing. An integer shows without decimals, a double with one decimal even
    // at zero, and nullopt as empty text.
    panel.update_data({{"Name:", std::string("Lamp")},
                       {"Power", 12.0},  // the reader's label is no field of the panel
                       {"Unit", std::int64_t{0}},
                       {"Candela factor", 0.0},
                       {"Luminous Flux [lm]:", 1250.0},
                       {"Shape:", std::nullopt},
                       {"Name:", std::string("Second")}});
    EXPECT_EQ(panel.value_text("Name:"), "Second");
    EXPECT_EQ(panel.value_text("Power [W]:"), "");
    EXPECT_EQ(panel.value_text("Unit"), "0");
    EXPECT_EQ(panel.value_text("Candela factor"), "0.0");
    EXPECT_EQ(panel.value_text("Luminous Flux [lm]:"), "1250.0");
    EXPECT_EQ(panel.value_text("Shape:"), "");
    // An empty update clears every field, not only those set before.
    panel.update_data({});
    for (const QString& f : panel.fields) EXPECT_EQ(panel.value_text(f), "") << f.toStdString();
}

TEST(VisualiserWindow, FixtureThumbnailKeepsThePictureAspect) {
    FilesFolder folder;
    auto w = make_window(folder);
    // The report's picture path is kept to check that a failed load leaves it unchanged.
    const std::string before = w->raport.luminaire_picture;
    const auto bad = folder.dir / "not_a_picture.png";
    // A file named like a picture but holding text cannot be decoded, so load_image_file returns
    // false.
    q58::test::write_text(bad, "text");
    EXPECT_FALSE(w->load_image_file(QString::fromStdString(bad.string())));
    EXPECT_EQ(w->raport.luminaire_picture, before);

    // The thumbnail is 100 pixels wide and keeps the aspect: 400×300 gives 300×100/400 = 75 high,
    // 300×400 gives 133, and 10000×10 would give 0.1 yet is expected to keep 1 pixel.
    struct Case {
        int width, height;
        QSize thumbnail;
    } cases[] = {{400, 300, {100, 75}}, {300, 400, {100, 133}}, {10000, 10, {100, 1}}};
    for (const auto& c : cases) {
        QImage picture(c.width, c.height, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const auto path = folder.dir / "photo.png";
        // Every case overwrites the same photo.png, so the stored path stays the same while the
        // pixmap size changes.
        ASSERT_TRUE(picture.save(QString::fromStdString(path.string())));
        ASSERT_TRUE(w->load_image_file(QString::fromStdString(path.string())));
        EXPECT_EQ(w->open_image_label->pixmap().size(), c.thumbnail) << c.width << "x" << c.height;
        EXPECT_EQ(w->raport.luminaire_picture, path.string());
    }
}

TEST(VisualiserWindow, LoadingAFileFillsTheWindow) {
    FilesFolder folder;
    auto w = make_window(folder);
    w->show();
    // Each case gives an IES fixture, the name expected in the panel (empty for the 1986 file),
    // the number of entries in the polar C-plane chooser, and whether the report is flagged as
    // carrying colour data.
    struct Case {
        const char* file;
        const char* name;
        int choices;
        bool colour;
    } cases[] = {
        {"ies/wrapped_2002_tilt_include.ies", "Linear pendant 1200", 3, false},
        {"visualiser/lm63_1986.ies", "", 2, false},
        {"ies/lm63_2019.ies", "Wall washer", 5, false},
        {"ies/quadrant_0_90.ies", "Street lantern", 4, false},
        {"visualiser/bilateral_xyz.ies", "Linear bilateral", 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Starting from the table tab shows that a successful load switches to the Polar tab.
        w->select_tab(tab::table);
        // On failure the loader's last error is printed with the assertion.
        ASSERT_TRUE(load(*w, fixture(c.file))) << w->loader()->last_error().toStdString();
        EXPECT_TRUE(w->loader()->failed_views().isEmpty());
        EXPECT_EQ(w->lamp_info_frame->value_text("Name:"), c.name);
        EXPECT_EQ(w->polar_tab->cheklist_C_polar->count(), c.choices);
        // After every load the Cartesian chooser is expected at index 1.
        EXPECT_EQ(w->cartesian_tab->cheklist_C_kart->currentIndex(), 1);
        EXPECT_EQ(w->selected_tab(), tab::polar);
        // The save folder follows the folder of the file just loaded.
        EXPECT_EQ(w->path_to_save, fixture(c.file).parent_path().string());
        EXPECT_GT(w->strumien, 0.0);
        EXPECT_EQ(w->raport.lumen_uotput, w->strumien);
        EXPECT_EQ(w->raport.czy_ies_color, c.colour);
        // The regridded table is expected to hold 180 entries for every fixture, whatever the
        // file's own grid.
        EXPECT_EQ(w->plane_calculation.tablica_swiatlosci.size(), 180u);
        EXPECT_EQ(w->divergence_tab->fig_44->width_in(), 10.0);  // the cone replaced the empty chart
    }
}

// The luminaire's lengths under the panel's "[m]" labels are metres whatever the file's unit
// (a file in feet showed its feet as metres), with the file's feet beside them; the photometric
// type and the unit are words (they showed "1.0"). The CSV export gives each length with the
// file's unit.
TEST(VisualiserWindow, LengthsInFeetAreShownAsMetresAndCodesAsWords) {
    FilesFolder folder;
    auto w = make_window(folder);
    w->show();
    // Each case gives the panel texts for X, Y and Z, the unit word, and the unit and X value the
    // CSV should write; 2.0 ft shows as 0.6096 m because 2 × 0.3048 = 0.6096.
    const struct Case {
        const char* file;
        const char* x;
        const char* y;
        const char* z;
        const char* unit;
        const char* csv_unit;
        const char* csv_x;
    } cases[] = {
        {"ies/feet_units.ies", "0.6096 (2.0 ft)", "1.2192 (4.0 ft)", "0.1524 (0.5 ft)", "feet", "ft", "2.0"},
        {"ies/factors.ies", "0.6096 (2.0 ft)", "1.2192 (4.0 ft)", "0.0", "feet", "ft", "2.0"},
        {"visualiser/up_down_30.ies", "0.2", "0.2", "0.1", "metres", "m", "0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(load(*w, fixture(c.file))) << w->loader()->last_error().toStdString();
        const LampInfoFrame& panel = *w->lamp_info_frame;
        EXPECT_EQ(panel.value_text("X dimension [m]:"), c.x);
        EXPECT_EQ(panel.value_text("Y dimension [m]:"), c.y);
        EXPECT_EQ(panel.value_text("Z dimension [m]:"), c.z);
        EXPECT_EQ(panel.value_text("Type of measurement"), "type C");
        EXPECT_EQ(panel.value_text("Unit"), c.unit);

        // The export goes to the test's temporary folder and is read back as text with CRLF line
        // ends.
        const std::filesystem::path csv = folder.dir / "export.csv";
        ASSERT_TRUE(w->export_csv_to(QString::fromStdString(csv.string())));
        const std::string text = q58::test::read_text(csv);
        // X is matched as a whole row: label, value in the file's unit, then the unit, separated
        // by semicolons.
        EXPECT_NE(text.find(std::string("\r\nX dimension:;") + c.csv_x + ";" + c.csv_unit + "\r\n"), std::string::npos)
            << text.substr(0, 200);
        for (const char* row : {"\r\nY dimension:;", "\r\nZ dimension:;"}) {
            const auto at = text.find(row);
            ASSERT_NE(at, std::string::npos) << row;
            // at + 2 skips the CRLF before the row; the row runs to the next CRLF, and the text
            // after its last semicolon is the unit.
            const std::string line = text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
            EXPECT_EQ(line.substr(line.rfind(';') + 1), c.csv_unit) << line;
        }
    }
}

// A load shows the window in the state it had: a maximised window stays maximised (it fell back
// to a small window at every load), a minimised one comes back.
TEST(VisualiserWindow, ALoadKeepsTheWindowsState) {
    FilesFolder folder;
    auto w = make_window(folder);
    // Both states are tried on one window; after each load it must be visible and not minimised,
    // and maximised only if it was before.
    for (const Qt::WindowState before : {Qt::WindowMaximized, Qt::WindowMinimized}) {
        SCOPED_TRACE(before);
        w->setWindowState(before);
        w->show();
        // Processing events lets the state change and show take effect before the load starts.
        QCoreApplication::processEvents();
        ASSERT_TRUE(load(*w, fixture("ies/quadrant_0_90.ies")));
        EXPECT_EQ(w->isMaximized(), before == Qt::WindowMaximized);
        EXPECT_FALSE(w->isMinimized());
        EXPECT_TRUE(w->isVisible());
    }
}

TEST(VisualiserWindow, AFailedLoadChangesNothing) {
    FilesFolder folder;
    auto w = make_window(folder);
    // A good load first gives the failing loads a state to keep.
    ASSERT_TRUE(load(*w, fixture("ies/quadrant_0_90.ies")));
    const auto distribution = w->plane_calculation.tablica_swiatlosci_unchnge;
    const double flux = w->strumien;
    const std::string path = w->path_to_save;

    // A truncated file and one with non-numeric data must each fail, leave the panel, the
    // unchanged distribution, the flux and the save folder as they were, and leave a message box
    // as the window's child.
    for (const char* bad : {"ies/broken_truncated.ies", "ies/broken_nonnumeric.ies"}) {
        EXPECT_FALSE(load(*w, fixture(bad))) << bad;
        EXPECT_FALSE(w->loader()->last_error().isEmpty());
        EXPECT_EQ(w->lamp_info_frame->value_text("Name:"), "Street lantern");
        EXPECT_EQ(w->plane_calculation.tablica_swiatlosci_unchnge, distribution);
        EXPECT_EQ(w->strumien, flux);
        EXPECT_EQ(w->path_to_save, path);
        EXPECT_FALSE(w->findChildren<QMessageBox*>().isEmpty());
    }

    // The γ range of this file ends below 90°: read, but not to be re-gridded.
    const auto short_gamma = folder.dir / "short.ies";
    q58::test::write_text(short_gamma,
                          "IESNA:LM-63-2002\n[LUMINAIRE] Short\nTILT=NONE\n1 1 1 2 1 1 2 0 0 0\n1 1 1\n0 80\n0\n1 1\n");
    EXPECT_FALSE(load(*w, short_gamma));
    EXPECT_EQ(w->lamp_info_frame->value_text("Name:"), "Street lantern");

    // Not an IES name: nothing at all happens.
    w->load_ies(QString::fromStdString((folder.dir / "notes.txt").string()));
    EXPECT_FALSE(w->loader()->running());
}

TEST(VisualiserWindow, ASecondLoadWaitsForTheFirst) {
    FilesFolder folder;
    auto w = make_window(folder);
    // The spy exists before the first call, so every finished signal is counted.
    QSignalSpy done(w->loader(), &LidLoader::finished);
    w->load_ies(QString::fromStdString(fixture("ies/quadrant_0_90.ies").string()));
    // This request arrives while the first load is still running.
    w->load_ies(QString::fromStdString(fixture("ies/lm63_2019.ies").string()));
    ASSERT_TRUE(done.wait(120000));
    // The extra 200 ms gives a second load, had one started, time to report; only one finished
    // signal and the first file's name are expected.
    QTest::qWait(200);
    EXPECT_EQ(done.size(), 1);
    EXPECT_EQ(w->lamp_info_frame->value_text("Name:"), "Street lantern");
}

TEST(VisualiserWindow, SpectrumFolderBesideTheFile) {
    FilesFolder folder;
    auto w = make_window(folder);
    const auto file = folder.dir / "lamp.ies";
    // The fixture is copied into the temporary folder so a Spectral_distributions folder can be
    // made and removed beside it.
    fs::copy_file(fixture("visualiser/bilateral_xyz.ies"), file);

    // A folder without spectra keeps the colour values shown.
    fs::create_directory(folder.dir / "Spectral_distributions");
    // A preset CCT shows that an empty spectra folder keeps colour values and draws no target
    // circle on the gamut chart.
    w->raport.CCT = 3000;
    ASSERT_TRUE(load(*w, file));
    EXPECT_EQ(w->raport.CCT, 3000);
    EXPECT_EQ(w->spectrum_tab->gamut_chart->target_circle, nullptr);

    // Without the folder the colour data are cleared and the marker goes to the origin.
    fs::remove(folder.dir / "Spectral_distributions");
    // A preset TM30 Rf shows that without the folder colour values are cleared to zero; the gamut
    // point goes to key 0 and the parameter tree still lists nine rows.
    w->raport.TM30_Rf = 90;
    ASSERT_TRUE(load(*w, file));
    EXPECT_FALSE(w->raport.CCT);
    EXPECT_FALSE(w->raport.TM30_Rf);
    ASSERT_NE(w->spectrum_tab->gamut_chart->gammut_point, nullptr);
    EXPECT_EQ(w->spectrum_tab->gamut_chart->gammut_point->data()->at(0)->key, 0.0);
    EXPECT_EQ(w->spectrum_tab->tree_parameter_kol->topLevelItemCount(), 9);
}

TEST(VisualiserWindow, DivergenceSettingsTakeOnlyPositiveNumbers) {
    FilesFolder folder;
    auto w = make_window(folder);
    DivergenceTab& tab = *w->divergence_tab;

    // Nothing loaded: the value is stored and shown, the chart and the keypad stay.
    q58::foundations::ui::Figure* empty = tab.fig_44;
    tab.entry_max_diameter->setText("12");
    tab.change_max_diameter();
    EXPECT_EQ(w->max_diameter, 12.0);
    EXPECT_EQ(tab.fig_44, empty);
    EXPECT_EQ(tab.entry_max_diameter->text(), "12");

    ASSERT_TRUE(load(*w, fixture("ies/quadrant_0_90.ies")));
    // A comma decimal, zero, a negative, letters and empty text are each refused: the entry is
    // reset to 10 and the stored distance stays 10.
    for (const char* refused : {"1,5", "0", "-3", "abc", ""}) {
        tab.entry_max_distance_diver->setText(refused);
        tab.change_max_distance_diver();
        EXPECT_EQ(tab.entry_max_distance_diver->text(), "10") << refused;
        EXPECT_EQ(w->max_distance_diver, 10.0);
    }
    // The keypad writes back only into the entry it serves.
    w->keyboard->entry = w->spot_tab->entry_W_plane;
    q58::foundations::ui::Figure* before = tab.fig_44;
    tab.entry_max_distance_diver->setText("2.5");
    tab.change_max_distance_diver();
    EXPECT_EQ(w->max_distance_diver, 2.5);
    // After a load, an accepted distance replaces the figure object.
    EXPECT_NE(tab.fig_44, before);
    EXPECT_EQ(w->spot_tab->entry_W_plane->text(), "4");

    // When the keypad does serve this entry, it records the accepted text as its last value.
    w->keyboard->entry = tab.entry_max_diameter;
    tab.entry_max_diameter->setText("30");
    tab.change_max_diameter();
    EXPECT_EQ(w->keyboard->last_value, "30");
    EXPECT_EQ(tab.entry_max_diameter->text(), "30");
}

TEST(VisualiserWindow, ConeFigureTexts) {
    // cone_data is called without a window, and its output is drawn by plot_cone_image_gui with a
    // y range of 20.
    const ConeData cone = cone_data(30.0, 10.0, 2500.0);
    auto texts = [](q58::foundations::ui::Figure& fig) {
        QStringList out;
        for (int i = 0; i < fig.itemCount(); ++i)
            if (auto* t = qobject_cast<QCPItemText*>(fig.item(i))) out << t->text();
        return out;
    };
    auto fig = plot_cone_image_gui(cone.distances, cone.diameters, cone.labels, 20, cone.caption_angle);
    const QStringList shown = texts(*fig);
    EXPECT_TRUE(shown.contains("Field Angle: 30.0 \u00B0"));
    // 5.36 m matches 2 × 10 × tan 15° ≈ 5.359.
    EXPECT_TRUE(shown.contains("5.36 m"));
    EXPECT_TRUE(shown.contains("100.0lx"));
    EXPECT_FALSE(shown.contains("0.0lx"));  // the label at distance 0 is never drawn
    // The fourth argument sets the top of the y axis.
    EXPECT_EQ(fig->yAxis->range().upper, 20.0);

    // Without a caption angle the figure shows "n/a" and drops the diameter labels.
    auto open = plot_cone_image_gui(cone.distances, cone.diameters, cone.labels, 20, std::nullopt);
    EXPECT_TRUE(texts(*open).contains("Field Angle: n/a"));
    EXPECT_FALSE(texts(*open).contains("5.36 m"));
}

// Files whose light reaches beyond γ 90 (an up-down pendant with 600 cd at the pole, an
// uplight that is dark below γ 90) have no downward cone: the tab says "n/a" and why, where it
// read "Field Angle: 360.0 °" over spot diameters of "0.00 m" at every distance. A downward
// file beside them keeps its angle.
TEST(VisualiserWindow, DivergenceOfLightBeyondTheHorizontalIsNotAvailable) {
    FilesFolder folder;
    auto w = make_window(folder);
    DivergenceTab& tab = *w->divergence_tab;
    // Reads the texts of the current fig_44 afresh after each load, since an accepted change or a
    // load can replace that figure.
    const auto texts = [&] {
        QStringList out;
        for (int i = 0; i < tab.fig_44->itemCount(); ++i)
            if (auto* t = qobject_cast<QCPItemText*>(tab.fig_44->item(i))) out << t->text();
        return out;
    };
    // Three files with light beyond γ 90 expect no field angle and a reason line; the file
    // lighting only the lower half expects 160.0°.
    struct Case {
        const char* file;
        const char* caption;
        bool upward;
    } cases[] = {{"visualiser/up_down.ies", "Field Angle: n/a", true},
                 {"visualiser/upward_only.ies", "Field Angle: n/a", true},
                 // A 30° spot with an uplight of 20 %: its beam angle is there, its field angle is not.
                 {"visualiser/spot_uplight.ies", "Field Angle: n/a", true},
                 {"visualiser/half_space_0_90.ies", "Field Angle: 160.0 \u00B0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(load(*w, fixture(c.file))) << w->loader()->last_error().toStdString();
        const QStringList shown = texts();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.caption))) << shown.join(" | ").toStdString();
        // The reason line is picked by its opening words; value(0) yields empty text when there is
        // none.
        const QString reason = shown.filter(QStringLiteral("(the light reaches")).value(0);
        if (c.upward) {
            EXPECT_EQ(tab.field_angle.mean, std::nullopt);
            EXPECT_EQ(reason.simplified(),
                      QStringLiteral("(a plane or its opposite half-plane stays above 10 % of the largest intensity "
                                     "beyond γ 90° (the light reaches upward): no field angle)"));
            // No text may be a bare number followed by " m", so no spot diameters are drawn when
            // the angle is missing.
            EXPECT_TRUE(shown.filter(QStringLiteral(" m")).filter(QRegularExpression("^[0-9.]+ m$")).isEmpty())
                << shown.join(" | ").toStdString();
        } else {
            EXPECT_TRUE(reason.isEmpty());
        }
    }
}

TEST(VisualiserWindow, TheMainWindowOpensItThroughItsFactory) {
    // XDG_DATA_HOME is pointed at this temporary folder so the factory's data, the settings file
    // included, land there.
    q58::test::TempDir data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    ::setenv("Q58_INSTALL_FILES", installation_files().c_str(), 1);
    QWidget main_window;
    // The factory returns a callable; calling it with the data folder and the host widget builds
    // the window, parented to the host.
    auto window = lid_visualiser_factory()(data.path(), &main_window);
    ASSERT_NE(window->root(), nullptr);
    EXPECT_EQ(window->root()->windowTitle(), "LID Visualiser and Report Generator");
    EXPECT_EQ(window->root()->parentWidget(), &main_window);
    // The root is cast to app_raprot to reach its settings path, loader and panel.
    auto* w = static_cast<app_raprot*>(window->root());
    EXPECT_TRUE(fs::exists(w->settings_path()));
    // The files folder is expected under a parent folder with this fixed name.
    EXPECT_EQ(w->files_dir.parent_path().filename(), "Q58_VEV_Idazereriz");
    QSignalSpy done(w->loader(), &LidLoader::finished);
    window->load_ies(fixture("ies/lm63_2019.ies").string());
    ASSERT_TRUE(done.wait(120000));
    EXPECT_EQ(w->lamp_info_frame->value_text("Name:"), "Wall washer");
    // Saving the settings through the factory's window interface is also run.
    window->save_report_settings();
}

TEST(VisualiserWindow, TheOfficeProgramStartsAfterTheFirstLoadNotWithTheWindow) {
    int warm_ups = 0;
    // Only the report-builder factory is replaced; the settings-page factory is left empty.
    set_report_services({{}, [&warm_ups](const fs::path&, const fs::path&) {
                             return std::make_unique<WarmUpCountingBuilder>(warm_ups);
                         }});
    FilesFolder folder;
    auto w = make_window(folder);
    set_report_services({});
    w->show();
    // Waiting for exposure shows that showing the window alone does not start the warm-up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(warm_ups, 0);
    // A failed load leaves nothing to report on.
    EXPECT_FALSE(load(*w, fixture("ies/broken_truncated.ies")));
    EXPECT_EQ(warm_ups, 0);
    // A while after a load, once its views are drawn; once per window.
    ASSERT_TRUE(load(*w, fixture("ies/lm63_2019.ies")));
    // Right after a successful load the count is still 0: the warm-up follows after
    // kConverterWarmUpDelayMs, and up to four times that is allowed for it.
    EXPECT_EQ(warm_ups, 0);
    Q58_ASSERT_WAIT_EQ(warm_ups, 1, 4 * app_raprot::kConverterWarmUpDelayMs);
    ASSERT_TRUE(load(*w, fixture("ies/quadrant_0_90.ies")));
    // The spy serves only as a timed wait: no load runs, so it times out after twice the delay, by
    // when a second warm-up would have shown.
    QSignalSpy later(w->loader(), &LidLoader::finished);
    EXPECT_FALSE(later.wait(2 * app_raprot::kConverterWarmUpDelayMs));
    EXPECT_EQ(warm_ups, 1);
}

// Views in tabs not shown are drawn when their tab is shown: after a load, each chart tab shows
// the file loaded last, never a picture kept from the file before.
TEST(VisualiserWindow, EveryChartTabShowsTheFileLoadedLast) {
    FilesFolder folder;
    auto w = make_window(folder);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // Each entry pairs a chart tab with a getter that reads its figure at call time, since a load
    // may replace the figure object.
    const struct {
        QString tab;
        std::function<q58::foundations::ui::Figure*()> figure;
    } views[] = {
        {tab::polar, [&] { return w->polar_tab->fig_polar; }},
        {tab::cartesian, [&] { return w->cartesian_tab->fig_kart; }},
        {tab::spot, [&] { return w->spot_tab->fig_2; }},
        {tab::divergence, [&] { return w->divergence_tab->fig_44; }},
        {tab::lid_3d, [&] { return w->lid3d_tab->fig_3; }},
    };
    // The tab selected, its view as the screen shows it after its first paint (before the re-fit
    // that follows a selection draws it again), and the same view drawn afresh at once: a view
    // that first showed a picture kept from before differs from it. The re-fit then ends, drawn,
    // while the tab is still shown.
    const auto shown_and_fresh = [&](const QString& tab, q58::foundations::ui::Figure* fig) {
        // The paint counter and the refit connection use locals, so both are removed before
        // returning.
        PaintCounter painted;
        fig->installEventFilter(&painted);
        bool refitted = false;
        // A refit redraws the figure, so the paint count restarts at each one and the end waits
        // for a paint after it.
        const auto refit = QObject::connect(w.get(), &app_raprot::figure_refitted, [&] {
            refitted = true;
            painted.paints = 0;
        });
        // The tab the load selected is painted again.
        if (w->selected_tab() == tab)
            fig->update();
        else
            w->select_tab(tab);
        // settled needs a first paint within 10 s and a visible figure; a timeout is reported
        // through the returned flag instead of failing here.
        bool settled = QTest::qWaitFor([&] { return painted.paints > 0; }, 10000) && fig->isVisible();
        // The figure's rectangle is mapped into window coordinates so the same area is cut from
        // the window image before and after the replot.
        const QRect where(fig->mapTo(w.get(), QPoint(0, 0)), fig->size());
        const QImage shown = q58::foundations::ui::window_as_shown(*w).copy(where);
        // rpImmediateRefresh replots and repaints at once, so the second grab is the view drawn
        // from the current data.
        fig->replot(QCustomPlot::rpImmediateRefresh);
        const QImage fresh = q58::foundations::ui::window_as_shown(*w).copy(where);
        // settled also needs the refit to finish and, if one ran, a paint after it.
        settled = settled && QTest::qWaitFor([&] { return !w->refit_pending(); }, 10000) &&
                  (!refitted || QTest::qWaitFor([&] { return painted.paints > 0; }, 10000));
        QObject::disconnect(refit);
        fig->removeEventFilter(&painted);
        return std::tuple{settled, shown, fresh};
    };

    // The first pass keeps each tab's shown image for the second pass to compare against.
    ASSERT_TRUE(load(*w, fixture("ies/lm63_2019.ies")));
    std::vector<QImage> first;
    for (const auto& v : views) {
        SCOPED_TRACE(v.tab.toStdString());
        const auto [settled, shown, fresh] = shown_and_fresh(v.tab, v.figure());
        ASSERT_TRUE(settled);
        // The first paint of each tab must already equal a fresh replot.
        EXPECT_TRUE(shown == fresh);
        first.push_back(shown);
    }
    // Loaded from a tab without a chart: every chart tab is hidden during the load but the Polar
    // one, which the load selects at its end.
    w->select_tab(tab::table);
    ASSERT_TRUE(load(*w, fixture("visualiser/bilateral_xyz.ies")));
    for (std::size_t i = 0; i < std::size(views); ++i) {
        SCOPED_TRACE(views[i].tab.toStdString());
        const auto [settled, shown, fresh] = shown_and_fresh(views[i].tab, views[i].figure());
        ASSERT_TRUE(settled);
        // Same size but a different image shows each view was redrawn for the new file; equality
        // with the fresh replot shows no picture kept from before was shown.
        EXPECT_EQ(shown.size(), first[i].size());
        EXPECT_TRUE(shown != first[i]) << "the view still shows the file before";
        EXPECT_TRUE(shown == fresh) << "the view does not show the file loaded last";
    }
}
