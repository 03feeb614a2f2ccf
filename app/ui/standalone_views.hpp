#pragma once
// The spectrum chart and the result views without the main window around them, with their own
// state and drawing: for renderings of the charts and for measuring the drawing's speed.
#include <QWidget>
#include <filesystem>
#include <memory>

#include "app/app_state.hpp"
#include "app/ui/chart_area.hpp"
#include "app/ui/colour_views.hpp"
#include "app/ui/installation_images.hpp"
#include "app/ui/results_panel.hpp"
#include "app/ui/spectrum_drawing.hpp"
#include "app/ui/wavelength_table.hpp"

namespace q58::app::ui {

struct StandaloneViews {
    // `files_dir`: an installation tree ("files") with the chart pictures.
    explicit StandaloneViews(const std::filesystem::path& files_dir);

    AppState state;
    InstallationImages images;
    std::unique_ptr<QWidget> host;
    ChartArea* chart = nullptr;
    WavelengthTable* table = nullptr;
    ResultsPanel* results = nullptr;
    ColourViews* colours = nullptr;
    std::unique_ptr<SpectrumDrawing> drawing;
    // The 1 nm grid 350..849 nm.
    std::vector<double> grid;
};

}  // namespace q58::app::ui
