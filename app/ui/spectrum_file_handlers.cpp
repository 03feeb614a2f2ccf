// The File panel's handlers (spectrum files and the CSV export) and the two result windows that
// live beside the main window: the colorimetric report, handed the current measurement through
// "measurement.sepctr", and the LID visualiser, opened on an IES file.
#include <spdlog/spdlog.h>

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>

#include "app/spectrum_files.hpp"
#include "app/ui/app.hpp"
#include "app/ui/calibration_controller.hpp"
#include "app/ui/file_panel.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/measurements_panel.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/ui_helpers.hpp"
#include "foundations/ui/progress_window.hpp"
#include "foundations/ui/safe_gui_call.hpp"

namespace q58::app::ui {

namespace fs = std::filesystem;
namespace fui = q58::foundations::ui;

namespace {

// Both filters end in an all-files entry; the default suffix is passed separately at each call.
const QString kSpectrumFilter = QStringLiteral("Spectrometer files (*.sepctr);;All files (*.*)");
const QString kCsvFilter = QStringLiteral("CSV files (*.csv);;All files (*.*)");

// The chosen name goes through std::string, the form the spectrum-file functions take.
fs::path path_of(const QString& chosen) { return fs::path(chosen.toStdString()); }

// The test is case-sensitive on the last four characters: "lamp.ies" passes, while "lamp.IES" and
// the three-character "ies" do not.
bool ends_with_ies(const std::string& path) { return path.size() >= 4 && path.substr(path.size() - 4) == ".ies"; }

// The current measurement as it leaves the window, its colour verdict in its rows.
SpectrumRecord current_measurement(const AppState& s) {
    // Save, CSV export and the report all build their record here, so all three write the same
    // rows, wavelengths and values, with the too-weak flag folded into the rows.
    return record_with_verdict({s.info_to_save, s.measured_wavelenght, s.measured_values}, s.measured_too_weak);
}

}  // namespace

// Each chooser is filled only when empty, so one set before wiring is kept; both ask with the main
// window as parent and no caption.
void App::wire_file_panel() {
    if (!choose_file.open)
        choose_file.open = [this](const QString& filter, const QString& suffix) {
            return ask_file_name(root_.get(), false, QString(), filter, suffix);
        };
    if (!choose_file.save)
        choose_file.save = [this](const QString& filter, const QString& suffix) {
            return ask_file_name(root_.get(), true, QString(), filter, suffix);
        };
    FilePanel* file = mode_column_->frame7_left_file;
    connect(file->button_load, &QPushButton::clicked, this, fui::gui_handler([this] { load_file(); }));
    connect(file->button_save, &QPushButton::clicked, this, fui::gui_handler([this] { save_file(); }));
    connect(file->button_export_csv, &QPushButton::clicked, this, fui::gui_handler([this] { save_export_scv(); }));
    // Both report buttons, the File panel's and the measurement spin frame's, open the same
    // window; a null button is skipped.
    for (QPushButton* b : {file->button_generate_report,
                           mode_column_->frame7_left_measure->frame_measurement_spin->button_generate_report})
        if (b) connect(b, &QPushButton::clicked, this, fui::gui_handler([this] { show_measure_results_window(); }));
}

// ---- spectrum files ----

void App::save_file() {
    // An empty name returns with nothing written and the log left as it was.
    const QString chosen = choose_file.save(kSpectrumFilter, QStringLiteral("sepctr"));
    if (chosen.isEmpty()) return;
    try {
        // A failed write is logged and shown in orange; the state is not changed either way.
        save_file_nazwa(path_of(chosen), current_measurement(state_));
        update_log_label("Saved " + chosen.toStdString(), "green");
    } catch (const std::exception& e) {
        spdlog::error("Saving the spectrum failed: {}", e.what());
        update_log_label(std::string("The spectrum was not saved: ") + e.what(), "orange");
    }
}

void App::load_file() {
    const QString chosen = choose_file.open(kSpectrumFilter, QStringLiteral("sepctr"));
    // A name that is_spectrum_file_path refuses returns without any log line.
    if (!is_spectrum_file_path(chosen.toStdString())) return;
    load_spectrum_file(path_of(chosen));
}

bool App::load_spectrum_file(const fs::path& path) {
    SpectrumRecord record;
    try {
        // The whole file is read before any state is touched, so a throw here returns false with
        // the old measurement intact.
        record = read_spectrum_file(path);
    } catch (const std::exception& e) {
        // Nothing changes: neither the mode nor the current measurement.
        spdlog::error("Loading a spectrum file failed: {}", e.what());
        update_log_label(std::string("The file was not loaded: ") + e.what(), "orange");
        return false;
    }
    // The doubt and the verdict are taken here because the record's members are moved out below.
    const auto doubt = spectrum_doubt(record);
    // The file's verdict (or, for a file without one, that of its values) decides its colour.
    const colorimetry::ColourVerdict verdict = record_verdict(record);
    state_.co_robimy = mode::load;
    // The verdict goes into the info rows only when there are values; a file without values keeps
    // its rows as they were.
    state_.info_to_save = record.values.empty() ? std::move(record.info)
                                                : colorimetry::rows_with_verdict(std::move(record.info), verdict);
    state_.measured_wavelenght = std::move(record.wavelengths);
    state_.measured_values = std::move(record.values);
    state_.measured_too_weak = !verdict.gives_colour;
    state_.measured_saturated = verdict.saturated;
    // A file without values still switches to load mode and replaces the measurement, but draws
    // nothing.
    if (!state_.measured_values.empty())
        rysuj_channel_2(state_.measured_wavelenght, state_.measured_values, true, true, true, verdict.gives_colour,
                        verdict.amounts_stand());
    // Said last: an earlier "not loaded" must not stand over the new data.
    if (doubt)
        update_log_label("Loaded " + path.string() + ", but " + *doubt + ".", "orange");
    else
        update_log_label("Loaded " + path.string(), "green");
    // True also for a file without values; false comes only from a failed read.
    return true;
}

// Follows the same path as save_file, but writes CSV; a failure leaves the state as it was.
void App::save_export_scv() {
    const QString chosen = choose_file.save(kCsvFilter, QStringLiteral("csv"));
    if (chosen.isEmpty()) return;
    try {
        write_spectrum_csv(path_of(chosen), current_measurement(state_));
        update_log_label("Exported " + chosen.toStdString(), "green");
    } catch (const std::exception& e) {
        spdlog::error("The CSV export failed: {}", e.what());
        update_log_label(std::string("The CSV file was not written: ") + e.what(), "orange");
    }
}

// ---- the colorimetric report ----

void App::show_measure_results_window() {
    // A measurement whose value and wavelength counts differ is refused like an empty one; for
    // example, 401 values against 400 wavelengths get the info box.
    if (state_.measured_values.empty() || state_.measured_values.size() != state_.measured_wavelenght.size()) {
        show__info(QStringLiteral("No measurement to make Report."));
        return;
    }
    // The info box appears only when a calibration controller exists. The QPointer turns null if
    // the dialog is destroyed elsewhere, so close_info never touches a deleted widget.
    QPointer<QDialog> info =
        calibration_ ? calibration_->show__info(QStringLiteral("Report in progress.."), false) : nullptr;
    // This lets the info box paint before the save and the report window block the GUI thread.
    QCoreApplication::processEvents();
    const auto close_info = [&info] {
        if (info) info->close();
    };
    // The report reads the measurement back from this fixed name in files_dir_, not from the
    // state.
    const fs::path file = files_dir_ / "measurement.sepctr";
    try {
        save_file_nazwa(file, current_measurement(state_));
    } catch (const std::exception& e) {
        close_info();
        spdlog::error("The measurement for the report was not saved: {}", e.what());
        update_log_label(std::string("The measurement could not be saved for the report: ") + e.what(), "orange");
        return;
    }
    // When no report window can be made, the info box closes and nothing else is said.
    ColorReportWindow* report = create_measure_raport(files_dir_);
    if (!report) {
        close_info();
        return;
    }
    // The spectrum is loaded before the window is shown, so it appears already filled.
    report->load_file_spectrum(file.string());
    close_info();
    QWidget* w = report->root();
    w->show();
    w->raise();
    set_window_on_screen(w);
}

// ---- the LID visualiser ----

void App::load_ies_file() {
    // The empty suffix adds no default extension; the name is checked below instead.
    const QString chosen =
        choose_file.open(QStringLiteral("IES files (*.ies);;All files (*)"), QString());
    if (chosen.isEmpty()) return;
    const std::string path = chosen.toStdString();
    if (!ends_with_ies(path)) {
        // Only a name ending in ".ies" is opened: the person is told why nothing else is.
        update_log_label("Not opened: " + path + " is not an IES file (its name does not end in \".ies\").",
                         "orange");
        return;
    }
    load_ies_file_path(path);
}

void App::load_ies_file_path(const std::string& path) {
    try {
        std::error_code ec;
        // When fs::absolute fails, the path as given is used. For example, a relative
        // "lamps/a.ies" with "/data" as working directory stores "/data/lamps" as the LID save
        // directory.
        const fs::path absolute = fs::absolute(fs::path(path), ec);
        state_.path_to_lid_save_dict = (ec ? fs::path(path) : absolute).parent_path().string();
        state_.plik_ies = path;
        // Any exception while opening is only logged as a warning.
        show_solid_results_window();
    } catch (const std::exception& e) {
        // The main window goes on; the visualiser says itself what it could not read.
        spdlog::warn("Opening {} in the visualiser failed: {}", path, e.what());
    }
}

void App::show_solid_results_window() {
    // Without a visualiser nothing happens, not even the progress window.
    if (!has_lid_visualiser()) return;
    auto progress = std::make_unique<fui::progress_window>(QStringLiteral("Summary LID measurement in progrss."),
                                                           QStringLiteral("white"), QString(), QStringLiteral("white"),
                                                           false, root_.get());
    QCoreApplication::processEvents();
    // The window is made once and then reused; its first creation takes the save directory stored
    // by load_ies_file_path.
    LidVisualiserWindow* window = window_ies_raport();
    if (!window) {
        window = create_window_ies_raport(state_.path_to_lid_save_dict);
        // The unique_ptr removes the progress window on this early return as well.
        if (!window) return;
        window->root()->adjustSize();
    }
    QWidget* w = window->root();
    w->show();
    w->raise();
    QCoreApplication::processEvents();
    // The progress window goes before the file is read: the visualiser shows its own.
    try {
        // The progress window may already be gone; WindowGoneError is then ignored so the file is
        // still loaded.
        progress->close_x();
    } catch (const fui::WindowGoneError&) {
    }
    window->load_ies(state_.plik_ies);
    set_window_on_screen(w);
}

// Brings an existing visualiser forward without reading the file again; without one it does
// nothing.
void App::show_solid_results_window_show() {
    LidVisualiserWindow* window = window_ies_raport();
    if (!window) return;
    window->root()->show();
    window->root()->raise();
    set_window_on_screen(window->root());
}

void App::quit_solid_window() {
    LidVisualiserWindow* window = window_ies_raport();
    if (!window) return;
    // Settings are saved before hiding, and any mouse or keyboard grab held by the window is
    // released so input does not stay captured. The window is hidden, not destroyed, so it can be
    // shown again as it was.
    window->save_report_settings();
    QWidget* w = window->root();
    if (QWidget::mouseGrabber() == w) w->releaseMouse();
    if (QWidget::keyboardGrabber() == w) w->releaseKeyboard();
    w->hide();
}

}  // namespace q58::app::ui
