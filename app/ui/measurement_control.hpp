#pragma once
// Single, averaged and live measurement of the main window: the start handlers with their
// worker threads and 30 ms pollers, STOP, the Live box and its N_avg entry, the N combo, the
// integration-time field, and the three redraw blocks the tick runs.
//
// One measurement worker at a time: both measurement buttons stay disabled while a worker
// runs, including one that outlives its poller after STOP or a time-out. The worker only calls
// the driver; everything it changes on screen is done by the poller on the GUI thread.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/measurement.hpp"

namespace q58::app::ui {

class App;

class MeasurementControl : public QObject {
    Q_OBJECT
public:
    explicit MeasurementControl(App& app);
    // Ends a running worker: STOP is raised and the worker is waited for.
    ~MeasurementControl() override;

    void start_single_measurement();
    void start_multiple_measurement();
    void do_stop_measure();
    void measure_live_spectrometr_thread();
    void change_n_live_spectr();
    void change_N_multi();
    void update_tme();

    // The tick's redraw blocks.
    void measurement_redraw();
    void loaded_redraw();
    void live_redraw();
    // Live view ended: the last live spectrum drawn on one channel, still on the screen, becomes
    // the current measurement (what "Save" writes), with its settings and time.
    void keep_last_live();
    // A spectrum of one channel becomes the current measurement: its description rows carry the
    // driver's settings, the time now, the number of spectra it averages and its colour verdict
    // (no light, saturated, a doubt). Draws nothing.
    void make_current(std::vector<double> grid, std::vector<double> values, colorimetry::ColourVerdict verdict,
                      int spectra_averaged = 1);

    bool worker_running() const { return worker_done_ && !worker_done_->load(); }

private:
    // Why the worker stored nothing, when the driver said (written before the outcome).
    struct Failure {
        std::string reason;
    };
    struct Run {
        bool averaged = false;
        std::chrono::steady_clock::time_point start;
        std::chrono::steady_clock::duration limit{};
        std::shared_ptr<std::atomic<bool>> stop_event;
        std::shared_ptr<std::atomic<WorkerOutcome>> outcome;
        std::shared_ptr<Failure> failure;
        std::uint64_t unready_frames = 0;  // the driver's count when the run began
        std::uint64_t frames_read = 0;     // the driver's count at the last poll
        std::optional<std::chrono::steady_clock::time_point> last_frame;  // the last poll that saw a new one
    };
    std::string failure_text(const Failure& f) const;
    bool may_start();
    void start_worker(bool averaged);
    void poll();
    void finish(PollDecision d);
    // Draws the stored spectrum and makes it the current measurement; returns the last word on it
    // (`unready`: frames of the run read though never reported ready).
    ResultVerdict take_result(bool averaged, std::uint64_t unready);
    void set_buttons_enabled(bool enabled);
    void wait_for_worker(std::chrono::milliseconds limit);

    App& app_;
    Run run_;
    struct Shown {
        int channel = 0;  // 0: nothing kept
        std::vector<double> grid, values;
        colorimetry::ColourVerdict verdict;
        int spectra_averaged = 1;
    } last_live_;
    std::string live_warning_;  // the kind (colour) of the live view's last word on its spectra; empty while good
    bool polling_ = false;
    // Set by the worker when it ends; null before the first one.
    std::shared_ptr<std::atomic<bool>> worker_done_;
    std::jthread thread;
};

}  // namespace q58::app::ui
