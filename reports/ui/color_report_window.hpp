#pragma once
// The colorimetric report window ("Measurement Report"): the 14 report values of one spectrum in
// a table view, the six TM-30-18 charts and the CIE 1931 chromaticity chart in a colorimetry view,
// the mail of the last report and the two-page report document with its PDF copy.
//
// Loading and computing run on the GUI thread (they take milliseconds); the document, its PDF
// conversion and the mail run on the window's worker, behind a progress window that holds this
// window only (the main window goes on) and whose cancel stops the conversion; their outcome
// comes back to the GUI thread.
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colorimetry/ui/planckian_locus.hpp"
#include "colorimetry/ui/tm30_chart_host.hpp"
#include "foundations/formats/list_notation.hpp"
#include "foundations/net/mail.hpp"
#include "reports/color_report.hpp"
#include "reports/report_output.hpp"
#include "reports/ui/job_worker.hpp"
#include "visualiser/ui/gamut_chart.hpp"
#include "visualiser/ui/image_export.hpp"

namespace q58::foundations::ui {
class OnScreenKeyboard;
class ProgressDialog;
}  // namespace q58::foundations::ui

namespace q58::reports::ui {

// The combined TM-30 picture is made as the visualiser's image export makes it.
using visualiser::ui::stitch_images_grid;

class rapot_color : public QWidget, public colorimetry::ui::Tm30ChartHost {
    Q_OBJECT
public:
    // `dict_path`: the report base folder; `files_dir`: the report subsystem's files folder (logo,
    // chart backgrounds, mail account).
    rapot_color(const std::filesystem::path& dict_path, QWidget* parent, const std::filesystem::path& files_dir,
                std::unique_ptr<DocumentConverter> converter = {});
    ~rapot_color() override;
    // Gets the PDF converter ready on the worker (the office program started ahead).
    void warm_up();

    QWidget* root() { return this; }
    const std::filesystem::path path_to_save;
    const std::filesystem::path files_dir;
    std::string report_device_name = "Q58 Spectrometer";
    ColorReportValues values;
    std::filesystem::path doc_path;
    foundations::NotationValue info_to_save;
    std::vector<double> measured_wavelenght, measured_values;
    // The loaded spectrum's colour verdict: the one its file carries, else that of its values.
    colorimetry::ColourVerdict verdict;

    // Views, in the order "\n  Table  \n", "\n  Colorimetry  \n".
    QStackedWidget* views = nullptr;
    QWidget* table_view = nullptr;
    QWidget* colorimetry_view = nullptr;
    QTreeWidget* tree_color_report = nullptr;
    QPushButton* button_load = nullptr;
    QPushButton* button_send = nullptr;
    QPushButton* button_report = nullptr;
    QPushButton* button_view = nullptr;
    QLineEdit* entry_mail = nullptr;
    QLabel* label_result_mail = nullptr;
    foundations::ui::OnScreenKeyboard* keyboard_text = nullptr;

    const QString figure_color = QStringLiteral("#B0B0B0");
    std::unique_ptr<visualiser::ui::GamutChart> gamut_chart;
    foundations::ui::Figure* fig_gammut = nullptr;  // gamut_chart's figure

    // Loads a ".sepctr" file and shows its values; an empty path asks for one. A file that cannot
    // be read or has no 380..780 nm run is refused with a message and changes nothing.
    void load_file_spectrum(const std::string& path = {});
    void refresh_color_table();
    std::vector<ColorReportRow> get_color_report_rows() const { return reports::get_color_report_rows(values); }
    void calculate_vizualize_colorimetry();
    void update_SPD(const std::vector<double>& values_380_780);
    void customize_plot_gamut(const QString& color = QStringLiteral("#000000"), double size = 3);
    void zoom_in();
    void zoom_out();
    void on_tab_change();
    void send_files();
    // Asks for the path, exports the pictures, then writes, converts and reports on the worker.
    void generate_color_report();
    // Writes the nine pictures into `base`/images_color after removing the old ones; throws
    // std::runtime_error at the first picture that cannot be written.
    void do_colorimetrc_images_for_raport(const std::filesystem::path& base);

    // Seams for tests and for hosts: how a save path is asked for (empty: cancelled), how a
    // message is shown, where a spectrum path comes from, and the mail's transport.
    std::function<QString(const QString& start_dir, const QString& proposed)> ask_save_path;
    // Asked before a report is saved over an earlier one's DOCX or PDF (the dialog asks nothing
    // itself): `question` names both files that are there; false leaves everything as it was.
    std::function<bool(const QString& question)> confirm_replace;
    std::function<QString()> ask_spectrum_path;
    std::function<void(bool warning, const QString& title, const QString& text)> show_message;
    foundations::MailTransport mail_transport;
    // Called on the GUI thread when a report or a mail has finished (tests wait for it).
    std::function<void()> on_job_done;

    // The report values set by the TM-30 evaluation, then the table refreshed.
    void set_report_fields(const colorimetry::TM30Result& result) override;
    // A failed evaluation: the charts empty and no TM-30 value of an earlier spectrum left shown.
    void clear_results() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_app();
    void build_top_bar(QWidget* bar);
    void build_table_tab();
    void build_colorimetry_tab();
    void finish_loading();
    void open_keyboard_text();
    void message(bool warning, const QString& title, const QString& text);
    void finish_report(const ColorReportPaths& paths, const std::string& doc_error,
                       const std::optional<ConversionResult>& conversion, const std::string& export_error,
                       const std::optional<std::filesystem::path>& earlier_pdf);

    std::unique_ptr<DocumentConverter> converter_;
    foundations::ui::ProgressDialog* progress_ = nullptr;
    // Set as the window goes: a mail on its way is given up.
    std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
    JobWorker worker_;  // last: stopped first
};

}  // namespace q58::reports::ui
