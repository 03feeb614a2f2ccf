// The driver against the DMX adapter emulator on a pseudo-terminal, and the emulator's virtual
// moving head.
#include <gtest/gtest.h>

#include <cmath>

#include "dmx_adapter_emulator.hpp"
#include "dmx_test_support.hpp"
#include "sequencer/dmx_head_driver.hpp"
#include "test_support.hpp"

namespace q58::sequencer {
namespace {

using emulator::DmxAdapterConfig;
using emulator::DmxAdapterEmulator;
using emulator::FakeDmxPortEnumerator;

// Runs ruchoma_glowa against DmxAdapterEmulator, which plays a USB-DMX adapter on a
// pseudo-terminal and records every frame it receives. Bench registers one emulator in a
// FakeDmxPortEnumerator and builds the driver with a temporary files directory and the FT-X serial
// "FTX000042", so an FT-X emulator with that serial can be chosen. The driver tests follow the
// same order: set frame slots, connect, start continuous sending, wait for recorded frames, then
// stop and inspect them. The emulator also passes slots 1 and 2 to a VirtualMovingHead. The last
// two tests use that head directly, checking its value-to-angle mapping, its exponential settling
// and its beam intensity.
struct Bench {
    q58::test::TempDir dir;
    std::shared_ptr<DmxAdapterEmulator> adapter;
    std::shared_ptr<FakeDmxPortEnumerator> ports = std::make_shared<FakeDmxPortEnumerator>();
    std::unique_ptr<ruchoma_glowa> glowa;
    explicit Bench(DmxAdapterConfig config = {}) : adapter(std::make_shared<DmxAdapterEmulator>(config)) {
        ports->add(adapter);
        DmxDriverOptions o;
        o.files_dir = dir.path();
        o.ports = ports;
        o.ftx_serial = "FTX000042";
        glowa = std::make_unique<ruchoma_glowa>(o);
    }
};

TEST(DmxEmulator, RecordsTheDriversFramesOnTheTerminal) {
    struct Case {
        int product;
        std::size_t bytes;
    };
    // An FT232R frame is 513 bytes, a start code and 512 slots; the FT-X frame records one byte
    // more and has break_byte set.
    for (const Case c : {Case{emulator::kFt232rProduct, 513}, Case{emulator::kFtxProduct, 514}}) {
        DmxAdapterConfig config;
        config.product = c.product;
        config.serial = "FTX000042";
        Bench b(config);
        // Slots 1 and 2 form the 16-bit pan value that the emulator's head reads as 0x8010, coarse
        // byte first.
        b.glowa->frame.set(1, 0x80);
        b.glowa->frame.set(2, 0x10);
        b.glowa->frame.set(300, 42);
        ASSERT_TRUE(b.glowa->connect_glowa());
        b.glowa->start_contionus_send_frame();
        ASSERT_TRUE(b.adapter->wait_for_frames(4, 5.0));
        b.glowa->stop_and_disconnect();
        const auto frames = b.adapter->frames();
        // Every recorded frame must carry the DMX line settings, 250000 baud with 8 data bits, no
        // parity and 2 stop bits.
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto& f = frames[i];
            EXPECT_EQ(f.bytes.size(), c.bytes) << c.product << " frame " << i;
            EXPECT_EQ(f.break_byte, c.product == emulator::kFtxProduct);
            ASSERT_TRUE(f.valid()) << c.product << " frame " << i;
            EXPECT_EQ(f.slot_bytes[1], 0x80);
            EXPECT_EQ(f.slot_bytes[300], 42);
            EXPECT_EQ(f.baud, 250000);
            EXPECT_EQ(f.data_bits, 8);
            EXPECT_FALSE(f.parity);
            EXPECT_EQ(f.stop_bits, 2);
        }
        EXPECT_EQ(b.adapter->head()->pan_value(), 0x8010);
    }
}

// The frames are cleared while the adapter is unplugged, so the last frame checked is one sent
// after replugging; slot 5, set during the outage, shows that the resumed sender sends the current
// frame.
TEST(DmxEmulator, DriverReconnectsWhenTheAdapterComesBack) {
    Bench b;
    ASSERT_TRUE(b.glowa->connect_glowa());
    b.glowa->start_contionus_send_frame();
    ASSERT_TRUE(b.adapter->wait_for_frames(2, 5.0));
    b.adapter->unplug();
    ASSERT_TRUE(test::eventually([&] { return !b.glowa->czy_connected.load(); }));
    b.adapter->clear_frames();
    b.glowa->frame.set(5, 77);
    b.adapter->plug();
    ASSERT_TRUE(test::eventually([&] { return b.glowa->czy_connected.load(); }, 5.0));
    ASSERT_TRUE(b.adapter->wait_for_frames(2, 5.0));
    EXPECT_EQ(b.adapter->frames().back().slot_bytes.at(5), 77);
    EXPECT_TRUE(b.glowa->stop_sender());
}

TEST(VirtualMovingHead, TrueTravelAndFirstOrderSettle) {
    emulator::MovingHeadModel model;
    model.pan_travel_deg = 536;
    model.tilt_travel_deg = 226;
    model.settle_tau_s = 0.12;
    emulator::VirtualMovingHead head(model);
    struct Case {
        int value;
        double pan_deg;
    };
    // axis_angle centres the travel on 32768: 0 gives -536/2 = -268, and 65535 falls one step of
    // 536/65536 degrees short of +268.
    for (const Case c : {Case{32768, 0.0}, Case{65535, 536.0 / 2 - 536.0 / 65536}, Case{0, -268.0}}) {
        EXPECT_NEAR(emulator::VirtualMovingHead::axis_angle(c.value, model.pan_travel_deg), c.pan_deg, 1e-9);
    }
    head.set_axis_values(32768 + 6554, 32768, 10.0);  // about +53.6° PAN
    // 6554 steps × 536/65536 degrees per step gives about 53.6 degrees.
    const double target = emulator::VirtualMovingHead::axis_angle(32768 + 6554, 536);
    EXPECT_NEAR(head.pose_at(10.0).pan_deg, 0.0, 1e-12);
    // With first-order settling the pan after time t is target × (1 - e^(-t/tau)), so after one
    // tau of 0.12 s it is target × (1 - e^-1), and after 1.2 s it is target × (1 - e^-10).
    EXPECT_NEAR(head.pose_at(10.12).pan_deg, target * (1 - std::exp(-1.0)), 1e-9);
    EXPECT_NEAR(head.pose_at(11.2).pan_deg, target * (1 - std::exp(-10.0)), 1e-9);
    // A new target midway starts from where the head is.
    const double midway = head.pose_at(10.06).pan_deg;
    head.set_axis_values(32768, 32768, 10.06);
    EXPECT_NEAR(head.pose_at(10.06).pan_deg, midway, 1e-12);
    // The new target is 0, so one tau after the change the remaining angle is midway × e^-1.
    EXPECT_NEAR(head.pose_at(10.18).pan_deg, midway * std::exp(-1.0), 1e-9);
}

TEST(VirtualMovingHead, BeamFollowsTheHead) {
    emulator::MovingHeadModel model;
    // A settle time of 0 makes every new pose take effect at once.
    model.settle_tau_s = 0;
    model.beam_fwhm_deg = 20;
    model.beam_offset_pan_deg = 1.3;
    model.beam_offset_tilt_deg = -0.7;
    auto head = std::make_shared<emulator::VirtualMovingHead>(model);
    // At home the beam's offsets alone put it acos(cos 1.3° × cos 0.7°) off the axis, a little
    // under 1.5 degrees.
    EXPECT_NEAR(head->off_axis_deg(0), std::acos(std::cos(1.3 * M_PI / 180) * std::cos(0.7 * M_PI / 180)) * 180 / M_PI,
                1e-9);
    // Turned so that the beam's axis points at the detector: full intensity.
    const int pan = 32768 + static_cast<int>(std::lround(-1.3 * 65536 / 540.0));
    const int tilt = 32768 + static_cast<int>(std::lround(0.7 * 65536 / 228.0));
    head->set_axis_values(pan, tilt, 0);
    EXPECT_GT(head->relative_intensity(1), 0.9999);
    // 10° off the axis: half the peak (the beam's half width).
    const int pan10 = pan + static_cast<int>(std::lround(10 * 65536 / 540.0));
    head->set_axis_values(pan10, tilt, 1);
    EXPECT_NEAR(head->relative_intensity(2), 0.5, 0.01);
    double now = 2;
    // The source reads now on each call, and the expected value divides the 100 by 4, the square
    // of the 2.0 argument.
    const auto source = emulator::follow_beam(
        head, [](double) { return 100.0; }, [&] { return now; }, 2.0);
    EXPECT_NEAR(source(550), 100.0 * head->relative_intensity(2) / 4.0, 1e-9);
    head->set_axis_values(pan, tilt, 2);
    now = 3;
    // After realigning and moving the clock to 3, the source gives 100 / 4 = 25.
    EXPECT_NEAR(source(550), 25.0, 1e-3);
}

}  // namespace
}  // namespace q58::sequencer
