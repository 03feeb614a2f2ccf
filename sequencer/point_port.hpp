#pragma once
// What a run that measures light at points (the LID run, the moving-head runs) needs of the
// spectrometer and of the main window's point measurement, and what one reading gives.
#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "colorimetry/colour_verdict.hpp"

namespace q58::sequencer {

using InfoRows = std::vector<std::pair<std::string, std::string>>;

// (Y, X, Z, x, y, CCT); Y = -1 marks a failed reading.
// x, y and CCT are kNoValue where they cannot be formed (no light, no temperature found).
struct PointResult {
    double Y = -1, X = -1, Z = 0, x = 0, y = 0, CCT = 0;
    // The verdict of the reading's frame: no colour (its x, y and CCT are kNoValue), saturated (no
    // value of it holds, though Y, X and Z keep the cut light's numbers), a doubt. Its spectrum
    // file carries it.
    colorimetry::ColourVerdict verdict;
    int spectra_averaged = 0;  // spectra the reading averages; 0 for a failed one
    bool failed() const { return Y <= -1; }
};
inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The spectrum the last successful reading left.
struct CurrentSpectrum {
    InfoRows info;
    std::vector<double> wavelengths;
    std::vector<double> values;
};

// One spectrum of the flicker analysis: its integration time and its values 380..780 nm at 1 nm.
struct FlickerShot {
    int time_us = 0;
    std::vector<double> values_380_780;
    double Y = 0;  // as drawn, lx
};

// What the run needs of the spectrometer and of the main window's point measurement.
class LidSpectrometer {
public:
    virtual ~LidSpectrometer() = default;
    virtual bool connected() = 0;
    virtual int time_2() = 0;  // channel-2 integration time, µs
    // Spectra averaged per point from now on.
    virtual void set_averaging(int n) = 0;
    // Starts a point measurement on the worker and returns at once.
    virtual void start_point(long id, int last_time_us) = 0;
    // The answer of a started measurement, once there is one (each answer is given once).
    virtual std::optional<std::pair<long, PointResult>> take_result() = 0;
    // Gives up waiting for the running measurement (its poller stops; the worker is not stopped).
    virtual void cancel_wait() = 0;
    // The middle, on the steady clock, of the exposures that made the spectrum of the reading
    // given last (the answer take_result gave, or measure_blocking's); empty when it is not known.
    virtual std::optional<std::chrono::steady_clock::time_point> taken_exposure_middle() { return std::nullopt; }
    // A point measurement on the calling thread, unrounded.
    virtual PointResult measure_blocking(int last_time_us) = 0;
    virtual CurrentSpectrum current() = 0;
    // Flicker analysis: an auto-exposed spectrum, and one at a fixed time (`set_time` first
    // sets the channel's integration time and takes a calibrated measurement).
    virtual FlickerShot flicker_auto() = 0;
    virtual FlickerShot flicker_fixed(int time_us, bool set_time) = 0;
    // Y of a spectrum of 380..780 nm at 1 nm.
    virtual double y_of_spectrum(const std::vector<double>& values_380_780) = 0;
};

}  // namespace q58::sequencer
