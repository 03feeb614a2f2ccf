#pragma once
// The 3D LID tab: the photometric solid of the loaded distribution.
#include <QFrame>
#include <QImage>
#include <memory>
#include <vector>

#include "foundations/numerics/row_table.hpp"
#include "foundations/ui/charts/chart_figure.hpp"
#include "foundations/ui/charts/projection_painter.hpp"

namespace q58::visualiser::ui {

class app_raprot;

// The 3D LID tab's figure, 12 × 6 in at 300 dpi in the dark style, with its empty 3-D axes.
std::unique_ptr<foundations::ui::Figure> make_solid_figure(foundations::ui::ProjectionItem*& axes);

// The photometric solid of intensity rows (one per C angle, one value per γ angle) as a thinned
// wireframe of `pen` into `view`, with the view's angle, limits and box; false, and an empty view,
// for empty tables. Plain painting: any thread.
bool fill_photometric_solid(foundations::ui::ProjectionPainter& view, const QPen& pen,
                            const std::vector<double>& c_angles, const foundations::RowTable& rows,
                            const std::vector<double>& gamma);

// The same into `axes` of `fig` (any size and dpi); nothing for empty tables. The figure is
// repainted when the event loop next runs.
void draw_photometric_solid(foundations::ui::Figure& fig, foundations::ui::ProjectionItem& axes,
                            const std::vector<double>& c_angles, const foundations::RowTable& rows,
                            const std::vector<double>& gamma);

// What a saved picture of the 3-D view needs: the distribution it shows and the figure's size in
// pixels at its dpi.
struct SolidPictureInput {
    std::vector<double> c_angles;
    foundations::RowTable rows;
    std::vector<double> gamma;
    int width = 0, height = 0;
    double dpi = 300;
};

// The 3-D view's saved picture painted without the widget, on any thread: what save_image(dpi)
// gives for the same distribution and figure size.
QImage paint_solid_picture(const SolidPictureInput& in, double dpi = 300);

class Lid3dTab : public QObject {
    Q_OBJECT
public:
    Lid3dTab(app_raprot& app, QFrame* frame);

    QFrame* parameter_plot_3D_LID = nullptr;
    foundations::ui::Figure* fig_3 = nullptr;
    foundations::ui::ProjectionItem* ax_3D = nullptr;

    // Draws the loaded distribution; draws nothing while none is loaded.
    void radiobaton_3D_LID_draw();
    // The photometric solid of intensity rows (one per C angle, one value per γ angle) as a
    // thinned wireframe; the canvas repaints when the event loop next runs.
    void update_3D_plot(const std::vector<double>& c_angles, const foundations::RowTable& rows,
                        const std::vector<double>& gamma);
    // The screen's dark style and the white one of saved pictures.
    void set_plot_black();
    void set_plot_white();
    // The figure as a saved picture: white, the solid filling the whole figure, at `dpi`; the
    // screen keeps its dark style and margins.
    QImage save_image(double dpi = 300);
    // The distribution shown and the figure's size, for paint_solid_picture: GUI thread.
    SolidPictureInput picture_input() const;

private:
    app_raprot& app_;
};

}  // namespace q58::visualiser::ui
