// A head measurement started from the moving-head panel and stepped by the tick's block: it
// measures the lab's simulated head, shows its flux, opens its colour IES file and unlocks the
// panel at its end.
#include "head_panel_fixture.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <filesystem>

#include "sequencer/ui/head_measurement_overlay.hpp"

namespace q58::sequencer::ui {
namespace {

TEST(HeadMeasurementPanel, AMeasurementRunsToItsFilesAndUnlocksThePanel) {
    std::vector<std::string> opened;  // outlives the panel whose services record into it
    // Counts the panel's calls for automatic exposure during the run.
    int exposures = 0;
    virtual_lab::HeadLabOptions options;
    // The detector stands at pan 0 and tilt 0 in the simulated lab.
    options.detector_pan_deg = 0;
    options.detector_tilt_deg = 0;
    test::HeadPanelRig rig(options);
    ASSERT_TRUE(rig.connect());
    auto& state = rig.state;
    // The rig points the panel's document path at `dir/results`; the folder is created before the
    // run writes into it.
    std::filesystem::create_directories(rig.dir / "results");
    // Both services only record what they are asked to do, and are set before open() builds the
    // panel on them.
    rig.services.load_ies_file_path = [&](const std::string& path) { opened.push_back(path); };
    rig.services.auto_exposure = [&](int) { ++exposures; };
    MovingHeadPanel& panel = rig.open();
    ASSERT_NE(panel.measurement(), nullptr);

    // The head aimed at the spot; planes 0 and 180 at 10° steps.
    const auto centre = rig.lab->spot_centre();
    // The centre's 16-bit positions are split into coarse and fine bytes. For example, 32896 gives
    // 32896 / 256 = 128 and 32896 % 256 = 128.
    const int pan = static_cast<int>(std::lround(centre.pan)), tilt = static_cast<int>(std::lround(centre.tilt));
    rig.glowa->frame.set(rig.glowa->map.nr_pan1, pan / 256);
    rig.glowa->frame.set(rig.glowa->map.nr_pan2, pan % 256);
    rig.glowa->frame.set(rig.glowa->map.nr_tilt1, tilt / 256);
    rig.glowa->frame.set(rig.glowa->map.nr_tilt2, tilt % 256);
    ASSERT_TRUE(rig.sync());
    // A C step of 180 and a gamma step of 10 give the planes [0, 180] and gammas 0 to 90, as the
    // log below shows.
    panel.entry_krokC_dmx->setText("180");
    panel.entry_y_dmx->setText("10");
    // Both ranges are taken from the GDTF file, so no calibration record is needed for the run.
    panel.pan_range_spinbox->setCurrentText("From GDTF");
    panel.tilt_range_spinbox->setCurrentText("From GDTF");

    QTest::mouseClick(panel.button_start_pomiar, Qt::LeftButton);
    ASSERT_TRUE(state.pomiar_dmx);
    // The calibration button is disabled while the measurement runs.
    EXPECT_FALSE(panel.button_start_kalibracja->isEnabled());
    const auto step = [&] { panel.run_control().measurement_block(); };
    // At most 20000 ticks of 50 ms of virtual time, each one stepping the measurement block.
    ASSERT_TRUE(rig.run_while(state.pomiar_dmx, step, 20000));
    ASSERT_FALSE(state.pomiar_dmx);
    EXPECT_EQ(state.zmiana_stanu, 0);
    EXPECT_TRUE(panel.button_start_kalibracja->isEnabled());
    EXPECT_TRUE(panel.entry_R_dmx->isEnabled());
    // Automatic exposure is requested exactly once over the whole run.
    EXPECT_EQ(exposures, 1);
    const QString text = panel.text_box->toPlainText();
    EXPECT_TRUE(text.contains("\n11. C: [0, 180.0]\n11. Gamma: [0.0, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 90]"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("\n11. Generate and save the results to an IES file.")) << text.right(200).toStdString();
    EXPECT_TRUE(panel.frame_measure_2()->name_lm_m->text().startsWith("   Luminous flux [lm]: "));

    // Results go to results/Tarvek/DMX_LID/<day>/<time>_<fixture name>, using the day and time
    // held by the panel's measurement.
    const auto dir = rig.dir / "results/Tarvek/DMX_LID/" / panel.measurement()->folder.data_dzisiejsza /
                     (panel.measurement()->folder.godzina_pomiaru + "_MH 5");
    // Only the IXYZ IES file is opened, and only once.
    EXPECT_EQ(opened, (std::vector<std::string>{(dir / "custom_center__IXYZ.ies").string()}));
    // The other four result files exist as regular files beside it.
    for (const char* f : {"custom_center.txt", "custom_center.ies", "custom_center__I.ies", "custom_center.csv"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / f)) << f;
}

}  // namespace
}  // namespace q58::sequencer::ui
