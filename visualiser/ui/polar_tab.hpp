#pragma once
// The Polar tab: the polar chart of one C plane of the loaded distribution.
#include <QFrame>

#include "foundations/ui/charts/chart_figure.hpp"
#include "visualiser/ui/plane_controls.hpp"
#include "visualiser/ui/polar_renderer.hpp"

namespace q58::visualiser::ui {

class app_raprot;

class PolarTab : public QObject {
    Q_OBJECT
public:
    PolarTab(app_raprot& app, QFrame* frame);

    PlaneControls controls;
    QComboBox* cheklist_C_polar = nullptr;
    QButtonGroup* radio_var_polar = nullptr;
    foundations::ui::Figure* fig_polar = nullptr;

    void set_plane_choices(const QStringList& choices);
    // Draws the selected plane in the chosen quantity; a plane that cannot be drawn leaves the
    // picture as it was.
    void radiobaton_polar_draw();
    void change_C_polar_to_draw();
    // The intensities or the X, Y and Z curves of plane c; false when nothing was drawn.
    bool update_polar_plot(double c);
    bool update_polar_plot_XYZ(double c);

    // Look of the tab's off-screen chart: the window's polar colours.
    PolarChartStyle chart_style() const;

private:
    app_raprot& app_;
};

}  // namespace q58::visualiser::ui
