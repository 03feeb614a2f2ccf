#pragma once
// Test doubles for the spectrometer driver: a scripted in-memory link, a link straight into
// an in-process emulator, a clock the test moves by hand, and a fake port list.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/clock.hpp"
#include "device/link.hpp"
#include "device/serial_link.hpp"
#include "device/spectrometer_driver.hpp"
#include "emulator.hpp"
#include "sample_calibration.hpp"
#include "test_support.hpp"

namespace q58::device::test {

// Input held in memory: reads never wait.
class MemoryLink : public Link {
public:
    std::string readline() override {
        const auto lf = input_.find('\n');
        std::string out = lf == std::string::npos ? input_ : input_.substr(0, lf + 1);
        input_.erase(0, out.size());
        return out;
    }
    std::string read(std::size_t n) override {
        std::string out = input_.substr(0, n);
        input_.erase(0, out.size());
        return out;
    }
    std::size_t in_waiting() override { return input_.size(); }
    void reset_input_buffer() override { input_.clear(); }
    bool is_open() const override { return open_; }
    void open() override { open_ = true; }
    void close() override { open_ = false; }
    void push_input(const std::string& bytes) { input_ += bytes; }

protected:
    std::string input_;
    bool open_ = true;
};

// Every write takes the next scripted reply (if any) into the input buffer.
class ScriptedLink : public MemoryLink {
public:
    explicit ScriptedLink(std::deque<std::string> replies = {}) : replies_(std::move(replies)) {}
    void write(std::string_view bytes) override {
        if (fail_writes) throw LinkError("scripted write failure");
        if (!open_) throw LinkError("Socket not open");
        written.emplace_back(bytes);
        if (!replies_.empty()) {
            input_ += replies_.front();
            replies_.pop_front();
        }
    }
    std::string readline() override {
        if (!open_) throw LinkError("not open");
        return MemoryLink::readline();
    }
    std::string description() const override { return "scripted"; }

    std::vector<std::string> written;
    bool fail_writes = false;

private:
    std::deque<std::string> replies_;
};

// A link that hands every write to an emulator at once; reads never wait.
class EmulatorLink : public MemoryLink {
public:
    explicit EmulatorLink(std::shared_ptr<emulator::SpectrometerEmulator> emu) : emu_(std::move(emu)) {}
    void write(std::string_view bytes) override {
        if (!open_) throw LinkError("Socket not open");
        const auto result = emu_->process(bytes);
        for (const auto& r : result.replies) input_ += r.bytes;
        if (result.drop_connection) open_ = false;
    }
    std::string description() const override { return "emulator"; }

private:
    std::shared_ptr<emulator::SpectrometerEmulator> emu_;
};

// Plain pauses pass at once; a wait that can be stopped (the keep-alive's 2 s) lasts until
// the test advances the time. The time runs with the real clock, and every reading of it
// moves it on by `step` besides, so a loop that watches the time ends without real waiting.
class ManualClock : public Clock {
public:
    explicit ManualClock(duration step = std::chrono::milliseconds(5)) : step_(step) {}
    time_point now() override {
        std::lock_guard lock(m_);
        offset_ += step_;
        return current();
    }
    bool sleep_for(duration d, std::stop_token stop = {}) override {
        std::unique_lock lock(m_);
        if (!stop.stop_possible()) {
            offset_ += d;
            return true;
        }
        // Counted from the manual offset only, so real time does not end the wait.
        const auto deadline = offset_ + d;
        ++waits_;
        cv_.notify_all();
        return cv_.wait(lock, stop, [&] { return offset_ >= deadline; });
    }
    void advance(duration d) {
        std::lock_guard lock(m_);
        offset_ += d;
        cv_.notify_all();
    }
    // Blocks until the n-th stoppable wait has begun (10 s at most); false on time-out.
    bool wait_for_waits(int n) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return waits_ >= n; });
    }
    int waits() {
        std::lock_guard lock(m_);
        return waits_;
    }

private:
    time_point current() const { return std::chrono::steady_clock::now() + offset_; }

    std::mutex m_;
    std::condition_variable_any cv_;
    duration offset_{};
    duration step_;
    int waits_ = 0;
};

class FakePorts : public PortEnumerator {
public:
    std::vector<PortInfo> comports() override {
        std::lock_guard lock(m);
        return ports;
    }
    void set(std::vector<PortInfo> p) {
        std::lock_guard lock(m);
        ports = std::move(p);
    }
    std::mutex m;
    std::vector<PortInfo> ports;
};

inline PortInfo spectrometer_port(const std::string& device, std::string serial = std::string(30, 'S')) {
    PortInfo p;
    p.device = device;
    p.vid = kSpectrometerVid;
    p.pid = kSpectrometerPid;
    p.serial_number = std::move(serial);
    return p;
}

// A data folder holding the installation's calibration files.
inline void copy_installation_calibration(const std::filesystem::path& data_folder) {
    const auto src = std::filesystem::path(Q58_SOURCE_DIR) / "files" / "Calibration_data";
    const auto dst = data_folder / "files" / "Calibration_data";
    std::filesystem::create_directories(dst);
    std::filesystem::copy(src, dst,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// The record of the emulator's virtual instrument, as its sample ".calib" file holds it.
inline DeviceCalibrationRecord emulator_record() {
    return emulator::calibration_record(emulator::default_instrument());
}

// Driver options for tests: the given data folder, a manual clock,
// a fake port list and the emulator's calibration record; TCP only to 127.0.0.1.
inline DriverOptions test_options(const std::filesystem::path& data_folder, std::shared_ptr<ManualClock> clock,
                                  std::shared_ptr<FakePorts> ports, int tcp_port = 9) {
    DriverOptions o;
    o.data_folder = data_folder;
    o.default_address = DeviceAddress{"127.0.0.1", tcp_port};
    o.clock = std::move(clock);
    o.ports = std::move(ports);
    o.load_record = [](const std::filesystem::path&) {
        return std::optional<DeviceCalibrationRecord>(emulator_record());
    };
    o.tcp_timeout = 0.2;
    return o;
}

}  // namespace q58::device::test
