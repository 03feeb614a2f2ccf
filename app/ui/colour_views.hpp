#pragma once
// The colour views region (`FRAME_6`): a six-way selector "CRI", "Gamut", "TM30 1".."TM30 4"
// over six views stacked in one place: the CRI list, the CIE 1931 gamut chart with the
// Planckian locus, and four TM-30-18 charts.
#include <QButtonGroup>
#include <QFrame>
#include <QStackedWidget>
#include <QTreeWidget>
#include <memory>

#include "colorimetry/ui/planckian_locus.hpp"
#include "colorimetry/ui/tm30_chart_host.hpp"

namespace q58::app::ui {

class InstallationImages;

class ColourViews : public QFrame {
    Q_OBJECT
public:
    ColourViews(QWidget* parent, InstallationImages& images);

    static const QStringList& view_names();  // "CRI", "Gamut", "TM30 1" .. "TM30 4"

    QButtonGroup* selector = nullptr;
    QStackedWidget* views = nullptr;
    QTreeWidget* CRI_tree = nullptr;
    colorimetry::ui::PlanckianLocusHost gamut;  // plot1_gammut, canvas_gamut, the locus
    QCPGraph* gammut_point = nullptr;
    colorimetry::ui::TM_30_18_HuePlot* TM_30_18_HuePlot = nullptr;
    colorimetry::ui::TM_30_18_LocalColorFidelityPlot* TM_30_18_LocalColorFidelityPlot = nullptr;
    colorimetry::ui::TM_30_18_LocalHueShiftPlot* TM_30_18_LocalHueShiftPlot = nullptr;
    colorimetry::ui::TM_30_18_LocalChromaShiftPlot* TM_30_18_LocalChromaShiftPlot = nullptr;
    // What calculate_TM delivers to: the four charts above.
    colorimetry::ui::Tm30ChartHost tm30_host;

    // Raises the view of a selector value; an unknown value changes nothing.
    void aktualizujview_frame_6(const QString& value);
    // The CRI list's rows: "  Ra: " and "  R1: ".. with their values (texts), in their colours.
    void show_cri_rows(const std::vector<std::pair<QString, QString>>& rows);
    // The CRI list with its names and no values, as before the first measurement.
    void clear_cri_values();
    QString raised_view() const;
};

}  // namespace q58::app::ui
