#pragma once
// The calibration of a DMX moving head, one step per tick of the main window: with the
// spectrometer's detector in the beam it chooses how many spectra a point measurement averages,
// finds the spot centre in PAN and TILT, the settle time after a step, the DMX counts per degree
// of PAN and TILT (so the head's true travel), stores them as a calibrated head, and on request
// centres the head on the middle of its light spot from profiles in four directions.
//
// The state number is the application's shared one; a measuring state starts the point
// measurement under a fresh id and moves to its waiting state, which takes only the answer of
// that id (an answer of a given-up measurement arriving late is dropped). A measurement that
// times out or fails is restarted at most kMaxMeasurementRetries times, then the run stops with
// a message. Widget-free: the panel and the main window are reached through
// HeadCalibrationView, time through a device::Clock (whose sleep_for is the tick's blocking
// pause), the stop of a run through HeadRunControl.
//
// GUI thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/clock.hpp"
#include "sequencer/calibrated_heads.hpp"
#include "sequencer/head_positioning.hpp"
#include "sequencer/head_run_control.hpp"
#include "sequencer/point_port.hpp"

namespace q58::sequencer {

class ruchoma_glowa;

inline constexpr int kMaxMeasurementRetries = 5;
// Why a calibration stops at once when its first reading sees no light.
inline constexpr const char* kNoLightAtDetector = "No light at the detector: aim the head at the detector first.";
inline constexpr const char* kSpotCentreFile = "srodek_plamy.txt";

// The application's fields the calibration reads and writes.
struct HeadCalibrationFields {
    double& zmiana_stanu;
    bool& kalibracja_dmx;
    bool& po_obrocie;
    const std::string& tryb_kalibracji;
    const bool& czy_speed_calibration;
    const bool& czy_centre_spot;
    const int& czy_stability_dmx;
    const bool& czy_custom_average_dmx;
    const int& N_do_usredniana_custom;
    int& N_do_usredniana;
    const double& t_prog_dmx;
    double& step_t;  // settle time; a search's choice stays in force for later runs
    double& step_t_cal;
    double& calibrated_PAN;
    double& calibrated_TILT;
};

class HeadCalibrationView {
public:
    virtual ~HeadCalibrationView() = default;
    // A line of the panel's text box (appended on a new line, scrolled to the end).
    virtual void text_line(const std::string& text) = 0;
    virtual void status_line(const std::string& text, const std::string& colour) = 0;
    // A line of the overlay's information box, style 1, 2 or 3.
    virtual void info(const std::string& text, int style) = 0;
    virtual void clear_overlay_plots() = 0;
    // The overlay's three flux labels read "in progress".
    virtual void flux_labels_in_progress() = 0;
    // Closes and reopens the spectrometer link (blocks while it connects).
    virtual void reconnect_spectrometer() = 0;
    // The new travels and settle time, for the panel's "From Calibration" entries.
    virtual void offer_calibration(double pan_range, double tilt_range, double step_t) = 0;
    // The run ended by itself: start button grey, locked controls enabled, channel entries
    // enabled and in line with the frame.
    virtual void calibration_finished() = 0;
    // Pending window events, between the stability check's exposures.
    virtual void process_events() {}
    // A spectrum of the stability check (380..780 nm at 1 nm) on the main chart: with the colour
    // fill, and with all colour views or the results table only.
    virtual void draw_spectrum(const std::vector<double>& /*values_380_780*/, bool /*fill*/, bool /*all_views*/) {}
};

// Settle-time choice: the shortest settle time whose mean difference from the 1 s run is at
// most 5 % and whose largest single difference is below 25 %; 1 when none qualifies. Index i
// of the inputs is the run at 0.5^(i+1) s; a NaN difference (zero baseline) never qualifies.
double choose_settle_time(const std::vector<double>& mean_differences, const std::vector<double>& max_differences);
// Angle step of the timed runs: 25 steps from the centre to the 10 % point (0.02 · idx10, to
// 4 decimals) when idx10 < 25, else the profile's 0.5°. idx10 = 0 (no usable profile) takes
// 0.5° too: a step of 0 would never reach the 1 % angle.
double settle_angle_step(int idx10);
// Spectra to average: the first N of 1, 2, 3, 5, … 300 whose Y(N) lies strictly within 1 % of
// Y(300) (`y_of_first(N)` gives Y of the mean of the first N spectra); 50 when none does.
int choose_averaging(const std::function<double(int)>& y_of_first);
// Where a reading crossed `threshold` between the previous point (prev_angle, prev) and the
// current one (angle, current), interpolated linearly, whichever way angle and reading run.
// Equal readings (a zero slope) give the current angle.
double crossing_angle(double prev_angle, double prev, double angle, double current, double threshold);

class HeadCalibration {
public:
    HeadCalibration(HeadCalibrationFields fields, HeadRunControl& run_control, HeadCalibrationView& view,
                    ruchoma_glowa& glowa, HeadPositioner& positioner, LidSpectrometer& spectrometer,
                    device::Clock& clock);

    // One tick of the run (the tick's device gate comes first, in HeadRunControl).
    void step();

    // Where "srodek_plamy.txt" goes: the head result folder, else the data folder.
    std::function<std::filesystem::path()> spot_file_dir;
    // The date-time stored with the record.
    std::function<CalibrationTime()> now_for_record;

    CsvRows csv_kal_szybkosci;

    // ---- what a run found, for the panel and the tests ----
    double pan_travel() const { return pan_travel_; }
    double tilt_travel() const { return tilt_travel_; }
    double nowy_step_poziom() const { return nowy_step_poziom_; }
    double nowy_step_pion() const { return nowy_step_pion_; }
    const std::vector<double>& spot_c() const { return tablica_C_; }
    const std::vector<double>& spot_gamma() const { return tablica_y_; }
    const std::vector<double>& spot_readings() const { return tablica_I_; }
    std::filesystem::path spot_file() const { return spot_file_; }
    // The settle time in force when the current run began (restored by a stop during the
    // settle-time search).
    double step_t_at_start() const { return step_t_before_; }
    // Called by the run's stop: a stop while the search varies the settle time puts back the
    // one in force before.
    void stopped();

private:
    // ---- handshake ----
    enum class Reading { Pending, Valid, Restarted, Failed, Aborted };
    void start_measurement(double waiting_state);
    // Polls the answer of the current measurement; Valid puts Y in `y`. A time-out or failed
    // reading restarts it (Restarted, `timed_out` telling which), or stops the run after too
    // many (Aborted). Without `restart_failed` a failed reading is left to the caller (Failed).
    Reading await(double& y, bool& timed_out, bool restart_failed = true);
    // Whether the last Valid reading saw light: the point measurement's own verdict, which
    // leaves a reading without light (too weak for a colour, or no illuminance) without x.
    bool last_reading_lit() const;
    void abort(const std::string& why);
    double now() const;
    void pause(double seconds);

    // ---- helpers ----
    void say(const std::string& text_box, const std::string& status = {}, const std::string& colour = "white");
    void info(const std::string& text, int style) { view_.info(text, style); }
    bool move_pan(double angle, double scale);  // from start_poziom
    bool move_tilt(double angle, double scale); // from start_pion
    void take_start_position();
    void centre_on_maximum(HeadAxis axis, double scale, double pause_s);
    void append_hand_over_rows();
    void settle_rows(bool replace);
    int frame_pan() const;
    int frame_tilt() const;

    // ---- states ----
    void state_0();
    void stability(double state);
    void state_10();
    void state_10_001();
    void state_10_11();
    void state_10_111();
    void coarse_scan(bool negative);
    void coarse_reading(bool negative);
    void coarse_reading_end();
    void angle_message(int prefix, double angle, double y, bool coarse, bool negative_scan);
    void fine_scan_end(HeadAxis axis);
    void fine_scan(HeadAxis axis);
    void fine_reading(HeadAxis axis);
    void state_10_2222();
    void hand_over(bool after_speed_search);

    void edge_profile_step();
    void edge_profile_reading();
    void edge_profile_end();
    void plan_settle_runs();
    void timed_run_step();
    void timed_run_reading();
    void evaluate_test_run();
    void choose_settle();

    void pan_scan_step(double state);
    void pan_scan_reading(double state);
    void state_11_5();
    void state_11_511();
    void state_12();
    void state_13_211();
    void state_14();
    void state_14_411();
    void tilt_scan_step(double state);
    void tilt_scan_reading(double state);
    void state_17();
    void state_17_711();
    void state_18();
    void flip_scan_reading();
    void state_20();

    void state_21();
    void state_22();
    void state_22_111();
    void spot_step();
    void spot_reading();
    void end_plane();
    void state_24();
    void end_calibration();

    // A scan step in the states that move one axis by angle from a base: writes when the
    // target is admitted. Returns false when it is not (the scan is at the travel's end).
    bool scan_move(HeadAxis axis, int base, double angle, double scale);
    void tilt_scan_end(double state);

    HeadCalibrationFields f_;
    HeadRunControl& rc_;
    HeadCalibrationView& view_;
    ruchoma_glowa& glowa_;
    HeadPositioner& pos_;
    LidSpectrometer& spectrometer_;
    device::Clock& clock_;

    // handshake
    long measurement_id_ = 0;
    PointResult last_reading_;
    double t_start_lid_ = 0;
    int retries_ = 0;
    double t0_ = 0;

    // stability
    int N_usrednienia_ = 0;
    std::vector<int> tablica_czasow_;
    std::vector<std::vector<double>> tablica_pomiarow_;

    // centre
    double zakres_poziom_ = 0, zakres_pion_ = 0;
    double step_poziom_ = 0, step_pion_ = 0;
    double nowy_step_poziom_ = 0, nowy_step_pion_ = 0;
    int start_poziom_ = 0, start_pion_ = 0;
    int x_ = 0;
    double kat_y_ = 0, kat_C_ = 0;
    double prev_angle_ = 0;  // angle of the reading before the current one
    std::vector<double> tablica_y_, tablica_I_, tablica_C_;
    double I_max_ = 0, war_I_ = 0, war_Imax_ = 0, I_poprz_ = 0;
    int licznik_ = 0;

    // settle time
    double step_t_before_ = 1;
    bool searching_settle_ = false;
    std::vector<double> katy_y_;
    std::vector<std::string> katy_ycsv_;
    double t_start_ = 0, t_end_ = 0;
    std::vector<double> tablica_czasy_;
    std::vector<double> tablica_I_bazowa_;
    std::vector<std::vector<double>> runs_;  // readings of each run, baseline first
    std::size_t ind_kat_I10_ = 0;
    double srednia_bazowa_ = 0;
    std::vector<double> srednie_, roznice_;

    // scales
    double kat_y20_ = 0, obr_y_ = 0, kat_yp20_ = 0;
    long long Pan20_bit_ = 0, Pan360_bit_ = 0;
    double kat_ym_[3] = {0, 0, 0}, kat_yp_[3] = {0, 0, 0};
    double kat_ym1_[3] = {0, 0, 0}, kat_ym2_[3] = {0, 0, 0};
    int obrot_pion_ = 0, obrot_poziom_ = 0;
    std::vector<std::string> lista_pct_, lista_deg_, lista_I_;
    bool po_obrocie1_ = false;
    int zmiana_stanu_akcent_ = 0;
    int start_tilt1_m_ = 0, start_tilt2_m_ = 0;
    int tilt_start_bit_ = 0, tilt_360_bit_ = 0;
    int sr_t_[4] = {0, 0, 0, 0};  // bytes of the first refined centre

    // ranges, spot centre
    double pan_travel_ = 0, tilt_travel_ = 0;
    int wsk_parzystosci_ = 0;
    double plane_crossing_[5] = {0, 0, 0, 0, 0};
    double plane_reading_[5] = {0, 0, 0, 0, 0};
    bool plane_found_[5] = {false, false, false, false, false};
    std::vector<std::string> lista_sdeg_, lista_sp_, lista_st_;
    std::filesystem::path spot_file_;
};

}  // namespace q58::sequencer
