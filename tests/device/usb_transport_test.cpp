// The direct-USB transport and the port list against a fake bulk device: replies matched by
// prefix and held per thread, stray and late lines, resync, and the synthesised port names.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "device/mac_usb_serial.hpp"
#include "device/serial_backend_sequential.hpp"
#include "device_test_support.hpp"
#include "emulator.hpp"
#include "test_support.hpp"

namespace q58::device {
namespace {

using test::ManualClock;

// The device side: bulk IN chunks queued by the test or by a responder that answers each
// written command. An empty queue is a time-out that moves the manual clock by its length.
struct FakeBulkDevice {
    // Locked by bulk_out, bulk_in, note and Fixture::queue. The transport and several test threads
    // can then touch the queue, the write record and the log at once.
    std::mutex m;
    // bulk_in serves these chunks front first. A chunk longer than the requested maximum is split,
    // and its rest goes back to the front for the next transfer.
    std::deque<std::string> in;
    // Holds each bulk_out payload as it was passed. It is recorded only when out_error is zero.
    std::vector<std::string> written;
    std::vector<std::string> log;  // control requests, claims, releases
    // Called under the lock inside bulk_out with the written bytes, and its chunks are appended to
    // the queue. The reply to a command is therefore queued at the moment the command is written.
    // When it is empty, a write gets no reply.
    std::function<std::vector<std::string>(const std::string&)> responder;
    // When nonzero, every bulk_in returns this code with no data, before the queue is looked at.
    int in_error = 0;
    // When nonzero, bulk_out returns this code without recording the bytes or calling the
    // responder.
    int out_error = 0;
    // Interface number whose claim fails with -6. The default -1 matches neither interface 0 nor
    // 1, so by default every claim succeeds.
    int claim_error_on = -1;
    // Set by Fixture's constructor. bulk_in dereferences it whenever the queue is empty.
    std::shared_ptr<ManualClock> clock;
};

// Writes each lifecycle call into the shared device log as text, so tests can compare the exact
// order of detach, claim, control, release, attach and free. The destructor's entry puts the
// handle's own destruction in that order too.
class FakeHandle : public UsbHandle {
public:
    FakeHandle(std::shared_ptr<FakeBulkDevice> d, USBDeviceInfo info)
        : d_(std::move(d)), info_(std::move(info)) {}
    ~FakeHandle() override { note("free"); }
    int set_configuration(int) override { return -6; }  // busy: must be ignored
    // Reports a kernel driver only on interface 0. The expected open/close log therefore has
    // "detach 0" and "attach 0" but nothing of the kind for interface 1.
    int kernel_driver_active(int i) override { return i == 0 ? 1 : 0; }
    int detach_kernel_driver(int i) override { return note("detach " + std::to_string(i)); }
    int attach_kernel_driver(int i) override { return note("attach " + std::to_string(i)); }
    int claim_interface(int i) override {
        // The claim is logged before its result is decided, so a failed claim still shows in the
        // log.
        note("claim " + std::to_string(i));
        return i == d_->claim_error_on ? -6 : 0;
    }
    int release_interface(int i) override { return note("release " + std::to_string(i)); }
    // Logs type, request, value and index in decimal, then each data byte in decimal followed by a
    // comma. The four baud bytes 0x00,0x08,0x07,0x00 thus appear as "0,8,7,0,". It reports the
    // whole payload as sent.
    int control_out(std::uint8_t type, std::uint8_t req, std::uint16_t value, std::uint16_t index,
                    std::string_view data, unsigned) override {
        std::string s = "ctl " + std::to_string(type) + " " + std::to_string(req) + " " +
                        std::to_string(value) + " " + std::to_string(index) + " [";
        for (unsigned char c : data) s += std::to_string(c) + ",";
        note(s + "]");
        return static_cast<int>(data.size());
    }
    UsbTransfer bulk_out(std::uint8_t ep, std::string_view data, unsigned) override {
        std::lock_guard lock(d_->m);
        // Every bulk write must go to endpoint 0x03.
        EXPECT_EQ(ep, 0x03);
        if (d_->out_error) return {d_->out_error, {}, 0};
        d_->written.emplace_back(data);
        if (d_->responder)
            for (auto& chunk : d_->responder(std::string(data))) d_->in.push_back(chunk);
        return {0, {}, data.size()};
    }
    // The transport must poll in slices of at most 100 ms. An empty queue moves the manual clock
    // by the full slice and returns the time-out code, so a read deadline passes without any real
    // waiting.
    UsbTransfer bulk_in(std::uint8_t ep, std::size_t max, unsigned timeout_ms) override {
        std::lock_guard lock(d_->m);
        EXPECT_EQ(ep, 0x83);
        EXPECT_LE(timeout_ms, 100u);
        if (d_->in_error) return {d_->in_error, {}, 0};
        if (d_->in.empty()) {
            d_->clock->advance(std::chrono::milliseconds(timeout_ms));
            return {kUsbErrorTimeout, {}, 0};
        }
        std::string chunk = d_->in.front();
        d_->in.pop_front();
        // For example, the chunk "k1\r\ni12" read with a maximum of 4 yields "k1\r\n" and leaves
        // "i12" first in the queue.
        if (chunk.size() > max) {
            d_->in.push_front(chunk.substr(max));
            chunk.resize(max);
        }
        return {0, chunk, 0};
    }
    std::string serial_number() override { return info_.serial_number; }
    std::string manufacturer() override { return info_.manufacturer; }
    std::string product() override { return info_.product; }

private:
    // Returns 0 so that the int-returning handle methods built on it report success while logging.
    int note(const std::string& s) {
        std::lock_guard lock(d_->m);
        d_->log.push_back(s);
        return 0;
    }
    std::shared_ptr<FakeBulkDevice> d_;
    USBDeviceInfo info_;
};

// Every handle it opens shares the one FakeBulkDevice. Reopening, or opening again in the same
// test, therefore sees the same queue, responder and log.
class FakeUsbBackend : public UsbBackend {
public:
    std::vector<USBDeviceInfo> list;
    std::shared_ptr<FakeBulkDevice> device = std::make_shared<FakeBulkDevice>();
    // Holds the position given to the last open. The start value 99 matches none of the positions
    // the tests use.
    std::size_t opened_position = 99;
    bool fail_listing = false;

    // Filters the list by vendor and product id. When fail_listing is set, it throws the
    // libusb-missing exception instead.
    std::vector<USBDeviceInfo> devices(int vid, int pid) override {
        if (fail_listing) throw MacUSBSerialException(kLibusbMissingText);
        std::vector<USBDeviceInfo> out;
        for (const auto& d : list)
            if (d.vendor_id == vid && d.product_id == pid) out.push_back(d);
        return out;
    }
    // The position indexes the filtered list, not the full one. at() throws std::out_of_range when
    // the position lies past its end.
    std::unique_ptr<UsbHandle> open(int vid, int pid, std::size_t position) override {
        opened_position = position;
        return std::make_unique<FakeHandle>(device, devices(vid, pid).at(position));
    }
    // The text is built from the negated code, so -4 gives "LIBUSB_ERROR_4".
    std::string error_text(int code) override { return "LIBUSB_ERROR_" + std::to_string(-code); }
};

// The ids 0x1B85/0x0001 format as "USB:1B85:0001" in the port names the tests expect. Bus 1 and
// address 4 surface as the location "bus=1,address=4".
USBDeviceInfo spectrometer(std::string serial, std::string product = "Spectro") {
    return {0x1B85, 0x0001, std::move(serial), "Maker", std::move(product), 1, 4};
}

struct Fixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(std::chrono::milliseconds(1));
    std::shared_ptr<FakeUsbBackend> usb = std::make_shared<FakeUsbBackend>();
    // bulk_in needs the device's clock whenever its queue runs empty, so it is set here to the
    // same clock the transport reads.
    Fixture() {
        usb->list = {spectrometer("A1")};
        usb->device->clock = clock;
    }
    // Each call builds a new MacUSBSerial, which the tests expect to be open as soon as it is
    // built. A result that is not kept is destroyed at once, which adds "free" to the log.
    std::unique_ptr<MacUSBSerial> open(MacUSBSerialSettings s = {}) {
        return std::make_unique<MacUSBSerial>(std::move(s), usb, clock);
    }
    // Queues chunks that belong to no write, under the same lock as bulk_out. These model lines
    // that arrive late or unasked.
    void queue(std::initializer_list<std::string> chunks) {
        std::lock_guard lock(usb->device->m);
        for (const auto& c : chunks) usb->device->in.push_back(c);
    }
};

TEST(UsbTransportText, ExpectedPrefixAndRequestedSerial) {
    // The expected prefix is the command's first non-blank character in lower case. Leading
    // whitespace is skipped, and a lone "k" with no line end still counts.
    EXPECT_EQ(expected_reply_prefix("I\r\n"), 'i');
    EXPECT_EQ(expected_reply_prefix(" \t\nq1000\r\n"), 'q');
    EXPECT_EQ(expected_reply_prefix("k"), 'k');
    // Plain letters such as M and R, the symbol commands, AT commands, empty text and blanks all
    // give 0, meaning no prefix.
    for (std::string_view cmd : {"M\r\n", "R\r\n", "|", "[", "\x1A", "AT+CWMODE=1\r\n", "", "  \r\n"})
        EXPECT_EQ(expected_reply_prefix(cmd), 0) << cmd;

    // The serial is everything after the third colon, colons included. An empty tail counts the
    // same as no serial.
    EXPECT_EQ(requested_serial_from_port("USB:1B85:0001:ABC:DEF"), "ABC:DEF");
    EXPECT_EQ(requested_serial_from_port("USB:1B85:0001"), std::nullopt);
    EXPECT_EQ(requested_serial_from_port("USB:1B85:0001:"), std::nullopt);
    EXPECT_EQ(usb_port_name(0x1b85, 1), "USB:1B85:0001");
}

TEST(UsbTransport, OpenClaimsConfiguresAndCloseReleasesInReverse) {
    Fixture f;
    MacUSBSerialSettings s;
    s.baudrate = 460800;
    auto t = f.open(s);
    EXPECT_TRUE(t->is_open());
    EXPECT_EQ(t->port(), "USB:1B85:0001");
    EXPECT_EQ(t->serial_number(), "A1");
    t->close();
    EXPECT_FALSE(t->is_open());
    // 460800 = 0x00070800, little-endian; then 1 stop bit, no parity, 8 data bits; DTR+RTS.
    const std::vector<std::string> expected = {
        "detach 0", "claim 0", "claim 1", "ctl 33 32 0 0 [0,8,7,0,0,0,8,]", "ctl 33 34 3 0 [",
        "release 1", "release 0", "attach 0", "free"};
    // Only the prefix of the second control request is compared. Its data bytes are cut off so
    // that the entry matches the expected "ctl 33 34 3 0 [".
    std::vector<std::string> log = f.usb->device->log;
    log[4] = log[4].substr(0, expected[4].size());
    EXPECT_EQ(log, expected);
}

TEST(UsbTransport, SelectsDeviceBySerialAndReportsMissingOnes) {
    Fixture f;
    // The third device has another vendor id, so the filter drops it. Position 1 is the index
    // among the two matching devices. A name ending in ':' requests no serial and opens the first
    // match.
    f.usb->list = {spectrometer("A1"), spectrometer("ABC:DEF"), {0x1234, 1, "X", "", "", {}, {}}};
    MacUSBSerialSettings s;
    s.port = "USB:1B85:0001:ABC:DEF";
    f.open(s);
    EXPECT_EQ(f.usb->opened_position, 1u);
    s.port = "USB:1B85:0001:";
    f.open(s);
    EXPECT_EQ(f.usb->opened_position, 0u);

    // An unknown serial raises MacUSBSerialNotFound naming that serial. A vendor id with no device
    // raises one naming VID and PID in four-digit hex.
    s.port = "USB:1B85:0001:NOPE";
    try {
        f.open(s);
        FAIL();
    } catch (const MacUSBSerialNotFound& e) {
        EXPECT_STREQ(e.what(), "Nie znaleziono spektrometru o numerze seryjnym 'NOPE'");
    }
    s.port.clear();
    s.vid = 0x0ABC;
    try {
        f.open(s);
        FAIL();
    } catch (const MacUSBSerialNotFound& e) {
        EXPECT_STREQ(e.what(), "Nie znaleziono spektrometru VID=0ABC, PID=0001");
    }
}

TEST(UsbTransport, FailedClaimReleasesWhatWasTakenAndExplains) {
    Fixture f;
    // Interface 0 is claimed, then interface 1 fails. The last three log entries show that 0 is
    // released, its kernel driver reattached and the handle freed. Only the prefix of the message
    // is checked.
    f.usb->device->claim_error_on = 1;
    try {
        f.open();
        FAIL();
    } catch (const MacUSBSerialException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Nie udało się otworzyć USB: ", 0), 0u) << e.what();
    }
    const auto& log = f.usb->device->log;
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"release 0", "attach 0", "free"}));
}

TEST(UsbTransport, StrayLineGoesToUnsolicitedAndReplyIsHeldForWriter) {
    Fixture f;
    auto t = f.open();
    // The reply arrives behind a stray keep-alive answer and split over two transfers.
    f.usb->device->responder = [](const std::string&) {
        return std::vector<std::string>{"k1\r\ni12", "34\r\n"};
    };
    EXPECT_EQ(t->write_transaction("I\r\n"), 3u);
    // in_waiting counts the held reply and the unsolicited line together: 7 + 4 = 11 bytes.
    EXPECT_EQ(t->in_waiting(), std::string("i1234\r\nk1\r\n").size());
    EXPECT_EQ(t->readline(), "i1234\r\n");
    EXPECT_EQ(t->readline(), "k1\r\n");  // then the stray line
    // A command without an expected prefix takes the first line whatever it begins with.
    f.usb->device->responder = [](const std::string&) { return std::vector<std::string>{"k9\r\n"}; };
    // 'M' has no expected prefix, so the first line is taken whatever letter it starts with.
    t->write("M\r\n");
    EXPECT_EQ(t->readline(), "k9\r\n");
    // Empty data sends nothing and keeps the held reply.
    f.usb->device->responder = [](const std::string&) { return std::vector<std::string>{"q5\r\n"}; };
    t->write("Q\r\n");
    EXPECT_EQ(t->write_transaction(""), 0u);
    EXPECT_EQ(t->readline(), "q5\r\n");
}

TEST(UsbTransport, PartialReplyAtDeadlineAndSilenceThenResync) {
    Fixture f;
    auto t = f.open();
    // A reply without a line end is returned as it is when it matches.
    f.usb->device->responder = [](const std::string&) { return std::vector<std::string>{"g12"}; };
    t->write("G\r\n");
    EXPECT_EQ(t->readline(), "g12");

    // No reply: write returns normally, readline waits its time-out and gives empty...
    f.usb->device->responder = nullptr;
    // With no responder, the fake's empty polls move the clock until the read time-out, and
    // readline gives "".
    t->write("I\r\n");
    EXPECT_EQ(t->readline(), "");
    // ...and the late answer that arrives afterwards is drained before the next command.
    f.queue({"i-late\r\n"});
    f.usb->device->responder = [](const std::string& cmd) {
        return std::vector<std::string>{cmd == "T\r\n" ? "t-now\r\n" : "?\r\n"};
    };
    t->write("T\r\n");
    EXPECT_EQ(t->readline(), "t-now\r\n");
    EXPECT_EQ(t->unsolicited(), "");
}

TEST(UsbTransport, ReadTakesHeldBytesFirstAndKeepsTheRest) {
    Fixture f;
    auto t = f.open();
    // Asking for zero bytes returns "" at once.
    EXPECT_EQ(t->read(0), "");
    f.usb->device->responder = [](const std::string&) { return std::vector<std::string>{"h123\r\n"}; };
    t->write("H\r\n");
    // The held reply is consumed from its start. The second read returns only its remaining 4
    // bytes, even though 100 were asked.
    EXPECT_EQ(t->read(2), "h1");
    EXPECT_EQ(t->read(100), "23\r\n");  // fewer than asked: the held reply only
    // Nothing held: read from USB; bytes past n wait for a line read.
    f.queue({"abcdef\n"});
    // With nothing held, the bytes come from USB. The "def\n" past the three requested stays held
    // for readline.
    EXPECT_EQ(t->read(3), "abc");
    EXPECT_EQ(t->readline(), "def\n");
}

TEST(UsbTransport, ThreadNeverReadsAnotherThreadsReply) {
    Fixture f;
    auto t = f.open();
    f.usb->device->responder = [](const std::string& cmd) {
        // The character is cast to unsigned char first, because std::tolower on a negative char is
        // undefined. "Q17\r\n" is answered with "q17\r\n".
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(cmd[0])));
        return std::vector<std::string>{std::string(1, letter) + cmd.substr(1)};
    };
    std::atomic<int> wrong{0};
    // Two threads each write 200 commands on one transport, interleaving freely. Every readline
    // must return the reply to that thread's own last command, told apart by letter and number.
    auto worker = [&](char letter) {
        for (int i = 0; i < 200; ++i) {
            const std::string cmd = std::string(1, letter) + std::to_string(i) + "\r\n";
            t->write(cmd);
            std::string expect = cmd;
            expect[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
            if (t->readline() != expect) ++wrong;
        }
    };
    std::thread keep_alive(worker, 'I');
    std::thread measurement(worker, 'Q');
    keep_alive.join();
    measurement.join();
    EXPECT_EQ(wrong.load(), 0);
    // A thread that never wrote gets the unsolicited buffer, or empty.
    std::string other;
    // Every reply was claimed by its writer, so a thread that never wrote finds the unsolicited
    // buffer empty.
    std::thread([&] { other = t->readline(); }).join();
    EXPECT_EQ(other, "");
}

TEST(UsbTransport, ErrorsOfClosedOrFailingDevice) {
    Fixture f;
    auto t = f.open();
    // A read error of -4 becomes MacUSBSerialDisconnected. A write time-out becomes a
    // MacUSBSerialException with its own message. A write error of -4 is also reported as
    // disconnected.
    f.usb->device->in_error = -4;  // no device
    EXPECT_THROW(t->readline(), MacUSBSerialDisconnected);
    f.usb->device->in_error = 0;
    f.usb->device->out_error = kUsbErrorTimeout;
    try {
        t->write("I\r\n");
        FAIL();
    } catch (const MacUSBSerialException& e) {
        EXPECT_STREQ(e.what(), "Przekroczono czas zapisu USB.");
    }
    f.usb->device->out_error = -4;
    EXPECT_THROW(t->write("I\r\n"), MacUSBSerialDisconnected);
    // A second close is allowed. After it, each listed operation throws LinkError with
    // kUsbNotOpenText.
    t->close();
    t->close();
    for (auto op : std::vector<std::function<void()>>{[&] { t->readline(); }, [&] { t->read(1); },
                                                      [&] { t->in_waiting(); },
                                                      [&] { t->write("I\r\n"); },
                                                      [&] { t->reset_input_buffer(); },
                                                      [&] { t->flush(); }}) {
        try {
            op();
            FAIL();
        } catch (const LinkError& e) {  // a serial-port error handler takes it
            EXPECT_STREQ(e.what(), kUsbNotOpenText);
        }
    }
    // A zero-byte read and an empty write_transaction still succeed on a closed transport. open()
    // then makes it usable again.
    EXPECT_EQ(t->read(0), "");
    EXPECT_EQ(t->write_transaction(""), 0u);
    t->open();
    EXPECT_TRUE(t->is_open());
}

// A system port list that never changes, for the enumerator tests.
class FixedPorts : public PortEnumerator {
public:
    explicit FixedPorts(std::vector<PortInfo> p) : ports(std::move(p)) {}
    std::vector<PortInfo> comports() override { return ports; }
    std::vector<PortInfo> ports;
};

TEST(UsbPortList, SynthesisedEntriesFollowTheSystemsOwn) {
    PortInfo os_listed{"/dev/cu.usbmodem1", 0x1B85, 0x0001, std::string("S2"), "Maker", "Spectro"};
    PortInfo other{"/dev/cu.Bluetooth", 0, 0, std::nullopt, "", "n/a"};
    std::vector<USBDeviceInfo> found = {spectrometer("S1"), spectrometer("S2"),
                                        {0x1B85, 0x0001, "", "", "", std::nullopt, 7}};
    // The system already lists S2 by serial, so only S1 and the serial-less device are added.
    // Numbers follow the position in the found list, counting S2: S1 is 1 and the last is 3. The
    // missing bus gives no location, and the empty product gives the fixed default texts.
    const auto added = synthesise_usb_ports({other, os_listed}, found);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].device, "USB:1B85:0001:S1");
    EXPECT_EQ(added[0].name, "SPEKTROMETR-1");
    EXPECT_EQ(added[0].hwid, "USB VID:PID=1B85:0001 SER=S1");
    EXPECT_EQ(added[0].location, "bus=1,address=4");
    EXPECT_EQ(added[0].description, "Spectro");
    // The third counts the one the system lists; no serial number: its position stands in.
    EXPECT_EQ(added[1].device, "USB:1B85:0001:3");
    EXPECT_EQ(added[1].name, "SPEKTROMETR-3");
    EXPECT_EQ(added[1].hwid, "USB VID:PID=1B85:0001 SER=");
    EXPECT_EQ(added[1].description, "SPEKTROMETR");
    EXPECT_EQ(added[1].manufacturer, "ZQ");
    EXPECT_EQ(added[1].location, std::nullopt);

    auto usb = std::make_shared<FakeUsbBackend>();
    usb->list = found;
    auto os = std::make_shared<FixedPorts>(std::vector<PortInfo>{other, os_listed});
    SequentialPortEnumerator mac(os, true, [usb] { return usb; });
    // The system's entries come first in their own order, followed by the two added ones: 2 + 2 =
    // 4 ports.
    const auto ports = mac.comports();
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0].device, "/dev/cu.Bluetooth");
    EXPECT_EQ(ports[3].device, "USB:1B85:0001:3");

    // Not macOS, or libusb missing: the system's list alone, and nothing thrown.
    EXPECT_EQ(SequentialPortEnumerator(os, false, [usb] { return usb; }).comports().size(), 2u);
    usb->fail_listing = true;
    EXPECT_EQ(mac.comports().size(), 2u);
    // The backend factory itself throwing is handled the same way as a failed listing: only the
    // system's 2 ports, and nothing thrown.
    SequentialPortEnumerator no_lib(os, true, []() -> std::shared_ptr<UsbBackend> {
        throw MacUSBSerialException(kLibusbMissingText);
    });
    EXPECT_EQ(no_lib.comports().size(), 2u);
}

TEST(UsbPortList, SerialOpensUsbNamesOnlyOnMacos) {
    Fixture f;
    // With the macOS flag set, both a USB: name and an empty name open a MacUSBSerial.
    auto link = Serial("USB:1B85:0001:A1", {}, true, f.usb, f.clock);
    EXPECT_NE(dynamic_cast<MacUSBSerial*>(link.get()), nullptr);
    EXPECT_NE(dynamic_cast<MacUSBSerial*>(Serial("", {}, true, f.usb, f.clock).get()), nullptr);
    // A USB: name elsewhere is a plain serial port name (which does not exist here).
    EXPECT_THROW(Serial("USB:1B85:0001:A1", {}, false, f.usb, f.clock)->write("I"), LinkError);
}

// The driver with the USB transport switched on, no system ports and one spectrometer on the
// fake libusb (answering as the emulator does): it lists it, opens it and reads its serial.
TEST(UsbDriver, TheTransportOptionListsAndOpensAUsbSpectrometerWithoutSystemPorts) {
    auto emu = std::make_shared<q58::emulator::SpectrometerEmulator>(q58::emulator::EmulatorOptions{.exposure_scale = 0});
    const std::string serial = "Q58EMU000000000000000000000001";
    Fixture f;
    f.usb->list = {spectrometer(serial)};
    // Passes each written command to the emulator and queues each reply as one chunk. The
    // emulator's reply delays are dropped.
    f.usb->device->responder = [emu](const std::string& bytes) {
        std::vector<std::string> out;
        for (auto& r : emu->process(bytes).replies) out.push_back(r.bytes);
        return out;
    };
    q58::test::TempDir tmp;
    test::copy_installation_calibration(tmp.path());
    // Both runs share one Fixture and calibration folder. FakePorts lists no system port, so
    // without the transport the driver finds nothing: not plugged in, not connected and no serial
    // number.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "with the transport" : "without it");
        DriverOptions o = test::test_options(tmp.path(), f.clock, std::make_shared<test::FakePorts>());
        o.usb_transport = on;
        o.usb_backend = [usb = f.usb] { return std::shared_ptr<UsbBackend>(usb); };
        spectrometr_new driver(std::move(o));
        driver.check_spectrometr_plug_in();
        EXPECT_EQ(driver.czy_plug_in(), on);
        driver.connect_ser();
        EXPECT_EQ(driver.czy_connected(), on);
        EXPECT_EQ(driver.status().SERIAL_NUMBER, on ? serial : std::string());
    }
}

}  // namespace
}  // namespace q58::device
