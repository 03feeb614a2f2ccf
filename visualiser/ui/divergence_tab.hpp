#pragma once
// The Divergence tab: how wide the light spreads with distance, as a cone whose diameter
// follows the mean field angle, with the illuminance straight below at each distance.
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundations/ui/charts/chart_figure.hpp"
#include "visualiser/spread_angles.hpp"

namespace q58::visualiser::ui {

class app_raprot;

// The divergence cannot be drawn (no distribution loaded).
class DivergenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The cone figure: 10 × 5 in at 100 dpi on white, the cone filled gold between ±diameter/2,
// each distance's diameter above its dashed line, the caption "Field Angle: F °" and the
// illuminance labels, the y axis from −y_limit to +y_limit. Without an angle: no cone, the
// caption "Field Angle: n/a" and `no_angle_reason` in brackets below it.
std::unique_ptr<foundations::ui::Figure> plot_cone_image_gui(const std::vector<double>& distances,
                                                             const std::vector<double>& diameters,
                                                             const std::vector<std::string>& labels, double y_limit,
                                                             std::optional<double> caption_angle,
                                                             const std::string& no_angle_reason = {});

class DivergenceTab : public QObject {
    Q_OBJECT
public:
    DivergenceTab(app_raprot& app, QFrame* frame);

    QFrame* parameter_plot_44 = nullptr;
    QLineEdit* entry_max_diameter = nullptr;
    QLineEdit* entry_max_distance_diver = nullptr;
    foundations::ui::Figure* fig_44 = nullptr;
    // The field angle of the last drawing; no mean when a plane never falls to 10 % or keeps
    // above it beyond γ 90° (SpreadAngle::missing says which).
    SpreadAngle field_angle;

    // Recomputes the field angle from the loaded distribution and replaces the figure.
    // DivergenceError (figure unchanged) when nothing is loaded.
    void updat_divegence_plot();
    void change_max_diameter();
    void change_max_distance_diver();

private:
    // Return in a settings entry: a number above 0 is stored and drawn, anything else brings
    // the stored value back.
    void change_setting(QLineEdit* entry, double& stored);

    app_raprot& app_;
    QGridLayout* grid_ = nullptr;
    QWidget* canvas_ = nullptr;
};

}  // namespace q58::visualiser::ui
