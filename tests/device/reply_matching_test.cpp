// Every exchange takes only the reply to its own command: a reply the emulator holds back past
// the read time-out must never be taken for the answer to a later command, so a measurement
// either fails or reports the spectrum it really took.
#include <gtest/gtest.h>

#include <numeric>

#include "device_test_support.hpp"

namespace q58::device::test {
namespace {

// Time that passes only when the driver or the link waits; each reading moves it on by 1 µs so
// that loops which watch the time always end.
class VirtualClock : public Clock {
public:
    time_point now() override {
        std::lock_guard lock(m_);
        t_ += std::chrono::microseconds(1);
        return t_;
    }
    bool sleep_for(duration d, std::stop_token = {}) override {
        std::lock_guard lock(m_);
        t_ += d;
        return true;
    }
    void advance_to(time_point t) {
        std::lock_guard lock(m_);
        if (t > t_) t_ = t;
    }

private:
    std::mutex m_;
    time_point t_{};
};

// The emulator as a device that answers one command at a time, as its TCP server does: a reply
// held back by the slow-reply fault holds back every later reply too. A read waits up to the
// read time-out of the TCP link on the virtual clock.
class SequentialDeviceLink : public Link {
public:
    SequentialDeviceLink(std::shared_ptr<emulator::SpectrometerEmulator> emu, std::shared_ptr<VirtualClock> clock)
        : emu_(std::move(emu)), clock_(std::move(clock)) {}

    void write(std::string_view bytes) override {
        auto at = std::max(clock_->now(), free_at_);
        for (const auto& r : emu_->process(bytes).replies) {
            at += r.delay;
            pending_.push_back({at, r.bytes});
        }
        free_at_ = at;
    }
    std::string readline() override {
        const auto deadline = clock_->now() + kReadTimeout;
        for (;;) {
            arrive(clock_->now());
            const auto lf = arrived_.find('\n');
            if (lf != std::string::npos) return take(lf + 1);
            if (pending_.empty() || pending_.front().first > deadline) {
                clock_->advance_to(deadline);
                return take(arrived_.size());
            }
            clock_->advance_to(pending_.front().first);
        }
    }
    std::string read(std::size_t n) override {
        arrive(clock_->now());
        if (arrived_.empty() && !pending_.empty() && pending_.front().first <= clock_->now() + kReadTimeout) {
            clock_->advance_to(pending_.front().first);
            arrive(clock_->now());
        }
        return take(std::min(n, arrived_.size()));
    }
    std::size_t in_waiting() override {
        arrive(clock_->now());
        return arrived_.size();
    }
    void reset_input_buffer() override {
        arrive(clock_->now());
        arrived_.clear();
    }
    bool is_open() const override { return true; }
    void open() override {}
    void close() override {}
    std::string description() const override { return "sequential emulator"; }

    static constexpr std::chrono::milliseconds kReadTimeout{600};

private:
    void arrive(Clock::time_point now) {
        while (!pending_.empty() && pending_.front().first <= now) {
            arrived_ += pending_.front().second;
            pending_.pop_front();
        }
    }
    std::string take(std::size_t n) {
        std::string out = arrived_.substr(0, n);
        arrived_.erase(0, n);
        return out;
    }

    std::shared_ptr<emulator::SpectrometerEmulator> emu_;
    std::shared_ptr<VirtualClock> clock_;
    std::deque<std::pair<Clock::time_point, std::string>> pending_;
    std::string arrived_;
    Clock::time_point free_at_{};
};

// Sum of a spectrum over 400..800 nm: its level.
double level(const std::vector<double>& spectrum) {
    return std::accumulate(spectrum.begin() + 50, spectrum.begin() + 451, 0.0);
}

struct Rig {
    Rig() {
        copy_installation_calibration(dir.path());
        emu->set_noise(0.0);
        auto o = test_options(dir.path(), std::make_shared<ManualClock>(), std::make_shared<FakePorts>());
        o.clock = clock;
        driver = std::make_unique<spectrometr_new>(o);
        driver->set_link(std::make_shared<SequentialDeviceLink>(emu, clock));
        driver->set_czy_connected(true);
    }
    // The automatic channel-2 measurement from a time far too short, as the main window's
    // single measurement starts it; the number of spectrum reads it made.
    int automatic() {
        emu->clear_log();
        driver->set_ret(false);
        driver->change_TIME_2(1000);
        driver->measure_2_auto_short();
        int reads = 0;
        for (const auto& l : emu->received_lines()) reads += l.rfind("Q010001", 0) == 0;
        return reads;
    }

    q58::test::TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<emulator::SpectrometerEmulator> emu = [] {
        emulator::EmulatorOptions o;
        o.exposure_scale = 0.0;
        return std::make_shared<emulator::SpectrometerEmulator>(o);
    }();
    std::unique_ptr<spectrometr_new> driver;
};

TEST(ReplyMatching, ALateSpectrumReplyNeverPassesForALaterMeasurement) {
    // Around the TCP link's 0.6 s read time-out, its multiples and the ready poll's 1 s.
    for (const int ms : {300, 550, 600, 650, 900, 1150, 1250, 1900, 2600, 4000, 5600}) {
        const std::chrono::milliseconds hold(ms);
        SCOPED_TRACE(std::to_string(hold.count()) + " ms");
        Rig rig;
        const int reads = rig.automatic();
        ASSERT_TRUE(rig.driver->ret());
        const double reference = level(rig.driver->get_pomiar_2());
        const int reference_time = rig.driver->time_2();

        // The same measurement with its last spectrum reply held back.
        emulator::Faults f;
        f.letters = "Q";
        f.pass = reads - 1;
        f.delay = hold;
        f.slow = 1;
        rig.emu->set_faults(f);
        const auto is_its_own = [&] {
            EXPECT_NEAR(level(rig.driver->get_pomiar_2()) / reference, 1.0, 0.005);
            EXPECT_EQ(rig.driver->time_2(), reference_time);
            EXPECT_EQ(rig.driver->time_2(), code_to_time(rig.emu->time_code()));
        };
        rig.automatic();
        if (hold < SequentialDeviceLink::kReadTimeout) {
            EXPECT_TRUE(rig.driver->ret());
        }
        if (rig.driver->ret()) is_its_own();

        // Then measurements one after another until one succeeds: each reports its own spectrum
        // or nothing.
        bool succeeded = false;
        for (int n = 0; n < 20 && !succeeded; ++n) {
            SCOPED_TRACE("measurement " + std::to_string(n + 1) + " after the held one");
            rig.automatic();
            succeeded = rig.driver->ret();
            if (succeeded) is_its_own();
        }
        EXPECT_TRUE(succeeded);
        EXPECT_FALSE(rig.driver->czy_trwa_pomiar());
    }
}

}  // namespace
}  // namespace q58::device::test
