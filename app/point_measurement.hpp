#pragma once
// The point measurement: one averaged spectrum turned into one reading (illuminance and
// chromaticity), the measuring step of the stability run and of the sequencer's runs. The
// worker form reports through a flag and a result; the blocking form returns the reading.
//
// One worker at a time: a point asked for while the previous worker still runs waits for it
// (start refuses and the caller tries again), so two points never use the device together.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/app_state.hpp"
#include "colorimetry/colour_verdict.hpp"

namespace q58::device {
class spectrometr_new;
}

namespace q58::app {

struct PointResult {
    double Y = -1;  // lx; negative: the reading failed
    double X = -1;
    double Z = 0;
    double x = 0;
    double y = 0;
    double CCT = 0;  // K; 0 when it cannot be found
    // x, y and CCT are NaN when the light is too weak to give a colour (the illuminance stands);
    // Y, X and Z are NaN as well when the frame was saturated.
    int spectra_averaged = 0;  // 0 for a failed reading
    bool failed() const { return Y < 0; }
    friend bool operator==(const PointResult&, const PointResult&) = default;
};

// Y, X, Z to 3 decimals, x, y to 4, CCT whole, each half to even.
PointResult round_point(const PointResult& p);
// X and Z from Y and the chromaticity (0 where y is 0 or below); a missing CCT becomes 0.
PointResult point_from_colour(double Y, double x, double y, std::optional<double> cct);

// Spectra averaged for one point of channel 2: the worker keeps the exposure near 200 ms and
// never above `n_max`; the blocking form takes `n_max` unless the time is long.
int point_spectra_worker(double last_time_us, int n_max);
int point_spectra_blocking(double last_time_us, int n_max);

// The reading of a spectrum over the computation range: Y, x, y and CCT.
struct SpectrumColour {
    double Y = 0, x = 0, y = 0;
    std::optional<double> cct;
};
using ColourOfSpectrum =
    std::function<std::optional<SpectrumColour>(const std::vector<double>& grid, const std::vector<double>& values)>;
// The photometric and chromaticity values over `min_nm`..`max_nm` at `step` nm.
ColourOfSpectrum colour_over_range(double min_nm, double max_nm, int step);

// A measured point with its spectrum, which becomes the current measurement.
struct PointReading {
    PointResult result;
    // No colour (x, y and CCT of the result are NaN), saturated (Y, X and Z too), a doubt.
    colorimetry::ColourVerdict verdict;
    std::vector<double> grid;
    std::vector<double> values;
};

// One point from the driver on its selected channel, averaging `n_channel_1` or `n_channel_2`
// spectra; a measurement that stored nothing or threw is a failed point. The verdict of its frame
// goes with it.
PointReading measure_point(device::spectrometr_new& driver, int n_channel_1, int n_channel_2,
                           const ColourOfSpectrum& colour);

class PointMeasurement {
public:
    PointMeasurement(device::spectrometr_new& driver, ColourOfSpectrum colour);
    ~PointMeasurement();

    // Clears the flag and starts the worker; false (nothing started) while a worker still runs.
    bool start(double last_time_us, int n_max);
    bool running() const { return running_.load(); }
    // czy_ret_LID_measure: the worker has finished and its rounded result is ready.
    bool czy_ret_LID_measure() const { return done_.load(); }
    void clear_flag() { done_.store(false); }
    PointResult result_measure_for_LID() const;
    // The spectrum of the last finished point.
    PointReading last_reading() const;
    // The blocking form on the caller's thread; unrounded, touches neither flag nor result.
    PointResult do_measure_spectrometr_for_bryla(double last_time_us, int n_max);

    void set_colour(ColourOfSpectrum colour);

private:
    device::spectrometr_new& driver_;
    mutable std::mutex mutex_;
    ColourOfSpectrum colour_;
    PointReading last_;
    std::atomic<bool> running_{false};
    std::atomic<bool> done_{false};
    std::jthread worker_;
};

}  // namespace q58::app
