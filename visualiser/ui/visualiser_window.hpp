#pragma once
// app_raprot, the LID visualiser window: a left panel of actions, a bar for e-mail and exports, and ten
// tabs that show the loaded luminous intensity distribution. Built once, hidden on close and
// shown again with everything it held.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "colorimetry/colorimetry_record.hpp"
#include "foundations/platform/job_worker.hpp"
#include "foundations/ui/on_screen_keyboard.hpp"
#include "visualiser/lid_loading.hpp"
#include "visualiser/lid_report_input.hpp"
#include "visualiser/lid_table_set.hpp"
#include "visualiser/report_generator.hpp"
#include "visualiser/ui/report_hooks.hpp"

namespace q58::visualiser::ui {

class LampInfoFrame;
class TableTab;
class PolarTab;
class CartesianTab;
class SpotTab;
class DivergenceTab;
class Lid3dTab;
class SpectrumTab;
class Lid360Tab;
class LidLoader;
class Symmetriser;
class ImageExporter;

// The files folder of the visualiser's data folder (prepared on first use).
std::filesystem::path visualiser_files_dir();

class app_raprot : public QWidget {
    Q_OBJECT
public:
    // A hidden top-level window owned by `parent` and kept above it, built at once; it shows
    // itself 500 ms later unless its creator shows it first. `dict_path` is the first results
    // folder; `files_dir` the visualiser's files folder.
    app_raprot(const std::string& dict_path, QWidget* parent,
               const std::filesystem::path& files_dir = visualiser_files_dir());
    ~app_raprot() override;

    QWidget* root = this;
    const std::filesystem::path files_dir;
    std::filesystem::path report_folder() const;  // libs/pliki_ies_raport
    std::filesystem::path settings_path() const;  // its settings.json
    std::filesystem::path images_dir() const;     // Calibration_data/Images

    // ---- State of the window --------------------------------------------------------------
    std::string path_to_save;
    raport_generator plane_calculation;
    LidReportInput raport;
    std::unique_ptr<LidReportBuilder> report_builder;
    std::unique_ptr<SettingsPage> setting_tab;
    LampInfoFrame* lamp_info_frame = nullptr;
    LidTableSet lid_180_to_make_all, lid_360_to_make_all, lid_360_maked;
    double draw_C_lid = 0;
    double rotate_angle_lid_all = 0.0;
    bool czy_scle_lid_360 = false;
    foundations::IesHeaderRows data_to_save_lid_all, data_to_save_lid;
    double Ra = 0;
    std::vector<double> tablica_Rf;
    colorimetry::Colorimetry colorimetry;
    // The spectrum shown on the Spectrum tab, as its file stores it.
    std::vector<double> measured_wavelenght, measured_values;
    double max_diameter = 20;
    double max_distance_diver = 10;
    QString color_polar_plot = "white", polac_text_color = "black";
    QString color_polar_plot_180 = "white", polac_text_color_180 = "black";
    QString figure_color = "#B0B0B0";
    QStringList headers{"\ny [°]", "C 0", "C 90", "C 180", "C 270"};
    QString main_color;
    // Set by a load.
    double max_C = 0;
    double strumien = 0;

    // ---- Widgets ----------------------------------------------------------------------------
    QTabWidget* tabview_all = nullptr;
    QStringList tabview_frames;
    std::vector<std::pair<QString, QFrame*>> tablica_frames;
    foundations::ui::OnScreenKeyboardNumber* keyboard = nullptr;
    foundations::ui::OnScreenKeyboard* keyboard_text = nullptr;

    QFrame* parameter_frame = nullptr;
    QPushButton* button_load_file = nullptr;
    QPushButton* button_load_spectrum = nullptr;
    QPushButton* button_info_symetrize = nullptr;
    QPushButton* button_symetrize = nullptr;
    QPushButton* button_save_ies = nullptr;
    QPlainTextEdit* text_pox_info_pomiar = nullptr;
    QPushButton* button_load_image = nullptr;
    QLabel* open_image_label = nullptr;
    QPlainTextEdit* text_pox_info_oprawa = nullptr;
    QPushButton* button_generate_report = nullptr;
    QPushButton* button_open_report = nullptr;

    QFrame* mail_frame = nullptr;
    QLineEdit* entry_mail = nullptr;
    QPushButton* button_send_files = nullptr;
    QLabel* label_result_mail = nullptr;
    QPushButton* button_save_images = nullptr;
    QPushButton* button_export_csv = nullptr;

    TableTab* table_tab = nullptr;
    PolarTab* polar_tab = nullptr;
    CartesianTab* cartesian_tab = nullptr;
    SpotTab* spot_tab = nullptr;
    DivergenceTab* divergence_tab = nullptr;
    Lid3dTab* lid3d_tab = nullptr;
    SpectrumTab* spectrum_tab = nullptr;
    Lid360Tab* lid360_tab = nullptr;
    QFrame* settings_frame = nullptr;

    // ---- Operations -------------------------------------------------------------------------
    void build_app();
    // The content frame of a tab by its name.
    QFrame* tab_frame(const QString& name) const;
    QString selected_tab() const;
    void select_tab(const QString& name);

    // Schedules resize_all 25 ms later; a tab change before then moves the refit on, so a quick
    // run of changes refits once, the tab that ends up shown.
    void on_tab_change();
    // Re-fits the figure of the selected tab when it is the Polar, Cartesian or 3-D one.
    void resize_all();
    int refit_count() const { return refit_count_; }
    bool refit_pending() const { return refit_timer_.isActive(); }
    void finish_loading();
    // Hides the numeric keypad and redraws the 3-D view.
    void close_keyboard();
    // Binds the numeric keypad to a clicked entry of the Spot or Divergence tab and shows it
    // over the window; an entry whose text is not a number is left alone.
    void open_keyboard(QLineEdit* entry);
    void open_keyboard_text();
    void on_closing();

    // Loads an IES file on a worker (an empty path asks for one); see LidLoader.
    void load_ies(const QString& path_file = {});
    // Has the report builder get its PDF converter (an office program) ready, once per window.
    // Not as the window opens nor while a load is drawn: the office program's start takes the
    // processor for seconds, which the window's drawing would wait for on a busy machine. A load
    // that succeeded (the first thing a report needs) asks for it a while after its views are
    // drawn (warm_up_report_converter_later); the first report asks at once.
    void warm_up_report_converter();
    void warm_up_report_converter_later();
    static constexpr int kConverterWarmUpDelayMs = 3000;
    LidLoader* loader() const { return loader_.get(); }

    // Installs a changed distribution (completed C half-planes over γ angles; X, Y and Z rows
    // together or none) in place of the loaded one's tables and redraws the views; the header
    // rows and luminaire data of the loaded file stay. A distribution that cannot be re-gridded
    // changes nothing (the error goes to the caller).
    void aktualizuj_plane_calculation(std::vector<double> c, std::vector<double> gamma,
                                      std::vector<std::vector<double>> rows,
                                      std::optional<TristimulusRows> xyz = std::nullopt);
    // The GUI half of it, for tables a worker has prepared.
    void install_update(DistributionUpdate update);

    // "Load Fixture Image": asks for a picture; load_image_file takes one.
    void load_image();
    bool load_image_file(const QString& path);

    // Actions of the left panel and the top bar.
    void load_file_spectrum();
    // Opens a window that explains the symmetrisation.
    void show_info_symetrize();
    // Symmetrises the loaded distribution on a worker; see Symmetriser.
    void do_symetrize_LID();
    Symmetriser* symmetriser() const { return symmetriser_.get(); }
    // Saves the loaded distribution: asks for a file name (IES or EULUMDAT) and writes it;
    // save_ies_to takes the typed name. A name ending in ".ldt" (any letter case) gives an
    // EULUMDAT file of the distribution shown with the Fixture Info panel's luminaire data;
    // any other an IES file under the loaded file's header (the rows built into
    // data_to_save_lid). A failure is shown to the operator; false then.
    void save_ies();
    bool save_ies_to(const QString& typed_name);
    bool generate_ies_to_save();
    // The save dialogs: of IES files (the 360 LID tab's merge), and of IES or EULUMDAT files (a
    // name typed without an extension under the EULUMDAT filter gets ".ldt").
    QString ask_ies_file_name();
    QString ask_lid_file_name();
    // The writing of rows under a typed name (".ies" added unless it ends so in any letter case;
    // the file is replaced whole).
    bool write_ies_file(const QString& typed_name, const foundations::IesHeaderRows& rows);
    bool write_ldt_file(const QString& typed_name);
    // "Generate REPORT" (pictures here, the document on the builder's worker) and "Open REPORT";
    // what goes wrong is shown in a message box ("report_message") until acknowledged.
    void generuj_raport_word();
    void open_raport_pdf();
    void show_report_message(const QString& text, bool warning = true);
    void send_files();
    // "Save visualizations": refused with a message when nothing is loaded; asks for a folder
    // (cancelled: nothing happens) and starts the export there; see ImageExporter.
    void save_images();
    ImageExporter* image_exporter() const { return exporter_.get(); }
    // "Export to CSV": nothing without a loaded distribution or when the dialog is cancelled;
    // a name without an extension gets ".csv". export_csv_to writes the file (replaced whole)
    // and shows a failure to the operator; false then.
    void export_csv();
    bool export_csv_to(const QString& path);

signals:
    // A figure was re-fitted after a tab selection.
    void figure_refitted(const QString& tab_name);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_left_panel();
    void build_top_bar();
    void build_tab_view();
    void build_settings_tab();
    void ensure_settings_file();
    void place_over_window(QWidget* popup) const;

    std::unique_ptr<LidLoader> loader_;
    std::unique_ptr<Symmetriser> symmetriser_;
    std::unique_ptr<ImageExporter> exporter_;
    // Set as the window goes: a mail on its way is given up.
    std::shared_ptr<std::atomic<bool>> mail_cancelled_ = std::make_shared<std::atomic<bool>>(false);
    QPixmap thumbnail_;
    int refit_count_ = 0;
    bool converter_warmed_ = false;
    QTimer refit_timer_;
    // Sends the results mail; last, so that it has ended (its mail given up) before the rest goes.
    foundations::JobWorker mail_worker_;
};

}  // namespace q58::visualiser::ui
