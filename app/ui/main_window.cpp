/*
 * Sets up the root window's grid layout and fills it. The constructor creates the grid. set_grid
 * sets the column and row sizes, and place_regions puts the eight regions into their cells. A
 * close request from the window manager is only handed on to on_close_request. display_scaling
 * gives the factor set_grid's first column width is multiplied by.
 */
#include "app/ui/main_window.hpp"

#include <QCloseEvent>
#include <QScreen>
#include <algorithm>

#include "app/ui/chart_area.hpp"
#include "app/ui/colour_views.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/options_bar.hpp"
#include "app/ui/results_panel.hpp"
#include "app/ui/status_line.hpp"
#include "app/ui/top_bar.hpp"
#include "app/ui/wavelength_table.hpp"

namespace q58::app::ui {

MainWindow::MainWindow() {
    setObjectName(QStringLiteral("root"));
    grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 4);
    grid->setSpacing(6);
}

void MainWindow::set_grid(double scaling) {
    grid->setColumnMinimumWidth(0, static_cast<int>(350 * scaling));
    grid->setColumnMinimumWidth(5, 300);
    for (int c = 1; c <= 4; ++c) grid->setColumnStretch(c, 1);
    grid->setRowStretch(2, 1);
    grid->setRowStretch(3, 1);
    for (int r = 7; r <= 10; ++r) grid->setRowMinimumHeight(r, 40);
    grid->setRowMinimumHeight(11, 80);
}

void MainWindow::place_regions(TopBar* top_bar, OptionsBar* options_bar, ChartArea* chart, WavelengthTable* wavelengths,
                               ResultsPanel* results, ColourViews* colour_views, ModeColumn* mode_column,
                               StatusLine* status_line) {
    // Arguments are row, column, row span and column span. For example, the chart takes rows 2 to
    // 10 in columns 1 to 4, beside the mode column in column 0.
    grid->addWidget(top_bar, 0, 0, 1, 6);
    grid->addWidget(options_bar, 1, 0, 1, 5);
    grid->addWidget(chart, 2, 1, 9, 4);
    grid->addWidget(wavelengths, 11, 0, 1, 6);
    // Column 5 is split between results (rows 1 to 6) and colour views (rows 7 to 10).
    grid->addWidget(results, 1, 5, 6, 1);
    grid->addWidget(colour_views, 7, 5, 4, 1);
    grid->addWidget(mode_column, 2, 0, 9, 1);
    grid->addWidget(status_line, 12, 0, 1, 6);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The event is ignored first, so the window stays open unless the handler closes it. With no
    // handler set, the close request does nothing.
    event->ignore();
    if (on_close_request) on_close_request();
}

double display_scaling(const QWidget* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) return 1.0;
    // Never below 1.0. Example: a ratio of 1.0 on a 144 dpi screen gives max(1.0, 1.0, 1.5) = 1.5.
    // A window with no screen gives 1.0.
    return std::max({1.0, screen->devicePixelRatio(), screen->logicalDotsPerInch() / 96.0});
}

}  // namespace q58::app::ui
