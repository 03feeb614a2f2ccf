#pragma once
// The goniometer LID run without widgets: START and STOP, the tick's guards and rewind, the
// preparation (range checks, custom zero, flicker analysis, C-direction check, plan), the sweeps
// in stop-and-measure and in Live mode, the assembly of each sweep into half-planes and the
// finish that writes the run's result files. The main window's 50 ms tick calls `tick_block` once per pass; each
// call makes at most one step of the state number it shares with the other sequences.
//
// Everything here runs on the GUI thread. The point measurements run on the spectrometer's
// worker; the run only polls for their results, which carry the id of the measurement they
// answer, so a late answer of an abandoned measurement is ignored. The spectrum files are written
// on a worker of their own (SpectrumFileWriter); the finish waits, tick by tick, until they are.
#include <chrono>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/clock.hpp"
#include "goniometer/goniometer_driver.hpp"
#include "sequencer/flux_analysis.hpp"
#include "sequencer/lid_outcome.hpp"
#include "sequencer/lid_rules.hpp"
#include "sequencer/point_port.hpp"
#include "sequencer/spectrum_file_writer.hpp"

namespace q58::sequencer {

// What the run needs of the goniometer window; the driver is the window's own.
class LidGoniometerWindow {
public:
    virtual ~LidGoniometerWindow() = default;
    virtual goniometer::new_goniometr& driver() = 0;
    virtual void move_to_custom_zero() = 0;
    virtual void read_goniometr_positions() = 0;  // one poll pass at once
    virtual int speed_1_move() = 0;
    virtual double speed_LID_custom() = 0;
    virtual double speed_LID_scen_12() = 0;
    virtual void set_custom_gamma(const std::string& text) = 0;  // the custom γ entry
    virtual void update() = 0;                                   // pending events, redraw
};

// What the panel shows and what the operator entered.
struct LidPanelInput {
    FixtureEntries fixture;
    int scenario = 1;
    std::string from_c_text = "360";
    bool flicker = false;
};

class LidView {
public:
    virtual ~LidView() = default;
    virtual void update_log_label(const std::string& text, const std::string& colour) = 0;
    // The information window of a refused START; it closes itself after 3 s.
    virtual void information(const std::string& line1, const std::string& line2) = 0;
    // The same window for what the operator must read and act on: it stays until closed.
    virtual void lasting_information(const std::string& line1, const std::string& line2) { information(line1, line2); }
    virtual void open_custom_zero_dialog() = 0;
    virtual void open_c_direction_dialog(double percent) = 0;
    virtual void set_live_mode_enabled(bool enabled) = 0;
    virtual void set_running(bool running) = 0;
    virtual void clear_results() = 0;
    virtual void add_result_row(const std::string& c, const std::string& gamma, const std::string& intensity,
                                bool odd) = 0;
    virtual LidPanelInput panel() = 0;
    // Opens the LID visualiser on a finished run's colour IES file; failures are its own.
    virtual void load_ies_file_path(const std::string& /*path*/) {}
};

// One sample of a sweep: [γ, Y, X, Z, I, x, y, CCT].
struct LidSampleRow {
    double gamma = 0, Y = 0, X = 0, Z = 0, I = 0, x = 0, y = 0, CCT = 0;
    bool saturated = false;  // the summary gives it no value
};
// The samples of one measured half-plane as the summary CSV lists them.
struct LidResultGroup {
    double c = 0;
    std::vector<LidSampleRow> rows;
};

struct LidSettings {
    bool czy_mesure_LID_online = true;
    double R_LID = 5.66;
    double step_C_LID = 180;
    double step_y_LID = 1;
    double from_C_LID = 360;
    double speed_1_LID = 0.25;
    double speed_1_LID_zatrzymanie = 5;
    double speed_2_LID = 50;
    double speed_3_LID = 75;
    double delta_C = 0.05;
    std::string sciezka_to_save_LID;
};

// The sequences' one state number and who holds it.
struct SharedRunState {
    double& zmiana_stanu;
    int& N_do_usredniana;
    // Asked before START arms the run: false when another sequence runs (it has said so).
    std::function<bool()> may_start;
};

class LidRun {
public:
    using clock_t = device::Clock;
    static constexpr auto kPositionWait = std::chrono::seconds(300);
    static constexpr int kMaxAttempts = 5;  // readings of one stop before it is given up
    // A step of γ after which γ is not read for this long stops the run: its position is not known.
    static constexpr auto kGammaReadWait = std::chrono::seconds(10);
    // Two γ readings this far apart that agree show the arm standing (replies hold hundredths;
    // the slowest γ speed moves more than that in this time).
    static constexpr auto kRestSpan = std::chrono::milliseconds(300);
    // γ read during a stop's reading this far from where the arm was seen arriving: the arm moved
    // while the light was read (an arrival is judged to 0.05° of the stop).
    static constexpr double kMovedInReading = 0.1;

    LidRun(SharedRunState shared, LidSettings& settings, LidView& view, LidSpectrometer& spectrometer,
           device::Clock& clock);

    // The window exists once the operator has opened it.
    void set_goniometer_window(LidGoniometerWindow* window) { window_ = window; }
    LidGoniometerWindow* goniometer_window() const { return window_; }
    // Wall-clock time of START (folder names); the local time by default.
    std::function<std::tm()> wall_clock;

    // START when no run is on, STOP when one is.
    void do_measure_bryla();
    bool running() const { return czy_pomiar_bryly_; }
    // How the last run ended (Running while one runs or before the first).
    const LidOutcome& outcome() const { return outcome_; }
    // A STOP given elsewhere (the goniometer window's): the status line says so, then the run
    // stops as by its own button. Nothing while no run is on.
    void stop_with(const std::string& why);
    // The LID block of the tick: guards, then one step. A goniometer that does not answer
    // counts as lost; one whose axis does not move when sent stops the run.
    void tick_block();

    // The two dialogs' answers; a dialog closed without an answer counts as Stop.
    void custom_zero_answer(bool cont);
    void c_direction_answer(bool cont);

    // After a sweep or half-plane: the next C, or the finish.
    void next_after_sweep(bool full_sweep);
    // The end of a sweep or half-plane, in the tick that saw it: a closing sample at the end
    // position, the half-planes split and re-gridded into the run's sets and result table, the
    // next state, and the sweep's spectrum files.
    void assemble_full_sweep(double y_end);
    void assemble_half_plane(double y_end);
    // The spectra are written as the readings come, on a worker of their own. At a sweep's end:
    // the ones that could not be written are reported and stay pending, and those pending from
    // before are handed over again.
    void write_sweep_spectra();
    // Returns once every spectrum handed over is written (or has failed).
    void wait_for_spectrum_files();
    // State 20: the flux, the three IES files, the summary CSV, the visualiser, the stop.
    void finish_lid_run();
    // The run's summary CSV "001.summary_LID.csv" as text.
    std::string summary_csv();

    double state() const { return shared_.zmiana_stanu; }
    void set_state(double s) { shared_.zmiana_stanu = s; }

    // ---- run fields ----
    std::vector<double> tablica_wynikow_C;
    std::vector<double> tablica_wynikow_y;
    std::vector<LidSampleRow> wiersz_wynikow_IxyCCT;
    std::vector<SpectrumRow> tablica_spektrum_do_zapisu;  // spectra that could not be written, for another try
    std::vector<double> tablica_weryfikacji_kierunku;
    std::vector<std::vector<double>> tablica_pomiarow_do_srednienia;
    std::vector<int> tablica_czasow_do_srednienia;
    LidResultFolder folder;
    std::vector<LidParameter> LID_parameter = default_lid_parameters();
    int ilosc_prob_spektrometr = 0;
    bool czy_otoworzono_okno = false;
    int scenariusz_LID = 1;
    double step_C_measur = 0;
    double y_step_pomiar = 1;
    int last_time = 1000;
    int mnoznik_wprawo_lewo = 1;
    int index_y = 1;
    int index_C = 0;
    double kat_C = 0, kat_y = 0;
    double kat_C_wer = 0;
    int ilosc_rob_pomiaru = 0;
    int N_usrednienia = 0;
    bool czy_set_custom = false;
    double last_y = 0;
    double y_st = 0;
    // The run's measured half-planes (intensity, X, Y, Z) and its result table.
    HalfPlaneLists do_analizy, do_analizy_X, do_analizy_Y, do_analizy_Z;
    std::vector<LidResultGroup> tablica_wynikow_IxyCCT;
    std::tm start_time{};

    // The number of spectra to average: the first count whose mean spectrum's Y lies within
    // 1.5 % of the mean of all, 10 when none does, at least 4 when the count is below 3.
    static int choose_averaging(const std::vector<std::vector<double>>& spectra,
                                const std::function<double(const std::vector<double>&)>& y_of);

private:
    using time_point = device::Clock::time_point;
    goniometer::new_goniometr& gonio() { return window_->driver(); }
    double gamma() { return gonio().status.position_1_custom.load(); }
    double c_custom() { return gonio().status.position_3_custom.load(); }
    void log(const std::string& text, const std::string& colour = "white") { view_.update_log_label(text, colour); }
    void sleep(std::chrono::milliseconds ms) { clock_.sleep_for(ms); }
    double since(time_point t) { return std::chrono::duration<double>(clock_.now() - t).count(); }
    // A γ position was read after `t`: a point is never taken at a reading older than its move.
    bool gamma_read_since(time_point t);
    // A step of γ by `d` degrees from `last_y`.
    void step_gamma(double d);
    // The step to the next stop of a stop-and-measure sweep: one γ step, or after a point taken
    // where the arm stood (off the grid) the way to the next planned angle beyond it.
    void step_to_next_stop(double dir, bool half_plane);
    // The first planned angle beyond `from` (by more than the arrival tolerance) in the
    // direction `dir`, at most the sweep's end.
    double next_planned_gamma(double from, double dir, bool half_plane) const;
    // Where the γ grid of the sweep under way starts: its first stop, or 0 once γ was re-homed
    // there.
    double gamma_grid_origin(double dir, bool half_plane) const;
    // The planned γ step (1 where none is set).
    double gamma_grid_step() const { return y_step_pomiar > 0 ? y_step_pomiar : 1; }
    // The arm did not stand still while a stop's light was read (γ read during the reading
    // against γ at the arrival): true, the point dropped and the arm to be settled and measured
    // where it stands; the run stopped after kMaxAttempts such readings in a row.
    bool moved_in_reading(double end);
    // A stop's reading that failed is taken again (the arrival checked anew in `arrival_state`)
    // until it is given up: false while it is taken again, true when the sweep goes on.
    bool retry_failed_reading(const PointResult& r, double arrival_state);
    // γ as read in answer to a query written after the last step of γ was written; nullopt until
    // then, and (the run stopped) once that has taken longer than kGammaReadWait since `since`.
    std::optional<double> gamma_after_step(time_point since);
    // γ once the arm is seen standing: two readings, the later one in answer to a query written
    // after the earlier one was read and at least kRestSpan later, agree to a hundredth; the
    // earlier one answers a query written after `since`. nullopt until then.
    std::optional<double> gamma_at_rest(time_point since);
    // The point of a stop the arm did not reach is taken where it stands, once γ read at rest
    // says where that is; false while that is not known (and the run stopped once it has taken
    // longer than kGammaReadWait).
    bool settle_where_it_stands(double target);
    // The text added to a point's message when it lies off the planned grid; empty otherwise.
    std::string off_grid_note(double gamma, double dir, bool half_plane);

    void start();
    void stop();
    void change_goniometr_speed_for_LID();
    bool get_entry_from_LID(const std::string& text);
    void rewind(bool live);
    void step();

    void step_preparation();
    void state_0();
    void state_3_511_reading(const PointResult& r);
    void state_3_54();
    void state_4();
    void flicker_choose();

    void step_sweeps();
    void step_live();
    bool wait_result(double timeout_s);
    // A Live-mode move began (or went on) where γ stands now; true (and the run stopped) once γ
    // has stood still since for as long as a stuck axis takes.
    void live_move_started();
    bool live_gamma_stuck();
    // A Live-mode sample that began at `start` and answered at `end` took the arm far beyond the
    // sweep's usual span and left a gap behind it: true (and γ on its way back to `start`) when
    // it did.
    bool live_gap(double start, double end);
    // A Live-mode sample whose measurement started at `start` went unheard by the goniometer for
    // a while: true (and γ on its way back to `start`, or the run stopped) when it did.
    bool live_unheard(double start);
    // The γ of a Live-mode sample whose measurement started at `start` and answered at `end`.
    double live_sample_gamma(double start, double end);
    PointResult closing_sample(double y_end);
    void append_half_plane(double c, const std::vector<double>& angles, const std::vector<LidSampleRow>& rows);
    bool sweep_is_empty(const char* what);
    void start_point();
    std::optional<PointResult> take_point();
    // A wait for a position: false (and the run stopped) once it has taken too long.
    bool position_wait(const char* what);
    void record_sample(double gamma, const std::string& c_label, const PointResult& r, bool row, bool spectrum,
                       const std::string& text, const std::string& colour = "white");
    // The first point of a half-plane (state 10), at the given γ speed; `read_positions` polls
    // the goniometer once more after it.
    void half_plane_first_point(double speed_1, bool read_positions);
    std::string full_sweep_label(double gamma) const;
    bool zero_crossing(double y) const;
    bool give_up_point(const char* why);
    void query_c();

    SharedRunState shared_;
    LidSettings& settings_;
    LidView& view_;
    LidSpectrometer& spec_;
    device::Clock& clock_;
    LidGoniometerWindow* window_ = nullptr;
    bool czy_pomiar_bryly_ = false;
    LidOutcome outcome_;

    long measurement_id_ = 0;
    time_point t_start_lid_{}, t_start_position_{}, t_start_measure_{}, t_wait_start_{};
    time_point t_wait_position_{};
    time_point t_gamma_step_queued_{};  // when the last step of γ was queued
    double live_gamma_ = 0;             // γ of a Live-mode move when it last changed...
    time_point t_live_gamma_moved_{};   // ...and when that was
    std::vector<double> live_spans_;    // how far γ went during the last Live-mode samples taken
    int live_gaps_ = 0;                 // times γ went back for a gap at this place
    int live_unheard_ = 0;              // Live samples left out in a row: γ went unread in them
    double waiting_state_ = -1;         // the state whose position wait t_wait_position_ times
    int attempts_ = 0;                  // readings or restarts at the current stop
    // The stop the arm did not reach: since when it is watched for standing, the reading it is
    // compared with, and the stop it was sent to.
    std::optional<time_point> settle_since_;
    std::optional<goniometer::Reported::Reading> rest_probe_;
    std::optional<double> missed_target_;
    double gamma_leg_ = 0;      // the length of the last step of γ sent...
    double gamma_target_ = 0;   // ...and where it was sent to
    bool replan_ = false;       // the next stop is the next planned angle (a point off the grid)
    bool resettle_ = false;     // the arm moved during the last reading: settle it again
    int moves_in_reading_ = 0;  // readings in a row during which the arm moved
    bool answer_lost_ = false;  // the goniometer's answers are missing (the arm was stopped)
    int flicker_time_ = 0;
    std::unique_ptr<SpectrumFileWriter> spectrum_writer_;  // made with the first spectrum
    std::size_t spectra_of_run_ = 0;                       // spectra handed to the writer since START
    bool results_written_ = false;       // the run's finish wrote (or tried) its IES files and summary
    std::vector<std::string> left_out_;  // the stops given up without a reading, for the finish to name
    void queue_spectrum(SpectrumRow row);
    // Moves what the writer could not write into the pending spectra, with a message.
    void collect_spectrum_failures();
};

}  // namespace q58::sequencer
