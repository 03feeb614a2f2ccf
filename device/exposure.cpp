/*
 * Pure rules that turn a frame maximum and the current integration time into the next time for the
 * exposure searches and the live loops. The file also parses the averaging depth and keeps a
 * mutex-guarded running mean of spectra.
 */
#include "device/exposure.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace q58::device {

SearchRule with_cap(SearchRule rule, int cap_us) {
    rule.cap_us = cap_us;
    return rule;
}

bool outside_band(const SearchRule& rule, double maximum) {
    return maximum < rule.band_low || maximum > rule.band_high;
}

int scaled_time(double target, double maximum, int time_us, int cap_us) {
    // The negated tests also catch NaN: a maximum that is not positive, or a ratio that is NaN or
    // at least the cap, gives the cap. For example, target 33000, maximum 11000 and time 1000 µs
    // give 3000 µs.
    if (!(maximum > 0.0)) return cap_us;
    const double t = target / maximum * time_us;
    if (!(t < cap_us)) return cap_us;
    return static_cast<int>(std::trunc(t));
}

int next_search_time(const SearchRule& rule, double maximum, int time_us) {
    if (maximum < rule.band_low) return scaled_time(rule.dark_target, maximum, time_us, rule.cap_us);
    // Reached only at or above band_low, so on the bright side: with kWide, 0.75 × 1000 µs gives
    // 750, and never less than floor_us.
    const int t = static_cast<int>(std::trunc(rule.bright_factor * time_us));
    return std::max(t, rule.floor_us);
}

bool search_exhausted(const SearchRule& rule, double maximum, int requested_us) {
    // Each side stops only when the time asked for equals its limit exactly, and the maximum is
    // still beyond that side's stop level.
    return (maximum > rule.stop_bright_above && requested_us == rule.floor_us) ||
           (maximum < rule.stop_dark_below && requested_us == rule.cap_us);
}

bool channel2_first_look_accepted(double maximum, int time_2, int time_max) {
    return (maximum >= kFirstLookLow && maximum < kFirstLookHigh) || (maximum < kFirstLookHigh && time_2 >= time_max);
}

std::optional<int> live_time(const LiveRule& rule, double maximum, int time_us) {
    // Between too_dark and too_bright, both inclusive, the time stays. For example, channel 1 at
    // maximum 15000 and 1000 µs asks for 3333 µs.
    if (maximum < rule.too_dark) return scaled_time(rule.target, maximum, time_us, kMaxIntegrationUs);
    if (maximum > rule.too_bright)
        return std::max(static_cast<int>(std::trunc(rule.bright_factor * time_us)), kMinIntegrationUs);
    return std::nullopt;
}

std::optional<int> live_time_channel2(double maximum, int time_2) {
    return live_time(live::kChannel2, maximum, time_2);
}

std::optional<int> live_time_channel1(double maximum, int time_us) {
    return live_time(live::kChannel1, maximum, time_us);
}

double frame_maximum(std::span<const double> values) {
    if (values.empty()) return 0.0;
    return *std::max_element(values.begin(), values.end());
}

int live_average_depth(double n) {
    // NaN and infinities give 1; values beyond int's range are clamped to its largest value.
    if (!std::isfinite(n)) return 1;
    const double t = std::trunc(n);
    if (t < 1.0) return 1;
    if (t > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(t);
}

int live_average_depth(std::string_view text) {
    std::string s(text);
    // Spaces and tabs are trimmed on both sides, then the whole rest must parse: " 4.9 " gives 4,
    // while "3x" or an out-of-range number gives 1.
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return 1;
    s.erase(0, first);
    s.erase(s.find_last_not_of(" \t") + 1);
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || *end != '\0' || errno == ERANGE) return 1;
    return live_average_depth(v);
}

void LiveAverage::set_depth(int n) {
    std::lock_guard lock(mutex_);
    depth_ = std::max(n, 1);
    history_.clear();
}

int LiveAverage::depth() const {
    std::lock_guard lock(mutex_);
    return depth_;
}

std::size_t LiveAverage::history_size() const {
    std::lock_guard lock(mutex_);
    return history_.size();
}

std::vector<double> LiveAverage::update(std::span<const double> spectrum) {
    std::lock_guard lock(mutex_);
    if (depth_ <= 1) {
        history_.clear();
        return {spectrum.begin(), spectrum.end()};
    }
    // A spectrum of another length (a new grid) starts the history afresh.
    if (!history_.empty() && history_.front().size() != spectrum.size()) history_.clear();
    history_.emplace_back(spectrum.begin(), spectrum.end());
    // Only the newest depth_ spectra are kept. Until that many have arrived the mean is taken over
    // fewer; after two updates at depth 3 it averages two.
    if (history_.size() > static_cast<std::size_t>(depth_)) history_.erase(history_.begin(), history_.end() - depth_);
    std::vector<double> mean(spectrum.size(), 0.0);
    for (const auto& s : history_)
        for (std::size_t i = 0; i < mean.size(); ++i) mean[i] += s[i];
    const double count = static_cast<double>(history_.size());
    for (double& m : mean) m /= count;
    return mean;
}

}  // namespace q58::device
