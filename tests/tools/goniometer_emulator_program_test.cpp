// The goniometer emulator program played by hand while the real driver talks to it through the
// emulator's stable link: a safety button, a bridge pulled out and put back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "device/serial_link.hpp"
#include "goniometer/new_goniometr.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The controller's bridge under the emulator's stable name.
class LinkedPort : public q58::device::PortEnumerator {
public:
    explicit LinkedPort(fs::path link) : link_(std::move(link)) {}
    std::vector<q58::device::PortInfo> comports() override {
        q58::device::PortInfo p;
        p.device = link_.string();
        p.vid = 0x10C4;
        p.pid = 0xEA60;
        p.serial_number = "EMU0001";
        return {p};
    }

private:
    fs::path link_;
};

class QuietHost : public q58::goniometer::GoniometerHost {
public:
    void show_status(const std::string&, const std::string&) override {}
    void notices_ready() override {}
};

// Polls as the window does until `done` holds or `limit` passes.
template <typename F>
bool polled_until(q58::goniometer::new_goniometr& d, F done, std::chrono::milliseconds limit = 8000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        d.get_position_1();
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

TEST(GoniometerEmulatorProgram, CommandsOnItsInputPlayAFailingControllerForTheDriver) {
    q58::test::TempDir tmp;
    const fs::path link = tmp / "Q58 Spectrometer goniometer";
    q58::test::ChildProcess emulator((fs::path(Q58_BIN_DIR) / "goniometer_emulator").string(),
                                     {"--link", link.string()}, /*input=*/true);
    ASSERT_FALSE(emulator.line_starting_with("pty /dev/").empty()) << emulator.seen();
    ASSERT_TRUE(fs::is_symlink(link));

    QuietHost host;
    q58::goniometer::GoniometerOptions o;
    o.ports = std::make_shared<LinkedPort>(link);
    q58::goniometer::new_goniometr driver(&host, o);
    driver.connect();
    ASSERT_TRUE(polled_until(driver, [&] { return driver.czy_connected() && driver.status.position_1_wzg_kran == 0.0; }));

    // The safety button: the driver's latch.
    ASSERT_TRUE(emulator.send("press\n"));
    ASSERT_FALSE(emulator.line_starting_with("ok press").empty()) << emulator.seen();
    EXPECT_TRUE(polled_until(driver, [&] { return driver.get_grzyb(); }));

    // The bridge pulled out: the driver loses the controller; put back under a new terminal,
    // the driver finds it again through the link.
    ASSERT_TRUE(emulator.send("unplug\n"));
    EXPECT_TRUE(polled_until(driver, [&] { return !driver.czy_connected(); }));
    const int reopened = driver.reconnects();
    ASSERT_TRUE(emulator.send("replug\n"));
    ASSERT_FALSE(emulator.line_starting_with("ok replug").empty()) << emulator.seen();
    EXPECT_TRUE(polled_until(driver, [&] { return driver.czy_connected() && driver.reconnects() > reopened; }));
    // The replugged controller starts afresh and answers again.
    driver.status.position_1_wzg_kran = 12.0;
    EXPECT_TRUE(polled_until(driver, [&] { return driver.status.position_1_wzg_kran == 0.0; }));

    ASSERT_TRUE(emulator.send("dance\n"));
    EXPECT_FALSE(emulator.line_starting_with("unknown command: dance").empty()) << emulator.seen();
    driver.stop_thread();
    EXPECT_EQ(emulator.stop(20000), 0) << emulator.seen();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

}  // namespace
