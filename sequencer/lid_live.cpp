// The Live-mode sweeps of the LID run: every full sweep and every half-plane is one continuous
// γ move, and point measurements follow one another on the worker while the arm moves. The γ
// of a sample is where the arm stood in the middle of the exposures that made its spectrum, from
// the goniometer's time-stamped positions; when that moment or the positions around it are not
// known, the mean of the positions read when its measurement started and when its result was
// taken. The C moves, the C return and the γ recovery are those of the stop-and-measure sweeps.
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
using lid::num;

// A point measurement that has not answered by then is given up.
constexpr double kLiveResultWait = 20;
// How often γ goes back for a gap at one place before the sweep takes the long readings there.
constexpr int kLiveGapReturns = 3;
// The longest a Live-mode measurement may go without a γ reading and still be placed from the
// readings around it: the live stream reads γ every 25 ms and the window's poll every 100 ms.
constexpr auto kLiveHeard = std::chrono::milliseconds(150);

}  // namespace

// Waits for the running measurement; false while there is no answer. After `timeout_s` the
// measurement is given up. The arm went on meanwhile over directions nothing was measured in: it
// is stopped and brought back to the last sample, and the sweep goes on from there, so that it
// has no gap. After the last attempt the run stops.
bool LidRun::wait_result(double timeout_s) {
    if (since(t_start_measure_) <= timeout_s) return false;
    spec_.cancel_wait();
    if (++attempts_ >= kMaxAttempts) {
        attempts_ = 0;
        log("The spectrometer gave no reading in " + std::to_string(kMaxAttempts) + " attempts at γ " + repr(gamma()) +
                "°. Measurement stopped.",
            "red");
        stop();
        return false;
    }
    gonio().stop_all_motion();
    log("No reading from the spectrometer within " + rounded_text(timeout_s, 0) + " s at γ " + repr(gamma()) +
            "°: γ goes back to " + repr(last_y) + "° and the sweep goes on from there.",
        "red");
    rewind(true);
    return false;
}

// A continuous move whose γ stands still for as long as the goniometer's own watch gives an axis
// stops the run: the axis stuck after the move began, and every later sample would be taken
// where the arm stands.
void LidRun::live_move_started() {
    live_gamma_ = gamma();
    t_live_gamma_moved_ = clock_.now();
}

bool LidRun::live_gamma_stuck() {
    if (std::fabs(gamma() - live_gamma_) >= 0.01) {
        live_move_started();
        return false;
    }
    if (clock_.now() - t_live_gamma_moved_ < goniometer::AnswerWatch::kStuck) return false;
    log(goniometer::fault_text(goniometer::ControllerFault::stuck_gamma) + ". Measurement stopped.", "red");
    stop();
    return true;
}

// A reading that took the arm much farther than the sweep's samples usually take it (a late
// reply) leaves the directions it passed after its exposure unmeasured: γ goes back to where that
// reading began and the sweep goes on from there, so that it has no gap. The usual span is the
// median of the last samples taken, which a late reply or two do not move; a reading a little
// later than usual (a tick, a position step) is no gap. Before the first sample there is nothing
// to compare with, and a sample is taken unless it passed a whole γ step.
bool LidRun::live_gap(double start, double end) {
    constexpr std::size_t kUsualOf = 5;  // samples whose median is the usual span
    constexpr double kFactor = 4;        // a gap spans more than this many usual spans...
    constexpr double kLeast = 0.1;       // ...and more than this (°)
    const double span = std::fabs(end - start);
    const auto take = [&] {
        live_gaps_ = 0;
        // A sample over which the arm stood still (its move had not begun) tells no pace.
        if (span < 0.005) return false;
        live_spans_.push_back(span);
        if (live_spans_.size() > kUsualOf) live_spans_.erase(live_spans_.begin());
        return false;
    };
    double allowed = y_step_pomiar;
    if (!live_spans_.empty()) {
        std::vector<double> spans = live_spans_;
        const auto mid = spans.begin() + static_cast<std::ptrdiff_t>(spans.size() / 2);
        std::nth_element(spans.begin(), mid, spans.end());
        allowed = std::max(kFactor * *mid, kLeast);
    }
    if (span <= allowed) return take();
    // A few times at a place: a reading that takes that long again and again is the light's own
    // (a longer exposure in the dark), and the sweep goes on with it as its usual span.
    if (live_gaps_ >= kLiveGapReturns) {
        live_spans_.clear();
        return take();
    }
    ++live_gaps_;
    gonio().stop_all_motion();
    log("The reading took γ from " + repr(start) + "° to " + repr(end) + "°: γ goes back to " + repr(start) +
            "° and the sweep goes on from there.",
        "orange");
    last_y = start;
    rewind(true);
    return true;
}

// A sample during whose measurement γ went unread for longer than the readings ever leave it (a
// silence of the controller) has no γ of its own: where the arm stood while the light was read
// would be a guess across the silence, and the light the spectrometer gives may come from
// anywhere in it. The sample is left out and γ goes back to where its measurement began, so that
// the sweep has no gap. A silence over the readings at one place again and again stops the run.
bool LidRun::live_unheard(double start) {
    const auto silence = gonio().status.position_1_custom_trail.longest_silence(t_start_measure_, clock_.now());
    if (silence && *silence <= kLiveHeard) {
        live_unheard_ = 0;
        return false;
    }
    if (++live_unheard_ > kLiveGapReturns) {
        live_unheard_ = 0;
        log("The goniometer did not report γ during " + std::to_string(kLiveGapReturns + 1) + " readings at γ " +
                repr(start) + "°. Measurement stopped.",
            "red");
        stop();
        return true;
    }
    gonio().stop_all_motion();
    log("The goniometer did not report γ during the reading from γ " + repr(start) + "°: γ goes back to " +
            repr(start) + "° and the sweep goes on from there.",
        "orange");
    last_y = start;
    rewind(true);
    return true;
}

double LidRun::live_sample_gamma(double start, double end) {
    // The arm moves throughout the measurement, whose exposures may take only its last part (an
    // exposure search comes first): the spectrum stands for the middle of its exposures.
    if (const auto middle = spec_.taken_exposure_middle()) {
        if (const auto at = gonio().status.position_1_custom_trail.at(*middle)) return round_half_even(*at, 4);
    }
    return round_half_even((start + end) / 2, 4);
}

void LidRun::step_live() {
    const double s = state();
    auto& g = gonio();
    const auto planned_c = [this](int i) {
        return tablica_wynikow_C.empty() ? 0.0 : tablica_wynikow_C[static_cast<std::size_t>(i)];
    };

    // ---- full sweeps (the approach, states 5 and 5.1, is shared) ----
    if (s == 5.2) {
        log("Start measurement for planes C0 - C180.");
        // The move's start is where a lost device brings γ back to.
        last_y = gamma();
        g.start_live(num((std::fabs(last_y) + 90) * mnoznik_wprawo_lewo));
        live_move_started();
        set_state(6);
    } else if (s == 5.25) {
        last_y = gamma();
        g.start_live(num(index_C % 2 == 0 ? 91 - (last_y - 0.1) : -91 - last_y - 0.1));
        live_move_started();
        set_state(6);
    } else if (s == 6) {
        if (live_gamma_stuck()) return;
        ++index_y;
        y_st = gamma();
        start_point();
        t_start_measure_ = clock_.now();
        set_state(6.1);
    } else if (s == 6.1) {
        // The sample's γ is taken with its result: not before γ has been read since it began.
        const auto r = gamma_read_since(t_start_measure_) ? take_point() : std::nullopt;
        if (!r) {
            wait_result(kLiveResultWait);
            return;
        }
        attempts_ = 0;
        if (live_unheard(y_st)) return;
        const double end = gamma();
        last_y = end;
        last_time = spec_.time_2();
        const double gs = live_sample_gamma(y_st, end);
        record_sample(gs, full_sweep_label(gs), *r, r->Y >= 0, true,
                      "Measurement for γ: " + repr(gs) + "°" + "/ Y = " + rounded_text(r->Y, 2) + " lx");
        if (live_gap(y_st, end)) return;
        const bool goes_on = mnoznik_wprawo_lewo > 0 ? end < 89.5 : end > -89.5;
        if (goes_on) {
            set_state(6);
            return;
        }
        g.status.czy_live_p10 = false;
        assemble_full_sweep(end);

        // ---- half-planes ----
    } else if (s == 10) {
        half_plane_first_point(settings_.speed_1_LID, false);
    } else if (s == 11) {
        last_y = gamma();
        g.start_live(num(index_C % 2 == 0 ? 91 - (last_y - 0.1) : -1 - last_y - 0.1));
        live_move_started();
        log("Measurement for C" + repr(c_custom()));
        set_state(11.5);
    } else if (s == 11.5) {
        if (live_gamma_stuck()) return;
        y_st = gamma();
        start_point();
        t_start_measure_ = clock_.now();
        set_state(11.51);
    } else if (s == 11.51) {
        const auto r = gamma_read_since(t_start_measure_) ? take_point() : std::nullopt;
        if (!r) {
            wait_result(kLiveResultWait);
            return;
        }
        attempts_ = 0;
        if (live_unheard(y_st)) return;
        ++index_y;
        last_time = spec_.time_2();
        const double end = gamma();
        last_y = end;
        const double gs = live_sample_gamma(y_st, end);
        // Every sample of a half-plane belongs to its planned C, also one whose mean γ lies a
        // little below 0 at the end of a falling move.
        const std::string label = std::to_string(foundations::round_to_int(planned_c(index_C)));
        record_sample(gs, label, *r, r->Y >= 0, true,
                      "Measurement for C" + repr(c_custom()) + " -  γ: " + repr(gs) + "°");
        if (live_gap(y_st, end)) return;
        const bool ends = index_C % 2 == 0 ? end >= 89.9 : end <= 0.05;
        if (!ends) {
            set_state(11.5);
            return;
        }
        g.status.czy_live_p10 = false;
        assemble_half_plane(end);
    } else {
        // The C moves, the C return, the γ recovery and the finish are those of stop-and-measure.
        step_sweeps();
    }
}

}  // namespace q58::sequencer
