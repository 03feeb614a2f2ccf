#pragma once
// A programmable stand-in for the spectrometer on the far side of a link, for the measurement
// and live tests: each frame comes from a function of the channel, the integration time the
// device holds and the number of the read, so tests can script exact frame maxima.
#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/link.hpp"
#include "device/protocol.hpp"
#include "device/spectrometer_driver.hpp"
#include "device_test_support.hpp"

namespace q58::device::test {

// Counts of 288 pixels; nullopt: the device does not answer this read.
using FrameSource = std::function<std::optional<std::vector<double>>(int channel, int time_us, int read)>;

// A broad peak: `peak` counts at pixel 144 falling linearly to `base`.
inline std::vector<double> peaked(double peak, double base = 2000.0) {
    std::vector<double> v(288);
    for (int p = 0; p < 288; ++p)
        v[p] = std::round(base + (peak - base) * std::max(0.0, 1.0 - std::abs(p - 143) / 100.0));
    return v;
}

inline std::vector<double> flat(double value) { return std::vector<double>(288, value); }

class MeasurementDevice : public Link {
public:
    explicit MeasurementDevice(FrameSource source) : source_(std::move(source)) {}

    void write(std::string_view bytes) override {
        std::function<void(int, int)> hook;
        int channel = 0;
        int read = 0;
        {
            std::lock_guard lock(m_);
            const std::string line(bytes);
            lines_.push_back(line);
            if (silent_letters.find(line[0]) != std::string::npos) return;
            switch (line[0]) {
                case 'T':
                    code_ = parse_hex_le(line.substr(5, 6));
                    times_.push_back(code_to_time(code_));
                    input_ += "t0000\r\n";
                    break;
                case 'X':
                    input_ += "x0300" + hex_u24_le(code_) + "\r\n";
                    break;
                case 'M':
                    input_ += "m0000\r\n";
                    break;
                case 'R':
                    input_ += ready ? "r010080\r\n" : "r010000\r\n";
                    break;
                case 'Q': {
                    channel = line.rfind("Q010001", 0) == 0 ? 2 : 1;
                    read = ++reads_[channel - 1];
                    const auto counts = source_(channel, code_to_time(code_), read);
                    if (counts) {
                        std::vector<std::int16_t> samples;
                        for (double c : *counts)
                            samples.push_back(static_cast<std::int16_t>(static_cast<int>(c) - 32768));
                        input_ += encode_spectrum_reply(samples, static_cast<unsigned>(channel));
                    }
                    hook = on_read;
                    break;
                }
                default:
                    input_ += std::string(1, static_cast<char>(std::tolower(line[0]))) + "0000\r\n";
            }
        }
        if (hook) hook(channel, read);
    }
    std::string readline() override {
        std::lock_guard lock(m_);
        const auto lf = input_.find('\n');
        std::string out = lf == std::string::npos ? input_ : input_.substr(0, lf + 1);
        input_.erase(0, out.size());
        return out;
    }
    std::string read(std::size_t n) override {
        std::lock_guard lock(m_);
        std::string out = input_.substr(0, n);
        input_.erase(0, out.size());
        return out;
    }
    std::size_t in_waiting() override {
        std::lock_guard lock(m_);
        return input_.size();
    }
    void reset_input_buffer() override {
        std::lock_guard lock(m_);
        input_.clear();
    }
    bool is_open() const override { return true; }
    void open() override {}
    void close() override {}
    std::string description() const override { return "measurement device"; }

    // Integration times set with "T", as the device reads them back.
    std::vector<int> times() const {
        std::lock_guard lock(m_);
        return times_;
    }
    int reads(int channel) const {
        std::lock_guard lock(m_);
        return reads_[channel - 1];
    }
    int count(char letter) const {
        std::lock_guard lock(m_);
        return static_cast<int>(
            std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return l[0] == letter; }));
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(m_);
        return lines_;
    }
    void clear_log() {
        std::lock_guard lock(m_);
        lines_.clear();
        times_.clear();
        reads_[0] = reads_[1] = 0;
    }
    void set_time(int time_us) {
        std::lock_guard lock(m_);
        code_ = time_to_code(time_us);
    }

    std::string silent_letters;             // commands the device does not answer
    bool ready = true;                      // the ready poll's answer
    std::function<void(int, int)> on_read;  // called after each spectrum read (channel, read)

private:
    mutable std::mutex m_;
    FrameSource source_;
    std::string input_;
    std::vector<std::string> lines_;
    std::vector<int> times_;
    int reads_[2] = {0, 0};
    std::uint32_t code_ = time_to_code(200);
};

// A driver on a MeasurementDevice with the emulator instrument's calibration; plain waits pass
// at once.
struct DriverOnDevice {
    // `other_clock` replaces the manual clock (the live tests' clock that never moves).
    explicit DriverOnDevice(FrameSource source, std::shared_ptr<Clock> other_clock = nullptr)
        : clock(std::make_shared<ManualClock>()),
          ports(std::make_shared<FakePorts>()),
          device(std::make_shared<MeasurementDevice>(std::move(source))) {
        copy_installation_calibration(dir.path());
        DriverOptions options = test_options(dir.path(), clock, ports);
        if (other_clock) options.clock = std::move(other_clock);
        driver = std::make_unique<spectrometr_new>(options);
        driver->set_link(device);
        driver->set_czy_connected(true);
    }
    // Sets the time on both sides without logging it.
    void set_time(int t) {
        driver->set_time_1(t);
        driver->set_time_2(t);
        device->set_time(t);
    }
    q58::test::TempDir dir;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<FakePorts> ports;
    std::shared_ptr<MeasurementDevice> device;
    std::unique_ptr<spectrometr_new> driver;
};

// The time the device holds after "T" with t (it truncates to 0.2 µs steps).
inline int rb(int t) { return code_to_time(time_to_code(t)); }

}  // namespace q58::device::test
