/*
 * Builds the photometric charts as Figure objects, and writes some of them to PNG. The CRI bar
 * chart is built by cri_bars_figure, and plot_cri_bars saves it. The cone chart draws spot
 * diameters as a symmetric band around zero and can save itself when given a path. The photometric
 * solid turns intensities on a gamma × C grid into Cartesian points and hands coloured quads to a
 * ProjectionPainter. The spectrum strip is painted pixel by pixel into a QImage and needs no
 * Figure at all.
 */
#include "foundations/ui/charts/chart_photometric.hpp"

#include <spdlog/spdlog.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundations/numerics/chart_math.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/ui/charts/chart_colormap.hpp"
#include "foundations/ui/charts/projection_painter.hpp"

namespace q58::foundations::ui {

namespace fnd = q58::foundations;

namespace {

// One colour per bar, in bar order: index i colours bar R(i+1).
const char* const kCriColors[14] = {"#F2B99E", "#CEB152", "#80BA4C", "#00A8A6", "#009FDE", "#0086CD", "#A594C6",
                                    "#E99BC1", "#E60036", "#FFFF00", "#00895E", "#003C95", "#F4E8DB", "#006044"};

// Whole numbers print without a fraction, so 24.0 gives "24" while 24.5 goes through repr. The
// 1e15 bound keeps the value inside the range where the int64 conversion stays exact.
QString number_text(double v) {
    if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 1e15) return QString::number(std::int64_t(v));
    return QString::fromStdString(fnd::repr(v));
}

}  // namespace

// The size check comes first, so a wrong count throws before any figure is created.
std::unique_ptr<Figure> cri_bars_figure(const std::vector<double>& cri_values) {
    if (cri_values.size() != 14)
        throw std::invalid_argument("CRI bar chart needs exactly 14 values (R1 to R14), got " +
                                    std::to_string(cri_values.size()));
    auto fig = std::make_unique<Figure>(14, 5, 100);
    fig->set_face_color(Qt::white);
    fig->set_tight_layout();
    fig->set_title("CRI R1-R14", 14);

    std::vector<double> ticks;
    QVector<QString> labels;
    for (int i = 0; i < 14; ++i) {
        const double x = i + 1;
        const double v = cri_values[std::size_t(i)];
        fig->add_bar(x, v, 0.8, QColor(kCriColors[i]), Qt::NoPen);
        // Each value label sits one unit above its bar. It is clamped to 1 when v + 1 is negative,
        // so for v = -5 the text stands at y = 1, above the zero line and inside the 0..105 range.
        const double at = v + 1 < 0 ? 1 : v + 1;
        fig->add_text(x, at, QString::fromStdString(fnd::fixed_text(v, 1)), 14, Qt::AlignHCenter | Qt::AlignBottom);
        ticks.push_back(x);
    }
    // The ticks sit at exactly 1..14, and lround turns each into its label, so tick 3.0 reads
    // "R3".
    fig->xAxis->setTicker(QSharedPointer<FormattedTicker>::create(
        [](double t) { return QString("R%1").arg(int(std::lround(t))); }, ticks));
    // Bars are 0.8 wide, so their outer edges fall at 0.6 and 14.4; the range adds 0.2 of space on
    // each side.
    fig->xAxis->setRange(0.4, 14.6);
    fig->yAxis->setTicker(QSharedPointer<FormattedTicker>::create(
        [](double t) { return QString::number(int(std::lround(t))); }, std::vector<double>{0, 20, 40, 60, 80, 100}));
    // The extra 5 above the top tick leaves room for a value label over a bar near 100.
    fig->yAxis->setRange(0, 105);
    fig->style_axis(fig->xAxis, 14, 3.5, false);
    fig->style_axis(fig->yAxis, 14, 3.5, false);
    fig->yAxis->setLabel("CRI");
    fig->yAxis->grid()->setVisible(true);
    fig->yAxis->grid()->setPen(fig->pen(QColor(176, 176, 176, 64), 0.8));
    fig->show_box();
    return fig;
}

void plot_cri_bars(const std::vector<double>& cri_values, const QString& path_to_save) {
    auto fig = cri_bars_figure(cri_values);
    fig->save_png(path_to_save, 100);
}

std::unique_ptr<Figure> plot_cone_image(const std::vector<double>& distances, const std::vector<double>& heights,
                                        const std::vector<std::string>& row1, const std::string& main_path,
                                        double y_lim, double kat) {
    auto fig = std::make_unique<Figure>(10, 5, 100);
    fig->set_face_color(Qt::white);
    fig->set_axes_face_color(Qt::white);
    fig->set_tight_layout();
    // Pairs beyond the shorter of the two vectors are ignored.
    const std::size_t n = std::min(distances.size(), heights.size());
    const bool limited = y_lim != -1;

    std::vector<double> upper, lower;
    for (std::size_t i = 0; i < n; ++i) {
        // Half the diameter goes above zero and half below, so the gold band shows the cone
        // symmetric about the axis.
        upper.push_back(heights[i] / 2);
        lower.push_back(-heights[i] / 2);
    }
    QColor gold("gold");
    gold.setAlphaF(0.9f);
    fig->add_fill_between(std::vector<double>(distances.begin(), distances.begin() + long(n)), lower, upper, gold);

    QColor dash(0, 0, 0);
    dash.setAlphaF(0.6f);
    double largest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = distances[i], h = heights[i];
        largest = std::max(largest, h);
        fig->add_line(d, -h / 2, d, h / 2, fig->pen(dash, 1, Qt::DashLine));
        // With a limit set, a label whose half-height lies beyond it is pinned to the limit. For
        // y_lim = 10 and h = 30, the text goes at 1.05 × 10 = 10.5 rather than 15.75.
        const double ht = (limited && h / 2 > y_lim) ? y_lim : h / 2;
        fig->add_text(d, 1.05 * ht, QString::fromStdString(fnd::fixed_text(h, 2)) + " m", 10,
                      Qt::AlignHCenter | Qt::AlignBottom);
    }
    fig->add_text(1, y_lim - 5, "Field Angle: " + number_text(kat) + " \u00B0", 15, Qt::AlignLeft | Qt::AlignBottom);
    // The loop starts at index 1, so row1[0] is never drawn. It is bounded by distances.size()
    // rather than n.
    for (std::size_t i = 1; i < row1.size() && i < distances.size(); ++i)
        fig->add_text(distances[i] + 1.5, 0.1, QString::fromStdString(row1[i]), 10, Qt::AlignHCenter | Qt::AlignTop);

    fig->xAxis->setLabel("Distance (m)");
    fig->yAxis->setLabel("Spot diameter (m)");
    fig->style_axis(fig->xAxis, 10, 3.5, false);
    fig->style_axis(fig->yAxis, 10, 3.5, false);
    fig->xAxis->setLabelFont(fig->font(12));
    fig->yAxis->setLabelFont(fig->font(12));
    if (n > 0) {
        const auto [lo, hi] = std::minmax_element(distances.begin(), distances.begin() + long(n));
        // If every distance is the same, the range becomes lo..lo + 1 so that it never has zero
        // width.
        fig->xAxis->setRange(*lo, *hi > *lo ? *hi : *lo + 1);
        fig->xAxis->setTicker(QSharedPointer<FormattedTicker>::create(
            [](double t) { return QString::fromStdString(fnd::repr(t)); },
            std::vector<double>(distances.begin(), distances.begin() + long(n))));
    }
    // Without a limit, the range follows the full largest diameter times 1.2, not its half. For a
    // largest height of 4, the axis spans ±4.8 while the band reaches ±2.
    const double ylim = limited ? y_lim : 1.2 * largest;
    // When every height is zero, the upper end falls back to 1, which keeps the range from
    // collapsing.
    fig->yAxis->setRange(-ylim, ylim > 0 ? ylim : 1);
    QColor grid(176, 176, 176);
    grid.setAlphaF(0.5f);
    for (QCPAxis* axis : {fig->xAxis, fig->yAxis}) {
        axis->grid()->setVisible(true);
        axis->grid()->setPen(fig->pen(grid, 0.8, Qt::DashLine));
    }
    fig->show_box();
    // The file name is appended to main_path with no separator added.
    if (!main_path.empty()) fig->save_png(QString::fromStdString(main_path + "rozbierz.png"));
    return fig;
}

std::unique_ptr<Figure> plot_photometric_solid(const std::vector<double>& C_angles,
                                               const std::vector<double>& gamma_angles,
                                               const std::vector<std::vector<double>>& intensities) {
    auto fig = std::make_unique<Figure>(10, 8, 100);
    fig->set_face_color(Qt::white);
    fig->hide_axes();
    fig->set_subplot_margins(0.05, 0.95, 0.92, 0.03);
    fig->add_text(0.5, 1.01, QString::fromUtf8("Bryła fotometryczna oprawy"), 12, Qt::AlignHCenter | Qt::AlignBottom,
                  Qt::black, Coords::axes);

    auto* item = new ProjectionItem(fig.get());
    ProjectionPainter& view = item->view;
    view.set_axis_titles("X (cd)", "Y (cd)", "Z (cd)");
    view.set_fonts(fig->font(10), fig->font(10));

    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    // Rows of gamma angles without an intensity row, and the reverse, are dropped.
    const std::size_t ng = std::min(gamma_angles.size(), intensities.size());
    const std::size_t nc = C_angles.size();
    std::vector<std::vector<Vec3>> grid(ng, std::vector<Vec3>(nc));
    double zmin = 1e300, zmax = -1e300;
    for (std::size_t g = 0; g < ng; ++g)
        for (std::size_t c = 0; c < nc; ++c) {
            // A short intensity row is padded with 0, which puts those points at the origin.
            const double I = c < intensities[g].size() ? intensities[g][c] : 0.0;
            const double gr = gamma_angles[g] * kDeg, cr = C_angles[c] * kDeg;
            // These are spherical to Cartesian coordinates with gamma as the polar angle and C as
            // the azimuth. For gamma = 0 and I = 100 the point is (0, 0, 100), whatever C is.
            grid[g][c] = {I * std::sin(gr) * std::cos(cr), I * std::sin(gr) * std::sin(cr), I * std::cos(gr)};
            // Non-finite heights are kept out of the colour range, so a single NaN does not spoil
            // the scale for every quad.
            if (std::isfinite(grid[g][c].z)) {
                zmin = std::min(zmin, grid[g][c].z);
                zmax = std::max(zmax, grid[g][c].z);
            }
        }
    QPen edge(Qt::black);
    edge.setWidthF(fig->px(0.3));
    for (std::size_t g = 0; g + 1 < ng; ++g)
        for (std::size_t c = 0; c + 1 < nc; ++c) {
            // Each quad joins two neighbouring gamma rows and two neighbouring C columns, so an n
            // × m grid gives (n−1)(m−1) quads.
            std::vector<Vec3> quad{grid[g][c], grid[g + 1][c], grid[g + 1][c + 1], grid[g][c + 1]};
            double z = 0;
            for (const auto& p : quad) z += p.z;
            z /= 4;
            // The quad's mean height is normalised onto 0..1 of the colour map. A flat solid,
            // where zmax equals zmin, takes the middle colour.
            QColor fill = colormap_color("plasma", zmax > zmin ? (z - zmin) / (zmax - zmin) : 0.5);
            fill.setAlphaF(0.8f);
            view.add_polygon(std::move(quad), fill, edge);
        }
    return fig;
}

bool write_spectrum_strip_png(const QString& path) {
    QImage image(401, 200, QImage::Format_RGB888);
    // Column k shows wavelength 380 + k nm, so k = 0..400 covers 380..780 nm. Each channel is
    // scaled to 0..255 by truncation, and the same colour fills all 200 rows of the column.
    for (int k = 0; k <= 400; ++k) {
        const auto rgb = fnd::nm_to_RGB(380.0 + k);
        const QColor c(int(rgb[0] * 255), int(rgb[1] * 255), int(rgb[2] * 255));
        for (int row = 0; row < 200; ++row) image.setPixelColor(k, row, c);
    }
    if (!image.save(path, "PNG")) {
        spdlog::error("Cannot write the spectrum strip image {}", path.toStdString());
        return false;
    }
    return true;
}

}  // namespace q58::foundations::ui
