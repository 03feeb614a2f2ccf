#pragma once
// The Spot tab: the illuminance on the plane below the luminaire, with the plane's W, H and Z.
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>

#include "foundations/ui/charts/chart_figure.hpp"
#include "visualiser/illuminance_plane.hpp"

namespace q58::visualiser::ui {

class app_raprot;

class SpotTab : public QObject {
    Q_OBJECT
public:
    SpotTab(app_raprot& app, QFrame* frame);

    QFrame* parameter_plot_plama = nullptr;
    QComboBox* cheklist_plot = nullptr;       // kind of chart
    QComboBox* cheklist_data_plot = nullptr;  // plotted quantity
    QLineEdit* entry_W_plane = nullptr;
    QLineEdit* entry_H_plane = nullptr;
    QLineEdit* entry_Z_plane = nullptr;
    foundations::ui::Figure* fig_2 = nullptr;

    // Recomputes the plane from the loaded distribution and puts a new chart in place of the old;
    // a plane too small to draw shows a message instead and the entries stay usable.
    void update_plot();
    void change_plot_kind();
    void change_plot_data();
    void change_W_plane();
    void change_H_plane();
    void change_Z_plane();

private:
    // An accepted value goes into the plane and redraws it; a refused one puts the held value
    // back into the entry.
    void apply_entry(QLineEdit* entry, PlaneEntry which);

    app_raprot& app_;
};

}  // namespace q58::visualiser::ui
