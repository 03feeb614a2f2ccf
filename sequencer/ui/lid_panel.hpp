#pragma once
// The LID panel of the main window's Custom mode and what stands behind it: the goniometer
// control window (built on first use), the point measurement over the spectrometer driver and
// the LID run, stepped by the main window's tick.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device/clock.hpp"
#include "goniometer/ui/goniometer_window.hpp"
#include "sequencer/lid_run.hpp"
#include "sequencer/ui/double_click_guard.hpp"

class QButtonGroup;
namespace q58::foundations::ui {
class progress_window;
}
class QDialog;

namespace q58::sequencer::ui {

// What the LID run uses of the main window.
struct LidServices {
    QWidget* main_window = nullptr;
    std::filesystem::path files_dir;  // the local data folder's "files"
    double* zmiana_stanu = nullptr;
    int* N_do_usredniana = nullptr;
    bool* czy_pomiar_bryly = nullptr;  // the tick's gate of the LID block
    std::string* sciezka_to_save_LID = nullptr;
    std::string* sciezka_do_dokumentow = nullptr;
    std::filesystem::path setting_path_file;  // setting_path.txt
    std::function<void(const std::string&, const std::string&)> update_log_label;
    std::function<bool()> may_start;
    LidSpectrometer* spectrometer = nullptr;
    std::shared_ptr<LidSpectrometer> own_spectrometer;  // kept alive with the panel
    std::function<std::unique_ptr<goniometer::ui::App_goniometr>(QWidget* parent)> create_goniometer_window;
    std::function<void()> load_ies_file;
    // Opens the LID visualiser on a file (the finished run's colour IES file).
    std::function<void(const std::string&)> load_ies_file_path;
    std::function<void()> show_solid_results_window_show;
    std::shared_ptr<device::Clock> clock;  // empty: the steady clock
    // How long the information window of a refused START stays.
    int information_ms = 3000;
};

class LidPanel : public QFrame, public LidView {
    Q_OBJECT
signals:
    // The goniometer window's STOP was pressed (the LID run, if one ran, has ended).
    void goniometerStopPressed();

public:
    LidPanel(LidServices services, QWidget* parent = nullptr);
    ~LidPanel() override;

    LidRun& run() { return *run_; }
    LidSettings& settings() { return settings_; }
    goniometer::ui::App_goniometr* window_goniometr() const { return window_goniometr_.data(); }
    bool goniometer_window_exists() const { return window_goniometr_ != nullptr; }
    // The LID block of the tick.
    void goniometer_lid_block() { run_->tick_block(); }

    void open_goniometr_window();
    void close_window_goniometr();
    // The goniometer's arm stopped and its queued moves dropped, as another panel's STOP asks;
    // nothing when the window was never opened.
    void stop_arm();
    // The program ends: the arm stopped and its position stream no longer read; the driver
    // writes STOP once more before its port closes.
    void stop_for_program_end();
    void choose_dir_LID_to_save(const QString& chosen);
    std::vector<std::string> get_oprawa_parame_texts() const;

    // ---- widgets ----
    QPushButton* button_conect_goniometer = nullptr;
    QLineEdit* entry_nazwa = nullptr;
    QCheckBox* oprawa_okragla = nullptr;
    QLineEdit* entry_szerokosc = nullptr;
    QLineEdit* entry_dlugosc = nullptr;
    QLineEdit* entry_wysokosc = nullptr;
    QLineEdit* entry_liczba_lamp = nullptr;
    QLineEdit* entry_source_lm = nullptr;
    QLineEdit* entry_fixture_moc = nullptr;
    QLineEdit* entry_fixture_volt = nullptr;
    QLineEdit* entry_amper_fixture = nullptr;
    QLineEdit* entry_faktor_fixture = nullptr;
    QCheckBox* live_mode_LID_checkbox = nullptr;
    QCheckBox* fliker_LID_checkbox = nullptr;
    QLineEdit* entry_R_LID = nullptr;
    QRadioButton* scenario_1 = nullptr;
    QRadioButton* scenario_2 = nullptr;
    QRadioButton* scenario_3 = nullptr;
    QLineEdit* entry_y_LID = nullptr;
    QLineEdit* entry_C_LID = nullptr;
    QLineEdit* entry_C_from = nullptr;
    QPushButton* button_choos_dir_LID = nullptr;
    QLabel* label_choose_dir = nullptr;
    QPushButton* button_start_LID_measure = nullptr;
    QTreeWidget* tree_parameter_lid = nullptr;
    QPushButton* button_load_ies_data = nullptr;
    QPushButton* button_show_ies = nullptr;
    QPointer<QDialog> lid_dialog;        // the open LID dialog, if any
    QPointer<QWidget> information_window;  // the open information window, if any

    // ---- LidView ----
    void update_log_label(const std::string& text, const std::string& colour) override;
    void information(const std::string& line1, const std::string& line2) override;
    void lasting_information(const std::string& line1, const std::string& line2) override;
    void open_custom_zero_dialog() override;
    void open_c_direction_dialog(double percent) override;
    void set_live_mode_enabled(bool enabled) override;
    void set_running(bool running) override;
    void clear_results() override;
    void add_result_row(const std::string& c, const std::string& gamma, const std::string& intensity,
                        bool odd) override;
    LidPanelInput panel() override;
    void load_ies_file_path(const std::string& path) override;

private:
    void build();
    QLineEdit* entry(const QString& placeholder, const QString& text = {});
    void watch(QLineEdit* e, LidEntry which, double* field, bool on_release);
    void open_dialog(const QString& title, const QString& text, std::function<void(bool)> answer);
    foundations::ui::progress_window* show_information(const std::string& line1, const std::string& line2);

    LidServices services_;
    std::shared_ptr<device::Clock> clock_;
    LidSettings settings_;
    double own_state_ = 0;
    int own_n_ = 1;
    std::unique_ptr<LidRun> run_;
    class GoniometerWindowAdapter;
    std::unique_ptr<GoniometerWindowAdapter> adapter_;
    // A top-level child of the main window: whichever goes first takes it along.
    QPointer<goniometer::ui::App_goniometr> window_goniometr_;
    QButtonGroup* scenarios_ = nullptr;
    DoubleClickGuard* start_clicks_ = nullptr;  // of the START/STOP button (which owns it)
};

}  // namespace q58::sequencer::ui
