#pragma once
// The TM-30-18 colour vector graphic: hue-wheel background, reference circle, the test gamut
// contour, one arrow per hue bin and Rf, Rg, CCT and Duv in the corners.
#include <QImage>
#include <QString>
#include <optional>

#include "colorimetry/ui/tm30_charts.hpp"

namespace q58::colorimetry::ui {

// "TM-30.png" under the main data folder's files tree.
QString default_tm30_background_path();

// Side in inches of the wheel's square in a hue chart of the given size.
double wheel_box_in(double width_in, double height_in);

class TM_30_18_HuePlot : public Tm30Chart {
    Q_OBJECT
public:
    // The background is read once, here; a missing or unreadable picture is logged and the
    // chart is drawn without it. An empty path takes default_tm30_background_path().
    explicit TM_30_18_HuePlot(QWidget* master = nullptr, double fig_width = 6, double fig_height = 6,
                              const QString& background_path = {});

    void configure_plot(bool draw = false) override;
    void configure_plot(bool draw, bool bg_img, bool reference_circle, bool percent_circles, bool bin_lines,
                        bool bin_numbers);

    void update_plot(std::optional<double> Rf, std::optional<double> Rg, std::optional<double> CCT,
                     std::optional<double> Duv, const Tm30BinValues& path_x_test, const Tm30BinValues& path_y_test,
                     const Tm30BinValues& path_x_ref, const Tm30BinValues& path_y_ref);

    // Star markers at the bins' start points in the bin colours.
    void draw_start_vec_points();

    bool has_background() const { return !background_.isNull(); }
    // What the last update drew.
    QCPCurve* contour = nullptr;
    std::vector<QCPItemLine*> arrows;
    QCPItemText *rf_text = nullptr, *rg_text = nullptr, *cct_text = nullptr, *duv_text = nullptr;

private:
    // A caption at (x, y), or, given its value's text, against that text's edge towards the
    // chart's centre.
    void add_caption(double x, double y, const QString& base, const QString& sub, Qt::Alignment align,
                     const QString& family, QCPItemText* value = nullptr);
    QImage background_;
};

}  // namespace q58::colorimetry::ui
