/*
 * Builds the TM-30-18 chart widgets on the foundations Figure. Each chart is a frame around one
 * figure. Its configure_plot clears the figure and sets margins, axes, ticks and labels. Its
 * update_plot first calls configure_plot(false), then adds the data and replots. The three hue-bin
 * charts take a BinChartModel from tm30_chart_models and draw it through the shared draw_model.
 * Missing inputs are filled either from the built-in illuminant and colour tables or from random
 * values drawn from one shared engine. Label font sizes come from each chart's fixed width W.
 */
#include "colorimetry/ui/tm30_charts.hpp"

#include <QGridLayout>
#include <algorithm>
#include <cmath>
#include <random>

#include "colorimetry/colorimetry_functions.hpp"
#include "colorimetry/tables.hpp"
#include "foundations/numerics/chart_math.hpp"

namespace q58::colorimetry::ui {

namespace fui = q58::foundations::ui;
namespace fnd = q58::foundations;

namespace {

// A single engine shared by every chart, seeded once from std::random_device on first use, so
// placeholder charts differ from run to run.
std::mt19937& random_engine() {
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

// Alignment of a label standing upright (rotated 90° counter-clockwise) so that on screen it is
// centred on its bar and starts at its point (above it, or below it for negative bars).
Qt::Alignment upright_alignment(bool below) { return (below ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter; }

// Zero tick length, no sub-ticks and no tick pen: the axis keeps its tick labels but draws no
// marks.
void no_tick_marks(QCPAxis* axis) {
    axis->setTickLength(0, 0);
    axis->setSubTicks(false);
    axis->setTickPen(QPen(Qt::NoPen));
}

}  // namespace

// Bin colours are stored as text and parsed by QColor. The callers pass j from 0 to 15.
QColor tm30_bin_color(std::size_t j) {
    const auto text = TM_30_18_BIN_COLORS[j];
    return QColor(QString::fromLatin1(text.data(), qsizetype(text.size())));
}

// Each of the 16 bins is drawn independently from the same uniform distribution.
Tm30BinValues random_bin_values(double lo, double hi) {
    std::uniform_real_distribution<double> dist(lo, hi);
    Tm30BinValues v{};
    for (double& x : v) x = dist(random_engine());
    return v;
}

// -------------------------------------------------------------------------------------------
Tm30Chart::Tm30Chart(QWidget* master, double fig_width, double fig_height, bool frameless)
    : QFrame(master), W(fig_width), H(fig_height) {
    // The figure is created at 100 dpi with the frame as its Qt parent, so it is deleted with the
    // frame. canvas aliases it, and plot is its axes rect.
    fig = new fui::Figure(W, H, 100, this);
    canvas = fig;
    plot = fig->axes();
    // Frameless charts get a transparent figure background, while the area inside the axes stays
    // white.
    fig->set_face_color(frameless ? QColor(Qt::transparent) : QColor(Qt::white));
    fig->set_axes_face_color(Qt::white);
    fig->show_box();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(0);
    grid->addWidget(fig, 0, 1);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Two extra pixels in each direction cover the 1 px layout margin on every side.
    resize(fig->width() + 2, fig->height() + 2);
}

void Tm30Chart::save_png(const QString& path, double dpi) { fig->save_png(path, dpi); }

void Tm30Chart::clear_axes() {
    fig->clearPlottables();
    fig->clearItems();
    fig->legend->setVisible(false);
}

// Computed from W, which is fixed at construction, so the size does not follow the widget's
// current width.
double Tm30Chart::label_size() const { return tm30_label_size(W, sample_chart_); }

// -------------------------------------------------------------------------------------------
TM_30_18_SPD_Plot::TM_30_18_SPD_Plot(QWidget* master, double fig_width, double fig_height)
    : Tm30Chart(master, fig_width, fig_height, true) {
    // This runs in the derived constructor, so it calls this class's configure_plot, and the chart
    // starts with dressed, empty axes.
    configure_plot(false);
}

void TM_30_18_SPD_Plot::configure_plot(bool draw) {
    clear_axes();
    const double size = label_size();
    fig->set_subplot_margins(0.12, 0.96, 0.96, 0.2);
    fig->style_axis(fig->xAxis, size, 5);
    fig->style_axis(fig->yAxis, size, 0);
    std::vector<double> ticks;
    // Nine wavelength ticks: 380, 430, and so on up to 780.
    for (int w = 380; w <= 780; w += 50) ticks.push_back(w);
    fig->xAxis->setTicker(QSharedPointer<fui::FormattedTicker>::create(
        [](double t) { return QString::number(int(std::lround(t))); }, ticks));
    fig->xAxis->setRange(380, 780);
    fig->xAxis->setLabel("Wavelength (nm)");
    fig->yAxis->setTickLabels(false);
    fig->yAxis->setLabel("Radiant Power\n(Equal Luminous Flux)");
    if (draw) fig->replot_shown(QCustomPlot::rpRefreshHint);
}

void TM_30_18_SPD_Plot::update_plot(std::optional<std::vector<double>> ref_spd,
                                    std::optional<std::vector<double>> test_spd,
                                    std::optional<std::vector<double>> wv_base) {
    // Reads column 1 of every row of a built-in illuminant table, used when a spectrum is not
    // given.
    auto column = [](const ConstTable& t) {
        std::vector<double> v(t.rows);
        for (std::size_t r = 0; r < t.rows; ++r) v[r] = t(r, 1);
        return v;
    };
    ref_values = ref_spd ? *ref_spd : column(STANDARD_ILLUMINANT_D65_380_780_1NM);
    test_values = test_spd ? *test_spd : column(STANDARD_ILLUMINANT_A_380_780_1NM);
    wavelengths =
        wv_base ? *wv_base : std::vector<double>(WAVELENGTHS_380_780_STEP_1.begin(), WAVELENGTHS_380_780_STEP_1.end());
    // Clears the previous curves, slices and legend before the new ones are added. The 380..780 x
    // range set here is replaced below whenever the wavelengths span a wider or narrower interval.
    configure_plot(false);

    // Only as many test points as there are wavelengths are drawn. A longer test spectrum is cut
    // to the wavelength count.
    const std::size_t n = std::min(test_values.size(), wavelengths.size());
    std::vector<fui::ChartPolygon> slices;
    // Each slice is a quadrilateral under the test curve from wavelength i to i+1, filled with the
    // display colour of its left wavelength at 60% opacity. n points give n-1 slices, and none at
    // all when n < 2.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const auto rgb = fnd::nm_to_RGB(wavelengths[i]);
        QColor c = QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]));
        c.setAlphaF(0.6f);
        QPolygonF poly;
        poly << QPointF(wavelengths[i], 0) << QPointF(wavelengths[i], test_values[i])
             << QPointF(wavelengths[i + 1], test_values[i + 1]) << QPointF(wavelengths[i + 1], 0);
        slices.push_back({poly, QBrush(c)});
    }
    fig->add_polygons(std::move(slices));
    const std::size_t nr = std::min(ref_values.size(), wavelengths.size());
    // An empty reference, as passed by show_without_reference, draws no black curve.
    if (nr)
        fig->add_curve(std::vector<double>(wavelengths.begin(), wavelengths.begin() + long(nr)),
                       std::vector<double>(ref_values.begin(), ref_values.begin() + long(nr)),
                       fig->pen(Qt::black, 1), "Reference");
    fig->add_curve(std::vector<double>(wavelengths.begin(), wavelengths.begin() + long(n)),
                   std::vector<double>(test_values.begin(), test_values.begin() + long(n)), fig->pen(Qt::red, 2),
                   "Test");
    fig->place_legend(Qt::AlignTop | Qt::AlignRight, 6);
    fig->add_line(380, 0, 780, 0, fig->pen(Qt::black, 0.8));

    // Both limits start at 0, so the y axis always includes zero, and non-finite values are
    // ignored. For example, a test peak of 1.4 and a reference peak of 1.2 give 0..1.4.
    double lo = 0, hi = 0;
    for (const auto* v : {&ref_values, &test_values})
        for (double x : *v)
            if (std::isfinite(x)) lo = std::min(lo, x), hi = std::max(hi, x);
    // With no test points, the top becomes 1 whatever the reference held.
    if (!n) hi = 1;
    if (!wavelengths.empty()) {
        const auto [wmin, wmax] = std::minmax_element(wavelengths.begin(), wavelengths.end());
        // The default x range is replaced only by a span of positive width.
        if (*wmax > *wmin) fig->xAxis->setRange(*wmin, *wmax);
    }
    // A flat range is widened by 1; for example, all-zero spectra give 0..1.
    fig->yAxis->setRange(lo, hi > lo ? hi : lo + 1);
    fig->replot_shown(QCustomPlot::rpRefreshHint);
}

namespace {
std::vector<double> wavelengths_from_380(std::size_t n) {
    std::vector<double> wl(n);
    // Index i maps to 380 + i nm, so 401 values cover 380..780.
    for (std::size_t i = 0; i < n; ++i) wl[i] = 380.0 + double(i);
    return wl;
}
}  // namespace

void TM_30_18_SPD_Plot::show_spectrum(const std::vector<double>& values_from_380) {
    // The empty reference optional makes update_plot draw the D65 column as the reference.
    update_plot(std::nullopt, values_from_380, wavelengths_from_380(values_from_380.size()));
}

void TM_30_18_SPD_Plot::show_without_reference(const std::vector<double>& values_from_380) {
    // An engaged but empty reference vector gives nr = 0 in update_plot, so no reference curve is
    // drawn.
    update_plot(std::vector<double>{}, values_from_380, wavelengths_from_380(values_from_380.size()));
}

// -------------------------------------------------------------------------------------------
void Tm30BinChart::draw_model(bool zero_line) {
    // Bins are placed at x = 1..16 with width 1, which fills the 0.5..16.5 range set by
    // dress_bin_axes. The callers run configure_plot first, which removes the previous bars from
    // the figure; bars.clear() only drops the stale pointers, so the vector holds 16 entries after
    // each draw.
    const double size = label_size();
    const QPen edge = fig->pen(Qt::black, 1);
    bars.clear();
    for (std::size_t j = 0; j < TM30_BIN_COUNT; ++j) {
        const BinBar& b = model.bars[j];
        const double x = double(j + 1);
        bars.push_back(fig->add_bar(x, b.height, 1.0, tm30_bin_color(j), edge));
        // Upright labels take upright_alignment. Flat labels are centred horizontally and sit
        // above label_y, or hang below it for negative bars.
        const Qt::Alignment align = b.rotated
                                        ? upright_alignment(b.below)
                                        : Qt::Alignment(Qt::AlignHCenter | (b.below ? Qt::AlignTop : Qt::AlignBottom));
        fig->add_text(x, b.label_y, QString::fromStdString(b.label), size, align, Qt::black, fui::Coords::data,
                      b.rotated ? 90 : 0);
    }
    // The zero line spans the whole x range, from the left edge of bin 1 to the right edge of bin
    // 16.
    if (zero_line) fig->add_line(0.5, 0, 16.5, 0, fig->pen(Qt::black, 0.8));
    // The model's limits replace the temporary range that configure_plot set.
    fig->yAxis->setRange(model.y_lower, model.y_upper);
}

namespace {
void dress_bin_axes(fui::Figure& fig, double size, bool x_labels, const QString& y_label) {
    fig.style_axis(fig.xAxis, size, 0);
    fig.style_axis(fig.yAxis, size, 5);
    std::vector<double> ticks;
    // One tick per bin, labelled 1 to 16.
    for (int j = 1; j <= 16; ++j) ticks.push_back(j);
    fig.xAxis->setTicker(QSharedPointer<fui::FormattedTicker>::create(
        [](double t) { return QString::number(int(std::lround(t))); }, ticks));
    no_tick_marks(fig.xAxis);
    fig.xAxis->setTickLabels(x_labels);
    fig.xAxis->setRange(0.5, 16.5);
    fig.yAxis->setLabel(y_label);
}
}  // namespace

TM_30_18_LocalChromaShiftPlot::TM_30_18_LocalChromaShiftPlot(QWidget* master, double fig_width, double fig_height)
    : Tm30BinChart(master, fig_width, fig_height, true) {
    configure_plot(false);
}

void TM_30_18_LocalChromaShiftPlot::configure_plot(bool draw) {
    clear_axes();
    fig->set_subplot_margins(0.18, 0.98, 0.96, 0.05);
    dress_bin_axes(*fig, label_size(), false, "Local Chroma Shift (Rcs, hj)");
    fig->yAxis->setTicker(QSharedPointer<fui::FormattedTicker>::create(
        [](double t) { return QString::fromStdString(chroma_tick_text(t)); }));
    // A placeholder range, used until draw_model applies the model's limits.
    fig->yAxis->setRange(0, 1);
    if (draw) fig->replot_shown(QCustomPlot::rpRefreshHint);
}

void TM_30_18_LocalChromaShiftPlot::update_plot(std::optional<Tm30BinValues> shift_values) {
    configure_plot(false);
    // Without an evaluation, the chart shows random shifts in [-20, 20] so that it does not sit
    // empty.
    model = chroma_shift_model(shift_values ? *shift_values : random_bin_values(-20, 20));
    draw_model(true);
    fig->replot_shown(QCustomPlot::rpRefreshHint);
}

TM_30_18_LocalHueShiftPlot::TM_30_18_LocalHueShiftPlot(QWidget* master, double fig_width, double fig_height)
    : Tm30BinChart(master, fig_width, fig_height, true) {
    configure_plot(false);
}

void TM_30_18_LocalHueShiftPlot::configure_plot(bool draw) {
    clear_axes();
    fig->set_subplot_margins(0.18, 0.98, 0.95, 0.05);
    dress_bin_axes(*fig, label_size(), false, "Local Hue Shift (Rhs, hj)");
    fig->yAxis->setTicker(QSharedPointer<fui::FormattedTicker>::create(
        [](double t) { return QString::fromStdString(hue_tick_text(t)); }));
    fig->yAxis->setRange(0, 1);
    if (draw) fig->replot_shown(QCustomPlot::rpRefreshHint);
}

void TM_30_18_LocalHueShiftPlot::update_plot(std::optional<Tm30BinValues> shift_values) {
    configure_plot(false);
    // The same [-20, 20] placeholder as the chroma chart. hue_shift_model rounds these values to 2
    // decimals and scales the limits by 1.86.
    model = hue_shift_model(shift_values ? *shift_values : random_bin_values(-20, 20));
    draw_model(true);
    fig->replot_shown(QCustomPlot::rpRefreshHint);
}

TM_30_18_LocalColorFidelityPlot::TM_30_18_LocalColorFidelityPlot(QWidget* master, double fig_width, double fig_height)
    : Tm30BinChart(master, fig_width, fig_height, true) {
    configure_plot(false);
}

void TM_30_18_LocalColorFidelityPlot::configure_plot(bool draw) {
    clear_axes();
    fig->set_subplot_margins(0.18, 0.98, 0.95, 0.22);
    dress_bin_axes(*fig, label_size(), true, "Local Color Fidelity (Rf, hj)");
    fig->xAxis->setLabel("Hue Angle Bin (j)");
    // A fresh default numeric ticker for plain fidelity numbers. The 0..110 range matches the
    // limits local_fidelity_model returns.
    fig->yAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    fig->yAxis->setRange(0, 110);
    if (draw) fig->replot_shown(QCustomPlot::rpRefreshHint);
}

void TM_30_18_LocalColorFidelityPlot::update_plot(std::optional<Tm30BinValues> fidelity_values) {
    configure_plot(false);
    model = local_fidelity_model(fidelity_values ? *fidelity_values : random_bin_values(0, 100));
    // No zero line is drawn, because the bars start at 0 and the axis bottom is also 0.
    draw_model(false);
    fig->replot_shown(QCustomPlot::rpRefreshHint);
}

// -------------------------------------------------------------------------------------------
TM_30_18_ColorSampleFidelityPlot::TM_30_18_ColorSampleFidelityPlot(QWidget* master, double fig_width, double fig_height)
    : Tm30Chart(master, fig_width, fig_height, true) {
    // Set before configure_plot runs, so label_size already uses the halved sample-chart formula.
    sample_chart_ = true;
    for (std::size_t i = 0; i < TM30_SAMPLE_COUNT; ++i)
        reference_colors[i] = rgb_to_hex(CES_REF_RGB[i].R, CES_REF_RGB[i].G, CES_REF_RGB[i].B);
    configure_plot(false);
}

void TM_30_18_ColorSampleFidelityPlot::configure_plot(bool draw) {
    clear_axes();
    // Unlike the bin charts, this chart drops its bar pointers here, together with the cleared
    // axes.
    bars.clear();
    const double size = label_size();
    fig->set_subplot_margins(0.08, 0.98, 0.96, 0.15);
    fig->style_axis(fig->xAxis, size, 0);
    fig->style_axis(fig->yAxis, size, 5);
    std::vector<double> xt, yt;
    // Fifty tick labels on the odd samples 1, 3, ..., 99, within the 0.5..99.5 range.
    for (int i = 1; i <= 99; i += 2) xt.push_back(i);
    for (int v = 10; v <= 100; v += 10) yt.push_back(v);
    fig->xAxis->setTicker(QSharedPointer<fui::FormattedTicker>::create(
        [](double t) { return QString::number(int(std::lround(t))); }, xt));
    no_tick_marks(fig->xAxis);
    fig->xAxis->setRange(0.5, 99.5);
    fig->yAxis->setTicker(QSharedPointer<fui::FormattedTicker>::create(
        [](double t) { return QString::number(int(std::lround(t))); }, yt));
    fig->yAxis->setRange(0, 100);
    fig->yAxis->setLabel("Color Sample Fidelity (Rf, CESi)");
    if (draw) fig->replot_shown(QCustomPlot::rpRefreshHint);
}

void TM_30_18_ColorSampleFidelityPlot::update_plot(std::optional<Tm30SampleValues> fidelity_values,
                                                   std::optional<Tm30SampleColors> test_colors) {
    configure_plot(false);
    Tm30SampleValues v{};
    if (fidelity_values) {
        v = *fidelity_values;
    } else {
        std::uniform_real_distribution<double> dist(0, 100);
        for (double& x : v) x = dist(random_engine());
    }
    // Without test colours, each bar takes its sample's reference colour.
    const Tm30SampleColors& c = test_colors ? *test_colors : reference_colors;
    // Non-finite fidelities become empty bars, and the others are truncated, so 87.9 gives 87.
    values = sample_fidelity_heights(v);
    colors.clear();
    const QPen edge = fig->pen(Qt::black, 0.5);
    for (std::size_t i = 0; i < TM30_SAMPLE_COUNT; ++i) {
        colors.push_back(QString::fromStdString(c[i]));
        // Sample i is drawn as bar i+1 with width 1, so the bars touch across 0.5..99.5.
        bars.push_back(fig->add_bar(double(i + 1), values[i], 1.0, QColor(colors.back()), edge));
    }
    fig->replot_shown(QCustomPlot::rpRefreshHint);
}

}  // namespace q58::colorimetry::ui
