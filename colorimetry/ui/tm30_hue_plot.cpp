#include "colorimetry/ui/tm30_hue_plot.hpp"

#include <spdlog/spdlog.h>

#include <QFileInfo>
#include <QPointF>
#include <algorithm>
#include <cmath>

#include "colorimetry/tables.hpp"
#include "foundations/numerics/chart_math.hpp"
#include "foundations/platform/data_folders.hpp"

namespace q58::colorimetry::ui {

namespace fui = q58::foundations::ui;
namespace fnd = q58::foundations;

namespace {

constexpr double kStarAt[16][2] = {{0.98, 0.2},   {0.83, 0.56},   {0.56, 0.83},   {0.2, 0.98},
                                   {-0.2, 0.98},  {-0.56, 0.83},  {-0.83, 0.56},  {-0.98, 0.2},
                                   {-0.98, -0.2}, {-0.83, -0.56}, {-0.56, -0.83}, {-0.2, -0.98},
                                   {0.2, -0.98},  {0.56, -0.83},  {0.83, -0.56},  {0.98, -0.2}};
constexpr double kNumberAt[16][2] = {
    {1.4, 0.28},   {1.2, 0.8},   {0.83, 1.2},   {0.27, 1.4},   {-0.27, 1.4}, {-0.83, 1.2}, {-1.2, 0.8}, {-1.4, 0.28},
    {-1.4, -0.28}, {-1.2, -0.8}, {-0.83, -1.2}, {-0.27, -1.4}, {0.27, -1.4}, {0.83, -1.2}, {1.2, -0.8}, {1.4, -0.28}};
// The wheel's square (the axes box) in the figure, as set_subplot_margins takes it.
constexpr double kWheelBoxLeft = 0, kWheelBoxRight = 0.99, kWheelBoxTop = 1, kWheelBoxBottom = 0.01;
constexpr double kBinLines[8][4] = {{-1.5, 0, 1.5, 0},          {-1.39, -0.57, 1.39, 0.57}, {-1.06, -1.06, 1.06, 1.06},
                                    {-0.57, -1.39, 0.57, 1.39}, {0, -1.5, 0, 1.5},          {0.57, -1.39, -0.57, 1.39},
                                    {1.06, -1.06, -1.06, 1.06}, {1.39, -0.57, -1.39, 0.57}};

}  // namespace

double wheel_box_in(double width_in, double height_in) {
    // The square box of the wheel: the smaller of the margins' width and height.
    return std::min((kWheelBoxRight - kWheelBoxLeft) * width_in, (kWheelBoxTop - kWheelBoxBottom) * height_in);
}

QString default_tm30_background_path() {
    const auto dir = fnd::get_local_dir(fnd::kMainAppName);
    return QString::fromStdString((dir / "files" / "libs" / "pliki_ies_raport" / "img" / "TM-30.png").string());
}

TM_30_18_HuePlot::TM_30_18_HuePlot(QWidget* master, double fig_width, double fig_height, const QString& background_path)
    : Tm30Chart(master, fig_width, fig_height, false) {
    const QString path = background_path.isEmpty() ? default_tm30_background_path() : background_path;
    if (!QFileInfo::exists(path) || !background_.load(path)) {
        background_ = QImage();
        spdlog::warn("TM-30 background {} is missing or unreadable; the vector graphic is drawn without it",
                     path.toStdString());
    }
    configure_plot(false);
}

void TM_30_18_HuePlot::configure_plot(bool draw) { configure_plot(draw, true, true, true, true, true); }

void TM_30_18_HuePlot::configure_plot(bool draw, bool bg_img, bool reference_circle, bool percent_circles,
                                      bool bin_lines, bool bin_numbers) {
    clear_axes();
    contour = nullptr;
    arrows.clear();
    rf_text = rg_text = cct_text = duv_text = nullptr;
    fig->set_subplot_margins(kWheelBoxLeft, kWheelBoxRight, kWheelBoxTop, kWheelBoxBottom);
    fig->hide_axes();
    fig->xAxis->setRange(-1.5, 1.5);
    fig->yAxis->setRange(-1.5, 1.5);
    fig->set_equal_aspect(true);
    if (bg_img && !background_.isNull()) fig->add_image(background_, -1.5, 1.5, -1.5, 1.5);
    if (reference_circle) fig->add_circle(0, 0, 1, fig->pen(Qt::black, 3));
    if (percent_circles)
        for (double r : {0.8, 0.9, 1.1, 1.2}) fig->add_circle(0, 0, r, fig->pen(Qt::white, 1));
    if (bin_lines)
        for (const auto& l : kBinLines) fig->add_line(l[0], l[1], l[2], l[3], fig->pen(Qt::gray, 1, Qt::DashLine));
    if (bin_numbers)
        for (int j = 0; j < 16; ++j)
            fig->add_text(kNumberAt[j][0], kNumberAt[j][1], QString::number(j + 1), 7, Qt::AlignCenter,
                          QColor("#666666"));
    if (draw) fig->replot_shown(QCustomPlot::rpRefreshHint);
}

void TM_30_18_HuePlot::add_caption(double x, double y, const QString& base, const QString& sub, Qt::Alignment align,
                                   const QString& family, QCPItemText* value) {
    const double pt = int(10 * 0.6);
    QCPItemText* main = fig->add_text(x, y, base, pt, align, Qt::black, fui::Coords::data, 0, false, true, family);
    if (value) {
        // Against its value's edge towards the centre: the two never meet, however small the
        // chart is drawn (the type keeps its size while the data units shrink).
        const bool top = align & Qt::AlignTop, right = align & Qt::AlignRight;
        main->position->setType(QCPItemPosition::ptAbsolute);
        main->position->setParentAnchor(top ? (right ? value->bottomRight : value->bottomLeft)
                                            : (right ? value->topRight : value->topLeft));
        // A caption above its value leaves room for its subscript, which hangs below the letter.
        main->position->setCoords(0, top || sub.isEmpty() ? 0.0 : -0.45 * fig->px(pt));
    }
    if (sub.isEmpty()) return;
    // The subscript hangs at the lower right of its letter, a little smaller.
    QCPItemText* s = fig->add_text(0, 0, sub, pt * 0.75, Qt::AlignLeft | Qt::AlignVCenter, Qt::black, fui::Coords::data,
                                   0, false, true, family);
    s->position->setType(QCPItemPosition::ptAbsolute);
    s->position->setParentAnchor(main->bottomRight);
    s->position->setCoords(0, -fig->px(pt) * 0.15);
    if (align & Qt::AlignRight) {
        // Keep the whole caption inside its corner: move the letter left by the subscript's width.
        const QFontMetricsF fm(s->font());
        if (!value) main->position->setCoords(x, y);
        main->setPadding(QMargins(0, 0, int(std::ceil(fm.horizontalAdvance(sub))), 0));
        s->position->setCoords(-fm.horizontalAdvance(sub), -fig->px(pt) * 0.15);
    }
}

void TM_30_18_HuePlot::update_plot(std::optional<double> Rf, std::optional<double> Rg, std::optional<double> CCT,
                                   std::optional<double> Duv, const Tm30BinValues& path_x_test,
                                   const Tm30BinValues& path_y_test, const Tm30BinValues& path_x_ref,
                                   const Tm30BinValues& path_y_ref) {
    configure_plot(false);

    // Test gamut contour.
    const auto points = contour_points(path_x_test, path_y_test);
    if (!points) {
        spdlog::debug("There are nan values in path_x_test. Wont draw red contour.");
    } else {
        std::vector<double> x, y, cx, cy;
        for (const auto& p : *points) {
            x.push_back(p[0]);
            y.push_back(p[1]);
        }
        fnd::periodic_spline_contour(x, y, 300, cx, cy);
        if (!cx.empty()) contour = fig->add_curve(cx, cy, fig->pen(Qt::red, 3));
    }

    // Corner texts.
    const QString calibri = "Calibri";
    auto value_text = [&](double x, double y, const std::string& text, Qt::Alignment align) {
        return fig->add_text(x, y, QString::fromStdString(text), 10, align, Qt::black, fui::Coords::data, 0, true,
                             false, calibri);
    };
    rf_text = value_text(-1.45, 1.45, index_corner_text(Rf), Qt::AlignLeft | Qt::AlignTop);
    rg_text = value_text(1.45, 1.45, index_corner_text(Rg), Qt::AlignRight | Qt::AlignTop);
    cct_text = value_text(-1.45, -1.45, cct_corner_text(CCT), Qt::AlignLeft | Qt::AlignBottom);
    duv_text = value_text(1.45, -1.45, duv_corner_text(Duv), Qt::AlignRight | Qt::AlignBottom);
    // The values keep to the figure's corners: in a square figure that is (±1.45, ±1.45) of the
    // wheel's square; in a wider one (the main window's results cell) they move out beside the
    // wheel, where drawn small they would otherwise cover the bin numbers 7, 10, 11, 14 and 15.
    for (QCPItemText* t : {rf_text, rg_text, cct_text, duv_text}) {
        const QPointF at = t->position->coords();
        t->position->setType(QCPItemPosition::ptViewportRatio);
        t->position->setCoords(kWheelBoxLeft + (at.x() + 1.5) / 3.0 * (kWheelBoxRight - kWheelBoxLeft),
                               (1 - kWheelBoxTop) + (1.5 - at.y()) / 3.0 * (kWheelBoxTop - kWheelBoxBottom));
    }
    add_caption(-1.45, 1.30, "R", "f", Qt::AlignLeft | Qt::AlignTop, calibri, rf_text);
    add_caption(1.45, 1.30, "R", "g", Qt::AlignRight | Qt::AlignTop, fui::kDefaultChartFamily, rg_text);
    add_caption(-1.45, -1.30, "CCT", "", Qt::AlignLeft | Qt::AlignBottom, fui::kDefaultChartFamily, cct_text);
    add_caption(1.45, -1.30, "D", "uv", Qt::AlignRight | Qt::AlignBottom, fui::kDefaultChartFamily, duv_text);

    // Arrows from the reference to the test point of each bin, above everything else. Their heads
    // are sized from the chart's own size, as its texts are, not from the width the figure has
    // as it draws: the first drawing, before the figure had its place, made them larger than
    // every later one.
    const double unit_px = wheel_box_in(fig->width_in(), fig->height_in()) * fig->dpi() / 3.0;
    const double head_w = 0.05 * unit_px, head_len = 1.5 * head_w;
    for (std::size_t j = 0; j < TM30_BIN_COUNT; ++j) {
        const double x0 = path_x_ref[j], y0 = path_y_ref[j], x1 = path_x_test[j], y1 = path_y_test[j];
        if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) continue;
        QCPItemLine* arrow = fig->add_line(x0, y0, x1, y1, fig->pen(tm30_bin_color(j), 3));
        arrow->setHead(QCPLineEnding(QCPLineEnding::esFlatArrow, head_w + fig->px(3), head_len + fig->px(3)));
        arrow->setLayer(QStringLiteral("overlay"));
        arrows.push_back(arrow);
    }

    fig->xAxis->setRange(-1.5, 1.5);
    fig->yAxis->setRange(-1.5, 1.5);
    fig->replot_shown(QCustomPlot::rpRefreshHint);
}

void TM_30_18_HuePlot::draw_start_vec_points() {
    for (std::size_t j = 0; j < 16; ++j) {
        QCPCurve* star = fig->add_curve({kStarAt[j][0]}, {kStarAt[j][1]}, QPen(Qt::NoPen));
        star->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssStar, tm30_bin_color(j), fig->px(8)));
        star->setLineStyle(QCPCurve::lsNone);
    }
    fig->replot_shown(QCustomPlot::rpRefreshHint);
}

}  // namespace q58::colorimetry::ui
