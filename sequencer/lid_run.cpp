#include "sequencer/lid_run.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "foundations/formats/number_text.hpp"
#include "goniometer/window_rules.hpp"
#include "sequencer/lid_commands.hpp"

namespace q58::sequencer {

namespace {

using foundations::rounded_text;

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
      spectrometer_(spectrometer),
      clock_(clock) {}

// ---- START and STOP ----------------------------------------------------------------------------

void LidRun::do_measure_bryla() {
    if (czy_pomiar_bryly_) {
        operator_stop();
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
    const bool spectrometer = spectrometer_.connected();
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
    outcome_ = {};
    plan_ = {};
    planned_ = false;
    sweep_assembled_ = false;
    t_start_lid_ = clock_.now();
    live_spans_.clear();
    live_returns_ = 0;
    live_unheard_ = 0;
    resettle_ = false;
    moves_in_reading_ = 0;
    given_up_in_row_ = 0;
    given_up_.clear();
    czy_pomiar_bryly_ = true;
    answer_lost_ = false;
    approach_sent_ = false;
    set_state(LidState::begin);
    view_.set_running(true);
}

std::string LidRun::colour_of(const LidOutcome& o) {
    switch (o.ending) {
        case LidEnding::Complete:
            return "white";
        case LidEnding::Stopped:
            return "orange";
        case LidEnding::Failed:
            // A run that could not begin its sweeps is told so as a refusal, not as a fault.
            return o.fault == LidFault::Preparation ? "orange" : "red";
        case LidEnding::Running:
            break;
    }
    return "white";
}

void LidRun::end_run(LidEnding ending, LidFault fault, const std::string& reason, bool say) {
    if (!czy_pomiar_bryly_) return;
    outcome_.ending = ending;
    outcome_.fault = fault;
    outcome_.reason = reason;
    outcome_.missing.clear();
    // A run that did not complete (a STOP while a complete one writes its files included) keeps
    // what it measured, under names nobody takes for a result; one whose result files could not
    // all be written has measured everything and says which failed.
    const bool incomplete = ending != LidEnding::Complete && planned_ && fault != LidFault::Files;
    if (incomplete) {
        // Live: the planned angles of the sweep under way, as far as its kept samples cover them.
        if (settings_.czy_mesure_LID_online && index_C < static_cast<int>(plan_.sweeps().size()))
            plan_.cover(static_cast<std::size_t>(index_C), y_step_pomiar);
        outcome_.missing = plan_.missing(ending == LidEnding::Stopped ? "not measured: the run was stopped"
                                                                      : "not measured: the run ended first");
        write_incomplete_files();
    }
    if (say) log(reason, colour_of(outcome_));
    if (incomplete || (ending != LidEnding::Complete && spectra_of_run_ > 0)) {
        std::string what = std::to_string(spectra_of_run_) + " spectra";
        if (incomplete) what += " and what was measured (" + std::string(kIncompleteSummary) + ")";
        what += " are kept in\n" + folder.katalog_zapisu;
        if (!outcome_.missing.empty()) what = missing_angles_text(outcome_.missing) + "\n" + what;
        view_.lasting_information("The measurement did not complete: no IES file.", what);
    }
    stop();
}

void LidRun::stop() {
    const bool finished = outcome_.ending == LidEnding::Complete || outcome_.fault == LidFault::Files;
    czy_pomiar_bryly_ = false;
    // A measurement still on its way belongs to no state any more.
    ++measurement_id_;
    held_result_.reset();
    spectrometer_.cancel_wait();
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
    if (lid_state() == LidState::finish) {
        set_state(LidState::begin);
        // Only a run whose finish wrote its results takes the arm back to zero; a STOP while the
        // spectrum files are still being written moves nothing.
        if (window_ && finished) {
            gonio().go_to_zero_custom_1();
            gonio().go_to_zero_custom_3();
        }
    }
}

void LidRun::stop_with(const std::string& why) {
    if (!czy_pomiar_bryly_) return;
    end_run(LidEnding::Stopped, LidFault::None, why);
}

void LidRun::change_goniometr_speed_for_LID() {
    auto& g = gonio();
    g.set_speed_1(lid::num(settings_.speed_1_LID));
    g.set_speed_2(lid::num(settings_.speed_2_LID));
    g.set_speed_3(lid::num(settings_.speed_3_LID));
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
        operator_stop();
    } else if (lid_state() == LidState::custom_zero_ask) {
        set_state(LidState::custom_zero_set);
    }
}

void LidRun::c_direction_answer(bool cont) {
    czy_otoworzono_okno = false;
    if (!czy_pomiar_bryly_) return;
    if (!cont) {
        operator_stop();
    } else if (lid_state() == LidState::check_verdict) {
        set_state(LidState::plan);
    }
}

// ---- the tick's LID block ----------------------------------------------------------------------

void LidRun::tick_block() {
    if (!czy_pomiar_bryly_ || !window_) return;
    auto& g = gonio();
    const bool live_states = settings_.czy_mesure_LID_online;
    if (g.status.czy_grzyb.load()) {
        fail(LidFault::GoniometerLost, "STOP LID Meauserement! Goniometer Safety !!!.");
        return;
    }
    // The goniometer window stops γ beyond its encoder guard: the sweep cannot reach its plan.
    if (const double pe = g.status.position_1_enkoder; g.czy_connected() && std::fabs(pe) > goniometer::kEncoderGuard) {
        fail(LidFault::Guard, "Stopped y axis!!! γ passed the guard at ±" + lid::whole_text(goniometer::kEncoderGuard) +
                                  "° (encoder " + rounded_text(pe, 2) + "°). Measurement stopped.");
        return;
    }
    const auto fault = g.czy_connected() ? g.controller_fault() : goniometer::ControllerFault::none;
    // A silence of one axis's positions is a silence like that of every answer: where that axis
    // stands is not known, and it is ridden out in the same way.
    const bool silence = goniometer::is_answer_fault(fault) || goniometer::is_axis_silence(fault);
    if (!g.czy_connected()) {
        log("Error comunication with goniometer! Waiting  for reconnect.", "red");
        rewind(live_states);
    } else if (fault != goniometer::ControllerFault::none && !silence) {
        // An axis that does not go where it is sent: no step of the run can be trusted.
        fail(LidFault::AxisStuck, goniometer::fault_text(fault) + ". Measurement stopped.");
        return;
    } else if (silence) {
        // A controller that does not answer counts as lost: its positions are no longer
        // known. It may still carry out what it is sent, so the arm is stopped once.
        // The way to the start of the sweep (5.1) ends at its own target and is not sent again.
        if (!answer_lost_ && lid_state() != LidState::approach_wait) g.stop_all_motion();
        answer_lost_ = true;
        log(goniometer::fault_text(fault), "red");
        rewind(live_states);
    } else {
        answer_lost_ = false;
        if (spectrometer_.connected()) {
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
    // A position wait and a watch for the arm at rest start afresh once the device is back.
    waiting_state_ = -1;
    settle_since_.reset();
}

void LidRun::rewind(bool live) {
    double s = state();
    if (live) {
        // The closing point (6.2) too: γ goes back and the sweep's move is sent again.
        if (s >= 6 && s < 6.3) s = 5.991;
        if (s >= 11.5 && s <= 11.51) s = 11.991;
    } else {
        if (one_of(s, {6.1, 5.95, 6})) s = 5.991;
        if (one_of(s, {11.45, 11.4, 11})) s = 11.991;
    }
    // Moves the stop cancelled are sent again from the state that sends them (the way to the
    // start of the first sweep too: a STOP or a lost link may have ended it short).
    if (s == 5.1) s = 5;
    if (s == 5.953) s = 5.952;
    if (s == 5.993) s = 5.991;
    if (s == 11.993) s = 11.991;
    if (s == 6.4) s = 6.3;
    if (s >= 3.5 && s < 4) s = 3.5;
    if (one_of(s, {6.7, 7})) s = 6.3;
    if (one_of(s, {11.74, 11.75, 11.7, 12})) s = 11.73;
    // A point at rest watches the arm anew.
    if (s != state()) {
        settle_since_.reset();
        rest_moves_ = 0;
        held_result_.reset();
    }
    set_state(s);
}

void LidRun::step() {
    if (state() != waiting_state_) waiting_state_ = -1;
    if (state() < 5) {
        switch (lid_state()) {
            case LidState::begin:
                return state_begin();
            case LidState::custom_zero_ask:
                return state_custom_zero_ask();
            case LidState::custom_zero_set:
                return state_custom_zero_set();
            case LidState::gamma_at_zero:
                return state_axis_at_zero(0);
            case LidState::z_at_zero:
                return state_axis_at_zero(1);
            case LidState::c_at_zero:
                return state_axis_at_zero(2);
            case LidState::flicker_begin:
                return state_flicker_begin();
            case LidState::flicker_auto:
                return state_flicker_auto();
            case LidState::flicker_time:
                return state_flicker_time();
            case LidState::flicker_spectra:
                return state_flicker_spectra();
            case LidState::flicker_choice:
                return flicker_choose();
            case LidState::check_begin:
                return state_check_begin();
            case LidState::check_at_zero:
                return state_check_at_zero();
            case LidState::check_measure:
                return state_check_measure();
            case LidState::check_reading:
                return state_check_reading();
            case LidState::check_turned:
                return state_check_turned();
            case LidState::check_back:
                return state_check_back();
            case LidState::check_verdict:
                return state_3_54();
            case LidState::plan:
                return state_4();
            default:
                return;
        }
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
    fail(LidFault::AxisStuck,
         std::string("The goniometer did not reach ") + what + " within " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kPositionWait).count()) +
             " s. Measurement stopped.");
    return false;
}

void LidRun::start_point() {
    ++measurement_id_;
    spectrometer_.start_point(measurement_id_, spectrometer_.time_2());
}

std::optional<PointResult> LidRun::take_point() {
    while (auto answer = spectrometer_.take_result()) {
        // The answer of a measurement given up before: it belongs to no stop.
        if (answer->first != measurement_id_) continue;
        // A saturated reading's light was cut at the sensor's limit: none of its values holds, and
        // the point is no reading (taken again, then left out as any other).
        if (answer->second.verdict.saturated) {
            log("The reading was saturated: " + answer->second.verdict.why, "orange");
            return PointResult{};
        }
        return answer->second;
    }
    return std::nullopt;
}

std::optional<PointResult> LidRun::take_point_with_gamma(bool& waiting) {
    waiting = false;
    if (!held_result_) {
        held_result_ = take_point();
        if (!held_result_) {
            waiting = true;
            return std::nullopt;
        }
        t_result_ = clock_.now();
        gonio().get_position_01();
    }
    if (!gamma_read_since(t_result_)) return std::nullopt;
    auto r = held_result_;
    held_result_.reset();
    return r;
}

}  // namespace q58::sequencer
