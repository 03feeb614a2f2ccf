// Live acquisition against the emulated spectrometer behind a link paced at the USB serial
// link's real speed (460800 baud, 10 bits a character: a 1163-character spectrum reply takes
// 25.2 ms). Reports frames per second and their fraction of the link's limit, one spectrum
// reply per 25.2 ms.
#include <benchmark/benchmark.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "device/spectrometer_driver.hpp"
#include "emulator.hpp"
#include "sample_calibration.hpp"

namespace {

using namespace q58;
using Clock = std::chrono::steady_clock;

constexpr double kBaud = 460800.0;
constexpr double kCharSeconds = 10.0 / kBaud;
constexpr double kSpectrumReplyChars = 1163.0;

Clock::duration wire_time(std::size_t chars) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(chars * kCharSeconds));
}

// Waits until t the way a reader of a serial line is woken by its bytes: on time, not up to the
// calling thread's timer slack (50 µs by default on Linux) late.
void wait_until(Clock::time_point t) {
    if (Clock::now() >= t) return;
#ifdef __linux__
    const int slack = ::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    std::this_thread::sleep_until(t);
    if (slack > 0) ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0UL, 0UL, 0UL);
#else
    std::this_thread::sleep_until(t);
#endif
}

// The emulator behind a full-duplex line of the given speed: a command reaches the device when
// its last character has gone out, the reply starts then (the emulator's own computing is not
// the device's time), and each reply character arrives one character time after the one before.
class PacedLink : public device::Link {
public:
    explicit PacedLink(std::shared_ptr<emulator::SpectrometerEmulator> emu) : emu_(std::move(emu)) {}

    void write(std::string_view bytes) override {
        std::lock_guard lock(m_);
        const auto sent = std::max(Clock::now(), out_free_) + wire_time(bytes.size());
        out_free_ = sent;
        wait_until(sent);
        for (auto& r : emu_->process(bytes).replies) {
            const auto start = std::max(sent + r.delay, in_free_);
            for (std::size_t i = 0; i < r.bytes.size(); ++i)
                arrivals_.push_back({r.bytes[i], start + wire_time(i + 1)});
            in_free_ = start + wire_time(r.bytes.size());
        }
    }
    std::string readline() override {
        std::lock_guard lock(m_);
        std::string out;
        while (!arrivals_.empty()) {
            const auto [c, at] = arrivals_.front();
            wait_until(at);
            arrivals_.pop_front();
            out += c;
            if (c == '\n') break;
        }
        return out;
    }
    std::string read(std::size_t n) override {
        std::lock_guard lock(m_);
        std::string out;
        while (!arrivals_.empty() && out.size() < n) {
            wait_until(arrivals_.front().second);
            out += arrivals_.front().first;
            arrivals_.pop_front();
        }
        return out;
    }
    std::size_t in_waiting() override {
        std::lock_guard lock(m_);
        const auto now = Clock::now();
        return static_cast<std::size_t>(
            std::count_if(arrivals_.begin(), arrivals_.end(), [&](const auto& a) { return a.second <= now; }));
    }
    void reset_input_buffer() override {
        std::lock_guard lock(m_);
        const auto now = Clock::now();
        while (!arrivals_.empty() && arrivals_.front().second <= now) arrivals_.pop_front();
    }
    bool is_open() const override { return true; }
    void open() override {}
    void close() override {}
    std::string description() const override { return "emulator at 460800 baud"; }

private:
    std::mutex m_;
    std::shared_ptr<emulator::SpectrometerEmulator> emu_;
    std::deque<std::pair<char, Clock::time_point>> arrivals_;
    Clock::time_point out_free_{};
    Clock::time_point in_free_{};
};

struct Rig {
    std::filesystem::path folder;
    std::shared_ptr<emulator::SpectrometerEmulator> emu = std::make_shared<emulator::SpectrometerEmulator>();
    std::shared_ptr<PacedLink> link = std::make_shared<PacedLink>(emu);
    std::unique_ptr<device::spectrometr_new> driver;

    Rig() {
        folder = std::filesystem::temp_directory_path() /
                 ("q58_live_bench_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        const auto model = emulator::default_instrument();
        emulator::write_sample_calibration(folder / "files" / "Calibration_data", model);
        device::DriverOptions o;
        o.data_folder = folder;
        o.default_address = device::DeviceAddress{"127.0.0.1", 9};
        o.load_record = [model](const std::filesystem::path&) {
            return std::optional(emulator::calibration_record(model));
        };
        driver = std::make_unique<device::spectrometr_new>(o);
        driver->set_link(link);
        driver->set_czy_connected(true);
    }
    ~Rig() {
        driver.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// Runs a live loop for 2 s per iteration at the integration time range(0) µs without
// adaptation, and counts the spectra read.
template <void (device::spectrometr_new::*start)()>
void live(benchmark::State& state, int channel_reads) {
    Rig rig;
    rig.driver->set_czy_auto_time(false);
    // The device holds one time for both channels; each loop waits by its own channel's time.
    rig.driver->change_TIME_1(static_cast<int>(state.range(0)));
    rig.driver->change_TIME_2(static_cast<int>(state.range(0)));
    double frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto before = rig.emu->received_lines();
        const auto t0 = Clock::now();
        ((*rig.driver).*start)();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        rig.driver->stop_live();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        int reads = 0;
        const auto lines = rig.emu->received_lines();
        for (std::size_t i = before.size(); i < lines.size(); ++i) reads += lines[i][0] == 'Q';
        frames += static_cast<double>(reads) / channel_reads;
        rig.emu->clear_log();
    }
    const double fps = frames / seconds;
    const double limit = 1.0 / (kSpectrumReplyChars * kCharSeconds * channel_reads);
    state.counters["frames_per_s"] = fps;
    state.counters["fraction_of_link_limit"] = fps / limit;
}

void BM_live_channel_2(benchmark::State& s) { live<&device::spectrometr_new::start_measure_2_loop>(s, 1); }
void BM_live_channel_1(benchmark::State& s) { live<&device::spectrometr_new::start_measure_1_loop>(s, 1); }
void BM_live_both(benchmark::State& s) { live<&device::spectrometr_new::start_measure_both_loop>(s, 2); }

BENCHMARK(BM_live_channel_2)->Arg(11)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_live_channel_1)->Arg(11)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_live_both)->Arg(11)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
