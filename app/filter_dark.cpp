/*
 * Holds the arithmetic and step machines of the filter-transmission and dark-current measurements.
 * The filter table has six rows: the base's grid and values, the filter's grid and values, and a
 * grid with its transmission. FilterRun fills the table and calculate_filter_curve combines its
 * rows, keeping only wavelengths where the base stands clear of its noise; filter_csv writes it
 * out. FilterRun and DarkSweep advance through states 0..3 kept in state_.zmiana_stanu, at most
 * one state per step() call, and each device access goes through run_step. DarkSweep averages a
 * dark frame at each of kDarkTimes and fits a line through the first and last point.
 */
#include "app/filter_dark.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <numeric>
#include <string>

#include "foundations/formats/number_text.hpp"

namespace q58::app {

using foundations::round_half_even;

std::vector<std::vector<double>> empty_filter_table(std::size_t n) {
    // All-zero rows have a zero sum, so measured_pair reads a fresh table as holding no
    // measurement.
    return std::vector<std::vector<double>>(6, std::vector<double>(n, 0.0));
}

std::vector<double> mean_of_shots(const std::vector<std::vector<double>>& shots) {
    if (shots.empty()) return {};
    // The mean is sized by the first shot. A shorter shot adds only over its own length but still
    // counts in the divisor: [1,2] and [3] give [2,1].
    std::vector<double> mean(shots.front().size(), 0.0);
    for (const auto& s : shots)
        for (std::size_t i = 0; i < mean.size() && i < s.size(); ++i) mean[i] += s[i];
    // Each mean is rounded half-even to three decimals.
    for (double& v : mean) v = round_half_even(v / static_cast<double>(shots.size()), 3);
    return mean;
}

namespace {

double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

bool measured_pair(const std::vector<std::vector<double>>& t, std::size_t grid, std::size_t values) {
    // A pair counts as measured when the table has six rows, its grid is non-empty with a non-zero
    // sum, and its values row matches the grid's length.
    return t.size() == 6 && !t[grid].empty() && sum(t[grid]) != 0 && t[values].size() == t[grid].size();
}

std::string nm_text(double nm) { return std::to_string(std::lround(nm)); }

}  // namespace

std::vector<double> spectrum_noise(double pixel_noise, std::span<const double> factors, double reference_time_us,
                                   double time_us, bool calibrated, std::size_t n) {
    // Uncalibrated, every pixel carries the plain pixel noise. Calibrated, it is scaled by factor
    // × reference time / time: noise 2, factor 0.5, reference 100 and time 200 give 0.5.
    std::vector<double> noise(n, pixel_noise);
    if (!calibrated) return noise;
    // Too few factors, or a time that is not positive (NaN included), gives an empty result, which
    // base_above_noise treats as unknown noise.
    if (factors.size() < n || !(time_us > 0)) return {};
    for (std::size_t i = 0; i < n; ++i) noise[i] = pixel_noise * factors[i] * reference_time_us / time_us;
    return noise;
}

std::vector<bool> base_above_noise(const std::vector<double>& base, const std::vector<double>& noise) {
    std::vector<bool> clear(base.size(), false);
    // When the noise is unknown (wrong length), or NaN at a pixel, a positive finite base pixel
    // counts as clear there.
    const bool known = noise.size() == base.size();
    for (std::size_t i = 0; i < base.size(); ++i)
        clear[i] = std::isfinite(base[i]) && base[i] > 0 &&
                   (!known || !std::isfinite(noise[i]) || base[i] >= kBaseSignalToNoise * noise[i]);
    return clear;
}

std::string ranges_text(const std::vector<double>& grid, const std::vector<bool>& mask) {
    std::string out;
    for (std::size_t i = 0; i < mask.size() && i < grid.size(); ++i) {
        // Output starts only at a clear pixel whose left neighbour is not clear. Grid 400..403
        // with mask T,T,F,T gives "400-401, 403 nm".
        if (!mask[i] || (i > 0 && mask[i - 1])) continue;
        std::size_t last = i;
        while (last + 1 < mask.size() && last + 1 < grid.size() && mask[last + 1]) ++last;
        if (!out.empty()) out += ", ";
        out += last == i ? nm_text(grid[i]) : nm_text(grid[i]) + "-" + nm_text(grid[last]);
    }
    return out.empty() ? out : out + " nm";
}

FilterCurveOutcome calculate_filter_curve(std::vector<std::vector<double>>& t, const std::vector<double>& base_noise) {
    FilterCurveOutcome o;
    // The base is checked first, and it also needs a positive sum.
    if (!measured_pair(t, 0, 1) || !(sum(t[1]) > 0)) {
        o.why = "no base has been measured: measure the base first";
        return o;
    }
    if (!measured_pair(t, 2, 3)) {
        o.why = "no measurement with the filter has been made: measure the filter";
        return o;
    }
    // The grids are compared element by element, so the base and the filter must come from the
    // same pixel wavelengths.
    if (t[0] != t[2]) {
        o.why =
            "the base and the filter were measured over different wavelengths (channels): measure both on one "
            "channel";
        return o;
    }
    const std::vector<bool> clear = base_above_noise(t[1], base_noise);
    o.range = ranges_text(t[0], clear);
    if (o.range.empty()) {
        o.why = "the base stands clear of its noise at no wavelength (was the source off?): measure the base again";
        return o;
    }
    std::vector<double> transmission(t[1].size());
    for (std::size_t i = 0; i < transmission.size(); ++i)
        transmission[i] = clear[i] ? round_half_even(t[3][i] / t[1][i], 5) : std::nan("");
    t[4] = t[0];
    t[5] = std::move(transmission);
    o.ok = true;
    // whole is true only when every pixel stood clear.
    o.whole = std::find(clear.begin(), clear.end(), false) == clear.end();
    return o;
}

std::string filter_csv(const std::vector<std::vector<double>>& t, std::chrono::system_clock::time_point now) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r is the POSIX, reentrant form of localtime.
    localtime_r(&tt, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::string out = std::string("Date:;") + date + "\r\nTime:;" +
                      foundations::hour_minute_text(local.tm_hour, local.tm_min) + "\r\n;\r\n" +
                      "Wavelength Base [nm];Values Base[-];Wavelength 2 [nm];Values 2[-];Wavelength Filter [nm];"
                      "Filter Sepctral Response[-]\r\n";
    // The row count follows the base grid.
    const std::size_t n = t.empty() ? 0 : t[0].size();
    // A pair never measured (or calculated) holds no data: its fields stay empty.
    const bool measured[3] = {measured_pair(t, 0, 1), measured_pair(t, 2, 3), measured_pair(t, 4, 5)};
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < 6; ++c) {
            if (c) out += ';';
            if (!measured[c / 2]) continue;
            // A pixel missing from a shorter row is written as 0; a NaN outside the transmission
            // column leaves its field empty.
            const double v = i < t[c].size() ? t[c][i] : 0.0;
            if (std::isfinite(v))
                out += foundations::csv_number(v);
            else if (c == 5)
                out += foundations::kNotAvailable;  // the base does not stand clear of its noise there
        }
        out += "\r\n";
    }
    return out;
}

DeviceShot fresh_shot(const std::function<DeviceShot()>& shot) {
    DeviceShot s;
    // Up to kShotAttempts calls are made until one is fresh; when none is, the last, stale shot is
    // returned.
    for (int i = 0; i < kShotAttempts && !s.fresh; ++i) s = shot();
    return s;
}

namespace {

// Runs a step's device part and then its GUI part through `runner`, or both at once without
// one. `waiting` is raised until the GUI part ran; a GUI part of an abandoned run does nothing.
void run_step(const DeviceRunner& runner, bool& waiting, const unsigned& generation, std::function<void()> device,
              std::function<void()> done) {
    waiting = true;
    // The generation is copied at the start. If it has changed by the time the device part
    // finishes, done is skipped. `waiting` and `generation` are captured by reference, so the run
    // object must outlive the runner's callback.
    const unsigned started = generation;
    auto finish = [&waiting, &generation, started, done = std::move(done)] {
        waiting = false;
        if (generation == started) done();
    };
    if (runner) {
        runner(std::move(device), std::move(finish));
    } else {
        // Without a runner, both parts run in this call and the step's state change has happened
        // before it returns.
        device();
        finish();
    }
}

std::string no_fresh_text(const std::string& what) {
    return what + ": no new spectrum from the spectrometer after " + std::to_string(kShotAttempts) + " shots";
}

}  // namespace

// The noise of the mean of the shots: the shots' mean noise over the root of their number; empty
// when a shot's noise is not known.
std::vector<double> FilterRun::mean_noise(const std::vector<std::vector<double>>& noises, std::size_t n) {
    if (noises.empty()) return {};
    std::vector<double> mean(n, 0.0);
    for (const auto& s : noises) {
        if (s.size() != n) return {};
        for (std::size_t i = 0; i < n; ++i) mean[i] += s[i];
    }
    const double count = static_cast<double>(noises.size());
    // The sum is divided by count × √count, that is the mean noise over √count: four shots of
    // noise 2 give 8 / (4 × 2) = 1.
    for (double& v : mean) v /= count * std::sqrt(count);
    return mean;
}

void FilterRun::on_device(std::function<void()> device, std::function<void()> done) {
    run_step(hooks_.run_device, waiting_, generation_, std::move(device), std::move(done));
}

void FilterRun::step() {
    // A step while a device part is still out is ignored, so the caller can call step()
    // repeatedly.
    if (waiting_) return;
    double& z = state_.zmiana_stanu;
    if (z == 0) {
        // State 0 drops earlier shots, then runs auto exposure on the device side, if hooked,
        // before moving to state 1.
        shots_.clear();
        noises_.clear();
        hooks_.begin();
        on_device([this] { if (hooks_.auto_exposure) hooks_.auto_exposure(); }, [this] { state_.zmiana_stanu = 1; });
    } else if (z == 1) {
        // State 1 takes one shot per step. A stale or saturated shot reports through failed and
        // stores nothing, so the count does not advance and the same shot number is taken again.
        if (shots_.size() < kFilterShots) {
            auto shot = std::make_shared<DeviceShot>();
            on_device([this, shot] { *shot = fresh_shot(hooks_.shot); },
                      [this, shot] {
                          const bool base = state_.czy_measure_base;
                          if (!shot->fresh) {
                              if (hooks_.failed)
                                  hooks_.failed(base, no_fresh_text("Shot " + std::to_string(shots_.size() + 1) +
                                                                    " of " + std::to_string(kFilterShots)));
                              return;
                          }
                          // Cut light is no base and no filter: its mean would hold the limit.
                          if (shot->saturated) {
                              if (hooks_.failed)
                                  hooks_.failed(base, "shot " + std::to_string(shots_.size() + 1) + " of " +
                                                          std::to_string(kFilterShots) + " is saturated (" + shot->why +
                                                          "); shorten the integration time");
                              return;
                          }
                          if (hooks_.draw) hooks_.draw(shot->values);
                          shots_.push_back(std::move(shot->values));
                          noises_.push_back(std::move(shot->noise));
                          hooks_.progress(static_cast<int>(shots_.size()));
                      });
        } else {
            // The move to state 2 uses up its own step call; the mean is taken on the next one.
            z = 2;
        }
    } else if (z == 2) {
        const bool base = state_.czy_measure_base;
        std::vector<double> mean = mean_of_shots(shots_);
        std::vector<double> noise = mean_noise(noises_, mean.size());
        // A base without light gives no transmission anywhere: it is not stored.
        if (base) {
            const std::vector<bool> clear = base_above_noise(mean, noise);
            // A base with no clear pixel is reported and not stored; the state stays 2.
            if (std::find(clear.begin(), clear.end(), true) == clear.end()) {
                if (hooks_.failed)
                    hooks_.failed(base,
                                  "no light: the base stands clear of its noise at no wavelength (is the "
                                  "source on and the input open?)");
                return;
            }
        }
        auto& t = state_.tablica_wynikow_filter;
        // A table without six rows is rebuilt before either pair is written.
        if (t.size() != 6) t = empty_filter_table();
        // A base goes into rows 0 and 1 and a filter into rows 2 and 3; the grid comes from the
        // hook at storing time.
        t[base ? 0 : 2] = hooks_.grid();
        t[base ? 1 : 3] = std::move(mean);
        if (base) state_.filter_base_noise = std::move(noise);
        hooks_.stored(base);
        z = 3;
    } else if (z == 3) {
        // step() leaves the state at 3, so each later step calls end again.
        hooks_.end(state_.czy_measure_base);
    }
}

DarkLine dark_line(const std::vector<std::array<double, 2>>& p) {
    // Only the first and last points are used. With fewer than two points, or equal times, the
    // default DarkLine is returned. (100, 50) and (1100, 250) give a = 0.2 and b = 30.
    if (p.size() < 2 || p.back()[0] == p.front()[0]) return {};
    const double a = (p.back()[1] - p.front()[1]) / (p.back()[0] - p.front()[0]);
    return {a, p.back()[1] - a * p.back()[0]};
}

DarkLine dark_coefficients(const DarkLine& counts, double multiplier) {
    // A multiplier that is zero, negative, NaN or infinite returns the counts unchanged.
    if (!(multiplier > 0) || !std::isfinite(multiplier)) return counts;
    return {counts.a / multiplier, counts.b / multiplier};
}

void DarkSweep::on_device(std::function<void()> device, std::function<void()> done) {
    run_step(hooks_.run_device, waiting_, generation_, std::move(device), std::move(done));
}

void DarkSweep::step() {
    if (waiting_) return;
    double& z = state_.zmiana_stanu;
    if (z == 0) {
        // State 0 restarts the sweep at the first time.
        points_.clear();
        index_ = 0;
        hooks_.info("START MEASURE DARK CURRENT");
        hooks_.status("START MEASURE DARK CURRENT", "yellow");
        z = 1;
    } else if (z == 1) {
        const int t = kDarkTimes[index_];
        hooks_.info("Measure for time: " + std::to_string(t) + " us");
        hooks_.status("Measure for time: " + std::to_string(t) + " us", "white");
        // The time is set on the device side; state 2 then starts with no frames counted.
        on_device([this, t] { hooks_.set_times(t); },
                  [this] {
                      frames_ = 0;
                      state_.zmiana_stanu = 2;
                  });
    } else if (z == 2) {
        ++frames_;
        auto frame = std::make_shared<DeviceShot>();
        // The first three steps at each time only settle the sensor; from the fourth step on a
        // frame is measured.
        if (frames_ < 4) {
            // Frames that settle the sensor at the new time: drawn when new, never counted.
            on_device([this, frame] { *frame = hooks_.raw_frame(); },
                      [this, frame] {
                          if (frame->fresh && hooks_.draw_frame) hooks_.draw_frame(frame->values);
                      });
            return;
        }
        on_device(
            [this, frame] {
                // One raw frame is thrown away before fresh_shot's attempts.
                hooks_.raw_frame();
                *frame = fresh_shot(hooks_.raw_frame);
            },
            [this, frame] {
                const int t = kDarkTimes[index_];
                // Saturation is checked before freshness. A failure leaves the state at 2 with
                // frames_ past 3, so the next step measures again at the same time without
                // settling.
                if (frame->saturated) {
                    // Light on the sensor: no dark current can be read from these frames.
                    if (hooks_.failed)
                        hooks_.failed("Dark frame at " + std::to_string(t) +
                                      " us: the sensor is saturated; cover the input or switch the source off");
                    return;
                }
                if (!frame->fresh || frame->values.empty()) {
                    if (hooks_.failed) hooks_.failed(no_fresh_text("Dark frame at " + std::to_string(t) + " us"));
                    return;
                }
                if (hooks_.draw_frame) hooks_.draw_frame(frame->values);
                const auto& v = frame->values;
                // The dark point for time t is the mean over all pixels of the frame.
                const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
                if (hooks_.draw_both) hooks_.draw_both();
                points_.push_back({static_cast<double>(t), mean});
                ++index_;
                frames_ = 0;
                // After the last of kDarkTimes the sweep moves to state 3.
                state_.zmiana_stanu = index_ < kDarkTimes.size() ? 1 : 3;
            });
    } else if (z == 3) {
        // finished gets the fitted line and every point; it is called again on each later step
        // while the state stays 3.
        hooks_.finished(dark_line(points_), points_);
    }
}

}  // namespace q58::app
