#pragma once
// The CIE 1931 chromaticity chart of a spectrum: the diagram picture, the Planckian locus, a
// marker at the spectrum's chromaticity, the dark screen style and the light style of saved
// pictures, and the zoom around the marker. The Spectrum tab and the colorimetric report show one.
#include <QColor>
#include <QImage>
#include <QString>
#include <filesystem>

#include "colorimetry/ui/planckian_locus.hpp"
#include "foundations/ui/charts/chart_figure.hpp"

namespace q58::visualiser::ui {

class GamutChart {
public:
    // Builds the figure (width × height inches, unparented) from the pictures "gamut.png" and
    // "gamut_white.png" of `img_folder`; the light picture is restored from the installation when
    // it is missing. `frame_color` is the screen style's ticks and frame.
    GamutChart(const std::filesystem::path& img_folder, double width_in, double height_in,
               const QColor& frame_color = QColor("#B0B0B0"));

    colorimetry::ui::PlanckianLocusHost gamut;
    foundations::ui::Figure* fig = nullptr;  // owned by its parent widget once placed
    QImage dark_image, white_image;
    QCPItemEllipse* target_circle = nullptr;
    QCPGraph* gammut_point = nullptr;

    // Puts the one marker (a yellow circle of radius 0.006 and a black cross) at (x, y), making
    // it the first time, and redraws.
    void set_marker(double x, double y);
    // Takes the marker away (a spectrum without a colour has no point on the chart) and redraws.
    void clear_marker();
    // "#000000": the screen's dark style; any other colour: the light style on that colour. The
    // view goes back to x 0..0.75, y 0..0.9 and the locus labels to int(12·size/6) points.
    void customize(const QString& color = QStringLiteral("#000000"), double size = 3);
    void zoom_in(double x, double y);
    void zoom_out();

private:
    QColor frame_color_;
    foundations::ui::ImageItem* background_ = nullptr;
};

}  // namespace q58::visualiser::ui
