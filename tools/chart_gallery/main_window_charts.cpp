// The main window's spectrum chart, gamut chart, CRI list and TM-30 pages after drawing a
// measured-like spectrum: illuminant A and a white LED; and the whole window after a first
// measurement against the emulated spectrometer.
#include <cmath>

#include "app/ui/standalone_views.hpp"
#include "measured_window.hpp"
#include "tools/chart_gallery/gallery.hpp"
#include "virtual_instrument.hpp"

namespace q58::tools {

int render_main_window_charts(const QDir& out, const QString& files_dir) {
    app::ui::StandaloneViews v(files_dir.toStdString());
    v.host->show();
    int count = 0;
    auto save = [&](QWidget* w, const QString& name, QSize size) {
        w->resize(size);
        const QString path = out.filePath(name);
        if (!w->grab().save(path)) throw std::runtime_error("cannot write " + path.toStdString());
        note_written(path);
        ++count;
    };
    struct Source {
        const char* name;
        double (*f)(double);
    };
    for (const Source& s : {Source{"a", emulator::illuminant_a}, Source{"led", emulator::white_led}}) {
        std::vector<double> values;
        for (double nm : v.grid) values.push_back(s.f(nm));
        v.drawing->rysuj_channel_2(v.grid, values, true);
        const QString tag = QString::fromLatin1(s.name);
        v.chart->fig_spec->replot();
        save(v.chart->fig_spec, "main_spectrum_" + tag + ".png", {500, 389});
        v.colours->gamut.canvas_gamut->replot();
        save(v.colours->gamut.canvas_gamut, "main_gamut_" + tag + ".png", {120, 140});
        {
            // The same pixels four times larger, to judge the small chart's type.
            const QString path = out.filePath("main_gamut_" + tag + "_x4.png");
            const QImage small = v.colours->gamut.canvas_gamut->grab().toImage();
            if (!small.scaled(small.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(path))
                throw std::runtime_error("cannot write " + path.toStdString());
            note_written(path);
            ++count;
        }
        save(v.colours->CRI_tree, "main_cri_" + tag + ".png", {260, 480});
        int page = 1;
        for (QWidget* w : std::initializer_list<QWidget*>{
                 v.colours->TM_30_18_HuePlot, v.colours->TM_30_18_LocalColorFidelityPlot,
                 v.colours->TM_30_18_LocalHueShiftPlot, v.colours->TM_30_18_LocalChromaShiftPlot})
            save(w, QStringLiteral("main_tm30_%1_%2.png").arg(page++).arg(tag), {300, 300});
    }
    // The whole window after a first measurement against the emulator.
    const QString window = out.filePath("main_window_measured.png");
    if (!render_measured_window(window)) throw std::runtime_error("the measured main window could not be rendered");
    note_written(window);
    return count + 1;
}

}  // namespace q58::tools
