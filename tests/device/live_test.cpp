// Live acquisition against a scripted device: publishing, the live average, the adaptation of
// the integration time, and how the live thread stops.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "measurement_device.hpp"

namespace q58::device::test {
namespace {

// Waits (10 s at most) until the condition holds; the tests' outcome never depends on how long.
template <class F>
bool eventually(F f) {
    // Polls every 200 µs and gives up 10 s after the call, returning false.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!f()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Time stands still: an exposure started by the live loop never completes.
class FrozenClock : public Clock {
public:
    // now() never moves, so a wait for an exposure to end never finishes. sleep_for reports no
    // stop and sleeps 50 µs so the loop does not spin.
    time_point now() override { return time_point{}; }
    bool sleep_for(duration, std::stop_token = {}) override {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return true;
    }
};

// Time stands still, and the first wait for a running exposure (the channel-2 loop's 5 ms)
// lasts until the test releases it.
class GatedClock : public Clock {
public:
    time_point now() override { return time_point{}; }
    bool sleep_for(duration d, std::stop_token = {}) override {
        // Only the first 5 ms wait blocks. waiting_ tells the test that the loop is parked, then
        // the wait lasts up to 10 s for release().
        if (d == std::chrono::milliseconds(5)) {
            std::unique_lock lock(m_);
            if (!gate_used_) {
                gate_used_ = true;
                waiting_ = true;
                cv_.notify_all();
                // Stays false if the 10 s ran out before release().
                released_in_time_ = cv_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return true;
    }
    bool wait_until_gated() {
        std::unique_lock lock(m_);
        // True once the loop is parked in the gated wait, false after 10 s.
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_; });
    }
    void release() {
        std::lock_guard lock(m_);
        released_ = true;
        cv_.notify_all();
    }
    bool released_in_time() {
        std::lock_guard lock(m_);
        return released_in_time_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool gate_used_ = false;
    bool waiting_ = false;
    bool released_ = false;
    bool released_in_time_ = false;
};

// Virtual time: it moves only by the waits asked for, and by a microsecond at every look, so
// that a wait for an exposure ends. The first give-way poll can be held until the test lets it go.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(bool hold_first_give_way = false) : hold_(hold_first_give_way) {}
    // Each look at the clock advances it 1 µs, so a loop that polls now() for an exposure's end
    // gets there.
    time_point now() override {
        std::lock_guard lock(m_);
        offset_ += std::chrono::microseconds(1);
        return time_point{} + offset_;
    }
    bool sleep_for(duration d, std::stop_token = {}) override {
        std::unique_lock lock(m_);
        offset_ += d;
        // With hold_ set, the first kGiveWayPoll wait signals held_ and blocks until release(), up
        // to 10 s; later polls pass.
        if (d == live::kGiveWayPoll && hold_ && !held_) {
            held_ = true;
            cv_.notify_all();
            cv_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
        }
        return true;
    }
    duration elapsed() {
        std::lock_guard lock(m_);
        return offset_;
    }
    bool wait_until_held() {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return held_; });
    }
    void release() {
        std::lock_guard lock(m_);
        released_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    duration offset_{};
    bool hold_;
    bool held_ = false;
    bool released_ = false;
};

// Turns off dark removal, calibration and denoising, so the published spectra follow the scripted
// frames.
void plain_values(spectrometr_new& d) {
    d.set_czy_delete_dark(false);
    d.set_czy_kalibracja(false);
    d.set_czy_denosiing(false);
}

// Number of channel-2 reads before the first time command.
int reads_before_first_time(const MeasurementDevice& device) {
    // Counts the lines beginning "Q010001" sent before the first 'T' command; -1 if no 'T' was
    // ever sent.
    int reads = 0;
    for (const auto& line : device.lines()) {
        if (line[0] == 'T') return reads;
        // rfind at position 0 is a prefix test.
        if (line.rfind("Q010001", 0) == 0) ++reads;
    }
    return -1;
}

TEST(LiveChannel2, PublishesEachFrameAndAveragesTheLastN) {
    // The script gives every pixel 1000 plus the read's number, so the k-th read is flat at 1000 +
    // k.
    DriverOnDevice d([](int, int, int read) { return std::optional(flat(1000.0 + read)); });
    plain_values(*d.driver);
    d.driver->set_czy_auto_time(false);
    d.driver->set_live_average_n(3);
    d.driver->start_measure_2_loop();
    ASSERT_TRUE(eventually([&] { return d.device->reads(2) >= 8; }));
    d.driver->stop_live();
    EXPECT_FALSE(d.driver->live_running());
    const int k = d.device->reads(2);
    EXPECT_TRUE(d.driver->ret());
    // After k reads, the last spectrum is 1000 + k and the mean of reads k−2, k−1 and k is 1000 +
    // k − 1.
    EXPECT_EQ(d.driver->get_pomiar_2(), std::vector<double>(500, 1000.0 + k));
    EXPECT_EQ(d.driver->get_pomiar_2_usredniony(), std::vector<double>(500, 1000.0 + k - 1));

    // The history survives a stop; a new depth empties it; depth 1 publishes the spectrum itself.
    d.driver->set_live_average_n("abc");
    EXPECT_EQ(d.driver->N_live(), 1);
    d.driver->start_measure_2_loop();
    ASSERT_TRUE(eventually([&] { return d.device->reads(2) >= k + 2; }));
    d.driver->stop_live();
    EXPECT_EQ(d.driver->get_pomiar_2_usredniony(), d.driver->get_pomiar_2());
}

TEST(LiveChannel2, AdaptsTheTimeAfterSixReads) {
    struct Case {
        double peak;
        int start;
        int expected;
    };
    // The same peaks and times as LiveAdaptation, sent to the device in the form rb gives.
    for (const auto& c : {Case{19999, 1000, 1750}, Case{60000, 50, 11}}) {
        DriverOnDevice d([&](int, int, int) { return std::optional(peaked(c.peak)); });
        d.set_time(c.start);
        d.driver->start_measure_2_loop();
        ASSERT_TRUE(eventually([&] { return !d.device->times().empty(); }));
        d.driver->stop_live();
        EXPECT_EQ(d.device->times().front(), rb(c.expected));
        // Six reads go by before the first time command.
        EXPECT_EQ(reads_before_first_time(*d.device), 6);
    }

    // A peak of 40000 lies inside the band, so no time command is ever sent.
    DriverOnDevice steady([](int, int, int) { return std::optional(peaked(40000)); });
    steady.driver->start_measure_2_loop();
    ASSERT_TRUE(eventually([&] { return steady.device->reads(2) >= 20; }));
    steady.driver->stop_live();
    EXPECT_TRUE(steady.device->times().empty());
}

TEST(LiveChannel2, MissingFramesPublishNothingAndKeepTheTime) {
    // Every read returns no frame: nothing is published and the time is never changed.
    DriverOnDevice d([](int, int, int) { return std::optional<std::vector<double>>(); });
    d.driver->start_measure_2_loop();
    ASSERT_TRUE(eventually([&] { return d.device->reads(2) >= 20; }));
    d.driver->stop_live();
    EXPECT_FALSE(d.driver->ret());
    EXPECT_TRUE(d.device->times().empty());
}

TEST(LiveChannel2, StopDuringAnExposureLeavesItUnread) {
    // With the frozen clock and an exposure of 3000000, the single trigger never completes, and
    // stop_live returns without reading it.
    DriverOnDevice d([](int, int, int) { return std::optional(peaked(40000)); }, std::make_shared<FrozenClock>());
    d.set_time(3000000);
    d.driver->start_measure_2_loop();
    ASSERT_TRUE(eventually([&] { return d.device->count('M') == 1; }));
    d.driver->stop_live();
    EXPECT_EQ(d.device->count('M'), 1);
    EXPECT_EQ(d.device->reads(2), 0);
    EXPECT_FALSE(d.driver->live_running());
}

TEST(LiveChannel2, WaitsForTheExposureWithoutHoldingTheLink) {
    auto clock = std::make_shared<GatedClock>();
    DriverOnDevice d([](int, int, int) { return std::optional(peaked(40000)); }, clock);
    d.set_time(3000000);
    d.driver->start_measure_2_loop();
    ASSERT_TRUE(clock->wait_until_gated());
    // While the loop waits for its exposure, another thread's exchange goes through.
    EXPECT_EQ(d.driver->get_time(), rb(3000000));
    clock->release();
    d.driver->stop_live();
    // The gated wait ended by release(), not by its 10 s limit.
    EXPECT_TRUE(clock->released_in_time());
}

TEST(LiveChannel2, PausesOnlyForTheExposureWhileNobodyElseWantsTheLink) {
    auto clock = std::make_shared<VirtualClock>();
    DriverOnDevice d([](int, int, int) { return std::optional(peaked(40000)); }, clock);
    d.set_time(11);
    d.driver->start_measure_2_loop();
    ASSERT_TRUE(eventually([&] { return d.device->reads(2) >= 20; }));
    d.driver->stop_live();
    // 13.2 µs of exposure wait a frame, and a few looks at the clock.
    const auto per_frame = clock->elapsed() / d.device->reads(2);
    EXPECT_LT(per_frame, std::chrono::microseconds(100));
}

TEST(LiveChannel2, AThreadWaitingForTheLinkGoesFirst) {
    auto clock = std::make_shared<VirtualClock>(true);
    DriverOnDevice d([](int, int, int) { return std::optional(peaked(40000)); }, clock);
    d.set_time(11);
    // Declared outside the block so the thread outlives the lease; it joins when the test ends.
    std::jthread other;
    {
        // While the test holds the lease, the other thread's get_time must wait, which sets
        // link_wanted.
        const auto lease = d.driver->lend_link();
        other = std::jthread([&] { d.driver->get_time(); });
        ASSERT_TRUE(eventually([&] { return d.driver->link_wanted(); }));
        d.driver->start_measure_2_loop();
        // The loop sees the waiting thread before its first trigger and waits for it.
        ASSERT_TRUE(clock->wait_until_held());
    }
    // Leaving the block returns the lease, and the waiting thread's 'X' exchange goes through
    // before the loop is let go.
    ASSERT_TRUE(eventually([&] { return d.device->count('X') == 1; }));
    clock->release();
    ASSERT_TRUE(eventually([&] { return d.device->reads(2) >= 1; }));
    d.driver->stop_live();
    const auto lines = d.device->lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0][0], 'X');
    EXPECT_EQ(lines[1][0], 'M');
}

TEST(LiveChannel2, AnErrorOfTheChainEndsTheThread) {
    DriverOnDevice d([](int, int, int) { return std::optional(peaked(40000)); });
    auto c = d.driver->calibration_2();
    // Swapping in default_pixel_wavelengths(2) for channel 2's table makes processing of the first
    // frame fail.
    c.tablica_dlugosci = default_pixel_wavelengths(2);
    d.driver->set_calibration_2(c);
    d.driver->start_measure_2_loop();
    ASSERT_TRUE(eventually([&] { return !d.driver->live_running(); }));
    EXPECT_EQ(d.device->reads(2), 1);
    EXPECT_FALSE(d.driver->ret());
    // The thread has already ended, so there is nothing to join or wait for.
    d.driver->stop_live();  // returns at once
    // The lock was released: the driver still talks to the device.
    d.driver->measure_2_short_bez_kalibracji();
    EXPECT_EQ(d.device->reads(2), 2);
}

TEST(LiveChannel1, AdaptsAfterEveryPassAndStopsAfterTheRead) {
    struct Case {
        double peak;
        int expected;  // 0: no change
    };
    for (const auto& c : {Case{29999, 1666}, Case{61000, 0}, Case{61001, 750}}) {
        // Only the first time of 1000 gives the case's peak; every later time gives 40000, inside
        // the band, so at most one time command is sent.
        DriverOnDevice d([&](int, int t, int) { return std::optional(peaked(t == 1000 ? c.peak : 40000)); });
        d.set_time(1000);
        d.driver->start_measure_1_loop();
        ASSERT_TRUE(eventually([&] { return d.device->reads(1) >= 3; }));
        d.driver->stop_live();
        if (c.expected == 0) {
            EXPECT_TRUE(d.device->times().empty());
        } else {
            ASSERT_FALSE(d.device->times().empty());
            EXPECT_EQ(d.device->times().front(), rb(c.expected));
            // Line order: trigger, read, then the time command.
            EXPECT_EQ(d.device->lines()[2][0], 'T');  // trigger, read, then the time
        }
        // Every pass that was triggered was read.
        EXPECT_EQ(d.device->count('M'), d.device->reads(1));
        EXPECT_TRUE(d.driver->ret());
        EXPECT_EQ(d.driver->get_pomiar_1().size(), 500u);
    }
}

TEST(LiveBoth, OneTimeForBothChannelsAfterEveryPass) {
    DriverOnDevice d(
        [](int ch, int t, int) { return std::optional(peaked(std::min(65535.0, (ch == 1 ? 80.0 : 20.0) * t))); });
    d.set_time(1000);
    d.driver->start_measure_both_loop();
    ASSERT_TRUE(eventually([&] { return d.device->reads(2) >= 5; }));
    d.driver->stop_live();
    // Both channels end on the same exposure time.
    EXPECT_EQ(d.driver->time_1(), d.driver->time_2());
    EXPECT_EQ(d.device->count('M'), d.device->reads(1));
    EXPECT_EQ(d.device->reads(1), d.device->reads(2));
    EXPECT_EQ(d.driver->get_pomiar_1().size(), 500u);
    EXPECT_EQ(d.driver->get_pomiar_2().size(), 500u);
    // Per pass: at least the equalising time command.
    EXPECT_GE(d.device->count('T'), d.device->reads(1));
}

TEST(LiveThread, StartingAgainReplacesTheRunningLoop) {
    DriverOnDevice d([](int, int, int) { return std::optional(peaked(40000)); });
    d.driver->start_measure_2_loop();
    ASSERT_TRUE(eventually([&] { return d.device->reads(2) >= 2; }));
    // Starting the channel-1 loop ends the channel-2 loop, so channel-2 reads stop growing.
    d.driver->start_measure_1_loop();
    ASSERT_TRUE(eventually([&] { return d.device->reads(1) >= 2; }));
    const int channel_2_reads = d.device->reads(2);
    d.driver->stop_live();
    EXPECT_EQ(d.device->reads(2), channel_2_reads);
    // No capture is left running after stop_live.
    EXPECT_FALSE(d.driver->capture());
}

TEST(LiveThread, DestroyingTheDriverEndsARunningLoop) {
    // Pointers to the three loop starters, called on the driver through .*.
    for (auto start : {&spectrometr_new::start_measure_2_loop, &spectrometr_new::start_measure_1_loop,
                       &spectrometr_new::start_measure_both_loop}) {
        DriverOnDevice d([](int, int, int) { return std::optional(peaked(40000)); });
        ((*d.driver).*start)();
        ASSERT_TRUE(eventually([&] { return d.device->count('M') >= 2; }));
        // Destroying the driver must end its loop: no trigger may follow in the next 5 ms.
        d.driver.reset();
        const int triggers = d.device->count('M');
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(d.device->count('M'), triggers);
    }
}

}  // namespace
}  // namespace q58::device::test
