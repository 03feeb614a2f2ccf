#pragma once
// How the subsystems above the main window plug into it. The program (program/) registers an
// implementation of each; app/ never depends on them. Until one is registered, what needs it is
// not offered: without a sequencer the Custom combo has no LID or moving-head entry, without a
// colorimetric report no "Generate Report" button, and the windows are never built.
//
// Everything here is called on the GUI thread.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace q58::app::ui {

class App;

// The measurement sequencer: the goniometer LID run and the moving-head runs.
//
// What the main window calls:
// - at start-up, while the Custom panel is built: the LID panel, then the moving-head panel
//   (building it creates the moving-head driver `glowa` and clears `kalibracja_dmx` and
//   `pomiar_dmx`; its chart overlays `frame_measure_2` and `frame_channels` are made as children
//   of App::chart_area() and placed with ChartArea::show_overlay);
// - in every pass of the tick while the mode is "Custom", behind the gates below: its three
//   blocks, each one step of its run; a block never schedules a pass itself;
// - when the mode column hides the chart overlays: the two hide operations, which do nothing
//   while their overlay is not shown;
// - when the program closes, before its event loop ends: program_closing, then finish_writing.
//
// What the sequencer uses of App: the shared state (App::state(): the run flags, `zmiana_stanu`,
// its own fields), the spectrometer driver, update_log_label, try_start_procedure (its START
// handlers ask before they arm a run; a refusal is already on the status line) and
// request_immediate_pass (the moving-head START/STOP handlers, after every press).
class SequencerPlugin {
public:
    virtual ~SequencerPlugin() = default;

    // `frame_measurement_LID` and `frame_measurement_LID_MH`, children of `parent`.
    virtual QWidget* build_lid_panel(QWidget* parent) = 0;
    virtual QWidget* build_moving_head_panel(QWidget* parent) = 0;

    virtual bool goniometer_window_exists() const = 0;  // gate of the LID block
    virtual bool head_driver_exists() const = 0;        // gate of the two moving-head blocks

    virtual void goniometer_lid_block() = 0;
    virtual void head_calibration_block() = 0;
    virtual void head_measurement_block() = 0;

    virtual void hide_frame_channel_dmx_measure() = 0;
    virtual void hide_frame_channel_dmx() = 0;

    // The program is closing (the main window's close, or a signal that asks for it): no run
    // takes another step, and every motion stops at once (the goniometer's arm; a moving head
    // stays where it stands).
    virtual void program_closing() {}
    // The program is closing: returns once every result file a run has handed over is written.
    virtual void finish_writing() {}
};
using SequencerFactory = std::function<std::unique_ptr<SequencerPlugin>(App& app)>;

// The LID visualiser window, built once on first use and then shown and hidden.
class LidVisualiserWindow {
public:
    virtual ~LidVisualiserWindow() = default;
    // The window itself; the main window shows, hides and centres it.
    virtual QWidget* root() = 0;
    // A path containing ".ies": shows the window and loads the file in the background; an empty
    // path asks for a file first. Returns at once.
    virtual void load_ies(const std::string& path) = 0;
    // Writes the report settings as shown; the main window calls it when it hides the window.
    virtual void save_report_settings() = 0;
};
// dict_path: the folder where the window saves its reports, fixed for its life.
using LidVisualiserFactory =
    std::function<std::unique_ptr<LidVisualiserWindow>(const std::filesystem::path& dict_path, QWidget* parent)>;

// The colorimetric report window, built once on first use.
class ColorReportWindow {
public:
    virtual ~ColorReportWindow() = default;
    virtual QWidget* root() = 0;
    // Loads a ".sepctr" spectrum file (asks for one when the path is empty) and shows its
    // colorimetric values.
    virtual void load_file_spectrum(const std::string& path) = 0;
};
using ColorReportFactory =
    std::function<std::unique_ptr<ColorReportWindow>(const std::filesystem::path& dict_path, QWidget* parent)>;

struct AppPlugins {
    SequencerFactory sequencer;
    LidVisualiserFactory lid_visualiser;
    ColorReportFactory color_report;
};

}  // namespace q58::app::ui
