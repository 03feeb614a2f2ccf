#pragma once
// The Measure mode's filter-transmission and dark-current handlers: the buttons, the tick's two
// blocks, the filter curves on the spectrum chart and the CSV export. The sequences themselves
// are the widget-free FilterRun and DarkSweep; the EEPROM writes at the end of the sweep run on
// a worker behind a progress window.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <thread>

#include "app/filter_dark.hpp"

namespace q58::foundations::ui {
class progress_window;
}

namespace q58::app::ui {

class App;

class FilterDarkController : public QObject {
    Q_OBJECT
public:
    explicit FilterDarkController(App& app);
    ~FilterDarkController() override;

    void measure_filter_base();
    void measure_filter_filter();
    void calculate_filter_curve();
    void rysuj_channel_filter_mesurement();
    void save_export_scv_filter();
    void save_filter_csv_to(const QString& path);
    void measure_dark();

    // The tick's blocks.
    void filter_block();
    void dark_block();

    bool eeprom_write_running() const { return eeprom_running_; }
    std::function<QString(const QString& caption, const QString& filter, const QString& suffix)> ask_save_file;

private:
    void end_filter_run(bool base, bool message);
    void end_dark(bool finished_normally);
    void filter_info(const QString& line);
    void dark_info(const QString& line);
    void set_dark_buttons(bool running);
    std::vector<double> current_grid() const;
    bool channel_1() const;

    App& app_;
    std::unique_ptr<FilterRun> filter_;
    std::unique_ptr<DarkSweep> dark_;
    QPointer<foundations::ui::progress_window> filter_progress_;
    bool eeprom_running_ = false;
    std::jthread worker_;
};

}  // namespace q58::app::ui
