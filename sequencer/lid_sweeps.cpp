// The stop-and-measure sweeps of the LID run: full sweeps of γ −90..90 (two half-planes at
// once) and half-planes of γ 0..90, the C moves between them and the recovery of γ and C after
// a lost device.
#include <cmath>

#include "colorimetry/colour_verdict.hpp"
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

// State 10 of both modes: the point that opens a half-plane, measured where the arm stands.
void LidRun::half_plane_first_point(double speed_1, bool read_positions) {
    const std::string label = repr(c_custom());
    last_y = gamma();
    gonio().set_speed_1(num(speed_1));
    const PointResult r = spec_.measure_blocking(1000);
    const double gs = round_half_even(last_y, 4);
    record_sample(gs, label, r, true, true, "Measurement for γ: " + repr(gs) + "°");
    if (r.Y >= 0 || give_up_point("No reading")) {
        attempts_ = 0;
        set_state(11);
        if (read_positions) window_->read_goniometr_positions();
    }
}

std::string LidRun::full_sweep_label(double g) const {
    const double c = tablica_wynikow_C.empty() ? 0.0 : tablica_wynikow_C[static_cast<std::size_t>(index_C)] / 2;
    const auto label = foundations::round_to_int(c) + (g < 0 ? 180 : 0);
    return std::to_string(label);
}

// A falling sweep re-homes γ at its first stop at or below 0, a rising one at its first stop at
// or above 0.
bool LidRun::zero_crossing(double y) const { return mnoznik_wprawo_lewo < 0 ? y <= 0 : y >= 0; }

void LidRun::record_sample(double g, const std::string& c_label, const PointResult& r, bool row, bool spectrum,
                           const std::string& text, const std::string& colour) {
    g += 0.0;  // γ 0 reached from below is 0, not -0.0
    const double intensity = round_half_even(r.Y * settings_.R_LID * settings_.R_LID, 2);
    if (r.Y >= 0 && !(tablica_wynikow_y.size() >= 2 && tablica_wynikow_y.back() == g)) {
        tablica_wynikow_y.push_back(g);
        wiersz_wynikow_IxyCCT.push_back({g, r.Y, r.X, r.Z, intensity, r.x, r.y, r.CCT, r.verdict.saturated});
    }
    if (row) view_.add_result_row(c_label, repr(g), repr(intensity), index_y % 2 == 1);
    // A failed or negative reading leaves the previous point's spectrum behind; it is not this
    // point's.
    if (spectrum && r.Y >= 0) {
        CurrentSpectrum cur = spec_.current();
        // A point without colour says so in its file, so that no reader makes one of its noise; a
        // saturated one, or one in doubt, says that too.
        auto verdict = r.verdict;
        if (verdict.gives_colour && !std::isfinite(r.x)) verdict = colorimetry::ColourVerdict::no_light();
        queue_spectrum({c_label, repr(g), colorimetry::rows_with_verdict(std::move(cur.info), verdict),
                        std::move(cur.wavelengths), std::move(cur.values)});
    }
    log(text, colour);
}

void LidRun::query_c() {
    auto& g = gonio();
    g.get_position_03();
    g.get_position_3();
    g.get_position_03();
}

void LidRun::next_after_sweep(bool full_sweep) {
    ++index_C;
    if (index_C >= static_cast<int>(tablica_wynikow_C.size())) {
        set_state(20);
        return;
    }
    set_state(full_sweep ? 6.7 : 11.7);
    mnoznik_wprawo_lewo = -mnoznik_wprawo_lewo;
}

void LidRun::step_sweeps() {
    const double s = state();
    auto& g = gonio();
    auto planned_c = [this](int i) {
        return tablica_wynikow_C.empty() ? 0.0 : tablica_wynikow_C[static_cast<std::size_t>(i)];
    };

    // ---- full sweeps ----
    if (s == 5) {
        mnoznik_wprawo_lewo = -1;
        g.set_speed_1(window_->speed_1_move());
        g.start_live(90 * -1);
        log("Getting to the starting position.");
        set_state(5.1);
    } else if (s == 5.1) {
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
            if (live) spec_.measure_blocking(last_time);
            set_state(5.2);
        } else {
            if (position_wait("the start of the sweep")) sleep(std::chrono::milliseconds(10));
        }
    } else if (s == 5.2) {
        log("Start measurement for planes C0 - C180.");
        spec_.measure_blocking(last_time);
        set_state(5.9);
    } else if (s == 5.9) {
        last_y = round_half_even(gamma(), 4);
        const PointResult r = spec_.measure_blocking(last_time);
        record_sample(last_y, full_sweep_label(last_y), r, true, true,
                      "Measurement for γ: " + repr(last_y) + "°" + "/ Y = " + rounded_text(r.Y, 2) + " lx");
        attempts_ = 0;
        set_state(5.95);
    } else if (s == 5.95) {
        g.get_position_01();
        last_y = gamma();
        if (!czy_set_custom && zero_crossing(last_y)) {
            set_state(5.951);
        } else {
            step_to_next_stop(mnoznik_wprawo_lewo, false);
            window_->update();
            t_start_position_ = clock_.now();
            set_state(6);
        }
    } else if (s == 5.951) {
        t_wait_start_ = clock_.now();
        set_state(5.952);
    } else if (s == 5.952) {
        if (since(t_wait_start_) > 1) {
            g.go_to_zero_custom_1();
            czy_set_custom = true;
            set_state(5.953);
        }
    } else if (s == 5.953) {
        if (std::fabs(gamma()) < kAt) {
            set_state(5.95);
        } else {
            position_wait("the custom zero of γ");
        }
    } else if (s == 6) {
        g.get_position_01();
        sleep(std::chrono::milliseconds(150));
        // Until γ has been asked for and read since the step was sent, where the arm stands is
        // not known.
        const auto read = gamma_after_step(t_start_position_);
        if (!read) return;
        y_st = *read;
        window_->set_custom_gamma(repr(y_st));
        const double distance = std::fabs(last_y - y_st);
        const bool arrived =
            !resettle_ && round_half_even(distance, 2) >= gamma_leg_ - 0.05 && distance <= gamma_leg_ + 0.05;
        if (arrived) {
            g.odblokuj();
            sleep(std::chrono::milliseconds(500));
            ++index_y;
        } else if (resettle_ || since(t_start_position_) > 10) {
            // The arm did not get there (or moved on while the light was read): the point is
            // measured where it stands, once γ read after it stopped says where that is (a
            // reading taken on the way says nothing of it).
            if (!settle_where_it_stands(gamma_target_)) return;
            window_->set_custom_gamma(repr(y_st));
            t_start_position_ = clock_.now();
            g.odblokuj();
        } else {
            return;
        }
        start_point();
        g.get_position_01();  // read while the light is: the arm must stand through it
        set_state(6.1);
        log("A chieved  γ position: " + repr(y_st) + "°");
        t_start_measure_ = clock_.now();
    } else if (s == 6.1) {
        const auto r = take_point();
        if (!r) {
            sleep(std::chrono::milliseconds(50));
            if (since(t_start_measure_) > 10) {
                spec_.cancel_wait();
                t_start_position_ = clock_.now();
                if (!give_up_point("No reading")) {
                    set_state(6);
                } else if (mnoznik_wprawo_lewo > 0 ? y_st >= 89.5 : y_st <= -89.5) {
                    // The stop given up ends the sweep: γ is not stepped on past ±90.
                    g.status.czy_live_p10 = false;
                    assemble_full_sweep(y_st);
                } else {
                    set_state(5.95);
                }
            }
            return;
        }
        const double end = gamma();
        if (moved_in_reading(end)) {
            if (running()) set_state(6);
            return;
        }
        last_time = spec_.time_2();
        const double gs = round_half_even((y_st + end) / 2, 4);
        const std::string off_grid = off_grid_note(gs, mnoznik_wprawo_lewo, false);
        record_sample(
            gs, full_sweep_label(gs), *r, r->Y >= 0, true,
            "Measurement for γ: " + rounded_text(gs, 1) + "°" + off_grid + "/ Y = " + rounded_text(r->Y, 2) + " lx",
            off_grid.empty() ? "white" : "orange");
        // A failed reading is taken again, also at the sweep's last stop, until it is given up
        // (and named among the points left out).
        if (!retry_failed_reading(*r, 6)) return;
        const bool goes_on = mnoznik_wprawo_lewo > 0 ? end < 89.5 : end > -89.5;
        if (goes_on) {
            set_state(5.95);
            return;
        }
        g.status.czy_live_p10 = false;
        assemble_full_sweep(end);
    } else if (s == 6.7) {
        // The move from the plan, so a C step that does not divide 180 still meets the planned C.
        const double move = planned_c(index_C) / 2 - planned_c(index_C - 1) / 2;
        g.obrot_w_pion(num(std::fabs(move - settings_.step_C_LID) < 1e-9 ? settings_.step_C_LID : move));
        wiersz_wynikow_IxyCCT.clear();
        tablica_wynikow_y.clear();
        czy_set_custom = false;
        set_state(7);
    } else if (s == 7) {
        query_c();
        if (std::fabs(c_custom() - planned_c(index_C) / 2) < kAt) {
            set_state(settings_.czy_mesure_LID_online ? 5.2 : 5.9);
        } else {
            position_wait("the next C plane");
        }

        // ---- half-planes ----
    } else if (s == 10) {
        half_plane_first_point(settings_.speed_1_LID_zatrzymanie, true);
    } else if (s == 11) {
        last_y = gamma();
        step_to_next_stop(mnoznik_wprawo_lewo, true);
        t_start_position_ = clock_.now();
        set_state(11.4);
    } else if (s == 11.4) {
        g.get_position_01();
        const auto read = gamma_after_step(t_start_position_);
        if (!read) return;
        y_st = *read;
        const double distance = std::fabs(*read - last_y);
        const bool arrived = !resettle_ && distance >= gamma_leg_ - 0.05 && distance <= gamma_leg_ + 0.05;
        // A stop not reached in time (or left while the light was read) is measured where the
        // arm stands, once that is known.
        if (!arrived && ((!resettle_ && since(t_start_position_) <= 5) || !settle_where_it_stands(gamma_target_)))
            return;
        start_point();
        g.get_position_01();  // read while the light is: the arm must stand through it
        set_state(11.45);
        t_start_measure_ = clock_.now();
    } else if (s == 11.45) {
        const auto r = take_point();
        if (!r) {
            sleep(std::chrono::milliseconds(50));
            if (since(t_start_measure_) > 20) {
                spec_.cancel_wait();
                const double at = gamma();
                if (!give_up_point("No reading")) {
                    set_state(11.4);
                } else if (index_C % 2 == 0 ? at >= 89.99 : at <= 0.01) {
                    // The stop given up ends the half-plane: γ is not stepped on past its end.
                    assemble_half_plane(at);
                } else {
                    set_state(11);
                }
            }
            return;
        }
        const double end = gamma();
        if (moved_in_reading(end)) {
            if (running()) set_state(11.4);
            return;
        }
        const std::string label = repr(c_custom());
        ++index_y;
        last_time = spec_.time_2();
        const double gs = round_half_even(end, 4);
        const std::string off_grid = off_grid_note(gs, mnoznik_wprawo_lewo, true);
        record_sample(gs, label, *r, r->Y >= 0, r->Y >= 0,
                      "Measurement for C" + label + " -  γ: " + repr(gs) + "°" + off_grid,
                      off_grid.empty() ? "white" : "orange");
        if (!retry_failed_reading(*r, 11.4)) return;
        const bool ends = index_C % 2 == 0 ? end >= 89.99 : end <= 0.01;
        if (!ends) {
            set_state(11);
            return;
        }
        assemble_half_plane(end);
    } else if (s == 11.7) {
        g.obrot_w_pion(num(step_C_measur));
        wiersz_wynikow_IxyCCT.clear();
        tablica_wynikow_y.clear();
        set_state(12);
    } else if (s == 12) {
        query_c();
        if (std::fabs(c_custom() - planned_c(index_C)) < kAt) {
            set_state(10);
        } else {
            position_wait("the next C plane");
        }

        // ---- C back through its custom zero to the plane, after a lost device ----
    } else if (s == 6.3 || s == 11.73) {
        g.go_to_zero_custom_3();
        set_state(s == 6.3 ? 6.4 : 11.74);
    } else if (s == 6.4 || s == 11.74) {
        query_c();
        if (std::fabs(c_custom()) < kAt) {
            set_state(s == 6.4 ? 6.5 : 11.75);
        } else {
            position_wait("the custom zero of C");
        }
    } else if (s == 6.5 || s == 11.75) {
        const bool full_sweep = s == 6.5;
        g.obrot_w_pion(num(full_sweep ? planned_c(index_C) / 2 : planned_c(index_C)));
        wiersz_wynikow_IxyCCT.clear();
        tablica_wynikow_y.clear();
        set_state(full_sweep ? 7 : 12);

        // ---- γ back to the last stop after a lost device ----
    } else if (s == 5.991 || s == 11.991) {
        t_wait_start_ = clock_.now();
        set_state(s == 5.991 ? 5.992 : 11.992);
    } else if (s == 5.992 || s == 11.992) {
        g.get_position_01();
        if (since(t_wait_start_) > 2) {
            g.obrot_w_poziom(num(last_y - gamma()));
            set_state(s == 5.992 ? 5.993 : 11.993);
        }
    } else if (s == 5.993 || s == 11.993) {
        g.get_position_01();
        if (std::fabs(gamma() - last_y) < kAt) {
            set_state(s == 5.993 ? (settings_.czy_mesure_LID_online ? 5.25 : 5.95) : 11);
        } else {
            position_wait("the last stop");
        }

        // ---- the end of the run ----
    } else if (s == 20) {
        // The result files follow once every spectrum file is written; the tick does not wait.
        if (spectrum_writer_ && !spectrum_writer_->idle()) return;
        finish_lid_run();
    }
}

}  // namespace q58::sequencer
