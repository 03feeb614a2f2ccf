/*
 * Runs a timed series of measurement points and turns them into statistics and a CSV file.
 * StabilityRun is a state machine advanced by repeated step() calls, with its state number in
 * state_.zmiana_stanu: 0 starts the run, 1 asks the hooks for a point, 2 waits for it with retries
 * and a timeout, 3 waits out the step interval, 100 reports the end, and 0.5 waits for the
 * spectrometer link to come back. record() appends each good point to state_.tablica_stability,
 * and gaps_ keeps where the link was lost. The free functions map the chosen quantity to a column,
 * captions and an axis label, compute max, min, delta and last-five mean, write the CSV with gap
 * lines between rows, and parse the run's settings.
 */
#include "app/stability.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "colorimetry/colour_verdict.hpp"
#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::app {

using foundations::kNotAvailable;
using foundations::repr;
using foundations::round_half_even;

namespace {
std::string number_or_na(double v) { return std::isfinite(v) ? repr(v) : kNotAvailable; }
}  // namespace

StabilityQuantity stability_quantity(const std::string& choice) {
    // Any text other than "x", "y" or "CCT" selects E.
    if (choice == "x") return StabilityQuantity::x;
    if (choice == "y") return StabilityQuantity::y;
    if (choice == "CCT") return StabilityQuantity::CCT;
    return StabilityQuantity::E;
}

std::size_t stability_column(StabilityQuantity q) {
    // Columns of a StabilityRow as record() builds it: 0 time in minutes, 1 E, 2 x, 3 y, 4 CCT.
    switch (q) {
        case StabilityQuantity::x:
            return 2;
        case StabilityQuantity::y:
            return 3;
        case StabilityQuantity::CCT:
            return 4;
        default:
            return 1;
    }
}

StabilityStats stability_statistics(const std::vector<StabilityRow>& rows, StabilityQuantity q) {
    StabilityStats s;
    // With fewer than two rows the defaults of StabilityStats are returned.
    if (rows.size() < 2) return s;
    // A point too weak to give a colour has no x, y or CCT: it takes no part, and a quantity
    // no point has is not available.
    const std::size_t c = stability_column(q);
    std::vector<double> v;
    for (const auto& r : rows)
        if (std::isfinite(r[c])) v.push_back(r[c]);
    if (v.empty()) {
        s.max = s.min = s.delta = s.mean_last_5 = std::numeric_limits<double>::quiet_NaN();
        return s;
    }
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    s.max = *hi;
    s.min = *lo;
    // Only delta is rounded, to 4 decimals; max and min are kept as stored.
    s.delta = round_half_even(s.max - s.min, 4);
    double sum = 0;
    int n = 0;
    // The last five rows by position, or all of them if there are fewer; non-finite values are
    // skipped, so the mean may rest on fewer than five values and is NaN when none is finite. With
    // 8 rows, i runs from 3 to 7.
    for (std::size_t i = rows.size() - std::min<std::size_t>(5, rows.size()); i < rows.size(); ++i)
        if (std::isfinite(rows[i][c])) {
            sum += rows[i][c];
            ++n;
        }
    s.mean_last_5 = n > 0 ? round_half_even(sum / n, 4) : std::numeric_limits<double>::quiet_NaN();
    return s;
}

StabilityCaptions stability_captions(StabilityQuantity q) {
    // Anything other than x, y or CCT is captioned as E, matching stability_quantity.
    const char* name = q == StabilityQuantity::x ? "x" : q == StabilityQuantity::y ? "y" : q == StabilityQuantity::CCT ? "CCT" : "E";
    const std::string n(name);
    // Only E (lx) and CCT (K) carry a unit.
    const std::string unit = q == StabilityQuantity::E ? " lx" : q == StabilityQuantity::CCT ? " K" : "";
    return {"➤  " + n + "_max = ", "➤  " + n + "_min = ", "➤  Δ" + n + " = ", "➤ from last N=5 : " + n + "_avg = ",
            unit};
}

std::string stability_axis_label(StabilityQuantity q) {
    switch (q) {
        case StabilityQuantity::x:
            return "x chromatiy coordinate [-]";
        case StabilityQuantity::y:
            return "y chromatiy coordinate [-]";
        case StabilityQuantity::CCT:
            return "Color Temperature CCT [K]";
        default:
            return "Lighting Intensity E [lx]";
    }
}

std::string stability_gap_note(const StabilityGap& gap) {
    // A gap with no to_min is one the run ended in, before the link came back.
    return gap.to_min ? "no measurement until " + repr(*gap.to_min) + " min: the link to the spectrometer was lost"
                      : "no measurement: the link to the spectrometer was lost and the run ended before it came back";
}

std::string stability_csv(const std::vector<StabilityRow>& rows, const std::vector<StabilityGap>& gaps) {
    std::string out = "Time [min];E [lx];x [-];y [-];CCT [K];Spectra averaged\r\n";
    const std::string na(kNotAvailable);
    // `gap` is shared by every call of gaps_until, so each gap is written once, just before the
    // first row whose time reaches or passes its start; this relies on gaps_ being in order of
    // from_min.
    auto gap = gaps.begin();
    const auto gaps_until = [&](double minutes) {
        for (; gap != gaps.end() && gap->from_min <= minutes; ++gap)
            out += repr(gap->from_min) + ";" + na + ";" + na + ";" + na + ";" + na + ";;" + stability_gap_note(*gap) +
                   "\r\n";
    };
    for (const auto& r : rows) {
        gaps_until(r[0]);
        // E, x, y and CCT become kNotAvailable when not finite, and CCT is written as a whole
        // number; the averaged-count cell stays empty for a row of only five values.
        out += repr(r[0]) + ";" + number_or_na(r[1]) + ";" + number_or_na(r[2]) + ";" + number_or_na(r[3]) + ";" +
               (std::isfinite(r[4]) ? repr(static_cast<std::int64_t>(std::llround(r[4]))) : kNotAvailable) + ";" +
               (r.size() > 5 ? std::to_string(std::llround(r[5])) : std::string()) + "\r\n";
    }
    // Infinity flushes every gap left after the last row, including those of a run that recorded
    // no rows.
    gaps_until(std::numeric_limits<double>::infinity());
    return out;
}

std::optional<double> parse_stability_minutes(const std::string& text) {
    const auto v = foundations::parse_decimal(text);
    // An unparsable, infinite or negative text gives nullopt; 0 is accepted.
    if (!v || !std::isfinite(*v) || *v < 0) return std::nullopt;
    return v;
}

std::optional<int> parse_stability_averaging(const std::string& text) {
    const auto v = foundations::parse_integer(text);
    // Accepts 1 to 1000000 inclusive, which also keeps the cast to int in range.
    if (!v || *v < 1 || *v > 1000000) return std::nullopt;
    return static_cast<int>(*v);
}

StabilityRun::StabilityRun(AppState& state, Hooks hooks, Clock clock)
    : state_(state), hooks_(std::move(hooks)), clock_(std::move(clock)) {}

double StabilityRun::seconds_since(std::chrono::steady_clock::time_point t) const {
    return std::chrono::duration<double>(clock_() - t).count();
}

double StabilityRun::minutes_since_start() const {
    // Rounded to 3 decimals of a minute: 90 s gives 1.5.
    return round_half_even(seconds_since(t_start_0_stability) / 60.0, 3);
}

void StabilityRun::do_stability_custom() {
    // A call during a run stops it, so this one entry point both starts and stops.
    if (state_.czy_stability_custom) {
        stop();
        return;
    }
    state_.czy_stability_custom = true;
    started_ = true;
    state_.tablica_stability.clear();
    // State 0 makes the next step() start the run; the counters are reset so that an earlier run's
    // failures and no-light points do not count.
    state_.zmiana_stanu = 0;
    restart_pending_ = false;
    failures_ = 0;
    no_light_points_ = 0;
}

void StabilityRun::stop() {
    state_.czy_stability_custom = false;
    started_ = false;
    restart_pending_ = false;
    // hooks_.stopped is optional; the other hooks are called without a check.
    if (hooks_.stopped) hooks_.stopped();
}

void StabilityRun::step() {
    // Only a run started here advances: its start time and rows are this run's.
    if (!state_.czy_stability_custom || !started_) return;
    double& z = state_.zmiana_stanu;
    // A lost link during a point (state 2) or between points (state 3) moves the run to 0.5; in
    // states 0 and 1 the link is not checked here.
    if ((z == 2 || z == 3) && !hooks_.connected()) {
        z = 0.5;
        t_start_stability = clock_();
        restart_pending_ = false;
        // Points that failed because the link went are no failures of the source.
        failures_ = 0;
        hooks_.status("Error comunication with spectrometer.Waiting  for reconnect.", "red");
        // The point in progress is dropped and an open gap starts at the current run minute.
        hooks_.abandon_point();
        // The points stop here until the link is back: the file says so where it happened.
        gaps_.push_back({minutes_since_start(), std::nullopt});
        return;
    }
    if (z == 0) {
        hooks_.run_started();
        // Rows and gaps from an earlier run are cleared here, when the run really starts.
        state_.tablica_stability.clear();
        gaps_.clear();
        hooks_.info("### Start Stability Measurement");
        hooks_.status("Start stability in time measurement.", "yellow");
        t_start_0_stability = clock_();
        // The averaging count is copied once at the start, so a change during the run does not
        // apply to it.
        state_.N_do_usredniana = state_.N_average_stability;
        z = 1;
    } else if (z == 0.5) {
        // A new point once the link is back.
        if (seconds_since(t_start_stability) >= 0.5 && hooks_.connected()) {
            z = 1;
            if (!gaps_.empty() && !gaps_.back().to_min) gaps_.back().to_min = minutes_since_start();
        }
    } else if (z == 1) {
        // A worker that has not ended yet keeps the device: the point waits for it.
        if (hooks_.start_point(false)) {
            t_start_stability = clock_();
            z = 2;
        }
    } else if (z == 2) {
        // A pending restart blocks reading a point until the point has been started again.
        if (restart_pending_) {
            start_again_if_due();
            return;
        }
        if (hooks_.point_ready()) {
            const PointResult p = hooks_.take_point();
            if (!p.failed()) {
                // On success the failure count resets, and the step interval is timed from this
                // moment.
                failures_ = 0;
                record(p);
                t_start_stability = clock_();
                z = 3;
                return;
            }
            // kFailuresInARow failures in a row end the run directly; state 100 and its end
            // message are skipped.
            if (++failures_ >= kFailuresInARow) {
                // Ended here, not through state 100: the run's last word is the failure.
                hooks_.info("### " + std::to_string(failures_) + " points in a row failed");
                hooks_.status("Stability run stopped: " + std::to_string(failures_) + " points in a row failed.", "red");
                stop();
                return;
            }
            hooks_.status("The point failed; it is measured again.", "orange");
            // A failed point is restarted after kRetryPause with start_point(false); a timed-out
            // point is restarted at once with start_point(true).
            restart_pending_ = true;
            restart_czy_tab_ = false;
            retry_after_ = clock_() + kRetryPause;
        } else if (seconds_since(t_start_stability) > static_cast<double>(kPointTimeout.count())) {
            hooks_.abandon_point();
            restart_pending_ = true;
            restart_czy_tab_ = true;
            retry_after_ = clock_();
        }
        // A timeout restart is due at once, so it is started in this same step; a failure restart
        // waits for kRetryPause.
        if (restart_pending_) start_again_if_due();
    } else if (z == 3) {
        // The duration is tested before the step, so a run past its duration ends even when a new
        // point is due; both settings are in minutes.
        if (seconds_since(t_start_0_stability) >= state_.duration_t_stability * 60.0)
            z = 100;
        else if (seconds_since(t_start_stability) >= state_.step_t_stability * 60.0)
            z = 1;
    } else if (z == 100) {
        const std::size_t points = state_.tablica_stability.size();
        // The end message counts the points that gave no colour, out of all the recorded points.
        if (no_light_points_ > 0)
            hooks_.status("END Stability Measurement. " + std::to_string(no_light_points_) + " of " +
                              std::to_string(points) + " points gave no colour. " + colorimetry::kNoLightText +
                              ": their x, y and CCT are n/a, and their E is that of no more than noise or a very "
                              "weak light.",
                          "orange");
        else
            hooks_.status("END Stability Measurement", "yellow");
        hooks_.info("### END Stability Measurement");
        stop();
    }
}

void StabilityRun::start_again_if_due() {
    // Not yet due: the restart stays pending, and if start_point refuses, it is asked for again on
    // later steps.
    if (clock_() < retry_after_) return;
    if (hooks_.start_point(restart_czy_tab_)) {
        restart_pending_ = false;
        t_start_stability = clock_();
    }
}

void StabilityRun::record(const PointResult& p) {
    // Times are measured from the run's start; t = 125.34 s gives 2.089 min, whole 2 and seconds
    // 5.3.
    const double t = seconds_since(t_start_0_stability);
    const double minutes = round_half_even(t / 60.0, 3);
    const int whole = static_cast<int>(t / 60.0);
    const double seconds = round_half_even(t - 60.0 * whole, 1);
    const double E = round_half_even(p.Y, 3);
    // Rounded to whole kelvin; a NaN CCT stays NaN and is shown as kNotAvailable.
    const double cct = std::round(p.CCT);
    const std::string averaged = " // " + std::to_string(p.spectra_averaged) +
                                 (p.spectra_averaged == 1 ? " spectrum averaged" : " spectra averaged");
    hooks_.info("Time : " + std::to_string(whole) + " min " + repr(seconds) + " s   ///  Measured Value : " +
                number_or_na(E) + (std::isfinite(E) ? " lx" : " (saturated)") + averaged);
    // The order of the cells matches stability_column, and the averaged count goes in a sixth
    // cell.
    StabilityRow row{
        minutes, E, round_half_even(p.x, 4), round_half_even(p.y, 4), cct, static_cast<double>(p.spectra_averaged)};
    state_.tablica_stability.push_back(row);
    // A point with a non-finite E is still recorded, but it is reported as saturated and not
    // counted as a no-light point.
    if (!std::isfinite(E)) {
        // A saturated point has neither: its light was cut at the sensor's limit.
        hooks_.status("Measured Value :  E= n/a  // CCT= n/a: the spectrum was saturated (shorten the "
                      "integration time)" +
                          averaged,
                      "orange");
    } else {
        const std::string value =
            "Measured Value :  E= " + repr(E) + " lx  // CCT= " +
            (std::isfinite(cct) ? repr(static_cast<std::int64_t>(cct)) + " K" : std::string(kNotAvailable)) +
            averaged;
        // A point without a colour says so: its light is too weak for one (darkness reads as noise).
        if (!std::isfinite(p.x)) {
            // Counted for the end message of state 100.
            ++no_light_points_;
            hooks_.info("No light at this point: " + std::string(colorimetry::kNoLightText) + ".");
            hooks_.status(value + ". " + colorimetry::kNoLightText + ".", "orange");
        } else {
            hooks_.status(value, "white");
        }
    }
    // `recorded` gets the row together with the whole minutes and seconds used in the info line.
    hooks_.recorded(row, whole, seconds);
}

}  // namespace q58::app
