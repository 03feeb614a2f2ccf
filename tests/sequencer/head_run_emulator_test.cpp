// A moving-head measurement against the DMX adapter emulator: started, the adapter unplugged
// while the run waits and plugged in again, and stopped with no device left.
#include <gtest/gtest.h>

#include <algorithm>

#include "dmx_adapter_emulator.hpp"
#include "dmx_test_support.hpp"
#include "head_run_fixture.hpp"
#include "sequencer/dmx_head_driver.hpp"
#include "sequencer/head_positioning.hpp"
#include "sequencer/head_run_control.hpp"
#include "test_support.hpp"

namespace q58::sequencer {
namespace {

// Clearing the adapter's frames and then waiting for two new ones makes each pan check read a
// frame sent after the change, not one captured earlier.
TEST(HeadRunOnTheEmulator, AnUnpluggedAdapterHoldsTheRunAndStopNeedsNoDevice) {
    q58::test::TempDir dir;
    auto adapter = std::make_shared<emulator::DmxAdapterEmulator>();
    auto ports = std::make_shared<emulator::FakeDmxPortEnumerator>();
    ports->add(adapter);
    DmxDriverOptions o;
    o.files_dir = dir.path();
    o.ports = ports;
    ruchoma_glowa glowa(o);
    test::write_gdtf(dir / "mh.gdtf", test::gdtf_description("MH 5", test::standard_modes()));
    glowa.read_gdtf_mode(dir / "mh.gdtf");
    glowa.read_gdtf_channel();
    ASSERT_TRUE(glowa.connect_glowa());
    glowa.start_contionus_send_frame();

    test::Fields f;
    test::RecordingHost host;
    // With adapter_state set, the run control sees the driver's own connection flag, so unplugging
    // the emulator reaches it without touching host.adapter.
    host.adapter_state = [&] { return glowa.czy_connected.load(); };
    HeadPositioner pos(glowa.frame, glowa.map);
    HeadRunControl rc(f.refs(), host, pos);
    const double pan_scale = *axis_scale(540), tilt_scale = *axis_scale(228);
    int steps = 0;
    // The first step records the start position. Step n moves to 10·n, so after one step the
    // head's pan should read start + 10 · pan_scale.
    rc.measurement_step = [&] {
        if (steps++ == 0) pos.take_start_position();
        pos.move_head_to_direction(0, 10.0 * steps, pan_scale, tilt_scale);
        f.zmiana_stanu = 10.3111;  // waiting for the point measurement
    };

    rc.do_pomiar_dmx();
    ASSERT_TRUE(f.pomiar_dmx);
    rc.measurement_block();
    ASSERT_EQ(steps, 1);
    const int start = pos.start_poziom();
    adapter->clear_frames();
    ASSERT_TRUE(adapter->wait_for_frames(2, 5.0));
    EXPECT_NEAR(adapter->head()->pan_value(), start + 10 * pan_scale, 1.0);

    adapter->unplug();
    // Clearing the log here leaves it holding only what the three ticks without an adapter
    // produce.
    ASSERT_TRUE(test::eventually([&] { return !glowa.czy_connected.load(); }));
    host.log.clear();
    const auto frame_before = glowa.frame.copy();
    // While the adapter is away, no tick runs the step or changes the state or the frame. Each
    // tick cancels the point measurement, and the red adapter-lost status comes first.
    for (int tick = 0; tick < 3; ++tick) rc.measurement_block();
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(f.zmiana_stanu, 10.3111);
    EXPECT_EQ(glowa.frame.copy(), frame_before);
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), std::string("cancel point")), 3);
    EXPECT_EQ(host.log.front(), std::string("red ") + kAdapterLost);

    adapter->plug();
    // A reconnect takes longer than the disconnect, hence the explicit 5 s limit; the next block
    // then runs step 2.
    ASSERT_TRUE(test::eventually([&] { return glowa.czy_connected.load(); }, 5.0));
    rc.measurement_block();
    EXPECT_EQ(steps, 2);

    // Both devices away: STOP still ends the run and puts the start position into the frame,
    // which the adapter carries once it is back.
    adapter->unplug();
    // The spectrometer is reported absent as well, so STOP is tested with neither device present.
    host.spectrometer = false;
    ASSERT_TRUE(test::eventually([&] { return !glowa.czy_connected.load(); }));
    rc.do_pomiar_dmx();
    EXPECT_FALSE(f.pomiar_dmx);
    // The frame holds pan as a high and a low byte: a start of 300 is written as 1 and 44, since
    // 1·256 + 44 = 300.
    EXPECT_EQ(pos.start_poziom(), glowa.frame.get(glowa.map.nr_pan1) * 256 + glowa.frame.get(glowa.map.nr_pan2));
    adapter->clear_frames();
    adapter->plug();
    ASSERT_TRUE(adapter->wait_for_frames(2, 5.0));
    EXPECT_EQ(adapter->head()->pan_value(), start);
    EXPECT_TRUE(glowa.stop_sender());
}

}  // namespace
}  // namespace q58::sequencer
