#pragma once
// The 3D LID tab: the photometric solid of the loaded distribution.
#include <QFrame>

#include "foundations/ui/charts/chart_figure.hpp"
#include "foundations/ui/charts/projection_painter.hpp"

namespace q58::visualiser::ui {

class app_raprot;

class Lid3dTab : public QObject {
    Q_OBJECT
public:
    Lid3dTab(app_raprot& app, QFrame* frame);

    QFrame* parameter_plot_3D_LID = nullptr;
    foundations::ui::Figure* fig_3 = nullptr;
    foundations::ui::ProjectionItem* ax_3D = nullptr;

    // Draws the loaded distribution; draws nothing while none is loaded.
    void radiobaton_3D_LID_draw();

private:
    app_raprot& app_;
};

}  // namespace q58::visualiser::ui
