#pragma once
// The main window's application object: one per process. It owns the root window, the
// spectrometer driver for the life of the process, every region and panel of the main window
// (built once at start-up, afterwards only placed and removed), the tick, and the child
// windows (built on first use). Its state lives in one AppState; the regions and procedures
// live in classes of their own, which App builds and wires.
//
// Start-up: the constructor shows the splash; 100 ms later build_app reads the installation
// files, creates and connects the driver and builds every panel; finish_loading (twice, the
// second harmlessly) shows the window; start_spectr, 2 s after the build, starts the tick.
#include <QObject>
#include <QPointer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/installation_files.hpp"
#include "app/procedures.hpp"
#include "app/ui/installation_images.hpp"
#include "app/ui/plugins.hpp"
#include "app/ui/spectrum_drawing.hpp"
#include "app/point_measurement.hpp"
#include "device/spectrometer_driver.hpp"
#include "foundations/ui/splash_screen.hpp"

namespace q58::app {
class SpectrometerAccess;
class Tick;
}  // namespace q58::app

namespace q58::app::ui {

class CalibrationController;
class FilterDarkController;
class StabilityController;
class ChartArea;
class ColourViews;
class ConnectionDisplay;
class MeasurementControl;
class MainWindow;
class ModeColumn;
class OptionsBar;
class ResultsPanel;
class SpectrumDrawing;
class SpectrumNavigation;
class StabilityChartOverlay;
class TouchNavigation;
class StabilityPanel;
class StatusLine;
class TopBar;
class WavelengthTable;
class WifiConfigurator;
class DeviceSettingsWindow;

// The fixed delays of the start-up and the tick's period.
struct AppTimings {
    std::chrono::milliseconds build{100};     // constructor to build_app
    std::chrono::milliseconds finish{500};    // to each finish_loading
    std::chrono::milliseconds maximize{100};  // end of the build to maximize_window
    std::chrono::milliseconds start{2000};    // end of the build to start_spectr
    std::chrono::milliseconds tick{50};       // end of a pass to the next
};

struct AppOptions {
    std::filesystem::path local_dir;  // the main data folder ("Q58 Spectrometer"); FILES_DIR is its "files"
    std::filesystem::path home;       // empty: $HOME; its "Documents" is the fall-back result folder
    AppPlugins plugins;
    // The driver's options; its data folder defaults to local_dir. App starts the driver itself.
    device::DriverOptions driver;
    AppTimings timings;
    // Shows the start-up's problems (malformed installation files, missing pictures) in one
    // message; a non-modal message box unless replaced.
    std::function<void(const QString& text)> show_startup_problems;
    // The end of close_app: ends the event loop unless replaced.
    std::function<void()> quit;
    // The build could not be completed (the window cannot be made): the reason is shown and the
    // program ends; a dialog (on a display) and the end of the event loop unless replaced.
    std::function<void(const QString& reason)> on_build_failure;
};

class App : public QObject {
    Q_OBJECT
public:
    explicit App(AppOptions options);
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // ---- start-up and end ----
    void build_app();
    void finish_loading();
    void start_spectr();
    void close_app();
    bool built() const { return built_; }
    // Why the start found no usable calibration record (empty when it found one).
    const std::string& calibration_problem() const { return calibration_problem_; }
    // The build threw: the window could not be made and the program is ending.
    bool build_failed() const { return build_failed_; }

    // ---- status line, child windows ----
    void update_log_label(const std::string& text, const std::string& color = "white");
    void set_window_on_screen(QWidget* window);

    // ---- installation files ----
    void update_add_file();
    void set_ip();
    // A new device address (from "SET  IP" or the Wi-Fi window): the driver's host, both files,
    // the IP entry. The caller has checked it is an address literal.
    void adopt_host(const std::string& host);

    // ---- modes ----
    void open_file_window();
    void open_measure_window();
    void open_custom_window();
    void change_type_measurement();
    void change_type_measurement_custom();
    void hide_chart_overlays();
    // The mode combos follow the runs: each is locked while a run of a panel it chooses runs
    // (called after every pass of the tick).
    void lock_mode_combos();
    void show_frame_stability();
    void hide_frame_stability();
    // Live view off: the driver's acquisition stopped, the box unticked, "Connect" enabled, no
    // mode panel, the mode empty.
    void stop_live_view();

    // ---- connection ----
    void connect_spectrometr();
    void try_connect_spectrometr();

    // ---- spectrum drawing and chart navigation ----
    DrawResult rysuj_channel_2(const std::vector<double>& xx, const std::vector<double>& yy, bool czy_fill = false,
                               bool czy_all = true, bool czy_table = true, bool colour = true, bool amounts = true);
    DrawResult rysuj_channel_1(const std::vector<double>& xx, const std::vector<double>& yy, bool colour = true,
                               bool amounts = true);
    void rysuj_channel_both(const std::vector<double>& xx1, const std::vector<double>& yy1,
                            const std::vector<double>& xx2, const std::vector<double>& yy2);
    SpectrumDrawing* drawing() const { return drawing_.get(); }
    MeasurementControl* measurement() const { return measurement_.get(); }
    SpectrumNavigation* navigation() const { return navigation_; }
    // Touch navigation for a chart of the main window or of a plugged-in panel; `mode` is the
    // chart's mode field ("fit all" or "zoom").
    TouchNavigation* _enable_touch_nav(foundations::ui::Figure* figure, std::string& mode, bool stability_chart = false,
                                       double min_span_x = 1e-9, double min_span_y = 1e-9);

    // ---- procedures and the tick ----
    // True when `p` may start; otherwise the running procedure is named on the status line.
    bool try_start_procedure(Procedure p);
    // One immediate pass of the tick (START/STOP handlers); it arms no timer and does not nest.
    void request_immediate_pass();
    Tick* tick() const { return tick_.get(); }

    // ---- what the panels and the plugged-in subsystems reach ----
    AppState& state() { return state_; }
    const std::filesystem::path& local_dir() const { return local_dir_; }
    const std::filesystem::path& files_dir() const { return files_dir_; }
    const InstallationFilePaths& installation_paths() const { return paths_; }
    MainWindow* root() const { return root_.get(); }
    foundations::ui::SplashScreen* splash() const { return splash_; }
    device::spectrometr_new* spectrometr() const { return spectrometr_.get(); }
    SpectrometerAccess* spectrometer_access() const { return access_.get(); }
    InstallationImages& images() { return images_; }
    TopBar* top_bar() const { return top_bar_; }
    OptionsBar* options_bar() const { return options_bar_; }
    ChartArea* chart_area() const { return chart_area_; }
    WavelengthTable* wavelength_table() const { return wavelength_table_; }
    ResultsPanel* results_panel() const { return results_panel_; }
    ColourViews* colour_views() const { return colour_views_; }
    ModeColumn* mode_column() const { return mode_column_; }
    StabilityPanel* stability_panel() const { return stability_panel_; }
    StabilityChartOverlay* frame_measure_3() const { return frame_measure_3_; }
    StatusLine* status_line() const { return status_line_; }
    SequencerPlugin* sequencer() const { return sequencer_.get(); }
    // Child windows of the plugged-in subsystems: null until built, and always null when the
    // program has no such subsystem. The create_ operations build them once, with the folder
    // given at that first call, and return the existing window afterwards.
    LidVisualiserWindow* window_ies_raport() const { return window_ies_raport_.get(); }
    ColorReportWindow* measure_raport() const { return measure_raport_.get(); }
    LidVisualiserWindow* create_window_ies_raport(const std::filesystem::path& dict_path);
    ColorReportWindow* create_measure_raport(const std::filesystem::path& dict_path);
    // "Generate Report": saves the current measurement as measurement.sepctr in the files folder
    // and shows it in the colorimetric report window (built on first use).
    void show_measure_results_window();

    // ---- spectrum files and the LID visualiser (app/ui/spectrum_file_handlers.cpp) ----
    void save_file();
    void load_file();
    void save_export_scv();
    // Loads a spectrum file as the current measurement and draws it; a file that is no spectrum
    // file is named on the status line and changes nothing. False when it was refused.
    bool load_spectrum_file(const std::filesystem::path& path);
    // "Load IES" and the sequencer's opening of an IES file just written.
    void load_ies_file();
    void load_ies_file_path(const std::string& path);
    void show_solid_results_window();
    void show_solid_results_window_show();
    void quit_solid_window();
    // The file dialogs, replaceable for tests: an empty text is a cancelled dialog. `filter` in
    // the dialogs' form ("Spectrometer files (*.sepctr);;All files (*.*)"), `suffix` without dot.
    struct FileChooser {
        std::function<QString(const QString& filter, const QString& suffix)> open;
        std::function<QString(const QString& filter, const QString& suffix)> save;
    };
    FileChooser choose_file;

    // ---- the device settings dialog (app/ui/device_settings_handlers.cpp) ----
    void open_settings_window();
    void update_data_in_setting_window();
    void close_setting_window();
    // Null until the first "Settings".
    DeviceSettingsWindow* settings_window() const { return settings_window_; }
    bool has_lid_visualiser() const { return static_cast<bool>(options_.plugins.lid_visualiser); }
    bool has_color_report() const { return static_cast<bool>(options_.plugins.color_report); }

    // The Wi-Fi provisioning window as the main window uses it, set when that window is built:
    // the address it hands over (taken once, its flag cleared) and the address "SET  IP" gives it.
    struct WifiWindowLink {
        std::function<std::optional<std::string>()> take_new_address;
        std::function<void(const std::string&)> set_ip;
    };
    WifiWindowLink wifi_window;

    // ---- calibration download and information windows ----
    // The calibration panel's handlers, the information window and the download prompt; built
    // with the panels (null before).
    CalibrationController* calibration() const { return calibration_.get(); }
    // A 400 x 200 modal information window over the main window; with `buttony` it is the
    // calibration-download prompt ("Yes" downloads channel 2's calibration from the device,
    // "Quite" goes on with the local one). The connection display opens the prompt itself.
    void show__info(const QString& info, bool buttony = false);

    // ---- point measurement, stability, filter and dark current ----
    // The point measurement of the stability run and the sequencer's runs (built with the
    // driver): start() and the flag for the tick's polling, the blocking form for callers that
    // can wait.
    PointMeasurement* point_measurement() const { return point_.get(); }
    StabilityController* stability() const { return stability_.get(); }
    FilterDarkController* filter_dark() const { return filter_dark_.get(); }

    // ---- the Wi-Fi provisioning window ----
    // The Wi-Fi button: builds the window on first use, lends it the driver's link while the
    // driver is connected by USB (none otherwise) and shows it.
    void on_off_wifi();
    // Null until the first on_off_wifi.
    WifiConfigurator* window_wifi() const { return window_wifi_; }

    // Problems met while starting (also logged); shown once when the window first shows.
    const std::vector<std::string>& startup_problems() const { return startup_problems_; }

private:
    void read_installation_files();
    void create_driver();
    void settle_driver_address();
    void lay_out_regions();
    void build_mode_column();
    void wire_handlers();
    void wire_tick();
    void mode_button(const std::string& pressed);
    void splash_progress(double value, const char* text);
    void build_steps();
    void report_startup_problems();

    AppOptions options_;
    std::filesystem::path local_dir_, files_dir_;
    InstallationFilePaths paths_;
    InstallationImages images_;
    AppState state_;
    std::vector<std::string> startup_problems_;
    std::string calibration_problem_;
    bool problems_reported_ = false;
    bool shown_ = false;
    bool built_ = false;
    bool building_ = false;
    bool build_failed_ = false;
    bool close_requested_ = false;
    std::optional<std::string> add_file_address_;

    std::unique_ptr<device::spectrometr_new> spectrometr_;
    std::unique_ptr<SpectrometerAccess> access_;
    std::unique_ptr<MainWindow> root_;
    QPointer<foundations::ui::SplashScreen> splash_;
    TopBar* top_bar_ = nullptr;
    OptionsBar* options_bar_ = nullptr;
    ChartArea* chart_area_ = nullptr;
    WavelengthTable* wavelength_table_ = nullptr;
    ResultsPanel* results_panel_ = nullptr;
    ColourViews* colour_views_ = nullptr;
    ModeColumn* mode_column_ = nullptr;
    StabilityPanel* stability_panel_ = nullptr;
    StabilityChartOverlay* frame_measure_3_ = nullptr;
    StatusLine* status_line_ = nullptr;
    std::unique_ptr<ConnectionDisplay> connection_;
    std::unique_ptr<CalibrationController> calibration_;
    std::unique_ptr<PointMeasurement> point_;  // its worker ends before the driver goes
    std::unique_ptr<StabilityController> stability_;
    std::unique_ptr<FilterDarkController> filter_dark_;
    WifiConfigurator* window_wifi_ = nullptr;  // a child of the root window, built once
    DeviceSettingsWindow* settings_window_ = nullptr;  // a child of the root window, built once
    void wire_file_panel();
    void wifi_follow_link(bool connected, bool wifi_link);  // its worker ends before the driver goes
    std::unique_ptr<SpectrumDrawing> drawing_;
    SpectrumNavigation* navigation_ = nullptr;
    // After the driver: its worker is ended before the driver goes.
    std::unique_ptr<MeasurementControl> measurement_;
    std::unique_ptr<Tick> tick_;
    // Destroyed before the root window, whose children their windows may be.
    std::unique_ptr<SequencerPlugin> sequencer_;
    std::unique_ptr<LidVisualiserWindow> window_ies_raport_;
    std::unique_ptr<ColorReportWindow> measure_raport_;
};

}  // namespace q58::app::ui
