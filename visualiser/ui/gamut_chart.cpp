/*
 * Builds the CIE 1931 chromaticity chart and switches it between a dark screen style and a light
 * style. The constructor restores the light background picture if it is missing, loads both
 * pictures, builds the figure on the dark picture and remembers its image item. customize later
 * swaps that item for the picture matching the chosen style. set_marker creates the yellow circle
 * and the black cross once and afterwards only moves them; clear_marker just hides them. zoom_in
 * and zoom_out change only the axis ranges, while customize also resets the ranges to 0..0.75 and
 * 0..0.9.
 */
#include "visualiser/ui/gamut_chart.hpp"

#include <spdlog/spdlog.h>

#include "foundations/platform/data_folders.hpp"
#include "foundations/ui/path_text.hpp"
#include "visualiser/spectrum_colour.hpp"

namespace q58::visualiser::ui {

namespace fs = std::filesystem;
namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;
using fui::qpath;
namespace cui = q58::colorimetry::ui;

namespace {
// These are the right and top edges, in chart coordinates, at which customize places the
// background picture, starting from 0, 0.
constexpr double kPictureX = 0.73469, kPictureY = 0.8338;
}  // namespace

GamutChart::GamutChart(const fs::path& img, double width_in, double height_in, const QColor& frame_color)
    : frame_color_(frame_color) {
    const fs::path white = img / "gamut_white.png";
    // The error_code overload keeps exists() from throwing, and an error counts as a missing file,
    // so a restore is attempted.
    std::error_code ec;
    if (!fs::exists(white, ec)) {
        const fs::path source = fnd::source_files_dir() / "libs" / "pliki_ies_raport" / "img" / "gamut_white.png";
        try {
            fs::create_directories(img);
            fnd::copy_file_keeping_times(source, white);
        } catch (const std::exception& e) {
            // The failure is only logged. white_image then stays null, and the light style shows
            // no background picture.
            spdlog::warn("gamut_white.png cannot be restored from {}: {}", source.string(), e.what());
        }
    }
    dark_image.load(qpath(img / "gamut.png"));
    white_image.load(qpath(white));

    fig = cui::make_gamut_chart(gamut, width_in, height_in, qpath(img / "gamut.png")).release();
    fig->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    for (QCPAxis* axis : {fig->xAxis, fig->yAxis}) {
        axis->grid()->setPen(fig->pen(QColor("grey"), 0.5, Qt::DashLine));
        axis->grid()->setSubGridVisible(true);
        axis->grid()->setSubGridPen(fig->pen(QColor("grey"), 0.25, Qt::DotLine));
    }
    for (int i = 0; i < fig->itemCount(); ++i)
        if (auto* item = dynamic_cast<fui::ImageItem*>(fig->item(i))) background_ = item;
    fig->set_frame_color(frame_color_);
    cui::create_planckian_locus(gamut, 3);
}

void GamutChart::set_marker(double x, double y) {
    if (!target_circle) {
        target_circle = fig->add_circle(x, y, 0.006, fig->pen(QColor("yellow"), 1));
        gammut_point = fig->addGraph();
        gammut_point->setLineStyle(QCPGraph::lsNone);
        gammut_point->setScatterStyle(
            QCPScatterStyle(QCPScatterStyle::ssPlus, fig->pen(Qt::black, 1), Qt::NoBrush, fig->px(8)));
    }
    target_circle->setVisible(true);
    // The circle's box spans ±0.006 around the point. For example, (0.31, 0.33) gives corners
    // (0.304, 0.336) and (0.316, 0.324).
    target_circle->topLeft->setCoords(x - 0.006, y + 0.006);
    target_circle->bottomRight->setCoords(x + 0.006, y - 0.006);
    gammut_point->setData({x}, {y});
    fig->redraw();
}

void GamutChart::clear_marker() {
    // Before the first set_marker there is nothing to hide, and no redraw happens.
    if (!target_circle) return;
    target_circle->setVisible(false);
    gammut_point->data()->clear();
    fig->redraw();
}

void GamutChart::customize(const QString& color, double size) {
    // Only the exact string "#000000" selects the dark style. "black" or "#000" get the light
    // style painted in that colour, with a black frame.
    const bool dark = color.compare("#000000", Qt::CaseInsensitive) == 0;
    QColor face = dark ? QColor(Qt::black) : QColor(color);
    if (dark) face.setAlphaF(0.95f);
    fig->set_face_color(face);
    fig->set_axes_face_color(dark ? QColor(Qt::black) : QColor(color));
    fig->set_frame_color(dark ? frame_color_ : QColor(Qt::black));
    if (background_) fig->removeItem(background_);
    const QImage& picture = dark ? dark_image : white_image;
    // If the picture for the chosen style failed to load, background_ becomes null and the chart
    // shows no picture.
    background_ = picture.isNull() ? nullptr : fig->add_image(picture, 0, kPictureX, 0, kPictureY);
    fig->xAxis->setRange(0, 0.75);
    fig->yAxis->setRange(0, 0.9);
    for (QCPAxis* axis : {fig->xAxis, fig->yAxis}) axis->grid()->setVisible(true);
    // The value is truncated to whole points. Size 3 gives 6 pt, and size 2.6 gives int(5.2),
    // which is 5 pt.
    const double pt = int(12 * size / 6);
    for (QCPItemText* label : gamut.planckian_locus_labels_collection) {
        label->setColor(QColor("#777777"));
        label->setFont(fig->font(pt));
    }
    fig->redraw();
}

void GamutChart::zoom_in(double x, double y) {
    // gamut_zoom_view computes the ranges around the point; this method only applies them and
    // redraws.
    const GamutView v = gamut_zoom_view(x, y);
    fig->xAxis->setRange(v.x0, v.x1);
    fig->yAxis->setRange(v.y0, v.y1);
    fig->redraw();
}

void GamutChart::zoom_out() {
    fig->xAxis->setRange(kGamutZoomedOut.x0, kGamutZoomedOut.x1);
    fig->yAxis->setRange(kGamutZoomedOut.y0, kGamutZoomedOut.y1);
    fig->redraw();
}

}  // namespace q58::visualiser::ui
