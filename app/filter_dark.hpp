#pragma once
// Filter transmission and the dark-current sweep without widgets: the filter table and its
// curve and export, and the two sequences the tick advances one step per pass, with what they
// measure and show behind hooks so they run against a fake in tests.
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.hpp"

namespace q58::app {

// ---- filter ----
// Lists 0..5 of the filter table: base grid and values, filter grid and values, transmission
// grid and values. A transmission where the base is 0 is undefined: stored as NaN, drawn as a
// gap, written as an empty field.
inline constexpr std::size_t kFilterShots = 5;
std::vector<std::vector<double>> empty_filter_table(std::size_t n = 500);
// The mean of the shots value by value, to 3 decimals.
std::vector<double> mean_of_shots(const std::vector<std::vector<double>>& shots);
// Lists 4 and 5 from 0..3; false (the table unchanged) unless both are measured on one grid.
bool calculate_filter_curve(std::vector<std::vector<double>>& table);
// "Date:", "Time:", a lone ";", the header, then one line per index, decimal comma.
std::string filter_csv(const std::vector<std::vector<double>>& table,
                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

class FilterRun {
public:
    struct Hooks {
        std::function<void()> begin;  // status line, progress window, automatic exposure
        // One fixed-time spectrum of the current channel, drawn; empty when none came.
        std::function<std::vector<double>()> shot;
        std::function<void(int done)> progress;
        std::function<std::vector<double>()> grid;
        // The mean stored as base (true) or filter; the run's text-box line and drawing.
        std::function<void(bool base)> stored;
        std::function<void(bool base)> end;  // the run's button handler ends it
    };
    FilterRun(AppState& state, Hooks hooks) : state_(state), hooks_(std::move(hooks)) {}
    // One pass of the tick's filter block while a run is on.
    void step();

private:
    AppState& state_;
    Hooks hooks_;
    std::vector<std::vector<double>> shots_;
};

// ---- dark current ----
inline constexpr std::array<int, 17> kDarkTimes = {20,    100,   500,    1000,   2500,   5000,   7500,   10000, 25000,
                                                   50000, 75000, 100000, 250000, 500000, 750000, 900000, 1000000};
struct DarkLine {
    double a = 0, b = 0;
};
// The line through the first and the last point [time µs, mean count].
DarkLine dark_line(const std::vector<std::array<double, 2>>& points);

class DarkSweep {
public:
    struct Hooks {
        std::function<void(const std::string& line)> info;
        std::function<void(const std::string& text, const std::string& colour)> status;
        std::function<void(int t_us)> set_times;
        // One raw frame of the current channel, drawn; its values.
        std::function<std::vector<double>()> raw_frame;
        std::function<void()> draw_both;
        // The line is adopted by the current channel, the record rewritten; the sweep ends.
        std::function<void(const DarkLine& line, const std::vector<std::array<double, 2>>& points)> finished;
    };
    DarkSweep(AppState& state, Hooks hooks) : state_(state), hooks_(std::move(hooks)) {}
    void step();
    const std::vector<std::array<double, 2>>& points() const { return points_; }

private:
    AppState& state_;
    Hooks hooks_;
    std::vector<std::array<double, 2>> points_;
    std::size_t index_ = 0;
    int frames_ = 0;
};

}  // namespace q58::app
