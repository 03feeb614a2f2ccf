// The points of the LID run: where a point was read, the one function that takes it against
// the plan, the point taken with the arm at rest at a stop, and how γ is read after a step and
// at rest.
#include <cmath>

#include "colorimetry/colour_verdict.hpp"
#include "foundations/formats/number_text.hpp"
#include "goniometer/answer_watch.hpp"
#include "sequencer/lid_commands.hpp"
#include "sequencer/lid_run.hpp"

namespace q58::sequencer {

namespace {

using foundations::repr;
using foundations::round_half_even;
using lid::kAt;

std::string seconds_text(std::chrono::seconds s) { return std::to_string(s.count()); }

}  // namespace

bool LidRun::gamma_read_since(time_point t) {
    const auto at = gonio().status.position_1_custom.read_at();
    return at && *at > t;
}

double LidRun::point_gamma(double start, double end, bool* from_trail) {
    if (from_trail) *from_trail = false;
    // The arm may move throughout a reading whose exposures take only a part of it (an exposure
    // search comes first): the spectrum stands for the middle of its exposures.
    // Only between two readings: carried on past the last one, the trail would move an arm that
    // stopped (at its stop, as a silence began) on.
    const auto last = gonio().status.position_1_custom.read_at();
    if (const auto middle = spectrometer_.taken_exposure_middle(); middle && last && *last >= *middle) {
        if (const auto at = gonio().status.position_1_custom_trail.at(*middle)) {
            if (from_trail) *from_trail = true;
            return round_half_even(*at, 4) + 0.0;
        }
    }
    return round_half_even((start + end) / 2, 4) + 0.0;
}

const LidSweep& LidRun::sweep() const {
    const auto& s = plan_.sweeps();
    return s[std::min<std::size_t>(static_cast<std::size_t>(std::max(index_C, 0)), s.size() - 1)];
}

double LidRun::target() const {
    const auto& stops = sweep().stops;
    return stops[std::min(stop_index_, stops.size() - 1)];
}

bool LidRun::last_stop() const { return stop_index_ + 1 >= sweep().stops.size(); }

std::string LidRun::full_sweep_label(double g) const {
    const double c = tablica_wynikow_C.empty() ? 0.0 : tablica_wynikow_C[static_cast<std::size_t>(index_C)] / 2;
    const auto label = foundations::round_to_int(c) + (g < 0 ? 180 : 0);
    return std::to_string(label);
}

std::string LidRun::half_plane_label() {
    // Every sample of a Live half-plane belongs to its planned C; a stop-and-measure one is
    // labelled with C as read.
    if (settings_.czy_mesure_LID_online)
        return std::to_string(foundations::round_to_int(tablica_wynikow_C[static_cast<std::size_t>(index_C)]));
    return repr(c_custom());
}

std::size_t LidRun::enter_point(const PointResult& r, double g, std::optional<double> planned, LidVerdict verdict,
                                const std::string& c_label, const std::string& text, const std::string& colour) {
    LidPointEntry e;
    e.sweep = static_cast<std::size_t>(index_C);
    e.planned = planned;
    e.gamma = g + 0.0;  // γ 0 reached from below is 0, not -0.0
    e.c = c_custom();
    e.at_s = since(t_start_lid_);
    e.Y = r.Y;
    e.verdict = r.failed() ? LidVerdict::failed : verdict;
    const std::size_t entry = plan_.enter(e);
    const bool kept =
        verdict == LidVerdict::at_plan || verdict == LidVerdict::off_grid || verdict == LidVerdict::sample;
    if (kept && !r.failed()) {
        record_sample(e.gamma, c_label, r, text, colour);
    } else if (!text.empty()) {
        log(text, colour);
    }
    return entry;
}

void LidRun::record_sample(double g, const std::string& c_label, const PointResult& r, const std::string& text,
                           const std::string& colour) {
    // A reading below 0 (dark noise) measures its angle but is no sample; one at the γ of the
    // last (a closing point where the sweep's last stop was read) is the same sample again.
    const bool repeat = tablica_wynikow_y.size() >= 2 && tablica_wynikow_y.back() == g;
    if (r.Y >= 0 && !repeat) {
        const double intensity = round_half_even(r.Y * settings_.R_LID * settings_.R_LID, 2);
        tablica_wynikow_y.push_back(g);
        wiersz_wynikow_IxyCCT.push_back({g, r.Y, r.X, r.Z, intensity, r.x, r.y, r.CCT, r.verdict.saturated});
        view_.add_result_row(c_label, repr(g), repr(intensity), index_y % 2 == 1);
        CurrentSpectrum cur = spectrometer_.current();
        // A point without colour says so in its file, so that no reader makes one of its noise; one
        // in doubt says that too.
        auto verdict = r.verdict;
        if (verdict.gives_colour && !std::isfinite(r.x)) verdict = colorimetry::ColourVerdict::no_light();
        queue_spectrum({c_label, repr(g), colorimetry::rows_with_verdict(std::move(cur.info), verdict),
                        std::move(cur.wavelengths), std::move(cur.values)});
    }
    if (!text.empty()) log(text, colour);
}

// ---- stops -------------------------------------------------------------------------------------

bool LidRun::give_up_stop(const std::string& why) {
    if (++attempts_ < kMaxAttempts) return false;
    attempts_ = 0;
    const double stop = target();
    plan_.give_up(static_cast<std::size_t>(index_C), stop,
                  why + " after " + std::to_string(kMaxAttempts) + " attempts");
    given_up_.push_back(angle_text(sweep().plane_of(stop), std::fabs(stop)));
    log(why + " at γ " + repr(stop) + "° after " + std::to_string(kMaxAttempts) + " attempts; the point is left out.",
        "orange");
    // Two planned stops in a row without a reading: the spectrometer gives none any more, and
    // the run ends rather than give up every stop left.
    if (++given_up_in_row_ >= 2) {
        std::string named;
        for (std::size_t i = given_up_.size() - 2; i < given_up_.size(); ++i)
            named += (named.empty() ? "" : ", ") + given_up_[i];
        fail(LidFault::NoReading,
             "No reading at " + named + " (" + std::to_string(kMaxAttempts) + " attempts each). Measurement stopped.");
    }
    return true;
}

void LidRun::next_stop() {
    attempts_ = arrival_misses_ = rest_moves_ = 0;
    // The next step starts from the planned stop where the arm stands on it, else from where it
    // stands.
    const double here = gamma();
    from_plan_ = std::fabs(here - target()) <= kAt;
    last_y = from_plan_ ? target() : here;
    ++stop_index_;
    const bool full = sweep().full;
    if (stop_index_ >= sweep().stops.size()) {
        stop_index_ = sweep().stops.size() - 1;
        set_state(full ? LidState::full_closing : LidState::half_closing);
        return;
    }
    set_state(full ? LidState::full_step : LidState::half_step);
}

bool LidRun::rest_point(double stop, bool planned, int last_time_us,
                        const std::function<std::string(double, const PointResult&)>& text) {
    const auto rest = settled_gamma("the stop at " + repr(stop) + "°");
    if (!rest) return false;
    if (std::fabs(*rest - stop) > kAt) {
        // The arm stands elsewhere: it goes to the stop first, and stands there before its light
        // is read. Where it stands still where the last move was sent from, it did not move: a
        // move sent again would add to the one the controller may still hold.
        if (rest_moves_ > 0 && std::fabs(*rest - last_y) < 0.005) {
            rest_moves_ = 0;
            fail(LidFault::AxisStuck, goniometer::fault_text(goniometer::ControllerFault::stuck_gamma) +
                                          " (it stands at " + repr(*rest) + "°, short of " + repr(stop) +
                                          "°). Measurement stopped.");
            return false;
        }
        if (++rest_moves_ > kMaxAttempts) {
            rest_moves_ = 0;
            fail(LidFault::AxisStuck, "γ did not reach its stop at " + repr(stop) + "° (it stands at " + repr(*rest) +
                                          "°). Measurement stopped.");
            return false;
        }
        gonio().stop_all_motion();
        last_y = *rest;
        step_gamma(stop - *rest);
        return false;
    }
    rest_moves_ = 0;
    const PointResult r = rounded_for_files(spectrometer_.measure_blocking(last_time_us));
    const double g = point_gamma(*rest, gamma());
    const std::string label = sweep().full ? full_sweep_label(g) : half_plane_label();
    const bool at_plan = planned && std::fabs(g - stop) <= LidRunPlan::kTolerance;
    enter_point(r, g, planned ? std::optional<double>(stop) : std::nullopt,
                planned ? (at_plan ? LidVerdict::at_plan : LidVerdict::off_grid) : LidVerdict::sample, label,
                text(g, r));
    if (r.failed()) {
        // Taken again at the next tick, until the stop is given up.
        if (!planned) return ++attempts_ >= kMaxAttempts;
        return give_up_stop("No reading");
    }
    if (at_plan) given_up_in_row_ = 0;
    return true;
}

void LidRun::step_gamma(double d) {
    // Taken before the step is queued: the driver's thread may write it at once.
    t_gamma_step_queued_ = clock_.now();
    settle_since_.reset();
    resettle_ = false;
    d = round_half_even(d, 4);  // the grid's angles are exact; what a sum of steps leaves over is not
    gamma_target_ = last_y + d;
    gonio().obrot_w_poziom(lid::num(d));
}

std::optional<double> LidRun::gamma_after_step(time_point since) {
    if (const auto g = gonio().gamma_read_after_move(t_gamma_step_queued_)) return g;
    if (clock_.now() - since > kGammaReadWait) {
        // The controller may answer everything else: still, where γ stands is not known.
        fail(LidFault::GoniometerSilent, "γ was not read within " + seconds_text(kGammaReadWait) +
                                             " s of its step: where the arm stands is not known. Measurement "
                                             "stopped.");
    }
    return std::nullopt;
}

std::optional<double> LidRun::gamma_at_rest(time_point since) {
    const auto r = gonio().status.position_1_custom.reading();
    if (!r.asked_at || !r.read_at || *r.asked_at <= since) return std::nullopt;
    if (!rest_probe_) {
        rest_probe_ = r;
        return std::nullopt;
    }
    // The same reading, or one whose query was written before the probe was read.
    if (*r.asked_at <= *rest_probe_->read_at) return std::nullopt;
    if (std::fabs(r.value - rest_probe_->value) >= 0.005) {
        rest_probe_ = r;  // it still moves: watched from here
        return std::nullopt;
    }
    if (*r.read_at - *rest_probe_->read_at < kRestSpan) return std::nullopt;
    return r.value;
}

std::optional<double> LidRun::settled_gamma(const std::string& what) {
    const auto now = clock_.now();
    if (!settle_since_) {
        settle_since_ = now;
        rest_probe_.reset();
    }
    gonio().get_position_01();
    if (const auto rest = gamma_at_rest(*settle_since_)) {
        settle_since_.reset();
        return rest;
    }
    // γ read all along while the arm comes to rest; a silence ends the wait (the tick rides out
    // one of the whole controller or of γ's answers before that), and so does an arm that never
    // comes to rest.
    const auto last = gonio().status.position_1_custom.read_at();
    const auto heard_since = last && *last > *settle_since_ ? *last : *settle_since_;
    if (now - heard_since > kGammaReadWait) {
        settle_since_.reset();
        fail(LidFault::GoniometerSilent, "γ was not read within " + seconds_text(kGammaReadWait) + " s at " + what +
                                             ": where the arm stands is not known. Measurement stopped.");
    } else if (now - *settle_since_ > kPositionWait) {
        settle_since_.reset();
        fail(LidFault::AxisStuck, "The arm did not come to rest at " + what + " within " + seconds_text(kPositionWait) +
                                      " s. Measurement stopped.");
    }
    return std::nullopt;
}

}  // namespace q58::sequencer
