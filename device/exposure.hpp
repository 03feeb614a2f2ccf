#pragma once
// Rules of the automatic exposure: the searches of the single and N-shot measurements, the
// adaptation of the live loops, and the live average of channel-2 spectra.
#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "device/processing.hpp"
#include "device/protocol.hpp"

namespace q58::device {

// A measurement could not start: its first shot gave no frame.
class MeasurementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One exposure search: while the frame maximum lies outside [band_low, band_high], a new time is
// requested from the channel's current time and the frame is taken again.
struct SearchRule {
    double band_low;           // too dark below this
    double band_high;          // too bright above this
    double dark_target;        // too dark: t = int(dark_target / max * time)
    double bright_factor;      // too bright: t = int(bright_factor * time)
    int floor_us;              // shortest time the search asks for
    int cap_us;                // longest time (the caller's time_max where it has one)
    double stop_bright_above;  // stop once the floor is reached and the maximum is still above
    double stop_dark_below;    // stop once the cap is reached and the maximum is still below
    int iteration_limit;
    bool pause_1ms;  // wait 1 ms at the start of every iteration
};

// Channel-1 searches have no natural end when frames stop arriving; this bound lets the
// bright-side factor 0.75 walk the whole 3000000..11 µs range and then ends the search.
inline constexpr int kChannel1SearchLimit = 50;

namespace search {
// Shortest and longest times of the raw channel-1 searches.
inline constexpr int kRawFloorUs = 200;
inline constexpr int kRawCapUs = 1000000;
// clang-format off
//                                       band          dark    bright  floor              cap                stop          limit                 1 ms
// measure_2_auto_short and measure_2_auto_short_LID (cap = time_max).
inline constexpr SearchRule kChannel2Auto{30000, 55000, 33000, 0.1,  kMinIntegrationUs, kMaxIntegrationUs, 55000, 30000, 10,                   true};
// measure_2_auto_short_bez_kalibracji.
inline constexpr SearchRule kChannel2Raw {35000, 55000, 45000, 0.1,  kMinIntegrationUs, kMaxIntegrationUs, 55000, 35000, 11,                   true};
// measure_1_auto_short and the channel-2 part of measure_both_auto_short.
inline constexpr SearchRule kWide        {45000, 60000, 55000, 0.75, kMinIntegrationUs, kMaxIntegrationUs, 45000, 45000, kChannel1SearchLimit, false};
// measure_1_auto_short_bez_kalibracji and the channel-1 part of measure_both_auto_short.
inline constexpr SearchRule kChannel1Raw {45000, 60000, 55000, 0.75, kRawFloorUs,       kRawCapUs,         45000, 45000, kChannel1SearchLimit, false};
// clang-format on
}  // namespace search

// Channel 2's raw shots drop frames of kSaturatedCounts or more: a saturated frame never reaches a
// slot.

// A shot waits this multiple of the channel's integration time before it reads the frame.
inline constexpr double kChannel1ExposureWait = 1.1;
inline constexpr double kChannel2ExposureWait = 1.2;

// The automatic channel-2 measurement first brings a time above kLongChannel2TimeUs down to
// kRestartChannel2TimeUs; the point measurement, when its first look is not taken, one above
// kLongPointTimeUs down to kRestartPointTimeUs.
inline constexpr int kLongChannel2TimeUs = 800000;
inline constexpr int kRestartChannel2TimeUs = 50000;
inline constexpr int kLongPointTimeUs = 1000000;
inline constexpr int kRestartPointTimeUs = 500;

// The first look of an automatic channel-2 measurement is taken as it is when its maximum lies
// in [kFirstLookLow, kFirstLookHigh), or below kFirstLookHigh with the time already at its cap.
inline constexpr double kFirstLookLow = 35000;
inline constexpr double kFirstLookHigh = 57000;

// The shots of the averaged channel-2 measurements are this far apart.
inline constexpr std::chrono::milliseconds kAverageShotPause{10};

// A live loop's adaptation: below too_dark it asks for int(target / maximum × time), at most
// kMaxIntegrationUs; above too_bright for int(bright_factor × time), at least kMinIntegrationUs.
struct LiveRule {
    double too_dark;
    double target;
    double too_bright;
    double bright_factor;
};

namespace live {
inline constexpr LiveRule kChannel2{20000, 35000, 55000, 0.15};
// The channel-1 loop, and each channel of the both-channel loop.
inline constexpr LiveRule kChannel1{30000, 50000, 61000, 0.75};
// A missing frame counts as this maximum, which changes no time.
inline constexpr double kNeutralMaximum = 35000;
// The channel-2 loop changes the time only after more reads than this since the last change.
inline constexpr int kSettleReads = 5;
// A live loop lets a thread that waits for the link take it first: it looks every
// kGiveWayPoll whether that thread has it, for at most kGiveWayLimit.
inline constexpr std::chrono::microseconds kGiveWayPoll{50};
inline constexpr std::chrono::milliseconds kGiveWayLimit{1};
// The channel-2 loop's longest wait while an exposure runs.
inline constexpr std::chrono::milliseconds kExposurePoll{5};
}  // namespace live

// The rule with another cap (the measurements' time_max).
SearchRule with_cap(SearchRule rule, int cap_us);

// The maximum lies outside the search band.
bool outside_band(const SearchRule& rule, double maximum);
// The time a search asks for next. A maximum of 0 (no light at all) asks for the cap.
int next_search_time(const SearchRule& rule, double maximum, int time_us);
// The search stops: the time asked for has reached its limit and the maximum is still outside.
bool search_exhausted(const SearchRule& rule, double maximum, int requested_us);

// The first look of the automatic channel-2 measurements is taken without searching.
bool channel2_first_look_accepted(double maximum, int time_2, int time_max);

// The live loops' adaptation; empty when the time stays.
std::optional<int> live_time(const LiveRule& rule, double maximum, int time_us);
std::optional<int> live_time_channel2(double maximum, int time_2);
std::optional<int> live_time_channel1(double maximum, int time_us);

// Time for "int(ratio)" with a cap: ratio = target / maximum * time, truncated; a maximum of 0
// or less gives the cap.
int scaled_time(double target, double maximum, int time_us, int cap_us);

// Largest value; 0 for an empty list.
double frame_maximum(std::span<const double> values);

// Averaging depth from an operator's entry: a whole number, truncated; text that is not a
// number gives 1, and anything below 1 becomes 1.
int live_average_depth(double n);
int live_average_depth(std::string_view text);

// The last N channel-2 live spectra and their mean; safe to use from the live thread and the
// main window's thread at once.
class LiveAverage {
public:
    // Sets the depth (at least 1) and empties the history.
    void set_depth(int n);
    int depth() const;
    // Adds a spectrum and returns the mean per wavelength over the history; with depth 1 the
    // history is emptied and the spectrum itself is returned.
    std::vector<double> update(std::span<const double> spectrum);
    std::size_t history_size() const;

private:
    mutable std::mutex mutex_;
    int depth_ = 1;
    std::vector<std::vector<double>> history_;
};

}  // namespace q58::device
