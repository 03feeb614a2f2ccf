#pragma once
// The charts that the image export draws for print: the polar intensity chart framed in a square
// with γ labels, and the Cartesian charts of intensity (cd) and of illuminance for 500 lx. Every
// function builds figures and therefore runs on the GUI thread; a worker reaches it through
// call_on_gui_thread or render_chart.
#include <QImage>
#include <memory>
#include <optional>

#include "foundations/ui/charts/chart_figure.hpp"
#include "visualiser/image_export_plan.hpp"

namespace q58::visualiser::ui {

// The unframed polar chart (C0 right, C180 mirrored left, C90/C270 in blue) with the radius up to
// range_factor × the peak, rendered at `dpi` and trimmed to its drawing.
QImage render_print_polar(const PrintCurves& curves, double range_factor, double dpi);

// A 6 × 6 in white figure showing `window` in the square frame with γ labels (7 pt) around the
// centre at `centre_height`.
std::unique_ptr<foundations::ui::Figure> print_frame_figure(const QImage& window, double centre_height);

// 5 × 5 in: the planes over ±γ, filled, with " cd" labels up the middle instead of y ticks.
std::unique_ptr<foundations::ui::Figure> print_cartesian_cd(const PrintCurves& curves);

// The same scaled to 500 lx below the luminaire, x over ±60° (mean field angle below 30°) or ±90°
// (a wider one, or none: light that reaches beyond γ 90°), with "500 lx" and the distance in a box.
std::unique_ptr<foundations::ui::Figure> print_cartesian_lx(const PrintCurves& curves, const LuxScale& scale,
                                                            std::optional<double> mean_field);

}  // namespace q58::visualiser::ui
