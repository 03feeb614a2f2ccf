/*
 * Runs two device procedures for the measure panel: the filter measurement (a base run, a filter
 * run, then a computed transmission curve) and the dark-current sweep, which fits dark
 * coefficients, records them and writes them to the spectrometer. The constructor fills the hooks
 * of FilterRun and DarkSweep with driver calls, drawing and messages, then connects the panel
 * buttons. Each button toggles its run through flags in AppState. Each call to filter_block or
 * dark_block advances the active sequence by one step, or ends it once the link is no longer
 * usable. Device exchanges go to worker_ through run_on_worker, and device_jobs_ counts them until
 * their completion runs on the GUI thread.
 */
#include "app/ui/filter_dark_controller.hpp"

#include <spdlog/spdlog.h>

#include <QDialog>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/calibration.hpp"
#include "app/measurement.hpp"
#include "app/spectrometer_access.hpp"
#include "app/ui/app.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/calibration_panel.hpp"
#include "app/ui/chart_area.hpp"
#include "app/ui/dark_current_panel.hpp"
#include "app/ui/filter_panel.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/top_bar.hpp"
#include "app/ui/ui_helpers.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/storage/file_replace.hpp"
#include "foundations/ui/charts/chart_figure.hpp"
#include "foundations/ui/progress_window.hpp"
#include "foundations/ui/safe_gui_call.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;

namespace {

constexpr const char* kGrey20 = "#333333";

// A null box is ignored, so messages meant for a panel that was not built are simply dropped. The
// view then scrolls to the new line.
void append_line(QTextEdit* box, const QString& line) {
    if (!box) return;
    box->append(line);
    box->ensureCursorVisible();
}

// Points are paired only up to the shorter vector, so a grid of 1024 and a spectrum of 1000 draw
// 1000 points. The final true tells QCustomPlot the keys are already sorted.
void draw_line(QCPGraph* g, const std::vector<double>& x, const std::vector<double>& y) {
    if (!g) return;
    QVector<double> xs, ys;
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        xs.push_back(x[i]);
        ys.push_back(y[i]);
    }
    g->setData(xs, ys, true);
}

}  // namespace

FilterDarkController::FilterDarkController(App& app) : app_(app) {
    // The default asks for a file name in a dialog over the main window. The CSV export calls it
    // through this member.
    ask_save_file = [this](const QString& caption, const QString& filter, const QString& suffix) {
        return ask_file_name(app_.root(), true, caption, filter, suffix);
    };

    // Both sequences get this runner, so every one of their device steps goes through
    // run_on_worker and is counted in device_jobs_.
    const DeviceRunner runner = [this](std::function<void()> device, std::function<void()> done) {
        run_on_worker(std::move(device), std::move(done));
    };

    FilterRun::Hooks f;
    f.begin = [this] {
        app_.update_log_label("Started Filter Meauserement.", "white");
        // The window stays in filter_progress_ until end_filter_run closes it and schedules its
        // deletion.
        filter_progress_ = new fui::progress_window(QStringLiteral("Filter Meauserement in progress..."),
                                                    QStringLiteral("white"), QString(), QStringLiteral("white"),
                                                    false, app_.root());
    };
    f.auto_exposure = [this] {
        device::spectrometr_new* d = app_.spectrometr();
        // The active channel's automatic short measurement runs only while the driver has
        // automatic time switched on; otherwise this hook does nothing.
        if (d->czy_auto_time()) channel_1() ? d->measure_1_auto_short() : d->measure_2_auto_short();
    };
    f.shot = [this] {
        // Runs on the worker: the driver only, no widget.
        device::spectrometr_new* d = app_.spectrometr();
        const bool one = channel_1();
        // The driver's ret flag is cleared before the shot, so ret() afterwards tells whether this
        // shot produced a frame and not an earlier one. It is cleared again after reading so that
        // no later reader mistakes this shot for its own.
        d->set_ret(false);
        one ? d->measure_1_short() : d->measure_2_short();
        DeviceShot shot;
        shot.fresh = d->ret();
        if (shot.fresh) {
            shot.values = one ? d->get_pomiar_1() : d->get_pomiar_2();
            const device::FrameCheck check = d->frame_check(one ? 1 : 2);
            shot.saturated = check.saturated;
            // The reason text gives the frame's peak with no decimals and the channel's exposure
            // time, for use when the shot is judged saturated.
            shot.why =
                foundations::fixed_text(check.peak, 0) + " counts at " + format_time(one ? d->time_1() : d->time_2());
            // The frame's noise carried to the spectrum: where the base stands clear of it.
            const auto c = one ? d->calibration_1() : d->calibration_2();
            // The noise is computed from the channel's calibration table and calibration sampling
            // time, the exposure in microseconds, whether calibration is on, and the spectrum's
            // length.
            shot.noise = spectrum_noise(check.noise, c.tablica_kalibracyjna, c.t_probkowania_kalibracyjny,
                                        device::exposure_us(one ? d->time_1() : d->time_2()), d->czy_kalibracja(),
                                        shot.values.size());
        }
        d->set_ret(false);
        return shot;
    };
    f.draw = [this](const std::vector<double>& s) {
        if (ChartArea* chart = app_.chart_area()) {
            // Filter spectra are drawn on the active channel's 1 nm grid, the same grid that
            // f.grid hands to the sequence.
            draw_line(chart->line_plot, current_grid(), s);
            chart->fig_spec->replot();
        }
    };
    f.progress = [this](int done) {
        if (!filter_progress_) return;
        // The user may have closed the progress window. WindowGoneError is swallowed so the run
        // carries on without it.
        try {
            filter_progress_->update_info(QStringLiteral("Done measurement %1 of 5.").arg(done), QString());
        } catch (const fui::WindowGoneError&) {
        }
    };
    f.grid = [this] { return current_grid(); };
    f.stored = [this](bool base) {
        filter_info(base ? QStringLiteral("A BASE measurement was done.")
                         : QStringLiteral("A measurement with FILTER was done."));
        // Once a run's results are in the table, all three filter curves are redrawn from it.
        rysuj_channel_filter_mesurement();
        if (filter_progress_) {
            try {
                filter_progress_->update_info(QStringLiteral("Done all measurements. "), QString());
            } catch (const fui::WindowGoneError&) {
            }
        }
    };
    f.end = [this](bool base) { end_filter_run(base, true); };
    f.failed = [this](bool base, const std::string& why) {
        // A failed run is ended without the "Ended" message. The reason is then given in red, both
        // in the panel and in the status line.
        end_filter_run(base, false);
        const std::string run = base ? "Base" : "Filter";
        filter_info(QString::fromStdString(run + " measurement stopped: " + why + "; nothing was stored."));
        app_.update_log_label(run + " measurement stopped: " + why + "; nothing was stored.", "red");
    };
    f.run_device = runner;
    filter_ = std::make_unique<FilterRun>(app_.state(), std::move(f));

    DarkSweep::Hooks k;
    k.info = [this](const std::string& line) { dark_info(QString::fromStdString(line)); };
    k.status = [this](const std::string& t, const std::string& c) { app_.update_log_label(t, c); };
    k.set_times = [this](int t) {
        // Each sweep point sets the same time on both channels.
        app_.spectrometr()->change_TIME_1(t);
        app_.spectrometr()->change_TIME_2(t);
    };
    k.raw_frame = [this] {
        // Runs on the worker: the driver only, no widget.
        device::spectrometr_new* d = app_.spectrometr();
        const bool one = channel_1();
        DeviceShot frame;
        // Dark frames are taken uncalibrated. A fresh frame counts as saturated if its largest
        // value reaches kSaturatedCounts. When there is no fresh frame, channel 2 asks the driver
        // whether its last raw frame was saturated, and channel 1 reports no saturation.
        frame.fresh = one ? d->measure_1_short_bez_kalibracji() : d->measure_2_short_bez_kalibracji();
        if (frame.fresh) frame.values = one ? d->get_pomiar_1() : d->get_pomiar_2();
        frame.saturated = frame.fresh ? !frame.values.empty() &&
                                            *std::max_element(frame.values.begin(), frame.values.end()) >=
                                                device::kSaturatedCounts
                                      : !one && d->last_raw_saturated();
        return frame;
    };
    k.draw_frame = [this](const std::vector<double>& frame) {
        device::spectrometr_new* d = app_.spectrometr();
        if (ChartArea* chart = app_.chart_area()) {
            // Raw frames hold one value per pixel, so they are drawn against the calibration's
            // pixel wavelengths rather than the 1 nm grid.
            draw_line(chart->line_plot, (channel_1() ? d->calibration_1() : d->calibration_2()).tablica_dlugosci,
                      frame);
            chart->fig_spec->replot();
        }
    };
    k.draw_both = [this] { draw_both_latest(); };
    k.failed = [this](const std::string& why) {
        dark_info(QString::fromStdString("Dark current measurement stopped: " + why + "."));
        end_dark(DarkEnd::failed);
        app_.update_log_label("Dark current measurement stopped: " + why +
                                  "; nothing was adopted, saved or written to the spectrometer.",
                              "red");
    };
    k.run_device = runner;
    k.finished = [this](const DarkLine& line, const std::vector<std::array<double, 2>>& points) {
        device::spectrometr_new* d = app_.spectrometr();
        const bool one = channel_1();
        // A copy of the active channel's calibration is changed and then set back in the driver.
        // The other channel is left as it is.
        auto c = one ? d->calibration_1() : d->calibration_2();
        // The line runs through the counts; the chain multiplies the coefficients by the
        // channel's multiplier, so they are the line divided by it.
        const DarkLine stored = dark_coefficients(line, c.wsp_szumu);
        c.wsp_a = stored.a;
        c.wsp_b = stored.b;
        one ? d->set_calibration_1(c) : d->set_calibration_2(c);
        dark_info(QStringLiteral("The END of measure dark current."));
        dark_info(QString::fromStdString(" Dark y=ax+b fo Channel " + std::string(one ? "1" : "2") + ": y=" +
                                         foundations::repr(stored.a) + " * x + " + foundations::repr(stored.b)));
        // The summary is kept until end_dark appends it to the final status message.
        dark_fitted_ = " Channel " + std::string(one ? "1" : "2") + ": a = " + foundations::repr(stored.a) +
                       ", b = " + foundations::repr(stored.b) + " (dark counts (a·t + b)·" +
                       foundations::repr(c.wsp_szumu) + ").";
        app_.update_log_label("The END of measure dark current.");
        // The record keeps each channel's polynomial from the sensor table; a sensor the table
        // lacks keeps the polynomial the driver holds.
        const auto p1 = d->sensor_table().coefficients(d->calibration_1().sensor);
        const auto p2 = d->sensor_table().coefficients(d->calibration_2().sensor);
        try {
            write_custom_record(*d, calibration_record_now(*d, p1 ? *p1 : d->calibration_1().wsp_kali,
                                                           p2 ? *p2 : d->calibration_2().wsp_kali));
            if (!p1 || !p2) dark_info(QStringLiteral("A sensor is missing from the sensor table; its polynomial was kept."));
        } catch (const std::exception& e) {
            // Told with the end of the device write, which comes last.
            dark_save_error_ = e.what();
            dark_info(QString::fromStdString(std::string("The dark coefficients were not saved: ") + e.what()));
        }
        // end_dark with written starts the write to the spectrometer on the worker. The plot
        // window below opens meanwhile.
        end_dark(DarkEnd::written);
        // The points in a window of their own.
        auto* w = new QDialog(app_.root());
        // The window deletes itself when closed. Each finished sweep opens a new one.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setWindowTitle(QStringLiteral("Dark current"));
        auto* fig = new fui::Figure(6, 4, 100, w);
        QVector<double> xs, ys;
        for (const auto& p : points) {
            xs.push_back(p[0]);
            ys.push_back(p[1]);
        }
        QCPGraph* g = fig->addGraph();
        g->setPen(QPen(Qt::red, 2));
        g->setData(xs, ys);
        fig->rescaleAxes();
        (new QVBoxLayout(w))->addWidget(fig);
        w->resize(620, 420);
        w->show();
    };
    dark_ = std::make_unique<DarkSweep>(app_.state(), std::move(k));

    // frame_calibr_measurement_spin is built only in some configurations, so it is checked for
    // null. When it exists, its dark button also toggles measure_dark.
    MeasurePanel* m = app_.mode_column()->frame7_left_measure;
    FilterPanel* fp = m->frame_filter_measurement;
    connect(fp->button_measure_base, &QPushButton::clicked, this, fui::gui_handler([this] { measure_filter_base(); }));
    connect(fp->button_measure_filter, &QPushButton::clicked, this,
            fui::gui_handler([this] { measure_filter_filter(); }));
    connect(fp->button_calculate_curve, &QPushButton::clicked, this,
            fui::gui_handler([this] { calculate_filter_curve(); }));
    connect(fp->button_export_csv, &QPushButton::clicked, this, fui::gui_handler([this] { save_export_scv_filter(); }));
    connect(m->frame_dark_measurement_spin->button_measure_dark, &QPushButton::clicked, this,
            fui::gui_handler([this] { measure_dark(); }));
    if (m->frame_calibr_measurement_spin)
        connect(m->frame_calibr_measurement_spin->button_measure_dark, &QPushButton::clicked, this,
                fui::gui_handler([this] { measure_dark(); }));
}

FilterDarkController::~FilterDarkController() = default;

// The driver's channel is read on every call, including from worker steps, so a shot follows
// whichever channel is active at that moment.
bool FilterDarkController::channel_1() const { return app_.spectrometr()->kanal() == device::Channel::One; }

std::vector<double> FilterDarkController::current_grid() const {
    // Returns a copy of the active channel's 1 nm wavelength grid.
    return channel_1() ? app_.spectrometr()->tablica_dlugosci_1_co_1nm : app_.spectrometr()->tablica_dlugosci_2_co_1nm;
}

void FilterDarkController::filter_info(const QString& line) {
    append_line(app_.mode_column()->frame7_left_measure->frame_filter_measurement->text_box_filter, line);
}

void FilterDarkController::dark_info(const QString& line) {
    // Dark messages go only to the calibration panel's box; when that panel is absent they are
    // dropped.
    if (CalibrationPanel* p = app_.mode_column()->frame7_left_measure->frame_calibr_measurement_spin)
        append_line(p->text_box_dark, line);
}

// ---------------------------------------------------------------------------------------------
// Filter

void FilterDarkController::measure_filter_base() {
    AppState& s = app_.state();
    // The base and filter runs exclude each other, and both need a usable link. Pressing the
    // button during a base run ends that run.
    if (!app_.spectrometer_access()->status().usable() || s.czy_measure_filter) return;
    if (s.czy_measure_base) {
        end_filter_run(true, true);
        return;
    }
    // The procedure may be refused, and then nothing changes. Otherwise the three chart lines are
    // hidden so earlier curves do not mix with the new run, and zmiana_stanu is set to 0 before
    // the first step.
    if (!app_.try_start_procedure(Procedure::Filter)) return;
    s.czy_measure_base = true;
    app_.chart_area()->hide_line_1();
    app_.chart_area()->hide_line_2();
    app_.chart_area()->hide_line_3();
    set_button_color(app_.mode_column()->frame7_left_measure->frame_filter_measurement->button_measure_base,
                     QStringLiteral("darkgreen"));
    s.zmiana_stanu = 0;
    app_.update_log_label("Started Base Meauserement.", "yellow");
}

void FilterDarkController::measure_filter_filter() {
    AppState& s = app_.state();
    // Works like measure_filter_base, except that the lines are not hidden and no start message is
    // logged here.
    if (!app_.spectrometer_access()->status().usable() || s.czy_measure_base) return;
    if (s.czy_measure_filter) {
        end_filter_run(false, true);
        return;
    }
    if (!app_.try_start_procedure(Procedure::Filter)) return;
    s.czy_measure_filter = true;
    set_button_color(app_.mode_column()->frame7_left_measure->frame_filter_measurement->button_measure_filter,
                     QStringLiteral("darkgreen"));
    s.zmiana_stanu = 0;
}

void FilterDarkController::end_filter_run(bool base, bool message) {
    // The sequence is abandoned before the flag is cleared, so filter_block no longer steps this
    // run. The button gets the main colour back.
    filter_->abandon();
    AppState& s = app_.state();
    (base ? s.czy_measure_base : s.czy_measure_filter) = false;
    FilterPanel* fp = app_.mode_column()->frame7_left_measure->frame_filter_measurement;
    set_button_color(base ? fp->button_measure_base : fp->button_measure_filter,
                     QString::fromStdString(s.main_color));
    if (message)
        app_.update_log_label(base ? "Ended Base Meauserement." : "Ended Filter Meauserement.", "darkgreen");
    if (filter_progress_) {
        try {
            // close_x throws WindowGoneError if the user already closed the window. The window is
            // scheduled for deletion either way.
            filter_progress_->close_x();
        } catch (const fui::WindowGoneError&) {
        }
        filter_progress_->deleteLater();
    }
}

void FilterDarkController::filter_block() {
    AppState& s = app_.state();
    if (s.czy_measure_base || s.czy_measure_filter) {
        // When the link is lost, both runs are ended without a message. Otherwise each call
        // advances the running sequence by exactly one step.
        if (!app_.spectrometer_access()->status().usable()) {
            if (s.czy_measure_base) end_filter_run(true, false);
            if (s.czy_measure_filter) end_filter_run(false, false);
        } else {
            filter_->step();
        }
    }
    // A preview change is redrawn once, and the flag is then cleared.
    if (s.czy_zmieniono_podglad) {
        rysuj_channel_filter_mesurement();
        s.czy_zmieniono_podglad = false;
    }
}

void FilterDarkController::calculate_filter_curve() {
    AppState& s = app_.state();
    // The curve is built from the finished base and filter results, so calculation is refused
    // while either run is active.
    if (s.czy_measure_base || s.czy_measure_filter) {
        app_.update_log_label(
            "No filter curve: a base or filter measurement is running; calculate it when it has ended.", "orange");
        return;
    }
    // A table that does not have six columns is replaced by the empty one, and the calculation
    // then explains why it gives no curve.
    if (s.tablica_wynikow_filter.size() != 6) s.tablica_wynikow_filter = empty_filter_table();
    const FilterCurveOutcome o = app::calculate_filter_curve(s.tablica_wynikow_filter, s.filter_base_noise);
    if (!o.ok) {
        filter_info(QString::fromStdString("No filter curve: " + o.why + "."));
        app_.update_log_label("No filter curve: " + o.why + ".", "orange");
        return;
    }
    // When the curve covers only part of the range, the message names the covered part, and the
    // status turns orange instead of dark green.
    const std::string range = o.whole ? " The transmission covers " + o.range + "."
                                      : " The transmission covers " + o.range +
                                            ", where the base stands clear of its noise; it is n/a elsewhere.";
    filter_info(QString::fromStdString("The filter curve was determined correctly." + range));
    rysuj_channel_filter_mesurement();
    app_.update_log_label("The filter curve was determined correctly." + range, o.whole ? "darkgreen" : "orange");
}

void FilterDarkController::rysuj_channel_filter_mesurement() {
    ChartArea* chart = app_.chart_area();
    const auto& t = app_.state().tablica_wynikow_filter;
    if (!chart || t.size() != 6) return;
    struct Pair {
        std::size_t x, y;
        QCPGraph* line;
        const char* label;
        QColor colour;
        bool normalise;
    };
    // The six columns form three x/y pairs: 0/1 is the base, 2/3 is base plus filter, and 4/5 is
    // the filter curve.
    const Pair pairs[] = {{0, 1, chart->line_plot, "Base", Qt::white, true},
                          {2, 3, chart->line_plot_2, "Base + Filter", Qt::gray, true},
                          {4, 5, chart->line_plot_3, "Filter", Qt::yellow, false}};
    for (const auto& p : pairs) {
        double sum = 0;
        for (const double v : t[p.x]) sum += v;
        // A pair whose x column sums to zero or less, as in the empty table, is not drawn.
        if (sum <= 0) continue;
        std::vector<double> y = t[p.y];
        // The base and base-plus-filter spectra are divided by their largest finite value so that
        // they fit the fixed 0 to 1.1 axis. For example, with a peak of 4000 a value of 2000
        // becomes 0.5. The filter curve is drawn as stored.
        if (p.normalise) {
            double peak = 0;
            for (const double v : y)
                if (std::isfinite(v)) peak = std::max(peak, v);
            if (peak > 0)
                for (double& v : y) v /= peak;
        }
        draw_line(p.line, t[p.x], y);
        p.line->setName(QString::fromUtf8(p.label));
        p.line->addToLegend();
        p.line->setPen(QPen(p.colour, p.line == chart->line_plot ? 3 : 1.5));
    }
    chart->fig_spec->yAxis->setRange(0, 1.1);
    chart->fig_spec->legend->setVisible(true);
    chart->fig_spec->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    app_.spectrometr()->set_ret(false);
    chart->fig_spec->replot();
}

void FilterDarkController::save_export_scv_filter() {
    const QString path =
        ask_save_file(QStringLiteral("Export CSV"), QStringLiteral("CSV files (*.csv);;All files (*.*)"), "csv");
    // An empty path means the dialog was cancelled, and nothing is written.
    if (!path.isEmpty()) save_filter_csv_to(path);
}

void FilterDarkController::save_filter_csv_to(const QString& path) {
    const auto& t = app_.state().tablica_wynikow_filter;
    try {
        // The CSV text is ASCII: the system's encoding writes it unchanged.
        const auto& table = t.size() == 6 ? t : empty_filter_table();
        foundations::replace_file_contents(path.toStdString(), filter_csv(table));
        // A file without a curve says so: its response columns are empty, not zeros.
        const bool curve = std::any_of(table[4].begin(), table[4].end(), [](double v) { return v != 0.0; });
        if (curve)
            app_.update_log_label("Filter data saved: " + path.toStdString());
        else
            app_.update_log_label("Filter data saved: " + path.toStdString() +
                                      " (no filter curve has been calculated: its columns are empty)",
                                  "orange");
    } catch (const std::exception& e) {
        // Any exception from building or replacing the file is reported in red, and the previous
        // file is not mentioned as changed.
        app_.update_log_label(std::string("Filter data not saved: ") + e.what(), "red");
    }
}

// ---------------------------------------------------------------------------------------------
// Dark current

void FilterDarkController::set_dark_buttons(bool running) {
    MeasurePanel* m = app_.mode_column()->frame7_left_measure;
    // The dark buttons turn grey while the sweep runs. Connect is disabled so the link cannot be
    // changed in the middle of a sweep.
    const QString colour = running ? QString::fromUtf8(kGrey20) : QString::fromStdString(app_.state().main_color);
    set_button_color(m->frame_dark_measurement_spin->button_measure_dark, colour);
    if (m->frame_calibr_measurement_spin) set_button_color(m->frame_calibr_measurement_spin->button_measure_dark, colour);
    app_.top_bar()->button_connect->setEnabled(!running);
}

void FilterDarkController::measure_dark() {
    AppState& s = app_.state();
    if (!app_.spectrometer_access()->status().usable()) return;
    // Pressing again during a sweep cancels it. eeprom_running_ refuses a new sweep while the
    // previous end is still writing to the device.
    if (s.czy_measure_dark) {
        end_dark(DarkEnd::cancelled);
        return;
    }
    if (eeprom_running_ || !app_.try_start_procedure(Procedure::DarkCurrent)) return;
    // Live view is stopped so that it does not run alongside the sweep.
    if (s.czy_live) app_.stop_live_view();
    s.czy_measure_dark = true;
    set_dark_buttons(true);
    s.zmiana_stanu = 0;
}

void FilterDarkController::dark_block() {
    if (!app_.state().czy_measure_dark) return;
    if (!app_.spectrometer_access()->status().usable()) {
        // With the link lost, the sweep ends as link_lost, which skips every device exchange.
        end_dark(DarkEnd::link_lost);
        return;
    }
    dark_->step();
}

void FilterDarkController::end_dark(DarkEnd how) {
    // The sweep is abandoned and the flag cleared first, so dark_block stops stepping it.
    // link_lost returns before any device call.
    dark_->abandon();
    app_.state().czy_measure_dark = false;
    set_dark_buttons(false);
    if (how == DarkEnd::link_lost) return;
    device::spectrometr_new* d = app_.spectrometr();
    // A written or cancelled end both write the dark coefficients to the spectrometer; after a
    // cancel these are the ones already in use. A failed end only resets the times.
    const bool write = how == DarkEnd::written || how == DarkEnd::cancelled;
    const bool cancelled = how == DarkEnd::cancelled;
    // Both stored texts are taken and cleared here, so the next sweep starts with neither of them.
    const std::string save_error = std::exchange(dark_save_error_, std::string());
    const std::string fitted = std::exchange(dark_fitted_, std::string());
    // About 16 one-byte exchanges per channel: on the worker, with the window over the main one.
    QPointer<fui::progress_window> guard;
    if (write)
        guard = new fui::progress_window(QStringLiteral("Writing dark coefficients..."), QStringLiteral("white"),
                                         QStringLiteral(" "), QStringLiteral("white"), false, app_.root());
    eeprom_running_ = true;
    // The worker can only hand its error back through this shared string, which the completion on
    // the GUI thread reads.
    auto error = std::make_shared<std::string>();
    run_on_worker(
        [d, write, error] {
            try {
                // Both channels are set to 1000 on every end except link_lost, whatever the sweep
                // left them at.
                d->change_TIME_1(1000);
                d->change_TIME_2(1000);
                if (!write) return;
                d->zapis_dark_1_do_eproom();
                d->zapis_dark_2_do_eproom();
            } catch (const std::exception& e) {
                *error = e.what();
            }
        },
        [this, guard, write, cancelled, save_error, fitted, error] {
            eeprom_running_ = false;
            // guard is a QPointer, so a progress window that has already been destroyed is not
            // deleted a second time.
            if (guard) guard->deleteLater();
            if (!write) return;
            // The last word of the sweep: what it changed, what the device and the files hold.
            if (!error->empty())
                app_.update_log_label(std::string(cancelled ? "Dark current measurement cancelled; writing the "
                                                                        "coefficients in use to the spectrometer failed: "
                                                            : "Dark coefficients not written to the spectrometer: ") +
                                          *error,
                                      "red");
            else if (cancelled)
                app_.update_log_label("Dark current measurement cancelled: the dark coefficients were not changed "
                                      "(the spectrometer was given the ones in use).",
                                      "orange");
            else if (!save_error.empty())
                app_.update_log_label("Dark coefficients written to the spectrometer, but not saved in the calibration "
                                      "record (the next start uses the previous ones): " +
                                          save_error + "." + fitted,
                                      "red");
            else
                app_.update_log_label("Dark coefficients written to the spectrometer." + fitted, "darkgreen");
        });
}

void FilterDarkController::run_on_worker(std::function<void()> device, std::function<void()> done) {
    // The job is counted before it is posted and uncounted on the GUI thread, so device_jobs_
    // stays above zero until done has run.
    ++device_jobs_;
    QPointer<FilterDarkController> self(this);
    worker_.post([self, device = std::move(device), done = std::move(done)] {
        try {
            // A failing device step is logged and swallowed, so done still runs and the sequence
            // goes on without a fresh shot.
            device();
        } catch (const std::exception& e) {
            // A step whose exchange failed gives no fresh shot; the sequence decides.
            spdlog::warn("Filter or dark step: {}", e.what());
        }
        // The callback receives a QPointer to the controller rather than the raw this pointer.
        fui::safe_gui_call(self, [self, done] {
            --self->device_jobs_;
            done();
        });
    });
}

void FilterDarkController::draw_both_latest() {
    device::spectrometr_new* d = app_.spectrometr();
    // The pixel wavelengths are used when their count matches the frame's length; otherwise the
    // channel's 1 nm grid is used. For example, a 2048-value frame with 2048 pixel wavelengths is
    // drawn per pixel.
    const auto grid = [d](int channel, std::size_t size) {
        const auto pixels = channel == 1 ? d->calibration_1().tablica_dlugosci : d->calibration_2().tablica_dlugosci;
        if (size == pixels.size()) return pixels;
        return channel == 1 ? d->tablica_dlugosci_1_co_1nm : d->tablica_dlugosci_2_co_1nm;
    };
    const auto p1 = d->get_pomiar_1();
    const auto p2 = d->get_pomiar_2();
    try {
        // If drawing both channels throws, the error is logged only at debug level and the sweep
        // continues.
        app_.rysuj_channel_both(grid(1, p1.size()), p1, grid(2, p2.size()), p2);
    } catch (const std::exception& e) {
        // A dark frame need not give colour values; the curves are what the sweep shows.
        spdlog::debug("Dark sweep: both channels not drawn: {}", e.what());
    }
}

}  // namespace q58::app::ui
