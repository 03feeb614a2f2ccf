#pragma once
// The Spectrum tab: the six TM-30 charts of the spectrum beside the loaded file, its
// colorimetric table and the CIE 1931 chromaticity chart with the Planckian locus.
#include <QFrame>
#include <QImage>
#include <QString>
#include <QTreeWidget>
#include <memory>

#include "colorimetry/ui/planckian_locus.hpp"
#include "colorimetry/ui/tm30_chart_host.hpp"

namespace q58::visualiser::ui {

class app_raprot;

class SpectrumTab : public QObject {
    Q_OBJECT
public:
    SpectrumTab(app_raprot& app, QFrame* frame);

    QFrame* report_frm = nullptr;  // the white TM-30 panel
    double fig_size = 3;           // size unit of the TM-30 charts, in inches
    colorimetry::ui::Tm30ChartHost tm30;
    QTreeWidget* tree_parameter_kol = nullptr;
    QFrame* frame_gamut = nullptr;
    colorimetry::ui::PlanckianLocusHost gamut;
    foundations::ui::Figure* fig_gammut = nullptr;
    QImage gamut_image, gamut_white_image;
    QCPItemEllipse* target_circle = nullptr;
    QCPGraph* gammut_point = nullptr;

    // The nine rows of the colorimetric table with empty values.
    void cleat_treview_colorimetry();
    // No spectrum beside the loaded file: empty TM-30 charts, no colour values in the report,
    // an empty table and the chromaticity marker at (0, 0).
    void clear_colour_data();
    // Loads a spectrum file and shows its colorimetry.
    void load_file_spectrum_path(const QString& path);
    // Puts the chromaticity marker at (x, y), creating it first, and redraws the chart.
    void set_gamut_marker(double x, double y);

private:
    void build_tm30_panel(QFrame* frame);
    void build_results_table(QFrame* frame);
    void build_gamut_chart(QFrame* frame);

    app_raprot& app_;
};

// The nine parameters of the colorimetric table, in order.
QStringList colorimetry_table_parameters();

}  // namespace q58::visualiser::ui
