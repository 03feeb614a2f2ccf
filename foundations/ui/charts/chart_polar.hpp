#pragma once
// Polar charts of light distributions on equal-scaled axes: 0° points straight down and
// angles grow counter-clockwise. The square frame with angle labels around a polar image, a
// polar grid and polar curves.
#include <QColor>
#include <QImage>
#include <QString>
#include <utility>
#include <vector>

#include "foundations/ui/charts/chart_figure.hpp"

namespace q58::foundations::ui {

// Legend row of the frame: a text and its colour.
using FrameLabel = std::pair<QString, QColor>;

// Draws the square frame of side `a` with angle labels every `step_deg` around the centre
// (0.5·a, y_srodek·a), an optional image in the inner square (shown upright), and a legend of
// `label` rows outside ("out") or inside (any other text) the frame. Returns the figure.
Figure& draw_square_with_angle_labels(Figure& fig, double a = 1.0, int step_deg = 15, double y_srodek = 0.75,
                                      const QImage& image = {}, const std::vector<FrameLabel>& label = {},
                                      const QColor& color = Qt::black, const QString& legend = "out",
                                      double font_s = 3);

// The angle labels of the square frame of side `a`, every `step_deg` around the centre
// (0.5·a, y_srodek·a), each set off the frame's side it stands beside.
void add_frame_angle_labels(Figure& fig, double a, int step_deg, double y_srodek, double font_pt,
                            const QColor& color = Qt::black);

// Concentric circles at `rings` radii and rays every `step_deg` through the origin, with the
// angle beyond the end of each ray and the radius on each ring; sets equal-scaled limits ±1.15·r_max.
void draw_polar_grid(Figure& fig, double r_max, const std::vector<double>& rings, int step_deg = 30,
                     const QColor& color = QColor(160, 160, 160), double font_pt = 8);

// A light-distribution curve: radius r[i] at angle[i] (degrees from straight down).
QCPCurve* add_polar_curve(Figure& fig, const std::vector<double>& angle_deg, const std::vector<double>& r,
                          const QPen& pen, const QString& name = {});

}  // namespace q58::foundations::ui
