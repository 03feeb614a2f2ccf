#pragma once
// The moving-head panel's help window: what a head calibration and a head measurement do.
#include <QString>

class QDialog;
class QWidget;

namespace q58::sequencer::ui {

// The help text, one line per line of the window, ending with a line end.
QString head_help_text();

// Opens a new help window, modal and transient to `main_window`, centred over it.
QDialog* show_info_lid_dmx(QWidget* main_window);

}  // namespace q58::sequencer::ui
