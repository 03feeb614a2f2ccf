#pragma once
// The visualiser window as the main window opens it: built once with its results folder and
// the main window as parent, then shown, fed IES files and hidden.
#include "app/ui/plugins.hpp"

namespace q58::visualiser::ui {

// The factory the program registers with the main window.
app::ui::LidVisualiserFactory lid_visualiser_factory();

}  // namespace q58::visualiser::ui
