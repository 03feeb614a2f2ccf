// Gallery section of the illuminance charts: the five plane charts for an illuminance field
// and a chromaticity field on a visualiser-like plane of cells.
#include "foundations/ui/charts/illuminance_charts.hpp"

#include <cmath>
#include <vector>

#include "tools/chart_gallery/gallery.hpp"

namespace q58::tools {

namespace ui = q58::foundations::ui;

namespace {

struct Plane {
    std::vector<double> x, y, e, cx;
};

// A 4 m × 3 m plane at 0.05 m cells under a luminaire 2.5 m above, slightly off centre.
Plane sample_plane() {
    Plane p;
    for (int i = 0; i <= 80; ++i)
        for (int j = 0; j <= 60; ++j) {
            const double x = -2 + 0.05 * i, y = -1.5 + 0.05 * j;
            const double d2 = (x - 0.3) * (x - 0.3) + y * y + 6.25;
            p.x.push_back(x);
            p.y.push_back(y);
            p.e.push_back(1500 * 6.25 * 2.5 / std::pow(d2, 1.5) * (1 + 0.2 * std::cos(3 * x)));
            p.cx.push_back(0.3127 + 0.01 * std::tanh(y));
        }
    return p;
}

void save(ui::Figure& fig, const QDir& out, const QString& name, double dpi = 0) {
    const QString path = out.filePath(name);
    fig.save_png(path, dpi);
    note_written(path);
}

}  // namespace

int render_illuminance_charts(const QDir& out) {
    const Plane p = sample_plane();
    int count = 0;
    save(*ui::izoline_malowane("E", p.x, p.y, p.e).figure, out, "izoline_malowane_E.png"), ++count;
    save(*ui::same_izolinie("E [lx]", p.x, p.y, p.e, "black", 8).figure, out, "surface.png", 200), ++count;
    save(*ui::same_izolinie("x", p.x, p.y, p.cx, "white").figure, out, "same_izolinie_x_dark.png"), ++count;
    save(*ui::plot_3d_contour("E", "E [lx]", p.x, p.y, p.e).figure, out, "plot_3d_contour_E.png"), ++count;
    save(*ui::plot_3d_surface("E", "E [lx]", p.x, p.y, p.e).figure, out, "plot_3d_surface_E_dark.png"), ++count;
    save(*ui::plot_3d_surface("CCT", "CCT [K]", p.x, p.y, p.e, 15, "white").figure, out, "CCT_3D.png", 200), ++count;
    save(*ui::visualize_spot("E", "E [lx]", p.x, p.y, p.e, 15, "black", 100, "jet").figure, out, "spot_jet.png", 200),
        ++count;
    save(*ui::visualize_spot("E", "E [lx]", p.x, p.y, p.e, 15, "black", 100, "gray").figure, out, "spot_gray.png", 200),
        ++count;
    return count;
}

}  // namespace q58::tools
