// A head calibration started from the moving-head panel and stepped by the tick's block: it
// runs on the lab's simulated head and, at its end, leaves the panel unlocked.
#include "head_panel_fixture.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <filesystem>

namespace q58::sequencer::ui {
namespace {

using namespace std::chrono_literals;

TEST(HeadCalibrationPanel, AnOnlyCenterCalibrationRunsToItsEndAndUnlocksThePanel) {
    test::HeadPanelRig rig;
    ASSERT_TRUE(rig.connect());
    auto& state = rig.state;
    MovingHeadPanel& panel = rig.open();

    // Aimed at the spot's centre by hand, 0.5° off in both axes.
    rig.positioner->take_start_position();
    ASSERT_TRUE(rig.positioner->move_head_axis(HeadAxis::Pan, -181.8, 65536 / 536.0));
    ASSERT_TRUE(rig.positioner->move_head_axis(HeadAxis::Tilt, -88.8, 65536 / 226.0));
    ASSERT_TRUE(rig.sync());
    rig.advance(2s);

    QTest::mouseClick(panel.button_start_kalibracja, Qt::LeftButton);
    ASSERT_TRUE(state.kalibracja_dmx);
    EXPECT_FALSE(panel.button_start_pomiar->isEnabled());
    const auto step = [&] { panel.run_control().calibration_block(); };
    ASSERT_TRUE(rig.run_while(state.kalibracja_dmx, step, 100000));
    ASSERT_FALSE(state.kalibracja_dmx);
    EXPECT_EQ(state.zmiana_stanu, 0);
    const QString text = panel.text_box->toPlainText();
    EXPECT_TRUE(text.endsWith("\n10. END of CALIBRATION\n10. CONFIRM ESTIMATED SPOT CENTRE")) << text.right(300).toStdString();
    EXPECT_TRUE(panel.button_start_pomiar->isEnabled());
    EXPECT_TRUE(panel.entry_R_dmx->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(rig.dir / "results" / "srodek_plamy.txt"));
    // "Only Center" measures no scale and stores no record.
    EXPECT_TRUE(rig.glowa->db.get_all().empty());
    // The head stands at the spot's centre.
    const auto centre = rig.lab->spot_centre();
    EXPECT_NEAR((rig.frame_pan() - centre.pan) * 536.0 / 65536, 0, 0.25);
    EXPECT_NEAR((rig.frame_tilt() - centre.tilt) * 226.0 / 65536, 0, 0.25);
}

}  // namespace
}  // namespace q58::sequencer::ui
