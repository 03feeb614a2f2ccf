// The preparation of the LID run, states 0 to 4: the lists cleared and the ranges checked, the
// custom zero, the flicker analysis that chooses the averaging, the C-direction check and, once,
// the plan.
#include <algorithm>
#include <cmath>

#include "foundations/formats/number_text.hpp"
#include "goniometer/window_rules.hpp"
#include "sequencer/lid_commands.hpp"
#include "sequencer/lid_run.hpp"

namespace q58::sequencer {

namespace {

using foundations::repr;
using foundations::round_half_even;
using foundations::rounded_text;
using lid::kAt;

}  // namespace

// Clears what a previous run left, then makes two range checks before anything moves. The C axis
// must have 180° of room above where it stands. Then γ must be able to sweep 90° either way of its
// position. The state is advanced to custom_zero_ask before the γ check, so a failing γ check
// calls fail after that set_state.
void LidRun::state_begin() {
    const bool live = settings_.czy_mesure_LID_online;
    // Outside live mode the custom-zero flag is cleared for every run, whatever was set before.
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
    // For example, C at 200° with max_C 360° gives 380 > 360, and the run is refused.
    if (st.position_3_wzg_kran + 180 > st.max_C) {
        fail(LidFault::Preparation, "Measurement cannot be performed due to range too small for C ");
        return;
    }
    set_state(LidState::custom_zero_ask);
    // The sweeps take γ 90° either way of where it stands (the custom zero of the run), and the
    // goniometer window stops γ once its encoder passes the guard: a sweep that would pass either
    // cannot reach its plan.
    const double y = st.position_1_wzg_kran;
    const double encoder = st.position_1_enkoder;
    // For example, γ at 10° with limits −90°..180° gives −80..100, which is within the limits. The
    // guard test uses whichever of γ and its encoder lies further from 0, plus 90: γ 10 and
    // encoder 10.3 give a reach of 100.3.
    const bool beyond_limits = y - 90 < st.min_y || y + 90 > st.max_y;
    const double reach = std::max(std::fabs(y), std::fabs(encoder)) + 90;
    const bool beyond_guard = reach > goniometer::kEncoderGuard;
    if (beyond_limits || beyond_guard) {
        std::string why, words;
        if (beyond_limits) {
            words = "Measurement cannot be performed due to range too small for y ";
            why = "a sweep of ±90° from there passes the γ limits (" + repr(st.min_y.load()) + "° to " +
                  repr(st.max_y.load()) + "°).";
        } else {
            words = "Measurement cannot be performed: the sweep would take γ to " + rounded_text(reach, 2) +
                    "°, beyond the goniometer window's guard of " + lid::whole_text(goniometer::kEncoderGuard) +
                    "°, which stops γ there.";
            why = "a sweep of ±90° from there passes the guard at ±" + lid::whole_text(goniometer::kEncoderGuard) +
                  "°, where the goniometer window stops γ.";
        }
        const double custom_y = st.position_1_custom;
        std::string what;
        // The advice depends on where γ stands. If it is away from its custom zero, the operator
        // only has to bring it back. If it already stands at its custom zero, the custom zero
        // itself lies too far from the goniometer's 0.
        if (std::fabs(custom_y) >= kAt) {
            what = "γ stands at " + rounded_text(custom_y, 2) + "° from its custom zero: " + why +
                   "\nBring γ back to 0 with \"Go to Custom 0\" in the goniometer window,\nthen press START again.";
        } else {
            // This is the largest offset of the custom zero from the goniometer's 0 that still
            // leaves ±90° inside both the limits and the guard. With limits of ±180° the limit
            // terms give 90, so room is the smaller of 90 and guard − 90.
            const double room = std::min(goniometer::kEncoderGuard - 90, std::min(-90 - st.min_y, st.max_y - 90));
            what = "The custom zero of γ lies at γ " + rounded_text(y, 2) + "° of the goniometer: " + why +
                   "\nSet the custom zero of γ within " + lid::whole_text(room) +
                   "° of the goniometer's 0\n(\"Set New Custom 0\" in the goniometer window),\nthen press START again.";
        }
        view_.lasting_information("Measurement cannot be performed.", what);
        fail(LidFault::Preparation, words);
        return;
    }
    // Outside live mode the start is also logged here. Both ways through the custom-zero states
    // log it again.
    if (!live) log("Start LID Measurements.", "yellow");
}

// If all three custom positions are already 0, the run goes straight on. Otherwise the dialog is
// opened once: czy_otoworzono_okno keeps later ticks from reopening it. The state then waits for
// custom_zero_answer, which either stops the run or moves it to custom_zero_set.
void LidRun::state_custom_zero_ask() {
    auto& st = gonio().status;
    if (st.position_1_custom == 0 && st.position_2_custom == 0 && st.position_3_custom == 0) {
        set_state(LidState::gamma_at_zero);
        log("Start LID Measurements.", "yellow");
    } else if (!czy_otoworzono_okno) {
        czy_otoworzono_okno = true;
        view_.open_custom_zero_dialog();
        sleep(std::chrono::milliseconds(settings_.czy_mesure_LID_online ? 500 : 200));
    }
}

// Takes the current positions of γ, Z and C as the new custom zeros, so all three then stand at 0.
void LidRun::state_custom_zero_set() {
    auto& g = gonio();
    g.set_new_custom_0_1();
    g.set_new_custom_0_2();
    g.set_new_custom_0_3();
    set_state(LidState::gamma_at_zero);
    log("Start LID Measurements.", "yellow");
}

// Axis 0 is γ, 1 is Z and 2 is C, and each must be within kAt of its custom zero before the next
// is checked. position_wait ends the run with AxisStuck once kPositionWait has passed in the same
// state. When C arrives, the panel's flicker box decides between the flicker analysis and an
// averaging of 1.
void LidRun::state_axis_at_zero(int axis) {
    auto& st = gonio().status;
    if (axis == 0) {
        if (std::fabs(st.position_1_custom) < kAt) {
            // The LID speeds are set again once γ has arrived.
            change_goniometr_speed_for_LID();
            set_state(LidState::z_at_zero);
        } else {
            position_wait("the custom zero of γ");
        }
    } else if (axis == 1) {
        if (std::fabs(st.position_2_custom) < kAt) {
            set_state(LidState::c_at_zero);
        } else {
            position_wait("the custom zero of Z");
        }
    } else if (std::fabs(st.position_3_custom) >= kAt) {
        position_wait("the custom zero of C");
    } else if (view_.panel().flicker) {
        set_state(LidState::flicker_begin);
    } else {
        // The averaging is written to the shared run state and to the spectrometer alike, as
        // flicker_choose does.
        shared_.N_do_usredniana = 1;
        spectrometer_.set_averaging(1);
        set_state(LidState::check_begin);
        spectrometer_.measure_blocking(1000);
    }
}

void LidRun::state_flicker_begin() {
    change_goniometr_speed_for_LID();
    log("Start verification of light source result stability.");
    tablica_czasow_do_srednienia.clear();
    tablica_pomiarow_do_srednienia.clear();
    N_usrednienia = 0;
    set_state(LidState::flicker_auto);
}

// Takes one auto-exposure shot per tick and keeps its time; after the fifth the run moves on.
void LidRun::state_flicker_auto() {
    const FlickerShot shot = spectrometer_.flicker_auto();
    tablica_czasow_do_srednienia.push_back(shot.time_us);
    ++N_usrednienia;
    log("Start verification of light source flicker: STEP 1.");
    if (N_usrednienia >= 5) set_state(LidState::flicker_time);
}

void LidRun::state_flicker_time() {
    // The shortest of the five auto times is used for every fixed shot that follows. time_2 is
    // used only if no time was kept.
    flicker_time_ = tablica_czasow_do_srednienia.empty()
                        ? spectrometer_.time_2()
                        : *std::min_element(tablica_czasow_do_srednienia.begin(), tablica_czasow_do_srednienia.end());
    const FlickerShot shot = spectrometer_.flicker_fixed(flicker_time_, true);
    // The counter restarts at 1 for this first fixed shot. Both lists are cleared, so only the
    // spectra taken from here on are compared.
    N_usrednienia = 1;
    log("Start verification of light source flicker: STEP 2- N" + std::to_string(N_usrednienia) + ":" +
        rounded_text(shot.Y, 2) + " lx");
    tablica_czasow_do_srednienia.clear();
    tablica_pomiarow_do_srednienia.clear();
    set_state(LidState::flicker_spectra);
}

// One fixed-time spectrum per tick, 380 to 780, is kept. Starting from N = 1 this collects 299
// spectra before the averaging is chosen.
void LidRun::state_flicker_spectra() {
    const FlickerShot shot = spectrometer_.flicker_fixed(flicker_time_, false);
    tablica_pomiarow_do_srednienia.push_back(shot.values_380_780);
    tablica_czasow_do_srednienia.push_back(shot.time_us);
    ++N_usrednienia;
    log("Start verification of light source flicker: STEP 2- N" + std::to_string(N_usrednienia) + ":" +
        rounded_text(shot.Y, 2) + " lx");
    if (N_usrednienia >= 300) set_state(LidState::flicker_choice);
}

// Returns the smallest count in kCounts whose mean spectrum gives a Y within 1.5% of the reference
// Y. The reference is the mean of all kept spectra (up to 300). The default is 10 when there are
// no spectra, when the reference is 0 or when no count qualifies; 300 itself is never tried.
int LidRun::choose_averaging(const std::vector<std::vector<double>>& spectra,
                             const std::function<double(const std::vector<double>&)>& y_of) {
    static constexpr int kCounts[] = {1, 2, 3, 5, 8, 10, 15, 20, 25, 30, 40, 50, 75, 100, 125, 150, 175, 200, 250, 300};
    if (spectra.empty()) return 10;
    auto mean_of = [&](int n) {
        // A count above the number of spectra uses all of them. For example, 150 with 120 spectra
        // averages the 120, which equals the reference.
        const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), spectra.size());
        // The mean takes its length from the first spectrum. A shorter spectrum adds nothing
        // beyond its end, yet the division is still by k.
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
            // For example, with a reference of 1000 lx: one spectrum giving 980 is off by 2.0% and
            // is rejected, while two giving 990 are off by 1.0% and are taken, so n = 2.
            if (std::fabs(reference - mean_of(kCounts[i])) / reference * 100 < 1.5) {
                n = kCounts[i];
                break;
            }
        }
    }
    // A count of 1 or 2 is raised to 4, so the example above returns 4.
    return n < 3 ? 4 : n;
}

void LidRun::flicker_choose() {
    const int n = choose_averaging(tablica_pomiarow_do_srednienia,
                                   [this](const std::vector<double>& v) { return spectrometer_.y_of_spectrum(v); });
    shared_.N_do_usredniana = n;
    spectrometer_.set_averaging(n);
    log("End verification of light source stability: STEP 2- N to averaging:" + std::to_string(n));
    sleep(std::chrono::milliseconds(500));
    set_state(LidState::check_begin);
}

// ---- the C-direction check ---------------------------------------------------------------------

void LidRun::state_check_begin() {
    tablica_weryfikacji_kierunku.clear();
    kat_C_wer = 0;
    log("Start verification of measurement configuration for C0, C45, C90, C135.");
    window_->move_to_custom_zero();
    set_state(LidState::check_at_zero);
}

void LidRun::state_check_at_zero() {
    if (std::fabs(gonio().status.position_3_custom) < kAt) {
        set_state(LidState::check_measure);
    } else {
        position_wait("the custom zero of C");
    }
}

void LidRun::state_check_measure() {
    log("Measurement for C" + repr(c_custom()) + " of N" + std::to_string(shared_.N_do_usredniana));
    // last_time is the exposure time taken now. The point is started under a new measurement id,
    // so an answer to an earlier point is ignored by take_point.
    last_time = spectrometer_.time_2();
    start_point();
    t_start_measure_ = clock_.now();
    set_state(LidState::check_reading);
}

void LidRun::state_check_reading() {
    const auto r = take_point();
    if (r && !r->failed()) {
        attempts_ = 0;
        state_3_511_reading(*r);
        return;
    }
    // No answer within 5 s, or a failed reading (a device reconnecting): it is no light to compare
    // the directions with; the point is taken again once the attempt's 5 s are over, so that a
    // device coming back has the time to.
    if (since(t_start_measure_) <= 5) return;
    spectrometer_.cancel_wait();
    if (++attempts_ >= kMaxAttempts) {
        attempts_ = 0;
        fail(LidFault::NoReading,
             "The spectrometer gave no reading in " + std::to_string(kMaxAttempts) + " attempts. Measurement stopped.");
        return;
    }
    set_state(LidState::check_measure);
}

void LidRun::state_3_511_reading(const PointResult& r) {
    const double Y = r.Y;
    ++ilosc_rob_pomiaru;
    // Only the first reading at each direction may be dark. A second reading is kept even when its
    // Y is 0 or less.
    if (!(Y > 0 || ilosc_rob_pomiaru >= 2)) {
        set_state(LidState::check_measure);  // a dark first reading is taken once more
        return;
    }
    log("Measurement for C0. E= " + rounded_text(Y, 1) + " lx");
    tablica_weryfikacji_kierunku.push_back(Y);
    change_goniometr_speed_for_LID();
    // Readings are taken at C 0, 45, 90, 135 and 180, so five values are kept. After the one at
    // 180, C goes back to its custom zero.
    if (kat_C_wer < 180) {
        gonio().obrot_w_pion(45);
        kat_C_wer += 45;
        log("C movement to C" + lid::whole_text(kat_C_wer));
        // The counter is reset, so the next direction again allows one dark retry.
        ilosc_rob_pomiaru = 0;
        sleep(std::chrono::milliseconds(300));
        set_state(LidState::check_turned);
    } else {
        gonio().go_to_zero_custom_3();
        log("Return to Custom 0");
        set_state(LidState::check_back);
    }
}

void LidRun::state_check_turned() {
    const double c = c_custom();
    log("C" + repr(c));
    change_goniometr_speed_for_LID();
    // The turn counts as done when C is within 0.2° of the target angle; otherwise position_wait
    // keeps its time limit running.
    if (std::fabs(c - kat_C_wer) <= 0.2) {
        log("Measurement forC" + repr(c) + " of N" + std::to_string(shared_.N_do_usredniana));
        sleep(std::chrono::milliseconds(500));
        set_state(LidState::check_measure);
    } else {
        position_wait("the C direction to check");
    }
}

void LidRun::state_check_back() {
    const double c = c_custom();
    log("C" + repr(c));
    // The way back allows 0.4°. Clearing the dialog flag lets the verdict open its own dialog.
    if (std::fabs(c) <= 0.4) {
        czy_otoworzono_okno = false;
        set_state(LidState::check_verdict);
    } else {
        position_wait("the custom zero of C");
    }
}

void LidRun::state_3_54() {
    const auto& e = tablica_weryfikacji_kierunku;
    // An empty list starts the whole check again from C0.
    if (e.empty()) {
        set_state(LidState::check_begin);
        return;
    }
    const double e0 = e.front();
    double d = 0;
    // d is the largest difference of any direction from the C0 reading. For example, 100, 102, 99,
    // 101 and 100 lx give d = 2 and a ratio of 0.02.
    for (double v : e) d = std::max(d, std::fabs(v - e0));
    // delta_C is a fraction, shown as a percentage with a trailing ".0" dropped. For example, 0.05
    // becomes "5.0" and then "5".
    const std::string limit = repr(round_half_even(settings_.delta_C * 100, 6));
    const std::string limit_text =
        limit.size() > 2 && limit.substr(limit.size() - 2) == ".0" ? limit.substr(0, limit.size() - 2) : limit;
    if (e0 <= 0) {
        // Without light at C0 the comparison means nothing.
        fail(LidFault::Preparation,
             "Incorrect configuration for measurements. Measurement interrupted. No light measured at C0 (E= " +
                 rounded_text(e0, 1) + " lx).");
        return;
    }
    const double ratio = d / e0;
    // With delta_C 0.05 the example's 0.02 passes and is logged as 2.0%. Above the limit the state
    // stays here with the dialog open once. c_direction_answer then either stops the run or moves
    // it to the plan.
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
    set_state(LidState::plan);
    if (!settings_.czy_mesure_LID_online) sleep(std::chrono::milliseconds(500));
}

// ---- the plan ----------------------------------------------------------------------------------

void LidRun::state_4() {
    const LidPanelInput panel = view_.panel();
    // The From C entry updates from_C_LID only when it parses and is within range on Return.
    // Otherwise the last accepted value is used.
    scenariusz_LID = panel.scenario;
    get_entry_from_LID(panel.from_c_text);
    const LidPlan planes = plan_lid(scenariusz_LID, settings_.step_C_LID, settings_.step_y_LID, settings_.from_C_LID);
    // Scenario 1 uses the custom LID speed and every other scenario uses the scenario speed.
    settings_.speed_1_LID = scenariusz_LID == 1 ? window_->speed_LID_custom() : window_->speed_LID_scen_12();
    // The list can be empty only for full sweeps whose step is above 180. For example, step 200
    // gives int(360/400) = 0 sweeps.
    if (planes.tablica_wynikow_C.empty()) {
        fail(LidFault::Preparation,
             "Step C " + repr(settings_.step_C_LID) + " is above 180: no plane to measure. Measurement stopped.");
        return;
    }
    tablica_wynikow_C = planes.tablica_wynikow_C;
    step_C_measur = planes.step_C_measur;
    y_step_pomiar = planes.y_step_pomiar;
    // Every C plane and every planned γ, once: the sweeps stop at the planned angles only, the
    // last stop of each at its end (90, or 0 for a falling half-plane), never past it.
    plan_ = LidRunPlan(planes, y_step_pomiar);
    planned_ = true;
    // For example, a step of 7 gives the grid 0, 7, …, 84, 90, so 84 is logged as the last
    // multiple before 90.
    if (!step_divides_90(y_step_pomiar)) {
        const auto grid = gamma_grid(y_step_pomiar);
        const double last = grid.size() >= 2 ? grid[grid.size() - 2] : 0.0;
        log("Step y " + repr(y_step_pomiar) + " does not divide 90: the planes are given at 0.." + repr(last) +
                " and 90.0.",
            "orange");
    }
    tablica_wynikow_y.clear();
    // A blocking measurement is made at the current exposure time before the sweeps begin.
    last_time = spectrometer_.time_2();
    spectrometer_.measure_blocking(last_time);
    // The sweeps start at the first C plane, with index_y 1 and the first direction. All attempt
    // and arrival counters are reset.
    mnoznik_wprawo_lewo = 1;
    index_y = 1;
    index_C = 0;
    stop_index_ = 0;
    attempts_ = arrival_misses_ = 0;
    from_plan_ = true;
    // Full sweeps first approach their start; half-planes begin with the first half-plane.
    set_state(planes.full_sweeps ? LidState::approach : LidState::half_first);
}

}  // namespace q58::sequencer
