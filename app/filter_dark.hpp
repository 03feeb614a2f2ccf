#pragma once
// Filter transmission and the dark-current sweep without widgets: the filter table and its
// curve and export, and the two sequences the tick advances one step per pass, with what they
// measure and show behind hooks so they run against a fake in tests.
#include <array>
#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/app_state.hpp"

namespace q58::app {

// ---- filter ----
// Lists 0..5 of the filter table: base grid and values, filter grid and values, transmission
// grid and values. A transmission where the base does not stand clear of its noise is undefined:
// stored as NaN, drawn as a gap, written as "n/a".
inline constexpr std::size_t kFilterShots = 5;
std::vector<std::vector<double>> empty_filter_table(std::size_t n = 500);
// The mean of the shots value by value, to 3 decimals.
std::vector<double> mean_of_shots(const std::vector<std::vector<double>>& shots);

// The noise of a spectrum of the processing chain at each of its `n` wavelengths (350 nm on, 1 nm
// apart), in its units: the frame's pixel noise (counts, one standard deviation) through the
// calibration step, factor × reference time / time, when it ran.
std::vector<double> spectrum_noise(double pixel_noise, std::span<const double> factors, double reference_time_us,
                                   double time_us, bool calibrated, std::size_t n = 500);
// A base stands clear of its noise where it is this many times its noise or more: there the
// base's noise moves the transmission by a tenth of itself at most.
inline constexpr double kBaseSignalToNoise = 10.0;
// Per value: the base stands clear of its noise. Without a noise (empty), wherever it is above 0.
std::vector<bool> base_above_noise(const std::vector<double>& base, const std::vector<double>& noise);
// The wavelengths a mask holds, as ranges: "412-849 nm", "380-420, 500-849 nm"; empty for none.
std::string ranges_text(const std::vector<double>& grid, const std::vector<bool>& mask);

// What "Calculate Curve" did: the curve (lists 4 and 5), or why not; the range it is defined over.
struct FilterCurveOutcome {
    bool ok = false;
    std::string why;     // the refusal, for the status line
    std::string range;   // where the transmission is defined (ranges_text)
    bool whole = false;  // over the whole grid
};
// Lists 4 and 5 from 0..3: the filter over the base wherever the base stands clear of its noise
// (`base_noise`, per value of the base; empty: wherever it is above 0), NaN elsewhere. Refused (the
// table unchanged) unless both are measured on one grid and the base stands clear somewhere.
FilterCurveOutcome calculate_filter_curve(std::vector<std::vector<double>>& table,
                                          const std::vector<double>& base_noise = {});
// "Date:", "Time:", a lone ";", the header, then one line per index, decimal comma. A pair not
// measured is written as empty fields, an undefined transmission as "n/a".
std::string filter_csv(const std::vector<std::vector<double>>& table,
                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// A shot as the device gave it: `fresh` only when that shot stored a new spectrum or frame. A
// rejected, saturated or silent shot leaves the previous one in the driver, which never counts.
struct DeviceShot {
    std::vector<double> values;
    bool fresh = false;
    bool saturated = false;  // the frame read (kept or dropped) reached the sensor's limit
    std::vector<double> noise;  // a spectrum's noise at each of its values (spectrum_noise); empty: not known
    std::string why;            // the peak and time of a saturated one
};
// Shots tried for each one a run needs before the run gives up.
inline constexpr int kShotAttempts = 3;
// Calls `shot` until it gives a fresh shot, at most kShotAttempts times; the last shot when none
// was fresh.
DeviceShot fresh_shot(const std::function<DeviceShot()>& shot);

// Runs `device` (the device exchanges of one step) off the GUI thread, then `done` on the GUI
// thread; the sequence waits for `done` before its next step. Empty: both at once, in the caller.
using DeviceRunner = std::function<void(std::function<void()> device, std::function<void()> done)>;

class FilterRun {
public:
    struct Hooks {
        std::function<void()> begin;          // status line, progress window
        std::function<void()> auto_exposure;  // device: sets the time when automatic exposure is on
        std::function<DeviceShot()> shot;     // device: one fixed-time spectrum of the current channel
        std::function<void(const std::vector<double>&)> draw;  // a fresh shot
        std::function<void(int done)> progress;
        std::function<std::vector<double>()> grid;
        // The mean stored as base (true) or filter; the run's text-box line and drawing.
        std::function<void(bool base)> stored;
        std::function<void(bool base)> end;  // the run's button handler ends it
        // No new spectrum after kShotAttempts shots, or a base without light: the run ends with
        // nothing stored.
        std::function<void(bool base, const std::string& why)> failed;
        DeviceRunner run_device;
    };
    FilterRun(AppState& state, Hooks hooks) : state_(state), hooks_(std::move(hooks)) {}
    // One pass of the tick's filter block while a run is on; nothing while a device step runs.
    void step();
    // The run was ended from outside: a device step still running is not taken.
    void abandon() { ++generation_; }
    bool waiting() const { return waiting_; }

private:
    void on_device(std::function<void()> device, std::function<void()> done);
    static std::vector<double> mean_noise(const std::vector<std::vector<double>>& noises, std::size_t n);

    AppState& state_;
    Hooks hooks_;
    std::vector<std::vector<double>> shots_;
    std::vector<std::vector<double>> noises_;  // each shot's noise
    bool waiting_ = false;
    unsigned generation_ = 0;
};

// ---- dark current ----
inline constexpr std::array<int, 17> kDarkTimes = {20,    100,   500,    1000,   2500,   5000,   7500,   10000, 25000,
                                                   50000, 75000, 100000, 250000, 500000, 750000, 900000, 1000000};
struct DarkLine {
    double a = 0, b = 0;
};
// The line through the first and the last point [time µs, mean count].
DarkLine dark_line(const std::vector<std::array<double, 2>>& points);
// The channel's dark coefficients for a line through measured counts: the processing chain takes
// (a·t + b)·multiplier as the dark, so the counts' line is divided by the channel's multiplier.
DarkLine dark_coefficients(const DarkLine& counts, double multiplier);

class DarkSweep {
public:
    struct Hooks {
        std::function<void(const std::string& line)> info;
        std::function<void(const std::string& text, const std::string& colour)> status;
        std::function<void(int t_us)> set_times;     // device: both channels' integration times
        std::function<DeviceShot()> raw_frame;       // device: one raw frame of the current channel
        std::function<void(const std::vector<double>&)> draw_frame;  // a fresh frame
        std::function<void()> draw_both;             // both channels' latest frames together
        // The line is adopted by the current channel, the record rewritten; the sweep ends.
        std::function<void(const DarkLine& line, const std::vector<std::array<double, 2>>& points)> finished;
        // A time without a fresh frame after kShotAttempts shots: the sweep ends, nothing is adopted
        // or written.
        std::function<void(const std::string& why)> failed;
        DeviceRunner run_device;
    };
    DarkSweep(AppState& state, Hooks hooks) : state_(state), hooks_(std::move(hooks)) {}
    // One pass of the tick's dark block; nothing while a device step runs.
    void step();
    void abandon() { ++generation_; }
    bool waiting() const { return waiting_; }
    const std::vector<std::array<double, 2>>& points() const { return points_; }

private:
    void on_device(std::function<void()> device, std::function<void()> done);

    AppState& state_;
    Hooks hooks_;
    std::vector<std::array<double, 2>> points_;
    std::size_t index_ = 0;
    int frames_ = 0;
    bool waiting_ = false;
    unsigned generation_ = 0;
};

}  // namespace q58::app
