// Live acquisition: a thread of the driver measures without pause on the selected channel,
// publishes every spectrum through its result slot and `ret`, and adapts the integration time.
#include <spdlog/spdlog.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <chrono>

#include "device/spectrometer_driver.hpp"
#include "foundations/platform/error_hooks.hpp"

namespace q58::device {

namespace {

// The live loops wait for exposures of a few hundred microseconds, and every microsecond a wait
// ends late the link stands idle between two frames. Linux lets a thread's timed waits end up
// to its timer slack (50 µs by default) late so that wake-ups can be batched; the live thread
// asks for its waits to end on time.
void precise_live_waits() {
#ifdef __linux__
    ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);  // 1 µs, in nanoseconds
#endif
}

}  // namespace

void spectrometr_new::start_live(void (spectrometr_new::*loop)(std::stop_token), const char* name) {
    std::lock_guard lock(acquisition_.live_mutex);
    auto& thread = acquisition_.thread;
    // One live thread at a time: a loop still running is stopped before the new one starts.
    if (thread.joinable()) {
        set_capture(false);
        thread.request_stop();
        thread.join();
    }
    {
        std::lock_guard state(state_mutex_);
        acquisition_.capture = true;
        acquisition_.live_running = true;
    }
    thread = std::jthread(foundations::guarded(name, [this, loop](std::stop_token stop) {
        struct Running {
            spectrometr_new& driver;
            ~Running() { driver.set(driver.acquisition_.live_running, false); }
        } running{*this};
        precise_live_waits();
        try {
            (this->*loop)(stop);
        } catch (const std::exception& e) {
            spdlog::error("Live acquisition ended: {}", e.what());
        }
    }));
}

void spectrometr_new::start_measure_2_loop() { start_live(&spectrometr_new::measure_2_loop_short, "live channel 2"); }
void spectrometr_new::start_measure_1_loop() { start_live(&spectrometr_new::measure_1_loop_short, "live channel 1"); }
void spectrometr_new::start_measure_both_loop() {
    start_live(&spectrometr_new::measure_both_loop_short, "live both channels");
}

void spectrometr_new::stop_live() {
    std::lock_guard lock(acquisition_.live_mutex);
    set_capture(false);
    if (acquisition_.thread.joinable()) acquisition_.thread.join();
}

void spectrometr_new::set_live_average_n(double n) {
    const int depth = live_average_depth(n);
    std::lock_guard lock(state_mutex_);
    acquisition_.live_average.set_depth(depth);
    acquisition_.N_live = depth;
}

void spectrometr_new::set_live_average_n(std::string_view n) { set_live_average_n(double(live_average_depth(n))); }

std::vector<double> spectrometr_new::update_live_average_2(const std::vector<double>& spectrum) {
    return acquisition_.live_average.update(spectrum);
}

void spectrometr_new::give_way() {
    for (auto waited = Clock::duration::zero(); _lock.waiting() > 0 && waited < live::kGiveWayLimit;
         waited += live::kGiveWayPoll)
        clock().sleep_for(live::kGiveWayPoll);
}

// Each step makes at most one exchange (the trigger, or the frame read with its ready poll),
// which holds the exchange lock for itself; the processing and the waits run without it, so
// the keep-alive, and a time change, can come between two steps.
void spectrometr_new::measure_2_loop_short(std::stop_token stop) {
    bool outstanding = false;
    bool confirmed = false;  // the device answered the outstanding trigger
    std::uint64_t triggered_in = 0;  // the connection the outstanding trigger was sent in
    Clock::time_point timer = clock().now();
    int settle = 0;
    while (true) {
        const Clock::duration exposure_wait = micros(kChannel2ExposureWait * time_2());
        if (outstanding && clock().now() - timer > exposure_wait) {
            give_way();
            ++settle;
            outstanding = false;
            // An exposure the device did not confirm has no frame of its own to read, nor has one
            // begun before a reconnection (the device may have been reset since).
            RawFrame frame = confirmed ? read_channel_B_dla_loop() : RawFrame{};
            if (connections() != triggered_in) frame.clear();
            double reference = live::kNeutralMaximum;
            if (frame.size() == static_cast<std::size_t>(kPixels)) {
                reference = frame_maximum(frame);
                const double t = exposure(2);
                FrameCheck check;
                std::vector<double> spectrum = chain(2, frame, chain::kAdaptiveZeroed, t, t, &check);
                std::vector<double> average = acquisition_.live_average.update(spectrum);
                std::lock_guard state(state_mutex_);
                acquisition_.pomiar_2 = std::move(spectrum);
                acquisition_.check_2 = check;
                acquisition_.spectra_2 = 1;
                acquisition_.pomiar_2_usredniony = std::move(average);
                acquisition_.ret = true;
            }
            timer = clock().now();
            if (czy_auto_time() && settle > live::kSettleReads) {
                if (const auto t = live_time_channel2(reference, time_2())) {
                    change_TIME_2(*t);
                    settle = 0;
                }
            }
        } else if (!outstanding) {
            // The keep-alive and the GUI thread take the link here when they wait for it.
            give_way();
            triggered_in = connections();
            confirmed = wyzol_pomiar_dla_ustalonego_trybu_dla_loop();
            outstanding = true;
            timer = clock().now();
        } else {
            // The exposure is still running: wait for its end, in steps of at most the poll.
            const Clock::duration left = exposure_wait - (clock().now() - timer);
            clock().sleep_for(std::clamp(left, Clock::duration::zero(), Clock::duration(live::kExposurePoll)));
        }
        if (!capture() || stop.stop_requested()) return;
    }
}

double spectrometr_new::live_publish(int channel, const RawFrame& frame, const ChainSteps& steps) {
    if (frame.size() != static_cast<std::size_t>(kPixels)) return live::kNeutralMaximum;
    const double t = exposure(channel);
    store_processed(channel, frame, steps, t, t);
    return frame_maximum(frame);
}

void spectrometr_new::measure_1_loop_short(std::stop_token stop) {
    while (true) {
        give_way();
        const std::uint64_t triggered_in = connections();
        const bool confirmed = wyzol_pomiar_dla_ustalonego_trybu();
        clock().sleep_for(micros(kChannel1ExposureWait * time_1()));
        RawFrame frame = confirmed ? read_channel_A() : RawFrame{};
        if (connections() != triggered_in) frame.clear();
        const double reference = live_publish(1, frame, chain::kFormula);
        set_ret(true);
        if (czy_auto_time()) {
            if (const auto t = live_time_channel1(reference, time_1())) change_TIME_1(*t);
        }
        if (!capture() || stop.stop_requested()) return;
    }
}

void spectrometr_new::measure_both_loop_short(std::stop_token stop) {
    while (true) {
        give_way();
        const std::uint64_t triggered_in = connections();
        const bool confirmed = wyzol_pomiar_dla_ustalonego_trybu();
        clock().sleep_for(micros(kChannel1ExposureWait * time_1()));
        RawFrame frame_1 = confirmed ? read_channel_A() : RawFrame{};
        RawFrame frame_2 = confirmed ? read_channel_B() : RawFrame{};
        if (connections() != triggered_in) {
            frame_1.clear();
            frame_2.clear();
        }
        const double reference_1 = live_publish(1, frame_1, chain::kFormula);
        const double reference_2 = live_publish(2, frame_2, chain::kFormulaZeroed);
        set_ret(true);
        if (czy_auto_time()) {
            // The same rule as the channel-1 loop for each channel, then one time for both.
            if (const auto t = live_time_channel1(reference_2, time_2())) change_TIME_2(*t);
            if (const auto t = live_time_channel1(reference_1, time_1())) change_TIME_1(*t);
            if (time_1() > time_2())
                change_TIME_1(time_2());
            else
                change_TIME_2(time_1());
        }
        if (!capture() || stop.stop_requested()) return;
    }
}

}  // namespace q58::device
