// The stop-and-measure sweeps of the LID run: full sweeps of γ −90..90 (two half-planes at
// once) and half-planes of γ 0..90, stopping at the planned angles only; the C moves between
// them and the recovery of γ and C after a lost device, which Live mode shares.
#include <cmath>

#include "foundations/formats/number_text.hpp"
#include "sequencer/lid_commands.hpp"
#include "sequencer/lid_run.hpp"

namespace q58::sequencer {

namespace {

using foundations::repr;
using foundations::round_half_even;
using foundations::rounded_text;
using lid::kAt;
using lid::num;

}  // namespace

void LidRun::step_sweeps() {
    switch (lid_state()) {
        case LidState::approach:
            return state_approach();
        case LidState::approach_wait:
            return state_approach_wait();
        case LidState::sweep_begin:
            return state_sweep_begin_stop_and_measure();
        case LidState::first_stop:
            return state_first_stop();
        case LidState::full_step:
            return state_full_step();
        case LidState::rehome_begin:
            return state_rehome_begin();
        case LidState::rehome:
            return state_rehome();
        case LidState::rehome_wait:
            return state_rehome_wait();
        case LidState::full_arrival:
            return state_arrival(true);
        case LidState::full_reading:
            return state_reading(true);
        case LidState::half_first:
            return state_half_first();
        case LidState::half_step:
            return state_half_step();
        case LidState::half_arrival:
            return state_arrival(false);
        case LidState::half_reading:
            return state_reading(false);
        default:
            return step_shared();
    }
}

// The states both modes step alike: the closing points, the C moves and returns, the γ recovery
// and the finish.
void LidRun::step_shared() {
    switch (lid_state()) {
        case LidState::full_closing:
            return state_closing(true);
        case LidState::half_closing:
            return state_closing(false);
        case LidState::full_next_c:
            return state_next_c(true);
        case LidState::half_next_c:
            return state_next_c(false);
        case LidState::full_c_wait:
            return state_c_wait(true);
        case LidState::half_c_wait:
            return state_c_wait(false);
        case LidState::full_c_return:
            return state_c_return(true);
        case LidState::half_c_return:
            return state_c_return(false);
        case LidState::full_c_return_wait:
            return state_c_return_wait(true);
        case LidState::half_c_return_wait:
            return state_c_return_wait(false);
        case LidState::full_c_return_turn:
            return state_c_return_turn(true);
        case LidState::half_c_return_turn:
            return state_c_return_turn(false);
        case LidState::full_recover_begin:
            return state_recover_begin(true);
        case LidState::half_recover_begin:
            return state_recover_begin(false);
        case LidState::full_recover:
            return state_recover(true);
        case LidState::half_recover:
            return state_recover(false);
        case LidState::full_recover_wait:
            return state_recover_wait(true);
        case LidState::half_recover_wait:
            return state_recover_wait(false);
        case LidState::finish:
            return state_finish();
        default:
            return;
    }
}

// ---- the approach (both modes) -----------------------------------------------------------------

void LidRun::state_approach() {
    auto& g = gonio();
    mnoznik_wprawo_lewo = -1;
    if (approach_sent_) {
        // Again after a lost device: the way to the start may have been stopped (or cut off with
        // the link); the arm is stopped, read standing, and sent the rest of the way.
        if (!settle_since_) g.stop_all_motion();
        const auto rest = settled_gamma("the way to the start of the sweep");
        if (!rest) return;
        g.set_speed_1(window_->speed_1_move());
        g.start_live(num(round_half_even(-90 - *rest, 4)));
        set_state(LidState::approach_wait);
        return;
    }
    g.set_speed_1(window_->speed_1_move());
    g.start_live(90 * -1);
    approach_sent_ = true;
    log("Getting to the starting position.");
    set_state(LidState::approach_wait);
}

void LidRun::state_approach_wait() {
    auto& g = gonio();
    // Live mode measures at its own speed from the start, and takes its first (unrecorded)
    // reading here; stop-and-measure takes it in 5.2.
    const bool live = settings_.czy_mesure_LID_online;
    const double speed = live ? settings_.speed_1_LID : settings_.speed_1_LID_zatrzymanie;
    const double a = std::fabs(gamma());
    log("Getting to the starting position: " + rounded_text(a, 2));
    if (a >= 89) {
        g.set_speed_1(num(speed));
        g.status.czy_live_p10 = false;
        g.get_position_01();
    }
    if (a >= 90 - kAt) {
        g.set_speed_1(num(speed));
        mnoznik_wprawo_lewo = 1;
        if (live) spectrometer_.measure_blocking(last_time);
        set_state(LidState::sweep_begin);
    } else {
        if (position_wait("the start of the sweep")) sleep(std::chrono::milliseconds(10));
    }
}

// ---- full sweeps -------------------------------------------------------------------------------

void LidRun::state_sweep_begin_stop_and_measure() {
    log("Start measurement for planes C0 - C180.");
    spectrometer_.measure_blocking(last_time);
    set_state(LidState::first_stop);
}

void LidRun::state_first_stop() {
    const bool done = rest_point(target(), true, last_time, [](double g, const PointResult& r) {
        return "Measurement for γ: " + repr(g) + "°" + "/ Y = " + rounded_text(r.Y, 2) + " lx";
    });
    if (done && running()) next_stop();
}

void LidRun::state_full_step() {
    gonio().get_position_01();
    // Once per sweep γ is sent to its custom zero when the sweep has measured its stop there.
    const bool at_zero = stop_index_ > 0 && sweep().stops[stop_index_ - 1] == 0;
    if (!czy_set_custom && at_zero) {
        set_state(LidState::rehome_begin);
        return;
    }
    step_to_target(LidState::full_arrival);
    window_->update();
}

void LidRun::state_rehome_begin() {
    t_wait_start_ = clock_.now();
    set_state(LidState::rehome);
}

void LidRun::state_rehome() {
    if (since(t_wait_start_) > 1) {
        gonio().go_to_zero_custom_1();
        czy_set_custom = true;
        set_state(LidState::rehome_wait);
    }
}

void LidRun::state_rehome_wait() {
    if (std::fabs(gamma()) < kAt) {
        last_y = 0;
        from_plan_ = true;
        set_state(LidState::full_step);
    } else {
        position_wait("the custom zero of γ");
    }
}

void LidRun::step_to_target(LidState arrival) {
    // The step goes from the planned stop the last point measured (the grid's angles are exact)
    // or from where the arm was read standing: it never carries a miss into the next stop.
    step_gamma(target() - last_y);
    t_start_position_ = clock_.now();
    set_state(arrival);
}

void LidRun::start_stop_reading(bool full) {
    auto& g = gonio();
    if (full) window_->set_custom_gamma(repr(y_st));
    start_point();
    g.get_position_01();  // read while the light is: the arm must stand through it
    set_state(full ? LidState::full_reading : LidState::half_reading);
    if (full) log("A chieved  γ position: " + repr(y_st) + "°");
    t_start_measure_ = clock_.now();
}

void LidRun::state_arrival(bool full) {
    auto& g = gonio();
    g.get_position_01();
    if (full) sleep(std::chrono::milliseconds(150));
    if (!resettle_) {
        // Until γ has been asked for and read since the step was sent, where the arm stands is
        // not known.
        const auto read = gamma_after_step(t_start_position_);
        if (!read) return;
        y_st = *read;
        if (full) window_->set_custom_gamma(repr(y_st));
        if (std::fabs(*read - target()) <= kAt) {
            if (full) {
                g.odblokuj();
                sleep(std::chrono::milliseconds(500));
                ++index_y;
            }
            off_grid_ = false;
            start_stop_reading(full);
            return;
        }
        if (since(t_start_position_) <= (full ? 10 : 5)) return;
    }
    // Not there in time, or moved while its light was read: where the arm stands, once it stands
    // (a reading taken on the way says nothing of it).
    const auto rest = settled_gamma("its stop at " + repr(target()) + "°");
    if (!rest) return;
    y_st = *rest;
    if (std::fabs(*rest - target()) <= kAt) {
        // It came to its stop late (or back to it).
        resettle_ = false;
        off_grid_ = false;
        if (full) g.odblokuj();
        start_stop_reading(full);
        return;
    }
    if (resettle_) {
        // Moved off its stop while the light was read: back to the stop, measured there.
        resettle_ = false;
        g.stop_all_motion();
        last_y = *rest;
        from_plan_ = false;
        set_state(full ? LidState::full_step : LidState::half_step);
        return;
    }
    if (std::fabs(*rest - last_y) < 0.005) {
        // Standing where the last point was taken although a step was sent: measured again, the
        // point would repeat the last one, and so on for good.
        fail(LidFault::AxisStuck, goniometer::fault_text(goniometer::ControllerFault::stuck_gamma) + " (it stands at " +
                                      repr(*rest) + "°, short of " + repr(target()) + "°). Measurement stopped.");
        return;
    }
    if (++arrival_misses_ >= kMaxAttempts) {
        plan_.give_up(static_cast<std::size_t>(index_C), target(), "the arm did not reach it");
        fail(LidFault::AxisStuck, "γ did not reach its stop at " + repr(target()) + "° in " +
                                      std::to_string(kMaxAttempts) + " attempts (it stands at " + repr(*rest) +
                                      "°). Measurement stopped.");
        return;
    }
    // What the controller still holds of the missed stop goes: the point is taken where the arm
    // stands (off the grid), and the arm then goes back to the stop it missed.
    g.stop_all_motion();
    off_grid_ = true;
    if (full) g.odblokuj();
    start_stop_reading(full);
}

void LidRun::state_reading(bool full) {
    auto& g = gonio();
    bool waiting = false;
    const auto r = take_point_with_gamma(waiting);
    if (!r) {
        if (!waiting) return;  // γ read after the result tells whether the arm stood through it
        sleep(std::chrono::milliseconds(50));
        const int wait = full ? 10 : 20;
        if (since(t_start_measure_) > wait) {
            spectrometer_.cancel_wait();
            t_start_position_ = clock_.now();
            if (!give_up_stop("No reading")) {
                set_state(full ? LidState::full_arrival : LidState::half_arrival);
            } else if (running()) {
                next_stop();
            }
        }
        return;
    }
    const double end = gamma();
    if (std::fabs(end - y_st) > kMovedInReading) {
        // The arm did not stand while the light was read: the point does not stand either.
        enter_point(*r, point_gamma(y_st, end), target(), LidVerdict::moved, "", "");
        if (++moves_in_reading_ >= kMaxAttempts) {
            moves_in_reading_ = 0;
            fail(LidFault::Other, "γ moved during every one of " + std::to_string(kMaxAttempts) + " readings at " +
                                      repr(target()) + "° (last from " + repr(y_st) + "° to " + repr(end) +
                                      "°). Measurement stopped.");
            return;
        }
        log("γ moved from " + repr(y_st) + "° to " + repr(end) +
                "° while the light was read: the point is measured "
                "again at its stop, " +
                repr(target()) + "°.",
            "orange");
        g.stop_all_motion();
        resettle_ = true;
        t_start_position_ = clock_.now();
        set_state(full ? LidState::full_arrival : LidState::half_arrival);
        return;
    }
    moves_in_reading_ = 0;
    last_time = spectrometer_.time_2();
    if (!full) ++index_y;
    const double gs = point_gamma(y_st, end);
    const bool at_plan = !off_grid_ && std::fabs(gs - target()) <= LidRunPlan::kTolerance;
    std::string note;
    if (!at_plan) {
        note = std::string(" — off the planned grid: the arm ") +
               ((gs - target()) * sweep().direction() > 0 ? "went past " : "stopped short of ") +
               repr(round_half_even(target(), 2)) + "°";
    }
    const std::string label = full ? full_sweep_label(gs) : half_plane_label();
    const std::string text =
        full ? "Measurement for γ: " + rounded_text(gs, 1) + "°" + note + "/ Y = " + rounded_text(r->Y, 2) + " lx"
             : "Measurement for C" + label + " -  γ: " + repr(gs) + "°" + note;
    enter_point(*r, gs, target(), at_plan ? LidVerdict::at_plan : LidVerdict::off_grid, label, text,
                at_plan ? "white" : "orange");
    if (r->failed()) {
        // Taken again at the same stop until it is given up.
        if (!give_up_stop("No reading")) {
            set_state(full ? LidState::full_arrival : LidState::half_arrival);
        } else if (running()) {
            next_stop();
        }
        return;
    }
    if (at_plan) {
        given_up_in_row_ = 0;
        next_stop();
        return;
    }
    // Off the grid: the arm goes back to the planned angle it missed.
    off_grid_ = false;
    last_y = end;
    from_plan_ = false;
    set_state(full ? LidState::full_step : LidState::half_step);
}

// ---- half-planes -------------------------------------------------------------------------------

void LidRun::state_half_first() {
    const bool live = settings_.czy_mesure_LID_online;
    if (!settle_since_) gonio().set_speed_1(num(live ? settings_.speed_1_LID : settings_.speed_1_LID_zatrzymanie));
    const bool done = rest_point(target(), true, 1000,
                                 [](double g, const PointResult&) { return "Measurement for γ: " + repr(g) + "°"; });
    if (!done || !running()) return;
    if (live) {
        live_sweep_started(tablica_wynikow_y.empty() ? gamma() : tablica_wynikow_y.back());
        stop_index_ = sweep().stops.size() - 1;
        set_state(LidState::live_half_move);
        return;
    }
    window_->read_goniometr_positions();
    next_stop();
}

void LidRun::state_half_step() { step_to_target(LidState::half_arrival); }

// ---- the end of a sweep (both modes) -----------------------------------------------------------

void LidRun::state_closing(bool full) {
    const bool live = settings_.czy_mesure_LID_online;
    // The sweep ends with one point read at rest at its end: in Live mode its planned end, in
    // stop-and-measure the closing sample beside its last stop's point.
    const bool done = rest_point(sweep().end(), live, 1000, [](double, const PointResult&) { return std::string(); });
    if (!done || !running()) return;
    ++index_y;
    gonio().get_position_01();
    // Live: the planned angles of the sweep, as its kept samples cover them.
    if (live) plan_.cover(static_cast<std::size_t>(index_C), y_step_pomiar);
    gonio().status.czy_live_p10 = false;
    if (full) {
        assemble_full_sweep();
    } else {
        assemble_half_plane();
    }
}

void LidRun::query_c() {
    auto& g = gonio();
    g.get_position_03();
    g.get_position_3();
    g.get_position_03();
}

void LidRun::next_after_sweep(bool full_sweep) {
    ++index_C;
    stop_index_ = 0;
    attempts_ = arrival_misses_ = 0;
    if (index_C >= static_cast<int>(tablica_wynikow_C.size())) {
        set_state(LidState::finish);
        return;
    }
    set_state(full_sweep ? LidState::full_next_c : LidState::half_next_c);
    mnoznik_wprawo_lewo = -mnoznik_wprawo_lewo;
}

void LidRun::state_next_c(bool full) {
    const auto planned = [this](int i) { return tablica_wynikow_C[static_cast<std::size_t>(i)]; };
    if (full) {
        // The move from the plan, so a C step that does not divide 180 still meets the planned C.
        const double move = planned(index_C) / 2 - planned(index_C - 1) / 2;
        gonio().obrot_w_pion(num(std::fabs(move - settings_.step_C_LID) < 1e-9 ? settings_.step_C_LID : move));
        czy_set_custom = false;
    } else {
        gonio().obrot_w_pion(num(step_C_measur));
    }
    wiersz_wynikow_IxyCCT.clear();
    tablica_wynikow_y.clear();
    sweep_assembled_ = false;
    set_state(full ? LidState::full_c_wait : LidState::half_c_wait);
}

void LidRun::state_c_wait(bool full) {
    query_c();
    if (std::fabs(c_custom() - sweep().c) < kAt) {
        if (full) {
            set_state(settings_.czy_mesure_LID_online ? LidState::sweep_begin : LidState::first_stop);
        } else {
            set_state(LidState::half_first);
        }
    } else {
        position_wait("the next C plane");
    }
}

// ---- C back through its custom zero to the plane, after a lost device ----

void LidRun::state_c_return(bool full) {
    gonio().go_to_zero_custom_3();
    set_state(full ? LidState::full_c_return_wait : LidState::half_c_return_wait);
}

void LidRun::state_c_return_wait(bool full) {
    query_c();
    if (std::fabs(c_custom()) < kAt) {
        set_state(full ? LidState::full_c_return_turn : LidState::half_c_return_turn);
    } else {
        position_wait("the custom zero of C");
    }
}

void LidRun::state_c_return_turn(bool full) {
    gonio().obrot_w_pion(num(sweep().c));
    wiersz_wynikow_IxyCCT.clear();
    tablica_wynikow_y.clear();
    sweep_assembled_ = false;
    set_state(full ? LidState::full_c_wait : LidState::half_c_wait);
}

// ---- γ back to the last point after a lost device ----

void LidRun::state_recover_begin(bool full) {
    // The way back is a relative move: it must start from an arm that stands (a move the
    // controller carried on with while it was cut off would otherwise take it along).
    gonio().stop_all_motion();
    t_wait_start_ = clock_.now();
    set_state(full ? LidState::full_recover : LidState::half_recover);
}

void LidRun::state_recover(bool full) {
    gonio().get_position_01();
    if (since(t_wait_start_) > 2) {
        gonio().obrot_w_poziom(num(round_half_even(last_y - gamma(), 4)));
        set_state(full ? LidState::full_recover_wait : LidState::half_recover_wait);
    }
}

void LidRun::state_recover_wait(bool full) {
    gonio().get_position_01();
    if (std::fabs(gamma() - last_y) < kAt) {
        const bool live = settings_.czy_mesure_LID_online;
        if (full) {
            set_state(live ? LidState::live_resume : LidState::full_step);
        } else {
            set_state(live ? LidState::live_half_move : LidState::half_step);
        }
    } else {
        position_wait("the last stop");
    }
}

void LidRun::state_finish() {
    // The result files follow once every spectrum file is written; the tick does not wait.
    if (spectrum_writer_ && !spectrum_writer_->idle()) return;
    finish_lid_run();
}

}  // namespace q58::sequencer
