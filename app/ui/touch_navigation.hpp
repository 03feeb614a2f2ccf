#pragma once
// Touch-friendly navigation of a chart (the stability chart, the moving-head overlay chart):
// drag to pan along x, wheel or buttons to zoom about a point, a double tap or the fit button
// to show all data. The view never leaves the data; the chart's mode field says whether its
// owner may re-fit it to new data ("fit all") or must leave the operator's range ("zoom").
#include <QFrame>
#include <QObject>
#include <QPointF>
#include <QPushButton>
#include <string>

#include "app/chart_navigation.hpp"
#include "foundations/ui/charts/chart_figure.hpp"

namespace q58::app::ui {

class InstallationImages;

class TouchNavigation : public QObject {
    Q_OBJECT
public:
    // `mode`: the chart's mode field, which lives as long as the chart.
    TouchNavigation(foundations::ui::Figure* figure, std::string& mode, bool stability_chart,
                    InstallationImages& images, const QColor& button_color, double min_span_x = 1e-9,
                    double min_span_y = 1e-9);

    void reset_view();
    // Zoom about the centre of the view (> 1 zooms in).
    void zoom(double factor);

    QFrame* toolbar = nullptr;
    QPushButton* button_zoom_out = nullptr;
    QPushButton* button_zoom_in = nullptr;
    QPushButton* button_fit = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Bounds bounds() const;
    void zoom_around(double p, double factor);
    void apply(const ChartView& view);
    void mark(QPushButton* marked);
    void place_toolbar();
    bool inside(const QPointF& p) const;

    foundations::ui::Figure* fig_;
    std::string& mode_;
    bool stability_;
    QColor button_color_;
    double min_span_x_, min_span_y_;
    DoubleTap tap_;
    bool reset_pending_ = false;
    bool panning_ = false;
    double press_x_ = 0;
    AxisRange press_range_;
};

}  // namespace q58::app::ui
