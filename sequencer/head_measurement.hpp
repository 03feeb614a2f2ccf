#pragma once
// The LID measurement of a DMX moving head without widgets. The head is turned, relative to the
// position it stands at when the run starts, so that the fixed spectrometer head sees one
// direction (C, γ) of its beam after the other; each C plane is measured from γ 0 outwards and
// completed with zeros once its light falls below 0.1 % of its largest reading. At the end the
// run computes the luminous flux, writes its IES files and CSV file into its result folder and
// has the IES file with the colour block opened in the LID visualiser.
//
// The main window's 50 ms tick calls `step` once per pass while the run is on and both devices
// answer (HeadRunControl's gate); each call makes one step of the state number the run shares
// with the other sequences. The point measurements run on the spectrometer's worker and carry
// the id of the measurement they answer, so an answer to an abandoned measurement is ignored.
//
// GUI thread only.
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/clock.hpp"
#include "sequencer/dmx_channel_map.hpp"
#include "sequencer/dmx_frame.hpp"
#include "sequencer/head_measurement_plan.hpp"
#include "sequencer/head_positioning.hpp"
#include "sequencer/point_port.hpp"

namespace q58::sequencer {

// What the panel shows and holds when the run needs it (state 0 and the plan).
struct HeadMeasurementSettings {
    // Travel sources: "From Custom" sets the flag; the box text tells calibration from GDTF.
    bool czy_custom_PAN = false, czy_custom_TILT = false;
    double custom_PAN = 540, custom_TILT = 228;
    double calibrated_PAN = 540, calibrated_TILT = 228;
    std::string pan_source = "From GDTF", tilt_source = "From GDTF";
    bool czy_custom_step_t_dmx = true;
    double step_t_custom = 0.01, step_t_cal = 0.01, step_t = 1;
    std::string step_t_source = "From Custom";
    bool czy_custom_average_dmx = true;
    int N_do_usredniana_custom = 1;
    bool czy_stability_dmx = false;
    std::string measurement_mode_text = "Custom";
    std::string step_c_text = "90", step_y_text = "1";
    bool czy_measure_out_spot = false;
    std::string result_folder;  // sciezka_do_dokumentow_dmx
    double R_dmx = 2.5;
    std::string tryb_pomiaru = "custom", tryb_kalibracji = "center";
    bool kalibracja_szybkosci = true;
    // Settle-time rows and calibration rows of the last head calibration since the start.
    CsvRows csv_kal_szybkosci, csv_kalibracja;
};

// The panel, its overlay and the main window as the run uses them.
class HeadMeasurementView {
public:
    virtual ~HeadMeasurementView() = default;
    virtual HeadMeasurementSettings settings() = 0;
    virtual void text_box(const std::string& line) = 0;                // one line of the panel's box
    virtual void add_info_dmx(const std::string& text, int style) = 0;  // the overlay's info box
    virtual void update_log_label(const std::string& text, const std::string& colour) = 0;
    virtual void flux_labels(const std::string& total, const std::string& field, const std::string& beam) = 0;
    virtual void clear_plots() = 0;
    // Two new curves for a plane (polar and cartesian); `label` empty: no legend entry.
    virtual void begin_plane_curves(const std::string& colour, const std::string& label) = 0;
    // The current plane's curves take these points (γ in degrees, intensity in cd) and redraw.
    virtual void update_plane_curves(const std::vector<double>& gamma, const std::vector<double>& intensity) = 0;
    // The controls the start locked, enabled again; the channel boxes refreshed from the frame.
    virtual void unlock_controls() = 0;
    // The LID visualiser opened on an IES file.
    virtual void load_ies_file_path(const std::string& path) = 0;
    // One automatic exposure of channel 2 with a longest time in µs (sets the next plane's time).
    virtual void auto_exposure(int time_max_us) = 0;
};

// The fields the run shares with the tick and the run control.
struct HeadMeasurementShared {
    double& zmiana_stanu;
    bool& pomiar_dmx;
    int& N_do_usredniana;
    std::function<void()> do_stop_dmx;
};

// The head's devices: its frame and channel map (with the GDTF name and travels), and the
// positioning that turns it.
struct HeadMeasurementHead {
    DmxFrame& frame;
    DmxChannelMap& map;
    HeadPositioner& positioner;
};

// One point of a plane. A point the head could not be turned to is kept as missing: it holds
// its C and γ but no reading, and is left out of the IES sets (the writers fill it from its
// neighbours), so the plane's other points keep their angles.
struct HeadPoint {
    double c = 0;  // as the .txt file records it: the plane's C for γ 0, C rounded after
    HeldAngle gamma;
    double A = 0;                   // TILT angle of the move
    double Y = 0, X = 0, Z = 0, CCT = 0;  // unrounded; zeros after the cut-off
    bool missing = false;
    bool zero_filled = false;
    // The reading's verdict: no colour (its X, Y and Z are no colour's, the colour files hold 0),
    // saturated (none of its values holds).
    bool colour = true;
    bool saturated = false;
};

struct HeadPlane {
    HeldAngle c;
    std::vector<HeadPoint> points;
};

class HeadMeasurement {
public:
    using clock_t = device::Clock;
    static constexpr double kTimeoutS = 10;  // t_prog_dmx
    static constexpr auto kPlanePause = std::chrono::seconds(2);
    // Every plane begins on the beam's axis (γ 0), whose light stays what the first plane read
    // there. A reading there without light, or below this share of the first plane's, holds the
    // run (the lamp is out, or nothing reaches the detector) until the light is back.
    static constexpr double kAxisLightShare = 0.5;

    HeadMeasurement(HeadMeasurementShared shared, HeadMeasurementHead head, HeadMeasurementView& view,
                    LidSpectrometer& spectrometer, device::Clock& clock);

    // Wall-clock time of the start (folder and file names); the local time by default.
    std::function<std::tm()> wall_clock;

    // One step of the run (the tick's moving-head measurement block).
    void step();

    double state() const { return shared_.zmiana_stanu; }

    // ---- run fields, readable for the panel and tests ----
    double zakres_poziom = 0, zakres_pion = 0;
    double nowy_step_poziom = 0, nowy_step_pion = 0;
    double step_t_pom = 0;
    HeadResultFolder folder;
    std::vector<HeldAngle> katy_y;
    double krok_C = 45, krok_y = 0.1;
    HeldAngle kat_C{0, true};
    double I_max = 0;
    std::vector<HeadPlane> planes;  // finished planes in measuring order
    CsvRows csv_pomiar, csv_pomiar_barwy;
    // Results of the end of the run.
    double flux_total = 0, flux_beam = 0, flux_field = 0;
    std::vector<std::string> written_files;  // names within the run's folder, in order
    std::vector<std::string> failures;       // files that could not be written

private:
    using time_point = device::Clock::time_point;
    struct Spectrum {
        HeldAngle c, gamma;
        CurrentSpectrum data;
    };

    void log(const std::string& text, const std::string& colour = "white") { view_.update_log_label(text, colour); }
    double since(time_point t) { return std::chrono::duration<double>(clock_.now() - t).count(); }
    void set_state(double s) { shared_.zmiana_stanu = s; }

    // The point-measurement handshake: a valid reading, or nothing yet (restarts as needed).
    void start_point();
    std::optional<PointResult> poll_point();

    void state_0();
    void state_0_1(const PointResult& r);
    void stability_start();
    void stability_auto();
    void stability_fixed();
    void stability_exposure();
    void stability_choose();
    void state_1_5();
    void state_2();
    void state_2_1(const PointResult& r);
    void state_2_05();
    void state_3();
    void state_3_1(const PointResult& r);
    // A point's reading: into the plane, its curve, its spectrum and its line of text.
    void keep_point(const PointResult& r);
    // A dark point (the cut-off) is believed once the beam's axis still has its light and the
    // point reads dark a second time: 3.5 to the axis, 3.6 its reading, 3.7 back to the point,
    // 3.8 its second reading.
    void state_3_5();
    void state_3_6(const PointResult& r);
    void state_3_7();
    void state_3_8(const PointResult& r);
    // A reading of the beam's axis without light, or below kAxisLightShare of `reference` (> 0).
    static bool axis_dark(const PointResult& r, double reference);
    void state_4();
    void state_5();
    void finish();

    void write_waiting_spectra();
    void add_curve_point(double gamma, double Y);
    void cut_off();
    std::string txt_path() const;
    std::string run_file(const std::string& suffix) const;
    void report_failure(const std::string& what, const std::string& why);

    HeadMeasurementShared shared_;
    HeadMeasurementHead head_;
    HeadMeasurementView& view_;
    LidSpectrometer& spectrometer_;
    device::Clock& clock_;
    HeadMeasurementSettings settings_;

    long measurement_id_ = 0;
    time_point t_start_lid_{}, t0_{};
    double dl_sleep_ = 1;
    bool po_obrocie_ = false;
    double axis_Y_ = -1;       // the first plane's reading on the beam's axis; -1 before it
    double plane_axis_Y_ = 0;  // the current plane's
    std::size_t x_ = 1;
    HeadPlane plane_;
    std::vector<double> curve_gamma_, curve_I_;
    std::string col_line_ = "yellow";
    std::vector<Spectrum> tablica_spektrum_do_zapisu_;
    std::vector<HeldAngle> measured_c_;

    // Stability check.
    std::vector<std::vector<double>> tablica_pomiarow_do_srednienia_;
    std::vector<int> tablica_czasow_do_srednienia_;
    int N_usrednienia_ = 0;
    int stability_time_ = 0;
};

}  // namespace q58::sequencer
