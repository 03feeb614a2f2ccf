// A LID measurement as an operator makes it in the program started against the virtual lab: the
// `virtual_lab` program serves the spectrometer, the goniometer controller and the DMX adapter
// with a 30° spot on the goniometer; the main window is built as the program builds it, with the
// sequencer plugged in, and reaches the three devices through the lines the lab prints. The LID
// panel is filled in with the keyboard, the goniometer window connected with its own button, the
// run started with START and its custom-zero question answered; the run then measures through
// the program's own point measurement over the spectrometer driver, and its IES files, summary
// CSV and spectrum files describe the lab's luminaire. Likewise a moving-head measurement against
// `virtual_lab --moving-head`: the GDTF file loaded through the file dialog, the adapter connected
// with its button, the run started with its button, and the IES files and CSV against the lab's
// head.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/tick.hpp"
#include "app/ui/app.hpp"
#include "app/ui/app_home.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/status_line.hpp"
#include "child_process.hpp"
#include "foundations/formats/ies_file.hpp"
#include "foundations/storage/data_file.hpp"
#include "head_lab.hpp"
#include "qt_wait.hpp"
#include "sequencer/point_measurement.hpp"
#include "sequencer/ui/lid_panel.hpp"
#include "sequencer/ui/moving_head_panel.hpp"
#include "sequencer/ui/sequencer_plugin.hpp"
#include "test_support.hpp"
#include "virtual_lab.hpp"

namespace q58::sequencer::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kLabDistance = 5.66;  // the lab's and the panel's measuring distance, m

double comma_number(std::string text) {
    for (char& ch : text)
        if (ch == ',') ch = '.';
    return std::stod(text);
}

// The lab program and the environment that points the program at it; the environment is
// cleared again at the end.
struct VirtualLabProgram {
    q58::test::ChildProcess process;
    bool ready = false;

    explicit VirtualLabProgram(const std::vector<std::string>& args)
        : process((fs::path(Q58_BIN_DIR) / "virtual_lab").string(), args) {
        for (const char* name : {"Q58_SPECTROMETER_ADDRESS=", "Q58_GONIOMETER_PORT=", "Q58_DMX_PORT="}) {
            const std::string line = process.line_starting_with(name);
            if (line.empty()) return;
            const auto eq = line.find('=');
            ::setenv(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), 1);
        }
        ready = process.line_starting_with("ready") == "ready";
    }
    ~VirtualLabProgram() {
        ::unsetenv("Q58_SPECTROMETER_ADDRESS");
        ::unsetenv("Q58_GONIOMETER_PORT");
        ::unsetenv("Q58_DMX_PORT");
        process.stop(20000);
    }
};

// The panel stands in a scroll area: the operator scrolls a widget into view before using it.
QWidget* scrolled_to(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
            scroll->ensureWidgetVisible(w);
            break;
        }
    }
    QTest::qWait(5);
    return w;
}

void click_scrolled(QWidget* w) { QTest::mouseClick(scrolled_to(w), Qt::LeftButton); }

void type_into(QLineEdit* entry, const QString& text) {
    scrolled_to(entry)->setFocus();
    QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
    QTest::qWait(5);
    QTest::keyClicks(entry, text);
    QTest::qWait(5);
    QTest::keyClick(entry, Qt::Key_Return);
    QTest::qWait(5);
}


// Answers the next file dialog as the operator does: the file's path typed into it, then Open.
void answer_file_dialog_with(const QString& path) {
    // The dialog is answered once it shows, and again for as long as it stays open: on a loaded
    // machine its folder may not be read yet when the first answer comes, and the dialog then
    // stays. The poll ends once a dialog it answered has closed (or after a generous while).
    auto* poll = new QTimer;
    auto waited = std::make_shared<int>(0);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, [poll, path, waited, answered] {
        bool open = false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            open = true;
            // The whole path typed into the file name box, as a person does: it does not depend
            // on the dialog having read its folder yet.
            if (auto* typed = dialog->findChild<QLineEdit*>("fileNameEdit"))
                typed->setText(path);
            else
                dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();  // Open
            *answered = true;
        }
        if ((*answered && !open) || ++*waited > 6000) poll->deleteLater();
    });
    poll->start(20);
}

// The program as it starts against the lab, the Custom entry `entry` chosen: the service and
// Wi-Fi edition (the lab's spectrometer listens on TCP) with the LID and moving-head add-ons,
// and the dark current removed with the device's formula, which the emulator follows exactly.
// Null (with a failure) when the entry is missing.
std::unique_ptr<app::ui::App> start_against_the_lab(app::ui::test::AppHome& home, const QString& entry) {
    home.set_add_file("1\r\n127.0.0.1\r\n1\r\n1\r\n1\r\n1\r\n");
    app::ui::AppOptions options = home.options();
    options.plugins.sequencer = sequencer_factory();
    auto app = std::make_unique<app::ui::App>(std::move(options));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return app->root()->isVisible() && app->tick() && app->tick()->started(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->spectrometr()->czy_connected(); }, 10000));

    app->open_custom_window();
    QComboBox* custom = app->mode_column()->frame7_left_custom->type_measurement_spinbox_custom;
    const int index = custom->findText(entry);
    EXPECT_GE(index, 0) << entry.toStdString();
    if (index < 0) return nullptr;
    custom->setCurrentIndex(index);
    emit custom->activated(index);
    return app;
}

// A LID run as the operator makes it on the panel of `app`, started against the lab: the 30°
// spot's data typed in, the γ step `step`, Live mode kept or unchecked, the result folder chosen,
// the goniometer window connected, START and the custom-zero question answered; waits for the
// end. Gives the run's folder and the number of samples the panel listed.
void measure_from_the_panel(app::ui::test::AppHome& home, app::ui::App& app, int step, bool live, fs::path& folder,
                            int& listed) {
    LidPanel* panel = app.root()->findChild<LidPanel*>();
    ASSERT_NE(panel, nullptr);
    Q58_ASSERT_WAIT(panel->isVisible(), 5000);

    // The luminaire's data and a small plan: one full sweep (C 0 and 180) in steps of `step`.
    type_into(panel->entry_nazwa, "Spot 30");
    const std::pair<QLineEdit*, QString> entries[] = {
        {panel->entry_szerokosc, "0,2"}, {panel->entry_dlugosc, "0.2"},     {panel->entry_wysokosc, "0.1"},
        {panel->entry_source_lm, "1000"}, {panel->entry_fixture_moc, "40"}, {panel->entry_fixture_volt, "230"},
        {panel->entry_amper_fixture, "0.2"}, {panel->entry_faktor_fixture, "0.95"}, {panel->entry_y_LID, QString::number(step)}};
    for (const auto& [entry, text] : entries) type_into(entry, text);
    ASSERT_EQ(panel->settings().step_y_LID, step);
    ASSERT_EQ(panel->settings().step_C_LID, 180);
    ASSERT_EQ(panel->settings().from_C_LID, 360);
    // Live mode is checked at the start; stop-and-measure unchecks it.
    ASSERT_TRUE(panel->live_mode_LID_checkbox->isChecked());
    if (!live) {
        // On its box: a check box takes clicks on its box and its label only.
        QTest::mouseClick(scrolled_to(panel->live_mode_LID_checkbox), Qt::LeftButton, {},
                          QPoint(8, panel->live_mode_LID_checkbox->height() / 2));
        QTest::qWait(5);
        ASSERT_FALSE(panel->live_mode_LID_checkbox->isChecked());
    }
    ASSERT_FALSE(panel->fliker_LID_checkbox->isChecked());
    // The folder the operator picks in the folder dialog; its name has blanks.
    const fs::path results = home.tmp.path() / "Q58 Spectrometer results";
    fs::create_directories(results);
    panel->choose_dir_LID_to_save(QString::fromStdString(results.string()));

    // The goniometer window, connected to the lab's controller with its own button.
    click_scrolled(panel->button_conect_goniometer);
    auto* gonio = panel->window_goniometr();
    ASSERT_NE(gonio, nullptr);
    Q58_ASSERT_WAIT(gonio->isVisible(), 5000);
    QTest::mouseClick(gonio->button_connect, Qt::LeftButton);
    Q58_ASSERT_WAIT(gonio->goniometr && gonio->goniometr->czy_connected(), 15000);
    QTest::qWait(500);

    // START: the lab's goniometer stands off its custom zero, so the run asks to set a new one.
    click_scrolled(panel->button_start_LID_measure);
    ASSERT_TRUE(app.state().czy_pomiar_bryly) << app.status_line()->text().toStdString();
    Q58_ASSERT_WAIT(panel->lid_dialog, 10000);
    QPushButton* go_on = nullptr;
    for (auto* b : panel->lid_dialog->findChildren<QPushButton*>())
        if (b->text() == "Continue") go_on = b;
    ASSERT_NE(go_on, nullptr);
    QTest::mouseClick(go_on, Qt::LeftButton);

    // The run measures in real time; the panel lists every sample as it comes.
    Q58_ASSERT_WAIT(!app.state().czy_pomiar_bryly, 600000);
    EXPECT_EQ(panel->button_start_LID_measure->text(), "START");
    const std::string status = app.status_line()->text().toStdString();
    EXPECT_NE(status.find("Measured luminous flux: "), std::string::npos) << status;
    listed = panel->tree_parameter_lid->topLevelItemCount();

    // The run's folder: Tarvek/<date>_LID/<hour>_<minute>_Spot_30.
    for (const auto& day : fs::directory_iterator(results / "Tarvek"))
        for (const auto& run : fs::directory_iterator(day.path())) folder = run.path();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.filename().string().ends_with("_Spot_30")) << folder;
}

// The sample rows of a run's summary CSV: per half-plane its samples [γ; Y; X; Z; I; x; y; CCT],
// with decimal commas.
std::vector<std::vector<std::string>> summary_samples(const fs::path& folder) {
    const std::string csv = q58::test::read_text(folder / "001.summary_LID.csv");
    std::vector<std::vector<std::string>> samples;
    bool in_block = false;
    for (const std::string& line : q58::test::crlf_lines(csv)) {
        if (line == "y [degree];Y [lx];X [-];Z [-];I [cd];x;y;CCT [K]") {
            in_block = true;
            continue;
        }
        const auto fields = q58::test::semicolon_fields(line);
        if (in_block && fields.size() == 8) {
            samples.push_back(fields);
        } else {
            in_block = false;
        }
    }
    return samples;
}

// The lab with the 30° spot, its goniometer turning four times faster than the run asks (the run
// takes a quarter of the time), and a run measured on the program's LID panel against it.
class LidRunOnTheLab : public ::testing::Test {
protected:
    void measure(int step, bool live) {
        ASSERT_TRUE(lab.ready) << lab.process.seen();
        app = start_against_the_lab(home, "LID Measurements");
        ASSERT_NE(app, nullptr);
        measure_from_the_panel(home, *app, step, live, folder, listed);
    }
    void TearDown() override { app.reset(); }

    VirtualLabProgram lab{{"--luminaire", "gauss30", "--noise", "0", "--pace", "4"}};
    app::ui::test::AppHome home;
    std::unique_ptr<app::ui::App> app;
    fs::path folder;  // the run's result folder
    int listed = 0;   // samples listed on the panel
};

TEST_F(LidRunOnTheLab, AStopAndMeasureRunFromThePanelDescribesTheLuminaire) {
    measure(15, false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GE(listed, 13);

    const virtual_lab::Luminaire luminaire = virtual_lab::luminaire_by_name("gauss30");
    const double peak = luminaire.intensity(0, 0);  // 1000 cd
    // The three IES files: C 0 and 180 of the 30° spot, in cd.
    for (const char* f : {"001.Spot_30._IESNA_1991.ies", "002.Spot_30_IESNA_2002.ies", "003.Spot_30_IXYZ_IESNA_2002.ies"}) {
        SCOPED_TRACE(f);
        const auto ies = foundations::read_file(folder / f);
        ASSERT_TRUE(ies.ok);
        ASSERT_EQ(ies.c_angles, (std::vector<double>{0, 180}));
        ASSERT_FALSE(ies.gamma_angles.empty());
        for (std::size_t p = 0; p < ies.c_angles.size(); ++p)
            for (std::size_t g = 0; g < ies.gamma_angles.size(); ++g) {
                const double gamma = ies.gamma_angles[g];
                if (gamma >= 89.5) continue;
                const double expected = luminaire.intensity(ies.c_angles[p], gamma);
                // 1 % of the value, and 0.2 % of the peak in the dark beside the beam; the
                // re-gridding bridges 15° between samples with straight lines, so the check
                // keeps to the sampled angles.
                if (std::fmod(gamma, 15.0) != 0) continue;
                EXPECT_NEAR(ies.candela[p][g], expected, 0.01 * expected + 0.002 * peak)
                    << "C " << ies.c_angles[p] << " γ " << gamma;
            }
    }
    const auto colour = foundations::read_file(folder / "003.Spot_30_IXYZ_IESNA_2002.ies");
    ASSERT_FALSE(colour.x_rows.empty());
    // A black body of 3000 K: x / y of its chromaticity (0.4369, 0.4041).
    EXPECT_NEAR(std::stod(colour.x_rows[0][0]) / std::stod(colour.y_rows[0][0]), 0.4369 / 0.4041, 0.01);

    // The summary CSV: per half-plane its samples [γ; Y; X; Z; I; x; y; CCT], decimal commas.
    const auto samples = summary_samples(folder);
    ASSERT_GE(samples.size(), 13u);
    for (const auto& s : samples) {
        const double gamma = std::fabs(comma_number(s[0]));
        if (gamma >= 89.5) continue;
        // The illuminance at the detector, lx, and the intensity, cd.
        const double e = luminaire.intensity(0, gamma) / (kLabDistance * kLabDistance);
        const double e_floor = 0.002 * peak / (kLabDistance * kLabDistance);
        EXPECT_NEAR(comma_number(s[1]), e, 0.01 * e + e_floor) << "γ " << s[0];
        EXPECT_NEAR(comma_number(s[4]), luminaire.intensity(0, gamma), 0.01 * luminaire.intensity(0, gamma) + 0.002 * peak)
            << "γ " << s[0];
        // The run keeps the exposure of the beam's centre: where the light gives less than a
        // count, a sample has no colour, in all three columns.
        if (e < 1e-4 * peak / (kLabDistance * kLabDistance)) {
            EXPECT_EQ(s[5], "n/a") << "γ " << s[0];
            EXPECT_EQ(s[6], "n/a") << "γ " << s[0];
            EXPECT_EQ(s[7], "n/a") << "γ " << s[0];
        }
        if (e < 10 * e_floor) continue;
        // From 2 % of the peak up every sample gives the black body's colour.
        EXPECT_NEAR(comma_number(s[5]), 0.4369, 0.002) << "γ " << s[0];
        EXPECT_NEAR(comma_number(s[6]), 0.4041, 0.002) << "γ " << s[0];
        EXPECT_NEAR(comma_number(s[7]), 3000, 30) << "γ " << s[0];
    }

    // One spectrum file per sample, each at the level of its own direction.
    int spectra = 0;
    for (const auto& e : fs::directory_iterator(folder / "Spectral_distributions")) {
        const std::string name = e.path().filename().string();  // "C<c>_y_<γ>.sepctr"
        const auto y_at = name.find("_y_");
        ASSERT_NE(y_at, std::string::npos) << name;
        const double gamma = std::stod(name.substr(y_at + 3, name.size() - y_at - 3 - 7));
        const auto file = foundations::load_file(e.path());
        std::vector<double> values;
        for (const auto& v : file.values.as_list()) values.push_back(v.as_number());
        ASSERT_EQ(values.size(), 500u) << name;
        ++spectra;
        if (gamma >= 89.5) continue;
        const double expected = luminaire.intensity(0, gamma) / (kLabDistance * kLabDistance);
        EXPECT_NEAR(evaluate_spectrum(values).Y, expected, 0.01 * expected + 0.002 * peak / (kLabDistance * kLabDistance))
            << name;
    }
    EXPECT_EQ(spectra, listed);
}

// The default Live mode, γ step 5: one full sweep from −90° to 90°, the arm moving at 1°/s
// through every sample's exposure of about a second, after an exposure search at the sample's
// start. Each sample's intensity is the spot's at the γ it is listed at, and the IES files hold
// the spot within 2 % wherever it gives at least a tenth of its peak: both flanks of C 180 (the
// arm rising towards the axis) and of C 0 (falling away from it).
TEST_F(LidRunOnTheLab, ALiveRunFromThePanelHoldsTheSpotsFlanks) {
    measure(5, true);
    ASSERT_FALSE(HasFatalFailure());

    const virtual_lab::Luminaire luminaire = virtual_lab::luminaire_by_name("gauss30");
    const double peak = luminaire.intensity(0, 0);  // 1000 cd
    int flank_samples = 0;
    for (const auto& s : summary_samples(folder)) {
        const double gamma = comma_number(s[0]);
        const double expected = luminaire.intensity(0, std::fabs(gamma));
        if (expected < 0.1 * peak) continue;
        EXPECT_NEAR(comma_number(s[4]), expected, 0.02 * expected) << "the sample at γ " << s[0];
        ++flank_samples;
    }
    EXPECT_GE(flank_samples, 20);

    for (const char* f : {"002.Spot_30_IESNA_2002.ies", "003.Spot_30_IXYZ_IESNA_2002.ies"}) {
        SCOPED_TRACE(f);
        const auto ies = foundations::read_file(folder / f);
        ASSERT_TRUE(ies.ok);
        ASSERT_EQ(ies.c_angles, (std::vector<double>{0, 180}));
        int checked = 0;
        for (std::size_t p = 0; p < ies.c_angles.size(); ++p)
            for (std::size_t g = 0; g < ies.gamma_angles.size(); ++g) {
                const double expected = luminaire.intensity(ies.c_angles[p], ies.gamma_angles[g]);
                if (expected < 0.1 * peak) continue;
                EXPECT_NEAR(ies.candela[p][g], expected, 0.02 * expected)
                    << "C " << ies.c_angles[p] << " γ " << ies.gamma_angles[g];
                ++checked;
            }
        EXPECT_EQ(checked, 12);  // γ 0 to 25 in both planes
    }
}

// The lab's moving head: a Gaussian beam of 20° at 1000 cd, 2.5 m from the detector, which lies
// on the beam's axis when both axes stand in the middle of their travels (the GDTF file's default
// values). Its true travels are 536° and 226°, which the operator enters.
TEST(LidProgramRun, AMovingHeadMeasurementFromThePanelAgainstTheVirtualLabDescribesItsHead) {
    VirtualLabProgram lab({"--moving-head", "--detector", "centre", "--noise", "0"});
    ASSERT_TRUE(lab.ready) << lab.process.seen();
    const virtual_lab::HeadLabOptions head;  // what the lab's head is

    app::ui::test::AppHome home;
    auto app = start_against_the_lab(home, "Moving Head LID Measurements");
    ASSERT_NE(app, nullptr);
    MovingHeadPanel* panel = app->root()->findChild<MovingHeadPanel*>();
    ASSERT_NE(panel, nullptr);
    Q58_ASSERT_WAIT(panel->isVisible(), 5000);

    // The head's GDTF file, chosen in the file dialog; its folder has blanks.
    const fs::path gdtf = home.tmp.path() / "Q58 Spectrometer fixtures" / "MH 5.gdtf";
    fs::create_directories(gdtf.parent_path());
    virtual_lab::write_head_lab_gdtf(gdtf);
    answer_file_dialog_with(QString::fromStdString(gdtf.string()));
    click_scrolled(panel->button_load);
    Q58_ASSERT_WAIT(panel->modes_spinbox->findText("Standard 6ch") >= 0, 10000);
    const int mode = panel->modes_spinbox->findText("Standard 6ch");
    panel->modes_spinbox->setCurrentIndex(mode);
    emit panel->modes_spinbox->textActivated("Standard 6ch");
    QTest::qWait(20);

    // The adapter of the lab, connected with the panel's button.
    Q58_ASSERT_WAIT(panel->button_connect_glowa->isEnabled(), 5000);
    click_scrolled(panel->button_connect_glowa);
    QTest::qWait(500);

    // The head's true travels, averaging 1, planes every 90° at γ steps of 10°.
    for (auto [box, text] : {std::pair{panel->pan_range_spinbox, "From Custom"},
                             std::pair{panel->tilt_range_spinbox, "From Custom"},
                             std::pair{panel->average_dmx_spinbox, "From Custom"}}) {
        box->setCurrentIndex(box->findText(text));
        QTest::qWait(5);
    }
    const std::pair<QLineEdit*, QString> entries[] = {{panel->entry_PAN, "536"},       {panel->entry_TILT, "226"},
                                                      {panel->entry_average_dmx, "1"}, {panel->entry_R_dmx, "2.5"},
                                                      {panel->entry_krokC_dmx, "90"},  {panel->entry_y_dmx, "10"}};
    for (const auto& [box, text] : entries) type_into(box, text);

    click_scrolled(panel->button_start_pomiar);
    ASSERT_TRUE(app->state().pomiar_dmx) << app->status_line()->text().toStdString();
    Q58_ASSERT_WAIT(!app->state().pomiar_dmx, 600000);

    fs::path folder;
    for (const auto& day : fs::directory_iterator(fs::path(app->state().sciezka_do_dokumentow_dmx) / "Tarvek" / "DMX_LID"))
        for (const auto& run : fs::directory_iterator(day.path())) folder = run.path();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.filename().string().ends_with("_MH 5")) << folder;

    auto expected_cd = [&](double gamma) {
        const double w = head.head.beam_fwhm_deg;
        return head.peak_cd * std::exp(-4 * std::log(2.0) * gamma * gamma / (w * w));
    };
    for (const char* f : {"custom_center.ies", "custom_center__IXYZ.ies"}) {
        SCOPED_TRACE(f);
        const auto ies = foundations::read_file(folder / f);
        ASSERT_TRUE(ies.ok);
        ASSERT_EQ(ies.c_angles, (std::vector<double>{0, 90, 180, 270}));
        ASSERT_EQ(ies.gamma_angles.size(), 10u);
        EXPECT_EQ(ies.gamma_angles[1], 10.0);
        for (std::size_t p = 0; p < ies.c_angles.size(); ++p)
            for (std::size_t g = 0; g < ies.gamma_angles.size(); ++g) {
                const double e = expected_cd(ies.gamma_angles[g]);
                // 2 % (the head settles), and 0.1 % of the peak where the plane's dark end is zeros.
                EXPECT_NEAR(ies.candela[p][g], e, 0.02 * e + 0.001 * head.peak_cd)
                    << "C " << ies.c_angles[p] << " γ " << ies.gamma_angles[g];
            }
    }
    // 3000 K: X / Y = 1.0812 and Z / Y = 0.3935 where the beam is bright.
    const auto colour = foundations::read_file(folder / "custom_center__IXYZ.ies");
    ASSERT_EQ(colour.x_rows.size(), 4u);
    for (std::size_t p = 0; p < 4; ++p)
        for (std::size_t g = 0; g < colour.gamma_angles.size(); ++g) {
            const double y = std::stod(colour.y_rows[p][g]);
            if (y < 0.05 * head.peak_cd) continue;
            EXPECT_NEAR(std::stod(colour.x_rows[p][g]) / y, 1.0812, 0.003) << p << " " << g;
            EXPECT_NEAR(std::stod(colour.z_rows[p][g]) / y, 0.3935, 0.003) << p << " " << g;
        }
    EXPECT_TRUE(fs::is_regular_file(folder / "custom_center.csv"));
    EXPECT_TRUE(fs::is_regular_file(folder / "Spectral_distributions" / "C0_y_0.0.sepctr"));

    app.reset();
}

}  // namespace
}  // namespace q58::sequencer::ui
