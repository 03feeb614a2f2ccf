#pragma once
// The LID panel's services taken from the main window: its state fields, status line,
// one-sequence-at-a-time rule, spectrometer driver and LID visualiser.
#include "sequencer/ui/lid_panel.hpp"

namespace q58::app::ui {
class App;
}

namespace q58::sequencer::ui {

LidServices lid_services(app::ui::App& app);

}  // namespace q58::sequencer::ui
