// The flow of a head calibration, its point-measurement handshake, the stability check that
// chooses the averaging, and the search for the spot centre in PAN and TILT.
#include "sequencer/head_calibration.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "foundations/formats/number_text.hpp"
#include "sequencer/dmx_head_driver.hpp"
#include "sequencer/head_calibration_text.hpp"

namespace q58::sequencer {

using foundations::repr;
using foundations::rounded_text;
using namespace calibration_text;

// Each run i that passes both limits sets the result to 0.5^(i+1), so the last passing run wins
// and no pass leaves 1. Example: runs 0 and 2 pass, run 1 does not, so the result is 0.5^3 =
// 0.125.
double choose_settle_time(const std::vector<double>& mean_differences, const std::vector<double>& max_differences) {
    double chosen = 1;
    for (std::size_t i = 0; i < mean_differences.size() && i < max_differences.size(); ++i) {
        // NaN compares false: a run measured against a zero baseline never qualifies.
        if (mean_differences[i] <= 5 && max_differences[i] < 25) chosen = std::pow(0.5, static_cast<double>(i + 1));
    }
    return chosen;
}

// For idx10 in 1..24 this is 0.5·idx10/25 rounded half-even to 4 places: idx10 10 gives 0.2, idx10
// 3 gives 0.06. Any other value gives 0.5.
double settle_angle_step(int idx10) {
    if (idx10 <= 0 || idx10 >= 25) return 0.5;
    return foundations::round_half_even(0.5 / (25.0 / idx10), 4);
}

// Returns the first count whose Y lies within 1 % of Y(300), falling back to 50 when none does.
// Example: Y(300) = 100, Y(1) = 98 is 2 % off, Y(2) = 99.5 is 0.5 % off, so the result is 2.
int choose_averaging(const std::function<double(int)>& y_of_first) {
    static constexpr int kCounts[] = {1, 2, 3, 5, 8, 10, 15, 20, 25, 30, 40, 50, 75, 100, 125, 150, 175, 200, 250, 300};
    const double y300 = y_of_first(300);
    for (const int n : kCounts) {
        // A Y(300) of 0 makes every difference NaN or infinite: no count qualifies.
        const double d = std::abs(y300 - y_of_first(n)) / y300 * 100;
        if (d < 1) return n;
    }
    return 50;
}

// Linear interpolation of the angle where the value meets the threshold. Example: 60 at 1.0° and
// 40 at 1.1° with threshold 50 give 1.1 − 0.1·(−10)/(−20) = 1.05°. Equal values would divide by
// zero, so the current angle is returned instead.
double crossing_angle(double prev_angle, double prev, double angle, double current, double threshold) {
    if (current == prev) return angle;
    return angle - (angle - prev_angle) * (current - threshold) / (current - prev);
}

HeadCalibration::HeadCalibration(HeadCalibrationFields fields, HeadRunControl& run_control, HeadCalibrationView& view,
                                 ruchoma_glowa& glowa, HeadPositioner& positioner, LidSpectrometer& spectrometer,
                                 device::Clock& clock)
    : f_(fields),
      rc_(run_control),
      view_(view),
      glowa_(glowa),
      pos_(positioner),
      spectrometer_(spectrometer),
      clock_(clock) {}

// ---- time, handshake, stop ----

double HeadCalibration::now() const { return std::chrono::duration<double>(clock_.now().time_since_epoch()).count(); }

// duration_cast truncates toward zero, so a fraction below one tick of the clock's duration is
// dropped.
void HeadCalibration::pause(double seconds) {
    clock_.sleep_for(std::chrono::duration_cast<device::Clock::duration>(std::chrono::duration<double>(seconds)));
}

// Each request gets a new id, so await ignores any late answer to an earlier request. The start
// time feeds the timeout, and the waiting state sends the next ticks to the matching reading
// handler.
void HeadCalibration::start_measurement(double waiting_state) {
    spectrometer_.start_point(++measurement_id_, spectrometer_.time_2());
    t_start_lid_ = now();
    f_.zmiana_stanu = waiting_state;
}

// Drains the spectrometer's queue. A valid answer (not failed, Y ≥ 0) gives Valid and resets
// retries_. A bad answer gives Failed, or Restarted when restart_failed is set. No answer within
// t_prog_dmx seconds gives Pending, and past that the wait is cancelled and a new request starts.
// Bad answers and timeouts share one retry counter, and exceeding kMaxMeasurementRetries aborts.
HeadCalibration::Reading HeadCalibration::await(double& y, bool& timed_out, bool restart_failed) {
    timed_out = false;
    // Captured first so a restart returns to this same waiting state.
    const double state = f_.zmiana_stanu;
    // Answers of given-up measurements are dropped here: only the current id counts.
    while (auto answer = spectrometer_.take_result()) {
        if (answer->first != measurement_id_) continue;
        if (!answer->second.failed() && answer->second.Y >= 0) {
            retries_ = 0;
            y = answer->second.Y;
            last_reading_ = answer->second;
            return Reading::Valid;
        }
        y = -1;
        if (++retries_ > kMaxMeasurementRetries) {
            abort("No valid reading from the spectrometer after " + std::to_string(kMaxMeasurementRetries) +
                  " attempts.");
            return Reading::Aborted;
        }
        if (!restart_failed) return Reading::Failed;
        start_measurement(state);
        return Reading::Restarted;
    }
    if (now() - t_start_lid_ <= f_.t_prog_dmx) return Reading::Pending;
    spectrometer_.cancel_wait();
    timed_out = true;
    if (++retries_ > kMaxMeasurementRetries) {
        abort("No answer from the spectrometer after " + std::to_string(kMaxMeasurementRetries) + " attempts.");
        return Reading::Aborted;
    }
    start_measurement(state);
    return Reading::Restarted;
}

// A NaN chromaticity x makes the reading count as unlit even when Y is positive.
bool HeadCalibration::last_reading_lit() const { return last_reading_.Y > 0 && std::isfinite(last_reading_.x); }

// Reports the reason in the text box, the info panel and the status line, stops DMX output, then
// clears the retry and speed-search state through stopped().
void HeadCalibration::abort(const std::string& why) {
    view_.text_line("CALIBRATION STOPPED: " + why);
    view_.info(" CALIBRATION STOPPED: " + why, 2);
    view_.status_line("Calibration stopped: " + why, "orange");
    rc_.do_stop_dmx();
    stopped();
}

// Puts back the step_t saved in state_0 when the speed search was running, so an interrupted
// search leaves the earlier step in place.
void HeadCalibration::stopped() {
    retries_ = 0;
    if (searching_settle_) f_.step_t = step_t_before_;
    searching_settle_ = false;
}

// ---- helpers ----

void HeadCalibration::say(const std::string& text_box, const std::string& status, const std::string& colour) {
    if (!text_box.empty()) view_.text_line(text_box);
    if (!status.empty()) view_.status_line(status, colour);
}

// The coarse byte is the high byte and the fine byte, if mapped, the low one: coarse 128 and fine
// 16 give 32784. Without a fine slot, coarse 128 gives 32768.
int HeadCalibration::frame_pan() const {
    return glowa_.frame.get(glowa_.map.nr_pan1) * 256 +
           (glowa_.map.nr_pan2 != kNoSlot ? glowa_.frame.get(glowa_.map.nr_pan2) : 0);
}

int HeadCalibration::frame_tilt() const {
    return glowa_.frame.get(glowa_.map.nr_tilt1) * 256 +
           (glowa_.map.nr_tilt2 != kNoSlot ? glowa_.frame.get(glowa_.map.nr_tilt2) : 0);
}

// Callers treat false as the head's travel ending at that angle.
bool HeadCalibration::scan_move(HeadAxis axis, int base, double angle, double scale) {
    return pos_.move_axis_from(axis, base, angle, scale);
}

bool HeadCalibration::move_pan(double angle, double scale) {
    return scan_move(HeadAxis::Pan, start_poziom_, angle, scale);
}

bool HeadCalibration::move_tilt(double angle, double scale) {
    return scan_move(HeadAxis::Tilt, start_pion_, angle, scale);
}

// Later moves are relative to this start, so after a re-centre every angle counts from the new
// position.
void HeadCalibration::take_start_position() {
    pos_.take_start_position();
    start_poziom_ = pos_.start_poziom();
    start_pion_ = pos_.start_pion();
}

// tablica_y_ and tablica_I_ are parallel and must not be empty. The head moves to the angle of the
// highest reading, waits pause_s seconds and takes that spot as the new start. kat_y_ keeps the
// angle relative to the old start.
void HeadCalibration::centre_on_maximum(HeadAxis axis, double scale, double pause_s) {
    // The first of equal maxima wins.
    const auto it = std::max_element(tablica_I_.begin(), tablica_I_.end());
    const double angle = tablica_y_[static_cast<std::size_t>(it - tablica_I_.begin())];
    if (axis == HeadAxis::Pan)
        move_pan(angle, scale);
    else
        move_tilt(angle, scale);
    pause(pause_s);
    take_start_position();
    kat_y_ = angle;  // for the centre message
}

// ---- the tick ----

void HeadCalibration::step() {
    // Nothing runs while calibration is off.
    if (!f_.kalibracja_dmx) return;
    // Exact comparisons work because each state is assigned from these same literals. An unknown
    // state does nothing on the tick.
    const double s = f_.zmiana_stanu;
    if (s == 0) return state_0();
    if (s == 1 || s == 2 || s == 3 || s == 4) return stability(s);
    if (s == 10) return state_10();
    if (s == 10.001) return state_10_001();
    if (s == 10.11) return state_10_11();
    if (s == 10.111) return state_10_111();
    if (s == 10.02) return coarse_scan(true);
    if (s == 10.021) return coarse_reading(true);
    if (s == 10.03 || s == 10.031) return coarse_scan(false);
    if (s == 10.032) return coarse_reading(false);
    if (s == 10.1) return fine_scan(HeadAxis::Pan);
    if (s == 10.1111) return fine_reading(HeadAxis::Pan);
    if (s == 10.2) return fine_scan(HeadAxis::Tilt);
    if (s == 10.2111) return fine_reading(HeadAxis::Tilt);
    if (s == 10.2222) return state_10_2222();
    if (s == 10.2333) return hand_over(false);
    if (s == 10.3) return edge_profile_step();
    if (s == 10.3111) return edge_profile_reading();
    if (s == 10.4) return plan_settle_runs();
    if (s == 10.5) return timed_run_step();
    if (s == 10.5111) return timed_run_reading();
    if (s == 10.6) return evaluate_test_run();
    if (s == 10.7) return choose_settle();
    if (s == 10.7111) return hand_over(true);
    if (s == 11 || s == 13) return pan_scan_step(s);
    if (s == 11.111 || s == 13.111) return pan_scan_reading(s);
    if (s == 11.5) return state_11_5();
    if (s == 11.511) return state_11_511();
    if (s == 12) return state_12();
    if (s == 13.211) return state_13_211();
    if (s == 14) return state_14();
    if (s == 14.411) return state_14_411();
    if (s == 15 || s == 16 || s == 19) return tilt_scan_step(s);
    if (s == 15.511 || s == 16.611) return tilt_scan_reading(s);
    if (s == 17) return state_17();
    if (s == 17.711) return state_17_711();
    if (s == 18) return state_18();
    if (s == 19.111) return flip_scan_reading();
    if (s == 20) return state_20();
    if (s == 21) return state_21();
    if (s == 22) return state_22();
    if (s == 22.111) return state_22_111();
    if (s == 23) return spot_step();
    if (s == 23.111) return spot_reading();
    if (s == 24) return state_24();
}

// ---- preparation and stability ----

void HeadCalibration::state_0() {
    view_.clear_overlay_plots();
    tablica_pomiarow_.clear();
    tablica_czasow_.clear();
    f_.po_obrocie = false;
    retries_ = 0;
    // Saved so stopped() can restore it if the speed search is interrupted.
    step_t_before_ = f_.step_t;
    searching_settle_ = false;
    // The stability check runs only when it is enabled and no custom averaging is set; otherwise
    // the centre search starts at once with the custom count or 1.
    if (f_.czy_stability_dmx && !f_.czy_custom_average_dmx) {
        N_usrednienia_ = 0;
        f_.N_do_usredniana = 1;
        const std::string t = "Start spectrometer measurement stability verification.";
        say("0. " + t, t, "yellow");
        info(t, 2);
        f_.zmiana_stanu = 1;
    } else {
        f_.N_do_usredniana = f_.czy_custom_average_dmx ? f_.N_do_usredniana_custom : 1;
        f_.zmiana_stanu = 10;
    }
    spectrometer_.set_averaging(f_.N_do_usredniana);
}

// State 1 takes ten auto-exposure flicker shots and collects their exposure times. State 2 keeps
// the shortest time and draws one shot at it. State 3 takes 300 raw spectra at that time. State 4
// picks the averaging count from them and moves on to state 10.
void HeadCalibration::stability(double s) {
    if (s == 1) {
        const FlickerShot shot = spectrometer_.flicker_auto();
        tablica_czasow_.push_back(shot.time_us);
        view_.draw_spectrum(shot.values_380_780, true, true);
        if (++N_usrednienia_ == 10) f_.zmiana_stanu = 2;
    } else if (s == 2) {
        // Never empty here: state 1 leaves ten times behind.
        const int t = *std::min_element(tablica_czasow_.begin(), tablica_czasow_.end());
        view_.draw_spectrum(spectrometer_.flicker_fixed(t, true).values_380_780, false, false);
        N_usrednienia_ = 0;
        tablica_czasow_.assign(1, t);  // the time the raw exposures use
        tablica_pomiarow_.clear();
        f_.zmiana_stanu = 3;
    } else if (s == 3) {
        const int t = tablica_czasow_.front();
        auto shot = spectrometer_.flicker_fixed(t, false);
        view_.draw_spectrum(shot.values_380_780, false, false);
        tablica_pomiarow_.push_back(std::move(shot.values_380_780));
        ++N_usrednienia_;
        const std::string m = "Measurement " + std::to_string(N_usrednienia_) + " of 300.";
        say("0. " + m, m, "yellow");
        info(m, 1);
        view_.process_events();
        if (N_usrednienia_ == 300) f_.zmiana_stanu = 4;
    } else {
        const auto& spectra = tablica_pomiarow_;
        const int n = choose_averaging([&](int count) {
            // 401 entries; longer spectra are cut and shorter ones leave the remaining entries at
            // zero.
            std::vector<double> mean(401, 0.0);
            const int used = std::min<int>(count, static_cast<int>(spectra.size()));
            for (int i = 0; i < used; ++i) {
                const auto& v = spectra[static_cast<std::size_t>(i)];
                for (std::size_t k = 0; k < mean.size() && k < v.size(); ++k) mean[k] += v[k];
            }
            // Dividing by at least 1 keeps the mean at zero rather than NaN when no spectrum was
            // stored.
            for (double& m : mean) m /= std::max(used, 1);
            return spectrometer_.y_of_spectrum(mean);
        });
        f_.N_do_usredniana = n;
        spectrometer_.set_averaging(n);
        tablica_pomiarow_.clear();
        const std::string end = "The END of spectrometer measurement stability verification";
        const std::string avg = "Measurement averaging of " + std::to_string(n) + " .";
        say("0. Spectrometer measurement verification - end.");
        say("0. " + avg, end, "green");
        view_.status_line(avg, "green");
        info(end, 3);
        info(avg, 3);
        f_.zmiana_stanu = 10;
    }
}

// ---- centre search ----

void HeadCalibration::state_10() {
    // The first tick takes the start position, derives the PAN and TILT scales from the GDTF
    // travel and starts a 1 s wait. A later tick starts the reference measurement once that second
    // has passed.
    const bool center = f_.tryb_kalibracji == "center";
    if (!f_.po_obrocie) {
        take_start_position();
        zakres_poziom_ = glowa_.map.zakres_Pan;
        zakres_pion_ = glowa_.map.zakres_Tilt;
        const auto pan = axis_scale(zakres_poziom_);
        const auto tilt = axis_scale(zakres_pion_);
        // Without both scales no angle can be turned into DMX values, so the run stops here.
        if (!pan || !tilt) {
            abort("the GDTF file gives no PAN or TILT travel.");
            return;
        }
        step_poziom_ = nowy_step_poziom_ = *pan;
        step_pion_ = nowy_step_pion_ = *tilt;
        x_ = 0;
        tablica_y_.clear();
        tablica_I_.clear();
        kat_C_ = 0;
        kat_y_ = 0;
        f_.po_obrocie = true;
        t0_ = now();
        if (center) {
            say("9. START CENTRE SPOT ESTIMATION", " START CENTRE SPOT ESTIMATION", "yellow");
            info(" START CENTRE SPOT ESTIMATION", 2);
        }
    }
    if (f_.po_obrocie && now() - t0_ >= 1.0) {
        f_.po_obrocie = false;
        start_measurement(10.001);
        if (!center) {
            const std::string t =
                "Searching for the center of a spot in the horizontal direction in the range 0 -360 degree with a step "
                "of 1 degree.";
            say("1. " + t, t, "white");
            info("Estimation of SPOT CENTRE in PAN", 2);
            view_.flux_labels_in_progress();
        }
    }
}

void HeadCalibration::state_10_001() {
    double y = 0;
    bool timed_out = false;
    const Reading r = await(y, timed_out);
    if (r == Reading::Restarted && timed_out) f_.po_obrocie = true;
    if (r != Reading::Valid) return;
    // Every search measures against light found where the operator aimed the head: without it
    // the scans would follow the noise and end far from any spot.
    if (!last_reading_lit()) {
        abort(kNoLightAtDetector);
        return;
    }
    // Centre mode goes straight to the spot search in state 22; the other mode starts the 1° PAN
    // search.
    if (f_.tryb_kalibracji == "center") {
        // The spot search measures its thresholds against this reading.
        war_Imax_ = y;
        f_.po_obrocie = false;
        f_.zmiana_stanu = 22;
    } else {
        f_.zmiana_stanu = 10.11;
    }
}

void HeadCalibration::state_10_11() {
    const std::string t = "Looking for the spot center in the horizontal direction with a step of 1 degree";
    say("3. " + t + ".", t, "white");
    info(t, 1);
    x_ = 0;
    tablica_y_.clear();
    tablica_I_.clear();
    start_measurement(10.111);
}

void HeadCalibration::state_10_111() {
    double y = 0;
    bool timed_out = false;
    // With restarts off, a failed reading returns to state 10.11, which repeats the announcement
    // and measures again.
    const Reading r = await(y, timed_out, false);
    if (r == Reading::Restarted || r == Reading::Failed) f_.po_obrocie = true;
    // A failed reading goes back to the announcement, which measures again.
    if (r == Reading::Failed) f_.zmiana_stanu = 10.11;
    if (r != Reading::Valid) return;
    // This reading at angle 0 is the reference for the 1 % edge test and the first sample of the
    // scan.
    I_max_ = y;
    tablica_y_.assign(1, 0.0);
    tablica_I_.assign(1, foundations::round_half_even(I_max_, 2));
    kat_y_ = 0;
    start_poziom_ = pos_.start_poziom();
    f_.zmiana_stanu = 10.02;
}

// The coarse PAN scan steps 1° at a time, first to the negative side (10.02) and then to the
// positive side from +1° (10.03). It waits 0.7 s or 0.8 s to settle before measuring. A refused
// move ends that side.
void HeadCalibration::coarse_scan(bool negative) {
    const double s = f_.zmiana_stanu;
    if (!f_.po_obrocie) {
        kat_y_ += negative ? -1 : 1;
        if (move_pan(kat_y_, step_poziom_)) {
            f_.po_obrocie = true;
            t0_ = now();
            // After moving, 10.031 skips the move branch, so the following ticks only wait for the
            // settle time.
            if (s == 10.03) {
                f_.zmiana_stanu = 10.031;
                return;  // the settle is waited for from the next tick on
            }
        } else {
            // The head's travel ends here: the side is done.
            if (negative) {
                kat_y_ = 0;
                f_.zmiana_stanu = 10.03;
            } else {
                f_.zmiana_stanu = 10.032;
                coarse_reading_end();
            }
            return;
        }
    }
    const double settle = negative ? 0.7 : 0.8;
    // start_measurement switches to the reading state, so the wait repeats on each tick until the
    // settle time has passed.
    if (f_.po_obrocie && now() - t0_ >= settle) start_measurement(negative ? 10.021 : 10.032);
}

void HeadCalibration::coarse_reading(bool negative) {
    double y = 0;
    bool timed_out = false;
    const Reading r = await(y, timed_out);
    // Shows a −1 reading for a failed answer on the negative side.
    if (negative && r == Reading::Restarted && !timed_out) angle_message(3, kat_y_, -1, true, true);
    if (r != Reading::Valid) return;
    war_I_ = y;
    tablica_y_.push_back(kat_y_);
    tablica_I_.push_back(y);
    angle_message(3, kat_y_, y, true, negative);
    f_.po_obrocie = false;
    // A side ends at 1 % of the reference or at ±90°. Example: a reference of 2000 ends the side
    // at any reading of 20 or less.
    const bool edge = y <= 0.01 * I_max_;
    if (negative) {
        if (edge || kat_y_ == -90) {
            kat_y_ = 0;
            f_.zmiana_stanu = 10.03;
        } else {
            f_.zmiana_stanu = 10.02;
        }
    } else if (edge || kat_y_ == 90) {
        coarse_reading_end();
    } else {
        f_.zmiana_stanu = 10.03;
    }
}

// Centres PAN on the coarse maximum with a 2 s settle, then clears the samples for the fine PAN
// scan in state 10.1.
void HeadCalibration::coarse_reading_end() {
    centre_on_maximum(HeadAxis::Pan, step_poziom_, 2.0);
    const std::string c = whole_text(kat_y_);
    const std::string t = "The primary spot center was set in the horizontal direction :" + c + " deegre";
    say("3. " + t);
    say("4. Searching for the spot center in the horizontal in the range of -2 - 2 deegre with a step of 0.2", t,
        "white");
    view_.status_line(" Searching for the spot center in the horizontal in the range of -2- 2 deegre with a step of 0.2",
                      "yellow");
    x_ = 0;
    tablica_y_.clear();
    tablica_I_.clear();
    f_.zmiana_stanu = 10.1;
}

// Coarse angles are shown whole and fine ones to 2 places; a negative y marks a failed reading and
// is shown as −1.
void HeadCalibration::angle_message(int prefix, double angle, double y, bool coarse, bool negative_scan) {
    const std::string a = coarse ? whole_text(angle) : rounded_text(angle, 2);
    const std::string v = y < 0 ? "-1" : repr(y);
    const std::string p = std::to_string(prefix) + ". ";
    if (coarse) {
        const std::string word = negative_scan ? " deegree" : " degree";
        say(p + "Angle: " + a + word + " /// Measured Value : " + v + "lx",
            "Angle: " + a + " deegree /// Measured Value : " + v + "lx", "yellow");
    } else {
        say(p + "Angle:" + a + " degree /// Measured Value: " + v + (prefix == 5 ? "lx" : " lx"),
            "Angle:" + a + " degree /// Measured Value: " + v + " lx", "yellow");
    }
    info("Angle: " + a + " st ///// Measured Value : " + v + " lx", 1);
}

// PAN visits −2..2° and TILT −4..4° in 0.2° steps (21 and 41 angles, with x_ from 0 to 20 or 40).
// Each angle comes from x_ rather than a running sum. A refused move has already advanced x_, so
// the next tick tries the next angle.
void HeadCalibration::fine_scan(HeadAxis axis) {
    const bool pan = axis == HeadAxis::Pan;
    const int last = pan ? 20 : 40;
    if (!f_.po_obrocie) {
        kat_y_ = (pan ? -2.0 : -4.0) + 0.2 * x_;
        ++x_;
        const bool moved = pan ? move_pan(kat_y_, step_poziom_) : move_tilt(kat_y_, step_pion_);
        if (moved) {
            f_.po_obrocie = true;
            t0_ = now();
        } else if (x_ > last) {
            // The scan's last angle lies beyond the travel: centre on what was measured.
            fine_scan_end(axis);
            return;
        }
    }
    if (f_.po_obrocie && now() - t0_ >= 1.0) start_measurement(pan ? 10.1111 : 10.2111);
}

void HeadCalibration::fine_reading(HeadAxis axis) {
    const bool pan = axis == HeadAxis::Pan;
    double y = 0;
    bool timed_out = false;
    if (await(y, timed_out) != Reading::Valid) return;
    war_I_ = y;
    tablica_y_.push_back(kat_y_);
    tablica_I_.push_back(y);
    f_.po_obrocie = false;
    angle_message(pan ? 4 : 5, kat_y_, y, false, false);
    // The scan ends on reaching its last angle, 2° for PAN and 4° for TILT.
    if (kat_y_ == (pan ? 2.0 : 4.0))
        fine_scan_end(axis);
    else
        f_.zmiana_stanu = pan ? 10.1 : 10.2;
}

// PAN centres with a 2 s settle and starts the TILT scan. TILT centres with a 1 s settle and then
// measures the reference at the final centre in state 10.2222.
void HeadCalibration::fine_scan_end(HeadAxis axis) {
    if (tablica_I_.empty()) {
        abort("the centre scan lies outside the head's travel.");
        return;
    }
    if (axis == HeadAxis::Pan) {
        centre_on_maximum(HeadAxis::Pan, step_poziom_, 2.0);
        say("4. Set the spot center in horizontal :" + rounded_text(kat_y_, 3) + " degree ");
        say("5. Searching for the spot center in the vertical in the range of -4 - 4 deegre with a step of 0.2",
            "Searching for the spot center in the vertical in the range of -4 - 4 deegre with a step of 0.2 degree",
            "white");
        tablica_y_.clear();
        tablica_I_.clear();
        x_ = 0;
        f_.zmiana_stanu = 10.2;
        return;
    }
    centre_on_maximum(HeadAxis::Tilt, step_pion_, 1.0);
    const std::string t = "The vertical spot center was set for the angle:" + rounded_text(kat_y_, 3) + " degree.";
    say("5. " + t, t, "yellow");
    if (f_.czy_speed_calibration) {
        say("6. MEASUREMENT SPEED CALIBRATION");
        const std::string a = "ANALYSIS OF THE BEAM DIVERGENCE in the C0 plane with a step of 0.1 st for the gamma angle";
        say("6. " + a + ".", a, "white");
    }
    licznik_ = 0;
    x_ = 0;
    tablica_y_.clear();
    tablica_I_.clear();
    start_measurement(10.2222);
}

// The reading at the centre becomes I_max_. With speed calibration on, state 10.3 starts, and
// searching_settle_ lets abort restore step_t. Otherwise one more reading leads to
// hand_over(false).
void HeadCalibration::state_10_2222() {
    double y = 0;
    bool timed_out = false;
    if (await(y, timed_out) != Reading::Valid) return;
    I_max_ = y;
    tablica_y_.assign(1, 0.0);
    tablica_I_.assign(1, foundations::round_half_even(I_max_, 2));
    kat_y_ = 0;
    start_poziom_ = pos_.start_poziom();
    if (f_.czy_speed_calibration) {
        csv_kal_szybkosci = {{"    "}, {"KALIBRACJA SZYBKOSCI POMIARU"}};
        view_.status_line("START SPEED CALIBRATION", "white");
        searching_settle_ = true;
        f_.zmiana_stanu = 10.3;
    } else {
        start_measurement(10.2333);
    }
}

// replace starts the speed rows afresh with a blank row ahead of the chosen step, shown to 4
// places; otherwise the rows are appended after the search's own rows.
void HeadCalibration::settle_rows(bool replace) {
    CsvRows rows = {{"Wyznaczony czasowy krok pomiaru"}, {"t", "  " + step_text(f_.step_t, 4) + " s"}, {"    "}};
    if (replace) {
        csv_kal_szybkosci = {{"    "}};
        csv_kal_szybkosci.insert(csv_kal_szybkosci.end(), rows.begin(), rows.end());
    } else {
        csv_kal_szybkosci.insert(csv_kal_szybkosci.end(), rows.begin(), rows.end());
    }
}

// The reading at the centre becomes the reference for the PAN calibration and the start of state
// 11. The settle rows are written here only when no speed search wrote them.
void HeadCalibration::hand_over(bool after_speed_search) {
    double y = 0;
    bool timed_out = false;
    if (await(y, timed_out) != Reading::Valid) return;
    if (!after_speed_search) settle_rows(true);
    searching_settle_ = false;
    war_Imax_ = war_I_ = y;
    // Valid readings have Y ≥ 0, so only a zero reaches this.
    if (!(war_Imax_ > 0)) {
        // Every threshold of the scales would be 0 and met at once.
        abort("no light on the detector at the spot centre.");
        return;
    }
    const std::string t = step_text(f_.step_t);
    say("6. CHOOSEN SPEED STEP: " + t + " s");
    say("7. PAN CALIBRATION ");
    const std::string pan = "rotation in 0.1 increments until 20% of Emax to be found";
    say("7. PAN " + pan);
    if (after_speed_search) {
        view_.status_line("CHOOSEN SPEED STEP:" + t + " s", "white");
        view_.status_line("PAN " + pan, "white");
        info("CHOOSEN SPEED STEP:" + t + " s", 3);
        info("PAN CALIBRATION ", 2);
    } else {
        view_.status_line("CHOOSEN SPEED STEP:" + t + " s", "white");
        view_.status_line("Pan " + pan, "yellow");
        info("CHOOSEN SPEED STEP:" + t + " s", 2);
        info("PAN CALIBRATION", 2);
        info("Pan " + pan, 1);
    }
    // −1 so the first step of state 11 starts one position before the first sample.
    x_ = -1;
    tablica_y_.clear();
    tablica_I_.clear();
    f_.po_obrocie = false;
    append_hand_over_rows();
    f_.zmiana_stanu = 11;
}

void HeadCalibration::append_hand_over_rows() {
    auto& rows = rc_.csv_kalibracja;
    // The start share of the 16-bit range, rounded to 6 places and then given in %: a start of
    // 32768 gives 0.5 and 50 %.
    const double start_pct = foundations::round_half_even(start_poziom_ / 65536.0, 6) * 100;
    rows.push_back({"Wartość początkowa natężenia oświetlenia (światłości)"});
    rows.push_back({rounded_text(war_Imax_, 1), "lx"});
    rows.push_back({"Wartość początkowa ustawienia kierunku (zero)"});
    rows.push_back({"PAN"});
    rows.push_back({"Odczytana aktualna wartość dla kierunku ustawionego przez użytkownika"});
    rows.push_back({repr(start_pct), "%"});
    rows.push_back({"PAN_360"});
    rows.push_back({"Wartość PAN w % przypadająca na 360 stopni obliczona na podstawie danych katalogowych "});
    // The catalogue share of PAN per 360° and per 1°: a travel of 540° gives 66.6667 % and 0.1852
    // %.
    rows.push_back({rounded_text(360.0 / zakres_poziom_ * 100, 4), "%"});
    rows.push_back({"PAN_1deg"});
    rows.push_back({"Wartość PAN w % przypadająca na 1 stopień obliczona na podstawie danych katalogowych "});
    rows.push_back({rounded_text(1.0 / zakres_poziom_ * 100, 4), "%"});
    rows.push_back({"  "});
    rows.push_back({"PAN_360_WERYFIKACJA"});
    rows.push_back({"% wartości początkowej"});
    rows.push_back({"20", "%"});
    rows.push_back({"Wartość PAN w % dla ustalonego % wartości odniesienia (początkowej"});
}

}  // namespace q58::sequencer
