// The Live-mode sweeps of the LID run: every full sweep and every half-plane is one continuous
// γ move from a point read at rest at its start to one read at rest at its end, and point
// measurements follow one another on the worker while the arm moves. The γ of a sample is where
// the arm stood in the middle of the exposures that made its spectrum (the goniometer's
// time-stamped positions); when that is not known, the mean of the positions read when its
// measurement started and when its result was taken. The samples kept cover the sweep: the
// largest γ gap between two of them is bounded, and a reading that would leave a larger one,
// whatever its cause, sends γ back to where the coverage ends. The C moves, the C return and the
// γ recovery are those of the stop-and-measure sweeps.
#include <algorithm>
#include <cmath>

#include "foundations/formats/number_text.hpp"
#include "goniometer/answer_watch.hpp"
#include "sequencer/lid_commands.hpp"
#include "sequencer/lid_run.hpp"

namespace q58::sequencer {

namespace {

using foundations::repr;
using foundations::round_half_even;
using foundations::rounded_text;
using lid::kAt;
using lid::num;

// A point measurement that has not answered by then is given up.
constexpr double kLiveResultWait = 20;
// How often γ goes back at one place for readings over which the goniometer did not report γ.
constexpr int kLiveUnheardReturns = 3;
// The longest a Live-mode measurement may go without a γ reading and still be placed from the
// readings around it: the live stream reads γ every 25 ms and the window's poll every 100 ms.
constexpr auto kLiveHeard = std::chrono::milliseconds(150);
// Gaps whose median is the sweep's usual one.
constexpr std::size_t kUsualOf = 5;

}  // namespace

void LidRun::step_live() {
    switch (lid_state()) {
        case LidState::approach:
            return state_approach();
        case LidState::approach_wait:
            return state_approach_wait();
        case LidState::sweep_begin:
            return state_live_sweep_begin();
        case LidState::live_resume:
            return state_live_resume();
        case LidState::live_full_sample:
            return state_live_sample(LidState::live_full_result);
        case LidState::live_full_result:
            return state_live_result(true);
        case LidState::half_first:
            return state_half_first();
        case LidState::live_half_move:
            return state_live_half_move();
        case LidState::live_half_sample:
            return state_live_sample(LidState::live_half_result);
        case LidState::live_half_result:
            return state_live_result(false);
        default:
            return step_shared();
    }
}

// Waits for the running measurement; false while there is no answer. After `timeout_s` the
// measurement is given up. The arm went on meanwhile over directions nothing was measured in: it
// is stopped and brought back to where the coverage ends, and the sweep goes on from there, so
// that it has no gap. After the last attempt the run stops.
bool LidRun::wait_result(double timeout_s) {
    if (since(t_start_measure_) <= timeout_s) return false;
    spectrometer_.cancel_wait();
    if (++attempts_ >= kMaxAttempts) {
        attempts_ = 0;
        fail(LidFault::NoReading, "The spectrometer gave no reading in " + std::to_string(kMaxAttempts) +
                                      " attempts at γ " + repr(gamma()) + "°. Measurement stopped.");
        return false;
    }
    gonio().stop_all_motion();
    log("No reading from the spectrometer within " + rounded_text(timeout_s, 0) + " s at γ " + repr(gamma()) +
            "°: γ goes back to " + repr(frontier_) + "° and the sweep goes on from there.",
        "red");
    last_y = frontier_;
    live_from_rest_ = true;
    rewind(true);
    return false;
}

// A continuous move whose γ, read all along, stands still for as long as the goniometer's own
// watch gives an axis stops the run: the axis stuck after the move began, and every later sample
// would be taken where the arm stands. A γ that is not read is no stuck axis: the tick names the
// silence and rides it out.
void LidRun::live_move_started() {
    live_gamma_ = gamma();
    t_live_gamma_moved_ = clock_.now();
}

bool LidRun::live_gamma_stuck() {
    if (std::fabs(gamma() - live_gamma_) >= 0.01) {
        live_move_started();
        return false;
    }
    const auto now = clock_.now();
    if (now - t_live_gamma_moved_ < goniometer::AnswerWatch::kStuck) return false;
    if (!gamma_read_since(now - goniometer::AnswerWatch::kNoAnswer)) return false;
    fail(LidFault::AxisStuck,
         goniometer::fault_text(goniometer::ControllerFault::stuck_gamma) + ". Measurement stopped.");
    return true;
}

void LidRun::live_sweep_started(double g) {
    frontier_ = g;
    live_failed_in_row_ = 0;
    last_y = g;
    live_from_rest_ = true;
    live_returns_ = 0;
    live_unheard_ = 0;
}

double LidRun::live_bound() const {
    // Before the run's first gaps there is nothing to compare with: a gap up to a γ step.
    double bound = y_step_pomiar;
    if (!live_spans_.empty()) {
        std::vector<double> gaps = live_spans_;
        const auto mid = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
        std::nth_element(gaps.begin(), mid, gaps.end());
        bound = std::max(kLiveGapFactor * *mid, kLiveLeastGap);
    }
    return std::min(bound, y_step_pomiar);
}

void LidRun::live_go_back(double reached, const std::string& why) {
    if (live_returns_ > 0 && live_return_to_ == frontier_) {
        ++live_returns_;
    } else {
        live_return_to_ = frontier_;
        live_returns_ = 1;
    }
    if (live_returns_ > kMaxAttempts) {
        const double lo = std::min(frontier_, reached), hi = std::max(frontier_, reached);
        // Readings that gave nothing there name the spectrometer; others the gap they left.
        const bool unread = live_failed_in_row_ > 0;
        fail(unread ? LidFault::NoReading : LidFault::CoverageGap,
             "γ " + repr(round_half_even(lo, 2)) + "° to " + repr(round_half_even(hi, 2)) +
                 "° stayed without a sample after " + std::to_string(kMaxAttempts) + " returns there" +
                 (unread ? " (the spectrometer gave no reading)" : "") + ". Measurement stopped.");
        return;
    }
    gonio().stop_all_motion();
    log(why + ": γ goes back to " + repr(frontier_) + "° and the sweep goes on from there.", "orange");
    last_y = frontier_;
    live_from_rest_ = true;
    rewind(true);
}

// A sample during whose measurement γ went unread for longer than the readings ever leave it (a
// silence of the controller) has no γ of its own: where the arm stood while the light was read
// would be a guess across the silence. The sample is left out and γ goes back to where the
// coverage ends. A silence over the readings at one place again and again stops the run.
bool LidRun::live_unheard(double start) {
    const auto silence = gonio().status.position_1_custom_trail.longest_silence(t_start_measure_, clock_.now());
    if (silence && *silence <= kLiveHeard) {
        live_unheard_ = 0;
        return false;
    }
    if (++live_unheard_ > kLiveUnheardReturns) {
        live_unheard_ = 0;
        fail(LidFault::GoniometerSilent, "The goniometer did not report γ during " +
                                             std::to_string(kLiveUnheardReturns + 1) + " readings at γ " + repr(start) +
                                             "°. Measurement stopped.");
        return true;
    }
    gonio().stop_all_motion();
    log("The goniometer did not report γ during the reading from γ " + repr(start) + "°: γ goes back to " +
            repr(frontier_) + "° and the sweep goes on from there.",
        "orange");
    last_y = frontier_;
    live_from_rest_ = true;
    rewind(true);
    return true;
}

void LidRun::state_live_sweep_begin() {
    // The sweep starts with a point read at rest at its first stop.
    const bool done = rest_point(target(), true, last_time, [](double g, const PointResult& r) {
        return "Measurement for γ: " + repr(g) + "°" + "/ Y = " + rounded_text(r.Y, 2) + " lx";
    });
    if (!done || !running()) return;
    log("Start measurement for planes C0 - C180.");
    live_sweep_started(plan_.points().back().gamma);
    stop_index_ = sweep().stops.size() - 1;
    state_live_resume();
}

void LidRun::state_live_resume() {
    // The move to the sweep's end, from where γ stands (its start, or where γ was brought back).
    last_y = gamma();
    gonio().start_live(num(round_half_even(sweep().end() - last_y, 4)));
    live_move_started();
    set_state(LidState::live_full_sample);
}

void LidRun::state_live_half_move() {
    last_y = gamma();
    gonio().start_live(num(round_half_even(sweep().end() - last_y, 4)));
    live_move_started();
    log("Measurement for C" + repr(c_custom()));
    set_state(LidState::live_half_sample);
}

void LidRun::state_live_sample(LidState result) {
    if (live_gamma_stuck()) return;
    if (result == LidState::live_full_result) ++index_y;
    y_st = gamma();
    start_point();
    t_start_measure_ = clock_.now();
    set_state(result);
}

void LidRun::state_live_result(bool full) {
    // The sample's γ is taken with its result: not before γ has been read since it came.
    bool waiting = false;
    const auto r = take_point_with_gamma(waiting);
    if (!r) {
        if (waiting) wait_result(kLiveResultWait);
        return;
    }
    attempts_ = 0;
    if (live_unheard(y_st)) {
        if (running()) enter_point(*r, point_gamma(y_st, gamma()), std::nullopt, LidVerdict::unheard, "", "");
        return;
    }
    const double end = gamma();
    if (!full) ++index_y;
    last_time = spectrometer_.time_2();
    bool from_trail = false;
    const double g = point_gamma(y_st, end, &from_trail);
    const bool from_rest = live_from_rest_;
    live_from_rest_ = false;
    const double bound = live_bound();
    const double gap = std::fabs(g - frontier_);
    // The pace of the sweep: the gaps of the readings taken on the move, kept or not, so that a
    // slower pace is learnt and a late reply is not. One that began at rest covers half a gap (it
    // tells the pace only before the run's first gaps); one over which the arm stood (its move not
    // begun, or held) tells none.
    if (!r->failed() && std::fabs(end - y_st) >= 0.005 && gap >= 0.005) {
        if (!from_rest) {
            live_spans_.push_back(gap);
        } else if (live_spans_.empty() && (from_trail || std::fabs(end - y_st) <= bound) && gap <= bound) {
            live_spans_.push_back(2 * gap);
        }
        if (live_spans_.size() > kUsualOf) live_spans_.erase(live_spans_.begin());
    }
    // A reading that took the arm farther than a gap allows is placed by its exposure's middle
    // only, and only where the sweep alone moved the arm (a late reply): an arm moved faster
    // (pushed) during the reading gave light from elsewhere than its middle. A sample farther than
    // a gap from the last one kept leaves a gap behind it.
    const bool driven =
        std::fabs(end - y_st) <= kLiveDrivenShare * settings_.speed_1_LID * since(t_start_measure_) + bound;
    const bool placed = (from_trail && driven) || std::fabs(end - y_st) <= bound;
    const bool joins = gap <= bound;
    const std::string label = full ? full_sweep_label(g) : half_plane_label();
    const std::string text = full ? "Measurement for γ: " + repr(g) + "°" + "/ Y = " + rounded_text(r->Y, 2) + " lx"
                                  : "Measurement for C" + repr(c_custom()) + " -  γ: " + repr(g) + "°";
    const double dir = sweep().direction();
    if (r->failed()) {
        // No reading: the arm goes on, and once it is beyond what the next sample can join, γ
        // goes back over what was not read.
        enter_point(*r, g, std::nullopt, LidVerdict::sample, label, text);
        ++live_failed_in_row_;
        if ((end - frontier_) * dir > bound) {
            live_go_back(end, "No reading from γ " + repr(frontier_) + "° to " + repr(end) + "°");
            return;
        }
    } else if (placed && joins) {
        live_failed_in_row_ = 0;
        enter_point(*r, g, std::nullopt, LidVerdict::sample, label, text);
        if ((g - frontier_) * dir > 0) frontier_ = g;
    } else {
        live_failed_in_row_ = 0;
        enter_point(*r, g, std::nullopt, LidVerdict::gap, label, "");
        live_go_back(end, "The reading took γ from " + repr(y_st) + "° to " + repr(end) + "°");
        return;
    }
    last_y = frontier_;
    if ((end - sweep().end()) * dir < -kAt) {
        set_state(full ? LidState::live_full_sample : LidState::live_half_sample);
        return;
    }
    // At the end: the closing point, once the last sample kept lies near enough to it.
    if ((sweep().end() - frontier_) * dir > bound) {
        live_go_back(end, "The sweep reached its end " +
                              repr(round_half_even(std::fabs(sweep().end() - frontier_), 2)) +
                              "° after its last sample");
        return;
    }
    set_state(full ? LidState::full_closing : LidState::half_closing);
}

}  // namespace q58::sequencer
