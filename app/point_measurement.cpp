/*
 * Measures one point. The driver averages spectra on its selected channel, the colour callback
 * turns the spectrum into Y and chromaticity, and the frame's verdict blanks whichever values do
 * not stand. PointMeasurement runs this on one jthread at a time: it hands over the rounded
 * reading under a mutex and raises its done flag after that. The blocking form runs on the
 * caller's thread and leaves that state alone.
 */
#include "app/point_measurement.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/measurement.hpp"
#include "colorimetry/cct.hpp"
#include "colorimetry/colorimetry_functions.hpp"
#include "device/spectrometer_driver.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::app {

using foundations::round_half_even;

// The field order follows PointResult: Y, X, Z, x, y, CCT, spectra_averaged. In the default
// rounding mode std::nearbyint also rounds halves to even.
PointResult round_point(const PointResult& p) {
    return {round_half_even(p.Y, 3), round_half_even(p.X, 3), round_half_even(p.Z, 3), round_half_even(p.x, 4),
            round_half_even(p.y, 4), std::nearbyint(p.CCT),   p.spectra_averaged};
}

PointResult point_from_colour(double Y, double x, double y, std::optional<double> cct) {
    PointResult p;
    p.Y = Y;
    p.x = x;
    p.y = y;
    // Worked from xyY: Y 100, x 0.3127 and y 0.3290 give X 95.05 and Z 108.91. A y of 0 or below
    // would divide by zero, so X and Z then become 0.
    p.X = y > 0 ? x * Y / y : 0.0;
    p.Z = y > 0 ? (Y / y) * (1 - x - y) : 0.0;
    p.CCT = cct && std::isfinite(*cct) ? *cct : 0.0;
    return p;
}

int point_spectra_worker(double last_time_us, int n_max) {
    if (last_time_us > 100000) return 1;
    // The count is 200 ms divided by the time, truncated: 40000 us gives 5 spectra, cut to n_max
    // when that is smaller. A time of 0 or less gives 1, and the result is never below 1.
    const int by_time = last_time_us > 0 ? static_cast<int>(200000 / last_time_us) : 1;
    return std::max(1, std::min(by_time, n_max));
}

int point_spectra_blocking(double last_time_us, int n_max) {
    return last_time_us > 100000 ? 1 : std::max(1, n_max);
}

ColourOfSpectrum colour_over_range(double min_nm, double max_nm, int step) {
    return [=](const std::vector<double>& grid,
               const std::vector<double>& values) -> std::optional<SpectrumColour> {
        colorimetry::SPDTable spd;
        for (std::size_t i = 0; i < grid.size() && i < values.size(); ++i) {
            const double nm = grid[i];
            // Only grid points inside the range, with 1e-9 nm of slack, and on its step lattice
            // are kept: with min 380 and step 5, 385 stays and 381 is skipped.
            if (nm < min_nm - 1e-9 || nm > max_nm + 1e-9) continue;
            if (std::fmod(nm - min_nm, step) > 1e-9) continue;
            spd.push_back({nm, values[i]});
        }
        const auto xyz = colorimetry::SPD_to_XYZ_range_step(spd, static_cast<int>(min_nm), static_cast<int>(max_nm), step);
        if (!xyz) return std::nullopt;
        const double sum = xyz->X + xyz->Y + xyz->Z;
        SpectrumColour c;
        c.Y = xyz->Y;
        // A zero sum leaves x and y at 0 and no CCT, while Y still stands.
        if (sum > 0) {
            c.x = xyz->X / sum;
            c.y = xyz->Y / sum;
            c.cct = colorimetry::xy_to_CCT(c.x, c.y, false);
        }
        return c;
    };
}

PointReading measure_point(device::spectrometr_new& driver, int n_channel_1, int n_channel_2,
                           const ColourOfSpectrum& colour) {
    PointReading r;
    try {
        const bool channel_1 = driver.kanal() == device::Channel::One;
        if (channel_1) {
            driver.measure_1_short_mulitiple(n_channel_1);
            r.grid = driver.tablica_dlugosci_1_co_1nm;
        } else {
            driver.measure_2_short_mulitiple_LID(n_channel_2, 1000000);
            r.grid = driver.tablica_dlugosci_2_co_1nm;
        }
        // A measurement that stored nothing leaves its flag down: no spectrum of this point.
        if (!driver.ret_mulitple()) return r;
        // The flag is lowered once read; a flag left raised would pass the next point's check even
        // if that measurement stored nothing.
        driver.set_ret_mulitple(false);
        const int channel = channel_1 ? 1 : 2;
        r.values = channel_1 ? driver.get_pomiar_1() : driver.get_pomiar_2();
        // With no callback or no colour, the default result stays, with a Y of -1 that reads as
        // failed, while the grid and values still go back.
        const auto c = colour ? colour(r.grid, r.values) : std::nullopt;
        if (!c) return r;
        r.result = point_from_colour(c->Y, c->x, c->y, c->cct);
        r.result.spectra_averaged = driver.spectra_averaged(channel);
        r.verdict = frame_verdict(driver.frame_check(channel), c->Y > 0 && std::isfinite(c->Y),
                                  channel_1 ? driver.time_1() : driver.time_2());
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Light too weak for a colour: the illuminance stands, the chromaticity is noise. Cut
        // light: neither stands.
        if (!r.verdict.gives_colour) r.result.x = r.result.y = r.result.CCT = nan;
        if (!r.verdict.amounts_stand()) r.result.Y = r.result.X = r.result.Z = nan;
    } catch (const std::exception& e) {
        spdlog::warn("Point measurement failed: {}", e.what());
    }
    return r;
}

PointMeasurement::PointMeasurement(device::spectrometr_new& driver, ColourOfSpectrum colour)
    : driver_(driver), colour_(std::move(colour)) {}

// worker_ is declared last, so it is destroyed first: the jthread joins before the mutex and last_
// that it uses are destroyed.
PointMeasurement::~PointMeasurement() = default;

void PointMeasurement::set_colour(ColourOfSpectrum colour) {
    std::lock_guard lock(mutex_);
    colour_ = std::move(colour);
}

bool PointMeasurement::start(double last_time_us, int n_max) {
    if (running_.load()) return false;
    // The previous worker has already finished; it is joined here before a new one replaces it.
    if (worker_.joinable()) worker_.join();
    done_.store(false);
    running_.store(true);
    // The callback is copied under the lock, so a set_colour during a run affects only the next
    // point.
    ColourOfSpectrum colour;
    {
        std::lock_guard lock(mutex_);
        colour = colour_;
    }
    const int n = point_spectra_worker(last_time_us, n_max);
    worker_ = std::jthread([this, n_max, n, colour] {
        // Channel 1 averages n_max spectra; channel 2 averages the count that point_spectra_worker
        // chose.
        PointReading r = measure_point(driver_, n_max, n, colour);
        r.result = round_point(r.result);
        {
            std::lock_guard lock(mutex_);
            last_ = std::move(r);
        }
        // The result is in place before the flag goes up.
        done_.store(true);
        // running_ falls only after done_ rises, so a caller that sees the worker stopped also
        // sees its result.
        running_.store(false);
    });
    return true;
}

PointResult PointMeasurement::result_measure_for_LID() const {
    std::lock_guard lock(mutex_);
    return last_.result;
}

PointReading PointMeasurement::last_reading() const {
    std::lock_guard lock(mutex_);
    return last_;
}

PointResult PointMeasurement::do_measure_spectrometr_for_bryla(double last_time_us, int n_max) {
    ColourOfSpectrum colour;
    {
        std::lock_guard lock(mutex_);
        colour = colour_;
    }
    return measure_point(driver_, n_max, point_spectra_blocking(last_time_us, n_max), colour).result;
}

}  // namespace q58::app
