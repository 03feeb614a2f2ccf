// Measurements of the spectrometer driver: raw shots, fixed-time spectra, automatic-exposure
// searches and N-shot averages, each passed through its variant of the processing chain.
//
// Every search judges the frames its own shots read, and a spectrum is made only from a frame
// taken by the measurement's last shot: a dropped or failed shot never lets an earlier slot
// content pass for a new measurement. Only the raw shots and raw searches put frames into the
// result slots; a processed measurement keeps its frames to itself, so one that made no
// spectrum leaves the slot as it was and its completion flag down.
//
// A shot fails when its trigger or read is not answered by the reply to its own command, and a
// measurement fails with its first failed shot, or when any of its exchanges (a time change, the
// time read-back) missed its reply or met another command's: its frames might not be its own.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "device/spectrometer_driver.hpp"

namespace q58::device {

// What the shots of one look of a search gave.
struct spectrometr_new::Look {
    bool ok = false;       // every shot of the look read a complete frame
    double maximum = 0.0;  // maximum of the last frame read (a saturated one too)
    RawFrame frame;        // the last shot's frame; empty when channel 2 dropped it as saturated
    RawFrame cut;          // the last shot's frame when channel 2 dropped it as saturated
};

// Replies gone astray, and connections set up, since it was made: a measurement publishes only
// when neither happened (a frame exposed before a reconnection may be of a device that was reset).
class spectrometr_new::ReplyWatch {
public:
    explicit ReplyWatch(const spectrometr_new& driver)
        : driver_(driver), start_(driver.astray_replies()), connections_(driver.connections()) {}
    bool clean(const char* what) const {
        if (driver_.connections() != connections_) {
            spdlog::warn("{}: the spectrometer was connected again during the measurement; no result", what);
            return false;
        }
        if (driver_.astray_replies() == start_) return true;
        spdlog::warn("{}: a reply of the device went astray during the measurement; no result", what);
        return false;
    }

private:
    const spectrometr_new& driver_;
    std::uint64_t start_;
    std::uint64_t connections_;
};

ChannelConstants spectrometr_new::channel_constants(const ChannelCalibration& c) const {
    ChannelConstants k;
    k.pixel_wavelengths = c.tablica_dlugosci;
    k.dark_a = c.wsp_a;
    k.dark_b = c.wsp_b;
    k.dark_multiplier = c.wsp_szumu;
    k.factors = c.tablica_kalibracyjna;
    k.reference_time_us = c.t_probkowania_kalibracyjny;
    return k;
}

ChainSwitches spectrometr_new::chain_switches() const {
    std::lock_guard lock(state_mutex_);
    return ChainSwitches{acquisition_.czy_delete_dark, acquisition_.czy_kalibracja, acquisition_.czy_denosiing,
                         acquisition_.old_dark_method};
}

std::vector<double> spectrometr_new::chain(int channel, std::span<const double> frame, const ChainSteps& steps,
                                           double dark_t, double cal_t, FrameCheck* check) {
    const ChannelCalibration c = channel == 1 ? calibration_1() : calibration_2();
    return process_frame(frame, channel_constants(c), chain_switches(), steps, dark_t, cal_t, check);
}

void spectrometr_new::store_slot(int channel, std::vector<double> values, const FrameCheck& check, int spectra) {
    std::lock_guard lock(state_mutex_);
    (channel == 1 ? acquisition_.pomiar_1 : acquisition_.pomiar_2) = std::move(values);
    (channel == 1 ? acquisition_.check_1 : acquisition_.check_2) = check;
    (channel == 1 ? acquisition_.spectra_1 : acquisition_.spectra_2) = spectra;
}

// The chain on a frame of the channel, stored with the frame's check. A mean that holds a
// saturated frame is saturated, though its own counts may stay below the limit.
void spectrometr_new::store_processed(int channel, std::span<const double> frame, const ChainSteps& steps,
                                      double dark_t, double cal_t, AveragedFrames averaged) {
    FrameCheck check;
    std::vector<double> spectrum = chain(channel, frame, steps, dark_t, cal_t, &check);
    if (averaged.saturated_peak > 0) {
        check.saturated = true;
        check.peak = std::max(check.peak, averaged.saturated_peak);
    }
    if (check.saturated) spdlog::debug("Channel {}: the frame is saturated (peak {:.0f} counts)", channel, check.peak);
    if (check.formula_for_floor)
        spdlog::debug("Channel {}: the frame's noise floor ({:.0f} counts) lies far above the dark formula's {:.0f} "
                     "counts; the formula's dark was removed",
                     channel, check.noise_floor, check.formula_dark);
    if (check.too_weak)
        spdlog::debug("Channel {}: no colour from the frame (peak {:.0f} counts, dark level {:.0f}): {}", channel,
                      check.maximum, check.dark_level, frame_check_reason(check));
    store_slot(channel, std::move(spectrum), check, averaged.spectra);
}

std::vector<double> spectrometr_new::get_pomiar_1() const { return get(acquisition_.pomiar_1); }
std::vector<double> spectrometr_new::get_pomiar_2() const { return get(acquisition_.pomiar_2); }
std::vector<double> spectrometr_new::get_pomiar_2_usredniony() const { return get(acquisition_.pomiar_2_usredniony); }

// ---- shots ----

RawFrame spectrometr_new::shot(int channel) {
    const auto triggered = std::chrono::steady_clock::now();
    // An exposure the device did not confirm gives no frame of its own.
    if (!wyzol_pomiar_dla_ustalonego_trybu()) return {};
    set(acquisition_.last_shot_middle, triggered + micros(exposure(channel) / 2));
    if (channel == 1) {
        clock().sleep_for(micros(kChannel1ExposureWait * time_1()));
        return read_channel_A();
    }
    clock().sleep_for(micros(kChannel2ExposureWait * time_2()));
    return read_channel_B();
}

namespace {

// The mean of the middles of the exposures of averaged frames.
std::optional<std::chrono::steady_clock::time_point> mean_middle(
    const std::vector<std::chrono::steady_clock::time_point>& middles) {
    if (middles.empty()) return std::nullopt;
    std::chrono::duration<double> sum{0};
    for (const auto& m : middles) sum += m - middles.front();
    return middles.front() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 sum / static_cast<double>(middles.size()));
}

}  // namespace

spectrometr_new::Look spectrometr_new::raw_look(int channel, int shots, bool publish) {
    Look look;
    for (int i = 0; i < shots; ++i) {
        look.frame.clear();
        look.cut.clear();
        // Says whether the last shot's frame reached the limit: a shot that gave none did not.
        if (channel == 2) set(acquisition_.raw_saturated, false);
        if (!czy_connected()) return {};
        RawFrame frame = shot(channel);
        if (frame.size() != static_cast<std::size_t>(kPixels)) {
            spdlog::warn("Channel {}: shot {} of {} gave no frame", channel, i + 1, shots);
            return {};
        }
        look.maximum = frame_maximum(frame);
        // Channel 2 drops saturated frames: they never reach the slot.
        if (channel == 2) set(acquisition_.raw_saturated, look.maximum >= kSaturatedCounts);
        if (channel == 2 && look.maximum >= kSaturatedCounts) {
            look.cut = std::move(frame);
            continue;
        }
        if (publish) store_slot(channel, frame);
        look.frame = std::move(frame);
    }
    look.ok = true;
    return look;
}

bool spectrometr_new::measure_1_short_bez_kalibracji() {
    Busy busy(*this);
    const Look look = raw_look(1, 1, true);
    return look.ok && !look.frame.empty();
}

bool spectrometr_new::measure_2_short_bez_kalibracji() {
    Busy busy(*this);
    const Look look = raw_look(2, 1, true);
    return look.ok && !look.frame.empty();
}

// ---- exposure search ----

spectrometr_new::Look spectrometr_new::search(int channel, const SearchRule& rule, int shots, Look look, bool publish) {
    for (int i = 0; i < rule.iteration_limit; ++i) {
        if (!look.ok || !outside_band(rule, look.maximum)) return look;
        if (rule.pause_1ms) clock().sleep_for(std::chrono::milliseconds(1));
        const int current = channel == 1 ? time_1() : time_2();
        const int t = next_search_time(rule, look.maximum, current);
        if (channel == 1)
            change_TIME_1(t);
        else
            change_TIME_2(t);
        look = raw_look(channel, shots, publish);
        if (look.ok && search_exhausted(rule, look.maximum, t)) return look;
    }
    if (look.ok && outside_band(rule, look.maximum))
        spdlog::info("Channel {} exposure search ended after {} iterations with maximum {}", channel,
                     rule.iteration_limit, look.maximum);
    return look;
}

// ---- fixed-time measurements ----

bool spectrometr_new::fixed(int channel, const ChainSteps& steps, const ReplyWatch& watch) {
    if (!czy_connected()) return false;
    const RawFrame frame = shot(channel);
    if (frame.size() != static_cast<std::size_t>(kPixels) || !watch.clean("Fixed-time measurement")) return false;
    const double t = exposure(channel);
    store_processed(channel, frame, steps, t, t);
    return true;
}

void spectrometr_new::measure_1_short() {
    Busy busy(*this);
    if (!czy_connected()) return;
    set_ret(false);
    if (fixed(1, chain::kFormula, ReplyWatch(*this))) set_ret(true);
}

void spectrometr_new::measure_2_short() {
    Busy busy(*this);
    if (!czy_connected()) return;
    set_ret(false);
    if (fixed(2, chain::kFormulaZeroed, ReplyWatch(*this))) set_ret(true);
}

void spectrometr_new::measure_both_short() {
    Busy busy(*this);
    if (!czy_connected()) return;
    set_ret(false);
    const ReplyWatch watch(*this);
    if (!wyzol_pomiar_dla_ustalonego_trybu()) return;
    clock().sleep_for(micros(kChannel1ExposureWait * time_1()));
    const RawFrame a = read_channel_A();
    const RawFrame b = read_channel_B();
    // A read that went astray leaves the other channel's frame in doubt too.
    if (!watch.clean("Both channels")) return;
    if (a.size() == static_cast<std::size_t>(kPixels)) {
        const double t = exposure(1);
        store_processed(1, a, chain::kBothFixed, t, t);
    }
    if (b.size() == static_cast<std::size_t>(kPixels)) {
        const double t = exposure(2);
        store_processed(2, b, chain::kBothFixed, t, t);
        set_ret(true);
    }
}

// ---- automatic measurements ----

bool spectrometr_new::measure_1_auto_impl() {
    set_ret(false);
    const ReplyWatch watch(*this);
    Look look = raw_look(1, 1, false);
    if (!look.ok) throw MeasurementError("Channel 1: no frame to start the exposure search");
    look = search(1, search::kWide, 1, std::move(look), false);
    if (!look.ok) {
        spdlog::warn("Channel 1: the last shot of the exposure search gave no frame; no spectrum");
        return false;
    }
    if (!watch.clean("Channel 1")) return false;
    const double t = exposure(1);
    store_processed(1, look.frame, chain::kFormulaZeroed, t, t);
    set_ret(true);
    return true;
}

void spectrometr_new::measure_1_auto_short() {
    Busy busy(*this);
    measure_1_auto_impl();
}

bool spectrometr_new::measure_2_auto_impl(int time_max) {
    set_ret(false);
    const ReplyWatch watch(*this);
    if (time_2() > kLongChannel2TimeUs) change_TIME_2(kRestartChannel2TimeUs);
    Look look = raw_look(2, 2, false);
    if (!look.ok) {
        spdlog::warn("Channel 2: no frame for the automatic measurement");
        return false;
    }
    if (!channel2_first_look_accepted(look.maximum, time_2(), time_max))
        look = search(2, with_cap(search::kChannel2Auto, time_max), 2, std::move(look), false);
    if (!look.ok || (look.frame.empty() && look.cut.empty())) {
        spdlog::warn("Channel 2: the last shot of the exposure search gave no usable frame; no spectrum");
        return false;
    }
    get_TIME_2();
    if (!watch.clean("Channel 2")) return false;
    const double t = exposure(2);
    // Light that saturates even where the search had to stop: its saturated frame is the result,
    // whose check says so.
    store_processed(2, look.frame.empty() ? look.cut : look.frame, chain::kAdaptiveZeroed, t, t);
    set_ret(true);
    return true;
}

void spectrometr_new::measure_2_auto_short(int time_max) {
    Busy busy(*this);
    measure_2_auto_impl(time_max);
}

bool spectrometr_new::measure_2_auto_LID_impl(int time_max) {
    set_ret(false);
    get_TIME_2();
    // The drain below may meet replies of an interrupted measurement: the watch starts after it.
    std::optional<ReplyWatch> watch;
    // Drain an exposure that may still be running from an interrupted measurement.
    bool ready = false;
    try {
        ready = ready_reply(exchange_line(cmd::kReadyPoll, false, false));
    } catch (const std::exception& e) {
        spdlog::warn("Ready query failed: {}", e.what());
    }
    if (!ready) read_channel_B();
    watch.emplace(*this);

    const Look first = raw_look(2, 1, false);
    if (!first.ok) throw MeasurementError("Channel 2: no frame to start the exposure search");
    Look look = first;
    if (!channel2_first_look_accepted(first.maximum, time_2(), time_max)) {
        if (time_2() > kLongPointTimeUs) change_TIME_2(kRestartPointTimeUs);
        Look extra = raw_look(2, 1, false);
        if (!extra.ok) {
            spdlog::warn("Channel 2: the point measurement's second shot gave no frame; no spectrum");
            return false;
        }
        // The search's first decision still goes by the first look's maximum.
        look.frame = std::move(extra.frame);
        look = search(2, with_cap(search::kChannel2Auto, time_max), 1, std::move(look), false);
    }
    if (!look.ok || (look.frame.empty() && look.cut.empty())) {
        spdlog::warn("Channel 2: the last shot of the exposure search gave no usable frame; no spectrum");
        return false;
    }
    if (!watch->clean("Channel 2 point")) return false;
    const double t = exposure(2);
    store_processed(2, look.frame.empty() ? look.cut : look.frame, chain::kAdaptiveZeroed, t, t);
    set_ret(true);
    return true;
}

void spectrometr_new::measure_2_auto_short_LID(int time_max) {
    Busy busy(*this);
    measure_2_auto_LID_impl(time_max);
}

void spectrometr_new::measure_both_auto_short() {
    Busy busy(*this);
    set_ret(false);
    const ReplyWatch watch(*this);
    const Look look_2 = raw_look(2, 1, false);
    if (!look_2.ok) throw MeasurementError("Channel 2: no frame to start the exposure search");
    search(2, search::kWide, 1, look_2, false);
    const Look look_1 = raw_look(1, 1, false);
    if (!look_1.ok) throw MeasurementError("Channel 1: no frame to start the exposure search");
    search(1, search::kChannel1Raw, 1, look_1, false);
    // The device has one time for both channels.
    if (time_1() > time_2())
        change_TIME_1(time_2());
    else
        change_TIME_2(time_1());
    fixed(1, chain::kFormula, watch);
    if (fixed(2, chain::kFormulaZeroed, watch)) set_ret(true);
}

RawFrame spectrometr_new::measure_1_auto_short_bez_kalibracji() {
    Busy busy(*this);
    const Look look = raw_look(1, 1, true);
    if (!look.ok) throw MeasurementError("Channel 1: no frame to start the exposure search");
    search(1, search::kChannel1Raw, 1, look, true);
    return raw_look(1, 1, true).frame;
}

RawFrame spectrometr_new::measure_2_auto_short_bez_kalibracji() {
    Busy busy(*this);
    const Look look = raw_look(2, 1, true);
    if (!look.ok) return {};
    search(2, search::kChannel2Raw, 1, look, true);
    return raw_look(2, 1, true).frame;
}

// ---- N-shot measurements ----

void spectrometr_new::measure_1_short_mulitiple(int N) {
    Busy busy(*this);
    set_ret_mulitple(false);
    set(acquisition_.exposure_middle, std::optional<std::chrono::steady_clock::time_point>{});
    if (czy_auto_time()) measure_1_auto_impl();
    const ReplyWatch watch(*this);
    std::vector<RawFrame> frames;
    std::vector<std::chrono::steady_clock::time_point> middles;
    for (int i = 0; i < std::max(N, 1); ++i) {
        Look look = raw_look(1, 1, false);
        if (!look.ok) {
            spdlog::warn("Channel 1: shot {} of {} gave no frame; no average", i + 1, N);
            return;
        }
        frames.push_back(std::move(look.frame));
        middles.push_back(get(acquisition_.last_shot_middle));
    }
    if (!watch.clean("Channel 1 average")) return;
    const double t = exposure(1);
    AveragedFrames averaged{static_cast<int>(frames.size()), 0.0};
    for (const RawFrame& f : frames)
        if (const double peak = frame_maximum(f); peak >= kSaturatedCounts)
            averaged.saturated_peak = std::max(averaged.saturated_peak, peak);
    store_processed(1, mean_frame(frames), chain::kFormula, t, t, averaged);
    set(acquisition_.exposure_middle, mean_middle(middles));
    set_ret_mulitple(true);
}

void spectrometr_new::measure_2_short_mulitiple(int N, int time_max) {
    Busy busy(*this);
    measure_2_average(N, time_max, false);
}

void spectrometr_new::measure_2_short_mulitiple_LID(int N, int time_max) {
    Busy busy(*this);
    measure_2_average(N, time_max, true);
}

// The point variant searches by the point measurement's rules and cannot be aborted.
void spectrometr_new::measure_2_average(int N, int time_max, bool point) {
    set_ret_mulitple(false);
    set(acquisition_.exposure_middle, std::optional<std::chrono::steady_clock::time_point>{});
    if (!point) set_czy_break(false);
    bool automatic_ok = false;
    if (czy_auto_time()) automatic_ok = point ? measure_2_auto_LID_impl(time_max) : measure_2_auto_impl(time_max);
    if (N == 1 && czy_auto_time()) {
        // The spectrum is the search's last frame.
        if (automatic_ok) {
            set(acquisition_.exposure_middle,
                std::optional<std::chrono::steady_clock::time_point>(get(acquisition_.last_shot_middle)));
            set_ret_mulitple(true);
        }
        return;
    }
    const ReplyWatch watch(*this);
    std::vector<RawFrame> frames;
    std::vector<std::chrono::steady_clock::time_point> middles;
    RawFrame cut;  // the last saturated frame
    std::chrono::steady_clock::time_point cut_middle{};
    for (int i = 0; i < std::max(N, 1); ++i) {
        Look look = raw_look(2, 1, false);
        if (!look.ok) {
            spdlog::warn("Channel 2: shot {} of {} gave no frame; no average", i + 1, N);
            return;
        }
        // A saturated frame is left out of the mean.
        if (!look.frame.empty()) {
            frames.push_back(std::move(look.frame));
            middles.push_back(get(acquisition_.last_shot_middle));
        } else if (!look.cut.empty()) {
            cut = std::move(look.cut);
            cut_middle = get(acquisition_.last_shot_middle);
        }
        clock().sleep_for(kAverageShotPause);
        if (!point && czy_break()) {
            spdlog::info("Channel 2: averaged measurement stopped after {} of {} shots", i + 1, N);
            return;
        }
    }
    if (!watch.clean("Channel 2 average")) return;
    try {
        const double t = exposure(2);
        if (frames.empty() && !cut.empty()) {
            // Every frame was saturated: the last one is the result, and its check says so.
            spdlog::warn("Channel 2: all {} frames of the average were saturated", N);
            store_processed(2, cut, chain::kAdaptive, t, t);
            set(acquisition_.exposure_middle, std::optional<std::chrono::steady_clock::time_point>(cut_middle));
        } else {
            store_processed(2, mean_frame(frames), chain::kAdaptive, t, t, {static_cast<int>(frames.size()), 0.0});
            set(acquisition_.exposure_middle, mean_middle(middles));
        }
        set_ret_mulitple(true);
    } catch (const std::exception& e) {
        spdlog::error("Channel 2: averaged measurement failed: {}", e.what());
    }
}

// ---- the chain on a caller's frame ----

std::vector<double> spectrometr_new::delete_dark_2(const std::vector<double>& frame) const {
    const ChannelCalibration c = calibration_2();
    std::vector<double> v = frame;
    if (v.empty()) return v;
    const double t = exposure(2);
    const FrameCheck check = check_frame(v, std::max(0.0, (t * c.wsp_a + c.wsp_b) * c.wsp_szumu));
    // A floor made of light is no dark level: the formula's dark is removed then, as in the chain.
    if (old_dark_method() || check.floor_above_formula)
        subtract_dark(v, t, c.wsp_a, c.wsp_b, c.wsp_szumu);
    else
        subtract_level(v, check.noise_floor);
    return v;
}

std::vector<double> spectrometr_new::wzorcowanie_pomiaru_kanal_1(const std::vector<double>& frame, int t) {
    return chain(1, frame, chain::kFormulaZeroed, exposure_us(t), exposure_us(t));
}

std::vector<double> spectrometr_new::wzorcowanie_pomiaru_kanal_2(const std::vector<double>& frame, int t) {
    return chain(2, frame, chain::kAdaptiveZeroed, exposure(2), exposure_us(t));
}

}  // namespace q58::device
