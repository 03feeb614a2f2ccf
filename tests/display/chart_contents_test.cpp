// What the charts and tables show on a real screen: labels whole and apart, the chromaticity
// chart in its own shape, no sample curve before data.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/chart_area.hpp"
#include "app/ui/colour_views.hpp"
#include "app/ui/installation_images.hpp"
#include "app/ui/ui_helpers.hpp"
#include "app/ui/wifi_configurator.hpp"
#include "colorimetry/ui/tm30_charts.hpp"
#include "colorimetry/ui/tm30_hue_plot.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/charts/chart_figure.hpp"
#include "screen_pixels.hpp"
#include "test_support.hpp"
#include "visualiser/lid_loading.hpp"
#include "visualiser/spread_angles.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "visualiser/ui/cartesian_tab.hpp"
#include "visualiser/ui/divergence_tab.hpp"
#include "visualiser/ui/lid360_tab.hpp"
#include "visualiser/ui/polar_renderer.hpp"
#include "visualiser/ui/spectrum_tab.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace {

namespace dt = q58::display_test;
namespace fui = q58::foundations::ui;
namespace fs = std::filesystem;

fs::path source_files() { return fs::path(Q58_SOURCE_DIR) / "files"; }

// The on-screen rectangle of each unrotated text of a drawn figure.
struct PlacedText {
    QCPItemText* item;
    QRectF rect;
};
std::vector<PlacedText> placed_texts(fui::Figure& fig) {
    std::vector<PlacedText> out;
    for (int i = 0; i < fig.itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(fig.item(i)); t && t->visible() && !t->text().isEmpty())
            out.push_back({t, QRectF(t->topLeft->pixelPosition(), t->bottomRight->pixelPosition()).normalized()});
    return out;
}
bool anchored_to(const QCPItemText* a, const QCPItemText* b) {
    QCPItemAnchor* parent = a->position->parentAnchor();
    return parent && b->anchors().contains(parent);
}
// Pairs of texts that cover each other (a text and the subscript hung on it do not count).
std::string overlapping_texts(fui::Figure& fig, const std::function<bool(const QCPItemText*)>& skip = {}) {
    const auto texts = placed_texts(fig);
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            if (anchored_to(texts[i].item, texts[j].item) || anchored_to(texts[j].item, texts[i].item)) continue;
            if (skip && (skip(texts[i].item) || skip(texts[j].item))) continue;
            if (texts[i].rect.adjusted(1, 1, -1, -1).intersects(texts[j].rect.adjusted(1, 1, -1, -1)))
                out += "\"" + texts[i].item->text().toStdString() + "\" and \"" + texts[j].item->text().toStdString() +
                       "\"; ";
        }
    return out;
}
// Texts that reach beyond a rectangle of the figure (those `only` picks, when given).
std::string texts_outside(fui::Figure& fig, const QRectF& area,
                          const std::function<bool(const QCPItemText*)>& only = {}) {
    std::string out;
    const QRectF all = area.adjusted(-1, -1, 1, 1);
    for (const auto& t : placed_texts(fig))
        if ((!only || only(t.item)) && !all.contains(t.rect)) out += "\"" + t.item->text().toStdString() + "\"; ";
    return out;
}

// Texts that come nearer than `gap` pixels to the text reading `text`.
std::string texts_near(fui::Figure& fig, const QString& text, int gap) {
    const auto texts = placed_texts(fig);
    std::string out;
    for (const auto& mine : texts) {
        if (mine.item->text() != text) continue;
        const QRectF around = mine.rect.adjusted(-gap, -gap, gap, gap);
        for (const auto& other : texts)
            if (other.item != mine.item && around.intersects(other.rect))
                out += "\"" + other.item->text().toStdString() + "\"; ";
    }
    return out;
}

bool is_curve_red(QRgb p) { return qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90; }
int red_pixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += is_curve_red(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// A header's sections each at least as wide as their text and the style's margins.
std::string cut_headings(QHeaderView* header, const QStringList& texts) {
    const QFontMetrics fm(header->font());
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    std::string out;
    for (int c = 0; c < texts.size(); ++c)
        if (header->sectionSize(c) < fm.horizontalAdvance(texts[c].trimmed()) + 2 * margin)
            out += "\"" + texts[c].toStdString() + "\" (" + std::to_string(header->sectionSize(c)) + " px); ";
    return out;
}

}  // namespace

// Before the first measurement the spectrum chart counts up to 70000: at the widths the chart
// has in a 1280 × 720 and a 1920 × 1080 window its tick labels are whole, nothing of them
// reaching the figure's left edge.
TEST(ChartContents, SpectrumChartTickLabelsAreWhole) {
    fui::apply_dark_appearance(*qApp);
    q58::app::ui::InstallationImages images(source_files());
    std::vector<double> grid, pixels;
    for (int nm = 340; nm <= 850; ++nm) grid.push_back(nm);
    for (int i = 0; i < 1024; ++i) pixels.push_back(340 + 0.5 * i);
    for (const QSize size : {QSize(520, 330), QSize(820, 520)}) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* chart = new q58::app::ui::ChartArea(&window, images, grid, pixels);
        layout->addWidget(chart);
        dt::show_and_settle(window, size);
        chart->fig_spec->replot();
        dt::settle();
        const QImage shown = dt::screen_pixels(*chart->fig_spec);
        const int off = dt::pixels_off_colour(shown, QRect(0, 0, 2, shown.height()), QColor("#111111"), 24);
        EXPECT_EQ(off, 0) << size.width() << " px wide: " << dt::keep_image(shown, "spectrum_ticks").toStdString();
    }
}

// The colour views at the size they get in a 1280 × 720 window: the chromaticity chart keeps
// its 1.2 : 1.4 shape, and the TM-30 hue chart's values stand apart from their captions and
// from the bin numbers.
TEST(ChartContents, ColourViewsKeepShapesAndTextsApart) {
    fui::apply_dark_appearance(*qApp);
    q58::app::ui::InstallationImages images(source_files());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* views = new q58::app::ui::ColourViews(&window, images);
    layout->addWidget(views);
    dt::show_and_settle(window, QSize(302, 180));

    views->aktualizujview_frame_6(QStringLiteral("Gamut"));
    dt::settle();
    const fui::Figure* gamut = views->gamut.canvas_gamut;
    ASSERT_NE(gamut, nullptr);
    EXPECT_NEAR(double(gamut->width()) / gamut->height(), 1.2 / 1.4, 0.03)
        << gamut->width() << " x " << gamut->height();

    views->aktualizujview_frame_6(QStringLiteral("TM30 1"));
    auto* hue = views->TM_30_18_HuePlot;
    const auto bins = q58::colorimetry::ui::random_bin_values(-0.2, 0.2);
    q58::colorimetry::Tm30BinValues ref_x{}, ref_y{};
    for (std::size_t j = 0; j < ref_x.size(); ++j) {
        const double a = (j + 0.5) * 2 * 3.14159265358979 / double(ref_x.size());
        ref_x[j] = std::cos(a);
        ref_y[j] = std::sin(a);
    }
    q58::colorimetry::Tm30BinValues test_x = ref_x, test_y = ref_y;
    for (std::size_t j = 0; j < ref_x.size(); ++j) test_x[j] += bins[j] * 0.2;
    hue->update_plot(75, 100, 5772, -0.0056, test_x, test_y, ref_x, ref_y);
    dt::settle();
    hue->fig->replot();
    dt::settle();
    // The values, their captions and the grey bin numbers round the wheel all stand apart.
    EXPECT_EQ(overlapping_texts(*hue->fig), "")
        << dt::keep_image(dt::screen_pixels(*hue->fig), "tm30_hue").toStdString();
}

// The divergence chart of a wide beam, a narrow one and one without a field angle, from the
// lamp (0 m) out to 10 m below 10000 cd, with the labels the program makes ("10000.0lx" …
// "123.5lx", "100.0lx"), at the sizes the tab gives it: no two texts cover each other, the
// diameters beyond the axes' top have no label over the caption, the labels at the first and
// last distance stand inside the axes, and a beam without a field angle reads "Field Angle: n/a".
TEST(ChartContents, DivergenceLabelsStayInsideTheirAxes) {
    namespace vui = q58::visualiser::ui;
    struct Beam {
        double field_angle;
        bool has_angle;
        const char* text;
    } beams[] = {{160.2, true, "Field Angle: 160.2 \u00B0"}, {40.5, true, "Field Angle: 40.5 \u00B0"},
                 {160.2, false, "Field Angle: n/a"}};
    for (const Beam& beam : beams) {
        const q58::visualiser::ConeData cone = q58::visualiser::cone_data(beam.field_angle, 10, 10000);
        ASSERT_EQ(cone.labels.at(9), "123.5lx");
        ASSERT_EQ(cone.labels.at(10), "100.0lx");
        for (const QSize size : {QSize(760, 330), QSize(1300, 620)}) {
            auto fig = vui::plot_cone_image_gui(cone.distances, cone.diameters, cone.labels, 10,
                                                beam.has_angle ? std::optional<double>(cone.caption_angle)
                                                               : std::nullopt);
            dt::show_and_settle(*fig, size);
            fig->replot();
            dt::settle();
            const auto where = [&] {
                return std::string(beam.text) + " at " + std::to_string(size.width()) + " px: " +
                       dt::keep_image(dt::screen_pixels(*fig), "divergence").toStdString();
            };
            EXPECT_EQ(overlapping_texts(*fig), "") << where();
            // Every text whole on the figure, the diameters' inside the axes (not over the caption
            // above them, nor half over the tick labels at the first distance).
            EXPECT_EQ(texts_outside(*fig, QRectF(0, 0, fig->width(), fig->height())), "") << where();
            const auto diameter = [](const QCPItemText* t) { return t->text().endsWith(QStringLiteral(" m")); };
            EXPECT_EQ(texts_outside(*fig, QRectF(fig->axes()->rect()), diameter), "") << where();
            bool caption = false;
            for (const auto& t : placed_texts(*fig))
                if (t.item->text().startsWith("Field Angle:")) {
                    caption = true;
                    EXPECT_EQ(t.item->text(), QString::fromUtf8(beam.text));
                }
            EXPECT_TRUE(caption);
        }
    }
}

// The visualiser before any file: the 360 LID tab's charts are empty (no sample curve) with
// their texts apart (drawn small, "Gamma Angle" ran into "180°"), and the spectrum tab's table
// headings are whole beside a chromaticity chart of its own shape and TM-30 charts apart.
TEST(ChartContents, VisualiserEmptyChartsAndWholeHeadings) {
    namespace vui = q58::visualiser::ui;
    fui::apply_dark_appearance(*qApp);
    q58::test::TempDir dir;
    const fs::path files = dir / "files";
    fs::copy(source_files(), files, fs::copy_options::recursive);
    vui::app_raprot window(dir.path().string(), nullptr, files);
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        dt::show_and_settle(window, size);
        window.select_tab(vui::tab::lid_360);
        dt::settle(800);
        for (fui::Figure* fig :
             {window.lid360_tab->fig_polar_180, window.lid360_tab->fig_polar_360, window.lid360_tab->fig_polar_all}) {
            const QImage shown = dt::screen_pixels(*fig);
            EXPECT_EQ(red_pixels(shown), 0)
                << dt::keep_image(shown, QStringLiteral("lid360_empty_%1").arg(size.width())).toStdString();
            EXPECT_EQ(overlapping_texts(*fig), "")
                << size.width() << " "
                << dt::keep_image(shown, QStringLiteral("lid360_%1").arg(size.width())).toStdString();
            EXPECT_EQ(texts_near(*fig, QStringLiteral("Gamma Angle"), 2), "")
                << size.width() << " "
                << dt::keep_image(shown, QStringLiteral("lid360_gamma_%1").arg(size.width())).toStdString();
        }
        window.select_tab(vui::tab::spectrum);
        dt::settle(500);
        // The chromaticity chart keeps its figure's shape: the horseshoe is not stretched.
        const fui::Figure* chromaticity = window.spectrum_tab->fig_gammut;
        EXPECT_NEAR(double(chromaticity->width()) / chromaticity->height(),
                    chromaticity->width_in() / chromaticity->height_in(), 0.03)
            << size.width() << ": " << chromaticity->width() << " x " << chromaticity->height();
        // The TM-30 panel's charts each keep their own place: where the window is too short
        // for all of them they do not lie over each other (the spectrum chart's axis title
        // hidden under the hue wheel).
        const auto& tm30 = window.spectrum_tab->tm30;
        const std::vector<QWidget*> panel{tm30.spd_plot,       tm30.chroma_shift_plot,    tm30.hue_shift_plot,
                                          tm30.local_fidelity_plot, tm30.sample_fidelity_plot, tm30.hue_plot};
        for (std::size_t i = 0; i < panel.size(); ++i)
            for (std::size_t j = i + 1; j < panel.size(); ++j)
                EXPECT_FALSE(panel[i]->geometry().intersects(panel[j]->geometry()))
                    << size.width() << ": charts " << i << " and " << j << " overlap";
        QTreeWidget* table = window.spectrum_tab->tree_parameter_kol;
        QStringList headings;
        for (int c = 0; c < table->columnCount(); ++c) headings << table->headerItem()->text(c);
        EXPECT_EQ(cut_headings(table->header(), headings), "") << size.width();
    }
}

// The Wi-Fi window's network table shows its headings whole.
TEST(ChartContents, WifiTableHeadingsAreWhole) {
    fui::apply_dark_appearance(*qApp);
    q58::app::ui::WifiConfigurator window({}, nullptr);
    dt::show_and_settle(window, window.size());
    auto* table = window.findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    QStringList headings;
    for (int c = 0; c < table->columnCount(); ++c) headings << table->horizontalHeaderItem(c)->text();
    EXPECT_EQ(cut_headings(table->horizontalHeader(), headings), "")
        << dt::keep_image(dt::screen_pixels(window), "wifi").toStdString();
}

// The polar view of a batwing, of a distribution with 1500 cd at C0 γ0 and a wide lobe of
// 1400 cd at γ60 in C180 (the peak's own radial range leaves the lobe cut at the side), and of a
// narrow beam: no curve pixel reaches the frame that cuts the polar picture.
TEST(ChartContents, PolarCurvesStayInsideTheirFrame) {
    namespace vui = q58::visualiser::ui;
    std::vector<double> gamma;
    for (int g = 0; g <= 90; g += 5) gamma.push_back(g);
    const double deg = 3.14159265358979 / 180;
    const auto row = [&](auto f) {
        std::vector<double> r;
        for (double g : gamma) r.push_back(f(g));
        return r;
    };
    const auto batwing = row(
        [&](double g) { return g <= 45 ? 500 + 500 * std::sin(2 * g * deg) : 1000 * std::cos(2 * (g - 45) * deg); });
    const auto bright = row([&](double g) { return 1500 * std::exp(-g * g / 400); });
    const auto lobe = row([&](double g) { return 200 + 1200 * std::exp(-(g - 60) * (g - 60) / 200); });
    const auto narrow = row([&](double g) { return 2000 * std::exp(-g * g / 64); });
    struct Case {
        const char* what;
        std::vector<double> c0, c180;
    } cases[] = {
        {"batwing", batwing, batwing}, {"bright C0, lobe in C180", bright, lobe}, {"narrow beam", narrow, narrow}};
    for (const auto& c : cases) {
        auto u = q58::visualiser::prepare_distribution_update({0, 90, 180, 270, 360}, gamma,
                                                              {c.c0, c.c0, c.c180, c.c180, c.c0});
        auto fig = vui::make_polar_frame();
        fig->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        ASSERT_TRUE(vui::draw_polar_intensity(*fig, u.distribution, 0, 1000, {})) << c.what;
        dt::show_and_settle(*fig, QSize(600, 600));
        fig->replot();
        dt::settle();
        fui::ImageItem* cut = nullptr;
        for (int i = 0; i < fig->itemCount(); ++i)
            if (auto* image = dynamic_cast<fui::ImageItem*>(fig->item(i))) cut = image;
        ASSERT_NE(cut, nullptr) << c.what;
        const QRect box =
            QRectF(cut->topLeft->pixelPosition(), cut->bottomRight->pixelPosition()).normalized().toRect();
        const QImage shown = dt::screen_pixels(*fig);
        // A ring three pixels wide just inside the frame; the legend's short line at the lower
        // left corner is left out.
        int touching = 0;
        const int legend = box.width() / 20;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const bool ring =
                    x < box.left() + 4 || x > box.right() - 4 || y < box.top() + 4 || y > box.bottom() - 4;
                const bool at_legend = x < box.left() + legend && y > box.bottom() - legend;
                if (ring && !at_legend && shown.rect().contains(x, y) && is_curve_red(shown.pixel(x, y))) ++touching;
            }
        EXPECT_EQ(touching, 0) << c.what << ": " << dt::keep_image(shown, "polar").toStdString();
    }
}

// The Cartesian view where C0 holds 1500 cd and C180 500 cd at γ0: the drawn curve stays
// within the file's values near the join (no swing to 1600 cd or dip to 400 cd).
TEST(ChartContents, CartesianCurveStaysWithinTheValuesAtTheJoin) {
    namespace vui = q58::visualiser::ui;
    const std::vector<double> gamma{0, 5, 10, 15, 20, 30, 45, 60, 90};
    const std::vector<double> c0{1500, 1450, 1300, 1100, 900, 600, 300, 100, 0};
    const std::vector<double> c180{500, 520, 560, 600, 640, 600, 400, 150, 0};
    auto u = q58::visualiser::prepare_distribution_update({0, 90, 180, 270, 360}, gamma, {c0, c0, c180, c180, c0});
    auto fig = vui::make_dark_chart(5.0, 6.2);
    ASSERT_TRUE(vui::draw_cartesian_intensity(*fig, u.distribution, 0));
    dt::show_and_settle(*fig, QSize(500, 620));
    const QCPCurve* curve = nullptr;
    for (int i = 0; i < fig->plottableCount(); ++i)
        if (auto* c = qobject_cast<QCPCurve*>(fig->plottable(i)); c && c->pen().color() == QColor(Qt::red)) curve = c;
    ASSERT_NE(curve, nullptr);
    double lo = 1e9, hi = -1e9;
    for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it)
        if (std::fabs(it->key) <= 20) {
            lo = std::min(lo, it->value);
            hi = std::max(hi, it->value);
        }
    // Within each half the spline passes through the file's points and may round a peak by a
    // fraction of a percent; across the join it swung by a hundred candelas.
    EXPECT_GE(lo, 0.99 * 500);
    EXPECT_LE(hi, 1.01 * 1500);
}
