// The driver's own thread against the emulated controller on a pseudo-terminal, in real time:
// start-up, moves at a set speed, STOP ahead of the queue, homing of each axis with its
// events, the safety latch, and unplugging and replugging the bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "goniometer/goniometer_driver.hpp"
#include "goniometer_test_support.hpp"

namespace q58::goniometer {
namespace {

using namespace std::chrono_literals;
namespace emu = goniometer_emulator;

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

struct PtyRig {
    std::shared_ptr<emu::GoniometerController> controller;
    std::unique_ptr<emu::ControllerPty> pty;
    std::shared_ptr<emu::EmulatorPorts> ports = std::make_shared<emu::EmulatorPorts>();
    test::RecordingHost host;
    std::unique_ptr<new_goniometr> driver;
    std::vector<Notice> notices;

    explicit PtyRig(emu::ControllerOptions options = {}) {
        options.speed = {50.0, 50.0, 50.0};
        controller = std::make_shared<emu::GoniometerController>(options);
        pty = std::make_unique<emu::ControllerPty>(controller);
        ports->add(std::shared_ptr<emu::Bridge>(pty.get(), [](emu::Bridge*) {}));
        GoniometerOptions o;
        o.ports = ports;
        driver = std::make_unique<new_goniometr>(&host, o);
        driver->connect();
    }
    ~PtyRig() {
        driver.reset();
        pty.reset();
    }
    void collect() {
        for (auto& n : driver->take_notices()) notices.push_back(std::move(n));
    }
    bool logged(const std::string& text) {
        collect();
        return std::any_of(notices.begin(), notices.end(), [&](const Notice& n) { return n.text == text; });
    }
    bool received(const std::string& line) { return contains(controller->received(), line); }
    // Connected with the start-up queries written; forgets what the controller received.
    bool settle() {
        const bool ok = eventually(
            [&] { return driver->czy_connected() && driver->command_queue().empty() && received("runtime3"); });
        std::this_thread::sleep_for(20ms);
        controller->clear_received();
        return ok;
    }
};

TEST(EndToEnd, StartsUpAndMovesAtTheSetSpeedToItsTarget) {
    PtyRig rig;
    // The thread's first pass and the window's connect both open the port; the run hours are
    // asked either way.
    ASSERT_TRUE(eventually([&] { return rig.driver->command_queue().empty() && rig.received("runtime3"); }));
    auto first = rig.controller->received();
    std::erase_if(first, [](const std::string& c) { return !c.starts_with("runtime"); });
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 3),
              (std::vector<std::string>{"runtime1", "runtime2", "runtime3"}));
    // The events the controller sent at power-on waited in the terminal for the driver.
    EXPECT_TRUE(eventually([&] { return rig.logged("[GONIO-LOG] Potwierdzenie zakończenia setupu"); }));
    EXPECT_TRUE(rig.logged("[GONIO-LOG] Start systemu, inicjalizacja enkodera"));
    EXPECT_TRUE(eventually([&] { return rig.driver->status.time_ax_1.received(); }));
    EXPECT_DOUBLE_EQ(rig.driver->status.time_ax_1, 1234.5);

    rig.driver->set_speed_1(20);
    rig.driver->obrot_w_poziom(3.0);
    ASSERT_TRUE(eventually([&] { return rig.controller->positions().gamma == 3.0; }));
    EXPECT_DOUBLE_EQ(rig.controller->speed(emu::Axis::gamma), 20.0);
    rig.driver->get_position_1();
    rig.driver->get_position_01();
    rig.driver->get_position_enkoder();
    ASSERT_TRUE(eventually([&] { return rig.driver->status.position_1_enkoder.received(); }));
    EXPECT_DOUBLE_EQ(rig.driver->status.position_1_wzg_kran, 3.0);
    EXPECT_DOUBLE_EQ(rig.driver->status.position_1_custom, 3.0);
    EXPECT_DOUBLE_EQ(rig.driver->status.position_1_enkoder, 3.0);
}

// The window's connect only asks for the port: the driver's own thread opens it (closing the one
// before), so a connect can never close the link under the thread's reads of it.
TEST(EndToEnd, ConnectLeavesOpeningThePortToTheDriversThread) {
    auto controller = std::make_shared<emu::GoniometerController>();
    emu::ControllerPty pty(controller);
    auto ports = std::make_shared<emu::EmulatorPorts>();
    ports->add(std::shared_ptr<emu::Bridge>(&pty, [](emu::Bridge*) {}));
    std::mutex m;
    std::vector<std::thread::id> openers;
    GoniometerOptions o;
    o.ports = ports;
    o.open_link = [&](const std::string& device, const LinkSettings& settings) {
        {
            std::lock_guard lock(m);
            openers.push_back(std::this_thread::get_id());
        }
        return open_controller_port(device, settings);
    };
    auto opened = [&] {
        std::lock_guard lock(m);
        return openers.size();
    };
    test::RecordingHost host;
    new_goniometr driver(&host, o);
    // Connects while the thread reads the controller's answers, as opening the window does.
    for (int i = 0; i < 20; ++i) {
        const std::size_t before = opened();
        driver.get_position_1();
        driver.get_position_01();
        driver.connect();
        ASSERT_TRUE(eventually([&] { return opened() > before; }));
    }
    // Connected on the last port opened, the run hours its opening asked for read.
    EXPECT_TRUE(eventually([&] { return driver.czy_connected() && driver.status.time_ax_3 == 2345.75; }));
    std::lock_guard lock(m);
    EXPECT_EQ(std::count(openers.begin(), openers.end(), std::this_thread::get_id()), 0);
    EXPECT_EQ(std::set<std::thread::id>(openers.begin(), openers.end()).size(), 1u);
}

TEST(EndToEnd, StopPreemptsQueuedCommands) {
    PtyRig rig;
    ASSERT_TRUE(rig.settle());
    rig.driver->set_speed_3(1);
    rig.driver->obrot_w_pion(30);
    ASSERT_TRUE(eventually([&] { return rig.controller->positions().moving[2]; }));
    for (int i = 0; i < 30; ++i) rig.driver->get_limits_1();  // kept by the purge: a long queue
    rig.driver->przesuniecie_w_poziom(-1);
    rig.driver->stop_motor();
    ASSERT_TRUE(eventually([&] { return rig.received("N -1"); }));
    const auto got = rig.controller->received();
    const auto stop = std::find(got.begin(), got.end(), "STOP");
    ASSERT_NE(stop, got.end());
    ASSERT_NE(stop + 1, got.end());
    EXPECT_EQ(*(stop + 1), "STOP");
    EXPECT_LT(std::count(got.begin(), stop, std::string("limits1")), 30);       // STOP did not wait for the queue
    EXPECT_EQ(std::count(got.begin(), got.end(), std::string("limits1")), 30);  // nor did it empty it
    const double c = rig.controller->positions().c;
    EXPECT_LT(c, 30.0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rig.controller->positions().c, c);
}

TEST(EndToEnd, HomingOfEachAxisEndsWithItsEvents) {
    emu::ControllerOptions o;
    o.position = {10.0, -20.0, 15.0};
    PtyRig rig(o);
    ASSERT_TRUE(rig.settle());

    rig.driver->go_to_bazowanie_1();
    EXPECT_TRUE(rig.driver->status.czy_kalibracja);
    ASSERT_TRUE(eventually([&] { return !rig.driver->status.czy_kalibracja; }));
    // The flag clears as the event line is parsed; its log lines are posted right after.
    EXPECT_TRUE(eventually([&] { return rig.logged("Finished Calibration"); }));
    EXPECT_TRUE(rig.logged("[GONIO-LOG] Początek bazowania silnika M"));
    EXPECT_TRUE(rig.logged("[GONIO-LOG] Zakończenie bazowania silnika M"));
    EXPECT_EQ(rig.controller->positions().gamma, 0.0);
    EXPECT_TRUE(rig.controller->positions().limit_switch);
    rig.driver->read_krancowka();
    EXPECT_TRUE(eventually([&] { return rig.driver->status.czy_krancowka.load(); }));

    rig.driver->go_to_bazowanie_3();
    ASSERT_TRUE(eventually([&] { return !rig.driver->status.czy_kalibracja; }));
    EXPECT_TRUE(eventually([&] { return rig.logged("[GONIO-LOG] Zakończenie bazowania silnika L"); }));
    // Off its switch again by the back-off the driver sends.
    ASSERT_TRUE(eventually([&] { return rig.controller->positions().c == -4.1; }));
    const auto sent = rig.controller->received();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("L -4.1")), 1);

    // The bench sends no end event: its homing flag waits for the window's supervision.
    rig.driver->go_to_bazowanie_2();
    ASSERT_TRUE(
        eventually([&] { return rig.controller->positions().z == 0.0 && !rig.controller->positions().homing[1]; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(rig.driver->status.czy_kalibracja);
    const auto statuses = rig.host.status_list();
    EXPECT_EQ(statuses.back(), (std::pair<std::string, std::string>{"Start Z axis calibration", "white"}));
}

TEST(EndToEnd, SafetyLatchIsSetByThePressAndClearedOnlyByTheUnlock) {
    PtyRig rig;
    ASSERT_TRUE(rig.settle());
    rig.driver->set_speed_1(1);
    rig.driver->obrot_w_poziom(20.0);
    ASSERT_TRUE(eventually([&] { return rig.controller->positions().moving[0]; }));
    rig.controller->press_safety();
    ASSERT_TRUE(eventually([&] { return rig.driver->get_grzyb(); }));
    EXPECT_TRUE(eventually([&] { return rig.logged("Safety!! Lets Unlock!!!"); }));
    EXPECT_TRUE(rig.logged("[GONIO-LOG] Aktywacja przycisku bezpieczeństwa gł."));
    EXPECT_FALSE(rig.controller->positions().moving[0]);

    // Other colon-less lines, empty ones and other events leave the latch set.
    rig.controller->inject("\n\nsome text\n[log36]\n[log\n");
    ASSERT_TRUE(eventually([&] { return rig.logged("[GONIO-LOG] Komenda awaryjna STOP"); }));
    rig.driver->obrot_w_poziom(1.0);  // refused by the latched controller with its reminder
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(rig.driver->get_grzyb());

    rig.driver->odblokuj();
    ASSERT_TRUE(eventually([&] { return !rig.driver->get_grzyb(); }));
    EXPECT_TRUE(eventually([&] { return rig.logged("[GONIO-LOG] System odblokowany"); }));
}

TEST(EndToEnd, UnpluggedBridgeIsFoundAgainUnderItsNewName) {
    PtyRig rig;
    ASSERT_TRUE(rig.settle());
    rig.pty->unplug();
    // The window's poll keeps writing; the first failed write drops the link.
    ASSERT_TRUE(eventually([&] {
        rig.driver->get_position_1();
        return !rig.driver->czy_connected();
    }));
    rig.controller->clear_received();
    rig.pty->replug();
    ASSERT_TRUE(eventually([&] { return rig.driver->czy_connected(); }, 5s));
    EXPECT_EQ(rig.driver->esp32_port(), rig.pty->path());
    ASSERT_TRUE(eventually([&] { return rig.received("P3"); }));
    // A "P1" the poll queued before the loss was noticed stays queued and goes first; the
    // reopen's own "P1" then gives way to it in the purge.
    auto got = rig.controller->received();
    EXPECT_TRUE(contains(got, "P1"));
    std::erase(got, "P1");
    got.resize(std::min<std::size_t>(got.size(), 11));
    EXPECT_EQ(got, (std::vector<std::string>{"limits1", "limits2", "limits3", "runtime1", "runtime2", "runtime3", "P10",
                                             "P20", "P30", "P2", "P3"}));
}

}  // namespace
}  // namespace q58::goniometer
