#pragma once
// Rules of the automatic exposure: the searches of the single and N-shot measurements, the
// adaptation of the live loops, and the live average of channel-2 spectra.
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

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
// measure_2_auto_short and measure_2_auto_short_LID (cap = time_max).
inline constexpr SearchRule kChannel2Auto{30000, 55000, 33000, 0.1, 11, 3000000, 55000, 30000, 10, true};
// measure_2_auto_short_bez_kalibracji.
inline constexpr SearchRule kChannel2Raw{35000, 55000, 45000, 0.1, 11, 3000000, 55000, 35000, 11, true};
// measure_1_auto_short and the channel-2 part of measure_both_auto_short.
inline constexpr SearchRule kWide{45000, 60000, 55000, 0.75, 11, 3000000, 45000, 45000, kChannel1SearchLimit, false};
// measure_1_auto_short_bez_kalibracji and the channel-1 part of measure_both_auto_short.
inline constexpr SearchRule kChannel1Raw{45000, 60000, 55000, 0.75, 200, 1000000, 45000, 45000, kChannel1SearchLimit,
                                         false};
}  // namespace search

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
