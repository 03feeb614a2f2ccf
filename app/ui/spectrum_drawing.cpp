/*
 * Turns one or two spectra into what the main window shows: the chart curve, the wavelength table,
 * the chromaticity marker, the CRI rows, the TM-30 charts and the results column. Each draw method
 * builds rows over the computation range taken from the shared state and computes colorimetric
 * values from them. By the state flags czy_pomiar_bryly and czy_live and by its own arguments, it
 * then chooses which views to update and which to clear, so no earlier spectrum's values remain.
 * MainTm30Host keeps the last Rf and Rg beside the charts it passes them to.
 */
#include "app/ui/spectrum_drawing.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/ui/chart_area.hpp"
#include "app/ui/colour_views.hpp"
#include "app/ui/results_panel.hpp"
#include "app/ui/wavelength_table.hpp"
#include "colorimetry/colorimetry_functions.hpp"
#include "colorimetry/cri.hpp"
#include "colorimetry/tm30.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::app::ui {

namespace col = q58::colorimetry;

void MainTm30Host::update_hue_plot(std::optional<int> rf, std::optional<int> rg, double CCT, std::optional<double> Duv,
                                   const col::Tm30BinValues& path_x_test, const col::Tm30BinValues& path_y_test,
                                   const col::Tm30BinValues& path_x_ref, const col::Tm30BinValues& path_y_ref) {
    // Stored before the base draws, and reset with the base's clearing below, so Rf and Rg match
    // what the hue plot shows.
    Rf = rf;
    Rg = rg;
    Tm30ChartHost::update_hue_plot(rf, rg, CCT, Duv, path_x_test, path_y_test, path_x_ref, path_y_ref);
}

void MainTm30Host::clear_results() {
    Rf.reset();
    Rg.reset();
    Tm30ChartHost::clear_results();
}

SpectrumDrawing::SpectrumDrawing(AppState& state, Views views, std::function<void()> clear_ret)
    : state_(state), v_(views), clear_ret_(std::move(clear_ret)) {
    // The drawer's own TM-30 host reuses the four chart widgets of the colour views' host, so its
    // results land on the charts on screen.
    const col::ui::Tm30ChartHost& charts = v_.colours.tm30_host;
    tm30_.hue_plot = charts.hue_plot;
    tm30_.local_fidelity_plot = charts.local_fidelity_plot;
    tm30_.hue_shift_plot = charts.hue_shift_plot;
    tm30_.chroma_shift_plot = charts.chroma_shift_plot;
}

ComputationRange SpectrumDrawing::range() const {
    // The computation bounds are truncated to whole nanometres (380.9 becomes 380); the step is
    // passed as is.
    return {static_cast<int>(state_.min_mavelenght_c), static_cast<int>(state_.max_mavelenght_c),
            state_.step_wavelenght};
}

void SpectrumDrawing::write_results(const ResultColumn& column) {
    ResultsPanel& r = v_.results;
    r.results_model.update_column(1, column);
    r.results_view->render(r.results_model);
}

void SpectrumDrawing::move_marker(double x, double y) {
    v_.colours.gammut_point->setData(QVector<double>{x}, QVector<double>{y});
    v_.colours.gamut.canvas_gamut->replot(QCustomPlot::rpQueuedReplot);
}

void SpectrumDrawing::clear_colour_views() {
    v_.colours.gammut_point->data()->clear();
    v_.colours.gamut.canvas_gamut->replot(QCustomPlot::rpQueuedReplot);
    const QString na = QString::fromLatin1(foundations::kNotAvailable);
    std::vector<std::pair<QString, QString>> rows{{QStringLiteral("  Ra: "), na}};
    for (int i = 1; i <= 14; ++i) rows.emplace_back(QStringLiteral("  R%1: ").arg(i), na);
    v_.colours.show_cri_rows(rows);
    tm30_.clear_results();
}

void SpectrumDrawing::update_treeview_wavelengh_data(const col::SPDTable& rows) {
    const WavelengthRow row = wavelength_row(rows);
    v_.table.show_values(row.wavelengths, row.texts);
}

void SpectrumDrawing::update_data_CRI(const CriValues& cri) {
    std::vector<std::pair<QString, QString>> rows;
    for (const auto& [name, value] : cri_rows(cri))
        rows.emplace_back(QString::fromStdString(name), QString::fromStdString(value));
    v_.colours.show_cri_rows(rows);
}

void SpectrumDrawing::calculate_vizualize_colorimetry(const Spectrum& s) {
    col::SPDTable rows;
    try {
        rows = tm30_rows(s);
    } catch (...) {
        // No earlier result may stay on the charts as if it were this spectrum's.
        tm30_.clear_results();
        throw;
    }
    // TM-30 is computed over 380–780 nm at 1 nm, whatever the computation range.
    col::calculate_TM(tm30_, rows, 380, 780, 1);
}

void SpectrumDrawing::draw_curve(const Spectrum& s, const QColor& color, YRange y, bool fill) {
    ChartArea& c = v_.chart;
    c.show_curve(c.line_plot, s.wavelengths, s.values, color);
    // The x axis takes min_mavelenght and max_mavelenght, while the shades below take the _c pair.
    c.apply_ranges(state_.min_mavelenght, state_.max_mavelenght, y.low, y.high);
    c.remove_mask();
    const auto [lo, hi] = std::minmax_element(s.wavelengths.begin(), s.wavelengths.end());
    if (lo != s.wavelengths.end()) {
        if (fill) {
            c.set_image_extent(*lo, *hi, y.low, y.high);
            try {
                // A failed mask only logs a warning; the curve is still drawn without it.
                c.make_mask(s.wavelengths, s.values, y.high);
            } catch (const std::exception& e) {
                spdlog::warn("The curve mask could not be made: {}", e.what());
            }
        } else {
            // Without fill, the image extent reaches a fixed top of 70000 instead of the y range's
            // top.
            c.set_image_extent(*lo, *hi, y.low, 70000);
        }
    }
    c.make_shades(state_.min_mavelenght_c, state_.max_mavelenght_c);
    c.request_redraw();
}

DrawResult SpectrumDrawing::rysuj_channel_2(const std::vector<double>& xx, const std::vector<double>& yy, bool czy_fill,
                                            bool czy_all, bool czy_table, bool colour, bool amounts) {
    // An empty value list returns a default DrawResult without touching any view.
    if (yy.empty()) return {};
    bool table_written = false;
    try {
        const Spectrum s = drawable_spectrum(xx, yy);
        const ComputationRange r = range();
        const col::SPDTable rows = range_rows(s, r);
        const ColorimetricValues v = colorimetric_values(rows, r);
        // The no-colour path is taken when colour is not asked for, amounts are not wanted, or the
        // values give no colour.
        if (!colour || !amounts || !gives_colour(v)) {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            // Y is NaN without amounts, -1 when it is not finite, and otherwise Y itself; x and y
            // are NaN and CCT is empty. With amounts and an infinite Y, for example, Y comes back
            // as -1.
            const DrawResult none{!amounts ? nan : std::isfinite(v.Y) ? v.Y : -1.0, nan, nan, std::nullopt};
            if (czy_table) {
                // With amounts the column keeps the computed values; without them it carries none.
                write_results(no_colour_column(amounts ? std::optional<ColorimetricValues>(v) : std::nullopt));
                table_written = true;
            }
            // With czy_pomiar_bryly set, or without czy_all, the method returns here: the
            // wavelength table, colour views and chart are left as they are.
            if (state_.czy_pomiar_bryly || !czy_all) return none;
            if (!state_.czy_live) {
                update_treeview_wavelengh_data(rows);
                clear_colour_views();
            } else {
                // As beside a live spectrum with a colour: no earlier measurement's colour
                // rendering stands beside this one.
                v_.colours.clear_cri_values();
            }
            const QCPRange now = v_.chart.y_range();
            draw_curve(s, Qt::gray, channel_2_y_range(largest(scale_values(s)), {now.lower, now.upper}), czy_fill);
            return none;
        }
        const DrawResult result{v.Y, v.x, v.y, v.CCT.value_or(0.0)};
        ResultColumn column = results_column(v);
        // The full path needs czy_all, with neither czy_pomiar_bryly nor live view; only then are
        // the wavelength table, marker, CRI and TM-30 updated.
        const bool full = !state_.czy_pomiar_bryly && czy_all && !state_.czy_live;
        if (czy_table) {
            // On the full path the table is shown once, with the CRI, unless a later step fails.
            v_.results.results_model.update_column(1, column);
            if (!full) v_.results.results_view->render(v_.results.results_model);
            table_written = true;
        }
        if (state_.czy_pomiar_bryly || !czy_all) return result;
        if (!state_.czy_live) {
            update_treeview_wavelengh_data(rows);
            move_marker(v.x, v.y);
            const CriValues cri = cri_values(rows, r);
            update_data_CRI(cri);
            calculate_vizualize_colorimetry(s);
            // CRI joins the column only after the TM-30 step succeeds, so a failure there leaves
            // the held-back column without CRI for the catch block to render.
            add_cri(column, cri);
            write_results(column);
        } else {
            // Live view leaves the CRI out, as it does the results: no earlier measurement's
            // values may stand beside this spectrum.
            v_.colours.clear_cri_values();
        }
        const QCPRange now = v_.chart.y_range();
        const YRange y = channel_2_y_range(largest(scale_values(s)), {now.lower, now.upper});
        draw_curve(s, Qt::gray, y, czy_fill);
        return result;
    } catch (const std::exception& e) {
        spdlog::warn("Channel 2 spectrum not drawn: {}", e.what());
        // The previous spectrum's values must not stand as this one's.
        if (czy_table && !table_written) write_results({});
        // The first update stands: shown now if it was held back for the full one.
        if (czy_table && table_written) v_.results.results_view->render(v_.results.results_model);
        // The failure result carries -1 for Y, 0 for x and y and a CCT of 0, unlike the NaN values
        // of the no-colour path.
        return {-1, 0, 0, std::optional<double>(0.0)};
    }
}

DrawResult SpectrumDrawing::rysuj_channel_1(const std::vector<double>& xx, const std::vector<double>& yy, bool colour,
                                            bool amounts) {
    // Unlike channel 2, exceptions here are not caught and reach the caller.
    if (yy.empty()) return {};
    const Spectrum s = drawable_spectrum(xx, yy);
    const ComputationRange r = range();
    const col::SPDTable rows = range_rows(s, r);
    const std::vector<double> scale = scale_values(s, r.step);
    const ColorimetricValues v = colorimetric_values(rows, r);
    const bool coloured = colour && amounts && gives_colour(v);
    // The views are left untouched only when both czy_pomiar_bryly and czy_mesure_LID_online are
    // set.
    if (!(state_.czy_pomiar_bryly && state_.czy_mesure_LID_online)) {
        if (!state_.czy_live) update_treeview_wavelengh_data(rows);
        // Channel 1 is drawn white and always filled, with its y range taken from the scale at the
        // range's step.
        draw_curve(s, Qt::white, channel_1_y_range(largest(scale)), true);
        if (coloured) {
            move_marker(v.x, v.y);
            update_data_CRI(cri_values(rows, r));
        } else {
            clear_colour_views();
        }
    }
    // clear_ret_ runs on every non-empty call, whether or not the views were updated.
    if (clear_ret_) clear_ret_();
    if (!coloured) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {!amounts ? nan : std::isfinite(v.Y) ? v.Y : -1.0, nan, nan, std::nullopt};
    }
    return {v.Y, v.x, v.y, v.CCT};
}

bool SpectrumDrawing::rysuj_channel_both(const std::vector<double>& xx1, const std::vector<double>& yy1,
                                         const std::vector<double>& xx2, const std::vector<double>& yy2, bool colour,
                                         bool results, bool amounts) {
    // Both spectra are needed; if either is empty the method returns false and draws nothing.
    if (yy1.empty() || yy2.empty()) return false;
    bool coloured = colour;
    const Spectrum s1 = drawable_spectrum(xx1, yy1);
    const Spectrum s2 = drawable_spectrum(xx2, yy2);
    // This fixed grid of 380–780 nm at 1 nm feeds the chromaticity, independent of the computation
    // range used for the results.
    const col::SPDTable rows_2 = range_rows(s2, {380, 780, 1});
    // Channel 2 is the measurement: with `results` the results list shows its values, as for
    // channel 2 alone.
    const ComputationRange r = range();
    const col::SPDTable range_2 = results ? range_rows(s2, r) : col::SPDTable{};
    const std::optional<ColorimetricValues> v =
        results ? std::optional<ColorimetricValues>(colorimetric_values(range_2, r)) : std::nullopt;
    if (!state_.czy_live) {
        const auto xyz = col::SPD_to_XYZ(rows_2, 1);
        // Outside live view, a channel 2 that gives no XYZ over 380–780 nm throws DrawingError to
        // the caller.
        if (!xyz) throw DrawingError("channel 2 does not cover 380-780 nm");
        const auto [x, y] = col::XYZ_to_xy(xyz->X, xyz->Y, xyz->Z);
        update_treeview_wavelengh_data(range_rows(s1, r));
        // A coloured result needs a finite, positive Y, finite x and y, and, when results were
        // computed, values that give colour.
        coloured = colour && std::isfinite(xyz->Y) && xyz->Y > 0 && std::isfinite(x) && std::isfinite(y) &&
                   (!v || gives_colour(*v));
        if (coloured) {
            move_marker(x, y);
            // The CRI panel uses a 5 nm grid over 380–780 nm, while the results column's CRI uses
            // the computation range.
            update_data_CRI(cri_values(range_rows(s2, {380, 780, 5}), {380, 780, 5}));
            if (v) {
                ResultColumn column = results_column(*v);
                add_cri(column, cri_values(range_2, r));
                write_results(column);
            }
        } else {
            clear_colour_views();
            if (v) write_results(no_colour_column(amounts ? v : std::nullopt));
        }
    } else {
        // In live view the CRI rows are cleared and only the results column is written; coloured
        // stays equal to the colour argument.
        v_.colours.clear_cri_values();
        if (v)
            write_results(colour && gives_colour(*v) ? results_column(*v)
                                                     : no_colour_column(amounts ? v : std::nullopt));
    }
    ChartArea& c = v_.chart;
    c.show_curve(c.line_plot, s1.wavelengths, s1.values, Qt::white, QStringLiteral("Channel 1"));
    c.show_curve(c.line_plot_2, s2.wavelengths, s2.values, Qt::gray, QStringLiteral("Channel 2"));
    // Both curves share one y range, scaled from channel 2 alone with the channel 1 rule.
    const YRange y = channel_1_y_range(largest(scale_values(s2)));
    c.apply_ranges(state_.min_mavelenght, state_.max_mavelenght, y.low, y.high);
    c.show_legend();
    c.request_redraw();
    if (clear_ret_) clear_ret_();
    // Returns whether channel 2 was judged coloured; in live view that is just the colour
    // argument.
    return coloured;
}

}  // namespace q58::app::ui
