#pragma once
// Test doubles for the DMX head driver: a clock whose waits advance virtual time (and pass
// almost at once in real time), a port that records a timeline of what the driver does with
// it, and a port list the test fills.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/clock.hpp"
#include "device/link.hpp"
#include "device/serial_link.hpp"
#include "gdtf_fixture.hpp"
#include "sequencer/dmx_head_driver.hpp"
#include "test_support.hpp"

namespace q58::sequencer::test {

class VirtualClock : public device::Clock {
public:
    // Each wait also sleeps `real` so that threads waiting in a loop do not spin.
    explicit VirtualClock(std::chrono::microseconds real = std::chrono::microseconds(0)) : real_(real) {}
    time_point now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    bool sleep_for(duration d, std::stop_token stop = {}) override {
        if (real_.count() > 0) std::this_thread::sleep_for(real_);
        advance(d);
        return !stop.stop_requested();
    }
    void advance(duration d) {
        std::lock_guard lock(mutex_);
        now_ += d;
    }
    double ms_since(time_point t0) { return std::chrono::duration<double, std::milli>(now() - t0).count(); }

private:
    std::mutex mutex_;
    time_point now_{};
    std::chrono::microseconds real_;
};

struct LinkEvent {
    double t_ms;
    std::string op;    // "break on", "break off", "baud", "write", "drain"
    std::string data;  // written bytes, or the baud rate
};

// A serial port on the virtual clock: a drain lasts as long as the bytes written since the last
// one take on the line at the current rate (11 bits a byte: start, 8 data, 2 stop bits).
class TimelineLink : public device::Link {
public:
    explicit TimelineLink(std::shared_ptr<VirtualClock> clock, int baud) : clock_(std::move(clock)), baud_(baud) {}

    void write(std::string_view bytes) override {
        check();
        if (fail_writes.load()) throw device::LinkError("device disconnected");
        record("write", std::string(bytes));
        std::lock_guard lock(mutex_);
        unsent_ += bytes.size();
        ++writes_;
    }
    std::string readline() override { return {}; }
    std::string read(std::size_t) override { return {}; }
    std::size_t in_waiting() override { return 0; }
    void reset_input_buffer() override {}
    bool is_open() const override { return open_; }
    void open() override { open_ = true; }
    void close() override { open_ = false; }
    std::string description() const override { return "timeline"; }
    void set_break(bool on) override {
        check();
        record(on ? "break on" : "break off", "");
    }
    void set_baudrate(int baud) override {
        check();
        record("baud", std::to_string(baud));
        std::lock_guard lock(mutex_);
        baud_ = baud;
    }
    void drain() override {
        check();
        record("drain", "");
        std::size_t bytes;
        int baud;
        {
            std::lock_guard lock(mutex_);
            bytes = unsent_;
            unsent_ = 0;
            baud = baud_;
        }
        clock_->advance(std::chrono::duration_cast<device::Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(bytes) * 11.0 / baud)));
    }

    std::vector<LinkEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    int writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    std::atomic<bool> fail_writes{false};

private:
    void check() const {
        if (!open_) throw device::LinkError("Port not open");
    }
    void record(const char* op, std::string data) {
        const double t = std::chrono::duration<double, std::milli>(clock_->now().time_since_epoch()).count();
        std::lock_guard lock(mutex_);
        events_.push_back({t, op, std::move(data)});
    }

    std::shared_ptr<VirtualClock> clock_;
    mutable std::mutex mutex_;
    std::vector<LinkEvent> events_;
    std::size_t unsent_ = 0;
    int writes_ = 0;
    int baud_;
    std::atomic<bool> open_{true};
};

class ListedPorts : public device::PortEnumerator {
public:
    explicit ListedPorts(std::vector<device::PortInfo> ports = {}) : ports_(std::move(ports)) {}
    std::vector<device::PortInfo> comports() override {
        std::lock_guard lock(mutex_);
        return ports_;
    }
    void set(std::vector<device::PortInfo> ports) {
        std::lock_guard lock(mutex_);
        ports_ = std::move(ports);
    }

private:
    std::mutex mutex_;
    std::vector<device::PortInfo> ports_;
};

inline device::PortInfo port(std::string device, int vid, int pid, std::string serial = "A10000001") {
    device::PortInfo p;
    p.device = std::move(device);
    p.vid = vid;
    p.pid = pid;
    p.serial_number = std::move(serial);
    return p;
}

// Waits (real time) until `done` holds; false after `seconds`.
inline bool eventually(const std::function<bool()>& done, double seconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A driver in a temporary files folder on a virtual clock whose ports are timeline links, with
// the port list the test fills and a GDTF file "mh.gdtf" of the standard modes beside it.
struct DriverBench {
    q58::test::TempDir dir;
    std::shared_ptr<ListedPorts> ports = std::make_shared<ListedPorts>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(std::chrono::microseconds(200));
    std::shared_ptr<std::atomic<bool>> refuse_open = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<ruchoma_glowa> glowa;

    DriverBench() {
        DmxDriverOptions o;
        o.files_dir = dir.path();
        o.clock = clock;
        o.ports = ports;
        o.open_port = [clock = clock, refuse = refuse_open](const device::PortInfo&, int baud) {
            if (refuse->load()) throw device::LinkError("Permission denied");
            return std::make_shared<TimelineLink>(clock, baud);
        };
        glowa = std::make_unique<ruchoma_glowa>(o);
        write_gdtf(dir / "mh.gdtf", gdtf_description("MH 5", standard_modes()));
    }
};

}  // namespace q58::sequencer::test
