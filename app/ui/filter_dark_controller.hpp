#pragma once
// The Measure mode's filter-transmission and dark-current handlers: the buttons, the tick's two
// blocks, the filter curves on the spectrum chart and the CSV export. The sequences themselves
// are the widget-free FilterRun and DarkSweep. Every device exchange of theirs (shots, raw
// frames, time changes, the automatic exposure, the EEPROM writes at the end of the sweep) runs on
// the controller's one worker, in order; the tick only moves a sequence on once its step's device
// part has ended, so the window stays responsive at the longest integration times.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "foundations/platform/job_worker.hpp"

#include "app/filter_dark.hpp"

namespace q58::foundations::ui {
class progress_window;
}

namespace q58::app::ui {

class App;

class FilterDarkController : public QObject {
    Q_OBJECT
public:
    explicit FilterDarkController(App& app);
    ~FilterDarkController() override;

    void measure_filter_base();
    void measure_filter_filter();
    void calculate_filter_curve();
    void rysuj_channel_filter_mesurement();
    void save_export_scv_filter();
    void save_filter_csv_to(const QString& path);
    void measure_dark();

    // The tick's blocks.
    void filter_block();
    void dark_block();

    bool eeprom_write_running() const { return eeprom_running_; }
    // A device step of a sequence, or the writes at the end of the sweep, is on the worker.
    bool device_work_running() const { return device_jobs_ > 0; }
    std::function<QString(const QString& caption, const QString& filter, const QString& suffix)> ask_save_file;

private:
    void end_filter_run(bool base, bool message);
    // How a sweep ends: the link was lost (nothing sent to the device), a frame failed (both
    // times back to 1000 µs, nothing written), or it ended or was ended (the times back and the
    // driver's dark coefficients written to the EEPROM).
    // How a dark sweep ended: the link went, it failed, it was cancelled by a second press (the
    // coefficients unchanged, still written to the device), or it found new coefficients.
    enum class DarkEnd { link_lost, failed, cancelled, written };
    void end_dark(DarkEnd how);
    // Runs `device` on the worker, then `done` on the GUI thread.
    void run_on_worker(std::function<void()> device, std::function<void()> done);
    void draw_both_latest();
    void filter_info(const QString& line);
    void dark_info(const QString& line);
    void set_dark_buttons(bool running);
    std::vector<double> current_grid() const;
    bool channel_1() const;

    App& app_;
    std::unique_ptr<FilterRun> filter_;
    std::unique_ptr<DarkSweep> dark_;
    QPointer<foundations::ui::progress_window> filter_progress_;
    bool eeprom_running_ = false;
    std::string dark_save_error_;  // the calibration record of the sweep's end was not saved
    std::string dark_fitted_;      // the coefficients the sweep found, for its last word
    int device_jobs_ = 0;
    foundations::JobWorker worker_;  // last: stopped first
};

}  // namespace q58::app::ui
