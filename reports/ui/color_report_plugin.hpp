#pragma once
// The colorimetric report window as the main window opens it: built once with the main window's
// files folder as base folder, then fed the saved measurement before each report request.
#include "app/ui/plugins.hpp"

namespace q58::reports::ui {

// The factory the program registers with the main window.
app::ui::ColorReportFactory color_report_factory();

}  // namespace q58::reports::ui
