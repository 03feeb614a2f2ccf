#pragma once
// The Cartesian tab: the Cartesian chart of one C plane of the loaded distribution.
#include <QFrame>

#include "foundations/ui/charts/chart_figure.hpp"
#include "visualiser/ui/plane_controls.hpp"

namespace q58::visualiser::ui {

class app_raprot;

class CartesianTab : public QObject {
    Q_OBJECT
public:
    CartesianTab(app_raprot& app, QFrame* frame);

    PlaneControls controls;
    QComboBox* cheklist_C_kart = nullptr;
    QButtonGroup* radio_var_kart = nullptr;
    foundations::ui::Figure* fig_kart = nullptr;

    void set_plane_choices(const QStringList& choices);
    // Draws the selected plane in the chosen quantity.
    void radiobaton_kart_draw();
    void change_C_kart_to_draw();

private:
    app_raprot& app_;
};

}  // namespace q58::visualiser::ui
