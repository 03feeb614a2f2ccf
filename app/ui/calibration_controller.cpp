/*
 * Runs the calibration panel's actions, the information window with its download prompt, and the
 * device transfers behind them. Every transfer goes through run_job: at most one worker thread at
 * a time, guarded by job_running_, with progress sent to a ProgressDialog and the outcome handed
 * back through safe_gui_call to a `done` handler. Per-channel frames and exposure times from
 * "measure", plus the loaded reference, are what do_calibration_spectrometr needs to compute a new
 * table; without them it writes the driver's present calibration. reoffer_on_connect_ links a
 * declined or failed download to follow_link.
 */
#include "app/ui/calibration_controller.hpp"

#include <spdlog/spdlog.h>

#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/filter_dark.hpp"
#include "app/ui/app.hpp"
#include "app/ui/calibration_panel.hpp"
#include "app/ui/chart_area.hpp"
#include "app/ui/main_window.hpp"
#include "foundations/ui/dialog_folder.hpp"
#include "foundations/ui/progress_dialog.hpp"
#include "foundations/ui/progress_window.hpp"
#include "foundations/ui/safe_gui_call.hpp"

namespace q58::app::ui {

namespace fs = std::filesystem;
namespace fui = q58::foundations::ui;

namespace {

// Frames averaged for each channel measurement; the progress text counts up to it ("Frame 3 of
// 10").
constexpr int kCalibrationShots = 10;
// Text the progress dialog shows when a table file or calibration file is refused.
const QString kIncorrect = QStringLiteral("Inocrrect data!");

// Converts through QString::toStdString, which gives UTF-8.
fs::path to_path(const QString& s) { return fs::path(s.toStdString()); }

}  // namespace

// The three hooks are public members, so they can be replaced after construction; buttons are
// connected only when a panel is given.
CalibrationController::CalibrationController(App& app, CalibrationPanel* panel) : app_(app), panel_(panel) {
    // The dialog opens in dialog_folder() and the choice passes through remember_chosen_file;
    // callers treat an empty result as a cancelled dialog.
    ask_open_file = [this](const QString& caption, const QString& filter) {
        return fui::remember_chosen_file(
            QFileDialog::getOpenFileName(app_.root(), caption, fui::dialog_folder(), filter));
    };
    // Ignores the channel and replaces the main chart's single curve; with no chart or line plot
    // yet, nothing is drawn.
    draw = [this](int, const std::vector<double>& x, const std::vector<double>& y) {
        ChartArea* chart = app_.chart_area();
        if (!chart || !chart->line_plot) return;
        chart->line_plot->setData(QVector<double>(x.begin(), x.end()), QVector<double>(y.begin(), y.end()), true);
        chart->fig_spec->replot();
    };
    // Tries the full channel-1 drawing first; on any exception it falls back to the bare curve
    // with the value axis rescaled.
    draw_reference = [this](const std::vector<double>& x, const std::vector<double>& y) {
        try {
            app_.rysuj_channel_1(x, y);
        } catch (const std::exception& e) {
            // A reference outside 380-780 nm has no colour values; the curve is still shown.
            spdlog::info("Reference drawn without colour values: {}", e.what());
            draw(1, x, y);
            if (ChartArea* chart = app_.chart_area(); chart && chart->line_plot) {
                chart->line_plot->rescaleValueAxis();
                chart->fig_spec->replot();
            }
        }
    };
    if (panel_) wire_panel();
}

CalibrationController::~CalibrationController() = default;

// Each handler is wrapped in gui_handler before it is connected.
void CalibrationController::wire_panel() {
    connect(panel_->button_measure_channel_1, &QPushButton::clicked, this,
            fui::gui_handler([this] { measure_channel_to_calibrate(1); }));
    connect(panel_->button_measure_channel_2, &QPushButton::clicked, this,
            fui::gui_handler([this] { measure_channel_to_calibrate(2); }));
    connect(panel_->button_load_reference, &QPushButton::clicked, this,
            fui::gui_handler([this] { load_spectis_reference_spectrum(); }));
    connect(panel_->button_calibrate, &QPushButton::clicked, this,
            fui::gui_handler([this] { do_calibration_spectrometr(); }));
    connect(panel_->button_write_calibration_file, &QPushButton::clicked, this,
            fui::gui_handler([this] { do_calibration_spectrometr_file(); }));
    connect(panel_->button_write_dark_file, &QPushButton::clicked, this,
            fui::gui_handler([this] { do_calibration_spectrometr_file_dark(); }));
}

// Channel 1 maps to slot 0 and any other number to slot 1, so channel 2 reads frames_[1].
const std::vector<double>& CalibrationController::calibration_frame(int channel) const {
    return frames_[channel == 1 ? 0 : 1];
}

// Stays empty until that channel's measurement succeeds.
std::optional<double> CalibrationController::calibration_time(int channel) const {
    return times_[channel == 1 ? 0 : 1];
}

// ---------------------------------------------------------------------------------------------
// Jobs

fui::ProgressDialog* CalibrationController::open_dialog(const QString& title, bool indeterminate) {
    // Parented on the root window and shown at once; callers keep it in a QPointer because it may
    // be closed and deleted before the job ends.
    auto* d = new fui::ProgressDialog(app_.root(), title, indeterminate);
    d->show();
    return d;
}

// Refuses a second job while one runs: it names the running one on the status line, closes the
// caller's dialog and returns false. The callers here ignore that result.
bool CalibrationController::run_job(QPointer<fui::ProgressDialog> dialog,
                                    std::function<TransferOutcome(const Publish&)> work,
                                    std::function<void(const TransferOutcome&)> done) {
    if (job_running_) {
        app_.update_log_label("A calibration transfer is running; wait for its end.", "orange");
        if (dialog) dialog->close();
        return false;
    }
    job_running_ = true;
    // A finished worker is still joinable; joining here waits for its thread to end before the
    // jthread object is replaced.
    if (worker_.joinable()) worker_.join();
    // Through the QPointer, the outcome is not delivered if the controller has been destroyed.
    QPointer<CalibrationController> self(this);
    worker_ = std::jthread([self, dialog, work = std::move(work), done = std::move(done)] {
        // A negative value changes only the text, so publish("Automatic exposure...", -1) leaves
        // the progress bar where it was.
        Publish publish = [dialog](const std::string& text, double value) {
            fui::safe_gui_call(dialog, [dialog, t = QString::fromStdString(text), value] {
                dialog->set_text(t);
                if (value >= 0) dialog->set_progress(value);
            });
        };
        TransferOutcome out;
        try {
            out = work(publish);
        } catch (const std::exception& e) {
            out = {false, e.what(), {}};
        }
        fui::safe_gui_call(self, [self, done, out] {
            // The flag is cleared before `done` runs, so the handler already sees no job running.
            self->job_running_ = false;
            done(out);
        });
    });
    return true;
}

// Sets the text after `first` and closes the dialog `second` later; a zero `second` closes it in
// the next timer turn. Each step is skipped once the dialog is gone.
void CalibrationController::finish_dialog(QPointer<fui::ProgressDialog> dialog, const QString& text,
                                          std::chrono::milliseconds first, std::chrono::milliseconds second) {
    QTimer::singleShot(first, this, [dialog, text, second, this] {
        if (!dialog) return;
        dialog->set_text(text);
        QTimer::singleShot(second, this, [dialog] {
            if (dialog) dialog->close();
        });
    });
}

// A failure is shown in red with a "Calibration: " prefix. A warning follows the success text in
// orange. Otherwise the success text uses the default colour.
void CalibrationController::report(const TransferOutcome& out, const std::string& success) {
    if (!out.ok)
        app_.update_log_label("Calibration: " + out.error, "red");
    else if (!out.warning.empty())
        app_.update_log_label(success + " But " + out.warning, "orange");
    else
        app_.update_log_label(success);
}

// ---------------------------------------------------------------------------------------------
// Information window and download

QDialog* CalibrationController::show__info(const QString& info, bool buttony) {
    MainWindow* main = app_.root();
    auto* w = new QDialog(main);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QStringLiteral("  Information"));
    w->setFixedSize(400, 200);
    w->setWindowModality(Qt::ApplicationModal);
    auto* column = new QVBoxLayout(w);
    auto* text = new QLabel(info, w);
    QFont font(QStringLiteral("Roboto"));
    font.setPointSize(16);
    text->setFont(font);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text, 1);
    if (buttony) {
        auto* row = new QHBoxLayout;
        auto* yes = new QPushButton(QStringLiteral("Yes"), w);
        auto* quit = new QPushButton(QStringLiteral("Quite"), w);
        yes->setObjectName(QStringLiteral("button_yes"));
        quit->setObjectName(QStringLiteral("button_quite"));
        row->addWidget(yes);
        row->addWidget(quit);
        column->addLayout(row);
        connect(yes, &QPushButton::clicked, this, fui::gui_handler([this] { download_calibration_data(); }));
        connect(quit, &QPushButton::clicked, this, fui::gui_handler([this] { close_app_due_to_calibration(); }));
    }
    const QRect g = main->geometry();
    // Centres on the main window, taking at least 1024 x 600 as its size: for an 800-pixel-wide
    // window the offset is (1024 - 400) / 2 = 312.
    w->move(g.x() + (std::max(g.width(), 1024) - w->width()) / 2, g.y() + (std::max(g.height(), 600) - w->height()) / 2);
    // Marks an information window as open; a successful download clears it after pauses.step, and
    // follow_link can clear it too.
    app_.state().czy_otoworzono_okno_info = true;
    // Holds the latest window so that download and decline can close it.
    continue_window = w;
    w->show();
    w->setFocus();
    return w;
}

void CalibrationController::offer_calibration_download() {
    show__info(QStringLiteral("Incorrect calibration data!\n\n Do you want to download? "), true);
}

// Without a connected driver, or while a job runs, the press does nothing.
void CalibrationController::download_calibration_data() {
    device::spectrometr_new* driver = app_.spectrometr();
    if (!driver || !driver->czy_connected() || job_running_) return;
    if (continue_window) continue_window->close();
    QPointer<fui::ProgressDialog> dialog = open_dialog(QStringLiteral("Reading calibration data …"), false);
    run_job(
        dialog, [driver](const Publish& publish) { return download_channel_2_calibration(*driver, publish); },
        [this, dialog](const TransferOutcome& out) {
            if (out.ok) {
                // "Success!" appears after pauses.step and the dialog closes straight after; the
                // open-window flag clears after the same pause.
                finish_dialog(dialog, QStringLiteral("Success!"), pauses.step, std::chrono::milliseconds(0));
                report(out, "Calibration downloaded from the device.");
                QTimer::singleShot(pauses.step, this, [this] { app_.state().czy_otoworzono_okno_info = false; });
            } else {
                // The error text is shown at once, and finish_dialog sets it again with no delay,
                // then closes the dialog after pauses.failure.
                if (dialog) dialog->set_text(QStringLiteral("Stoped! Downloding Error!"));
                finish_dialog(dialog, QStringLiteral("Stoped! Downloding Error!"), std::chrono::milliseconds(0),
                              pauses.failure);
                app_.update_log_label("Calibration download failed (" + out.error +
                                          "): the local calibration is used; Connect offers the download again.",
                                      "orange");
                reoffer_on_connect_ = true;
            }
        });
}

// The "Quite" button: the prompt closes, the local calibration stays in force and the download is
// offered again.
void CalibrationController::close_app_due_to_calibration() {
    if (continue_window) continue_window->close();
    app_.update_log_label(
        "Calibration download declined: the local calibration is used; Connect offers the download again.",
        "orange");
    reoffer_on_connect_ = true;
}

// Only a lost link with a pending re-offer, no visible prompt and no job running clears the
// re-offer and the open-window flag; a live link changes nothing.
void CalibrationController::follow_link(bool connected) {
    if (!connected && reoffer_on_connect_ && !(continue_window && continue_window->isVisible()) && !job_running_) {
        reoffer_on_connect_ = false;
        app_.state().czy_otoworzono_okno_info = false;
    }
}

// A Connect press is handled like a lost link, under the same conditions.
void CalibrationController::connect_pressed() { follow_link(false); }

// ---------------------------------------------------------------------------------------------
// Calibration panel

void CalibrationController::measure_channel_to_calibrate(int channel) {
    // A running job is not checked here; run_job refuses it and closes the dialog just opened.
    device::spectrometr_new* driver = app_.spectrometr();
    if (!driver) return;
    QPointer<fui::ProgressDialog> dialog =
        open_dialog(QStringLiteral("Measuring channel %1 …").arg(channel), true);
    // Shared with the worker, which fills them; `done` reads them only after a successful outcome.
    auto frames = std::make_shared<std::vector<double>>();
    auto time = std::make_shared<double>(0.0);
    run_job(
        dialog,
        [driver, channel, frames, time](const Publish& publish) -> TransferOutcome {
            // An automatic-exposure shot of the chosen channel comes first; its return value is
            // discarded.
            publish("Automatic exposure...", -1);
            channel == 1 ? (void)driver->measure_1_auto_short_bez_kalibracji()
                         : (void)driver->measure_2_auto_short_bez_kalibracji();
            std::vector<std::vector<double>> shots;
            for (int i = 0; i < kCalibrationShots; ++i) {
                publish("Frame " + std::to_string(i + 1) + " of " + std::to_string(kCalibrationShots), -1);
                // Only a frame this shot stored counts: a failed shot leaves the previous one.
                const DeviceShot shot = fresh_shot([driver, channel] {
                    DeviceShot s;
                    s.fresh = channel == 1 ? driver->measure_1_short_bez_kalibracji()
                                           : driver->measure_2_short_bez_kalibracji();
                    if (s.fresh) s.values = channel == 1 ? driver->get_pomiar_1() : driver->get_pomiar_2();
                    return s;
                });
                if (!shot.fresh)
                    return {false,
                            "frame " + std::to_string(i + 1) + " of channel " + std::to_string(channel) +
                                ": no new frame from the spectrometer after " + std::to_string(kShotAttempts) +
                                " shots; nothing was kept",
                            {}};
                shots.push_back(shot.values);
            }
            // The average must have one value per wavelength of the channel's calibration table,
            // otherwise the measurement fails.
            const auto wavelengths =
                (channel == 1 ? driver->calibration_1() : driver->calibration_2()).tablica_dlugosci;
            *frames = average_calibration_frames(shots);
            if (frames->size() != wavelengths.size())
                return {false, "the spectrometer gave no complete frame of channel " + std::to_string(channel), {}};
            *time = channel == 1 ? driver->time_1() : driver->time_2();
            return {true, {}, {}};
        },
        [this, dialog, channel, frames, time, driver](const TransferOutcome& out) {
            if (dialog) dialog->close();
            if (!out.ok) {
                report(out, {});
                return;
            }
            // Results are committed only on success, both to the controller's slots and to the
            // AppState copy for that channel.
            const int i = channel == 1 ? 0 : 1;
            frames_[i] = *frames;
            times_[i] = *time;
            (channel == 1 ? app_.state().pomiar_channel_1_to_calibrate : app_.state().pomiar_channel_2_to_calibrate) =
                *frames;
            draw(channel, (channel == 1 ? driver->calibration_1() : driver->calibration_2()).tablica_dlugosci,
                 *frames);
            app_.update_log_label("Channel " + std::to_string(channel) + " measured for calibration.");
        });
}

// A cancelled dialog leaves the current reference in place.
void CalibrationController::load_spectis_reference_spectrum() {
    const QString path = ask_open_file(QStringLiteral("Reference spectrum"),
                                       QStringLiteral("Text files (*.txt);;All files (*)"));
    if (path.isEmpty()) return;
    load_reference_file(to_path(path));
}

void CalibrationController::load_reference_file(const fs::path& path) {
    try {
        reference_ = read_reference_spectrum(path);
    } catch (const std::exception& e) {
        // The previous reference, if any, stays.
        app_.update_log_label(std::string("Reference refused: ") + e.what(), "red");
        return;
    }
    // The shared wavelength table follows the reference's wavelengths.
    app_.state().tablica_dlugosci_GL = reference_->wavelengths;
    draw_reference(reference_->wavelengths, reference_->values);
    app_.update_log_label("Reference loaded: " + path.filename().string());
}

void CalibrationController::do_calibration_spectrometr() {
    device::spectrometr_new* driver = app_.spectrometr();
    if (!driver || job_running_) return;
    const device::Channel kanal = driver->kanal();
    // Only a single channel can be calibrated; Both is refused before anything is computed or
    // written.
    if (kanal == device::Channel::Both) {
        app_.update_log_label("Calibrate: choose Channel 1 or Channel 2; nothing was written.", "orange");
        return;
    }
    const int channel = kanal == device::Channel::One ? 1 : 2;
    const int i = channel - 1;
    // The new table, when there is one to compute. It takes effect (driver and local file) only
    // once the device holds it; until then the previous table stays in force.
    std::optional<std::pair<double, std::vector<double>>> table;
    // A new table is computed only when a reference, a frame and a time exist for this channel;
    // otherwise the job rewrites the driver's present calibration of the channel.
    if (reference_ && !frames_[i].empty() && times_[i]) {
        const auto c = channel == 1 ? driver->calibration_1() : driver->calibration_2();
        const DarkModel dark{c.wsp_a, c.wsp_b, c.wsp_szumu};
        // Three checks run in order: light fault, factor computation, table fault. Any of them
        // stops the calibration before a window opens or anything is written.
        if (auto fault = calibration_light_fault(c.tablica_dlugosci, frames_[i], *times_[i], dark)) {
            app_.update_log_label("Calibration stopped: " + *fault + ".", "red");
            return;
        }
        std::vector<double> factors;
        try {
            factors = compute_calibration_factors(*reference_, c.tablica_dlugosci, frames_[i], *times_[i], dark);
        } catch (const std::exception& e) {
            app_.update_log_label(std::string("Calibration stopped: ") + e.what(), "red");
            return;
        }
        if (auto fault = device::calibration_table_fault(*times_[i], factors)) {
            app_.update_log_label("Calibration stopped, nothing was written: " + *fault, "red");
            return;
        }
        table.emplace(*times_[i], std::move(factors));
    }
    // A progress_window rather than a ProgressDialog is used, so run_job gets a null dialog and
    // the steps go straight to this window.
    auto* window = new fui::progress_window(calibration_step_text(1).c_str(), QStringLiteral("white"),
                                            QStringLiteral(" "), QStringLiteral("white"), false, app_.root());
    app_.set_window_on_screen(window->start_window);
    QPointer<fui::progress_window> guard(window);
    QPointer<fui::ProgressDialog> no_dialog;
    run_job(
        no_dialog,
        [driver, channel, guard, table](const Publish&) {
            const TransferProgress steps = [guard](const std::string& text, double) {
                fui::safe_gui_call(guard, [guard, t = QString::fromStdString(text)] {
                    try {
                        // update_info can throw WindowGoneError after the window has closed; the
                        // step text is then dropped.
                        guard->update_info(t, QStringLiteral(" "));
                    } catch (const fui::WindowGoneError&) {
                    }
                });
            };
            return table ? write_new_calibration(*driver, channel, table->first, table->second, steps)
                         : write_channel_calibration(*driver, channel, steps);
        },
        [this, guard, channel](const TransferOutcome& out) {
            // The step window is deleted whether the write succeeded or not.
            if (guard) guard->deleteLater();
            report(out, "Channel " + std::to_string(channel) + " calibration written to the device.");
        });
}

void CalibrationController::do_calibration_spectrometr_file() {
    const QString path =
        ask_open_file(QStringLiteral("Calibration table"), QStringLiteral("CSV files (*.csv);;All files (*.*)"));
    if (path.isEmpty()) return;
    write_table_from(to_path(path));
}

// The file is checked on the GUI thread before any job starts. A refused file shows the error
// text, and the dialog closes after pauses.message.
void CalibrationController::write_table_from(const fs::path& path) {
    device::spectrometr_new* driver = app_.spectrometr();
    if (!driver || job_running_) return;
    QPointer<fui::ProgressDialog> dialog = open_dialog(QStringLiteral("Writing calibration data …"), false);
    const TableFileCheck check = check_table_file(path);
    if (!check.table) {
        app_.update_log_label("Calibration table refused: " + check.reason, "red");
        finish_dialog(dialog, kIncorrect, pauses.step, pauses.message);
        return;
    }
    dialog->set_text(QStringLiteral("This process may take 1-15 seconds."));
    dialog->set_progress(0.1);
    // A copy of the checked table is captured by the worker, which also rereads the file by path.
    const device::CalibrationTable table = *check.table;
    run_job(
        dialog, [driver, path, table](const Publish&) { return write_table_file(*driver, path, table); },
        [this, dialog](const TransferOutcome& out) {
            finish_dialog(dialog, out.ok ? QStringLiteral("Success!") : QStringLiteral("Writing Error!"), pauses.step,
                          pauses.message);
            report(out, "Channel-2 calibration table written to the device.");
        });
}

void CalibrationController::do_calibration_spectrometr_file_dark() {
    const QString path = ask_open_file(QStringLiteral("Calibration file"),
                                       QStringLiteral("Calibration files (*.calib);;All files (*.*)"));
    if (path.isEmpty()) return;
    write_dark_from(to_path(path));
}

// The calibration file is adopted on the GUI thread. A refusal stops here; a warning is shown in
// orange but the write still goes on.
void CalibrationController::write_dark_from(const fs::path& path) {
    device::spectrometr_new* driver = app_.spectrometr();
    if (!driver || job_running_) return;
    QPointer<fui::ProgressDialog> dialog = open_dialog(QStringLiteral("Writing calibration data …"), false);
    const TransferOutcome adopted = adopt_calibration_file(*driver, path);
    if (!adopted.ok) {
        app_.update_log_label("Calibration file refused: " + adopted.error, "red");
        // A zero second pause closes the dialog right after the error text is set.
        finish_dialog(dialog, kIncorrect, pauses.step, std::chrono::milliseconds(0));
        return;
    }
    if (!adopted.warning.empty()) app_.update_log_label("Calibration file: " + adopted.warning, "orange");
    dialog->set_text(QStringLiteral("This process may take 1-5 seconds."));
    dialog->set_progress(0.1);
    // The job writes only channel 2's dark coefficients and polynomial, whichever channel the
    // driver has selected.
    run_job(
        dialog, [driver](const Publish& publish) { return write_channel_2_dark_and_polynomial(*driver, publish); },
        [this, dialog](const TransferOutcome& out) {
            finish_dialog(dialog, out.ok ? QStringLiteral("Success!") : QStringLiteral("Writing Error!!"), pauses.step,
                          pauses.message);
            report(out, "Channel-2 dark coefficients and polynomial written to the device.");
        });
}

}  // namespace q58::app::ui
