// The DMX head driver: adapter choice, the wire timing of a frame, the sender thread's life,
// and GDTF reading that changes nothing when a file is refused.
#include "sequencer/dmx_head_driver.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "dmx_test_support.hpp"
#include "gdtf_fixture.hpp"
#include "test_support.hpp"

namespace q58::sequencer {
namespace {

using test::LinkEvent;
using test::ListedPorts;
using test::TimelineLink;
using test::VirtualClock;

// Tests ruchoma_glowa with every outside dependency injected. Rig gives the driver a VirtualClock,
// a ListedPorts list, and an open_port hook that records each device opened and returns a fresh
// TimelineLink on the same clock. The link logs each break, baud change, write and drain with its
// virtual time. before_open can throw to refuse an open. The tests list ports, connect or start
// the sender thread, and then read the link's events, the open count or the driver's error texts.
// They also cover reading the FT-X serial number from settings and the environment, refused GDTF
// files, and the bounds of DmxFrame.
struct Rig {
    q58::test::TempDir dir;
    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<ListedPorts> ports = std::make_shared<ListedPorts>();
    std::mutex mutex;
    std::vector<std::string> opened;  // devices the driver opened, in order
    std::shared_ptr<TimelineLink> link;
    std::function<void(const device::PortInfo&)> before_open;  // may throw
    std::unique_ptr<ruchoma_glowa> glowa;

    explicit Rig(std::string ftx_serial = "FTX000042", std::chrono::microseconds real_wait = {})
        : clock(std::make_shared<VirtualClock>(real_wait)) {
        DmxDriverOptions o;
        o.files_dir = dir.path();
        o.ftx_serial = std::move(ftx_serial);
        o.clock = clock;
        o.ports = ports;
        // open_port is also called from the sender thread, so opened and link are changed only
        // under mutex, and current_link and opens read them under the same lock; before_open runs
        // before the lock, so a throw records nothing.
        o.open_port = [this](const device::PortInfo& p, int baud) -> std::shared_ptr<device::Link> {
            if (before_open) before_open(p);
            std::lock_guard lock(mutex);
            opened.push_back(p.device);
            link = std::make_shared<TimelineLink>(clock, baud);
            return link;
        };
        glowa = std::make_unique<ruchoma_glowa>(o);
    }
    std::shared_ptr<TimelineLink> current_link() {
        std::lock_guard lock(mutex);
        return link;
    }
    int opens() {
        std::lock_guard lock(mutex);
        return static_cast<int>(opened.size());
    }
};

// Ports are chosen in list order. Vendor 0x0403 with product 0x6001 is used as an FT232R; product
// 0x6015 is used as an FT-X only when its serial equals the configured one. Any other vendor or
// product is never opened.
TEST(DmxHeadDriver, OpensTheFirstAdapterItMayUse) {
    using test::port;
    struct Case {
        const char* what;
        std::vector<device::PortInfo> ports;
        std::string opened;  // empty: none
        AdapterKind kind;
    };
    const Case cases[] = {
        {"two FT232R", {port("/dev/a", 0x0403, 0x6001), port("/dev/b", 0x0403, 0x6001)}, "/dev/a", AdapterKind::Ft232r},
        {"FT-X of another serial",
         {port("/dev/x", 0x0403, 0x6015, "FTX999999"), port("/dev/b", 0x0403, 0x6001)},
         "/dev/b",
         AdapterKind::Ft232r},
        {"configured FT-X", {port("/dev/x", 0x0403, 0x6015, "FTX000042")}, "/dev/x", AdapterKind::FtX},
        {"other devices", {port("/dev/s", 0x1B85, 0x0001), port("/dev/c", 0x0403, 0x6010)}, "", AdapterKind::Ft232r},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.ports->set(c.ports);
        EXPECT_EQ(rig.glowa->connect_glowa(), !c.opened.empty()) << c.what;
        EXPECT_EQ(rig.glowa->czy_connected.load(), !c.opened.empty()) << c.what;
        // When no port qualifies, open_port must not be called at all.
        if (c.opened.empty()) {
            EXPECT_EQ(rig.opens(), 0) << c.what;
            continue;
        }
        EXPECT_EQ(rig.opened, std::vector<std::string>{c.opened}) << c.what;
        EXPECT_EQ(rig.glowa->adapter_kind(), c.kind) << c.what;
    }
    // Without a configured serial number no FT-X adapter is used.
    Rig unconfigured("");
    unconfigured.ports->set({port("/dev/x", 0x0403, 0x6015, "")});
    EXPECT_FALSE(unconfigured.glowa->connect_glowa());
}

TEST(DmxHeadDriver, TheFtXSerialNumberIsAnInstallationSetting) {
    using test::port;
    q58::test::TempDir tree;
    const auto file = tree / std::string(foundations::kInstallationSettingsFile);
    q58::test::write_text(file, R"({"data_file_key": "", "dmx_ftx_serial": "FTX000042"})");
    ::unsetenv("Q58_DMX_FTX_SERIAL");
    const std::string serial = configured_ftx_serial(foundations::read_installation_settings(file));
    EXPECT_EQ(serial, "FTX000042");
    struct Case {
        const char* what;
        std::string port_serial;
        bool connects;
    } cases[] = {{"the installation's adapter", "FTX000042", true}, {"another FT-X adapter", "FTX000043", false}};
    for (const Case& c : cases) {
        // The serial read from the file is given to the driver, so only the port with that exact
        // serial connects.
        Rig rig(serial);
        rig.ports->set({port("/dev/x", 0x0403, 0x6015, c.port_serial)});
        EXPECT_EQ(rig.glowa->connect_glowa(), c.connects) << c.what;
        if (c.connects) {
            EXPECT_EQ(rig.glowa->adapter_kind(), AdapterKind::FtX) << c.what;
        }
    }

    // The environment names another adapter for a test or an emulator; the shipped tree names none.
    ::setenv("Q58_DMX_FTX_SERIAL", "Q58DMXEMU", 1);
    EXPECT_EQ(configured_ftx_serial(foundations::read_installation_settings(file)), "Q58DMXEMU");
    ::unsetenv("Q58_DMX_FTX_SERIAL");
    EXPECT_EQ(configured_ftx_serial(foundations::read_installation_settings(
                  std::filesystem::path(Q58_SOURCE_DIR) / "files" / foundations::kInstallationSettingsFile)),
              "");
}

// A serial number of another length than nine characters is a typing error in the settings or
// the environment: it is refused with a warning, and no FT-X adapter is used, not even one
// whose serial number it matches.
TEST(DmxHeadDriver, AnFtXSerialNumberOfAnotherLengthIsRefused) {
    using test::port;
    q58::test::TempDir tree;
    const auto file = tree / std::string(foundations::kInstallationSettingsFile);
    struct Case {
        const char* what;
        std::string setting;
        const char* environment;  // nullptr: not set
        std::string refused;      // the number the warning names
    } cases[] = {{"eight characters", "FTX00004", nullptr, "FTX00004"},
                 {"ten characters", "FTX0000420", nullptr, "FTX0000420"},
                 {"a blank too many", "FTX000042 ", nullptr, "FTX000042 "},
                 {"the environment's", "FTX000042", "Q58DMX", "Q58DMX"}};
    // The last case shows that a refused environment value does not fall back to the valid setting
    // in the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        q58::test::write_text(file, R"({"data_file_key": "", "dmx_ftx_serial": ")" + c.setting + "\"}");
        if (c.environment)
            ::setenv("Q58_DMX_FTX_SERIAL", c.environment, 1);
        else
            ::unsetenv("Q58_DMX_FTX_SERIAL");
        // The default spdlog logger is swapped for one writing into log only around the read, and
        // restored before any assertion, so a failure never leaves the capture installed.
        std::ostringstream log;
        auto saved = spdlog::default_logger();
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
        const std::string serial = configured_ftx_serial(foundations::read_installation_settings(file));
        spdlog::set_default_logger(saved);
        ::unsetenv("Q58_DMX_FTX_SERIAL");
        EXPECT_EQ(serial, "");
        EXPECT_NE(log.str().find("warn"), std::string::npos) << log.str();
        EXPECT_NE(log.str().find("The FT-X USB-DMX adapter's serial number \"" + c.refused +
                                 "\""),
                  std::string::npos)
            << log.str();
        EXPECT_NE(log.str().find("is not 9 characters long: no FT-X adapter is used"), std::string::npos) << log.str();
        Rig rig(serial);
        // A port whose serial equals the refused text is still not opened.
        rig.ports->set({port("/dev/x", 0x0403, 0x6015, c.refused)});
        EXPECT_FALSE(rig.glowa->connect_glowa());
    }
}

// Times in ms from the first event of a frame; data of writes by size.
std::vector<std::pair<double, std::string>> shape(const std::vector<LinkEvent>& events) {
    std::vector<std::pair<double, std::string>> out;
    for (const auto& e : events) {
        std::string what = e.op;
        if (e.op == "write") what += " " + std::to_string(e.data.size());
        if (e.op == "baud") what += " " + e.data;
        // front() is read only inside the loop, so an empty event list gives an empty result.
        out.emplace_back(e.t_ms - events.front().t_ms, what);
    }
    return out;
}

TEST(DmxHeadDriver, FrameTimingOnTheLine) {
    struct Case {
        int pid;
        std::vector<std::pair<double, std::string>> expected;
    };
    // Each byte takes 11 bits (start, 8 data, 2 stop), so 513 bytes at 250 bits per ms take 513 ×
    // 11 / 250 = 22.572 ms.
    const double frame_ms = 513 * 11 / 250.0;  // 22.572 ms at 250000 baud
    const double ftx_break_ms = 11 / 57.6;     // one byte at 57600 baud
    // FT232R: break on, off 1 ms later, the frame 0.02 ms after that, then a drain; the next break
    // comes 50 ms after the frame has drained. FT-X: switch to 57600 baud and write one zero byte
    // as the break (0.191 ms), return to 250000 baud, and write the frame 0.02 ms later.
    const Case cases[] = {
        {0x6001,
         {{0, "break on"}, {1, "break off"}, {1.02, "write 513"}, {1.02, "drain"}, {1.02 + frame_ms + 50, "break on"}}},
        {0x6015,
         {{0, "baud 57600"},
          {0, "write 1"},
          {0, "drain"},
          {ftx_break_ms, "baud 250000"},
          {ftx_break_ms + 0.02, "write 513"},
          {ftx_break_ms + 0.02, "drain"},
          {ftx_break_ms + 0.02 + frame_ms + 50, "baud 57600"}}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.ports->set({test::port("/dev/dmx", 0x0403, c.pid, "FTX000042")});
        ASSERT_TRUE(rig.glowa->connect_glowa());
        rig.glowa->frame.set(1, 7);
        rig.glowa->frame.set(512, 9);
        // Two frames are sent, so the first event of the second frame shows the 50 ms gap.
        ASSERT_TRUE(rig.glowa->send_frame());
        ASSERT_TRUE(rig.glowa->send_frame());
        const auto events = rig.current_link()->events();
        const auto got = shape(events);
        ASSERT_GE(got.size(), c.expected.size()) << c.pid;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(got[i].second, c.expected[i].second) << c.pid << " event " << i;
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-6) << c.pid << " event " << i;
        }
        for (const auto& e : events) {
            // A frame write is start code 0 then slots 1 to 512 at their own indices; any other
            // write is the FT-X break's single zero byte.
            if (e.op == "write" && e.data.size() == 513) {
                EXPECT_EQ(e.data[0], '\0');
                EXPECT_EQ(e.data[1], '\x07');
                EXPECT_EQ(e.data[512], '\x09');
            } else if (e.op == "write") {
                EXPECT_EQ(e.data, std::string(1, '\0'));
            }
        }
    }
}

TEST(DmxHeadDriver, SenderRetriesAnAdapterThatCannotBeOpenedAndReportsIt) {
    Rig rig("FTX000042", std::chrono::microseconds(200));
    rig.ports->set({test::port("/dev/dmx", 0x0403, 0x6001)});
    // fetch_sub returns the value before the decrement, so the attempts that see 2 and 1 throw,
    // the third sees 0 and opens, and the counter ends at -1.
    std::atomic<int> refusals{2};
    rig.before_open = [&](const device::PortInfo&) {
        if (refusals.fetch_sub(1) > 0) throw device::LinkError("Permission denied");
    };
    EXPECT_FALSE(rig.glowa->connect_glowa());
    EXPECT_EQ(rig.glowa->connect_error_count(), 1);
    EXPECT_EQ(rig.glowa->last_connect_error(), "Cannot open USB-DMX converter /dev/dmx: Permission denied");
    EXPECT_EQ(rig.glowa->attempt_error(), rig.glowa->last_connect_error());
    rig.glowa->start_contionus_send_frame();
    ASSERT_TRUE(test::eventually([&] { return rig.glowa->czy_connected.load(); }));
    // The sender's retry met the same failure: counted (and logged) once; the opening clears it.
    EXPECT_EQ(rig.glowa->connect_error_count(), 1);
    // opened is recorded only after before_open returns, so the two refused attempts do not count.
    EXPECT_EQ(rig.opens(), 1);
    EXPECT_EQ(refusals.load(), -1);  // three attempts
    EXPECT_EQ(rig.glowa->last_connect_error(), "");
    EXPECT_EQ(rig.glowa->attempt_error(), "");
    ASSERT_TRUE(test::eventually([&] { return rig.current_link() && rig.current_link()->writes() >= 3; }));
    EXPECT_TRUE(rig.glowa->stop_sender());
}

TEST(DmxHeadDriver, SenderReconnectsAfterAWriteFailure) {
    Rig rig("FTX000042", std::chrono::microseconds(200));
    rig.ports->set({test::port("/dev/dmx", 0x0403, 0x6001)});
    ASSERT_TRUE(rig.glowa->connect_glowa());
    rig.glowa->start_contionus_send_frame();
    ASSERT_TRUE(test::eventually([&] { return rig.current_link()->writes() >= 2; }));
    // Once writes fail, the sender opens the adapter again, and current_link is then the new link,
    // whose write count starts from zero.
    rig.current_link()->fail_writes = true;
    ASSERT_TRUE(test::eventually([&] { return rig.opens() >= 2; }));
    ASSERT_TRUE(test::eventually([&] { return rig.current_link()->writes() >= 2; }));
    EXPECT_TRUE(rig.glowa->czy_connected.load());
    EXPECT_TRUE(rig.glowa->stop_sender());
}

TEST(DmxHeadDriver, OneSenderWhichEndsOnRequestEvenWithoutAnAdapter) {
    {
        // No adapter: the sender waits and retries; a stop still ends it.
        Rig rig("FTX000042", std::chrono::microseconds(200));
        rig.glowa->start_contionus_send_frame();
        EXPECT_TRUE(rig.glowa->sender_running());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(rig.glowa->stop_sender());
        EXPECT_FALSE(rig.glowa->sender_running());
        // Stopping the sender also leaves capture false.
        EXPECT_FALSE(rig.glowa->capture.load());
    }
    {
        // Connect pressed twice: still one sender; once it is stopped, nothing more is sent.
        Rig rig("FTX000042", std::chrono::microseconds(200));
        rig.ports->set({test::port("/dev/dmx", 0x0403, 0x6001)});
        ASSERT_TRUE(rig.glowa->connect_glowa());
        rig.glowa->start_contionus_send_frame();
        rig.glowa->start_contionus_send_frame();
        ASSERT_TRUE(test::eventually([&] { return rig.current_link()->writes() >= 3; }));
        EXPECT_TRUE(rig.glowa->stop_sender());
        // The write count is taken after stop_sender returns, and 30 ms later it must be
        // unchanged, so no frame is sent after the stop.
        const int writes = rig.current_link()->writes();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(rig.current_link()->writes(), writes);
        // disconnect clears the connected flag and closes the link.
        rig.glowa->disconnect();
        EXPECT_FALSE(rig.glowa->czy_connected.load());
        EXPECT_FALSE(rig.current_link()->is_open());
    }
}

TEST(DmxHeadDriver, BaudRateChangesOnlyWhileDisconnected) {
    Rig rig;
    // The rate is accepted while disconnected; once connected, set_speed refuses 9600 and the
    // earlier 115200 stays.
    EXPECT_TRUE(rig.glowa->set_speed(115200));
    rig.ports->set({test::port("/dev/dmx", 0x0403, 0x6001)});
    ASSERT_TRUE(rig.glowa->connect_glowa());
    EXPECT_FALSE(rig.glowa->set_speed(9600));
    EXPECT_EQ(rig.glowa->speed(), 115200);
}

TEST(DmxHeadDriver, RefusedGdtfFileChangesNothing) {
    Rig rig;
    test::write_gdtf(rig.dir / "good.gdtf", test::gdtf_description("MH 5", test::standard_modes()));
    rig.glowa->read_gdtf_mode(rig.dir / "good.gdtf");
    rig.glowa->map.dmx_start = 10;
    rig.glowa->read_gdtf_channel();
    // Slot 20 is set by hand so the frame differs from anything the map build writes.
    rig.glowa->frame.set(20, 99);
    const DmxFrameBytes before = rig.glowa->frame.copy();
    q58::test::write_text(rig.dir / "bad.gdtf", "not a zip");
    EXPECT_THROW(rig.glowa->read_gdtf_mode(rig.dir / "bad.gdtf"), GdtfError);
    EXPECT_EQ(rig.glowa->frame.copy(), before);
    EXPECT_EQ(rig.glowa->sciezka, rig.dir / "good.gdtf");
    EXPECT_EQ(rig.glowa->map.csv_modes.size(), 2u);
    EXPECT_EQ(rig.glowa->map.nr_pan1, 10);
    // A good file resets the frame at once; the earlier mode's channels and travels go with it.
    rig.glowa->read_gdtf_mode(rig.dir / "good.gdtf");
    EXPECT_EQ(rig.glowa->frame.copy(), DmxFrameBytes{});
    EXPECT_TRUE(rig.glowa->map.csv_kanaly.empty());
    EXPECT_EQ(rig.glowa->map.zakres_Pan, -1);
}

TEST(DmxFrame, RefusesTheStartCodeAndValuesOutsideAByte) {
    DmxFrame f;
    // Slot 0 is the start code and 513 is past the last slot, and values must fit in 0..255; each
    // refused set leaves the frame all zero.
    for (const auto& [slot, value] : std::vector<std::pair<int, int>>{{0, 1}, {513, 1}, {-1, 1}, {1, 256}, {1, -1}}) {
        EXPECT_FALSE(f.set(slot, value)) << slot << " " << value;
    }
    EXPECT_EQ(f.copy(), DmxFrameBytes{});
    EXPECT_TRUE(f.set(512, 255));
    EXPECT_TRUE(f.set(1, 0));
    EXPECT_EQ(f.get(512), 255);
    DmxFrameBytes b{};
    b.fill(5);
    f.assign(b);
    // assign copies a buffer whose bytes are all 5, yet slot 0 still reads 0, so the start code
    // stays zero.
    EXPECT_EQ(f.get(0), 0);
    EXPECT_EQ(f.get(1), 5);
}

}  // namespace
}  // namespace q58::sequencer
