/*
 * Draws polar light-distribution charts on a Figure with equal-scaled axes. One part is a square
 * frame with angle labels around an image; another is a polar grid of rings and rays; the last is
 * curves given as angle and radius pairs. Positions come from polar_point and polar_frame_labels,
 * so the angle convention lives there, and these functions only set ranges, pens, text and
 * alignment.
 */
#include "foundations/ui/charts/chart_polar.hpp"

#include <cmath>

#include "foundations/numerics/chart_math.hpp"

namespace q58::foundations::ui {

namespace fnd = q58::foundations;

void add_frame_angle_labels(Figure& fig, double a, int step_deg, double y_srodek, double font_pt,
                            const QColor& color) {
    // Each label is aligned away from the frame side it stands beside, so its text grows outward
    // and never over the frame. A left-side label, for example, is right-aligned and ends at its
    // point.
    for (const fnd::AngleLabel& l : fnd::polar_frame_labels(a, step_deg, y_srodek)) {
        Qt::Alignment align = Qt::AlignCenter;
        switch (l.side) {
            case fnd::FrameSide::left:
                align = Qt::AlignRight | Qt::AlignVCenter;
                break;
            case fnd::FrameSide::right:
                align = Qt::AlignLeft | Qt::AlignVCenter;
                break;
            case fnd::FrameSide::bottom:
                align = Qt::AlignHCenter | Qt::AlignTop;
                break;
            case fnd::FrameSide::top:
                align = Qt::AlignHCenter | Qt::AlignBottom;
                break;
        }
        fig.add_text(l.x, l.y, QString::fromStdString(l.text), font_pt, align, color);
    }
}

Figure& draw_square_with_angle_labels(Figure& fig, double a, int step_deg, double y_srodek, const QImage& image,
                                      const std::vector<FrameLabel>& label, const QColor& color, const QString& legend,
                                      double font_s) {
    // The outer frame sits a margin of 15% of the side outside the inner square. For a = 1 both
    // axes span −0.15..1.15.
    const double m = 0.15 * a;
    fig.hide_axes();
    fig.set_axes_face_color(Qt::transparent);
    fig.xAxis->setRange(-m, a + m);
    fig.yAxis->setRange(-m, a + m);
    fig.set_equal_aspect(true);

    // Legend entries: a short line at the inner square's corner carries each text.
    for (const auto& [text, row_color] : label) fig.add_curve({0, 0.01}, {0, 0}, fig.pen(row_color, 1), text);

    fig.add_rectangle(-m, -m, a + 2 * m, a + 2 * m, fig.pen(color, 1));
    fig.add_rectangle(0, 0, a, a, fig.pen(color, 0.5));

    add_frame_angle_labels(fig, a, step_deg, y_srodek, font_s, color);

    // Drawn small the chart leaves the caption too little room beside the top labels ("180°"):
    // it gives way rather than run into them.
    fig.keep_text_clear(fig.add_text(0.01, 0.99, "Gamma Angle", 4, Qt::AlignLeft | Qt::AlignTop, color, Coords::axes));
    // The position is given in axes fractions. For a = 1 and m = 0.15 it lands at (0.905, 0.075),
    // near the bottom-right corner.
    fig.add_text(1 - 0.5 * m - 0.02, 0.5 * m, "cd", 4, Qt::AlignLeft | Qt::AlignTop, color, Coords::axes);

    // The image is converted to RGB32 and stretched over the inner square from 0 to a.
    if (!image.isNull()) fig.add_image(image.convertToFormat(QImage::Format_RGB32), 0, a, 0, a);

    // "out" anchors the legend just right of the axes box; any other text keeps it at 0.8 across,
    // above the box.
    if (legend == "out")
        fig.place_legend_at(1.02, 1, 2);
    else
        fig.place_legend_at(0.8, 1.1, 2);
    // The legend is hidden when there are no rows, since it would hold only an empty box.
    if (label.empty()) fig.legend->setVisible(false);
    return fig;
}

void draw_polar_grid(Figure& fig, double r_max, const std::vector<double>& rings, int step_deg, const QColor& color,
                     double font_pt) {
    // The limits leave 15% beyond the outer radius, room for the angle labels drawn at 1.08 ×
    // r_max.
    const double lim = r_max * 1.15;
    fig.hide_axes();
    fig.xAxis->setRange(-lim, lim);
    fig.yAxis->setRange(-lim, lim);
    fig.set_equal_aspect(true);
    const QPen pen = fig.pen(color, 0.5);
    for (double r : rings) {
        fig.add_circle(0, 0, r, pen);
        const auto p = fnd::polar_point(180, r);  // labels up the vertical axis
        fig.add_text(p[0], p[1], QString::number(r, 'g', 6), font_pt, Qt::AlignLeft | Qt::AlignBottom, color);
    }
    // A step of zero or below draws no rays, because the loop condition also stops it from running
    // forever. A step of 30 gives 12 rays at 0..330°.
    for (int angle = 0; step_deg > 0 && angle < 360; angle += step_deg) {
        const auto end = fnd::polar_point(angle, r_max);
        fig.add_line(0, 0, end[0], end[1], pen);
        const auto at = fnd::polar_point(angle, r_max * 1.08);
        fig.add_text(at[0], at[1], QString::number(angle) + QChar(0x00B0), font_pt, Qt::AlignCenter, color);
    }
}

QCPCurve* add_polar_curve(Figure& fig, const std::vector<double>& angle_deg, const std::vector<double>& r,
                          const QPen& pen, const QString& name) {
    std::vector<double> x, y;
    // Pairs beyond the shorter vector are ignored.
    for (std::size_t i = 0; i < std::min(angle_deg.size(), r.size()); ++i) {
        const auto p = fnd::polar_point(angle_deg[i], r[i]);
        x.push_back(p[0]);
        y.push_back(p[1]);
    }
    return fig.add_curve(x, y, pen, name);
}

}  // namespace q58::foundations::ui
