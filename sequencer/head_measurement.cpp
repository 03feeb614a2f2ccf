/*
 * Runs the photometric measurement of a moving head as a state machine that the caller drives by
 * calling step() again and again. Set-up picks the axis scales and the result folder, and takes
 * one reading that leads either to a stability check or straight to the plan. The optional
 * stability check chooses how many spectra are averaged. Each C plane then starts with a reading
 * on the beam's axis and walks the γ plan point by point, and every reading goes through the
 * start_point/poll_point handshake. A dark point brings the head back to the axis before the rest
 * of the plane is zero-filled. Each finished plane is appended to the run's txt file, and finish()
 * writes the run files and shows the fluxes.
 */
#include "sequencer/head_measurement.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "foundations/formats/number_text.hpp"
#include "sequencer/head_measurement_files.hpp"

namespace q58::sequencer {

using foundations::repr;
using foundations::rounded_text;

namespace {

// Ten auto-exposure shots find the shortest exposure time, and 300 shots at that fixed time
// follow.
constexpr int kStabilityAutoShots = 10;
constexpr int kStabilityShots = 300;
// Tried in ascending order; the first count whose mean lies within 1 % of the mean of all the
// spectra is chosen.
constexpr int kAveragingCounts[] = {1,  2,  3,  5,   8,   10,  15,  20,  25,  30,
                                    40, 50, 75, 100, 125, 150, 175, 200, 250, 300};

std::tm local_now() {
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    // Fills a local tm rather than a shared static one.
    localtime_r(&t, &now);
    return now;
}

// Curve colour of a plane; other planes keep the colour of the one before.
std::string plane_colour(double c, const std::string& previous) {
    // A plane and its opposite share a colour because they are drawn as one curve.
    if (c == 0 || c == 180) return "yellow";
    if (c == 90 || c == 270) return "green";
    if (c == 45 || c == 225) return "blue";
    if (c == 135 || c == 315) return "orange";
    return previous;
}

double rounded_c(const HeldAngle& c) { return static_cast<double>(foundations::round_to_int(c.value)); }

// An illuminance in the words about the light on the axis: to 3 decimals.
std::string axis_lux(double y) { return repr(foundations::round_half_even(y, 3)); }

// γ as the point texts show it: a fraction to 3 decimals, the whole 90 as it is.
std::string gamma_text_3(const HeldAngle& g) { return g.whole ? g.text() : rounded_text(g.value, 3); }

}  // namespace

HeadMeasurement::HeadMeasurement(HeadMeasurementShared shared, HeadMeasurementHead head, HeadMeasurementView& view,
                                 LidSpectrometer& spectrometer, device::Clock& clock)
    : wall_clock(local_now),
      shared_(std::move(shared)),
      head_(head),
      view_(view),
      spectrometer_(spectrometer),
      clock_(clock) {}

// ---- point-measurement handshake ----

void HeadMeasurement::start_point() {
    ++measurement_id_;
    spectrometer_.start_point(measurement_id_, spectrometer_.time_2());
    t_start_lid_ = clock_.now();
}

// Drains every queued answer, skipping those whose id belongs to an earlier request.
std::optional<PointResult> HeadMeasurement::poll_point() {
    while (auto answer = spectrometer_.take_result()) {
        // An answer of a measurement given up before belongs to no point.
        if (answer->first != measurement_id_) continue;
        // A negative Y marks a failed reading, so a new request is made at the same place.
        if (answer->second.Y < 0) {
            start_point();  // a failed reading: measured again where the head stands
            return std::nullopt;
        }
        return answer->second;
    }
    // On a timeout the pending wait is cancelled and a new request with a new id replaces it.
    if (since(t_start_lid_) > kTimeoutS) {
        // Measured again as often as needed; the operator sees why the run does not go on.
        log("No reading from the spectrometer within 10 s. The point is measured again.", "red");
        spectrometer_.cancel_wait();
        start_point();
    }
    return std::nullopt;
}

void HeadMeasurement::step() {
    if (!shared_.pomiar_dmx) return;
    // The codes are compared exactly against the literals that set_state receives in this file.
    const double s = state();
    if (s == 0) return state_0();
    if (s == 200.0) return stability_start();
    if (s == 200.1) return stability_auto();
    if (s == 200.2) return stability_fixed();
    if (s == 200.3) return stability_exposure();
    if (s == 200.4) return stability_choose();
    if (s == 1.5) return state_1_5();
    if (s == 2) return state_2();
    if (s == 2.05) return state_2_05();
    if (s == 3) return state_3();
    if (s == 3.5) return state_3_5();
    if (s == 3.7) return state_3_7();
    if (s == 4) return state_4();
    if (s == 5) return state_5();
    // The reading states act only once poll_point has an answer.
    if (s == 0.1 || s == 2.1 || s == 3.1 || s == 3.6 || s == 3.8) {
        const auto r = poll_point();
        if (!r) return;
        if (s == 0.1) return state_0_1(*r);
        if (s == 2.1) return state_2_1(*r);
        if (s == 3.6) return state_3_6(*r);
        if (s == 3.8) return state_3_8(*r);
        return state_3_1(*r);
    }
}

// ---- set-up ----

void HeadMeasurement::state_0() {
    view_.clear_plots();
    head_.positioner.take_start_position();
    settings_ = view_.settings();
    const auto& st = settings_;
    const auto& map = head_.map;
    // A custom value wins; otherwise "From Calibration" picks the calibrated value, and anything
    // else picks the head map's.
    zakres_poziom = st.czy_custom_PAN ? st.custom_PAN
                    : st.pan_source == "From Calibration" ? st.calibrated_PAN
                                                          : map.zakres_Pan;
    zakres_pion = st.czy_custom_TILT ? st.custom_TILT
                  : st.tilt_source == "From Calibration" ? st.calibrated_TILT
                                                         : map.zakres_Tilt;
    step_t_pom = st.czy_custom_step_t_dmx ? st.step_t_custom
                 : st.step_t_source == "From Calibration" ? st.step_t_cal
                                                           : st.step_t;
    const auto pan_scale = axis_scale(zakres_poziom), tilt_scale = axis_scale(zakres_pion);
    if (!pan_scale || !tilt_scale) {
        // No travel to turn by (no GDTF file, or a file without one): nothing is measured.
        shared_.do_stop_dmx();
        return;
    }

    folder = head_result_folder(st.result_folder, map.head_name, wall_clock());
    if (const auto error = create_head_result_folder(folder)) {
        view_.text_box("11. " + *error);
        view_.add_info_dmx(*error, 2);
        log(*error, "red");
        shared_.do_stop_dmx();
        return;
    }
    nowy_step_poziom = *pan_scale;
    nowy_step_pion = *tilt_scale;

    kat_C = {0, true};
    planes.clear();
    measured_c_.clear();
    tablica_spektrum_do_zapisu_.clear();
    written_files.clear();
    failures.clear();
    flux_total = flux_beam = flux_field = 0;
    csv_pomiar.clear();
    csv_pomiar_barwy = {{"       "}, {"POMIAR BARWY"}};
    po_obrocie_ = false;
    // -1 means no axis reading yet; the first plane's axis reading becomes the reference for every
    // later plane.
    axis_Y_ = -1;

    view_.text_box("11. START THE MEASUREMENT");
    view_.text_box("11. THE MEASUREMENT MODE: " + st.measurement_mode_text);
    view_.add_info_dmx(" THE MEASUREMENT MODE: " + st.measurement_mode_text, 3);
    view_.flux_labels("ᐅ  Luminous flux [lm]: in progress", "ᐅ  FIELD [lm]:  in progress",
                      "ᐅ  BEAM [lm]:  in progress");

    // The first reading is taken with averaging 1; its result only chooses between the stability
    // check and the plan.
    shared_.N_do_usredniana = 1;
    spectrometer_.set_averaging(1);
    start_point();
    set_state(0.1);
}

void HeadMeasurement::state_0_1(const PointResult&) {
    // The stability check runs only when it is enabled and no custom averaging count is set.
    if (settings_.czy_stability_dmx && !settings_.czy_custom_average_dmx) {
        set_state(200.0);
        return;
    }
    if (settings_.czy_custom_average_dmx) {
        shared_.N_do_usredniana = settings_.N_do_usredniana_custom;
        spectrometer_.set_averaging(shared_.N_do_usredniana);
    }
    set_state(1.5);
}

// ---- stability check ----

void HeadMeasurement::stability_start() {
    tablica_pomiarow_do_srednienia_.clear();
    tablica_czasow_do_srednienia_.clear();
    N_usrednienia_ = 0;
    const std::string text = "Start spectrometer measurement stability verification.";
    view_.text_box("0. " + text);
    log(text, "yellow");
    view_.add_info_dmx(text, 2);
    set_state(200.1);
}

void HeadMeasurement::stability_auto() {
    const FlickerShot shot = spectrometer_.flicker_auto();
    tablica_czasow_do_srednienia_.push_back(shot.time_us);
    if (++N_usrednienia_ >= kStabilityAutoShots) set_state(200.2);
}

void HeadMeasurement::stability_fixed() {
    // At least ten auto shots were collected, so the minimum exists.
    stability_time_ = *std::min_element(tablica_czasow_do_srednienia_.begin(), tablica_czasow_do_srednienia_.end());
    spectrometer_.flicker_fixed(stability_time_, true);
    N_usrednienia_ = 0;
    tablica_pomiarow_do_srednienia_.clear();
    tablica_czasow_do_srednienia_.clear();
    set_state(200.3);
}

void HeadMeasurement::stability_exposure() {
    const FlickerShot shot = spectrometer_.flicker_fixed(stability_time_, false);
    tablica_pomiarow_do_srednienia_.push_back(shot.values_380_780);
    tablica_czasow_do_srednienia_.push_back(shot.time_us);
    ++N_usrednienia_;
    const std::string text = "Measurement " + std::to_string(N_usrednienia_) + " of 300.";
    view_.text_box("0. " + text);
    log(text, "yellow");
    view_.add_info_dmx(text, 1);
    if (N_usrednienia_ >= kStabilityShots) set_state(200.4);
}

void HeadMeasurement::stability_choose() {
    const auto& spectra = tablica_pomiarow_do_srednienia_;
    // Averages the first n spectra element by element and takes Y of that mean.
    auto y_of_mean = [&](std::size_t n) {
        std::vector<double> mean(spectra.front().size(), 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t k = 0; k < mean.size() && k < spectra[i].size(); ++k) mean[k] += spectra[i][k];
        }
        for (double& v : mean) v /= static_cast<double>(n);
        return spectrometer_.y_of_spectrum(mean);
    };
    int chosen = 0;
    if (!spectra.empty()) {
        const double y_all = y_of_mean(spectra.size());
        for (int n : kAveragingCounts) {
            // The loop also stops once a count exceeds the spectra collected, or when the full
            // mean holds no light.
            if (static_cast<std::size_t>(n) > spectra.size() || !(y_all > 0)) break;
            // Example: with y_all = 500, a mean of the first 5 spectra giving 497 lies 0.6 % off,
            // so 5 is chosen if 1, 2 and 3 failed.
            if (std::abs(y_all - y_of_mean(n)) / y_all * 100 < 1) {
                chosen = n;
                break;
            }
        }
    }
    // No count steadies the reading (or there was no light): as many spectra as fit in 50 ms.
    if (chosen == 0) chosen = fallback_averaging(spectrometer_.time_2());
    shared_.N_do_usredniana = chosen;
    spectrometer_.set_averaging(chosen);
    const std::string n = std::to_string(chosen);
    view_.text_box("0. Spectrometer measurement verification - end.");
    view_.text_box("0. Measurement averaging of " + n + " .");
    log("The END of spectrometer measurement stability verification", "green");
    log("Measurement averaging of " + n + " .", "green");
    view_.add_info_dmx("The END of spectrometer measurement stability verification", 3);
    view_.add_info_dmx("Measurement averaging of " + n + " .", 3);
    set_state(1.5);
}

// ---- plan ----

void HeadMeasurement::state_1_5() {
    csv_pomiar = {{"BRYLA FOTOMETRYCZNA"}};
    const HeadMeasurementSettings now = view_.settings();
    // 45 and 0.1 are the fallbacks for the C and γ step texts.
    krok_C = step_from_text(now.step_c_text, 45);
    krok_y = step_from_text(now.step_y_text, 0.1);
    katy_y = head_gamma_plan(krok_y);
    view_.text_box("11. START THE MEASUREMENT FOR:");
    view_.text_box("11. C: " + list_text(announced_c_values(krok_C)));
    view_.text_box("11. Gamma: " + list_text(katy_y));
    kat_C = {0, true};
    measured_c_ = {kat_C};
    view_.text_box("11. START MEASUREMENTS FOR C " + kat_C.text());
    view_.add_info_dmx("START MEASUREMENTS FOR C " + kat_C.text(), 2);
    set_state(2);
}

// ---- planes ----

void HeadMeasurement::state_2() {
    plane_ = {kat_C, {}};
    // The axis reading taken here stands for katy_y[0], so the walk starts at index 1, and state_3
    // uses katy_y[x_ - 1] as the previous angle.
    x_ = 1;
    curve_gamma_.clear();
    curve_I_.clear();
    po_obrocie_ = false;
    head_.positioner.return_head_to_start();
    clock_.sleep_for(kPlanePause);
    start_point();
    set_state(2.1);
}

void HeadMeasurement::add_curve_point(double gamma, double Y) {
    // γ is negated for C ≥ 180 so that C and C + 180 form one curve through 0. The intensity is Y
    // times R_dmx squared, rounded to a whole number.
    curve_gamma_.push_back(kat_C.value >= 180 ? -gamma : gamma);
    curve_I_.push_back(static_cast<double>(foundations::round_to_int(Y * settings_.R_dmx * settings_.R_dmx)));
}

bool HeadMeasurement::axis_dark(const PointResult& r, double reference) {
    // Dark when Y ≤ 0, when x is NaN, or when Y falls below kAxisLightShare of a positive
    // reference; the -1 reference skips the share test.
    return r.Y <= 0 || std::isnan(r.x) || (reference > 0 && r.Y < kAxisLightShare * reference);
}

void HeadMeasurement::state_2_1(const PointResult& r) {
    if (axis_dark(r, axis_Y_)) {
        // A plane begun without its light would be cut off at once and written as zeros.
        std::string text =
            "No light at the detector on the beam's axis (C " + kat_C.text() + "): " + axis_lux(r.Y) + " lx";
        if (axis_Y_ > 0) text += ", where the first plane had " + axis_lux(axis_Y_) + " lx";
        text += ". The point is measured again.";
        view_.text_box("11. " + text);
        view_.add_info_dmx(text, 2);
        log(text, "red");
        t0_ = clock_.now();
        set_state(2.05);
        return;
    }
    // plane_axis_Y_ is this plane's own axis level, which the in-plane check in state_3_6 compares
    // against.
    if (axis_Y_ < 0) axis_Y_ = r.Y;
    plane_axis_Y_ = r.Y;
    I_max = r.Y;
    add_curve_point(0, r.Y);
    // The previous plane's spectra are written only now that this plane's axis is lit, and before
    // its own axis spectrum is queued, so a redone plane discards only its own spectra.
    write_waiting_spectra();
    tablica_spektrum_do_zapisu_.push_back({kat_C, {0, false}, spectrum_with_verdict(spectrometer_.current(), r)});

    col_line_ = plane_colour(kat_C.value, col_line_);
    const std::string label =
        kat_C.value < 180 ? "C " + kat_C.text() + "-" + HeldAngle{kat_C.value + 180, kat_C.whole}.text() : "";
    view_.begin_plane_curves(col_line_, label);
    view_.update_plane_curves(curve_gamma_, curve_I_);

    HeadPoint p;
    p.c = kat_C.value;
    p.gamma = {0, false};
    p.Y = r.Y, p.X = r.X, p.Z = r.Z, p.CCT = r.CCT;
    p.colour = r.verdict.gives_colour && std::isfinite(r.x);
    p.saturated = r.verdict.saturated;
    plane_.points.push_back(p);
    set_state(3);
}

void HeadMeasurement::state_2_05() {
    if (since(t0_) < std::chrono::duration<double>(kPlanePause).count()) return;
    start_point();
    set_state(2.1);
}

void HeadMeasurement::state_3() {
    // The plane ends once every planned γ has a point and no move is pending.
    if (x_ >= katy_y.size() && !po_obrocie_) {
        set_state(4);
        return;
    }
    if (!po_obrocie_) {
        // The point is pushed before the move so that a missing point keeps its place too.
        const HeldAngle g = katy_y[x_];
        const HeldAngle previous = katy_y[x_ - 1];
        ++x_;
        const auto move = head_.positioner.move_head_to_direction(kat_C.value, g.value, nowy_step_poziom, nowy_step_pion);
        HeadPoint p;
        p.c = rounded_c(kat_C);
        p.gamma = g;
        if (!move.moved) {
            // Out of the head's travel: the point stays in the plane as a missing one, so the
            // points after it keep their angles.
            p.missing = true;
            p.A = std::numeric_limits<double>::quiet_NaN();
            plane_.points.push_back(p);
            view_.text_box("11. C " + kat_C.text() + "/ y " + gamma_text_3(g) + "/// out of the head's travel: no reading");
            return;
        }
        p.A = move.tilt_angle;
        plane_.points.push_back(p);
        // Small steps of 0.15° or less wait the measurement settle time, and larger jumps wait 1
        // s: a plan jumping from 5° to 10° waits 1 s there.
        dl_sleep_ = g.value - previous.value <= 0.15 ? step_t_pom : 1.0;
        po_obrocie_ = true;
        t0_ = clock_.now();
        return;
    }
    if (since(t0_) >= dl_sleep_) {
        start_point();
        set_state(3.1);
    }
}

void HeadMeasurement::state_3_1(const PointResult& r) {
    po_obrocie_ = false;
    // The state is set to 3 first, so the dark branch below can override it.
    set_state(3);
    keep_point(r);
    // (A dark last point leaves nothing to fill: it stands as read.)
    if (r.Y <= 0.001 * I_max && !settings_.czy_measure_out_spot && x_ < katy_y.size()) {
        // The light is gone: the spot was left, or the lamp went out. Before the rest of the plane
        // is filled with zeros, the head goes back to the axis, where the plane began, to see
        // that the light is still there, and then reads the point once more.
        head_.positioner.return_head_to_start();
        t0_ = clock_.now();
        set_state(3.5);
    }
}

void HeadMeasurement::keep_point(const PointResult& r) {
    I_max = std::max(I_max, r.Y);
    // Fills the point that state_3 pushed before the move; I_max was reset to the axis reading in
    // state_2_1.
    HeadPoint& p = plane_.points.back();
    p.Y = r.Y, p.X = r.X, p.Z = r.Z, p.CCT = r.CCT;
    p.colour = r.verdict.gives_colour && std::isfinite(r.x);
    p.saturated = r.verdict.saturated;
    add_curve_point(p.gamma.value, r.Y);
    tablica_spektrum_do_zapisu_.push_back({kat_C, p.gamma, spectrum_with_verdict(spectrometer_.current(), r)});
    view_.update_plane_curves(curve_gamma_, curve_I_);

    const std::string text = "C " + kat_C.text() + "/ y " + gamma_text_3(p.gamma) + "/// Value: " + repr(r.Y) + " lx";
    view_.text_box("11. " + text);
    view_.add_info_dmx(text, 1);
    log(text, "white");
}

void HeadMeasurement::state_3_5() {
    if (since(t0_) < std::chrono::duration<double>(kPlanePause).count()) return;
    start_point();
    set_state(3.6);
}

void HeadMeasurement::state_3_6(const PointResult& r) {
    if (axis_dark(r, plane_axis_Y_)) {
        const std::string text = "The light on the beam's axis fell from " + axis_lux(plane_axis_Y_) + " to " +
                                 axis_lux(r.Y) + " lx during the plane C " + kat_C.text() +
                                 ": the plane is measured again.";
        view_.text_box("11. " + text);
        view_.add_info_dmx(text, 2);
        log(text, "red");
        tablica_spektrum_do_zapisu_.clear();  // this plane's, measured again
        set_state(2);
        return;
    }
    // The light is there: back to the dark point.
    head_.positioner.move_head_to_direction(kat_C.value, plane_.points.back().gamma.value, nowy_step_poziom,
                                            nowy_step_pion);
    t0_ = clock_.now();
    set_state(3.7);
}

void HeadMeasurement::state_3_7() {
    if (since(t0_) < std::chrono::duration<double>(kPlanePause).count()) return;
    start_point();
    set_state(3.8);
}

void HeadMeasurement::state_3_8(const PointResult& r) {
    set_state(3);
    // Still dark after the axis was confirmed lit: the rest of the plane is zero-filled.
    if (r.Y <= 0.001 * I_max) {
        cut_off();
        return;
    }
    // The point was dark only while it was read: it takes the new reading and the plane goes on.
    curve_gamma_.pop_back();
    curve_I_.pop_back();
    tablica_spektrum_do_zapisu_.pop_back();
    keep_point(r);
}

void HeadMeasurement::cut_off() {
    // The spot has been left: the rest of the plane is dark and is not measured.
    for (; x_ < katy_y.size(); ++x_) {
        HeadPoint p;
        p.c = rounded_c(kat_C);
        p.gamma = katy_y[x_];
        p.zero_filled = true;
        plane_.points.push_back(p);
        curve_gamma_.push_back(kat_C.value >= 180 ? -p.gamma.value : p.gamma.value);
        curve_I_.push_back(0);
    }
}

void HeadMeasurement::state_4() {
    append_colour_block(csv_pomiar_barwy, plane_);
    planes.push_back(plane_);
    // A failed append is reported and the run goes on to the next plane.
    try {
        std::ofstream out(txt_path(), std::ios::app | std::ios::binary);
        out << head_txt_lines(plane_);
        out.flush();
        if (!out) throw std::runtime_error("the file cannot be written");
    } catch (const std::exception& e) {
        report_failure(run_file(".txt"), e.what());
    }
    set_state(5);
}

void HeadMeasurement::state_5() {
    head_.positioner.return_head_to_start();
    clock_.sleep_for(kPlanePause);
    const auto next = next_head_plane(kat_C, krok_C, measured_c_);
    // No next plane ends the run.
    if (!next) {
        finish();
        return;
    }
    kat_C = *next;
    measured_c_.push_back(kat_C);
    set_state(2);
    view_.text_box("11. START MEASUREMENTS FOR C " + kat_C.text());
    view_.add_info_dmx("START MEASUREMENTS FOR C " + kat_C.text(), 3);
    view_.auto_exposure(1000000);
}

// ---- files ----

std::string HeadMeasurement::run_file(const std::string& suffix) const {
    return settings_.tryb_pomiaru + "_" + settings_.tryb_kalibracji + suffix;
}

std::string HeadMeasurement::txt_path() const {
    return (std::filesystem::path(folder.katalog_pomiarow) / run_file(".txt")).string();
}

void HeadMeasurement::report_failure(const std::string& what, const std::string& why) {
    failures.push_back(what);
    const std::string text = "Cannot write " + what + ": " + why;
    view_.text_box("11. " + text);
    view_.add_info_dmx(text, 2);
    log(text, "red");
}

void HeadMeasurement::write_waiting_spectra() {
    if (tablica_spektrum_do_zapisu_.empty()) return;
    const std::filesystem::path dir = std::filesystem::path(folder.katalog_pomiarow) / "Spectral_distributions";
    // A folder error is ignored here; it then surfaces as a write failure for each file.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const Spectrum& s : tablica_spektrum_do_zapisu_) {
        // The file name uses |γ|, so the points of C and C + 180 stay apart only through their C.
        const std::string name = "C" + s.c.text() + "_y_" + HeldAngle{std::abs(s.gamma.value), s.gamma.whole}.text() +
                                 ".sepctr";
        try {
            write_head_spectrum(dir / name, s.data);
        } catch (const std::exception& e) {
            report_failure("Spectral_distributions/" + name, e.what());
        }
    }
    tablica_spektrum_do_zapisu_.clear();
}

void HeadMeasurement::finish() {
    kat_C = {0, true};
    set_state(0);
    shared_.pomiar_dmx = false;
    view_.unlock_controls();
    // Writes the last plane's spectra, which no later plane start would write.
    write_waiting_spectra();

    view_.text_box("11. END MEASUREMENTS");
    view_.text_box("11. To complete the results.");
    view_.text_box("11. Generate and save the results to an IES file.");
    view_.add_info_dmx("END MEASUREMENTS", 3);
    view_.add_info_dmx(" Generate and save the results to an IES file.", 3);
    view_.add_info_dmx(" Moving Head: " + head_.map.head_name, 1);
    for (std::size_t i = 0; i < head_.map.csv_kanaly.size(); ++i) {
        view_.add_info_dmx(head_.map.csv_kanaly[i] + " ---- " +
                               std::to_string(head_.frame.get(head_.map.dmx_start + static_cast<int>(i))),
                           1);
    }

    HeadRunFiles files;
    files.folder = folder;
    files.settings = &settings_;
    files.map = &head_.map;
    files.frame = &head_.frame;
    files.csv_pomiar = csv_pomiar;
    files.csv_pomiar_barwy = csv_pomiar_barwy;
    files.step_t_pom = step_t_pom;
    files.end = wall_clock();
    HeadRunResult result = write_head_run_files(files, planes);
    flux_total = result.flux_total;
    flux_beam = result.flux_beam;
    flux_field = result.flux_field;
    csv_pomiar = std::move(result.csv_pomiar);

    const std::string total = rounded_text(flux_total, 1), beam = rounded_text(flux_beam, 1),
                      field = rounded_text(flux_field, 1);
    // The fluxes are shown only when write_head_run_files computed them.
    if (result.flux_computed) {
        view_.add_info_dmx("Luminous flux: " + total + " lm", 3);
        view_.add_info_dmx("BEAM Luminous flux: " + beam + " lm", 3);
        view_.add_info_dmx("FIELD Luminous flux: " + field + " lm", 3);
        view_.flux_labels("   Luminous flux [lm]: " + total, " FIELD [lm]: " + field, " BEAM [lm]: " + beam);
    }
    written_files = result.written;
    for (const auto& [file, why] : result.failures) report_failure(file, why);
    if (result.colour_ies_written) {
        view_.load_ies_file_path((std::filesystem::path(folder.katalog_pomiarow) / run_file("__IXYZ.ies")).string());
    }
    // END is logged only when no file failed.
    if (result.failures.empty()) {
        log("END MEASUREMENTS", "green");
    }
    plane_ = {};
}

}  // namespace q58::sequencer
