// The simulated head of the virtual lab, seen through the real driver: its true travel differs
// from the GDTF file's, its beam is off its mechanical axis, and it settles with τ = 0.12 s.
#include <gtest/gtest.h>

#include <cmath>

#include "head_lab_fixture.hpp"

namespace q58::sequencer {
namespace {

using namespace std::chrono_literals;

TEST(HeadLab, TheDriverAimsTheSimulatedHeadAndTheDetectorSeesItsBeam) {
    test::HeadLabRig rig;
    EXPECT_EQ(rig.glowa->map.head_name, "MH 5");
    EXPECT_DOUBLE_EQ(rig.glowa->map.zakres_Pan, 540.0);
    EXPECT_DOUBLE_EQ(rig.glowa->map.zakres_Tilt, 228.0);
    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(rig.lab->head().pan_value(), 32768);

    // The detector lies at PAN -180°, TILT -90°: at the mechanical zero it sees nothing.
    rig.advance(2s);
    EXPECT_LT(rig.lab->illuminance(), 1e-6);
    const double peak = 1000.0 / (2.5 * 2.5);

    // Facing the detector mechanically, the beam misses it by its offset (1.3° and 0.7°).
    rig.positioner->take_start_position();
    ASSERT_TRUE(rig.positioner->move_head_axis(HeadAxis::Pan, -180, *axis_scale(536)));
    ASSERT_TRUE(rig.positioner->move_head_axis(HeadAxis::Tilt, -90, *axis_scale(226)));
    ASSERT_TRUE(rig.sync());
    rig.advance(3s);
    const double off = std::acos(std::cos(1.3 * M_PI / 180) * std::cos(0.7 * M_PI / 180)) * 180 / M_PI;
    EXPECT_NEAR(rig.lab->illuminance(), peak * std::exp(-4 * std::log(2.0) * off * off / 400), peak * 1e-3);

    // Aimed at the spot centre on the true travel: the peak, after the settle.
    const auto centre = rig.lab->spot_centre();
    ASSERT_TRUE(rig.positioner->move_head_axis(HeadAxis::Pan, -181.3, *axis_scale(536)));
    ASSERT_TRUE(rig.positioner->move_head_axis(HeadAxis::Tilt, -89.3, *axis_scale(226)));
    EXPECT_NEAR(rig.frame_pan(), centre.pan, 0.5);
    EXPECT_NEAR(rig.frame_tilt(), centre.tilt, 0.5);
    ASSERT_TRUE(rig.sync());
    const double at_move = rig.lab->illuminance();
    rig.advance(120ms);  // one time constant: 1/e of the way left
    const auto pose = rig.lab->head().pose_at(test::seconds_of(rig.clock->now()));
    EXPECT_NEAR(pose.pan_deg, -180 - 1.3 * (1 - std::exp(-1.0)), 1e-2);
    EXPECT_NEAR(pose.tilt_deg, -90 + 0.7 * (1 - std::exp(-1.0)), 1e-2);
    rig.advance(2s);
    EXPECT_NEAR(rig.lab->illuminance(), peak, peak * 1e-4);
    EXPECT_LT(at_move, peak);

    // 10° off on the true travel is half the peak; the file's travel puts the beam elsewhere.
    ASSERT_TRUE(rig.positioner->move_head_axis(HeadAxis::Pan, -181.3 + 10, *axis_scale(536)));
    ASSERT_TRUE(rig.sync());
    rig.advance(3s);
    EXPECT_NEAR(rig.lab->illuminance(), peak / 2, peak * 0.01);
}

}  // namespace
}  // namespace q58::sequencer
