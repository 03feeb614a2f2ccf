#include "sequencer/lid_run.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "foundations/formats/number_text.hpp"
#include "goniometer/window_rules.hpp"
#include "sequencer/lid_commands.hpp"

namespace q58::sequencer {

namespace {

using foundations::repr;
using foundations::round_half_even;
using foundations::rounded_text;
using lid::kAt;
using lid::num;

std::string int_text(double v) { return std::to_string(foundations::round_to_int(v)); }

bool one_of(double s, std::initializer_list<double> states) {
    return std::find(states.begin(), states.end(), s) != states.end();
}

std::tm local_now() {
    const std::time_t t = std::time(nullptr);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

}  // namespace

LidRun::LidRun(SharedRunState shared, LidSettings& settings, LidView& view, LidSpectrometer& spectrometer,
               device::Clock& clock)
    : wall_clock(local_now),
      shared_(std::move(shared)),
      settings_(settings),
      view_(view),
      spec_(spectrometer),
      clock_(clock) {}

// ---- START and STOP ----------------------------------------------------------------------------

void LidRun::do_measure_bryla() {
    if (czy_pomiar_bryly_) {
        stop();
    } else {
        start();
    }
}

void LidRun::start() {
    if (!window_) {
        log("Measurements are not possible. Open cotrol panel and connect with goniometer.", "orange");
        view_.lasting_information(
            "Measurements are not possible.",
            "Open the goniometer window with \"Control Goniometer\",\nconnect with the goniometer "
            "there,\nthen press START again.");
        return;
    }
    const bool spectrometer = spec_.connected();
    const bool goniometer = gonio().czy_connected();
    if (!spectrometer || !goniometer) {
        std::string line2;
        if (!spectrometer) line2 += "Spectrometer";
        if (!goniometer) line2 += "\n\nGoniometer";
        view_.information("Devices not conneced:", line2 + "!");
        return;
    }
    const LidPanelInput panel = view_.panel();
    ilosc_prob_spektrometr = 0;
    if (read_fixture_parameter(panel.fixture, LID_parameter)) {
        view_.lasting_information("Inccorect Fixture Data!", fixture_faults_text(fixture_faults(panel.fixture)));
        return;
    }
    // The sequences share one state number: another one running keeps this run from starting.
    if (shared_.may_start && !shared_.may_start()) return;
    start_time = wall_clock();
    folder = lid_result_folder(settings_.sciezka_to_save_LID, panel.fixture.name, start_time);
    if (const auto error = create_lid_result_folder(folder)) {
        log(*error, "red");
        return;
    }
    view_.clear_results();
    tablica_wynikow_IxyCCT.clear();
    spectra_of_run_ = 0;
    results_written_ = false;
    left_out_.clear();
    live_spans_.clear();
    live_gaps_ = 0;
    live_unheard_ = 0;
    replan_ = resettle_ = false;
    moves_in_reading_ = 0;
    czy_pomiar_bryly_ = true;
    answer_lost_ = false;
    set_state(0);
    view_.set_running(true);
}

void LidRun::stop() {
    // A run stopped before its finish wrote the results (also while the finish still waits for
    // the spectrum files) keeps the spectra it measured but writes no IES file and no summary:
    // the operator is told so in a window that stays, while the status line keeps the reason of
    // a run that stopped itself.
    if (!results_written_ && spectra_of_run_ > 0)
        view_.lasting_information("Measurement stopped: no IES file and no summary.",
                                  std::to_string(spectra_of_run_) + " spectra are kept in\n" + folder.katalog_zapisu);
    czy_pomiar_bryly_ = false;
    // A measurement still on its way belongs to no state any more.
    ++measurement_id_;
    spec_.cancel_wait();
    if (window_) {
        auto& g = gonio();
        g.set_speed_1(window_->speed_1_move());
        g.status.czy_live_p10 = false;
        window_->read_goniometr_positions();
        // Moves the run queued and the controller has not yet been sent are dropped.
        g.stop_all_motion();
        // Unlocking is the operator's act while the safety latch is pressed.
        if (!g.status.czy_grzyb.load()) g.odblokuj();
    }
    view_.set_live_mode_enabled(true);
    view_.set_running(false);
    if (state() == 20) {
        set_state(0);
        // Only a run that wrote its results takes the arm back to zero; a STOP while the
        // spectrum files are still being written moves nothing.
        if (window_ && results_written_) {
            gonio().go_to_zero_custom_1();
            gonio().go_to_zero_custom_3();
        }
    }
}

void LidRun::stop_with(const std::string& why) {
    if (!czy_pomiar_bryly_) return;
    log(why, "orange");
    stop();
}

void LidRun::change_goniometr_speed_for_LID() {
    auto& g = gonio();
    g.set_speed_1(num(settings_.speed_1_LID));
    g.set_speed_2(num(settings_.speed_2_LID));
    g.set_speed_3(num(settings_.speed_3_LID));
}

bool LidRun::get_entry_from_LID(const std::string& text) {
    const auto v = validated(LidEntry::from_c, text, true);
    if (v) settings_.from_C_LID = *v;
    return v.has_value();
}

void LidRun::custom_zero_answer(bool cont) {
    czy_otoworzono_okno = false;
    if (!czy_pomiar_bryly_) return;
    if (!cont) {
        stop();
    } else if (state() == 0.5) {
        set_state(0.7);
    }
}

void LidRun::c_direction_answer(bool cont) {
    czy_otoworzono_okno = false;
    if (!czy_pomiar_bryly_) return;
    if (!cont) {
        stop();
    } else if (state() == 3.54) {
        set_state(4);
    }
}

// ---- the tick's LID block ----------------------------------------------------------------------

void LidRun::tick_block() {
    if (!czy_pomiar_bryly_ || !window_) return;
    auto& g = gonio();
    const bool live_states = settings_.czy_mesure_LID_online;
    if (g.status.czy_grzyb.load()) {
        log("STOP LID Meauserement! Goniometer Safety !!!.", "red");
        stop();
        return;
    }
    // The goniometer window stops γ beyond its encoder guard: the sweep cannot reach its plan.
    if (const double pe = g.status.position_1_enkoder; g.czy_connected() && std::fabs(pe) > goniometer::kEncoderGuard) {
        log("Stopped y axis!!! γ passed the guard at ±" + int_text(goniometer::kEncoderGuard) + "° (encoder " +
                rounded_text(pe, 2) + "°). Measurement stopped.",
            "red");
        stop();
        return;
    }
    const auto fault = g.czy_connected() ? g.controller_fault() : goniometer::ControllerFault::none;
    if (!g.czy_connected()) {
        log("Error comunication with goniometer! Waiting  for reconnect.", "red");
        rewind(live_states);
    } else if (fault != goniometer::ControllerFault::none && !goniometer::is_answer_fault(fault)) {
        // An axis that does not go where it is sent: no step of the run can be trusted.
        log(goniometer::fault_text(fault) + ". Measurement stopped.", "red");
        stop();
        return;
    } else if (fault != goniometer::ControllerFault::none) {
        // A controller that does not answer counts as lost: its positions are no longer
        // known. It may still carry out what it is sent, so the arm is stopped once.
        // The way to the start of the sweep (5.1) ends at its own target and is not sent again.
        if (!answer_lost_ && state() != 5.1) g.stop_all_motion();
        answer_lost_ = true;
        log(goniometer::fault_text(fault), "red");
        rewind(live_states);
    } else {
        answer_lost_ = false;
        if (spec_.connected()) {
            ilosc_prob_spektrometr = 0;
            step();
            return;
        }
        ++ilosc_prob_spektrometr;
        if (ilosc_prob_spektrometr > 5) {
            log("Error comunication with spectrometer.Waiting  for reconnect.", "red");
            // The arm stands while there is nothing to measure with: what was still queued
            // for it goes too.
            g.stop_all_motion();
            rewind(live_states);
        }
    }
    // A position wait starts afresh once the device is back.
    waiting_state_ = -1;
}

bool LidRun::gamma_read_since(time_point t) {
    const auto at = gonio().status.position_1_custom.read_at();
    return at && *at > t;
}

void LidRun::step_gamma(double d) {
    // Taken before the step is queued: the driver's thread may write it at once.
    t_gamma_step_queued_ = clock_.now();
    settle_since_.reset();
    missed_target_.reset();
    resettle_ = false;
    gamma_leg_ = std::fabs(d);
    gamma_target_ = last_y + d;
    gonio().obrot_w_poziom(lid::num(d));
}

double LidRun::gamma_grid_origin(double dir, bool half_plane) const {
    if (half_plane) return dir > 0 ? 0.0 : 90.0;
    return czy_set_custom ? 0.0 : -90.0 * dir;
}

double LidRun::next_planned_gamma(double from, double dir, bool half_plane) const {
    const double step = gamma_grid_step();
    const double origin = gamma_grid_origin(dir, half_plane);
    const double k = dir > 0 ? std::floor((from + kAt - origin) / step + 1e-9) + 1
                             : std::ceil((from - kAt - origin) / step - 1e-9) - 1;
    const double next = origin + k * step;
    const double end = half_plane ? (dir > 0 ? 90.0 : 0.0) : 90.0 * dir;
    return dir > 0 ? std::min(next, end) : std::max(next, end);
}

void LidRun::step_to_next_stop(double dir, bool half_plane) {
    // Relative steps add up in the controller: after a point where the arm stood (the motion
    // stopped there) a plain step would carry the miss into every later stop.
    const double d = replan_ ? next_planned_gamma(last_y, dir, half_plane) - last_y : y_step_pomiar * dir;
    replan_ = false;
    step_gamma(d);
}

bool LidRun::retry_failed_reading(const PointResult& r, double arrival_state) {
    if (!r.failed()) {
        attempts_ = 0;
        return true;
    }
    if (give_up_point("No reading")) return true;
    set_state(arrival_state);
    return false;
}

bool LidRun::moved_in_reading(double end) {
    if (std::fabs(end - y_st) <= kMovedInReading) {
        moves_in_reading_ = 0;
        return false;
    }
    if (++moves_in_reading_ >= kMaxAttempts) {
        moves_in_reading_ = 0;
        log("γ moved during every one of " + std::to_string(kMaxAttempts) + " readings at " + repr(gamma_target_) +
                "° (last from " + repr(y_st) + "° to " + repr(end) + "°). Measurement stopped.",
            "red");
        stop();
        return true;
    }
    log("γ moved from " + repr(y_st) + "° to " + repr(end) +
            "° while the light was read: the point is measured again where the arm stands.",
        "orange");
    resettle_ = true;
    t_start_position_ = clock_.now();
    return true;
}

std::optional<double> LidRun::gamma_after_step(time_point since) {
    if (const auto g = gonio().gamma_read_after_move(t_gamma_step_queued_)) return g;
    if (clock_.now() - since > kGammaReadWait) {
        // The controller may answer everything else: still, where γ stands is not known.
        log(goniometer::fault_text(goniometer::ControllerFault::stuck_gamma) + ". Measurement stopped.", "red");
        stop();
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

bool LidRun::settle_where_it_stands(double target) {
    const auto now = clock_.now();
    if (!settle_since_) {
        settle_since_ = now;
        rest_probe_.reset();
    }
    gonio().get_position_01();
    const auto rest = gamma_at_rest(*settle_since_);
    if (!rest) {
        if (now - *settle_since_ > kGammaReadWait) {
            settle_since_.reset();
            log("γ was not read standing within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kGammaReadWait).count()) +
                    " s of missing its stop at " + repr(target) +
                    "°: where the arm stands is not known. "
                    "Measurement stopped.",
                "red");
            stop();
        }
        return false;
    }
    settle_since_.reset();
    resettle_ = false;
    if (std::fabs(*rest - last_y) < 0.005) {
        // Standing where the last point was taken although a step was sent: measured again, the
        // point would repeat the last one at the next stop's place, and so on for good.
        log(goniometer::fault_text(goniometer::ControllerFault::stuck_gamma) + " (it stands at " + repr(*rest) +
                "°, short of " + repr(target) + "°). Measurement stopped.",
            "red");
        stop();
        return false;
    }
    if (std::fabs(*rest - target) > kAt) {
        // What the controller still holds of the missed stop goes: the arm stays where it is
        // measured, and the next stop is sent from there. (An arm that came to its stop late
        // keeps the controller's own target, exact to the grid.)
        gonio().stop_all_motion();
        replan_ = true;
    }
    y_st = *rest;
    last_y = *rest;
    // The point is taken here: a reading of it taken again finds the arm arrived where it stands.
    gamma_leg_ = 0;
    missed_target_ = target;
    return true;
}

std::string LidRun::off_grid_note(double g, double dir, bool half_plane) {
    const auto target = missed_target_;
    missed_target_.reset();
    if (!target) return {};
    const double step = gamma_grid_step();
    const double origin = gamma_grid_origin(dir, half_plane);
    const double nearest = std::clamp(origin + std::round((g - origin) / step) * step, -90.0, 90.0);
    if (std::fabs(g - nearest) <= kAt || std::fabs(std::fabs(g) - 90) <= kAt) return {};
    const bool past = (g - *target) * dir > 0;
    return std::string(" — off the planned grid: the arm ") + (past ? "went past " : "stopped short of ") +
           repr(round_half_even(*target, 2)) + "°";
}

void LidRun::rewind(bool live) {
    double s = state();
    if (live) {
        if (s >= 6 && s < 6.3) s = 5.991;
        if (s >= 11.5 && s <= 11.51) s = 11.991;
    } else {
        if (one_of(s, {6.1, 5.95, 6})) s = 5.991;
        if (one_of(s, {11.45, 11.4, 11})) s = 11.991;
    }
    // Moves the stop cancelled are sent again from the state that sends them.
    if (s == 5.953) s = 5.952;
    if (s == 5.993) s = 5.991;
    if (s == 11.993) s = 11.991;
    if (s == 6.4) s = 6.3;
    if (s >= 3.5 && s < 4) s = 3.5;
    if (one_of(s, {6.7, 7})) s = 6.3;
    if (one_of(s, {11.74, 11.75, 11.7, 12})) s = 11.73;
    set_state(s);
}

void LidRun::step() {
    if (state() != waiting_state_) waiting_state_ = -1;
    if (state() < 5) {
        step_preparation();
        return;
    }
    if (settings_.czy_mesure_LID_online) {
        step_live();
    } else {
        step_sweeps();
    }
}

bool LidRun::position_wait(const char* what) {
    if (waiting_state_ != state()) {
        waiting_state_ = state();
        t_wait_position_ = clock_.now();
        return true;
    }
    if (clock_.now() - t_wait_position_ <= kPositionWait) return true;
    log(std::string("The goniometer did not reach ") + what + " within " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kPositionWait).count()) +
            " s. Measurement stopped.",
        "red");
    stop();
    return false;
}

// ---- preparation -------------------------------------------------------------------------------

void LidRun::step_preparation() {
    const double s = state();
    const bool live = settings_.czy_mesure_LID_online;
    auto& g = gonio();
    auto& st = g.status;
    if (s == 0) {
        state_0();
    } else if (s == 0.5) {
        if (st.position_1_custom == 0 && st.position_2_custom == 0 && st.position_3_custom == 0) {
            set_state(1);
            log("Start LID Measurements.", "yellow");
        } else if (!czy_otoworzono_okno) {
            czy_otoworzono_okno = true;
            view_.open_custom_zero_dialog();
            sleep(std::chrono::milliseconds(live ? 500 : 200));
        }
    } else if (s == 0.7) {
        g.set_new_custom_0_1();
        g.set_new_custom_0_2();
        g.set_new_custom_0_3();
        set_state(1);
        log("Start LID Measurements.", "yellow");
    } else if (s == 1) {
        if (std::fabs(st.position_1_custom) < kAt) {
            change_goniometr_speed_for_LID();
            set_state(2);
        } else {
            position_wait("the custom zero of γ");
        }
    } else if (s == 2) {
        if (std::fabs(st.position_2_custom) < kAt) {
            set_state(3);
        } else {
            position_wait("the custom zero of Z");
        }
    } else if (s == 3) {
        if (std::fabs(st.position_3_custom) >= kAt) {
            position_wait("the custom zero of C");
        } else if (view_.panel().flicker) {
            set_state(3.001);
        } else {
            shared_.N_do_usredniana = 1;
            spec_.set_averaging(1);
            set_state(3.5);
            spec_.measure_blocking(1000);
        }
    } else if (s == 3.001) {
        change_goniometr_speed_for_LID();
        log("Start verification of light source result stability.");
        tablica_czasow_do_srednienia.clear();
        tablica_pomiarow_do_srednienia.clear();
        N_usrednienia = 0;
        set_state(3.1);
    } else if (s == 3.1) {
        const FlickerShot shot = spec_.flicker_auto();
        tablica_czasow_do_srednienia.push_back(shot.time_us);
        ++N_usrednienia;
        log("Start verification of light source flicker: STEP 1.");
        if (N_usrednienia >= 5) set_state(3.2);
    } else if (s == 3.2) {
        flicker_time_ = tablica_czasow_do_srednienia.empty() ? spec_.time_2()
                                                             : *std::min_element(tablica_czasow_do_srednienia.begin(),
                                                                                 tablica_czasow_do_srednienia.end());
        const FlickerShot shot = spec_.flicker_fixed(flicker_time_, true);
        N_usrednienia = 1;
        log("Start verification of light source flicker: STEP 2- N" + std::to_string(N_usrednienia) + ":" +
            rounded_text(shot.Y, 2) + " lx");
        tablica_czasow_do_srednienia.clear();
        tablica_pomiarow_do_srednienia.clear();
        set_state(3.3);
    } else if (s == 3.3) {
        const FlickerShot shot = spec_.flicker_fixed(flicker_time_, false);
        tablica_pomiarow_do_srednienia.push_back(shot.values_380_780);
        tablica_czasow_do_srednienia.push_back(shot.time_us);
        ++N_usrednienia;
        log("Start verification of light source flicker: STEP 2- N" + std::to_string(N_usrednienia) + ":" +
            rounded_text(shot.Y, 2) + " lx");
        if (N_usrednienia >= 300) set_state(3.4);
    } else if (s == 3.4) {
        flicker_choose();
    } else if (s == 3.5) {
        tablica_weryfikacji_kierunku.clear();
        kat_C_wer = 0;
        log("Start verification of measurement configuration for C0, C45, C90, C135.");
        window_->move_to_custom_zero();
        set_state(3.505);
    } else if (s == 3.505) {
        if (std::fabs(st.position_3_custom) < kAt) {
            set_state(3.51);
        } else {
            position_wait("the custom zero of C");
        }
    } else if (s == 3.51) {
        log("Measurement for C" + repr(c_custom()) + " of N" + std::to_string(shared_.N_do_usredniana));
        last_time = spec_.time_2();
        start_point();
        t_start_lid_ = clock_.now();
        set_state(3.511);
    } else if (s == 3.511) {
        if (const auto r = take_point()) {
            attempts_ = 0;
            state_3_511_reading(*r);
        } else if (since(t_start_lid_) > 5) {
            spec_.cancel_wait();
            if (++attempts_ >= kMaxAttempts) {
                attempts_ = 0;
                log("The spectrometer gave no reading in " + std::to_string(kMaxAttempts) +
                        " attempts. Measurement stopped.",
                    "red");
                stop();
                return;
            }
            set_state(3.51);
        }
    } else if (s == 3.52) {
        const double c = c_custom();
        log("C" + repr(c));
        change_goniometr_speed_for_LID();
        if (std::fabs(c - kat_C_wer) <= 0.2) {
            log("Measurement forC" + repr(c) + " of N" + std::to_string(shared_.N_do_usredniana));
            sleep(std::chrono::milliseconds(500));
            set_state(3.51);
        } else {
            position_wait("the C direction to check");
        }
    } else if (s == 3.53) {
        const double c = c_custom();
        log("C" + repr(c));
        if (std::fabs(c) <= 0.4) {
            czy_otoworzono_okno = false;
            set_state(3.54);
        } else {
            position_wait("the custom zero of C");
        }
    } else if (s == 3.54) {
        state_3_54();
    } else if (s == 4) {
        state_4();
    }
}

void LidRun::state_0() {
    const bool live = settings_.czy_mesure_LID_online;
    if (!live) czy_set_custom = false;
    change_goniometr_speed_for_LID();
    tablica_wynikow_C.clear();
    tablica_wynikow_y.clear();
    wiersz_wynikow_IxyCCT.clear();
    // What an earlier run could not write is reported; it belongs to that run's folder.
    collect_spectrum_failures();
    tablica_spektrum_do_zapisu.clear();
    tablica_weryfikacji_kierunku.clear();
    kat_C = 0;
    kat_y = 0;
    ilosc_rob_pomiaru = 0;
    attempts_ = 0;
    do_analizy.clear();
    do_analizy_X.clear();
    do_analizy_Y.clear();
    do_analizy_Z.clear();
    view_.set_live_mode_enabled(false);
    auto& st = gonio().status;
    if (st.position_3_wzg_kran + 180 > st.max_C) {
        log("Measurement cannot be performed due to range too small for C ", "orange");
        stop();
        return;
    }
    set_state(0.5);
    // The sweeps take γ 90° either way of where it stands (the custom zero of the run), and the
    // goniometer window stops γ once its encoder passes the guard: a sweep that would pass either
    // cannot reach its plan.
    const double y = st.position_1_wzg_kran;
    const double encoder = st.position_1_enkoder;
    const bool beyond_limits = y - 90 < st.min_y || y + 90 > st.max_y;
    const double reach = std::max(std::fabs(y), std::fabs(encoder)) + 90;
    const bool beyond_guard = reach > goniometer::kEncoderGuard;
    if (beyond_limits || beyond_guard) {
        std::string why;
        if (beyond_limits) {
            log("Measurement cannot be performed due to range too small for y ", "orange");
            why = "a sweep of ±90° from there passes the γ limits (" + repr(st.min_y.load()) + "° to " +
                  repr(st.max_y.load()) + "°).";
        } else {
            log("Measurement cannot be performed: the sweep would take γ to " + rounded_text(reach, 2) +
                    "°, beyond the goniometer window's guard of " + int_text(goniometer::kEncoderGuard) +
                    "°, which stops γ there.",
                "orange");
            why = "a sweep of ±90° from there passes the guard at ±" + int_text(goniometer::kEncoderGuard) +
                  "°, where the goniometer window stops γ.";
        }
        const double custom_y = st.position_1_custom;
        std::string what;
        if (std::fabs(custom_y) >= kAt) {
            what = "γ stands at " + rounded_text(custom_y, 2) + "° from its custom zero: " + why +
                   "\nBring γ back to 0 with \"Go to Custom 0\" in the goniometer window,\nthen press START again.";
        } else {
            const double room = std::min(goniometer::kEncoderGuard - 90, std::min(-90 - st.min_y, st.max_y - 90));
            what = "The custom zero of γ lies at γ " + rounded_text(y, 2) + "° of the goniometer: " + why +
                   "\nSet the custom zero of γ within " + int_text(room) +
                   "° of the goniometer's 0\n(\"Set New Custom 0\" in the goniometer window),\nthen press START again.";
        }
        view_.lasting_information("Measurement cannot be performed.", what);
        stop();
        return;
    }
    if (!live) log("Start LID Measurements.", "yellow");
}

void LidRun::state_3_511_reading(const PointResult& r) {
    const double Y = r.Y;
    ++ilosc_rob_pomiaru;
    if (!(Y > 0 || ilosc_rob_pomiaru >= 2)) {
        set_state(3.51);  // a dark or failed first reading is taken once more
        return;
    }
    log("Measurement for C0. E= " + rounded_text(Y, 1) + " lx");
    tablica_weryfikacji_kierunku.push_back(Y);
    change_goniometr_speed_for_LID();
    if (kat_C_wer < 180) {
        gonio().obrot_w_pion(45);
        kat_C_wer += 45;
        log("C movement to C" + int_text(kat_C_wer));
        ilosc_rob_pomiaru = 0;
        sleep(std::chrono::milliseconds(300));
        set_state(3.52);
    } else {
        gonio().go_to_zero_custom_3();
        log("Return to Custom 0");
        set_state(3.53);
    }
}

void LidRun::state_3_54() {
    const auto& e = tablica_weryfikacji_kierunku;
    if (e.empty()) {
        set_state(3.5);
        return;
    }
    const double e0 = e.front();
    double d = 0;
    for (double v : e) d = std::max(d, std::fabs(v - e0));
    const std::string limit = repr(round_half_even(settings_.delta_C * 100, 6));
    const std::string limit_text =
        limit.size() > 2 && limit.substr(limit.size() - 2) == ".0" ? limit.substr(0, limit.size() - 2) : limit;
    if (e0 <= 0) {
        // Without light at C0 the comparison means nothing.
        log("Incorrect configuration for measurements. Measurement interrupted. No light measured at C0 (E= " +
                rounded_text(e0, 1) + " lx).",
            "orange");
        stop();
        return;
    }
    const double ratio = d / e0;
    if (ratio > settings_.delta_C) {
        log("Incorrect configuration for measurements. Measurement interrupted. Difference for different "
            "directions C above " +
                limit_text + "%.",
            "orange");
        if (!czy_otoworzono_okno) {
            czy_otoworzono_okno = true;
            view_.open_c_direction_dialog(ratio * 100);
        }
        return;
    }
    log("Correct configuration. The difference for different directions C is equal to " + rounded_text(ratio * 100, 1) +
        "%. Start LID meauserements. The rotation axis C and the position of the spectrometer must be aligned.");
    set_state(4);
    if (!settings_.czy_mesure_LID_online) sleep(std::chrono::milliseconds(500));
}

void LidRun::state_4() {
    const LidPanelInput panel = view_.panel();
    scenariusz_LID = panel.scenario;
    get_entry_from_LID(panel.from_c_text);
    const LidPlan plan = plan_lid(scenariusz_LID, settings_.step_C_LID, settings_.step_y_LID, settings_.from_C_LID);
    settings_.speed_1_LID = scenariusz_LID == 1 ? window_->speed_LID_custom() : window_->speed_LID_scen_12();
    if (plan.tablica_wynikow_C.empty()) {
        log("Step C " + repr(settings_.step_C_LID) + " is above 180: no plane to measure. Measurement stopped.",
            "orange");
        stop();
        return;
    }
    tablica_wynikow_C = plan.tablica_wynikow_C;
    step_C_measur = plan.step_C_measur;
    y_step_pomiar = plan.y_step_pomiar;
    if (!step_divides_90(y_step_pomiar)) {
        const auto grid = gamma_grid(y_step_pomiar);
        const double last = grid.size() >= 2 ? grid[grid.size() - 2] : 0.0;
        log("Step y " + repr(y_step_pomiar) + " does not divide 90: the planes are given at 0.." + repr(last) +
                " and 90.0.",
            "orange");
    }
    tablica_wynikow_y.clear();
    last_time = spec_.time_2();
    spec_.measure_blocking(last_time);
    mnoznik_wprawo_lewo = 1;
    index_y = 1;
    index_C = 0;
    set_state(plan.full_sweeps ? 5 : 10);
}

int LidRun::choose_averaging(const std::vector<std::vector<double>>& spectra,
                             const std::function<double(const std::vector<double>&)>& y_of) {
    static constexpr int kCounts[] = {1, 2, 3, 5, 8, 10, 15, 20, 25, 30, 40, 50, 75, 100, 125, 150, 175, 200, 250, 300};
    if (spectra.empty()) return 10;
    auto mean_of = [&](int n) {
        const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), spectra.size());
        std::vector<double> mean(spectra.front().size(), 0.0);
        for (std::size_t i = 0; i < k; ++i) {
            for (std::size_t j = 0; j < mean.size() && j < spectra[i].size(); ++j) mean[j] += spectra[i][j];
        }
        for (double& v : mean) v /= static_cast<double>(k);
        return y_of(mean);
    };
    const double reference = mean_of(kCounts[std::size(kCounts) - 1]);
    int n = 10;
    if (reference != 0) {
        for (std::size_t i = 0; i + 1 < std::size(kCounts); ++i) {
            if (std::fabs(reference - mean_of(kCounts[i])) / reference * 100 < 1.5) {
                n = kCounts[i];
                break;
            }
        }
    }
    return n < 3 ? 4 : n;
}

void LidRun::flicker_choose() {
    const int n = choose_averaging(tablica_pomiarow_do_srednienia,
                                   [this](const std::vector<double>& v) { return spec_.y_of_spectrum(v); });
    shared_.N_do_usredniana = n;
    spec_.set_averaging(n);
    log("End verification of light source stability: STEP 2- N to averaging:" + std::to_string(n));
    sleep(std::chrono::milliseconds(500));
    set_state(3.5);
}

// ---- point measurements ------------------------------------------------------------------------

void LidRun::start_point() {
    ++measurement_id_;
    spec_.start_point(measurement_id_, spec_.time_2());
}

std::optional<PointResult> LidRun::take_point() {
    while (auto answer = spec_.take_result()) {
        if (answer->first == measurement_id_) return answer->second;
        // The answer of a measurement given up before: it belongs to no stop.
    }
    return std::nullopt;
}

bool LidRun::give_up_point(const char* why) {
    if (++attempts_ < kMaxAttempts) return false;
    attempts_ = 0;
    left_out_.push_back("C " + repr(c_custom()) + " γ " + repr(gamma()) + "°");
    log(std::string(why) + " at γ " + repr(gamma()) + "° after " + std::to_string(kMaxAttempts) +
            " attempts; the point is left out.",
        "orange");
    return true;
}

}  // namespace q58::sequencer
