#pragma once
// The spectral calibration's handlers and the calibration download: the calibration panel's
// buttons (service edition), the information window `show__info` and its download prompt.
//
// Every device exchange runs on the controller's one worker while a modal progress window
// holds the input; the worker hands each update to the GUI thread. A failed or declined
// download never ends the program: the local calibration stays in use, the status line says
// so, and the prompt is offered again after the next Connect press or reconnection.
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "app/calibration.hpp"
#include "app/calibration_transfer.hpp"

class QDialog;

namespace q58::foundations::ui {
class ProgressDialog;
}

namespace q58::app::ui {

class App;
class CalibrationPanel;

class CalibrationController : public QObject {
    Q_OBJECT
public:
    // `panel` is null outside the service edition (only the download prompt is offered then).
    CalibrationController(App& app, CalibrationPanel* panel);
    ~CalibrationController() override;

    // ---- the information window and the download ----
    // A 400 x 200 modal window titled "  Information" over the main window; with `buttony` it
    // is the download prompt ("Yes" / "Quite"). Marks czy_otoworzono_okno_info.
    QDialog* show__info(const QString& info, bool buttony = true);
    // The prompt raised by the connection display when the device's calibration differs.
    void offer_calibration_download();
    void download_calibration_data();
    void close_app_due_to_calibration();
    // The connection display's once-a-second report; a reconnection re-arms a declined prompt.
    void follow_link(bool connected);
    // The Connect button was pressed: a declined prompt may be offered again.
    void connect_pressed();
    QPointer<QDialog> continue_window;

    // ---- the calibration panel ----
    void measure_channel_to_calibrate(int channel);
    void load_spectis_reference_spectrum();
    void load_reference_file(const std::filesystem::path& path);
    void do_calibration_spectrometr();
    void do_calibration_spectrometr_file();
    void write_table_from(const std::filesystem::path& path);
    void do_calibration_spectrometr_file_dark();
    void write_dark_from(const std::filesystem::path& path);

    const std::optional<ReferenceSpectrum>& reference() const { return reference_; }
    const std::vector<double>& calibration_frame(int channel) const;
    std::optional<double> calibration_time(int channel) const;
    bool job_running() const { return job_running_; }

    // Replaceable for tests: the file chooser (empty: cancelled) and the pauses of the dialogs.
    std::function<QString(const QString& caption, const QString& filter)> ask_open_file;
    struct Pauses {
        std::chrono::milliseconds step{1000};     // before "Success!" / "Inocrrect data!"
        std::chrono::milliseconds message{1500};  // a result shown before the dialog closes
        std::chrono::milliseconds failure{3000};  // "Stoped! Downloding Error!"
    } pauses;
    // Draws a channel's spectrum (1 or 2) over its wavelengths; the chart's main curve unless
    // replaced.
    std::function<void(int channel, const std::vector<double>& x, const std::vector<double>& y)> draw;
    // Draws a loaded reference spectrum: the main window's channel-1 drawing (white curve, its
    // colour values, the chart scaled to it) unless replaced.
    std::function<void(const std::vector<double>& x, const std::vector<double>& y)> draw_reference;

private:
    using Publish = std::function<void(const std::string& text, double progress)>;
    // Runs `work` on the worker while `dialog` shows its updates; `done` gets the outcome on the
    // GUI thread. Refused (false) while another job runs.
    bool run_job(QPointer<foundations::ui::ProgressDialog> dialog, std::function<TransferOutcome(const Publish&)> work,
                 std::function<void(const TransferOutcome&)> done);
    foundations::ui::ProgressDialog* open_dialog(const QString& title, bool indeterminate);
    void finish_dialog(QPointer<foundations::ui::ProgressDialog> dialog, const QString& text,
                       std::chrono::milliseconds first, std::chrono::milliseconds second);
    void wire_panel();
    void report(const TransferOutcome& out, const std::string& success);

    App& app_;
    CalibrationPanel* panel_;
    std::optional<ReferenceSpectrum> reference_;
    std::vector<double> frames_[2];
    std::optional<double> times_[2];
    bool job_running_ = false;
    bool reoffer_on_connect_ = false;
    std::jthread worker_;
};

}  // namespace q58::app::ui
