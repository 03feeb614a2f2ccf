#pragma once
// The main window's state: the plain fields that the main window's regions and procedures and
// the measurement sequencer read and write. One instance lives in App. Plain C++ so that the
// tick and the mode rules are tested without widgets.
//
// Every field is read and written on the GUI thread only; workers hand their results over
// through their own result fields and flags.
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace q58::app {

// Modes of the main window (`co_robimy`).
namespace mode {
inline constexpr const char* none = "";
inline constexpr const char* file = "File";
inline constexpr const char* measure = "Measure";
inline constexpr const char* custom = "Custom";
inline constexpr const char* live = "live";
inline constexpr const char* load = "load";
}  // namespace mode

// [label, value] pairs of a spectrum's description ("Date:", "Time:", ...).
using InfoRows = std::vector<std::pair<std::string, std::string>>;

// One [name, value] pair of the luminaire data of a LID run; a value is text until START
// writes the number (or 0/1 for the shape) read from the panel.
struct LidParameter {
    std::string name;
    std::variant<std::string, double> value;
};

std::vector<LidParameter> default_lid_parameters();

struct AppState {
    // ---- installation (read once at start-up; the flags decide which widgets exist) ----
    int czy_service_version = 0;
    int czy_wifi_version = 0;
    int czy_LID_addon = 0;
    int czy_DMX_addon = 0;
    int czy_dark_old_method = 0;
    std::filesystem::path ip_path;               // files/libs/ip_adress.txt
    std::filesystem::path path_do_lid_path;      // .../pliki_ies_raport/setting_path.txt
    std::filesystem::path path_do_lid_path_dir;  // its folder
    std::filesystem::path path_do_lid_path_dmx;  // .../pliki_ies_raport/setting_path_dmx.txt
    std::filesystem::path path_do_lid_path_dir_dmx;
    std::string sciezka_do_dokumentow;  // result folder of goniometer LID runs
    std::string sciezka_to_save_LID;
    std::string sciezka_do_dokumentow_dmx;  // result folder of moving-head runs
    std::string sciezka_to_save_LID_dmx;

    // ---- tick and modes ----
    std::string co_robimy = mode::none;
    // The state number of whichever procedure runs; only ever assigned from literal constants
    // and compared with them, so a double holds each exactly as written.
    double zmiana_stanu = 0;
    std::chrono::steady_clock::time_point time_spect_conn{};
    std::string wybrany_typ_pomiaru = "-- Select --";
    std::string wybrany_typ_pomiaru_custom = "-- Select --";

    // ---- charts and navigation ----
    std::string main_color;  // the theme's button colour, "#rrggbb"
    std::string tryb_zoom = "fit all";
    double min_mavelenght = 380, max_mavelenght = 780;      // view range
    double min_mavelenght_c = 380, max_mavelenght_c = 780;  // computation range
    int step_wavelenght = 1;
    double position_x_mouse = 550;
    bool czy_display_wavelenght_image = true;

    // ---- connection, single, averaged and live measurement ----
    bool czy_try_connect = true;
    bool czy_live = false;
    bool czy_zmieniono_podglad = false;
    bool czy_wifi_window_created = false;
    int N_multiple = 2;
    std::vector<double> measured_wavelenght;
    std::vector<double> measured_values;
    // The current measurement gives no colour: the device found its light too weak, its values
    // give none, or the file it was loaded from says so. Saved, exported and reported with it as
    // the info row ["No colour:", why] (colorimetry/colour_verdict.hpp).
    bool measured_too_weak = false;
    // ... and its frame was saturated: its X, Y and Z do not hold either (["Saturated:", True]).
    bool measured_saturated = false;
    InfoRows info_to_save;
    bool czy_otoworzono_okno_info = false;

    // ---- point measurement and stability in time ----
    int N_do_usredniana = 1;
    double step_t_stability = 0.5;     // min
    double duration_t_stability = 10;  // min
    int N_average_stability = 1;
    bool czy_stability_custom = false;
    std::vector<std::vector<double>> tablica_stability;
    std::string tryb_zoom_stability = "fit all";
    std::string typ_rysowanych_danych_stability = "E";

    // ---- filter transmission and dark current ----
    bool czy_measure_dark = false;
    bool czy_measure_base = false;
    bool czy_measure_filter = false;
    std::vector<std::vector<double>> tablica_wynikow_filter;  // six rows over the 1 nm grid
    // The noise of the stored base at each wavelength of its grid (its units); empty: not known.
    std::vector<double> filter_base_noise;

    // ---- spectral calibration ----
    std::vector<double> pomiar_channel_1_to_calibrate;
    std::vector<double> pomiar_channel_2_to_calibrate;
    std::vector<double> tablica_dlugosci_GL;

    // ---- device settings dialog ----
    bool czy_settings_windows_opened = false;
    bool czy_settings_windows_created = false;

    // ---- spectrum files and result windows ----
    std::string plik_ies;               // the IES file the visualiser shows
    std::string path_to_lid_save_dict;  // the folder of the IES file last opened from here

    // ---- goniometer LID run (the sequencer's) ----
    bool czy_pomiar_bryly = false;
    bool czy_mesure_LID_online = true;
    double R_LID = 5.66;
    double step_C_LID = 180;
    double step_y_LID = 1;
    double from_C_LID = 360;
    double speed_1_LID = 0.25;
    double speed_1_LID_zatrzymanie = 5;
    double speed_2_LID = 50;
    double speed_3_LID = 75;
    double delta_C = 0.05;
    int N_usrednienia = 3;
    std::vector<LidParameter> LID_parameter = default_lid_parameters();
    int ilosc_prob_spektrometr = 0;
    bool czy_otoworzono_okno = false;
    bool czy_goniometr_window_open = false;
    std::string data_dzisiejsza;  // YYYY-MM-DD of the start, renewed by the runs

    // ---- moving-head runs (the sequencer's) ----
    bool kalibracja_dmx = false;
    bool pomiar_dmx = false;
    std::string tryb_kalibracji = "center";
    std::string tryb_pomiaru = "custom";  // " ": no plan mode chosen
    bool czy_speed_calibration = false;
    bool czy_centre_spot = false;
    bool kalibracja_szybkosci = true;
    bool czy_custom_PAN = false, czy_custom_TILT = false;
    double custom_PAN = 540, custom_TILT = 228;
    double calibrated_PAN = 540, calibrated_TILT = 228;
    bool czy_custom_step_t_dmx = true;
    double step_t = 1;
    double step_t_cal = 0.01;
    double step_t_custom = 0.01;
    bool czy_custom_average_dmx = true;
    int N_do_usredniana_custom = 1;
    int czy_stability_dmx = 0;
    int czy_measure_out_spot = 0;
    double R_dmx = 2.5;
    int step_C_dmx = 90;
    double step_y_dmx = 1;
    double t_prog_dmx = 10;  // s
    bool po_obrocie = false;
    bool czy_zmiana_ustawien = true;
    int active_entry_dmx = -1;
};

}  // namespace q58::app
