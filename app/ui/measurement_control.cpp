/*
 * Runs single and averaged measurements on a background thread while the GUI thread polls for the
 * result. start_worker stops live view and fills run_ with the start time, a time limit, shared
 * stop, outcome and failure objects, and the driver's frame counters. It then starts a thread that
 * measures and publishes an outcome. poll re-arms itself by timer until poll_measurement decides,
 * and finish reports the end and gives back the buttons. take_result and make_current turn the
 * driver's spectra into the state that saving, export and the report use. Live view draws each new
 * frame in live_redraw and remembers it for keep_last_live.
 */
#include "app/ui/measurement_control.hpp"

#include <spdlog/spdlog.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalBlocker>
#include <cmath>
#include <utility>

#include "app/chart_navigation.hpp"
#include "app/spectrum_values.hpp"
#include "app/ui/app.hpp"
#include "app/ui/chart_area.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/options_bar.hpp"
#include "app/ui/spectrum_drawing.hpp"
#include "app/ui/top_bar.hpp"
#include "device/spectrometer_driver.hpp"

namespace q58::app::ui {

using Clock = std::chrono::steady_clock;
using device::Channel;

namespace {

// Packs the driver's channel name, both integration times and its three processing flags for the
// information rows.
MeasurementSettings settings_of(const device::spectrometr_new& d) {
    return {device::channel_name(d.kanal()),
            d.time_1(),
            d.time_2(),
            d.czy_delete_dark(),
            d.czy_kalibracja(),
            d.czy_denosiing()};
}

// The time has minute resolution; seconds are not kept.
LocalDateTime local_now() {
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date().year(), now.date().month(), now.date().day(), now.time().hour(), now.time().minute()};
}

// The wavelengths of a channel's spectrum: its 1 nm grid, or its pixels for a raw frame.
std::vector<double> grid_of(const device::spectrometr_new& d, int channel, std::size_t size) {
    // Any channel number other than 1 reads channel 2's tables.
    if (size == kPixelSpectrumSize)
        return channel == 1 ? d.calibration_1().tablica_dlugosci : d.calibration_2().tablica_dlugosci;
    return channel == 1 ? d.tablica_dlugosci_1_co_1nm : d.tablica_dlugosci_2_co_1nm;
}

}  // namespace

MeasurementControl::MeasurementControl(App& app) : QObject(nullptr), app_(app) {}

MeasurementControl::~MeasurementControl() {
    if (worker_running()) {
        // A closing window ends the worker: the driver stops an averaged run after its shot.
        app_.spectrometr()->set_czy_break(true);
        if (run_.stop_event) run_.stop_event->store(true);
    }
    // join blocks the closing window until the worker returns, which is after the driver's current
    // shot.
    if (thread.joinable()) thread.join();
}

// The connection is checked first, so a disconnected device reports "not connected" even while a
// worker runs.
bool MeasurementControl::may_start() {
    if (!app_.spectrometr()->czy_connected()) {
        app_.update_log_label(kNotConnectedText, "red");
        return false;
    }
    if (worker_running()) {
        app_.update_log_label(kBusyText, "orange");
        return false;
    }
    return true;
}

// While the buttons are disabled they show the busy text as a tooltip; enabling them clears it.
void MeasurementControl::set_buttons_enabled(bool enabled) {
    MeasurementsPanel* p = app_.mode_column()->frame7_left_measure->frame_measurement_spin;
    p->button_single->setEnabled(enabled);
    p->button_multiple->setEnabled(enabled);
    const QString tip = enabled ? QString() : QString::fromUtf8(kBusyText);
    p->button_single->setToolTip(tip);
    p->button_multiple->setToolTip(tip);
}

void MeasurementControl::start_single_measurement() {
    if (!may_start()) return;
    // Cleared before the start, so the worker's d->ret() reflects this measurement only.
    app_.spectrometr()->set_ret(false);
    app_.update_log_label("Measurement in progess....", "yellow");
    start_worker(false);
}

void MeasurementControl::start_multiple_measurement() {
    if (!may_start()) return;
    app_.spectrometr()->set_ret_mulitple(false);
    app_.update_log_label("Measurement for N=" + std::to_string(app_.state().N_multiple) + " in progess....", "yellow");
    start_worker(true);
}

void MeasurementControl::start_worker(bool averaged) {
    AppState& s = app_.state();
    device::spectrometr_new* d = app_.spectrometr();
    set_buttons_enabled(false);
    // The device is needed for this measurement alone.
    if (s.czy_live) app_.stop_live_view();
    s.co_robimy = mode::measure;
    // A break left from an earlier stop must not end this run at once.
    d->set_czy_break(false);

    // The unready-frame and frames-read counts are taken now, so finish reports only this run's
    // unready frames and poll notices only frames read after the start.
    run_ = Run{averaged,
               Clock::now(),
               averaged ? Clock::duration(averaged_limit(s.N_multiple)) : Clock::duration(kSingleLimit),
               std::make_shared<std::atomic<bool>>(false),
               std::make_shared<std::atomic<WorkerOutcome>>(WorkerOutcome::running),
               std::make_shared<Failure>(),
               d->unready_frames(),
               d->frames_read()};
    // A fresh done flag per run, shared with the thread.
    worker_done_ = std::make_shared<std::atomic<bool>>(false);
    const Channel channel = d->kanal();
    const bool automatic = d->czy_auto_time();
    const int n = s.N_multiple;
    // The thread gets the driver pointer, copies of the settings read now and shared pointers to
    // the flags, never this or run_. Its results therefore stay valid while the GUI thread
    // replaces run_.
    thread = std::jthread([d, channel, automatic, n, averaged, outcome = run_.outcome, failure = run_.failure,
                           done = worker_done_] {
        // stored stays false when the device is not connected or a call throws, and that gives the
        // outcome failed.
        bool stored = false;
        try {
            // If the link is already gone, nothing is measured and no reason is set, so
            // failure_text reports a lost link.
            if (d->czy_connected()) {
                if (!averaged) {
                    switch (channel) {
                        case Channel::One:
                            automatic ? d->measure_1_auto_short() : d->measure_1_short();
                            break;
                        case Channel::Two:
                            automatic ? d->measure_2_auto_short() : d->measure_2_short();
                            break;
                        case Channel::Both:
                            automatic ? d->measure_both_auto_short() : d->measure_both_short();
                            break;
                    }
                    stored = d->ret();
                } else if (channel == Channel::Both) {
                    // Ten spectra a channel; channel 1's flag must not stand for both.
                    d->measure_1_short_mulitiple(10);
                    // Channel 1's flag is saved and cleared before channel 2 runs. Example:
                    // channel 1 stores and channel 2 does not, so stored = true && false = false.
                    const bool first = d->ret_mulitple();
                    d->set_ret_mulitple(false);
                    d->measure_2_short_mulitiple(10);
                    stored = first && d->ret_mulitple();
                } else {
                    // Only here is the chosen count n used.
                    channel == Channel::One ? d->measure_1_short_mulitiple(n) : d->measure_2_short_mulitiple(n);
                    stored = d->ret_mulitple();
                }
            }
        } catch (const std::exception& e) {
            spdlog::warn("Measurement worker: {}", e.what());
            // failure_text shows this text when no calibration problem explains the failure.
            failure->reason = e.what();
        }
        // Published by the outcome: the poller reads the failure only after it.
        outcome->store(stored ? WorkerOutcome::stored : WorkerOutcome::failed);
        // done is set last, after the outcome.
        done->store(true);
    });
    polling_ = true;
    // The first call runs at once for the first status update; later calls come from the timer.
    poll();
}

// Each call shows the elapsed time and notes when the driver's frame counter last moved. It
// derives the limit from the run's own limit, the time from start to the last frame and the
// integration time. It then lets poll_measurement choose between waiting and an end.
void MeasurementControl::poll() {
    // Guards against a scheduled call that comes after finish.
    if (!polling_) return;
    const auto now = Clock::now();
    const auto elapsed = now - run_.start;
    app_.update_log_label(progress_text(run_.averaged, elapsed), "yellow");
    const device::spectrometr_new* driver = app_.spectrometr();
    if (const std::uint64_t frames = driver->frames_read(); frames != run_.frames_read) {
        run_.frames_read = frames;
        run_.last_frame = now;
    }
    // With both channels, channel 2's time is used.
    const long long time_us = driver->kanal() == Channel::One ? driver->time_1() : driver->time_2();
    const auto limit = measurement_limit(
        run_.limit, run_.last_frame ? std::optional<Clock::duration>(*run_.last_frame - run_.start) : std::nullopt,
        time_us);
    const PollDecision d = poll_measurement(run_.outcome->load(), run_.stop_event->load(), elapsed, limit);
    if (d == PollDecision::wait) {
        // The timer is bound to this, so no call arrives after the control is destroyed.
        QTimer::singleShot(kPollPeriod, this, [this] { poll(); });
        return;
    }
    // Cleared before finish, so no later poll acts again.
    polling_ = false;
    finish(d);
}

// Sleeps the GUI thread in 5 ms steps until the worker ends or the limit passes. The window does
// not respond meanwhile.
void MeasurementControl::wait_for_worker(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (worker_running() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void MeasurementControl::finish(PollDecision d) {
    switch (d) {
        case PollDecision::done: {
            const ResultVerdict verdict =
                take_result(run_.averaged, app_.spectrometr()->unready_frames() - run_.unready_frames);
            app_.update_log_label(verdict.text, verdict.colour);
            break;
        }
        case PollDecision::interrupted:
            app_.update_log_label(kInterruptedText, "orange");
            // Lets the orange text be painted before the wait of up to 1 s blocks the window.
            QCoreApplication::processEvents();
            wait_for_worker(std::chrono::seconds(1));
            break;
        case PollDecision::failed:
            app_.update_log_label(failure_text(*run_.failure), "orange");
            break;
        case PollDecision::timed_out:
            app_.update_log_label(
                timed_out_text(
                    Clock::now() - run_.start,
                    run_.last_frame ? std::optional<Clock::duration>(Clock::now() - *run_.last_frame) : std::nullopt),
                "orange");
            wait_for_worker(std::chrono::seconds(1));
            break;
        case PollDecision::wait:
            // poll never calls finish with wait; this return leaves the buttons as they are.
            return;
    }
    if (!worker_running()) {
        set_buttons_enabled(true);
        return;
    }
    // The worker outlives its poller: the buttons come back when it ends.
    auto* watch = new QTimer(this);
    // Checks every 100 ms and deletes itself once the worker has ended. As a child of this, it
    // also goes with the control.
    connect(watch, &QTimer::timeout, this, [this, watch] {
        if (worker_running()) return;
        set_buttons_enabled(true);
        watch->deleteLater();
    });
    watch->start(100);
}

std::string MeasurementControl::failure_text(const Failure& f) const {
    // Without a calibration record the default wavelength grids cannot form any spectrum: that
    // is the cause, whatever the driver said, until a calibration gives the driver a polynomial.
    const device::spectrometr_new* d = app_.spectrometr();
    if (!app_.calibration_problem().empty() && d->calibration_1().wsp_kali.empty() &&
        d->calibration_2().wsp_kali.empty())
        return std::string(kErrorText) + " No spectrum can be formed without a wavelength calibration: " +
               app_.calibration_problem() + ".";
    // With no calibration problem, the exception's text comes next. A run that failed without an
    // exception, such as a disconnected device, is reported as a lost link.
    if (!f.reason.empty()) return std::string(kErrorText) + " No spectrum could be formed: " + f.reason + ".";
    return kLinkLostText;
}

ResultVerdict MeasurementControl::take_result(bool averaged, std::uint64_t unready) {
    device::spectrometr_new* d = app_.spectrometr();
    // The flag of the run's kind is cleared, so a later check does not take this result again.
    averaged ? d->set_ret_mulitple(false) : d->set_ret(false);
    const Channel channel = d->kanal();
    if (channel == Channel::Both) {
        const auto p1 = d->get_pomiar_1(), p2 = d->get_pomiar_2();
        const std::vector<double> grid = grid_of(*d, 2, p2.size());
        // With both channels, channel 2's frame check and time decide the verdict, and channel 1
        // is only drawn.
        const device::FrameCheck check = d->frame_check(2);
        const bool coloured = app_.drawing()->rysuj_channel_both(grid_of(*d, 1, p1.size()), p1, grid, p2,
                                                                 !check.too_weak && !check.saturated, true,
                                                                 !check.saturated);
        const ResultVerdict verdict = with_unready_frames(result_verdict(check, coloured, d->time_2()), unready);
        // The channel-2 spectrum is the measurement: Save, Export CSV and the report take it.
        make_current(grid, p2, colour_verdict(verdict), d->spectra_averaged(2));
        // Shows channel 2's integration time in the options bar.
        update_tme();
        return verdict;
    }
    const int number = channel == Channel::One ? 1 : 2;
    const std::vector<double> values = number == 1 ? d->get_pomiar_1() : d->get_pomiar_2();
    const std::vector<double> grid = grid_of(*d, number, values.size());
    const device::FrameCheck check = d->frame_check(number);
    const bool colour = !check.too_weak && !check.saturated;
    const DrawResult drawn =
        number == 1 ? app_.drawing()->rysuj_channel_1(grid, values, colour, !check.saturated)
                    : app_.drawing()->rysuj_channel_2(grid, values, true, true, true, colour, !check.saturated);
    // The doubts go with the spectrum as its verdict does.
    ResultVerdict verdict = with_unready_frames(
        result_verdict(check, !std::isnan(drawn.x), number == 1 ? d->time_1() : d->time_2()), unready);
    const int spectra = d->spectra_averaged(number);
    make_current(grid, values, colour_verdict(verdict), spectra);
    // Channel 1 leaves the time entry alone, since update_tme shows channel 2's time.
    if (number == 2) update_tme();
    if (averaged)
        verdict.text += " " + std::to_string(spectra) + (spectra == 1 ? " spectrum" : " spectra") + " averaged.";
    return verdict;
}

void MeasurementControl::make_current(std::vector<double> grid, std::vector<double> values,
                                      colorimetry::ColourVerdict verdict, int spectra_averaged) {
    AppState& s = app_.state();
    InfoRows info = generata_data(settings_of(*app_.spectrometr()), local_now());
    // The dominant wavelength row reads grid and values here, before they are moved into the state
    // below.
    info.push_back(dominant_wavelength_row(grid, values));
    info.push_back(spectra_averaged_row(spectra_averaged));
    s.measured_too_weak = !verdict.gives_colour;
    s.measured_saturated = verdict.saturated;
    // The verdict goes with the spectrum: saved, exported and reported with it.
    s.info_to_save = colorimetry::rows_with_verdict(std::move(info), std::move(verdict));
    s.measured_wavelenght = std::move(grid);
    s.measured_values = std::move(values);
}

void MeasurementControl::do_stop_measure() {
    // Before the first run there is no stop flag, and a stop does nothing. Otherwise the driver's
    // break ends an averaged run and the stop flag makes poll report an interruption.
    if (!run_.stop_event) return;
    app_.spectrometr()->set_czy_break(true);
    run_.stop_event->store(true);
}

void MeasurementControl::measure_live_spectrometr_thread() {
    AppState& s = app_.state();
    device::spectrometr_new* d = app_.spectrometr();
    app_.mode_column()->remove_panels();
    // The blocker stops the box from emitting signals for the setChecked calls below, so this
    // handler does not start again.
    QCheckBox* box = app_.options_bar()->check_live;
    const QSignalBlocker quiet(box);
    // A second press while live ends the live view.
    if (s.czy_live) {
        app_.stop_live_view();
        return;
    }
    app_.chart_area()->hide_line_3();
    app_.chart_area()->hide_line_2();
    // A busy worker is reported before a missing connection; either way the box is unchecked and
    // live view does not start.
    if (!d->czy_connected() || worker_running()) {
        if (worker_running())
            app_.update_log_label(kBusyText, "orange");
        else
            app_.update_log_label(kLiveNotConnectedText, "red");
        box->setChecked(false);
        return;
    }
    s.czy_live = true;
    s.co_robimy = mode::live;
    live_warning_.clear();  // a new live view starts without the last one's word
    // The connect button stays disabled while the live loop runs.
    app_.top_bar()->button_connect->setEnabled(false);
    switch (d->kanal()) {
        case Channel::One:
            d->start_measure_1_loop();
            break;
        case Channel::Two:
            d->start_measure_2_loop();
            break;
        case Channel::Both:
            d->start_measure_both_loop();
            break;
    }
    // live_redraw draws only once the driver sets this flag again.
    d->set_ret(false);
    box->setChecked(true);
}

void MeasurementControl::change_n_live_spectr() {
    device::spectrometr_new* d = app_.spectrometr();
    QLineEdit* entry = app_.options_bar()->entry_n_live;
    // Only a whole number is taken. The entry is then rewritten from the driver, so unparsable
    // text goes back to the current value.
    if (const auto n = parse_whole_number(entry->text().toStdString())) d->set_live_average_n(static_cast<double>(*n));
    entry->setText(QString::number(d->N_live()));
}

void MeasurementControl::change_N_multi() {
    AppState& s = app_.state();
    QComboBox* combo = app_.mode_column()->frame7_left_measure->frame_measurement_spin->combo_n_multi;
    // n_multiple_choice gets the typed text and the current count to fall back on.
    s.N_multiple = n_multiple_choice(combo->currentText().toStdString(), s.N_multiple);
    const int index = combo->findText(QString::number(s.N_multiple));
    // A count that is in the list is selected; any other count is shown as edit text.
    if (index >= 0)
        combo->setCurrentIndex(index);
    else
        combo->setEditText(QString::number(s.N_multiple));
}

void MeasurementControl::update_tme() {
    app_.options_bar()->entry_time->setText(QString::fromStdString(format_time(app_.spectrometr()->time_2())));
}

void MeasurementControl::measurement_redraw() {
    AppState& s = app_.state();
    // Runs only when the preview-changed flag is set; with both channels nothing is redrawn.
    if (!s.czy_zmieniono_podglad) return;
    // Cleared first: a drawing that fails is not tried again at every tick.
    s.czy_zmieniono_podglad = false;
    switch (app_.spectrometr()->kanal()) {
        case Channel::One:
            app_.drawing()->rysuj_channel_1(s.measured_wavelenght, s.measured_values, !s.measured_too_weak,
                                            !s.measured_saturated);
            break;
        case Channel::Two:
            app_.drawing()->rysuj_channel_2(s.measured_wavelenght, s.measured_values, true, true, true,
                                            !s.measured_too_weak, !s.measured_saturated);
            break;
        case Channel::Both:
            break;
    }
}

void MeasurementControl::loaded_redraw() {
    AppState& s = app_.state();
    // Unlike measurement_redraw, this always draws, and always as channel 1.
    s.czy_zmieniono_podglad = false;
    app_.rysuj_channel_1(s.measured_wavelenght, s.measured_values, !s.measured_too_weak, !s.measured_saturated);
}

void MeasurementControl::keep_last_live() {
    // exchange empties last_live_, so a live frame is kept once at most.
    Shown shown = std::exchange(last_live_, Shown{});
    // Channel 0 means no live frame was remembered; an empty spectrum is not kept either.
    if (shown.channel == 0 || shown.values.empty()) return;
    make_current(std::move(shown.grid), std::move(shown.values), std::move(shown.verdict), shown.spectra_averaged);
}

void MeasurementControl::live_redraw() {
    AppState& s = app_.state();
    device::spectrometr_new* d = app_.spectrometr();
    // Only a new frame, marked by the driver's flag, is drawn. The flag is cleared first so the
    // same frame is not drawn twice.
    if (d->ret()) {
        d->set_ret(false);
        switch (d->kanal()) {
            case Channel::One: {
                const auto p1 = d->get_pomiar_1();
                const device::FrameCheck check = d->frame_check(1);
                try {
                    const DrawResult drawn = app_.rysuj_channel_1(
                        grid_of(*d, 1, p1.size()), p1, !check.too_weak && !check.saturated, !check.saturated);
                    last_live_ = {1, grid_of(*d, 1, p1.size()), p1,
                                  colour_verdict(result_verdict(check, !std::isnan(drawn.x), d->time_1())), 1};
                } catch (const std::exception& e) {
                    spdlog::debug("Live channel 1 spectrum not drawn: {}", e.what());
                }
                break;
            }
            case Channel::Two: {
                // The averaged spectrum is used only in live view with N_live above 1; its count
                // then comes from the driver.
                const bool averaged = s.czy_live && d->N_live() > 1;
                const auto p2 = averaged ? d->get_pomiar_2_usredniony() : d->get_pomiar_2();
                const device::FrameCheck check = d->frame_check(2);
                const DrawResult drawn =
                    app_.drawing()->rysuj_channel_2(grid_of(*d, 2, p2.size()), p2, false, true, true,
                                                    !check.too_weak && !check.saturated, !check.saturated);
                update_tme();
                // Only a change of the kind of word reaches the status line, not every spectrum
                // (its counts change from frame to frame); once the light is good again the warning
                // gives way.
                const ResultVerdict verdict = result_verdict(check, !std::isnan(drawn.x), d->time_2());
                last_live_ = {2, grid_of(*d, 2, p2.size()), p2, colour_verdict(verdict),
                              averaged ? d->live_averaged() : 1};
                // Saturation and no light are both red, but each is said.
                const std::string kind = verdict.text == kDoneText ? std::string()
                                         : verdict.saturated       ? "saturated"
                                                                   : verdict.colour;
                if (kind != live_warning_) {
                    live_warning_ = kind;
                    app_.update_log_label(kind.empty() ? "Live view: the spectrum gives a colour again." : verdict.text,
                                          kind.empty() ? "darkgreen" : verdict.colour);
                }
                break;
            }
            // This branch stores nothing in last_live_, and the one kept stays as it was.
            case Channel::Both: {
                const auto p1 = d->get_pomiar_1(), p2 = d->get_pomiar_2();
                const device::FrameCheck check = d->frame_check(2);
                try {
                    // The results list follows channel 2, as it does in live view of channel 2.
                    app_.drawing()->rysuj_channel_both(grid_of(*d, 1, p1.size()), p1, grid_of(*d, 2, p2.size()), p2,
                                                       !check.too_weak, true);
                } catch (const std::exception& e) {
                    spdlog::debug("Live spectra of both channels not drawn: {}", e.what());
                }
                break;
            }
        }
    }
    // Cleared at every live tick, frame or not, so measurement_redraw drops any pending redraw.
    s.czy_zmieniono_podglad = false;
}

}  // namespace q58::app::ui
