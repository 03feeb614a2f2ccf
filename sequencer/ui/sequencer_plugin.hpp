#pragma once
// The sequencer as the main window plugs it in: its panels in the Custom mode, its blocks in
// the tick. Today it carries the moving head; the goniometer LID run joins it later.
#include "app/ui/plugins.hpp"

namespace q58::sequencer::ui {

app::ui::SequencerFactory sequencer_factory();

}  // namespace q58::sequencer::ui
