#pragma once
// The chart region (`FRAME_3`): the title "Spectral Distribution" over the spectrum chart, and
// the cell where overlays (the stability chart, the moving-head plots, the DMX channel editor)
// cover the chart while they are shown.
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <vector>

#include "foundations/ui/charts/chart_figure.hpp"

namespace q58::app::ui {

class InstallationImages;

class ChartArea : public QFrame {
    Q_OBJECT
public:
    // `grid_1nm`: the driver's 1 nm grid (350..849 nm), over which cleared curves lie;
    // `pixel_wavelengths`: channel 1's pixel wavelengths, over which the curves start at zero.
    ChartArea(QWidget* parent, InstallationImages& images, std::vector<double> grid_1nm,
              const std::vector<double>& pixel_wavelengths);

    QLabel* title = nullptr;
    QWidget* chart_cell = nullptr;

    // The spectrum chart: figure, axes and canvas are one object here.
    foundations::ui::Figure* fig_spec = nullptr;
    QCPAxisRect* plot1_spec = nullptr;
    foundations::ui::Figure* canvas_spec = nullptr;
    QCPGraph* line_plot = nullptr;                               // the main curve, white
    QCPGraph* line_plot_2 = nullptr;                             // channel 2 beside channel 1, grey
    QCPGraph* line_plot_3 = nullptr;                             // the filter workflow's third curve, grey
    foundations::ui::ImageItem* obraz_do_wypelnienia = nullptr;  // spectral colours under the curve
    QPointer<QCPAbstractPlottable> fill_obj, fill_1, fill_2;

    // A curve back to zero over the 1 nm grid, without legend label, in its start colour.
    void hide_line_1();
    void hide_line_2();
    void hide_line_3();

    // Overlays: placed over the chart below the title and raised; removed when hidden. Hiding
    // one that is not shown does nothing.
    void show_overlay(QWidget* overlay);
    void hide_overlay(QWidget* overlay);
    bool overlay_shown(const QWidget* overlay) const;

private:
    void reset_line(QCPGraph* line, const QColor& color);

    std::vector<double> grid_1nm_;
};

}  // namespace q58::app::ui
