// The PAN and TILT scales of a head calibration. PAN: the 20 % point of the beam found on one
// side, found again after nearly a full turn; their distance is 360°. TILT: the 75/50/25 %
// points on both sides refine the centre, the head is flipped (PAN 180°, TILT nearly 180°), the
// beam found from the other side and refined again; the distance of the two centres is 180°.
#include <cmath>

#include "sequencer/dmx_head_driver.hpp"
#include "sequencer/head_calibration.hpp"
#include "sequencer/head_calibration_text.hpp"

namespace q58::sequencer {

using foundations::repr;
using foundations::round_half_even;
using foundations::rounded_text;
using namespace calibration_text;

namespace {

// Fractions of war_Imax_ whose crossings give the centre: 75, 50 and 25 %. Index 2 (25 %) is the
// one that ends a side's scan.
constexpr double kLevels[3] = {0.75, 0.5, 0.25};

// Rounds half to even at `decimals` places before formatting, so CSV cells match the rounded panel
// text.
std::string num(double v, int decimals) { return field(round_half_even(v, decimals)); }

}  // namespace

// ---- PAN ----

void HeadCalibration::pan_scan_step(double s) {
    // State 11 walks PAN negative from the centre in 0.5° steps (x_ decremented). State 13 walks
    // forward from the turn at obr_y_ + 0.5·x_ (state_12 sets x_ = 1, so the angles are
    // obr_y_+0.5, obr_y_+1.0, …). po_obrocie false means a move is due. Once the head has moved,
    // each tick only checks the clock until step_t has passed since t0_, then starts the reading.
    const bool first = s == 11;
    if (!f_.po_obrocie) {
        kat_y_ = first ? 0.5 * x_ : obr_y_ + 0.5 * x_;
        x_ += first ? -1 : 1;
        if (!move_pan(kat_y_, step_poziom_)) {
            abort(first ? "no 20 % point of the beam within the PAN travel."
                        : "the 20 % point was not found again within the PAN travel.");
            return;
        }
        f_.po_obrocie = true;
        t0_ = now();
    }
    if (f_.po_obrocie && now() - t0_ >= f_.step_t) start_measurement(first ? 11.111 : 13.111);
    // x_ reaches 180 after 90° of forward steps past the turn. The check runs on every tick of
    // state 13, whether or not a reading has started.
    if (!first && 0.5 * x_ >= 90) abort("the 20 % point was not found again within 90° after the turn.");
}

// A Valid answer shifts the reading into I_poprz_/war_I_ and returns to the scanning state, unless
// a crossing is found. The 20 % threshold is taken from war_Imax_, the centre reading taken before
// the scan.
void HeadCalibration::pan_scan_reading(double s) {
    const bool first = s == 11.111;
    double y = 0;
    bool timed_out = false;
    const Reading r = await(y, timed_out);
    if (r == Reading::Aborted || r == Reading::Pending) return;
    if (r == Reading::Valid) {
        f_.po_obrocie = false;
        I_poprz_ = war_I_;
        war_I_ = y;
        f_.zmiana_stanu = first ? 11 : 13;
        const double t = 0.2 * war_Imax_;
        // The first search moves away from the centre, so the crossing is a fall to ≤ t, and the
        // previous point lies 0.5° back at kat_y_+0.5. Example: t = 200, previous 260 lx at
        // −10.0°, current 140 lx at −10.5°, giving −10.25°. The head is then moved there, and
        // state 11.5 reads at that exact angle.
        if (first) {
            view_.status_line("///// Measured Value: " + repr(y) + " lx", "white");
            info("Measured Value: " + repr(y) + " lx", 1);
            if (war_I_ <= t) {
                kat_y20_ = crossing_angle(kat_y_ + 0.5, I_poprz_, kat_y_, war_I_, t);
                move_pan(kat_y20_, step_poziom_);
                pause(0.8);
                f_.zmiana_stanu = 11.5;
            }
        } else {
            view_.status_line("//// Measured Value : " + repr(y) + " lx", "yellow");
            info("Measured Value : " + repr(y) + " lx", 2);
            // After the turn the reading rises toward the beam, so the crossing is a rise to ≥ t,
            // with the previous point at kat_y_−0.5.
            if (war_I_ >= t) {
                kat_yp20_ = crossing_angle(kat_y_ - 0.5, I_poprz_, kat_y_, war_I_, t);
                Pan360_bit_ = *axis_value(start_poziom_, kat_y_, step_poziom_);
                if (Pan360_bit_ == Pan20_bit_) {
                    abort("the PAN positions of the two 20 % points are equal: no PAN scale.");
                    return;
                }
                // Both positions mark the same beam point one full turn apart, so their distance
                // in DMX values divided by 360 is the PAN scale. Example: 10000 and 55000 give 125
                // per degree. Equal positions would give a scale of 0, hence the abort above.
                nowy_step_poziom_ = std::abs(static_cast<double>(Pan360_bit_ - Pan20_bit_)) / 360;
                move_pan(kat_yp20_, step_poziom_);
                pause(1.8);
                // Starts the check reading at the interpolated point directly, skipping the return
                // to state 13.
                start_measurement(13.211);
            }
        }
    }
    // Checked after every answered reading of the first search, Valid or not.
    if (first && std::abs(kat_y_) >= 90) abort("no 20 % point of the beam within 90° of PAN.");
}

void HeadCalibration::state_11_5() { start_measurement(11.511); }

// Pan20_bit_ is the PAN value at the interpolated angle, not at the last scan step. It is written
// to the CSV as a percentage, as degrees at the nominal step_poziom_, and with its illuminance.
void HeadCalibration::state_11_511() {
    double y = 0;
    bool timed_out = false;
    if (await(y, timed_out) != Reading::Valid) return;
    Pan20_bit_ = *axis_value(start_poziom_, kat_y20_, step_poziom_);
    const std::string m = "20% of Emax was found. PAN VALUE:" + std::to_string(Pan20_bit_);
    say("7. " + m, m, "yellow");
    info(m, 2);
    auto& rows = rc_.csv_kalibracja;
    rows.push_back({percent_field(Pan20_bit_, 4), "%"});
    rows.push_back({"Wartość PAN ws stopniach dla ustalonego % wartości odniesienia (początkowej"});
    rows.push_back({num(Pan20_bit_ / step_poziom_, 4), "deg"});
    rows.push_back({"Wartość natężenia oświetlenia (światłości) odczytana dla ustalonego procenta wartości "
                    "początkowej"});
    rows.push_back({num(y, 2), "lx"});
    f_.zmiana_stanu = 12;
}

// The head now stands on the 20 % point, so that frame becomes the base. The beam centre lies
// |kat_y20_| on the other side of the point. Turning 360 − 1.2·|kat_y20_| therefore stops
// 1.2·|kat_y20_| short, where the reading is still below 20 %. Example: kat_y20_ = −10.25° gives
// 347.7°, about 25 half-degree steps before the point comes round again. The 4 s pause lets the
// long turn finish.
void HeadCalibration::state_12() {
    start_poziom_ = frame_pan();
    obr_y_ = 360 - std::abs(1.2 * kat_y20_);
    say("7. Rotated in PAN: 360 - 1.2 angles of 20%. : " + rounded_text(obr_y_, 2));
    const std::string m = "PAN rotation until E = 20% * Emax";
    say("7. " + m, m, "yellow");
    info(m, 2);
    if (!move_pan(obr_y_, step_poziom_)) {
        f_.po_obrocie = false;
        abort("the turn of nearly 360° lies outside the PAN travel.");
        return;
    }
    pause(4.0);
    x_ = 1;
    f_.zmiana_stanu = 13;
}

// A time-out here puts po_obrocie back to true, so the restarted reading is not preceded by a new
// scan move.
void HeadCalibration::state_13_211() {
    double y = 0;
    bool timed_out = false;
    const Reading r = await(y, timed_out);
    if (r == Reading::Restarted && timed_out) f_.po_obrocie = true;
    if (r != Reading::Valid) return;
    const long long at = *axis_value(start_poziom_, kat_yp20_, step_poziom_);
    const double diff = static_cast<double>(Pan360_bit_ - Pan20_bit_);
    auto& rows = rc_.csv_kalibracja;
    rows.push_back({"Wartosc PAN w % dla ustalonego % wartości odniesienia (początkowej) - odczytana po pełnym "
                    "obrocie i znalezieniu tej samej wartości procentowej (np.. 20%)"});
    // The position is given as its share of 65536, rounded to 6 decimals before scaling to
    // percent.
    rows.push_back({field(round_half_even(at / 65536.0, 6) * 100), "%"});
    rows.push_back({"Wartosc PAN ws stopniach dla ustalonego % wartości odniesienia (początkowej)  - "
                    "odczytana/przeliczona po pełnym obrocie i znalezieniu tej samej wartości procentowej (np.. 20%)"});
    rows.push_back({num(at / step_poziom_, 4), "deg"});
    rows.push_back({"Wartosc natężenia oświetlenia (światłości) odczytana dla ustalonego procenta wartości "
                    "początkowej  - odczytana po pełnym obrocie i znalezieniu tej samej wartości procentowej (np.. "
                    "20%)"});
    rows.push_back({num(y, 2), "lx"});
    rows.push_back({"Obliczona wartość PAN % przypadająca na pełen obrót 360 stopni na podstawie znalezionej tej "
                    "samej wartości po wykonaniu pełnego obrotu"});
    rows.push_back({percent_field(diff, 4), "%"});
    rows.push_back({"Obliczona wartość PAN w stopniach przypadająca na pełen obrót 360 stopni na podstawie "
                    "znalezionej tej samej wartości po wykonaniu pełnego obrotu"});
    // Converts the measured turn to degrees of the nominal PAN travel. Example: diff 45000 with
    // zakres_poziom_ 540 gives about 370.79°.
    rows.push_back({num(diff / 65536 * zakres_poziom_, 4), "deg"});
    rows.push_back({"   "});
    const std::string v = rounded_text(diff / 65536 * zakres_poziom_, 4);
    say("7. Measured PAN value equal to 360 degrees : " + v, " Measured PAN value equal to 360 degrees : " + v,
        "green");
    info("Measured PAN value equal to 360 degrees : " + v, 2);
    f_.zmiana_stanu = 14;
    // The spectrometer link is closed and reopened (blocking) before the TILT part starts.
    view_.reconnect_spectrometer();
}

// ---- TILT ----

void HeadCalibration::state_14() {
    // Opens the TILT part with its CSV headings. po_obrocie1_ false marks the first, unflipped
    // pass, which selects the "PION GÓRA/DÓŁ" headings in tilt_scan_end. The head returns to its
    // start and, after 3 s, the centre is read.
    auto& rows = rc_.csv_kalibracja;
    rows.push_back({"TILT_180_WERYFIKACJA"});
    rows.push_back({"% wartości początkowej - PION GÓRA"});
    rows.push_back({"75", "%", "50", "%", "25", "%"});
    rows.push_back({"TILT_%", "  ", "TILT_%", "  ", "TILT_%", "  "});
    lista_pct_.clear();
    lista_deg_.clear();
    lista_I_.clear();
    po_obrocie1_ = false;
    pos_.return_head_to_start();
    const std::string e = "Estimating the spot center in TILT based on 75%, 50% and 25% Emax points";
    say("8. Return to start position");
    say("8. START TILT CALIBRATION");
    say("8. " + e, " " + e, "yellow");
    info(" START TILT CALIBRATION", 2);
    info(" " + e, 1);
    pause(3.0);
    start_measurement(14.411);
}

// The centre reading becomes war_Imax_, the reference for all three levels. `!(y > 0)` also
// rejects NaN, since a zero reference would make every level 0. Zero entries in kat_ym_ mean "not
// found" for state_17, so they are cleared. zmiana_stanu_akcent_ = 0 marks the first centring.
void HeadCalibration::state_14_411() {
    double y = 0;
    bool timed_out = false;
    const Reading r = await(y, timed_out);
    if (r == Reading::Restarted && timed_out) f_.po_obrocie = true;
    if (r != Reading::Valid) return;
    if (!(y > 0)) {
        abort("no light on the detector at the spot centre.");
        return;
    }
    war_Imax_ = war_I_ = y;
    start_pion_ = pos_.start_pion();
    x_ = -1;
    zmiana_stanu_akcent_ = 0;
    for (double& a : kat_ym_) a = 0;
    f_.zmiana_stanu = 15;
}

// States 15 and 16 step TILT by 0.5° to the negative and positive side of the base. State 19,
// after the flip, steps by 1° from 180 − 2.5·|kat_yp_[2]|. The target's TILT value is computed
// before the move, so obrot_pion_ holds the position of the reading that follows.
void HeadCalibration::tilt_scan_step(double s) {
    if (!f_.po_obrocie) {
        double angle;
        if (s == 19) {
            kat_y_ = x_;
            ++x_;
            angle = 180.0 - 2.5 * std::abs(kat_yp_[2]) + kat_y_;
        } else {
            kat_y_ = 0.5 * x_;
            x_ += s == 15 ? -1 : 1;
            angle = kat_y_;
        }
        const auto v = axis_value(start_pion_, angle, step_pion_);
        // A refused move ends the side. tilt_scan_end gets the waiting-state code, because it
        // tells the sides apart by 15.511.
        if (!move_tilt(angle, step_pion_)) {
            // The TILT travel ends here: the scan is done.
            if (s == 19)
                f_.zmiana_stanu = 20;
            else
                tilt_scan_end(s == 15 ? 15.511 : 16.611);
            return;
        }
        obrot_pion_ = static_cast<int>(*v);
        f_.po_obrocie = true;
        t0_ = now();
    }
    if (f_.po_obrocie && now() - t0_ >= f_.step_t) start_measurement(s == 15 ? 15.511 : s == 16 ? 16.611 : 19.111);
}

void HeadCalibration::tilt_scan_reading(double s) {
    double y = 0;
    bool timed_out = false;
    const Reading r = await(y, timed_out);
    if (r == Reading::Restarted) f_.po_obrocie = true;
    if (r != Reading::Valid) return;
    const bool negative = s == 15.511;
    f_.po_obrocie = false;
    I_poprz_ = war_I_;
    war_I_ = y;
    f_.zmiana_stanu = negative ? 15 : 16;
    view_.status_line(" /// Measured Value:" + repr(y) + " lx", "yellow");
    info(" Measured Value:" + repr(y) + " lx", 1);
    double* side = negative ? kat_ym_ : kat_yp_;
    const double prev_angle = kat_y_ + (negative ? 0.5 : -0.5);
    for (int i = 0; i < 3; ++i) {
        const double t = kLevels[i] * war_Imax_;
        // For 75 and 50 % the reading must fall through the level between two points. For 25 % any
        // reading at or below it counts. On the positive side war_I_ starts at 0 (set by
        // tilt_scan_end), so its first reading cannot register 75 or 50 %.
        const bool hit = i == 2 ? war_I_ <= t : war_I_ <= t && I_poprz_ >= t;
        if (!hit) continue;
        // The previous point lies 0.5° back toward the centre. One step can cross two levels.
        // Example: reference 800, previous 650 at −3.0°, current 380 at −3.5° gives 75 % at about
        // −3.093° and 50 % at about −3.463°.
        side[i] = crossing_angle(prev_angle, I_poprz_, kat_y_, war_I_, t);
        lista_pct_.push_back(percent_field(obrot_pion_, 4));
        lista_pct_.push_back("%");
        if (i == 2) {
            lista_pct_.push_back(" ");
            lista_pct_.push_back("- kolejno 75%, 50%, 25%");
        }
        lista_deg_.push_back(num(obrot_pion_ / step_pion_, 4));
        lista_deg_.push_back("deg");
        lista_I_.push_back(num(y, 2));
        lista_I_.push_back("lx");
    }
    // A side ends at its 25 % crossing or 90° from the base.
    if (std::abs(kat_y_) >= 90 || side[2] != 0) tilt_scan_end(s);
}

// Writes the collected lists under headings chosen by side and pass. The first pass's negative
// side also writes the headings for the positive side, whose branch then adds only its rows.
// Afterwards TILT returns to its base. The negative side then resets x_, war_I_ and kat_yp_ for
// state 16, while the positive side goes on to state 17.
void HeadCalibration::tilt_scan_end(double s) {
    auto& rows = rc_.csv_kalibracja;
    const std::string flip = " - odczytana po pełnym obrocie PAN 180 deg i znalezieniu tej samej wartości procentowej "
                             "(np. 75%, 50%, 25%)  - PION ";
    const std::string flip_deg = "  - odczytana/przeliczona po pełnym obrocie PAN 180 deg i znalezieniu tej samej "
                                 "wartości procentowej (np. 75%, 50%, 25%)  - PION ";
    if (s == 15.511) {
        if (!po_obrocie1_) {
            rows.push_back({"Wartosci TILT w % dla ustalonego % wartości odniesienia (początkowej) - PION GÓRA"});
            rows.push_back(lista_pct_);
            rows.push_back({"Wartosc TILT ws stopniach dla ustalonego % wartości odniesienia (początkowej) - PION GÓRA"});
            rows.push_back(lista_deg_);
            rows.push_back({"Wartosc natezenia oswietlenia (światłości) odczytana dla ustalonego procenta wartości "
                            "początkowej - PION GÓRA"});
            rows.push_back(lista_I_);
            rows.push_back({"% wartości początkowej - PION DÓŁ"});
            rows.push_back({"75", "%", "50", "%", "25", "%"});
            rows.push_back({"TILT_%", "  ", "TILT_%", "  ", "TILT_%", "  "});
            rows.push_back({"Wartości TILT w % dla ustalonego % wartości odniesienia (początkowej) - PION DÓŁ"});
        } else {
            rows.push_back({"  "});
            rows.push_back({"Wartosc TILT w % dla ustalonego % wartości odniesienia (początkowej)" + flip + "GÓRA"});
            rows.push_back(lista_pct_);
            rows.push_back({"Wartosc TILT ws stopniach dla ustalonego % wartości odniesienia (początkowej)" + flip_deg +
                            "GÓRA"});
            rows.push_back(lista_deg_);
            rows.push_back({"Wartość natężenia oświetlenia (światłości) odczytana dla ustalonego procenta wartości "
                            "początkowej " +
                            flip + "GÓRA"});
            rows.push_back(lista_I_);
            rows.push_back({"  "});
        }
    } else if (!po_obrocie1_) {
        rows.push_back(lista_pct_);
        rows.push_back({"Wartosc TILT ws stopniach dla ustalonego % wartości odniesienia (początkowej) - PION DÓŁ"});
        rows.push_back(lista_deg_);
        rows.push_back({"Wartosc natezenia oświetlenia (światłości) odczytana dla ustalonego procenta wartości "
                        "początkowej - PION DÓŁ"});
        rows.push_back(lista_I_);
    } else {
        rows.push_back({"Wartosc TILT w % dla ustalonego % wartości odniesienia (początkowej)" + flip + "DÓŁ"});
        rows.push_back(lista_pct_);
        rows.push_back({"Wartosc TILT ws stopniach dla ustalonego % wartości odniesienia (początkowej)" + flip_deg +
                        "DÓŁ"});
        rows.push_back(lista_deg_);
        rows.push_back({"Wartosc natezenia oświetlenia (światłości) odczytana dla ustalonego procenta wartości "
                        "początkowej " +
                        flip + "DÓŁ"});
        rows.push_back(lista_I_);
    }
    lista_pct_.clear();
    lista_deg_.clear();
    lista_I_.clear();
    // TILT back to its base.
    pos_.move_axis_from(HeadAxis::Tilt, pos_.start_pion(), 0.0, 1.0);
    pause(4.0);
    if (s == 15.511) {
        x_ = 1;
        war_I_ = 0;
        for (double& a : kat_yp_) a = 0;
        f_.zmiana_stanu = 16;
    } else {
        f_.zmiana_stanu = 17;
    }
}

void HeadCalibration::state_17() {
    double sum = 0;
    int pairs = 0;
    for (int i = 0; i < 3; ++i) {
        if (kat_ym_[i] != 0 && kat_yp_[i] != 0) {
            sum += (kat_ym_[i] + kat_yp_[i]) / 2;
            ++pairs;
        }
    }
    const double offset = pairs ? sum / pairs : 0.0;
    for (double& a : kat_ym_) a = 0;
    // Computed before take_start_position, so it is relative to the old base.
    const auto v = axis_value(start_pion_, offset, step_pion_);
    if (!move_tilt(offset, step_pion_)) return;  // the next tick finds no pair and takes offset 0
    pause(3.0);
    take_start_position();
    // On the first centring, the map's start bytes are kept in sr_t_, and the refined centre is
    // measured for a new reference. On the second centring (after the flip), its TILT value
    // becomes tilt_360_bit_, and the run goes to state 21.
    if (zmiana_stanu_akcent_ == 0) {
        sr_t_[0] = glowa_.map.start_pan1;
        sr_t_[1] = glowa_.map.start_pan2;
        sr_t_[2] = glowa_.map.start_tilt1;
        sr_t_[3] = glowa_.map.start_tilt2;
        f_.po_obrocie = true;
        start_measurement(17.711);
        return;
    }
    tilt_360_bit_ = static_cast<int>(*v);
    say("8. Setting the spot center.", " Setting the spot center.", "yellow");
    info(" Setting the spot center", 2);
    f_.zmiana_stanu = 21;
}

// The refined centre's reading replaces war_Imax_ for the flip scan's levels. The map's TILT start
// values are recorded before the light check.
void HeadCalibration::state_17_711() {
    double y = 0;
    bool timed_out = false;
    const Reading r = await(y, timed_out);
    if (r == Reading::Restarted) f_.po_obrocie = true;
    if (r != Reading::Valid) return;
    say("8. Setting the spot center.");
    info(" Setting the spot center", 2);
    start_tilt1_m_ = glowa_.map.start_tilt1;
    start_tilt2_m_ = glowa_.map.start_tilt2;
    if (!(y > 0)) {
        abort("no light on the detector at the refined centre.");
        return;
    }
    war_Imax_ = y;
    tilt_start_bit_ = start_pion_;
    f_.zmiana_stanu = 18;
}

// PAN turns 180° at the measured scale nowy_step_poziom_, not the nominal one. TILT goes to 180 −
// 2.5·|kat_yp_[2]|, using the 50 % angle when no 25 % angle was found. Example: kat_yp_[2] = 6°
// gives 165°, so the flip scan starts outside the beam and steps into it. kat_yp_ is kept, because
// state 19 reads its base from it.
void HeadCalibration::state_18() {
    zmiana_stanu_akcent_ = 1;
    if (!move_pan(180.0, nowy_step_poziom_)) {
        abort("the PAN turn by 180° lies outside the PAN travel.");
        return;
    }
    pause(4.0);
    const std::string p = "Rotated head horizontally by 180 degrees.";
    say("8. " + p, " " + p, "yellow");
    info(" " + p, 2);
    if (kat_yp_[2] == 0) kat_yp_[2] = kat_yp_[1];
    if (!move_tilt(180.0 - 2.5 * std::abs(kat_yp_[2]), step_pion_)) {
        abort("the TILT turn to the other side lies outside the TILT travel.");
        return;
    }
    pause(4.0);
    say("8. Rotated head vertically by 180  - 2.5 * 25%.");
    say("8. Estimating the spot center in TILT based on 75%, 50% and 25% Emax points in C90 and C270");
    po_obrocie1_ = true;
    x_ = 1;
    war_I_ = 0;
    for (double& a : kat_ym1_) a = 0;
    for (double& a : kat_ym2_) a = 0;
    f_.zmiana_stanu = 19;
}

// A restarted reading gets a 1 s pause first. Rising crossings go to kat_ym1_ and falling ones to
// kat_ym2_, so the scan passes through the whole beam.
void HeadCalibration::flip_scan_reading() {
    double y = 0;
    bool timed_out = false;
    const Reading r = await(y, timed_out);
    if (r == Reading::Restarted) {
        pause(1.0);
        f_.po_obrocie = true;
    }
    if (r != Reading::Valid) return;
    f_.po_obrocie = false;
    I_poprz_ = war_I_;
    war_I_ = y;
    f_.zmiana_stanu = 19;
    view_.status_line(" //// Measured Value: " + repr(y) + " lx", "yellow");
    info(" Measured Value: " + repr(y) + " lx", 1);
    // All six crossings of the flip scan are interpolated over its 1° step.
    for (int i = 0; i < 3; ++i) {
        const double t = kLevels[i] * war_Imax_;
        if (war_I_ >= t && I_poprz_ <= t) kat_ym1_[i] = crossing_angle(kat_y_ - 1, I_poprz_, kat_y_, war_I_, t);
    }
    bool falling25 = false;
    for (int i = 0; i < 3; ++i) {
        const double t = kLevels[i] * war_Imax_;
        if (war_I_ <= t && I_poprz_ >= t) {
            kat_ym2_[i] = crossing_angle(kat_y_ - 1, I_poprz_, kat_y_, war_I_, t);
            if (i == 2) falling25 = true;
        }
    }
    const int coarse = glowa_.frame.get(glowa_.map.nr_tilt1);
    // The scan also ends when the TILT channel nr_tilt1 stands at 0 or 255.
    if (falling25 || kat_y_ >= 90 || coarse == 255 || coarse == 0) f_.zmiana_stanu = 20;
}

// Midpoints of each level crossed on the way in and out give the beam centre, measured from the
// flip scan's start. Example: a 25 % rise at 4.2° and fall at 26.0° give 15.1°. The head is set
// there and becomes the new base. States 15 and 16 then refine it again with po_obrocie1_ true,
// and state_17 ends TILT.
void HeadCalibration::state_20() {
    double sum = 0;
    int pairs = 0;
    for (int i = 0; i < 3; ++i) {
        if (kat_ym1_[i] != 0 && kat_ym2_[i] != 0) {
            sum += (kat_ym1_[i] + kat_ym2_[i]) / 2;
            ++pairs;
        }
    }
    const double offset = pairs ? std::abs(sum / pairs) : 0.0;
    const std::string m = "The primary spot center after rotation was found";
    say("8. " + m, " " + m, "yellow");
    info(" " + m, 3);
    if (!move_tilt(180.0 - 2.5 * std::abs(kat_yp_[2]) + offset, step_pion_)) {
        abort("the TILT centre after the flip lies outside the TILT travel.");
        return;
    }
    pause(4.0);
    take_start_position();
    lista_pct_.clear();
    lista_deg_.clear();
    lista_I_.clear();
    x_ = -1;
    war_I_ = 0;
    f_.zmiana_stanu = 15;
}

}  // namespace q58::sequencer
