#pragma once
// The root window: a grid of 6 columns and 13 rows holding the seven regions and the status
// line. Column 0 (the mode column) is at least 350 px × the display's scaling wide, column 5
// (results and colour views) at least 300 px; columns 1 to 4 share the free width. Rows 2 and 3
// share the free height; rows 7 to 10 are at least 40 px, row 11 at least 80 px.
#include <QGridLayout>
#include <QWidget>
#include <functional>

namespace q58::app::ui {

class TopBar;
class OptionsBar;
class ChartArea;
class WavelengthTable;
class ResultsPanel;
class ColourViews;
class ModeColumn;
class StatusLine;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow();

    QGridLayout* grid = nullptr;
    // The window manager's close request; the window stays until the handler decides.
    std::function<void()> on_close_request;

    void set_grid(double scaling);
    void place_regions(TopBar* top_bar, OptionsBar* options_bar, ChartArea* chart, WavelengthTable* wavelengths,
                       ResultsPanel* results, ColourViews* colour_views, ModeColumn* mode_column,
                       StatusLine* status_line);

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The display's scaling factor: the window's device pixel ratio, or its logical dots per inch
// over 96 where that says more.
double display_scaling(const QWidget* window);

}  // namespace q58::app::ui
