// Gallery section of the colorimetry charts: the six TM-30-18 widgets for sample spectra, their
// blank dressing, and the chromaticity charts with the Planckian locus.
#include <QDir>
#include <cmath>

#include "colorimetry/tables.hpp"
#include "colorimetry/tm30.hpp"
#include "colorimetry/ui/planckian_locus.hpp"
#include "colorimetry/ui/tm30_chart_host.hpp"
#include "tools/chart_gallery/gallery.hpp"

namespace q58::tools {

namespace cm = q58::colorimetry;
namespace cui = q58::colorimetry::ui;

namespace {

// Converts one of the constant illuminant tables into an SPD table.
cm::SPDTable table_spd(const cm::ConstTable& t) { return cm::spd_from_table(t, 1); }

// Three narrow bands and a phosphor-like hump: a source with visible hue shifts.
cm::SPDTable rgb_led_spd() {
    cm::SPDTable spd;
    for (int w = 380; w <= 780; ++w) {
        // A unit-height Gaussian with centre c and width s in nm, evaluated at the current
        // wavelength.
        auto g = [w](double c, double s) { return std::exp(-0.5 * std::pow((w - c) / s, 2)); };
        // Peaks of 1.0 at 455 nm, 0.8 at 530 nm and 0.9 at 625 nm, plus a broad 0.1 hump at 580
        // nm. Samples are taken every nm from 380 to 780.
        spd.push_back({double(w), 1.0 * g(455, 10) + 0.8 * g(530, 14) + 0.9 * g(625, 9) + 0.1 * g(580, 40)});
    }
    return spd;
}

// Owns the six TM-30 plot widgets and a host that points at them. The host's pointers are valid
// only while this object lives.
struct Charts {
    cui::TM_30_18_SPD_Plot spd{nullptr, 3, 1.5};
    cui::TM_30_18_HuePlot hue;
    cui::TM_30_18_LocalChromaShiftPlot chroma{nullptr, 3, 1.5};
    cui::TM_30_18_LocalHueShiftPlot hue_shift{nullptr, 3, 1.5};
    cui::TM_30_18_LocalColorFidelityPlot fidelity{nullptr, 3, 1.5};
    cui::TM_30_18_ColorSampleFidelityPlot samples{nullptr, 6, 1.5};
    cui::Tm30ChartHost host;

    // Only the hue plot receives the wheel background. It is built in the initializer list because
    // it needs the constructor argument.
    explicit Charts(const QString& background) : hue(nullptr, 3, 3, background) {
        host.spd_plot = &spd;
        host.hue_plot = &hue;
        host.chroma_shift_plot = &chroma;
        host.hue_shift_plot = &hue_shift;
        host.local_fidelity_plot = &fidelity;
        host.sample_fidelity_plot = &samples;
    }
};

}  // namespace

// Each source gets a fresh set of charts. calculate_TM fills them through the host, and
// save_tm30_images writes them to a per-source folder.
int render_colorimetry_charts(const QDir& out, const QString& files_dir) {
    int count = 0;
    const QString background = QDir(files_dir).filePath("libs/pliki_ies_raport/img/TM-30.png");
    // Named sources give the folder names tm30_F1, tm30_rgb_led and tm30_A.
    const std::pair<const char*, cm::SPDTable> sources[] = {
        {"F1", table_spd(cm::STANDARD_ILLUMINANT_F1_380_780_1NM)},
        {"rgb_led", rgb_led_spd()},
        {"A", table_spd(cm::STANDARD_ILLUMINANT_A_380_780_1NM)},
    };
    for (const auto& [name, spd] : sources) {
        Charts charts(background);
        cm::calculate_TM(charts.host, spd);
        const QString folder = out.filePath(QString("tm30_%1").arg(name));
        QDir().mkpath(folder);
        cui::save_tm30_images(charts.host, folder);
        // Six files are counted for each source from this list of names. The files are not checked
        // on disk.
        for (const char* file : {"TM_image.png", "Rf_image.png", "HueShift_image.png", "ColorSample_image.png",
                                 "ChromaShift_image.png", "Spectrum_image.png"}) {
            note_written(QDir(folder).filePath(file));
            ++count;
        }
    }
    {
        // Main-window sizes, blank and with default (random) data, one NaN bin.
        Charts charts(background);
        // Clearing the results gives the blank dressing that is saved first.
        charts.host.clear_results();
        charts.hue.save_png(out.filePath("tm30_hue_blank.png"), 100);
        cm::Tm30BinValues x{}, y{}, xr{}, yr{};
        for (std::size_t j = 0; j < 16; ++j) {
            // Bin centre angles: (j + 0.5) × 22.5° in radians.
            const double t = (j + 0.5) * 3.14159265358979323846 / 8;
            xr[j] = std::cos(t), yr[j] = std::sin(t);
            // Reference points sit on the unit circle. Test points are scaled by 1 + 0.1 sin 2t;
            // bin 0 (t = π/16) lands at radius ≈ 1.038.
            x[j] = xr[j] * (1 + 0.1 * std::sin(2 * t)), y[j] = yr[j] * (1 + 0.1 * std::sin(2 * t));
        }
        // Bin 5 is set to NaN in all four arrays, to show how a missing bin is drawn.
        x[5] = y[5] = xr[5] = yr[5] = std::nan("");
        // Several of the scalar arguments are NaN or non-round values.
        charts.hue.update_plot(std::nullopt, std::nan(""), 4000.5, -0.00123, x, y, xr, yr);
        charts.hue.draw_start_vec_points();
        charts.hue.save_png(out.filePath("tm30_hue_nan_bin.png"), 200);
        cm::Tm30BinValues chroma{};
        // Values fall by 2.5 per bin, from 12.9 down to −24.6, so both signs appear. Bin 3 is set
        // to NaN.
        for (std::size_t j = 0; j < 16; ++j) chroma[j] = 12.9 - 2.5 * double(j);
        chroma[3] = std::nan("");
        charts.chroma.update_plot(chroma);
        charts.chroma.save_png(out.filePath("tm30_chroma_nan_bin.png"), 200);
        charts.fidelity.update_plot();
        charts.fidelity.save_png(out.filePath("tm30_fidelity_random.png"), 200);
        charts.spd.update_plot();
        charts.spd.save_png(out.filePath("tm30_spd_default.png"), 200);
        // This count is hard-coded to the five files named in the loop below.
        count += 5;
        for (const char* f : {"tm30_hue_blank.png", "tm30_hue_nan_bin.png", "tm30_chroma_nan_bin.png",
                              "tm30_fidelity_random.png", "tm30_spd_default.png"})
            note_written(out.filePath(f));
    }
    {
        // These backgrounds are the files written by the artwork tool.
        const QString dark_bg = QDir(files_dir).filePath("Calibration_data/Images/gamut.png");
        const QString white_bg = QDir(files_dir).filePath("libs/pliki_ies_raport/img/gamut_white.png");
        // Each chart gets its own host, because the locus is drawn onto the chart attached to that
        // host.
        cui::PlanckianLocusHost main_host, vis_host, white_host;
        auto main_fig = cui::make_gamut_chart(main_host, 1.2, 1.4, dark_bg);
        // The locus is added after the chart is made, since it draws into that chart.
        cui::create_planckian_locus(main_host);
        main_fig->save_png(out.filePath("gamut_main_window.png"), 200);
        auto vis_fig = cui::make_gamut_chart(vis_host, 6.2, 6.4, dark_bg);
        cui::create_planckian_locus(vis_host, 3);
        vis_fig->save_png(out.filePath("gamut_visualiser.png"));
        // The extra true selects the variant for white report pages.
        auto white_fig = cui::make_gamut_chart(white_host, 5.2, 6.4, white_bg, true);
        cui::create_planckian_locus(white_host, 3);
        white_fig->save_png(out.filePath("gamut_report_white.png"));
        for (const char* f : {"gamut_main_window.png", "gamut_visualiser.png", "gamut_report_white.png"})
            note_written(out.filePath(f));
        count += 3;
    }
    return count;
}

}  // namespace q58::tools
