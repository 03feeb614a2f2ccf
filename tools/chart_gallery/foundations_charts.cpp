// Gallery section of the foundations charts: CRI bars, cone, photometric solid, polar frame,
// polar curves, colour maps and scales, the spectrum strip.
#include <cmath>
#include <vector>

#include "foundations/numerics/chart_math.hpp"
#include "foundations/ui/charts/chart_colormap.hpp"
#include "foundations/ui/charts/chart_figure.hpp"
#include "foundations/ui/charts/chart_photometric.hpp"
#include "foundations/ui/charts/chart_polar.hpp"
#include "tools/chart_gallery/gallery.hpp"

namespace q58::tools {

namespace ui = q58::foundations::ui;
namespace fnd = q58::foundations;

namespace {

// A batwing-like distribution: intensity in cd by γ (0..180) and C (0..360).
double sample_intensity(double gamma, double c) {
    // Factor from degrees to radians.
    constexpr double kDeg = 3.14159265358979323846 / 180;
    // No light beyond γ = 100°.
    if (gamma > 100) return 0;
    // At γ = 100 the cosine's argument is 0.9 × 100 = 90°, so the base falls smoothly to 0 just
    // where the cut-off starts. At γ = 0 it is 1000 cd.
    const double base = 1000 * std::pow(std::cos(gamma * kDeg * 0.9), 1.5);
    // The ±35% modulation peaks at C = 0° and 180°, dips at 90° and 270°, and grows with sin γ.
    return std::max(0.0, base * (1 + 0.35 * std::cos(2 * c * kDeg) * std::sin(gamma * kDeg)));
}

QImage sample_polar_image(int size) {
    QImage image(size, size, QImage::Format_RGB32);
    for (int row = 0; row < size; ++row)
        for (int col = 0; col < size; ++col) {
            // Offsets from the image centre, measured in image widths.
            const double x = (col - size / 2.0) / size, y = (row - size / 2.0) / size;
            const double r = std::hypot(x, y);
            // A Gaussian of value 1 at the centre and ≈ 0.0025 at the corners (r ≈ 0.707),
            // coloured through the jet map.
            image.setPixelColor(col, row, ui::colormap_color("jet", std::exp(-r * r * 12)));
        }
    return image;
}

}  // namespace

int render_foundations_charts(const QDir& out) {
    int count = 0;
    // Saves a figure, prints its path and counts it. A dpi of 0 is passed to save_png unchanged.
    auto save = [&](ui::Figure& fig, const QString& name, double dpi = 0) {
        const QString path = out.filePath(name);
        fig.save_png(path, dpi);
        note_written(path);
        ++count;
    };

    {
        const QString path = out.filePath("CRI.png");
        // Fourteen CRI values, including a low 62.4 and a negative −5.
        ui::plot_cri_bars({98, 97, 95, 96, 97, 94, 96, 90, 62.4, 91, 95, 80, 98, -5}, path);
        note_written(path);
        ++count;
    }
    {
        std::vector<double> d{1, 2, 3, 4, 5, 6, 8, 10};
        std::vector<double> h;
        std::vector<std::string> rows{"E max"};
        for (double x : d) {
            // Cone diameter for a 30° full beam: 2d·tan 15°. For example d = 2 m gives about 1.07
            // m.
            h.push_back(2 * x * std::tan(15 * 3.14159265358979 / 180));
            // Illuminance on the axis, 2000 / d², truncated. For example d = 3 gives "222 lx". The
            // first row label is the "E max" header.
            rows.push_back(std::to_string(int(2000 / (x * x))) + " lx");
        }
        auto fig = ui::plot_cone_image(d, h, rows, "", -1, 30);
        save(*fig, "cone.png");
    }
    {
        std::vector<double> c_angles, g_angles;
        for (int c = 0; c <= 360; c += 10) c_angles.push_back(c);
        for (int g = 0; g <= 180; g += 5) g_angles.push_back(g);
        std::vector<std::vector<double>> I;
        // The intensity matrix is indexed [γ][C]: 37 rows of γ (0..180 in 5° steps) by 37 columns
        // of C (0..360 in 10° steps).
        for (double g : g_angles) {
            std::vector<double> row;
            for (double c : c_angles) row.push_back(sample_intensity(g, c));
            I.push_back(row);
        }
        auto fig = ui::plot_photometric_solid(c_angles, g_angles, I);
        save(*fig, "photometric_solid.png");
    }
    {
        ui::Figure fig(4, 3.4, 200);
        fig.set_face_color(Qt::white);
        fig.set_subplot_margins(0.02, 0.78, 0.98, 0.02);
        ui::draw_square_with_angle_labels(fig, 1.0, 15, 0.75, sample_polar_image(200),
                                          {{"C0-C180", Qt::red}, {"C90-C270", Qt::blue}}, Qt::black, "out", 3);
        save(fig, "polar_frame.png");
    }
    {
        ui::Figure fig(5, 5, 100);
        fig.set_face_color(Qt::white);
        fig.set_subplot_margins(0.05, 0.95, 0.95, 0.05);
        // The radial maximum of 1000 matches the sample's peak intensity of 1000 cd.
        ui::draw_polar_grid(fig, 1000, {250, 500, 750, 1000}, 30);
        std::vector<double> a, r0, r90;
        // Angles from −180 to 180 take the intensity at |g|, so each curve is mirrored about the
        // vertical axis.
        for (int g = -180; g <= 180; ++g) {
            a.push_back(g);
            r0.push_back(sample_intensity(std::abs(g), 0));
            r90.push_back(sample_intensity(std::abs(g), 90));
        }
        ui::add_polar_curve(fig, a, r0, fig.pen(Qt::red, 1.5), "C0-C180");
        ui::add_polar_curve(fig, a, r90, fig.pen(Qt::blue, 1.5), "C90-C270");
        fig.place_legend(Qt::AlignTop | Qt::AlignRight, 8);
        save(fig, "polar_curves.png");
    }
    for (const char* map : {"jet", "gray", "viridis", "plasma"}) {
        ui::Figure fig(5, 3, 100);
        fig.set_face_color(Qt::white);
        fig.set_subplot_margins(0.1, 0.8, 0.9, 0.15);
        auto* cmap = new QCPColorMap(fig.xAxis, fig.yAxis);
        // A 100 × 60 cell grid over −1..1 on both axes.
        cmap->data()->setSize(100, 60);
        cmap->data()->setRange(QCPRange(-1, 1), QCPRange(-1, 1));
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 60; ++j) {
                double x, y;
                cmap->data()->cellToCoord(i, j, &x, &y);
                // A Gaussian peaking at 500 at the centre.
                cmap->data()->setCell(i, j, std::exp(-(x * x + y * y) * 2) * 500);
            }
        cmap->setGradient(ui::colormap(map));
        // The data range 0..500 matches the colour scale below, so the map and the scale agree.
        cmap->setDataRange(QCPRange(0, 500));
        fig.xAxis->setRange(-1, 1);
        fig.yAxis->setRange(-1, 1);
        auto* scale = ui::add_color_scale(fig, map, 0, 500, "E (lx)", 9);
        // Linking the scale makes the map use the scale's range and gradient.
        cmap->setColorScale(scale);
        fig.add_text(0, 0.8, QString("colour map \"%1\"").arg(map), 10, Qt::AlignCenter, Qt::white);
        save(fig, QString("colormap_%1.png").arg(map));
    }
    {
        const QString path = out.filePath("new_bg.png");
        // This file is counted only if it was written.
        if (ui::write_spectrum_strip_png(path)) {
            note_written(path);
            ++count;
        }
    }
    return count;
}

}  // namespace q58::tools
