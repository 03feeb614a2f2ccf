#pragma once
// The Cartesian tab: the Cartesian chart of one C plane of the loaded distribution.
#include <QFrame>

#include "foundations/ui/charts/chart_figure.hpp"
#include "visualiser/report_generator.hpp"
#include "visualiser/ui/plane_controls.hpp"

namespace q58::visualiser::ui {

class app_raprot;

// The Cartesian chart of plane c and its opposite plane over signed γ into `fig` (any size and
// dpi): intensities smoothed, with the 50 % and 10 % angles beside the chart. Without a joined
// profile the chart is cleared to its grid; with too few γ angles to smooth it shows a message.
// True when the curve was drawn.
bool draw_cartesian_intensity(foundations::ui::Figure& fig, const LoadedDistribution& d, double c);
// The X, Y and Z curves of plane c, unsmoothed; cleared to its grid without a joined profile.
void draw_cartesian_xyz(foundations::ui::Figure& fig, const LoadedDistribution& d, double c);

class CartesianTab : public QObject {
    Q_OBJECT
public:
    CartesianTab(app_raprot& app, QFrame* frame);

    PlaneControls controls;
    QComboBox* cheklist_C_kart = nullptr;
    QButtonGroup* radio_var_kart = nullptr;
    foundations::ui::Figure* fig_kart = nullptr;

    void set_plane_choices(const QStringList& choices);
    // Draws the selected plane in the chosen quantity; "Select C plane", and XYZ for a
    // distribution without X, Y and Z rows, leave the chart as it is.
    void radiobaton_kart_draw();
    void change_C_kart_to_draw();
    void update_cartesian_plot(double c);
    void update_cartesian_plot_XYZ(double c);

private:
    app_raprot& app_;
};

}  // namespace q58::visualiser::ui
