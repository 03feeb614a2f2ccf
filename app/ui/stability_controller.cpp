/*
 * Connects the stability panel and chart to a StabilityRun, which keeps the timing and the
 * recorded rows and calls back through the hooks built in the constructor. For each point the run
 * starts a point measurement, polls its ready flag and takes the reading. A reading that did not
 * fail is drawn as channel 1 or 2 and becomes the current measurement. Each recorded row redraws
 * the chosen quantity against time, with a ±0.5 % band around the latest value, and refreshes the
 * max, min, delta and mean captions. The CSV and PNG saves use the run's rows and need at least
 * two of them.
 */
#include "app/ui/stability_controller.hpp"

#include <spdlog/spdlog.h>

#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "app/spectrometer_access.hpp"
#include "app/ui/app.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/measurement_control.hpp"
#include "app/ui/spectrum_drawing.hpp"
#include "app/ui/stability_panel.hpp"
#include "app/ui/ui_helpers.hpp"
#include "foundations/formats/number_text.hpp"
#include "device/spectrometer_driver.hpp"
#include "foundations/storage/file_replace.hpp"
#include "foundations/ui/safe_gui_call.hpp"

namespace q58::app::ui {

namespace {

// Quantities other than x, y and CCT are drawn in yellow.
QColor quantity_colour(StabilityQuantity q) {
    switch (q) {
        case StabilityQuantity::x:
            return Qt::red;
        case StabilityQuantity::y:
            return Qt::blue;
        case StabilityQuantity::CCT:
            return Qt::green;
        default:
            return Qt::yellow;
    }
}

// A non-finite value, such as the NaN of a point without colour, shows kNotAvailable; finite
// values go through repr.
QString number(double v) {
    return std::isfinite(v) ? QString::fromStdString(foundations::repr(v)) : QString(foundations::kNotAvailable);
}

}  // namespace

StabilityController::StabilityController(App& app, StabilityPanel& panel, StabilityChartOverlay& chart)
    : app_(app), panel_(panel), chart_(chart) {
    // Both save dialogs go through this member, with the main window as parent.
    ask_save_file = [this](const QString& caption, const QString& filter, const QString& suffix) {
        return ask_file_name(app_.root(), true, caption, filter, suffix);
    };
    StabilityRun::Hooks h;
    h.connected = [this] { return app_.spectrometer_access()->status().usable(); };
    h.start_point = [this](bool) {
        PointMeasurement* point = app_.point_measurement();
        const AppState& s = app_.state();
        // The colour is set from the computation range and step before each start; the start uses
        // time_2 and the N_do_usredniana averaging count. The bool argument is not used.
        point->set_colour(colour_over_range(s.min_mavelenght_c, s.max_mavelenght_c, s.step_wavelenght));
        return point->start(app_.spectrometr()->time_2(), s.N_do_usredniana);
    };
    h.point_ready = [this] { return app_.point_measurement()->czy_ret_LID_measure(); };
    h.take_point = [this] {
        PointMeasurement* point = app_.point_measurement();
        // The ready flag is lowered before the reading is taken.
        point->clear_flag();
        PointReading r = point->last_reading();
        const PointResult result = r.result;
        // Only a reading that did not fail is drawn; the result goes back to the run either way.
        if (!result.failed()) show_point(std::move(r));
        return result;
    };
    h.abandon_point = [this] {
        app_.point_measurement()->clear_flag();
        // An abandoned point also clears the driver's measuring-in-progress state.
        app_.spectrometr()->set_czy_trwa_pomiar(false);
    };
    h.run_started = [this] {
        app_.show_frame_stability();
        chart_.fig->clearGraphs();
        // clearGraphs deletes the graphs, so the pointers are reset and the next recorded row
        // makes new ones.
        data_line_ = upper_ = lower_ = centre_ = nullptr;
        chart_.fig->replot();
    };
    h.info = [this](const std::string& line) { chart_.add_info(QString::fromStdString(line), QStringLiteral("info")); };
    h.status = [this](const std::string& text, const std::string& colour) { app_.update_log_label(text, colour); };
    h.recorded = [this](const StabilityRow& row, int, double) { recorded(row); };
    h.stopped = [this] { show_start_button(false); };
    // The run reads time from steady_clock, so changes of the wall clock do not shift the points.
    run_ = std::make_unique<StabilityRun>(app_.state(), std::move(h), [] { return std::chrono::steady_clock::now(); });
    wire();
}

StabilityController::~StabilityController() = default;

void StabilityController::wire() {
    AppState& s = app_.state();
    struct Entry {
        QLineEdit* edit;
        std::function<bool(const QString&)> accept;
        std::function<QString()> in_force;
    };
    // Each entry pairs a parse-and-store check with the text of the value in force.
    const Entry entries[] = {
        {panel_.entry_step_t,
         [&s](const QString& t) {
             const auto v = parse_stability_minutes(t.toStdString());
             if (v) s.step_t_stability = *v;
             return v.has_value();
         },
         [&s] { return number(s.step_t_stability); }},
        {panel_.entry_duration_t,
         [&s](const QString& t) {
             const auto v = parse_stability_minutes(t.toStdString());
             if (v) s.duration_t_stability = *v;
             return v.has_value();
         },
         [&s] { return number(s.duration_t_stability); }},
        {panel_.entry_n_average,
         [&s](const QString& t) {
             const auto v = parse_stability_averaging(t.toStdString());
             if (v) s.N_average_stability = *v;
             return v.has_value();
         },
         [&s] { return QString::number(s.N_average_stability); }},
    };
    for (const auto& e : entries) {
        // A text that is no valid value is replaced by the value in force, on Return and as it
        // is typed alike.
        auto check = [e] {
            // e is captured by value because the entries array ends with wire().
            if (!e.accept(e.edit->text())) e.edit->setText(e.in_force());
        };
        connect(e.edit, &QLineEdit::returnPressed, this, check);
        // The check also runs on every keystroke, so text that does not parse is replaced at once.
        connect(e.edit, &QLineEdit::textEdited, this, check);
    }
    connect(panel_.button_start, &QPushButton::clicked, this,
            foundations::ui::gui_handler([this] { do_stability_custom(); }));
    connect(panel_.button_save_csv, &QPushButton::clicked, this,
            foundations::ui::gui_handler([this] { do_save_stability_custom(); }));
    connect(panel_.button_save_png, &QPushButton::clicked, this,
            foundations::ui::gui_handler([this] { do_save_png_stability_custom(); }));
    connect(chart_.combo_data, &QComboBox::activated, this,
            [this](int i) { ustawienia_data_view_stability(chart_.combo_data->itemText(i)); });
}

void StabilityController::show_start_button(bool running) {
    panel_.button_start->setText(running ? QStringLiteral("STOP") : QStringLiteral("START"));
    set_button_color(panel_.button_start, running ? QStringLiteral("darkgreen") : QStringLiteral("#4d4d4d"));
}

void StabilityController::do_stability_custom() {
    // The procedure start is checked only when no run is going; a click during a run goes straight
    // to the run. The button then follows czy_stability_custom as it stands after the call.
    if (!app_.state().czy_stability_custom && !app_.try_start_procedure(Procedure::Stability)) return;
    run_->do_stability_custom();
    show_start_button(app_.state().czy_stability_custom);
}

void StabilityController::show_point(PointReading r) {
    const bool channel_1 = app_.spectrometr()->kanal() == device::Channel::One;
    try {
        if (channel_1)
            app_.drawing()->rysuj_channel_1(r.grid, r.values, r.verdict.gives_colour, r.verdict.amounts_stand());
        else
            app_.drawing()->rysuj_channel_2(r.grid, r.values, true, true, true, r.verdict.gives_colour,
                                            r.verdict.amounts_stand());
    } catch (const std::exception& e) {
        // Not on the screen, so not the current measurement either.
        spdlog::warn("Stability point not drawn: {}", e.what());
        // A point that could not be drawn is not made the current measurement.
        return;
    }
    // The grid, values and verdict are moved only after drawing, which read them.
    app_.measurement()->make_current(std::move(r.grid), std::move(r.values), std::move(r.verdict),
                                     r.result.spectra_averaged);
    // The update is made only for channel 2.
    if (!channel_1) app_.measurement()->update_tme();
}

void StabilityController::recorded(const StabilityRow&) {
    const StabilityQuantity q = stability_quantity(app_.state().typ_rysowanych_danych_stability);
    QCustomPlot* fig = chart_.fig;
    // The data line and the three band lines are made on the first row after run_started.
    if (!data_line_) {
        data_line_ = fig->addGraph();
        upper_ = fig->addGraph();
        lower_ = fig->addGraph();
        centre_ = fig->addGraph();
        data_line_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 8));
        upper_->setPen(QPen(Qt::green, 1));
        lower_->setPen(QPen(Qt::green, 1));
        centre_->setPen(QPen(Qt::gray, 1));
    }
    // The axes refit only in "fit all" mode, with a 10 % time margin.
    redraw_data(app_.state().tryb_zoom_stability == "fit all", 1.1);
    (void)q;
}

void StabilityController::redraw_data(bool fit, double x_margin) {
    const auto& rows = run_->rows();
    if (!data_line_ || rows.empty()) return;
    const StabilityQuantity q = stability_quantity(app_.state().typ_rysowanych_danych_stability);
    const std::size_t c = stability_column(q);
    QVector<double> t, v;
    for (const auto& r : rows) {
        // Column 0 holds time; the quantity's column comes from stability_column.
        t.push_back(r[0]);
        v.push_back(r[c]);
    }
    data_line_->setPen(QPen(quantity_colour(q), 3, Qt::DashLine));
    data_line_->setData(t, v, true);
    const double last_t = t.back(), last_v = v.back();
    // With one row the band shrinks to a point at its time; otherwise it runs from 0 to the last
    // time.
    const double from = rows.size() == 1 ? last_t : 0.0;
    // For a last value of 0.3127 the band lines lie at 0.3142635 and 0.3111365.
    upper_->setData({from, last_t}, {last_v * 1.005, last_v * 1.005});
    lower_->setData({from, last_t}, {last_v * 0.995, last_v * 0.995});
    centre_->setData({from, last_t}, {last_v, last_v});
    if (fit) {
        // The x range is at least 1e-3, so a single point at t = 0 still gives a usable range.
        chart_.fig->xAxis->setRange(0, std::max(x_margin * last_t, 1e-3));
        // Points without a colour are gaps in an x, y or CCT line; the range is that of the rest.
        QVector<double> shown;
        for (double d : v)
            if (std::isfinite(d)) shown.push_back(d);
        if (!shown.isEmpty()) {
            const auto [lo, hi] = std::minmax_element(shown.begin(), shown.end());
            // The y range runs from 0.95 × minimum to 1.05 × maximum, for example 6080 to 6825 for
            // 6400 to 6500 K. When both ends meet, as with all values 0, the top becomes 1.
            chart_.fig->yAxis->setRange(0.95 * *lo, 1.05 * *hi == 0.95 * *lo ? 1.0 : 1.05 * *hi);
        }
    }
    chart_.fig->yAxis->setLabel(QString::fromStdString(stability_axis_label(q)));
    chart_.fig->replot();
    update_data_in_frame_stability();
}

void StabilityController::update_data_in_frame_stability() {
    const StabilityQuantity q = stability_quantity(app_.state().typ_rysowanych_danych_stability);
    const StabilityStats s = stability_statistics(run_->rows(), q);
    const StabilityCaptions c = stability_captions(q);
    const QString unit = QString::fromStdString(c.unit);
    chart_.set_captions(QString::fromStdString(c.max), QString::fromStdString(c.min), QString::fromStdString(c.delta),
                        QString::fromStdString(c.mean));
    // The unit is added only to finite values, so "n/a" stands alone.
    const auto with_unit = [&unit](double v) { return std::isfinite(v) ? number(v) + unit : number(v); };
    chart_.value_e_max->setText(with_unit(s.max));
    chart_.value_e_min->setText(with_unit(s.min));
    chart_.value_delta_e->setText(with_unit(s.delta));
    chart_.value_e_avg->setText(with_unit(s.mean_last_5));
}

void StabilityController::ustawienia_data_view_stability(const QString& choice) {
    if (choice == QStringLiteral("-Data to draw-")) return;
    app_.state().typ_rysowanych_danych_stability = choice.toStdString();
    // Two or more rows are refit with a 5 % margin; otherwise only the captions change.
    if (run_->rows().size() >= 2) redraw_data(true, 1.05);
    else update_data_in_frame_stability();
    // The label is set here as well because with fewer than two rows redraw_data does not run.
    chart_.fig->yAxis->setLabel(QString::fromStdString(stability_axis_label(stability_quantity(choice.toStdString()))));
    chart_.fig->yAxis->setLabelColor(QColor("#1f538d"));
    chart_.fig->replot();
}

void StabilityController::do_save_stability_custom() {
    // Fewer than two rows do nothing, without a message.
    if (run_->rows().size() < 2) return;
    const QString path =
        ask_save_file(QStringLiteral("Save as CSV"), QStringLiteral("CSV files (*.csv);;All files (*.*)"), "csv");
    if (!path.isEmpty()) save_csv_to(path);
}

void StabilityController::save_csv_to(const QString& path) {
    try {
        // The CSV holds the rows and the run's gaps; a failure is shown in red.
        foundations::replace_file_contents(path.toStdString(), stability_csv(run_->rows(), run_->gaps()));
        app_.update_log_label("Stability data saved: " + path.toStdString());
    } catch (const std::exception& e) {
        app_.update_log_label(std::string("Stability data not saved: ") + e.what(), "red");
    }
}

void StabilityController::do_save_png_stability_custom() {
    if (run_->rows().size() < 2) return;
    const QString path =
        ask_save_file(QStringLiteral("Save as PNG"), QStringLiteral("PNG files (*.png);;All files (*.*)"), "png");
    if (!path.isEmpty()) save_png_to(path);
}

void StabilityController::save_png_to(const QString& path) {
    // The PNG is saved at the chart's current pixel size.
    if (chart_.fig->savePng(path, chart_.fig->width(), chart_.fig->height()))
        app_.update_log_label("Stability chart saved: " + path.toStdString());
    else
        app_.update_log_label("Stability chart not saved: " + path.toStdString(), "red");
}

}  // namespace q58::app::ui
