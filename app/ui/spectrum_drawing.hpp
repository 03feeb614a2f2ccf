#pragma once
// The three spectrum drawings of the main window and the result views they fill: the spectrum
// chart, the wavelength/value table, the results table, the CRI list, the gamut marker and the
// four TM-30 charts. Called on the GUI thread by everything that shows a spectrum.
#include <functional>
#include <optional>
#include <vector>

#include "app/app_state.hpp"
#include "app/spectrum_values.hpp"
#include "colorimetry/ui/tm30_chart_host.hpp"

namespace q58::app::ui {

class ChartArea;
class ColourViews;
class ResultsPanel;
class WavelengthTable;

// (Y, x, y, CCT) of a drawing. Channel 2 gives CCT 0 when it cannot be computed and Y = -1
// when the drawing failed; channel 1 leaves CCT empty when it cannot be computed. A spectrum
// that gives no colour has x and y NaN and no CCT.
struct DrawResult {
    double Y = 0, x = 0, y = 0;
    std::optional<double> CCT;
};

// The TM-30 delivery to the four charts, keeping the last Rf and Rg for the displays that
// show them as numbers.
class MainTm30Host : public colorimetry::ui::Tm30ChartHost {
public:
    void update_hue_plot(std::optional<int> Rf, std::optional<int> Rg, double CCT, std::optional<double> Duv,
                         const colorimetry::Tm30BinValues& path_x_test, const colorimetry::Tm30BinValues& path_y_test,
                         const colorimetry::Tm30BinValues& path_x_ref,
                         const colorimetry::Tm30BinValues& path_y_ref) override;
    void clear_results() override;
    std::optional<int> Rf, Rg;
};

class SpectrumDrawing {
public:
    struct Views {
        ChartArea& chart;
        WavelengthTable& table;
        ResultsPanel& results;
        ColourViews& colours;
    };
    // `clear_ret` lowers the driver's frame-ready flag.
    SpectrumDrawing(AppState& state, Views views, std::function<void()> clear_ret);

    // Catches every failure: Y = -1 then, and what was done before it stays. A spectrum whose
    // values give no colour (Y not above 0, or not finite), or one drawn with `colour` off (its
    // light too weak for a colour), shows its curve and what could be formed of X, Y and Z; every
    // other value reads "n/a", and the marker, the CRI list and the TM-30 charts are emptied. x
    // and y are NaN and CCT empty in the result then. With `amounts` off as well (a saturated
    // spectrum) X, Y and Z read "n/a" too, and Y is NaN.
    DrawResult rysuj_channel_2(const std::vector<double>& xx, const std::vector<double>& yy, bool czy_fill = false,
                               bool czy_all = true, bool czy_table = true, bool colour = true, bool amounts = true);
    // Failures (DrawingError and the engine's) reach the caller. No colour as for channel 2.
    DrawResult rysuj_channel_1(const std::vector<double>& xx, const std::vector<double>& yy, bool colour = true,
                               bool amounts = true);
    // Channel 2 gives the marker and the CRI list, unless it gives no colour, and with `results`
    // (a measurement's spectra, not raw frames) the results list; with `amounts` off (a saturated
    // channel 2) its X, Y and Z read "n/a" there too. True when its colour was shown (in live
    // view: when `colour`).
    bool rysuj_channel_both(const std::vector<double>& xx1, const std::vector<double>& yy1,
                            const std::vector<double>& xx2, const std::vector<double>& yy2, bool colour = true,
                            bool results = false, bool amounts = true);

    void update_treeview_wavelengh_data(const colorimetry::SPDTable& rows);
    void update_data_CRI(const CriValues& cri);
    // TM-30-18 over the 380..780 nm part of a 1 nm spectrum; DrawingError without it.
    void calculate_vizualize_colorimetry(const Spectrum& s);

    const MainTm30Host& tm30() const { return tm30_; }

private:
    ComputationRange range() const;
    void write_results(const ResultColumn& column);
    void move_marker(double x, double y);
    // The marker, the CRI list and the TM-30 charts of a spectrum without colour.
    void clear_colour_views();
    // The shared end of channel-1 and channel-2 drawing: curve, ranges, colours, mask, shades.
    void draw_curve(const Spectrum& s, const QColor& color, YRange y, bool fill);

    AppState& state_;
    Views v_;
    std::function<void()> clear_ret_;
    MainTm30Host tm30_;
};

}  // namespace q58::app::ui
