#pragma once
// The spectrum chart's view range (drag, wheel, double click) and the computation-range
// entries of the options bar. The arithmetic is in app/chart_navigation; this class reads the
// events and applies the results.
#include <QObject>

#include "app/app_state.hpp"

class QMouseEvent;
class QWheelEvent;

namespace q58::app::ui {

class ChartArea;
class OptionsBar;
class ResultsPanel;

class SpectrumNavigation : public QObject {
    Q_OBJECT
public:
    SpectrumNavigation(AppState& state, ChartArea& chart, OptionsBar& options, ResultsPanel& results);

    // Return in "Start Wav.:" and "End Wav.:".
    void change_min_wavelenght();
    void change_max_wavelenght();
    // Sets the chart's x range to the view range, reads it back and redraws at once.
    void change_plot_scale_x();

    void scroll_start(QMouseEvent* event);
    void scroll_move(QMouseEvent* event);
    void mouse_wheel(QWheelEvent* event);
    void change_to_zoom_full();
    void on_off_plot_backgroun();
    void on_mouse_move(QMouseEvent* event);

    int zoom_level() const { return zoom_level_; }

private:
    void range_accepted();

    AppState& state_;
    ChartArea& chart_;
    OptionsBar& options_;
    ResultsPanel& results_;
    int zoom_level_;
    double last_x_ = 0;
    bool dragging_ = false;
};

}  // namespace q58::app::ui
