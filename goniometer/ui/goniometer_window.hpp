#pragma once
// App_goniometr, the goniometer control window: a fixed 1024 x 600 touch window beside the goniometer. It
// owns the controller driver (`goniometr`), shows whether the controller is connected, polls
// it every 100 ms while it is, shows positions, speeds and run hours, supervises homing and
// the safety latch, and carries the Control, Settings and Service tabs with the bottom bar of
// Connect, STOP, Unlock and Wi-Fi.
//
// Created once (App_goniometr(main_path, parent)) and hidden on close; its driver lives as
// long as it. Everything here runs on the GUI thread; the driver's thread reaches it only
// through queued calls.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "device/clock.hpp"
#include "goniometer/goniometer_log.hpp"
#include "goniometer/goniometer_settings.hpp"
#include "goniometer/log_export.hpp"
#include "goniometer/goniometer_driver.hpp"
#include "goniometer/self_tests.hpp"
#include "goniometer/service_login.hpp"
#include "goniometer/service_plan.hpp"
#include "goniometer/window_rules.hpp"
#include "goniometer/window_supervisor.hpp"
#include "foundations/platform/process_runner.hpp"

class QButtonGroup;
class QDialog;
class QFrame;
class QVBoxLayout;

namespace q58::goniometer::ui {

class OnScreenKeyboardNumber_gonio;
class ServiceApp;
class ServiceLoginWindow;
class progress_window_gonio;

// What the window runs on; tests give a virtual clock, manual timers and an emulated
// controller.
struct WindowServices {
    std::shared_ptr<device::Clock> clock;                               // empty: the steady clock
    std::shared_ptr<Scheduler> timers;                                  // empty: the window's Qt timers
    GoniometerOptions driver;                                           // ports, link and clock of the driver
    std::function<bool()> internet_check;                               // empty: the installation's check
    std::function<std::chrono::system_clock::time_point()> wall_clock;  // log time stamps
    std::shared_ptr<UsbStickFinder> usb;                                // empty: the system's stick search
    Today today;                                                        // empty: the local date
    std::optional<std::uint32_t> self_test_seed;                        // empty: a random seed
    std::shared_ptr<foundations::ProcessRunner> wifi_tools;            // empty: the system's Wi-Fi tools
    std::string wifi_system;                                            // empty: this machine's system
};

class App_goniometr : public QWidget, public WindowView, public GoniometerHost, public SelfTestView {
    Q_OBJECT
public:
    // `main_path`: the files folder of the local data folder, ending in "/".
    App_goniometr(const QString& main_path, QWidget* parent = nullptr, WindowServices services = {});
    ~App_goniometr() override;

    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 600;
    // Lines the Service tab's log view keeps.
    static constexpr int kLogViewLines = 2000;

    // ---- the driver and what the sequencer reads ----
    std::unique_ptr<new_goniometr> goniometr;
    int speed_1_move() const { return jog_->speed_1_move; }
    int speed_2_move() const { return jog_->speed_2_move; }
    int speed_3_move() const { return jog_->speed_3_move; }
    double step_ruch() const { return jog_->step_ruch; }
    double speed_LID_custom = 0.25;
    double speed_LID_scen_12 = 0.5;
    GoniometerSupervisor& supervisor() { return *supervisor_; }

    // ---- window state ----
    // The last time an entry was focused, tapped or typed into; empty once a typed value was
    // taken (the entry then follows the driver again at once).
    std::optional<device::Clock::time_point> t_fokus_entry;
    bool slider_press = false;
    bool czy_otoworzono_okno = false;
    bool czy_serwice_open = false;
    bool screen_full = false;
    std::filesystem::path logs_path() const { return log_.logs_path(); }
    const GoniometerSettings& settings() const { return settings_; }

    // ---- widgets (index 0 = C, 1 = γ, 2 = Z) ----
    QPushButton* control_button = nullptr;
    QPushButton* settings_button = nullptr;
    QPushButton* service_button = nullptr;
    QStackedWidget* tabs = nullptr;
    QWidget* control_tab = nullptr;
    QWidget* settings_tab = nullptr;
    QWidget* service_tab = nullptr;
    QLabel* picture = nullptr;
    QPushButton* button_connect = nullptr;
    QLabel* log_label = nullptr;
    QPushButton* button_stop = nullptr;
    QPushButton* button_odblokuj = nullptr;
    QPushButton* button_wifi = nullptr;
    std::array<QLineEdit*, 3> custom_entries{};
    std::array<QLineEdit*, 3> globa_entries{};
    // Jog buttons per axis: small plus, large plus, small minus, large minus.
    std::array<std::array<QPushButton*, 4>, 3> jog_buttons{};
    QPushButton* button_set_custom_zero = nullptr;
    QPushButton* button_go_custom_zero = nullptr;
    std::array<QLineEdit*, 3> spedd_etnry{};
    std::array<QSlider*, 3> motor_speeds{};
    QProgressBar* progress_c = nullptr;
    QProgressBar* progress_y = nullptr;
    QProgressBar* progress_z = nullptr;
    QLabel* progress_c_label = nullptr;
    QLabel* progress_y_label = nullptr;
    QLabel* progress_z_label = nullptr;
    QPushButton* button_copy_logs = nullptr;
    QPushButton* button_calibr_C = nullptr;
    QPushButton* button_calibr_y = nullptr;
    QPushButton* button_calibr_Z = nullptr;
    QPlainTextEdit* log_box = nullptr;
    OnScreenKeyboardNumber_gonio* keyboard = nullptr;
    QPointer<QDialog> custom_zero_dialog;
    // Service tab.
    QButtonGroup* radio_service = nullptr;
    QStackedWidget* service_views = nullptr;
    QWidget* frame_service_plan = nullptr;
    QLabel* label_service = nullptr;
    QWidget* frame_seciurity = nullptr;
    ServiceApp* plan_frame = nullptr;
    QWidget* plan_service_tab = nullptr;
    QPushButton* button_download_logs = nullptr;
    QPushButton* button_refresh_pendrive = nullptr;
    QLineEdit* entry_LID_custom_speed = nullptr;
    QLineEdit* entry_scen1_custom_speed = nullptr;
    QPushButton* button_stop_test = nullptr;
    QPushButton* button_calibration_test = nullptr;
    QPushButton* motor_test_botton = nullptr;
    QPushButton* enkoder_test_bottob = nullptr;
    QPushButton* motion_control_test = nullptr;
    QPointer<ServiceLoginWindow> login_window;
    std::unique_ptr<progress_window_gonio> info_window;

    // ---- operations ----
    void connect_goniometr() { supervisor_->connect_goniometr(); }
    void after_plug_in() { supervisor_->after_plug_in(); }
    void read_goniometr_positions() { supervisor_->read_goniometr_positions(); }
    // STOP: the arm stops, nothing queued moves it again, and whatever runs ends: a self-test
    // here, a measurement run of whoever listens to stopPressed.
    void stop_motor();
    void do_odblokuj_goniometr() { supervisor_->do_odblokuj_goniometr(); }
    void do_bazowanie_1_goniometr() { supervisor_->do_bazowanie_1_goniometr(); }
    void do_bazowanie_2_goniometr() { supervisor_->do_bazowanie_2_goniometr(); }
    void do_bazowanie_3_goniometr() { supervisor_->do_bazowanie_3_goniometr(); }
    void show_control();
    void show_settings();
    void show_service();
    void otworz_okno_logowania();
    // Service tab.
    void change_view_logs_plans(int view);
    void load_logs();
    bool check_usb();
    LogExportResult copy_logs_to_usb();
    void copy_logs_to_usb_settings();
    void create_plan_service_frame(const std::vector<std::pair<std::string, int>>& due);
    void update_fun_cleaning();
    void change_sped_custom_LID();
    void change_sped_scen12_LID();
    SelfTestMachine& self_tests() { return *self_tests_; }
    ServiceLoginGuard& login_guard() { return *login_guard_; }
    void czy_fullscreen();
    void log_error(const std::string& message) override;
    // The custom-zero confirmation.
    void show_lid_custom_info();
    void close_lid_custom();
    void _handle(bool yes);
    // Control tab.
    void open_keyboard(QLineEdit* entry);
    void move_positions(int axis);
    void update_position_entry_global(int axis);
    void move_plus_press(int axis, double k);
    void move_minus_press(int axis, double k);
    void move_plus_release();
    void move_minus_release();
    void update_czas_oswiezenia_pozycji();
    void set_custom_zero();
    void move_to_custom_zero();
    void set_custom_variable(int axis, const QString& text);
    // Settings tab.
    void update_speed_entry(int axis);
    void change_speed(int axis);
    void change_speed_release(int axis);
    void update_czas_oswiezenia_pozycji_slider();
    // The value a slider stands at.
    double slider_value(int axis) const;

    // ---- WindowView ----
    void show_status(const std::string& text, const std::string& colour) override;
    void show_connection(bool connected) override;
    void enable_calibration() override;
    void homing_started(HomedAxis axis) override;
    void update_custom_position() override;
    void update_global_position() override;
    void update_speeds() override;
    void update_progress_limits() override;
    void redraw() override;

    // ---- SelfTestView ----
    void test_buttons(std::optional<SelfTest> running) override;

    // ---- GoniometerHost ----
    void notices_ready() override;
    // Shows what the driver's thread has said (status texts and log lines).
    void take_driver_notices();

    // The colour name of the status line's text.
    QString status_colour() const { return status_colour_; }
    // Whether the internet check has answered, and how.
    std::optional<bool> internet_ok() const { return internet_ok_; }

    // The Wi-Fi button: the "Wifi Manager" window, made at the first press and then only shown;
    // the first opening starts the once-a-second internet check that colours the button.
    void open_wifi_menager();
    // One internet check on a worker; the answer colours the border (and, once the chain runs,
    // the next check follows 1 s later). At most one check is under way.
    void chech_wifi();
    // The Wi-Fi window's close box: ends a scan or join still under way, hides the window and
    // checks the internet once more.
    void close_wifi();
    QWidget* wifi_window() const { return wifi_window_; }

signals:
    void wifiRequested();
    // The operator pressed STOP.
    void stopPressed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_top_row(QVBoxLayout* column);
    void build_bottom_bar(QVBoxLayout* column);
    void build_control_tab();
    void build_settings_tab();
    void build_service_tab();
    QWidget* build_security_view(QWidget* parent);
    void change_lid_speed(QLineEdit* entry, double& field);
    void raise_tab(QWidget* tab, QPushButton* button);
    void set_wifi_border(bool ok);
    void watch_entry(QLineEdit* entry);
    void jog_press(int axis, int sign, double k, QPushButton* button);
    QPushButton* make_button(const QString& text, QWidget* parent, int font_size = 20);
    double value_in_force(QLineEdit* entry, double fallback) const;
    // Whether the poll leaves an entry alone: the keypad is open on it, or it has the focus (or
    // is its window's focus widget while the keypad's window is active) and was touched within
    // the hold.
    bool entry_held(const QLineEdit* entry, device::Clock::time_point now) const;
    // Shows the value taken (or, when `send` refuses it, the value in force) and closes the keypad.
    void take_entry_value(QLineEdit* entry, TargetDecision d, double in_force, const std::function<bool(double)>& send);
    void set_entry_warning(QLineEdit* entry, bool warning);
    // One line into the day's file and the log view.
    void write_log_line(const std::string& message);
    void scroll_log_to_end();

    WindowServices services_;
    std::shared_ptr<device::Clock> clock_;
    std::shared_ptr<Scheduler> timers_;
    GoniometerSettings settings_;
    GoniometerLog log_;
    LogCoalescer log_repeats_;
    std::unique_ptr<GoniometerSupervisor> supervisor_;
    std::unique_ptr<Jog> jog_;
    std::unique_ptr<SelfTestMachine> self_tests_;
    std::unique_ptr<ServiceLoginGuard> login_guard_;
    std::shared_ptr<UsbStickFinder> usb_;
    QString main_path_;
    QString status_colour_;
    std::optional<bool> internet_ok_;
    std::jthread internet_worker_;
    QPointer<QWidget> wifi_window_;
    bool wifi_chain_ = false;
    bool check_running_ = false;
    // A speed taken with "Set value": the entry shows it until the controller has been asked for
    // its speed after the setting was written (a reply to an earlier question holds the old one).
    struct SpeedSet {
        double value;
        device::Clock::time_point queued;
    };
    std::array<std::optional<SpeedSet>, 3> speed_set_{};
};

}  // namespace q58::goniometer::ui
