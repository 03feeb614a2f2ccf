// The end of a head calibration: the TILT scale and both travels, the calibrated-head record,
// and the search for the middle of the light spot along C0, C180, C90 and C270.
#include <cmath>
#include <fstream>

#include "sequencer/dmx_head_driver.hpp"
#include "sequencer/head_calibration.hpp"
#include "sequencer/head_calibration_text.hpp"
#include "sequencer/head_measurement_plan.hpp"

namespace q58::sequencer {

using foundations::repr;
using foundations::round_half_even;
using foundations::rounded_text;
using namespace calibration_text;

namespace {

// Thresholds in falling order. Index 4, the 1 % level, ends a plane, and each plane takes five
// slots in the tablica arrays.
constexpr double kSpotLevels[5] = {0.75, 0.5, 0.25, 0.1, 0.01};
constexpr const char* kSpotNames[5] = {"75%", "50%", "25%", "10%", "1%"};

}  // namespace

void HeadCalibration::state_21() {
    // The TILT start position before and after the flip, as a 16-bit value made of a high and a
    // low byte.
    const int d = (glowa_.map.start_tilt1 - start_tilt1_m_) * 256 + (glowa_.map.start_tilt2 - start_tilt2_m_);
    if (tilt_360_bit_ == tilt_start_bit_ || nowy_step_poziom_ <= 0) {
        abort("the TILT centres before and after the flip are equal: no TILT scale.");
        return;
    }
    // DMX positions per degree of TILT: a flip of 180° across 9000 positions gives 50.
    nowy_step_pion_ = std::abs(static_cast<double>(tilt_360_bit_ - tilt_start_bit_)) / 180;
    auto& rows = rc_.csv_kalibracja;
    const std::string per180 = rounded_text(d / step_pion_, 4);
    rows.push_back({"  "});
    rows.push_back({"Obliczona wartosc TILT % przypadajaca na  obrot 180 stopni na podstawie znalezionej tej samej "
                    "wartosci po wykonaniu  obrotu"});
    rows.push_back({percent_field(d, 4), "%"});
    rows.push_back({"Obliczona wartosc TILT w stopniach przypadajaca na  obrot 180 stopni na podstawie znalezionej "
                    "tej samej wartosci po wykonaniu  obrotu"});
    rows.push_back({field(round_half_even(d / step_pion_, 4)), "deg"});
    rows.push_back({"  "});
    // Back to the first refined centre; the driver's start bytes keep the centre after the flip.
    glowa_.frame.set(glowa_.map.nr_pan1, sr_t_[0]);
    if (glowa_.map.nr_pan2 != kNoSlot) glowa_.frame.set(glowa_.map.nr_pan2, sr_t_[1]);
    glowa_.frame.set(glowa_.map.nr_tilt1, sr_t_[2]);
    if (glowa_.map.nr_tilt2 != kNoSlot) glowa_.frame.set(glowa_.map.nr_tilt2, sr_t_[3]);
    if (pos_.after_write) pos_.after_write();
    say("8. Calculated TILT value per 180 degrees: " + per180 + " degrees");
    say("8. Back to the position set by the user.", " Back to the position set by the user", "yellow");
    info(" Calculated TILT value per 180 degrees: " + per180 + " degrees", 3);
    info(" Back to the position set by the user", 3);

    // Travel in degrees is the full 16-bit range divided by positions per degree: 182.04 positions
    // per degree give 360.0.
    pan_travel_ = round_half_even(65536 / nowy_step_poziom_, 1);
    tilt_travel_ = round_half_even(65536 / nowy_step_pion_, 1);
    // A failed store is only reported; the travels and settle time are still kept and offered.
    try {
        glowa_.add_calibrated_fixture(glowa_.sciezka.string(), glowa_.map.head_name,
                                      now_for_record ? now_for_record() : CalibrationTime{std::chrono::system_clock::now()},
                                      pan_travel_, tilt_travel_, f_.step_t);
    } catch (const std::exception& e) {
        say("9. The calibrated head could not be stored: " + std::string(e.what()),
            "The calibrated head could not be stored", "orange");
    }
    f_.step_t_cal = f_.step_t;
    f_.calibrated_TILT = tilt_travel_;
    f_.calibrated_PAN = pan_travel_;
    view_.offer_calibration(pan_travel_, tilt_travel_, f_.step_t);
    pause(4.0);
    // Without a spot-centre search the calibration ends here.
    if (!f_.czy_centre_spot) {
        end_calibration();
        say("9. END OF CALIBRATION");
        info(" END OF CALIBRATION", 3);
        return;
    }
    f_.zmiana_stanu = 22;
    say("9. START CENTRE SPOT ESTIMATION", " START CENTRE SPOT ESTIMATION", "yellow");
    info(" START CENTRE SPOT ESTIMATION", 2);
}

void HeadCalibration::end_calibration() {
    f_.kalibracja_dmx = false;
    f_.zmiana_stanu = 0;
    f_.po_obrocie = false;
    searching_settle_ = false;
    view_.calibration_finished();
}

void HeadCalibration::state_22() {
    rc_.csv_kalibracja.push_back({"POSZUKIWANIE CENTRUM PLAMY"});
    lista_sdeg_.clear();
    lista_sp_.clear();
    lista_st_.clear();
    start_measurement(22.111);
}

// The spot arrays start with one leading entry: C 0, γ 0 and war_Imax_. The planes follow at 1–5
// (C0), 6–10 (C180), 11–15 (C90) and 16–20 (C270), which state_24 relies on.
void HeadCalibration::state_22_111() {
    double y = 0;
    bool timed_out = false;
    if (await(y, timed_out) != Reading::Valid) return;
    take_start_position();
    kat_C_ = 0;
    kat_y_ = 0;
    tablica_C_.assign(1, 0.0);
    tablica_y_.assign(1, 0.0);
    tablica_I_.assign(1, war_Imax_);
    I_poprz_ = 0;
    war_I_ = 0;
    x_ = 1;
    wsk_parzystosci_ = 0;
    for (double& a : plane_crossing_) a = 0;
    for (double& a : plane_reading_) a = 0;
    for (bool& b : plane_found_) b = false;
    say("9. Measurements for C0, C180, C90, C270");
    say("9. Measured Emax Value: " + repr(war_Imax_));
    say("9. Looking for 75%, 50%, 25%, 10% and 1% Emax points.");
    info(" Measurements for C0, C180, C90, C270", 1);
    info(" Looking for 75%, 50%, 25%, 10% and 1% Emax points.", 1);
    f_.zmiana_stanu = 23;
}

void HeadCalibration::spot_step() {
    if (!f_.po_obrocie) {
        // x_ starts at 1, so the first point of a plane is 0.5° off the axis.
        kat_y_ = 0.5 * x_;
        ++x_;
        const PanTiltAngles a = direction_to_pan_tilt(kat_C_, kat_y_);
        const auto pan = axis_value(start_poziom_, a.pan, nowy_step_poziom_);
        const auto tilt = axis_value(start_pion_, a.tilt, nowy_step_pion_);
        if (!pos_.move_head_to_direction(kat_C_, kat_y_, nowy_step_poziom_, nowy_step_pion_).moved) {
            // The head's travel ends here: the plane is done with what it found.
            end_plane();
            return;
        }
        obrot_poziom_ = static_cast<int>(*pan);
        obrot_pion_ = static_cast<int>(*tilt);
        f_.po_obrocie = true;
        t0_ = now();
    }
    // The first point of a plane waits 3 s, and the others wait the calibrated settle time.
    const double settle = kat_y_ == 0.5 ? 3.0 : f_.step_t;
    if (f_.po_obrocie && now() - t0_ >= settle) start_measurement(23.111);
}

void HeadCalibration::spot_reading() {
    double y = 0;
    bool timed_out = false;
    const Reading r = await(y, timed_out);
    // A restarted reading leaves po_obrocie set, so the next step starts the measurement again
    // without moving.
    if (r == Reading::Restarted) f_.po_obrocie = true;
    if (r != Reading::Valid) return;
    const std::string c = whole_text(kat_C_);
    view_.status_line(c + " /// Measured Value: " + repr(y) + " lx", "yellow");
    info(" Measured Value: " + repr(y) + " lx", 1);
    f_.zmiana_stanu = 23;
    f_.po_obrocie = false;
    I_poprz_ = war_I_;
    war_I_ = y;
    for (int i = 0; i < 5; ++i) {
        const double t = kSpotLevels[i] * war_Imax_;
        // Each threshold is taken once per plane, at its first crossing: the centre pairs
        // thresholds, not positions in a list.
        if (plane_found_[i] || !(war_I_ <= t && I_poprz_ >= t)) continue;
        const double angle = crossing_angle(kat_y_ - 0.5, I_poprz_, kat_y_, war_I_, t);
        plane_found_[i] = true;
        plane_crossing_[i] = angle;
        plane_reading_[i] = y;
        lista_sdeg_.push_back(" " + rounded_text(angle, 4) + " [deg]");
        lista_sp_.push_back(percent_field(obrot_poziom_, 4) + " %");
        lista_st_.push_back(percent_field(obrot_pion_, 4) + " %");
        say("9. " + c + "  " + kSpotNames[i] + " Angle:" + rounded_text(angle, 3));
    }
    // A plane ends at 90° or once its 1 % crossing has been found.
    if (kat_y_ >= 90 || plane_found_[4]) end_plane();
}

void HeadCalibration::end_plane() {
    f_.po_obrocie = false;
    // Always five entries per plane, with 0 for a threshold that was not crossed, so the fixed
    // slot layout holds.
    for (int i = 0; i < 5; ++i) {
        tablica_C_.push_back(kat_C_);
        tablica_y_.push_back(plane_found_[i] ? round_half_even(plane_crossing_[i], 2) : 0.0);
        tablica_I_.push_back(plane_found_[i] ? plane_reading_[i] : 0.0);
    }
    auto& rows = rc_.csv_kalibracja;
    rows.push_back({"Plaszczyzna " + whole_text(kat_C_)});
    rows.push_back({"75%", "50%", "25%", "10%", "1%"});
    rows.push_back(lista_sdeg_);
    rows.push_back(lista_sp_);
    rows.push_back(lista_st_);
    lista_sdeg_.clear();
    lista_sp_.clear();
    lista_st_.clear();
    for (double& a : plane_crossing_) a = 0;
    for (double& a : plane_reading_) a = 0;
    for (bool& b : plane_found_) b = false;
    kat_y_ = 0;
    x_ = 1;
    // Visits C0, then C180 (wsk 1), C90, C270 (wsk 2) and then 180 again. Because wsk is then 2,
    // not 1, that second 180 ends the search.
    if (kat_C_ < 180) {
        kat_C_ = 90.0 * wsk_parzystosci_ + 180;
        ++wsk_parzystosci_;
    } else {
        kat_C_ = 90.0 * wsk_parzystosci_;
    }
    f_.zmiana_stanu = 23;
    if (kat_C_ == 180 && wsk_parzystosci_ != 1) {
        rows.push_back({"  "});
        kat_C_ = 0;
        kat_y_ = 0;
        f_.zmiana_stanu = 24;
    }
}

void HeadCalibration::state_24() {
    const std::filesystem::path dir = spot_file_dir ? spot_file_dir() : std::filesystem::path{};
    spot_file_ = dir / kSpotCentreFile;
    {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::create_directories(dir, ec);
        std::ofstream out(spot_file_, std::ios::binary | std::ios::trunc);
        // The file holds three lines: the C values, the crossing angles and the readings.
        for (const auto* list : {&tablica_C_, &tablica_y_, &tablica_I_}) {
            out << txt_line(*list);
        }
        out.flush();
        if (!out) {
            say("9. The spot-centre points could not be written to " + spot_file_.string(),
                "The spot-centre points could not be written", "orange");
        }
    }
    pos_.return_head_to_start();
    pause(4.0);
    say("9. BACK to start position.", "BACK to start position", "yellow");
    info(" BACK to start position", 2);

    // The middle between opposite planes, threshold by threshold where both were found.
    const auto offset = [&](std::size_t first, std::size_t second) {
        double sum = 0;
        int n = 0;
        for (std::size_t i = 0; i < 5; ++i) {
            const double a = tablica_y_[first + i], b = tablica_y_[second + i];
            // A 0 marks a threshold that end_plane recorded as not found.
            if (a != 0 && b != 0) {
                sum += (a - b) / 2;
                ++n;
            }
        }
        return n ? sum / n : 0.0;
    };
    // After a move, the new frame bytes become the head's start position.
    if (pos_.move_head_axis(HeadAxis::Pan, offset(1, 6), nowy_step_poziom_)) {
        pause(2.0);
        glowa_.map.start_pan1 = glowa_.frame.get(glowa_.map.nr_pan1);
        if (glowa_.map.nr_pan2 != kNoSlot) glowa_.map.start_pan2 = glowa_.frame.get(glowa_.map.nr_pan2);
        say("9. SET te SPOT CENTRE in horizontal direction");
    }
    if (pos_.move_head_axis(HeadAxis::Tilt, offset(11, 16), nowy_step_pion_)) {
        pause(2.0);
        glowa_.map.start_tilt1 = glowa_.frame.get(glowa_.map.nr_tilt1);
        if (glowa_.map.nr_tilt2 != kNoSlot) glowa_.map.start_tilt2 = glowa_.frame.get(glowa_.map.nr_tilt2);
        say("9. SET te SPOT CENTRE in vertical direction");
    }
    pos_.return_head_to_start();
    pause(2.0);
    auto& rows = rc_.csv_kalibracja;
    rows.push_back({"WARTOSC NOWEGO KIERUNKU C0, GAMMA0 NA PODSTAWIE ANALIZY PLAMY ŚWIETLNEJ"});
    rows.push_back({"PAN%"});
    rows.push_back({percent_field(pos_.start_poziom(), 2), "%"});
    rows.push_back({"TILT%"});
    rows.push_back({percent_field(pos_.start_pion(), 2), "%"});
    rows.push_back({"  "});

    end_calibration();
    take_start_position();
    say("10. END of CALIBRATION", "END of CALIBRATION", "green");
    info(" END of CALIBRATION", 3);
    say("10. CONFIRM ESTIMATED SPOT CENTRE");
}

}  // namespace q58::sequencer
