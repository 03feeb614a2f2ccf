// End to end: the driver against the emulator over TCP on 127.0.0.1 and over a pseudo-terminal.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "device/socket_io.hpp"
#include "device_test_support.hpp"
#include "emulator_server.hpp"

namespace q58::device::test {
namespace {

// A listening socket on 127.0.0.1 that accepts one client and sends it the given bytes.
class OneShotPeer {
public:
    explicit OneShotPeer(std::string bytes) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // A zero-initialised address leaves the port at 0, so the kernel picks a free one;
        // getsockname below reads the chosen port back into the same struct.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 1);
        // getsockname needs the buffer's size in len before the call.
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // The accept runs on its own thread so that the constructor can return and the test can
        // connect; bytes is captured by value, so the thread keeps its own copy.
        thread_ = std::jthread([this, bytes] {
            client_ = ::accept(fd_, nullptr, nullptr);
            // An empty string sends nothing. The accepted socket stays open until the destructor,
            // so the client sees silence rather than a closed link.
            if (client_ >= 0 && !bytes.empty()) [[maybe_unused]]
                auto n = ::send(client_, bytes.data(), bytes.size(), 0);
        });
    }
    // The listening socket is shut down and closed before the join, so an accept that never got a
    // client returns on Linux and the join does not block.
    ~OneShotPeer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        // client_ is written by the accept thread, so it is read and closed only after the join.
        thread_.join();
        if (client_ >= 0) ::close(client_);
    }
    int port() const { return port_; }

private:
    // The listening socket; -1 until socket() succeeds.
    int fd_ = -1;
    // The accepted connection, or -1 when no client came or accept failed.
    int client_ = -1;
    int port_ = 0;
    // Declared last, so the thread starts only after the other members exist. The constructor
    // assigns it after port_ is set.
    std::jthread thread_;
};

// Three links: a peer that sends a line without its newline, a peer that sends two lines, and a
// link that was never opened.
TEST(SocketIO, PartialLineSilenceAndClosedLink) {
    {
        // "abc" has no newline, so readline returns the partial bytes once the 0.2 s time-out
        // passes. The next readline finds only silence and returns an empty string.
        OneShotPeer peer("abc");
        SocketIO s("127.0.0.1", peer.port(), 0.2);
        s.open();
        EXPECT_EQ(s.readline(), "abc");
        EXPECT_EQ(s.readline(), "");
    }
    {
        // Of "one\ntwo\n", readline takes "one\n" and read(2) takes "tw", leaving "o\n": 2 bytes
        // waiting.
        OneShotPeer peer("one\ntwo\n");
        SocketIO s("127.0.0.1", peer.port(), 0.2);
        s.open();
        EXPECT_EQ(s.readline(), "one\n");
        EXPECT_EQ(s.read(2), "tw");
        EXPECT_EQ(s.in_waiting(), 2u);
    }
    // Port 9 on 127.0.0.1. The object is constructed but not opened, so write must throw LinkError
    // with the exact message checked below.
    SocketIO closed("127.0.0.1", 9, 0.2);
    try {
        closed.write("I\n");
        // Reached only if write did not throw.
        FAIL();
    } catch (const LinkError& e) {
        EXPECT_STREQ(e.what(), "Socket not open");
    }
    EXPECT_THROW(closed.open(), LinkError);  // nothing listens on the discard port
    // A failed open leaves the link closed.
    EXPECT_FALSE(closed.is_open());
}

// A fixture with an emulator served over TCP on the loopback interface. The driver's serial-open
// hook builds an EmulatorLink on the same emulator, so both transports reach one device state and
// one command log.
class TcpEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        copy_installation_calibration(dir.path());
        // With zero noise, frames and the calibrated value at 560 nm can be checked against fixed
        // numbers.
        emu->set_noise(0.0);
        // The server's port is the driver's TCP target.
        auto o = test_options(dir.path(), clock, ports, server->port());
        o.load_record = nullptr;  // the shipped ".calib" file
        // Each USB port found yields a fresh EmulatorLink on the shared emulator, handed back
        // closed.
        o.open_serial = [this](const PortInfo&) -> std::shared_ptr<Link> {
            auto link = std::make_shared<EmulatorLink>(emu);
            link->close();
            return link;
        };
        driver = std::make_unique<spectrometr_new>(o);
    }

    q58::test::TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakePorts> ports = std::make_shared<FakePorts>();
    // With exposure_scale 0, exposures end at once, so a test never waits on the emulated
    // integration time.
    std::shared_ptr<emulator::SpectrometerEmulator> emu = [] {
        emulator::EmulatorOptions o;
        o.exposure_scale = 0.0;
        return std::make_shared<emulator::SpectrometerEmulator>(o);
    }();
    // Declared after emu because it is built from it; members initialise in declaration order.
    std::unique_ptr<emulator::TcpServer> server = std::make_unique<emulator::TcpServer>(emu);
    std::unique_ptr<spectrometr_new> driver;
};

// The first TCP connection must leave czy_first_connect false and must not send any 'G' command.
// Once USB appears, the driver changes transport over two keep-alive cycles and skips the
// serial-number comparison.
TEST_F(TcpEndToEnd, FirstTcpConnectionSetsUpWithoutTheEepromAndUsbThenSkipsIt) {
    driver->connect();
    EXPECT_TRUE(driver->czy_connected());
    EXPECT_TRUE(driver->czy_cnnected_by_wifi());
    EXPECT_FALSE(driver->czy_first_connect());
    EXPECT_EQ(driver->SERIAL_NUMBER(), "Q58EMU000000000000000000000001");
    EXPECT_EQ(emu->time_code(), 199952u);
    // No command beginning with 'G' reached the emulator during the TCP set-up.
    for (const auto& l : emu->received_lines()) EXPECT_NE(l[0], 'G');

    // The spectrometer appears on USB: one cycle drops TCP, the next connects USB.
    ports->set({spectrometer_port("/dev/usb")});
    // keep_alive_cycle takes the count of unanswered queries by reference, so it carries over from
    // one cycle to the next.
    int unanswered = 0;
    // The first cycle after the USB port appears only drops the TCP link: the driver is
    // disconnected and holds no link.
    driver->keep_alive_cycle(unanswered);
    EXPECT_FALSE(driver->czy_connected());
    EXPECT_EQ(driver->link(), nullptr);
    // Clearing the log makes lines.at(0) the first line sent over the new USB link.
    emu->clear_log();
    driver->keep_alive_cycle(unanswered);
    EXPECT_TRUE(driver->czy_connected());
    EXPECT_FALSE(driver->czy_cnnected_by_wifi());
    const auto lines = emu->received_lines();
    // The USB session starts with the single character 0x1a and then "|010000\r\n".
    EXPECT_EQ(lines.at(0), "\x1a");
    EXPECT_EQ(lines.at(1), "|010000\r\n");
    for (const auto& l : lines) EXPECT_NE(l[0], 'G');  // same serial number: no comparison
}

// The calibrated value at 560 nm is rebuilt by hand from the raw channel-B frame and
// calibration_2: dark removal, linear interpolation, then the calibration factor.
TEST_F(TcpEndToEnd, FramesCarryTheSourceThroughTheShippedCalibration) {
    driver->connect();
    ASSERT_TRUE(driver->czy_connected());
    // An exposure of 40000 for channel 2 before the trigger.
    driver->change_TIME_2(40000);
    ASSERT_TRUE(driver->wyzol_pomiar_dla_ustalonego_trybu());
    const RawFrame frame = driver->read_channel_B();
    ASSERT_EQ(frame.size(), 288u);
    const auto c = driver->calibration_2();
    const double t = driver->get_TIME_2();
    // Dark-removed counts, resampled at 560 nm, times the factor: illuminant A's 100.
    const double dark = (c.wsp_a * t + c.wsp_b) * c.wsp_szumu;
    std::size_t i = 0;
    while (c.tablica_dlugosci[i + 1] < 560.0) ++i;
    const double x0 = c.tablica_dlugosci[i], x1 = c.tablica_dlugosci[i + 1];
    // Linear interpolation between pixels i and i+1. With x0 = 559 and x1 = 561, for example, the
    // weight on frame[i+1] is (560 − 559) / 2 = 0.5.
    const double counts = frame[i] + (frame[i + 1] - frame[i]) * (560.0 - x0) / (x1 - x0) - dark;
    // tablica_kalibracyjna holds one entry per nanometre from 350 nm, so 560 nm is entry 210. The
    // counts are scaled by the calibration's sampling time over the exposure time t.
    const double value = counts * c.tablica_kalibracyjna[560 - 350] * c.t_probkowania_kalibracyjny / t;
    EXPECT_NEAR(value, 100.0, 0.5);
}

// Every case sets its faults, runs its check, clears the faults and discards any buffered input,
// so late replies from one case cannot answer the next. No case may leave a measurement running.
TEST_F(TcpEndToEnd, InjectedFaultsEndInTheDefaults) {
    driver->connect();
    ASSERT_TRUE(driver->czy_connected());
    struct Case {
        const char* name;
        emulator::Faults faults;
        std::function<void(spectrometr_new&)> check;
    };
    // Starts from default Faults and lets the lambda change only the fields a case needs.
    auto faults = [](auto set) {
        emulator::Faults f;
        set(f);
        return f;
    };
    const std::vector<Case> cases = {
        {"silent once", faults([](auto& f) { f.silent = 1; }),
         [](auto& d) {
             // With silent = 1, the first query goes unanswered and returns an empty string; the
             // second is answered.
             EXPECT_EQ(d.read_nazwa_i_seria(), "");
             EXPECT_NE(d.read_nazwa_i_seria(), "");
         }},
        {"wrong letter", faults([](auto& f) { f.wrong_letter = 1; }),
         [](auto& d) { EXPECT_EQ(d.read_serial_number(), ""); }},
        {"partial line", faults([](auto& f) {
             f.partial = 1;
             // letters limits the fault to the commands beginning with "Q", which the file counts
             // as the spectrum reads.
             f.letters = "Q";
         }),
         [](auto& d) { EXPECT_TRUE(d.read_channel_A().empty()); }},
        {"wrong length", faults([](auto& f) {
             f.wrong_length = 1;
             f.letters = "Q";
         }),
         [](auto& d) { EXPECT_TRUE(d.read_channel_A().empty()); }},
        {"short payload", faults([](auto& f) {
             f.short_payload = 1;
             f.letters = "Q";
         }),
         [](auto& d) { EXPECT_TRUE(d.read_channel_A().empty()); }},
        {"non-hex", faults([](auto& f) {
             // Two non-hex replies on "Q" and "X". The read fails, and then a set and a get of the
             // time still round-trip 1234.
             f.non_hex = 2;
             f.letters = "QX";
         }),
         [](auto& d) {
             EXPECT_TRUE(d.read_channel_A().empty());
             d.set_time_2(1234);
             EXPECT_EQ(d.get_time(), 1234);
         }},
        {"silent N times", faults([](auto& f) {
             // silent = 2 on "M": the first two triggers get no answer and fail, and the third
             // succeeds.
             f.silent = 2;
             f.letters = "M";
         }),
         [](auto& d) {
             EXPECT_FALSE(d.wyzol_pomiar_dla_ustalonego_trybu());
             EXPECT_FALSE(d.wyzol_pomiar_dla_ustalonego_trybu());
             EXPECT_TRUE(d.wyzol_pomiar_dla_ustalonego_trybu());
         }},
        {"never ready", faults([](auto& f) { f.never_ready = true; }),
         [](auto& d) {
             // Read all the same after the ready poll gives up, and named in the log and the count.
             const auto before = d.unready_frames();
             // The default logger is swapped for one that writes into this stream for the read
             // only, then restored before the checks, so a failing check cannot leave the capture
             // in place.
             std::ostringstream log;
             auto saved = spdlog::default_logger();
             spdlog::set_default_logger(
                 std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
             const auto frame = d.read_channel_B();
             spdlog::set_default_logger(saved);
             EXPECT_EQ(frame.size(), 288u);
             // The driver counts each frame read without a ready report.
             EXPECT_EQ(d.unready_frames(), before + 1);
             EXPECT_NE(log.str().find("Channel B frame read although the spectrometer had not reported it ready"),
                       std::string::npos)
                 << log.str();
         }},
        {"saturation", faults([](auto& f) { f.saturate = true; }),
         [](auto& d) {
             d.wyzol_pomiar_dla_ustalonego_trybu();
             const auto frame = d.read_channel_A();
             ASSERT_EQ(frame.size(), 288u);
             // Under saturation, every one of the 288 pixels reads 65535, the largest 16-bit
             // count.
             for (double v : frame) EXPECT_EQ(v, 65535.0);
         }},
        {"slow replies", faults([](auto& f) {
             // 300 ms is longer than the link's 0.2 s time-out, so the "K" reply arrives only
             // after the driver has stopped waiting.
             f.delay = std::chrono::milliseconds(300);
             f.letters = "K";
         }),
         [](auto& d) {
             d.set_kanal(Channel::Two);
             d.set_measure_channel_A_single();  // the reply comes after the 0.2 s time-out
             // The channel setting changes even though its reply came late.
             EXPECT_EQ(channel_name(d.kanal()), std::string("Channel 2"));
             // Late, and left for the next discard; however busy the machine, it does come.
             std::string late;
             // Up to 25 readline calls, each bounded by the link time-out (about 5 s in all), to
             // collect the late "k010001\r\n".
             for (int i = 0; i < 25 && late.empty(); ++i) late = d.link()->readline();
             EXPECT_EQ(late, "k010001\r\n");
         }},
        {"silent for good", faults([](auto& f) { f.silent = -1; }),
         [](auto& d) {
             // silent = -1 never answers. Every call falls back to its default: an empty name,
             // false, an empty frame, and an empty EEPROM vector, whose at(0) throws.
             EXPECT_EQ(d.read_nazwa_i_seria(), "");
             EXPECT_FALSE(d.change_time(500));
             EXPECT_TRUE(d.read_channel_B().empty());
             EXPECT_THROW(d.read_infor_eproomm(45).at(0), std::out_of_range);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emu->set_faults(c.faults);
        c.check(*driver);
        emu->clear_faults();
        // Discards replies still buffered from the case, so the next case starts with an empty
        // input.
        driver->link()->reset_input_buffer();
        EXPECT_FALSE(driver->czy_trwa_pomiar());
    }
}

// drop_after = 0 closes the connection on the next line the emulator receives.
TEST_F(TcpEndToEnd, DroppedConnectionIsForgottenAndTheNextCycleReconnects) {
    driver->set_czy_wifi_version(true);
    driver->connect();
    ASSERT_TRUE(driver->czy_connected());
    emulator::Faults f;
    f.drop_after = 0;
    emu->set_faults(f);
    int unanswered = 0;
    driver->keep_alive_cycle(unanswered);  // the query's line drops the connection
    driver->keep_alive_cycle(unanswered);  // the link is found closed
    EXPECT_FALSE(driver->czy_connected());
    EXPECT_EQ(driver->link(), nullptr);
    driver->keep_alive_cycle(unanswered);
    EXPECT_TRUE(driver->czy_connected());
    // Two connections: the first connect and the reconnect in the third cycle.
    EXPECT_EQ(server->connections(), 2);
}

// With the server stopped and destroyed, and the driver pointed at port 9, the connection is
// refused. The driver must end with no link and neither connected flag set.
TEST_F(TcpEndToEnd, RefusedConnectionLeavesNoLink) {
    server->stop();
    server.reset();
    driver->set_port(9);
    driver->connect();
    EXPECT_FALSE(driver->czy_connected());
    EXPECT_FALSE(driver->czy_cnnected_by_wifi());
    EXPECT_EQ(driver->link(), nullptr);
}

// The driver on the emulator's pseudo-terminal, found as the spectrometer's USB port; the
// line paced at `baud` (0: not paced).
struct UsbOverPty {
    // pty is built in the initialiser list from emu, which is declared before it and therefore
    // already exists. The port list then advertises the pty path with the emulator's serial
    // number.
    explicit UsbOverPty(double baud = 0.0) : pty(emu, baud) {
        copy_installation_calibration(dir.path());
        ports->set({spectrometer_port(pty.path(), "Q58EMU000000000000000000000001")});
        auto o = test_options(dir.path(), std::make_shared<ManualClock>(), ports);
        o.load_record = nullptr;
        driver = std::make_unique<spectrometr_new>(o);
        // Turns off the Wi-Fi variant, so connect takes the USB port found in ports.
        driver->set_czy_wifi_version(false);
        driver->connect();
    }
    q58::test::TempDir dir;
    std::shared_ptr<emulator::SpectrometerEmulator> emu = std::make_shared<emulator::SpectrometerEmulator>([] {
        emulator::EmulatorOptions o;
        o.exposure_scale = 0.0;  // exposures end at once
        return o;
    }());
    emulator::PtyServer pty;
    std::shared_ptr<FakePorts> ports = std::make_shared<FakePorts>();
    std::unique_ptr<spectrometr_new> driver;
};

// Over the pseudo-terminal: connection, the calibration check, one measurement and read, and an
// EEPROM write of channel 1's dark coefficients.
TEST(PtyEndToEnd, UsbConnectionReadingAndEepromOverAPseudoTerminal) {
    UsbOverPty usb;
    auto& driver = *usb.driver;
    auto& emu = usb.emu;
    ASSERT_TRUE(driver.czy_connected());
    EXPECT_FALSE(driver.czy_cnnected_by_wifi());
    EXPECT_TRUE(driver.czy_zgodnosc_wsp_kalibracyjnych());
    EXPECT_EQ(driver.seria_i_nazwa(), "Q58-G1 Spectrometer v1.40");
    EXPECT_TRUE(driver.wyzol_pomiar_dla_ustalonego_trybu());
    EXPECT_EQ(driver.read_channel_B().size(), 288u);
    auto c = driver.calibration_1();
    c.wsp_a = 0.5;
    c.wsp_b = 7.25;
    driver.set_calibration_1(c);
    // The emulator stores each coefficient as a big-endian IEEE-754 single: wsp_a from address 69
    // and wsp_b from address 73.
    driver.zapis_dark_1_do_eproom();
    EXPECT_EQ(emu->eeprom(69), 0x3f);  // 0.5 = 3f 00 00 00
    EXPECT_EQ(emu->eeprom(73), 0x40);  // 7.25 = 40 e8 00 00
    EXPECT_EQ(emu->eeprom(74), 0xe8);
}

TEST(LinePacing, CharactersTakeTheirWireTimeInEachDirection) {
    using namespace std::chrono;
    using micros = duration<double, std::micro>;
    // Paced at the link's baud rate.
    emulator::LinePacing line(emulator::kLinkBaud);
    const auto t0 = emulator::LinePacing::Clock::time_point{} + seconds(1);
    // 8N1: ten bits a character, 21.7 µs at 460800 baud; a spectrum reply of 1163 takes 25.2 ms.
    EXPECT_NEAR(micros(line.char_time()).count(), 21.70, 0.01);
    // A command that arrives while the previous one is still on the wire queues behind it.
    EXPECT_EQ(line.arrival(t0, 8), t0 + line.char_time() * 8);
    EXPECT_EQ(line.arrival(t0, 2), t0 + line.char_time() * 10);
    // Replies follow each other on their own direction.
    EXPECT_EQ(line.schedule_reply(t0, 1163), t0);
    EXPECT_EQ(line.schedule_reply(t0 + milliseconds(1), 7), t0 + line.char_time() * 1163);
    // 10 bits / 460800 baud = 21.7014 µs, and 1163 characters × 21.7014 µs ≈ 25239 µs.
    EXPECT_NEAR(micros(line.char_time() * 1163).count(), 25239, 1);
    // A default-constructed LinePacing is unpaced, with a zero character time.
    const emulator::LinePacing unpaced;
    EXPECT_FALSE(unpaced.paced());
    EXPECT_EQ(unpaced.char_time(), emulator::LinePacing::Clock::duration::zero());
}

// Real time on a paced pseudo-terminal: the channel-B read cannot finish sooner than its bytes
// take on the wire.
TEST(PtyEndToEnd, APacedLineDeliversAFrameNoSoonerThanItsWireTime) {
    UsbOverPty usb(emulator::kLinkBaud);
    auto& driver = *usb.driver;
    ASSERT_TRUE(driver.czy_connected());
    ASSERT_TRUE(driver.wyzol_pomiar_dla_ustalonego_trybu());
    // Timing starts after the trigger, so only the ready poll, the read and the reply are
    // measured.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(driver.read_channel_B().size(), 288u);
    // The ready poll, the read command and the 1163-character reply: never under 25.2 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(25240));
}

}  // namespace
}  // namespace q58::device::test
