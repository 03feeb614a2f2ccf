/*
 * Draws polar pictures in two stages: render_polar_chart lays out a square off-screen figure of
 * rings, 15° spokes and curves, renders it to an image and trims it with drawing_box; polar_cut
 * then takes the window around the chart centre, and frame_polar_picture shows it in the caller's
 * figure with γ labels and a legend. draw_polar_intensity, draw_polar_xyz and both
 * update_polar_plot_fig_ax_canvas overloads build their profiles, pick the radial limit and
 * centre, and run that pipeline. On failure they draw the empty chart or a message, or return
 * false without drawing anything.
 */
#include "visualiser/ui/polar_renderer.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "foundations/formats/number_text.hpp"
#include "foundations/numerics/chart_math.hpp"
#include "foundations/ui/charts/chart_polar.hpp"
#include "visualiser/lid_loading.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::visualiser::ui {

namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;

namespace {

// The layout size and dpi of the off-screen figure; the dpi it is rendered at is chosen separately
// in render_polar_chart.
constexpr double kChartInches = 5.0, kChartDpi = 300;
// The drawing's bounding box keeps this much around it, as a tight export does.
constexpr double kTrimPadInches = 0.1;
const QColor kGridColor(0xb0, 0xb0, 0xb0);

// Converts each (angle, value) pair with polar_point, stopping at the shorter of the two vectors.
// A filled curve also gets a polygon that starts at the origin, so the fill is the fan from the
// centre out to the curve.
void add_curve(fui::Figure& fig, const PolarCurve& c) {
    std::vector<double> x, y;
    for (std::size_t i = 0; i < c.angles.size() && i < c.values.size(); ++i) {
        const auto p = fnd::polar_point(c.angles[i], c.values[i]);
        x.push_back(p[0]);
        y.push_back(p[1]);
    }
    if (c.filled) {
        std::vector<double> fx{0.0}, fy{0.0};
        fx.insert(fx.end(), x.begin(), x.end());
        fy.insert(fy.end(), y.begin(), y.end());
        fig.add_polygon(fx, fy, QBrush(kCurveFill));
    }
    fig.add_curve(x, y, fig.pen(c.color, c.width_pt));
}

// Legend text: "C" followed by fnd::repr of the plane angle, unrounded.
QString legend_of(double c) { return QStringLiteral("C") + QString::fromStdString(fnd::repr(c)); }

// Writes the texts downwards from y0 in steps of dy. An empty string is not drawn but still takes
// its line, so the texts after it keep their rows.
void add_texts(fui::Figure& fig, const std::vector<std::string>& texts, double x, double y0, double dy,
               const QColor& color) {
    double y = y0;
    for (const auto& t : texts) {
        if (!t.empty()) fig.add_text(x, y, QString::fromStdString(t), 3, Qt::AlignLeft | Qt::AlignBottom, color);
        y -= dy;
    }
}

}  // namespace

// Scans each row from the left for its first pixel unlike the background and, only when there is
// one, from the right back to that pixel for the last one; rows with none are skipped. bottom
// stays -1 when no row differs, which returns the whole image. Example: drawing in rows 10–20 and
// columns 5–50 with pad 3 gives the rectangle (2, 7)–(53, 23), clipped to the image. The image
// must hold 32-bit pixels, since each scanline is read as QRgb.
QRect drawing_box(const QImage& image, QRgb background, int pad) {
    const int w = image.width(), h = image.height();
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = -1, last = -1;
        for (int x = 0; x < w; ++x)
            if (row[x] != background) {
                first = x;
                break;
            }
        if (first < 0) continue;
        for (int x = w - 1; x >= first; --x)
            if (row[x] != background) {
                last = x;
                break;
            }
        top = std::min(top, y);
        // Rows are visited top to bottom, so the last row that matches is the bottom.
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (bottom < 0) return image.rect();
    return QRect(QPoint(left - pad, top - pad), QPoint(right + pad, bottom + pad)).intersected(image.rect());
}

QImage render_polar_chart(const std::vector<PolarCurve>& curves, double radial_limit, const PolarChartStyle& style,
                          double dpi) {
    fui::Figure fig(kChartInches, kChartInches, kChartDpi);
    // A zero, negative, NaN or infinite limit falls back to 1, so both axis ranges stay valid.
    const double R = radial_limit > 0 && std::isfinite(radial_limit) ? radial_limit : 1.0;
    fig.set_face_color(style.background);
    fig.hide_axes();
    fig.xAxis->setRange(-R, R);
    fig.yAxis->setRange(-R, R);
    fig.set_equal_aspect(true);

    fig.add_circle(0, 0, R, QPen(Qt::NoPen), QBrush(style.disc));
    const QPen grid = fig.pen(kGridColor, 0.65);
    std::vector<double> rings;
    for (double r : fnd::nice_ticks(0, R, 5))
        if (r > 0 && r < R * (1 - 1e-9)) rings.push_back(r);
    rings.push_back(R);
    for (double r : rings) fig.add_circle(0, 0, r, grid);
    // 24 spokes, one every 15°, from the centre to the rim, in the same angle frame as the curves.
    for (int angle = 0; angle < 360; angle += 15) {
        const auto end = fnd::polar_point(angle, R);
        fig.add_line(0, 0, end[0], end[1], grid);
    }
    for (const PolarCurve& c : curves) add_curve(fig, c);
    fig.add_circle(0, 0, R, fig.pen(Qt::black, 0.8));

    // Radius labels down the 0° direction, beside their rings.
    const double data_per_px = 2 * R / std::max(1.0, fig.axes_box_width());
    const double pad = style.label_pad ? fig.px(5) * data_per_px : fig.px(2) * data_per_px;
    for (double r : rings)
        fig.add_text(pad, -r, QString::number(r, 'g', 6), 6, Qt::AlignLeft | Qt::AlignVCenter, style.text);

    // A zero or negative dpi falls back to the layout dpi.
    if (dpi <= 0) dpi = kChartDpi;
    // In place: at print resolutions one picture is a few hundred megabytes.
    QImage image = fig.render(dpi);
    // drawing_box reads scanlines as QRgb, so the render is converted to 32-bit pixels first, and
    // the background is compared with its alpha forced to opaque so that it matches RGB32 pixels.
    image.convertTo(QImage::Format_RGB32);
    const QRect box =
        drawing_box(image, style.background.rgb() | 0xff000000u, static_cast<int>(std::lround(kTrimPadInches * dpi)));
    // When nothing is trimmed, the render is returned as it is rather than copied.
    return box == image.rect() ? image : image.copy(box);
}

// Crops the trimmed chart to the window that polar_cut_window computes from its width, its height
// and the frame's centre height.
QImage polar_cut(const QImage& trimmed, double y_srodek) {
    const fnd::PixelWindow w = fnd::polar_cut_window(trimmed.width(), trimmed.height(), y_srodek);
    return trimmed.copy(w.left, w.top, w.width, w.height);
}

void frame_polar_picture(fui::Figure& fig, const QImage& cut, double y_srodek, const QString& legend,
                         bool legend_inside, const QColor& frame_color) {
    clear_figure(fig);
    fui::draw_square_with_angle_labels(fig, 1.0, 15, y_srodek, cut, {{legend, QColor(Qt::red)}}, frame_color,
                                       legend_inside ? QStringLiteral("in") : QStringLiteral("out"), 3);
}

bool draw_polar_intensity(fui::Figure& fig, const LoadedDistribution& d, double c, double strumien,
                          const PolarChartStyle& style) {
    // The plane c is joined with the unchanged γ angles into one profile; a null result means the
    // plane cannot be drawn.
    const auto profile = joined_profile(d.tablica_katow_C_unchnge, c, d.tablica_swiatlosci_unchnge,
                                        d.tablica_katow_y_unchnge);
    // A plane that cannot be drawn leaves no earlier file's curve standing in its place.
    if (!profile) {
        draw_empty_polar(fig);
        return false;
    }
    Profile smooth;
    try {
        // Smoothing needs kPolarDegree + 1 distinct angles; with fewer it throws, and the figure
        // then shows a message giving both counts instead of a curve.
        smooth = smooth_profile(*profile, kPolarDegree);
    } catch (const SmoothingError& e) {
        spdlog::info("the polar view of C{} is not drawn: {}", fnd::repr(c), e.what());
        show_chart_message(fig, QStringLiteral("C%1 cannot be drawn:\n%2 distinct angles are needed, the plane has %3.")
                                    .arg(QString::fromStdString(fnd::repr(c)))
                                    .arg(kPolarDegree + 1)
                                    .arg(distinct_sorted(*profile).angles.size()),
                           Qt::black);  // on the polar view's white
        return false;
    }
    const CurvePeak peak = first_peak(smooth);
    // The placement follows the first peak of the smoothed curve and its last angle. The radial
    // limit is then refitted so that the smoothed curve fits around the chosen centre.
    PolarPlacement placement = polar_placement(peak.angle, smooth.angles.back(), peak.value);
    placement.radial_limit = fitted_radial_limit(placement, {smooth});
    const QImage chart =
        render_polar_chart({{smooth.angles, smooth.values, Qt::red, 1, true}}, placement.radial_limit, style);
    frame_polar_picture(fig, polar_cut(chart, placement.y_srodek), placement.y_srodek, legend_of(c), false);
    const auto texts = polar_texts(strumien, d);
    // The texts begin to the right of the frame, at x 1.2, and step down 0.10 per line from 0.97.
    add_texts(fig, {texts.begin(), texts.end()}, 1.2, 0.97, 0.10, style.text);
    draw_now(fig);
    return true;
}

bool draw_polar_xyz(fui::Figure& fig, const LoadedDistribution& d, double c, const PolarChartStyle& style) {
    // Returns false before touching the figure when the distribution has no X, Y and Z tables.
    if (!d.has_xyz()) return false;
    std::vector<Profile> profiles;
    for (const auto& [rows, what] : {std::pair{&d.tablica_X_unchnge, "X"}, std::pair{&d.tablica_Y_unchnge, "Y"},
                                     std::pair{&d.tablica_Z_unchnge, "Z"}}) {
        // All three planes must join. If any fails, the empty chart is drawn and false returned,
        // so a partial set of curves is never shown.
        auto p = joined_profile(d.tablica_katow_C_unchnge, c, numeric_rows(*rows, what), d.tablica_katow_y_unchnge);
        if (!p) {
            draw_empty_polar(fig);
            return false;
        }
        profiles.push_back(std::move(*p));
    }
    // The radius scale uses the largest value over all three curves, but the peak angle and the
    // largest angle come from Y (profiles[1]), so the three curves share one placement.
    double peak = 0;
    for (const auto& p : profiles)
        for (double v : p.values) peak = std::max(peak, v);
    const CurvePeak y_peak = first_peak(profiles[1]);
    const double largest = *std::max_element(profiles[1].angles.begin(), profiles[1].angles.end());
    PolarPlacement placement = polar_placement(y_peak.angle, largest, peak);
    placement.radial_limit = fitted_radial_limit(placement, profiles);
    PolarChartStyle plain = style;
    // A half-transparent white disc, with the radius labels 2 px-units from their ticks instead of
    // 5.
    plain.disc = QColor(255, 255, 255, 128);
    plain.label_pad = false;
    const QColor colours[3] = {Qt::red, Qt::green, Qt::blue};
    std::vector<PolarCurve> curves;
    for (int i = 0; i < 3; ++i) curves.push_back({profiles[i].angles, profiles[i].values, colours[i], 2, false});
    const QImage chart = render_polar_chart(curves, placement.radial_limit, plain);
    frame_polar_picture(fig, polar_cut(chart, placement.y_srodek), placement.y_srodek, legend_of(c), false);
    draw_now(fig);
    return true;
}

namespace {

// Smoothing comes first, so a SmoothingError escapes before fig is touched, and the callers then
// return false with the picture as it was. The radius starts from 2.2 × the first peak with the
// chart centred and is then fitted to the curve. With whole_c the legend shows the plane rounded
// to an integer. The texts come from the unsmoothed profile.
bool draw_general(fui::Figure& fig, const Profile& profile, double c, bool whole_c, bool texts) {
    const Profile smooth = smooth_profile(profile, kPolarDegree);
    const double peak = first_peak(smooth).value;
    PolarChartStyle style;
    style.disc = QColor(0, 0, 0, 128);
    const double limit = fitted_radial_limit({2.2 * peak, kCentred}, {smooth});
    const QImage chart = render_polar_chart({{smooth.angles, smooth.values, Qt::red, 1, true}}, limit, style);
    const QString legend = QStringLiteral("C") + QString::fromStdString(whole_c ? fnd::repr(fnd::round_to_int(c))
                                                                                : fnd::repr(c));
    frame_polar_picture(fig, polar_cut(chart, kCentred), kCentred, legend, true);
    if (texts) {
        const auto t = general_polar_texts(profile, c, whole_c);
        add_texts(fig, {t.begin(), t.end()}, -0.15, 1.3, 0.10, Qt::black);
    }
    draw_now(fig);
    return true;
}

}  // namespace

bool update_polar_plot_fig_ax_canvas(const Rows& rows, std::span<const double> gamma, fui::Figure& fig,
                                     std::span<const double> c_angles, double c, bool texts) {
    // A γ axis that starts anywhere other than 0 is read in the upper half-space form, for example
    // γ 90…180. One that starts at 0, or is empty, is read as signed γ.
    const ProfileForm form =
        !gamma.empty() && gamma.front() != 0 ? ProfileForm::upper_half : ProfileForm::signed_gamma;
    const auto profile = joined_profile(c_angles, c, rows, gamma, form);
    if (!profile) return false;
    try {
        return draw_general(fig, *profile, c, false, texts);
    } catch (const SmoothingError& e) {
        spdlog::info("the polar picture of C{} is not drawn: {}", fnd::repr(c), e.what());
        return false;
    }
}

void draw_empty_polar(fui::Figure& fig) {
    // The same picture every time (three of them as the window opens): rendered once.
    static const QImage cut = [] {
        PolarChartStyle style;
        style.disc = QColor(0, 0, 0, 128);  // the disc of the general renderer
        style.text = Qt::transparent;
        return polar_cut(render_polar_chart({}, 1.0, style), kCentred);
    }();
    clear_figure(fig);
    fui::draw_square_with_angle_labels(fig, 1.0, 15, kCentred, cut, {}, Qt::black, QStringLiteral("in"), 3);
    draw_now(fig);
}

bool update_polar_plot_fig_ax_canvas(std::span<const double> values, std::span<const double> angles,
                                     fui::Figure& fig, bool texts) {
    // Only the first min(values, angles) pairs are used; any extra values or angles are ignored.
    const std::size_t n = std::min(values.size(), angles.size());
    Profile profile{{angles.begin(), angles.begin() + long(n)}, {values.begin(), values.begin() + long(n)}};
    try {
        return draw_general(fig, profile, 0, true, texts);
    } catch (const SmoothingError& e) {
        spdlog::info("the polar picture is not drawn: {}", e.what());
        return false;
    }
}

}  // namespace q58::visualiser::ui
