#pragma once
// The Polar tab: the polar chart of one C plane of the loaded distribution.
#include <QFrame>

#include "foundations/ui/charts/chart_figure.hpp"
#include "visualiser/ui/plane_controls.hpp"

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
    // Draws the selected plane in the chosen quantity.
    void radiobaton_polar_draw();
    void change_C_polar_to_draw();

private:
    app_raprot& app_;
};

}  // namespace q58::visualiser::ui
