#pragma once
// Polar pictures of light distributions: a polar chart drawn off screen (0° down, angles growing
// counter-clockwise), rendered in memory, trimmed to its drawing and cut to the window around
// its centre, then shown in a square frame with γ labels in a given figure. The Polar tab and the
// 360 LID tab draw with these; any figure of any size and dpi can take the picture.
#include <QColor>
#include <QImage>
#include <QString>
#include <optional>
#include <span>
#include <vector>

#include "foundations/ui/charts/chart_figure.hpp"
#include "visualiser/report_generator.hpp"
#include "visualiser/view_geometry.hpp"

namespace q58::visualiser::ui {

// The half-transparent yellow under the curves of the polar and Cartesian prints.
inline const QColor kCurveFill(255, 255, 0, 128);

// One curve of a polar chart (angles in degrees, 0° down).
struct PolarCurve {
    std::vector<double> angles;
    std::vector<double> values;
    QColor color = Qt::red;
    double width_pt = 1;
    bool filled = false;  // yellow at 50 % between 0 and the curve
};

// The off-screen chart's look.
struct PolarChartStyle {
    QColor background = Qt::white;  // figure
    QColor text = Qt::black;        // radius labels
    QColor disc = QColor(255, 255, 255, 128);
    bool label_pad = true;  // radius labels 5 pt from their ticks
};

// The polar chart of `curves` with the radius running from 0 to `radial_limit`: 5 × 5 in laid
// out at 300 dpi, angle grid every 15° without labels, radius labels along 0°; rendered at `dpi`
// and trimmed to what is drawn plus 0.1 in.
QImage render_polar_chart(const std::vector<PolarCurve>& curves, double radial_limit, const PolarChartStyle& style,
                          double dpi = 300);

// The smallest rectangle of `image` holding every pixel that differs from `background`, grown
// by `pad` pixels as far as the image reaches; the whole image when nothing differs.
QRect drawing_box(const QImage& image, QRgb background, int pad);

// The window of a trimmed chart that the frame shows (centre at y_srodek of the frame).
QImage polar_cut(const QImage& trimmed, double y_srodek);

// Clears `fig` and shows `cut` in the square frame with γ labels around (0.5, y_srodek), the
// legend `legend` in red, outside the frame or (legend_inside) above its right part.
void frame_polar_picture(foundations::ui::Figure& fig, const QImage& cut, double y_srodek, const QString& legend,
                         bool legend_inside, const QColor& frame_color = Qt::black);

// The Polar tab's intensity picture of plane c of a loaded distribution, smoothed, with the
// distribution's flux, largest intensity and its place beside the frame. False (and `fig`
// unchanged) when the plane or its opposite is missing or has too few angles to smooth.
bool draw_polar_intensity(foundations::ui::Figure& fig, const LoadedDistribution& d, double c, double strumien,
                          const PolarChartStyle& style = {});

// The same for the X, Y and Z rows, unsmoothed, without texts. False when the distribution has
// none or plane c cannot be joined.
bool draw_polar_xyz(foundations::ui::Figure& fig, const LoadedDistribution& d, double c,
                    const PolarChartStyle& style = {});

// The general polar renderer: the joined profile of plane c of `rows` over `gamma` (in its upper
// half-space form when γ does not start at 0), smoothed, always centred with 2.2 × its peak, on
// a grey disc, legend inside, and with `texts` the largest value and where it lies. False (and
// `fig` unchanged) when it cannot be drawn.
bool update_polar_plot_fig_ax_canvas(const Rows& rows, std::span<const double> gamma,
                                     foundations::ui::Figure& fig, std::span<const double> c_angles, double c,
                                     bool texts = true);
// An empty polar chart: the frame, its γ labels and the grid, with no curve and no radius
// labels (nothing to show yet).
void draw_empty_polar(foundations::ui::Figure& fig);
// The same for one curve given as it is (values at angles); the legend reads "C0".
bool update_polar_plot_fig_ax_canvas(std::span<const double> values, std::span<const double> angles,
                                     foundations::ui::Figure& fig, bool texts = true);

}  // namespace q58::visualiser::ui
