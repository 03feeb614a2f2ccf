/*
 * Builds the spectrum chart, the wavelength table, the results panel and the colour views in a 2×2
 * grid of a host widget outside any window. It then hands them, with this object's own state, to a
 * SpectrumDrawing.
 */
#include "app/ui/standalone_views.hpp"

#include <QGridLayout>

namespace q58::app::ui {

StandaloneViews::StandaloneViews(const std::filesystem::path& files_dir)
    : images(files_dir), host(std::make_unique<QWidget>()) {
    // 500 points, 350 through 849 inclusive. The grid is filled before the chart is built, because
    // the chart receives it.
    for (int nm = 350; nm <= 849; ++nm) grid.push_back(nm);
    auto* layout = new QGridLayout(host.get());
    chart = new ChartArea(host.get(), images, grid, grid);
    table = new WavelengthTable(host.get());
    results = new ResultsPanel(host.get());
    colours = new ColourViews(host.get(), images);
    layout->addWidget(chart, 0, 0);
    layout->addWidget(table, 1, 0);
    layout->addWidget(results, 0, 1);
    layout->addWidget(colours, 1, 1);
    chart->fig_spec->resize(500, 389);
    host->resize(1100, 700);
    drawing = std::make_unique<SpectrumDrawing>(state, SpectrumDrawing::Views{*chart, *table, *results, *colours},
                                                std::function<void()>{});
}

}  // namespace q58::app::ui
