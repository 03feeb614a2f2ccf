#pragma once
// The mode rules of the main window's left column, without widgets: what a mode button and
// the two sub-panel combos show, hide and stop, and which combo entries an edition offers.
#include <string>
#include <vector>

namespace q58::app {

enum class ModePanel { None, File, Measure, Custom };

struct ModeButtonPlan {
    bool stop_live = false;             // switch live view off first (that removes every panel)
    bool hide_overlays = false;         // hide the three chart overlays
    ModePanel place = ModePanel::None;  // the panel placed into the emptied column
    std::string new_mode;
};

// The press of the mode button "File", "Measure" or "Custom" in mode `mode` (`live_on`: live
// view runs).
ModeButtonPlan mode_button_plan(const std::string& mode, bool live_on, const std::string& pressed);

// The Measure combo: four entries, "-- Calibration --" in the service edition.
std::vector<std::string> measure_combo_entries(bool service_edition);
// The Custom combo: "-- Select --", "Stability in Time", then each add-on's entry when the
// installation has the add-on and the measurement sequencer is part of the program.
std::vector<std::string> custom_combo_entries(bool lid_addon, bool dmx_addon, bool sequencer_available);

enum class MeasureSubPanel { None, Measurements, Dark, Filter, Calibration };
struct MeasureChoice {
    MeasureSubPanel panel = MeasureSubPanel::None;
    std::string wybrany_typ_pomiaru;  // the choice, or empty for anything else
};
MeasureChoice measure_choice(const std::string& text);

enum class CustomSubPanel { None, Stability, Lid, MovingHead };
struct CustomChoice {
    CustomSubPanel panel = CustomSubPanel::None;
    std::string wybrany_typ_pomiaru_custom;
    bool hide_stability_overlay = false;
    bool hide_head_overlays = false;  // the moving-head plots and the DMX channel editor
};
CustomChoice custom_choice(const std::string& text);

}  // namespace q58::app
