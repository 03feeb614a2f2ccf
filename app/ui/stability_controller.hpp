#pragma once
// The stability-in-time panel and its chart: the entries, START/STOP, the exports and the
// quantity choice, and the drawing of each recorded point. The run itself is the widget-free
// StabilityRun, stepped by the tick's stability block.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "app/stability.hpp"

class QCPGraph;

namespace q58::app::ui {

class App;
class StabilityChartOverlay;
class StabilityPanel;

class StabilityController : public QObject {
    Q_OBJECT
public:
    StabilityController(App& app, StabilityPanel& panel, StabilityChartOverlay& chart);
    ~StabilityController() override;

    StabilityRun& run() { return *run_; }
    // The tick's stability block.
    void step() { run_->step(); }

    void do_stability_custom();
    void do_save_stability_custom();
    void do_save_png_stability_custom();
    void save_csv_to(const QString& path);
    void save_png_to(const QString& path);
    void ustawienia_data_view_stability(const QString& choice);

    // Replaceable for tests: the save dialog (empty: cancelled).
    std::function<QString(const QString& caption, const QString& filter, const QString& suffix)> ask_save_file;

private:
    void wire();
    void recorded(const StabilityRow& row);
    // A good point becomes the current measurement and the window shows it (the chart beneath
    // the overlay, the results table and the colour views), so that Save, Export CSV and
    // Generate Report give what is on the screen, under the point's own date and time.
    void show_point(PointReading r);
    void redraw_data(bool fit, double x_margin);
    void update_data_in_frame_stability();
    void show_start_button(bool running);

    App& app_;
    StabilityPanel& panel_;
    StabilityChartOverlay& chart_;
    std::unique_ptr<StabilityRun> run_;
    QCPGraph* data_line_ = nullptr;
    QCPGraph* upper_ = nullptr;
    QCPGraph* lower_ = nullptr;
    QCPGraph* centre_ = nullptr;
};

}  // namespace q58::app::ui
