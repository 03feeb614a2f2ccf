#pragma once
// "Moving Head LID Measurements": the Custom-mode panel of the moving head. Its "Fixture
// Control" frame loads the head's GDTF file, picks the mode and start address, connects the
// USB-DMX adapter and selects a stored calibration; its "Measurements" frame sets how a head
// calibration or measurement runs and starts and stops them. It owns the measurement overlay
// that lies over the main window's chart during a run.
//
// The main window puts the panel into a scroll area of its left column.
//
// The application's moving-head fields live in the AppState the panel is given; the main window
// and the devices are reached through Services. GUI thread only.
#include <QFrame>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "device/clock.hpp"
#include "sequencer/head_calibration.hpp"
#include "sequencer/head_measurement.hpp"
#include "sequencer/head_positioning.hpp"
#include "sequencer/head_run_control.hpp"
#include "sequencer/ui/calibration_browser.hpp"
#include "sequencer/ui/double_click_guard.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace q58::app {
struct AppState;
}

namespace q58::sequencer {
class ruchoma_glowa;
}

namespace q58::sequencer::ui {

class DmxFixtureControls;
class HeadMeasurementOverlay;

class MovingHeadPanel : public QFrame {
    Q_OBJECT
public:
    struct Services {
        QWidget* main_window = nullptr;  // parent of the dialogs
        QWidget* chart_area = nullptr;   // where the overlays lie
        QString images_dir;              // files/Calibration_data/Images
        // Places an overlay over the chart and takes it away; empty: shown or hidden in place.
        std::function<void(QWidget*)> show_overlay;
        std::function<void(QWidget*)> hide_overlay;
        std::function<bool()> spectrometer_connected;
        std::function<void()> reconnect_spectrometer;
        // Asks whether a head run may take the shared state number (a refusal names the running
        // sequence on the status line).
        std::function<bool(HeadRun)> may_start;
        std::function<void(const QString&)> show_info;  // the information window
        std::function<void()> request_immediate_tick;
        std::function<void(const std::string& text, const std::string& colour)> status_line;
        std::function<void()> cancel_point_measurement;
        std::function<void()> load_ies_file;
        std::function<void()> show_solid_results_window_show;
        // The current averaging number of the point measurement (N_do_usredniana).
        std::function<int()> averaging_number;
        // A folder for "Path to Save"; empty: the platform's folder dialog.
        std::function<QString()> choose_folder;
        std::function<QString()> choose_gdtf_file;
        // The point measurement of the head runs; without one no calibration step runs.
        std::shared_ptr<LidSpectrometer> point_measurement;
        std::shared_ptr<device::Clock> clock;  // empty: the steady clock
        // A spectrum of 380..780 nm at 1 nm on the main chart (fill, all colour views).
        std::function<void(const std::vector<double>&, bool, bool)> draw_spectrum;
        // The LID visualiser opened on a head measurement's IES file.
        std::function<void(const std::string& path)> load_ies_file_path;
        // One automatic exposure of channel 2 with a longest integration time in µs.
        std::function<void(int time_max_us)> auto_exposure;
        // The operator's STOP of a run: what stops with it (the goniometer's arm).
        std::function<void()> on_operator_stop;
    };

    MovingHeadPanel(ruchoma_glowa& glowa, app::AppState& state, Services services, QWidget* parent = nullptr);
    ~MovingHeadPanel() override;

    // ---- widgets of the "Fixture Control" frame ----
    QPushButton* button_load = nullptr;
    QPushButton* select_calib_fix_buttno = nullptr;
    QPushButton* show_channels_button = nullptr;
    QLabel* name_head = nullptr;
    QComboBox* modes_spinbox = nullptr;
    QLineEdit* entry_dmx_channel = nullptr;
    QWidget* frame_head_param = nullptr;
    QPushButton* button_connect_glowa = nullptr;
    QComboBox* speed_spinbox = nullptr;
    // ---- widgets of the "Measurements" frame ----
    QPushButton* info_button = nullptr;
    QPushButton* show_overlay_button = nullptr;
    QComboBox* chose_tryb_kalibracji_box = nullptr;
    QPushButton* button_start_kalibracja = nullptr;
    QComboBox* pan_range_spinbox = nullptr;
    QLineEdit* entry_PAN = nullptr;
    QComboBox* tilt_range_spinbox = nullptr;
    QLineEdit* entry_TILT = nullptr;
    QComboBox* step_t_dmx_spinbox = nullptr;
    QLineEdit* entry_step_t_dmx = nullptr;
    QComboBox* average_dmx_spinbox = nullptr;
    QLineEdit* entry_average_dmx = nullptr;
    QLineEdit* entry_R_dmx = nullptr;
    QLineEdit* entry_krokC_dmx = nullptr;
    QLineEdit* entry_y_dmx = nullptr;
    QCheckBox* fliker_LID_checkbox_dmx = nullptr;
    QCheckBox* measure_out_spot_LID_checkbox_dmx = nullptr;
    QLabel* label_choose_dir_dmx = nullptr;
    QPushButton* button_choos_dir_LID_dmx = nullptr;
    QComboBox* chose_tryb_pomiaru_box = nullptr;
    QPushButton* button_start_pomiar = nullptr;
    QTextEdit* text_box = nullptr;
    QPushButton* button_load_ies_data_dmx = nullptr;
    QPushButton* button_show_ies_dmx = nullptr;

    HeadMeasurementOverlay* frame_measure_2() const { return overlay_; }
    DmxFixtureControls* fixture_controls() const { return fixture_.get(); }
    HeadRunControl& run_control() { return *run_control_; }
    HeadPositioner& positioner() { return positioner_; }
    HeadCalibration* calibration() { return calibration_.get(); }
    HeadMeasurement* measurement() { return measurement_.get(); }

    // ---- handlers ----
    void on_off_custom_PAN();
    void on_off_custom_TILT();
    void on_off_step_t_dmx();
    void on_off_average_dmx();
    void choose_dir_LID_dmx_to_save();
    void open_calibration_browser();
    void show_frame_channel_dmx_measure();
    void hide_frame_channel_dmx_measure();
    void hide_frame_channel_dmx();

    // ---- operations for the runs ----
    void add_info_dmx(const QString& info, int style = 1);
    void aktualizacja_dmx_entries();
    void set_normal_dmx_entries();
    // A line for the panel's information box (begins with a line break); scrolls to the end.
    void append_text(const QString& line);

    CalibrationBrowser* calibration_browser() const { return browser_; }

private:
    class Host;
    class CalibrationView;
    struct Binding {
        QLineEdit* box;
        HeadEntry entry;
        std::function<void(double)> store;
        std::function<QString()> accepted_text;
    };

    QWidget* build_fixture_frame();
    QWidget* build_measurements_frame();
    // Checks the box on every key and on Return; a refusal puts accepted_text back.
    void bind_value_box(QLineEdit* box, HeadEntry entry, std::function<void(double)> store,
                        std::function<QString()> accepted_text);
    void check_box(const Binding& b, EntryCheck when);
    void lock_controls(HeadRun run);
    void unlock_controls();
    void set_start_colour(QPushButton* button, bool running);
    QString path_label_text(bool chosen) const;

    ruchoma_glowa& glowa_;
    app::AppState& s_;
    Services services_;
    HeadPositioner positioner_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<HeadRunControl> run_control_;
    std::shared_ptr<device::Clock> clock_;
    std::unique_ptr<CalibrationView> calibration_view_;
    std::unique_ptr<HeadCalibration> calibration_;
    std::unique_ptr<HeadMeasurementView> measurement_view_;
    std::unique_ptr<HeadMeasurement> measurement_;
    std::unique_ptr<DmxFixtureControls> fixture_;
    HeadMeasurementOverlay* overlay_ = nullptr;
    QPointer<CalibrationBrowser> browser_;
    bool overlay_shown_ = false;
    bool calibration_loaded_ = false;  // a record chosen or a calibration made since the head was loaded
};

}  // namespace q58::sequencer::ui
