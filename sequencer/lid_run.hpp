#pragma once
// The goniometer LID run without widgets: START and STOP, the tick's guards and rewind, the
// preparation (range checks, custom zero, flicker analysis, C-direction check, plan), the sweeps
// in stop-and-measure and in Live mode, the assembly of each sweep into half-planes and the
// finish that writes the run's result files. The main window's 50 ms tick calls `tick_block`
// once per pass; each call makes at most one step of the state number it shares with the other
// sequences (LidState: one enumerator and one handler per state).
//
// The plan is a record (LidRunPlan): state 4 makes it once, every point the run takes is entered
// against it, and the run ends with one outcome (LidOutcome): complete (every planned angle
// measured, the result files written), stopped, or failed with its fault and the planned angles
// it has no reading of. Only a complete run writes its IES files and summary under their usual
// names; any other keeps its spectra and writes what it measured under names beginning
// "INCOMPLETE_".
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
#include "sequencer/lid_plan.hpp"
#include "sequencer/lid_rules.hpp"
#include "sequencer/lid_states.hpp"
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
    static constexpr int kMaxAttempts = 5;  // readings (or arrivals) of one stop before it is given up
    // A step of γ after which γ is not read for this long stops the run: its position is not known.
    static constexpr auto kGammaReadWait = std::chrono::seconds(10);
    // Two γ readings this far apart that agree show the arm standing (replies hold hundredths;
    // the slowest γ speed moves more than that in this time).
    static constexpr auto kRestSpan = std::chrono::milliseconds(300);
    // γ read during a stop's reading this far from where the arm was seen arriving: the arm moved
    // while the light was read (an arrival is judged to 0.05° of the stop).
    static constexpr double kMovedInReading = 0.1;
    // Live: the largest γ gap between kept samples is this many times the sweep's usual span
    // (and at most the γ step)...
    static constexpr double kLiveGapFactor = 1.5;
    // ...and never less than this (°): a tick more or less in a reading is no gap.
    static constexpr double kLiveLeastGap = 0.1;
    // Live: the sweep moves γ at most this many times its set speed over a reading (the rest of a
    // move over a reading, past a gap, came from elsewhere: a push).
    static constexpr double kLiveDrivenShare = 1.5;

    LidRun(SharedRunState shared, LidSettings& settings, LidView& view, LidSpectrometer& spectrometer,
           device::Clock& clock);

    // The window exists once the operator has opened it.
    void set_goniometer_window(LidGoniometerWindow* window) { window_ = window; }
    LidGoniometerWindow* goniometer_window() const { return window_; }
    // Wall-clock time of START (folder names); the local time by default.
    std::function<std::tm()> wall_clock;

    // START when no run is on, STOP when one is (the operator's: the run ends stopped).
    void do_measure_bryla();
    bool running() const { return czy_pomiar_bryly_; }
    // How the last run ended (Running while one runs or before the first).
    const LidOutcome& outcome() const { return outcome_; }
    // The plan of the run under way or of the last one, with every point entered against it.
    const LidRunPlan& plan() const { return plan_; }
    // A STOP given elsewhere (the goniometer window's): the status line says so, then the run
    // stops as by its own button. Nothing while no run is on.
    void stop_with(const std::string& why);
    // The LID block of the tick: guards, then one step. A goniometer that does not answer (all
    // of it, or one axis's positions) counts as lost; one whose axis does not move when sent
    // stops the run.
    void tick_block();

    // The two dialogs' answers; a dialog closed without an answer counts as Stop.
    void custom_zero_answer(bool cont);
    void c_direction_answer(bool cont);

    // After a sweep or half-plane: the next C, or the finish.
    void next_after_sweep(bool full_sweep);
    // The end of a sweep or half-plane, once its closing point is taken: the half-planes split by
    // the sign of γ and re-gridded into the run's sets and result table, the next state, and the
    // sweep's spectrum files.
    void assemble_full_sweep();
    void assemble_half_plane();
    // The spectra are written as the readings come, on a worker of their own. At a sweep's end:
    // the ones that could not be written are reported and stay pending, and those pending from
    // before are handed over again.
    void write_sweep_spectra();
    // Returns once every spectrum handed over is written (or has failed).
    void wait_for_spectrum_files();
    // State 20: the flux, the three IES files, the summary CSV, the visualiser, the end.
    void finish_lid_run();
    // The run's summary CSV "001.summary_LID.csv" as text; an incomplete run's lists the planned
    // angles it lacks, with its sweep under way.
    std::string summary_csv(const LidOutcome* incomplete = nullptr);
    // Where the summary of a run that did not complete is written.
    std::string incomplete_summary_path() const;

    double state() const { return shared_.zmiana_stanu; }
    void set_state(double s) { shared_.zmiana_stanu = s; }
    LidState lid_state() const { return lid_state_of(state(), settings_.czy_mesure_LID_online); }
    void set_state(LidState s) { shared_.zmiana_stanu = lid_state_code(s); }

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

    // ---- the ending (lid_run.cpp) ----
    // The run ends with this outcome: its last words in the outcome's colour (`say`: on the
    // status line; the operator's own STOP leaves it as it is), the files of a run that did not
    // complete, the goniometer stopped.
    void end_run(LidEnding ending, LidFault fault, const std::string& reason, bool say = true);
    void operator_stop() { end_run(LidEnding::Stopped, LidFault::None, "Measurement stopped by the operator.", false); }
    void fail(LidFault fault, const std::string& reason) { end_run(LidEnding::Failed, fault, reason); }
    void stop();  // the goniometer and the panel, as a STOP leaves them
    static std::string colour_of(const LidOutcome& o);

    void start();
    void change_goniometr_speed_for_LID();
    bool get_entry_from_LID(const std::string& text);
    void rewind(bool live);
    void step();
    // A wait for a position: false (and the run stopped) once it has taken too long.
    bool position_wait(const char* what);

    // ---- preparation (lid_preparation.cpp): states 0 to 4, one handler each ----
    void state_begin();
    void state_custom_zero_ask();
    void state_custom_zero_set();
    void state_axis_at_zero(int axis);
    void state_flicker_begin();
    void state_flicker_auto();
    void state_flicker_time();
    void state_flicker_spectra();
    void flicker_choose();
    void state_check_begin();
    void state_check_at_zero();
    void state_check_measure();
    void state_check_reading();
    void state_3_511_reading(const PointResult& r);
    void state_check_turned();
    void state_check_back();
    void state_3_54();
    void state_4();

    // ---- points (lid_points.cpp) ----
    // A γ position was read after `t`: a point is never taken at a reading older than its move.
    bool gamma_read_since(time_point t);
    // The γ a point was read at: where the position trail has the arm at the middle of the
    // exposures that made its spectrum, else the mean of γ read as its reading began and as its
    // result came. One rule for every point of both modes.
    // `from_trail`: told whether the trail gave it.
    double point_gamma(double start, double end, bool* from_trail = nullptr);
    // The one function that takes a point: enters it against the plan with where and when it was
    // read and its verdict; a kept one with a reading becomes a sample of the sweep (its results
    // row, its spectrum, its message). Returns the entry.
    std::size_t enter_point(const PointResult& r, double gamma, std::optional<double> planned, LidVerdict verdict,
                            const std::string& c_label, const std::string& text, const std::string& colour = "white");
    void record_sample(double gamma, const std::string& c_label, const PointResult& r, const std::string& text,
                       const std::string& colour);
    // The point at a stop of the sweep with the arm at rest there (a sweep's first stop, its
    // closing point): the arm sent to the stop when it stands elsewhere, then one blocking
    // reading. True once the point is taken (or the stop given up); false while it waits.
    bool rest_point(double stop, bool planned, int last_time_us,
                    const std::function<std::string(double gamma, const PointResult&)>& text);
    // A step of γ by `d` degrees from `last_y`.
    void step_gamma(double d);
    // γ as read in answer to a query written after the last step of γ was written; nullopt until
    // then, and (the run stopped) once that has taken longer than kGammaReadWait since `since`.
    std::optional<double> gamma_after_step(time_point since);
    // γ once the arm is seen standing: two readings, the later one in answer to a query written
    // after the earlier one was read and at least kRestSpan later, agree to a hundredth; the
    // earlier one answers a query written after `since`. nullopt until then.
    std::optional<double> gamma_at_rest(time_point since);
    // γ at rest, watched from the first call after a reset of the watch (settle_since_); nullopt
    // while not known, and (the run stopped) once that has taken longer than kGammaReadWait.
    std::optional<double> settled_gamma(const std::string& what);
    // A failed attempt at the current stop: false while it is tried again, true once it is
    // given up (missing in the plan, with why).
    bool give_up_stop(const std::string& why);
    // A stop done (measured or given up): the sweep goes on at its next one.
    void next_stop();
    // The planned stop being worked on, and the sweep under way.
    double target() const;
    const LidSweep& sweep() const;
    bool last_stop() const;
    std::string full_sweep_label(double gamma) const;
    std::string half_plane_label();

    // ---- stop-and-measure (lid_sweeps.cpp) ----
    void step_sweeps();
    // The states both modes step alike (closing points, C moves and returns, γ recovery, finish).
    void step_shared();
    void state_finish();
    void state_approach();
    void state_approach_wait();
    void state_sweep_begin_stop_and_measure();
    void state_first_stop();
    void state_full_step();
    void state_rehome_begin();
    void state_rehome();
    void state_rehome_wait();
    void state_arrival(bool full);
    void state_reading(bool full);
    void state_half_first();
    void state_half_step();
    void state_closing(bool full);
    void state_next_c(bool full);
    void state_c_wait(bool full);
    void state_c_return(bool full);
    void state_c_return_wait(bool full);
    void state_c_return_turn(bool full);
    void state_recover_begin(bool full);
    void state_recover(bool full);
    void state_recover_wait(bool full);
    // The step from where the last point was taken to the stop being worked on.
    void step_to_target(LidState arrival);
    // The reading of a stop that was reached (or where the arm stands after missing it).
    void start_stop_reading(bool full);
    void query_c();

    // ---- Live (lid_live.cpp) ----
    void step_live();
    void state_live_sweep_begin();
    void state_live_resume();
    void state_live_sample(LidState result);
    void state_live_result(bool full);
    void state_live_half_move();
    // Waits for the running measurement; false while there is no answer (and, after the wait,
    // γ on its way back or the run stopped).
    bool wait_result(double timeout_s);
    // A Live-mode move began (or went on) where γ stands now; true (and the run stopped) once γ,
    // read all along, has stood still since for as long as a stuck axis takes.
    void live_move_started();
    bool live_gamma_stuck();
    // A Live-mode sample whose measurement started at `start` went unheard by the goniometer for
    // a while: true (and γ on its way back, or the run stopped) when it did.
    bool live_unheard(double start);
    // The largest γ gap allowed between kept samples of the sweep under way.
    double live_bound() const;
    // γ goes back to where the sweep's coverage ends; the run ends once it has gone back there
    // kMaxAttempts times and the gap stays.
    void live_go_back(double to, const std::string& why);
    void live_sweep_started(double gamma);

    // ---- the end of a sweep and of the run (lid_finish.cpp) ----
    void append_half_plane(double c, const std::vector<double>& angles, const std::vector<LidSampleRow>& rows);
    bool sweep_is_empty(const char* what);
    // The samples of a full sweep as its two half-planes' groups (C, then C + 180), split by the
    // sign of γ; the sample nearest 0 stands in both.
    std::vector<LidResultGroup> full_sweep_groups() const;
    LidResultGroup half_plane_group() const;
    // The files of a run that did not complete: its summary, named as such.
    void write_incomplete_files();
    void queue_spectrum(SpectrumRow row);
    // Moves what the writer could not write into the pending spectra, with a message.
    void collect_spectrum_failures();

    void start_point();
    std::optional<PointResult> take_point();
    // The result of the running measurement, once γ has been read after it came (a γ read before
    // says nothing of where the arm stood through the reading); nullopt until then, and
    // `waiting` tells whether there is no result yet.
    std::optional<PointResult> take_point_with_gamma(bool& waiting);

    SharedRunState shared_;
    LidSettings& settings_;
    LidView& view_;
    LidSpectrometer& spectrometer_;
    device::Clock& clock_;
    LidGoniometerWindow* window_ = nullptr;
    bool czy_pomiar_bryly_ = false;
    LidOutcome outcome_;
    LidRunPlan plan_;
    bool planned_ = false;          // state 4 made the plan of this run
    bool sweep_assembled_ = false;  // the sweep lists hold a sweep already in the result table

    long measurement_id_ = 0;
    time_point t_start_lid_{}, t_start_position_{}, t_start_measure_{}, t_wait_start_{};
    time_point t_wait_position_{};
    time_point t_gamma_step_queued_{};  // when the last step of γ was queued
    double waiting_state_ = -1;         // the state whose position wait t_wait_position_ times
    // The stop being worked on: its index in the sweep, the failed attempts at it (readings,
    // arrivals), and the stops given up in a row.
    std::size_t stop_index_ = 0;
    int attempts_ = 0;
    int arrival_misses_ = 0;
    int given_up_in_row_ = 0;
    std::vector<std::string> given_up_;  // the stops given up in a row, for the message that ends the run
    bool from_plan_ = true;              // last_y is the planned stop the last point measured
    // The rest watch of a point at rest or of an arm that missed its stop.
    std::optional<time_point> settle_since_;
    std::optional<goniometer::Reported::Reading> rest_probe_;
    int rest_moves_ = 0;          // moves sent to bring the arm to a rest point's stop
    double gamma_target_ = 0;     // where the last step of γ was sent
    bool resettle_ = false;       // the arm moved during the last reading: settle it, then go back
    bool off_grid_ = false;       // the reading under way is taken where the arm stands, short of its stop
    int moves_in_reading_ = 0;    // readings in a row during which the arm moved
    bool answer_lost_ = false;    // the goniometer's answers are missing (the arm was stopped)
    bool approach_sent_ = false;  // the way to the start of the first sweep was sent
    int flicker_time_ = 0;
    // Live: γ of the move when it last changed and when that was; the sweep's coverage: the γ of
    // its last kept sample, the spans of its recent readings, the returns to one place.
    double live_gamma_ = 0;
    time_point t_live_gamma_moved_{};
    double frontier_ = 0;
    std::vector<double> live_spans_;
    bool live_from_rest_ = false;  // the next sample starts with the arm at rest
    int live_failed_in_row_ = 0;   // Live readings in a row that gave no reading
    int live_returns_ = 0;
    double live_return_to_ = 0;
    int live_unheard_ = 0;                                 // Live samples left out in a row: γ went unread in them
    std::optional<PointResult> held_result_;               // a result waiting for γ read after it came...
    time_point t_result_{};                                // ...and when it came
    std::unique_ptr<SpectrumFileWriter> spectrum_writer_;  // made with the first spectrum
    std::size_t spectra_of_run_ = 0;                       // spectra handed to the writer since START
};

}  // namespace q58::sequencer
