#pragma once
// The Spectrum tab: the six TM-30 charts of the spectrum beside the loaded file, its
// colorimetric table and the CIE 1931 chromaticity chart with the Planckian locus.
#include <QFrame>
#include <QImage>
#include <QString>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "colorimetry/colorimetry_record.hpp"
#include "colorimetry/ui/tm30_chart_host.hpp"
#include "visualiser/lid_report_input.hpp"
#include "visualiser/spectrum_colour.hpp"
#include "visualiser/ui/gamut_chart.hpp"

namespace q58::visualiser::ui {

// What the tab takes of the window it stands in: where its dialogs open, the report folder of its
// pictures, the chromaticity chart's frame colour, the spectrum it shows with its colour record
// and rendering indices, the report fields it fills, and a way to bring the tab to the front.
struct SpectrumTabWindow {
    QWidget* dialog_parent = nullptr;
    std::filesystem::path report_folder;
    QString figure_color;
    LidReportInput& raport;
    std::vector<double>& measured_wavelenght;
    std::vector<double>& measured_values;
    colorimetry::Colorimetry& colorimetry;
    double& Ra;
    std::vector<double>& tablica_Rf;
    std::function<void()> show_tab;
};

// The tab's TM-30 charts; the evaluation's Rf and Rg go to the window's report fields. A failed
// evaluation empties the charts, shows the raw spectrum and leaves no Rf or Rg of an earlier
// spectrum in the report.
class SpectrumTm30Host : public colorimetry::ui::Tm30ChartHost {
public:
    explicit SpectrumTm30Host(LidReportInput& raport) : raport_(raport) {}
    void set_report_fields(const colorimetry::TM30Result& result) override;
    void clear_results() override;
    // Every chart back to its empty axes, drawn.
    void clear_charts();
    // The test spectrum (380..780 nm) against the default reference.
    void show_raw_spectrum(const std::vector<double>& values_380_780);
    std::vector<colorimetry::ui::Tm30Chart*> charts() const;

private:
    LidReportInput& raport_;
    std::vector<double> raw_;
};

class SpectrumTab : public QObject {
    Q_OBJECT
public:
    SpectrumTab(SpectrumTabWindow window, QFrame* frame);

    QFrame* report_frm = nullptr;  // the white TM-30 panel
    double fig_size = 3;           // size unit of the TM-30 charts, in inches
    SpectrumTm30Host tm30;
    QTreeWidget* tree_parameter_kol = nullptr;
    QFrame* frame_gamut = nullptr;
    std::unique_ptr<GamutChart> gamut_chart;
    foundations::ui::Figure* fig_gammut = nullptr;  // gamut_chart's figure

    // "Load SPECTRUM": asks for a ".sepctr" file, shows it and brings the tab to the front. A file
    // that cannot be shown is refused with a message and changes nothing.
    void load_file_spectrum();
    // Shows the spectrum file at `path` (the one beside a loaded distribution); a path not ending
    // in ".sepctr" does nothing. Throws SpectrumRefused, after showing its message, when the file
    // cannot be shown; everything then stays as it was.
    void load_file_spectrum_path(const QString& path);
    // The test spectrum of the spectrum chart.
    void update_SPD(const std::vector<double>& values_380_780);
    // Evaluates the held spectrum: TM-30, the colour record, CRI, the report fields, the table
    // and the marker. Throws SpectrumRefused (nothing changed) when no chromaticity comes out.
    void calculate_vizualize_colorimetry();
    // The nine rows of the colorimetric table, each with the value "0".
    void cleat_treview_colorimetry();
    // No spectrum beside the loaded file: empty TM-30 charts, no colour values in the report,
    // an empty table and the chromaticity marker at (0, 0). The held spectrum stays.
    void clear_colour_data();
    void customize_plot_gamut(const QString& color = QStringLiteral("#000000"), double size = 3);
    // Around the report's CIE x, y, and back to the whole chart.
    void zoom_in();
    void zoom_out();
    // Puts the chromaticity marker at (x, y), creating it first, and redraws the chart.
    void set_gamut_marker(double x, double y);
    // Writes the six TM-30 pictures into `folder`.
    void save_tm30_pictures(const std::filesystem::path& folder);
    // Writes the chromaticity chart in its light style, whole and zoomed around the colour point,
    // into `folder`; the chart ends in its dark style at its full view whatever happens.
    void save_gamut_pictures(const std::filesystem::path& folder);
    // The values of the table's rows as shown.
    QStringList table_values() const;

    // Seams: how a spectrum file is asked for (empty: cancelled) and how a refusal is shown.
    std::function<QString()> ask_spectrum_path;
    std::function<void(const QString& text)> show_refusal;

private:
    void build_tm30_panel(QFrame* frame);
    void build_results_table(QFrame* frame);
    void build_gamut_chart(QFrame* frame);
    void fill_table(const QStringList& values);
    void show_file(const QString& path);
    void refuse(const QString& path, const std::string& why);

    SpectrumTabWindow app_;  // the parts of its window the tab works on
    // The held spectrum's colour verdict: the one its file carries, else that of its values.
    colorimetry::ColourVerdict verdict_;
};

// The nine parameters of the colorimetric table, in order.
QStringList colorimetry_table_parameters();

}  // namespace q58::visualiser::ui
