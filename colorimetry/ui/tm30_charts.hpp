#pragma once
// The TM-30-18 chart widgets: the test and reference spectra, the three hue-bin bar charts and
// the sample fidelity chart (the colour vector graphic is in tm30_hue_plot.hpp). Each is a frame
// holding one figure; update_plot replaces the whole content, configure_plot(true) blanks it.
#include <QColor>
#include <QFrame>
#include <optional>
#include <vector>

#include "colorimetry/tm30_result.hpp"
#include "colorimetry/ui/tm30_chart_models.hpp"
#include "foundations/ui/charts/chart_figure.hpp"

namespace q58::colorimetry::ui {

// Frame with one figure of W × H inches at grid row 0, column 1, 1 px of space on every side.
class Tm30Chart : public QFrame {
    Q_OBJECT
public:
    Tm30Chart(QWidget* master, double fig_width, double fig_height, bool frameless);

    foundations::ui::Figure* fig = nullptr;
    QCPAxisRect* plot = nullptr;
    foundations::ui::Figure* canvas = nullptr;  // the figure is its own canvas
    const double W, H;

    virtual void configure_plot(bool draw = false) = 0;

    // Writes the figure as a PNG at `dpi` (200 for the report images).
    void save_png(const QString& path, double dpi = 200);

protected:
    // Clears the axes' content (plottables and items) and the legend.
    void clear_axes();
    double label_size() const;
    bool sample_chart_ = false;
};

class TM_30_18_SPD_Plot : public Tm30Chart {
    Q_OBJECT
public:
    explicit TM_30_18_SPD_Plot(QWidget* master = nullptr, double fig_width = 6, double fig_height = 3);
    void configure_plot(bool draw = false) override;
    // Absent arguments: D65 as reference, illuminant A as test, 380..780 nm.
    void update_plot(std::optional<std::vector<double>> ref_spd = std::nullopt,
                     std::optional<std::vector<double>> test_spd = std::nullopt,
                     std::optional<std::vector<double>> wv_base = std::nullopt);
    // A spectrum of values from 380 nm on in 1 nm steps as the test curve, beside the default
    // reference (until an evaluation draws its own).
    void show_spectrum(const std::vector<double>& values_from_380);
    // A spectrum that gives no colour: its curve alone. No reference is drawn, as none was chosen
    // for it.
    void show_without_reference(const std::vector<double>& values_from_380);

    std::vector<double> ref_values, test_values, wavelengths;
};

// Common form of the three bin charts.
class Tm30BinChart : public Tm30Chart {
    Q_OBJECT
public:
    using Tm30Chart::Tm30Chart;
    BinChartModel model;         // what is shown now
    std::vector<QCPBars*> bars;  // one per bin

protected:
    void draw_model(bool zero_line);
};

class TM_30_18_LocalChromaShiftPlot : public Tm30BinChart {
    Q_OBJECT
public:
    explicit TM_30_18_LocalChromaShiftPlot(QWidget* master = nullptr, double fig_width = 6, double fig_height = 3);
    void configure_plot(bool draw = false) override;
    // Absent: 16 random values in [-20, 20].
    void update_plot(std::optional<Tm30BinValues> shift_values = std::nullopt);
};

class TM_30_18_LocalHueShiftPlot : public Tm30BinChart {
    Q_OBJECT
public:
    explicit TM_30_18_LocalHueShiftPlot(QWidget* master = nullptr, double fig_width = 6, double fig_height = 3);
    void configure_plot(bool draw = false) override;
    // Absent: 16 random values in [-20, 20].
    void update_plot(std::optional<Tm30BinValues> shift_values = std::nullopt);
};

class TM_30_18_LocalColorFidelityPlot : public Tm30BinChart {
    Q_OBJECT
public:
    explicit TM_30_18_LocalColorFidelityPlot(QWidget* master = nullptr, double fig_width = 6, double fig_height = 3);
    void configure_plot(bool draw = false) override;
    // Absent: 16 random values in [0, 100].
    void update_plot(std::optional<Tm30BinValues> fidelity_values = std::nullopt);
};

class TM_30_18_ColorSampleFidelityPlot : public Tm30Chart {
    Q_OBJECT
public:
    explicit TM_30_18_ColorSampleFidelityPlot(QWidget* master = nullptr, double fig_width = 12, double fig_height = 3);
    void configure_plot(bool draw = false) override;
    // Absent: 99 random values in [0, 100]; the 99 reference display colours.
    void update_plot(std::optional<Tm30SampleValues> fidelity_values = std::nullopt,
                     std::optional<Tm30SampleColors> test_colors = std::nullopt);

    Tm30SampleColors reference_colors;  // "#rrggbb" of CES1..CES99
    std::vector<double> values;
    std::vector<QString> colors;
    std::vector<QCPBars*> bars;
};

// Display colour of hue bin j (0..15).
QColor tm30_bin_color(std::size_t j);

// 16 uniform random values in [lo, hi].
Tm30BinValues random_bin_values(double lo, double hi);

}  // namespace q58::colorimetry::ui
