// Discovery, connecting, the first-connect set-up and the keep-alive, with the emulator
// in-process and scripted links; the clock is moved by hand.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "device_test_support.hpp"

namespace q58::device::test {
namespace {

TEST(Discovery, OnlyTheSpectrometersIdsWithA30CharacterSerial) {
    EXPECT_TRUE(is_spectrometer_entry(spectrometer_port("/dev/a")));
    EXPECT_FALSE(is_spectrometer_entry(spectrometer_port("/dev/a", std::string(29, 'S'))));
    EXPECT_FALSE(is_spectrometer_entry(spectrometer_port("/dev/a", std::string(31, 'S'))));
    auto none = spectrometer_port("/dev/a");
    none.serial_number.reset();
    EXPECT_FALSE(is_spectrometer_entry(none));
    auto other = spectrometer_port("/dev/a");
    other.pid = 2;
    EXPECT_FALSE(is_spectrometer_entry(other));
}

TEST(DeviceAddress, ParsesHostAndPort) {
    EXPECT_EQ(parse_device_address("127.0.0.1:2323")->port, 2323);
    EXPECT_EQ(parse_device_address("192.168.4.1\r\n")->host, "192.168.4.1");
    EXPECT_EQ(parse_device_address("192.168.4.1")->port, 23);
    EXPECT_EQ(parse_device_address("[::1]:24")->host, "::1");
    EXPECT_EQ(parse_device_address("fe80::1")->host, "fe80::1");
    EXPECT_FALSE(parse_device_address("").has_value());
    EXPECT_FALSE(parse_device_address("host:port").has_value());
}

TEST(DeviceAddress, TestProgramsNeverReachTheDevicesNetworkAddress) {
    q58::test::TempDir dir;
    copy_installation_calibration(dir.path());
    q58::test::write_text(dir.path() / "files" / "libs" / "ip_adress.txt", "192.168.4.1\n");
    EXPECT_EQ(default_device_address(dir.path()).host, "127.0.0.1");
    auto o = test_options(dir.path(), std::make_shared<ManualClock>(), std::make_shared<FakePorts>());
    o.default_address.reset();
    const spectrometr_new d(o);
    EXPECT_EQ(d.host(), "127.0.0.1");
    EXPECT_EQ(d.port(), 9);
}

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        copy_installation_calibration(dir.path());
        auto o = test_options(dir.path(), clock, ports);
        // Each port the driver opens is recorded here in order and gets a fresh EmulatorLink to
        // the fixture's emulator. The link is handed over closed, and EmulatorLink::write throws
        // on a closed link, so the driver must call open() itself before it can send anything.
        o.open_serial = [this](const PortInfo& p) -> std::shared_ptr<Link> {
            opened.push_back(p.device);
            auto link = std::make_shared<EmulatorLink>(emu);
            link->close();
            return link;
        };
        driver = std::make_unique<spectrometr_new>(o);
        driver->set_czy_wifi_version(false);
    }
    // Compares whole lines, terminator included, against everything the emulator has received
    // since its last clear_log().
    bool sent(const std::string& line) const {
        const auto lines = emu->received_lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Counts received lines by their first character, which gives the number of commands sent with
    // that letter.
    int count_of(char letter) const {
        int n = 0;
        for (const auto& l : emu->received_lines()) n += l[0] == letter;
        return n;
    }

    q58::test::TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakePorts> ports = std::make_shared<FakePorts>();
    // Every link the opener makes shares this emulator, so a test can fault, inspect or reset the
    // device the driver is talking to.
    std::shared_ptr<emulator::SpectrometerEmulator> emu = std::make_shared<emulator::SpectrometerEmulator>();
    // The device path of each port the opener was asked for, in call order; its size is the number
    // of connection attempts that reached a port.
    std::vector<std::string> opened;
    std::unique_ptr<spectrometr_new> driver;
};

TEST_F(ConnectionTest, FirstUsbConnectionSetsUpTheDeviceAndComparesTheEeprom) {
    // The first entry has neither the spectrometer's ids nor a serial, so it is skipped. Of the
    // two matching entries, only the first, /dev/first, may be opened.
    ports->set(
        {PortInfo{"/dev/ttyS0", 0, 0, {}, "", ""}, spectrometer_port("/dev/first"), spectrometer_port("/dev/second")});
    driver->connect();
    EXPECT_EQ(opened, std::vector<std::string>{"/dev/first"});
    EXPECT_TRUE(driver->czy_connected());
    EXPECT_FALSE(driver->czy_cnnected_by_wifi());
    EXPECT_TRUE(driver->czy_jest_port_serial());
    EXPECT_FALSE(driver->czy_first_connect());
    EXPECT_TRUE(driver->czy_zgodnosc_wsp_kalibracyjnych());
    EXPECT_EQ(driver->SERIAL_NUMBER(), "Q58EMU000000000000000000000001");
    EXPECT_EQ(driver->seria_i_nazwa(), "Q58-G1 Spectrometer v1.40");
    EXPECT_EQ(channel_name(driver->kanal()), std::string("Channel 2"));
    EXPECT_EQ(driver->time_1(), 40000);
    EXPECT_EQ(driver->time_2(), 40000);
    const auto lines = emu->received_lines();
    const std::vector<std::string> head(lines.begin(), lines.begin() + 9);
    // The exact start of the first-connect exchange, in order. The line sent during set-up ends in
    // "\r\n", while the keep-alive's query ends in "\n" only.
    EXPECT_EQ(head, (std::vector<std::string>{"\x1a", "|010000\r\n", "I\r\n", "N\n", "O0300010000\n", "O0300000000\n",
                                              "K010002\n", "T0300100d03\n", "T0300100d03\n"}));
    // The first-connect set-up sends 24 'G' commands. A reconnection to a device with the same
    // serial sends none.
    EXPECT_EQ(count_of('G'), 24);
    EXPECT_FALSE(emu->wifi_mode());
    EXPECT_FALSE(driver->czy_trwa_pomiar());
}

TEST_F(ConnectionTest, ConstructionTouchesNoDeviceAndStartConnectsThenKeepsAlive) {
    ports->set({spectrometer_port("/dev/usb")});
    // The fixture's driver was built with the spectrometer listed: nothing was opened or sent.
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(emu->received_lines().empty());
    DriverStatus before = driver->status();
    EXPECT_FALSE(before.czy_connected);
    EXPECT_FALSE(before.keep_alive_running);
    EXPECT_EQ(before.host, "127.0.0.1");
    EXPECT_EQ(before.SENSOR_2, emulator::default_instrument().channels[1].sensor_name);

    // start() connects on the calling thread, so the status read right after it already shows the
    // device's serial, channel and time.
    driver->start();
    const DriverStatus s = driver->status();
    EXPECT_TRUE(s.czy_connected);
    EXPECT_FALSE(s.czy_cnnected_by_wifi);
    EXPECT_TRUE(s.keep_alive_running);
    EXPECT_TRUE(s.czy_loop);
    EXPECT_FALSE(s.czy_trwa_pomiar);
    EXPECT_EQ(s.SERIAL_NUMBER, "Q58EMU000000000000000000000001");
    EXPECT_EQ(s.seria_i_nazwa, "Q58-G1 Spectrometer v1.40");
    EXPECT_EQ(s.kanal, Channel::Two);
    EXPECT_EQ(s.time_2, 40000);
    // The keep-alive thread has finished its first cycle and is now in its first stoppable 2 s
    // wait.
    ASSERT_TRUE(clock->wait_for_waits(1));
    driver->end_ping_thread();
    EXPECT_FALSE(driver->status().keep_alive_running);
}

TEST_F(ConnectionTest, StartInBackgroundConnectsFromTheKeepAlive) {
    ports->set({spectrometer_port("/dev/usb")});
    driver->start_in_background();
    // With start_in_background() the connection happens inside that first cycle, not in the
    // caller. Exactly one port was opened.
    ASSERT_TRUE(clock->wait_for_waits(1));  // the first cycle has run
    EXPECT_TRUE(driver->czy_connected());
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ConnectionTest, ConnectOffAndOnAgainLeavesOneKeepAliveCycling) {
    ports->set({spectrometer_port("/dev/usb")});
    int waits = 0;
    for (int round = 0; round < 5; ++round) {
        driver->start_ping_thread();
        // ManualClock counts the stoppable waits of every thread together. Each round's single
        // first cycle therefore adds exactly one wait to the running total.
        ASSERT_TRUE(clock->wait_for_waits(++waits));
        ASSERT_TRUE(driver->keep_alive_running());
        driver->end_ping_thread();
        EXPECT_FALSE(driver->keep_alive_running());
        EXPECT_FALSE(driver->czy_connected());
    }
    driver->start_ping_thread();
    ASSERT_TRUE(clock->wait_for_waits(++waits));
    emu->clear_log();
    // One thread: one query per 2 s cycle.
    for (int cycle = 1; cycle <= 3; ++cycle) {
        clock->advance(std::chrono::seconds(2));
        ASSERT_TRUE(clock->wait_for_waits(waits + cycle));
    }
    // Three advances give three cycles and three queries. A thread left over from an earlier round
    // would add queries here.
    EXPECT_EQ(count_of('I'), 3);
}

TEST_F(ConnectionTest, MismatchingOrErasedEepromPolynomialIsReported) {
    ports->set({spectrometer_port("/dev/usb")});
    // One EEPROM byte is changed. The connection still succeeds, but the polynomial comparison no
    // longer matches the loaded record.
    emu->set_eeprom(45, 0x44);  // channel-2 A no longer 337.5
    driver->connect();
    EXPECT_TRUE(driver->czy_connected());
    EXPECT_FALSE(driver->czy_zgodnosc_wsp_kalibracyjnych());

    driver->set_czy_connected(false);
    // Clearing both flags makes the next connect() run the whole first-connect path again, this
    // time against the erased EEPROM.
    driver->set_czy_first_connect(true);
    emu->erase_eeprom();
    driver->connect();
    EXPECT_FALSE(driver->czy_zgodnosc_wsp_kalibracyjnych());
}

TEST_F(ConnectionTest, SameSerialSkipsTheSetUpAndANewSerialRunsItAgain) {
    ports->set({spectrometer_port("/dev/usb")});
    driver->connect();
    driver->set_czy_connected(false);
    emu->clear_log();
    driver->connect();
    EXPECT_TRUE(driver->czy_connected());
    EXPECT_EQ(count_of('G'), 0);
    // The time in force is sent again and read back (the device may have been reset).
    EXPECT_EQ(count_of('T'), 1);
    EXPECT_EQ(count_of('X'), 1);
    EXPECT_TRUE(sent("K010002\n"));

    driver->set_czy_connected(false);
    emu->clear_log();
    emu->set_serial_number("Q58EMU000000000000000000000002");
    driver->connect();
    // The serial changed, so the set-up runs again in full and the new number replaces the old
    // one.
    EXPECT_EQ(count_of('G'), 24);
    EXPECT_EQ(driver->SERIAL_NUMBER(), "Q58EMU000000000000000000000002");
}

// The device power-cycled behind its link: it comes back at its own 40 ms on channel 2. The
// reconnection gives it the channel and the time in force again and reads the time back; a device
// that does not take them is not connected.
TEST_F(ConnectionTest, AReconnectionGivesAResetDeviceTheSettingsInForceAndChecksThem) {
    ports->set({spectrometer_port("/dev/usb")});
    driver->connect();
    ASSERT_TRUE(driver->set_measure_channel_A_single());
    driver->change_TIME_1(1000);
    // The channel and time set here are the "settings in force" that each reconnection below must
    // give to a freshly powered-up emulator.
    ASSERT_EQ(emu->time_code(), time_to_code(1000));

    struct Case {
        const char* name;
        emulator::Faults faults;
        bool connected;
    } cases[] = {
        {"the device takes them", {}, true},
        {"the time is not answered", {.letters = "T", .silent = -1}, false},
        {"the time is not reported", {.letters = "X", .silent = -1}, false},
    };
    for (const Case& c : cases) {
        driver->set_czy_connected(false);
        // The opener lambda reads this->emu only when it is called, so the link opened by the next
        // connect() talks to this fresh emulator.
        emu = std::make_shared<emulator::SpectrometerEmulator>();  // the device as it powers up
        emu->set_faults(c.faults);
        const auto before = driver->status().connections;
        driver->connect();
        EXPECT_EQ(driver->czy_connected(), c.connected) << c.name;
        // The connection count grows by one only when the device takes the settings and reports
        // them back.
        EXPECT_EQ(driver->status().connections, before + (c.connected ? 1 : 0)) << c.name;
        if (!c.connected) continue;
        EXPECT_EQ(emu->channel_value(), 1) << c.name;
        EXPECT_EQ(emu->time_code(), time_to_code(1000)) << c.name;
        EXPECT_EQ(driver->status().set_up_time_us, exposure_us(1000)) << c.name;
        // The fresh emulator keeps the default serial, which equals the one already known. That
        // makes this reconnection not a first connection.
        EXPECT_FALSE(driver->status().last_connection_first) << c.name;
    }
}

TEST_F(ConnectionTest, UnreadableSerialKeepsTheKnownNumber) {
    ports->set({spectrometer_port("/dev/usb")});
    driver->connect();
    driver->set_czy_connected(false);
    emulator::Faults f;
    f.letters = "N";
    f.silent = -1;
    emu->set_faults(f);
    emu->clear_log();
    driver->connect();
    // An unanswered serial query is sent five times in all. The driver then keeps the number it
    // already knew and skips the set-up.
    EXPECT_EQ(count_of('N'), 5);
    EXPECT_EQ(driver->SERIAL_NUMBER(), "Q58EMU000000000000000000000001");
    EXPECT_EQ(count_of('G'), 0);
}

TEST_F(ConnectionTest, FailedSetUpLeavesTheLinkHeldButNotConnected) {
    ports->set({spectrometer_port("/dev/usb")});
    emulator::Faults f;
    f.letters = "G";
    f.silent = -1;
    emu->set_faults(f);
    driver->connect();
    EXPECT_FALSE(driver->czy_connected());
    // The set-up fails on the unanswered 'G' commands. The link stays held, but the driver is not
    // connected and still owes the first-connect set-up.
    EXPECT_NE(driver->link(), nullptr);
    EXPECT_TRUE(driver->czy_first_connect());

    // The next answered keep-alive query makes it connected once the device has taken the
    // settings in force again; the first-connect set-up is still due at the next connection.
    emu->clear_log();
    int unanswered = 0;
    // One keep-alive cycle over the held link gets an answer, reapplies the channel and time, and
    // connects the driver without running the set-up.
    driver->keep_alive_cycle(unanswered);
    EXPECT_TRUE(driver->czy_connected());
    EXPECT_TRUE(driver->czy_first_connect());
    EXPECT_TRUE(sent("K010002\n"));
    EXPECT_EQ(count_of('T'), 1);
    EXPECT_EQ(count_of('X'), 1);
}

TEST(KeepAliveCycle, CountsUnansweredQueriesAndDropsAtTheFourth) {
    q58::test::TempDir dir;
    copy_installation_calibration(dir.path());
    auto d = spectrometr_new(test_options(dir.path(), std::make_shared<ManualClock>(), std::make_shared<FakePorts>()));
    d.set_czy_wifi_version(false);
    // Each write moves the next scripted reply into the input. The fourth reply is the only
    // non-empty one, and the last four replies are all empty.
    auto link = std::make_shared<ScriptedLink>(std::deque<std::string>{"", "", "", "unrelated\n", "", "", "", ""});
    d.set_link(link);
    d.set_czy_connected(true);
    int unanswered = 0;
    for (int i = 0; i < 3; ++i) d.keep_alive_cycle(unanswered);
    EXPECT_EQ(unanswered, 3);
    // The reply "unrelated\n" is not empty, so it counts as an answer: the count goes back to 0
    // and the link stays.
    d.keep_alive_cycle(unanswered);
    EXPECT_EQ(unanswered, 0);
    EXPECT_TRUE(d.czy_connected());
    // Each cycle sends exactly one "I\n" query and nothing else.
    EXPECT_EQ(link->written, std::vector<std::string>(4, "I\n"));
    for (int i = 0; i < 3; ++i) d.keep_alive_cycle(unanswered);
    EXPECT_NE(d.link(), nullptr);
    d.keep_alive_cycle(unanswered);
    // The fourth unanswered query in a row drops the link and clears the connected flag. The count
    // resets to 0 for the next connection.
    EXPECT_EQ(d.link(), nullptr);
    EXPECT_FALSE(d.czy_connected());
    EXPECT_EQ(unanswered, 0);
}

TEST(KeepAliveCycle, SilentWhileBusyAndDropsOnErrors) {
    q58::test::TempDir dir;
    copy_installation_calibration(dir.path());
    auto d = spectrometr_new(test_options(dir.path(), std::make_shared<ManualClock>(), std::make_shared<FakePorts>()));
    d.set_czy_wifi_version(false);
    auto link = std::make_shared<ScriptedLink>();
    d.set_link(link);
    d.set_czy_trwa_pomiar(true);
    int unanswered = 0;
    // While a measurement is running, the cycle sends nothing at all.
    d.keep_alive_cycle(unanswered);
    EXPECT_TRUE(link->written.empty());
    d.set_czy_trwa_pomiar(false);
    d.set_czy_connected(true);
    link->fail_writes = true;
    // A write that throws drops the link at once, without waiting for four misses, and closes it.
    d.keep_alive_cycle(unanswered);
    EXPECT_EQ(d.link(), nullptr);
    EXPECT_FALSE(d.czy_connected());
    EXPECT_FALSE(link->is_open());
}

TEST_F(ConnectionTest, KeepAliveThreadDropsASilentDeviceAndReconnects) {
    ports->set({spectrometer_port("/dev/usb")});
    driver->start_ping_thread();
    ASSERT_TRUE(clock->wait_for_waits(1));
    EXPECT_TRUE(driver->czy_connected());
    emulator::Faults f;
    f.silent = -1;
    emu->set_faults(f);
    // Cycles 2 to 5 are four unanswered queries to the silent emulator. After the fourth, the link
    // is gone.
    for (int cycle = 2; cycle <= 5; ++cycle) {
        clock->advance(std::chrono::seconds(2));
        ASSERT_TRUE(clock->wait_for_waits(cycle));
    }
    EXPECT_FALSE(driver->czy_connected());
    EXPECT_EQ(driver->link(), nullptr);
    emu->clear_faults();
    clock->advance(std::chrono::seconds(2));
    ASSERT_TRUE(clock->wait_for_waits(6));
    EXPECT_TRUE(driver->czy_connected());
    // Once the faults are cleared, the next cycle opens the port again: this is the second open.
    EXPECT_EQ(opened.size(), 2u);

    driver->end_ping_thread();
    EXPECT_FALSE(driver->keep_alive_running());
    EXPECT_FALSE(driver->czy_connected());
    ASSERT_NE(driver->link(), nullptr);
    EXPECT_FALSE(driver->link()->is_open());
    const int waits = clock->waits();
    // Ten more seconds begin no new wait, which shows the keep-alive thread has ended.
    clock->advance(std::chrono::seconds(10));
    EXPECT_EQ(clock->waits(), waits);
}

TEST_F(ConnectionTest, ConnectOffDuringTheKeepAlivesConnectionAttemptLeavesNoLinkOpen) {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool release = false;
    auto o = test_options(dir.path(), clock, ports);
    // This opener blocks inside the keep-alive's connection attempt until the test sets release.
    // cv.wait gives up m while it blocks, so the test thread can take m to set the flag.
    o.open_serial = [&](const PortInfo&) -> std::shared_ptr<Link> {
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        auto link = std::make_shared<EmulatorLink>(emu);
        link->close();
        return link;
    };
    // A separate driver is built with the blocking opener; the fixture's driver plays no part in
    // this test. Links from this opener still go to the fixture's emulator.
    spectrometr_new d(o);
    d.set_czy_wifi_version(false);
    // The port list is still empty, so the first cycle finds no spectrometer and opens nothing.
    d.start_ping_thread();  // no port yet: no link
    ASSERT_TRUE(clock->wait_for_waits(1));
    ports->set({spectrometer_port("/dev/usb")});
    clock->advance(std::chrono::seconds(2));  // the next cycle connects and waits in the opener
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
    }
    auto off = std::async(std::launch::async, [&] { d.end_ping_thread(); });
    // Let the attempt finish only once the Connect button's stop has begun.
    for (int i = 0; i < 10000 && d.czy_loop(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The polling loop above gives up after about 10000 one-millisecond sleeps. If czy_loop() is
    // still true by then, the stop never began, and the test ends here.
    ASSERT_FALSE(d.czy_loop());
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // Waits until end_ping_thread() has returned, which it can only do after the blocked attempt
    // has finished.
    off.get();
    EXPECT_FALSE(d.keep_alive_running());
    EXPECT_FALSE(d.czy_connected());
    ASSERT_NE(d.link(), nullptr);
    // The link from the attempt that finished after the stop began is still held, but it is closed
    // and the driver is not connected.
    EXPECT_FALSE(d.link()->is_open());
}

}  // namespace
}  // namespace q58::device::test
