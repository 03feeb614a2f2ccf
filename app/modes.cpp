/*
 * Turns a press of a mode button or a combo choice into plain data that the window then applies:
 * which panel to place, whether to stop live view, which overlays to hide and which entries each
 * combo lists. Pressing the button of the mode in force switches that mode off. Live view counts
 * as no mode, so a button pressed during it first stops live view and then places its own panel.
 */
#include "app/modes.hpp"

#include "app/app_state.hpp"

namespace q58::app {

ModeButtonPlan mode_button_plan(const std::string& mode_now, bool live_on, const std::string& pressed) {
    ModeButtonPlan plan;
    std::string current = mode_now;
    // Live view is left before anything else, so the comparison below runs against no mode.
    if (live_on || current == mode::live) {
        plan.stop_live = true;
        current = mode::none;
    }
    const bool custom = pressed == mode::custom;
    plan.hide_overlays = !custom;
    if (current != pressed) {
        // Any `pressed` other than File or Measure places the Custom panel.
        plan.place = pressed == mode::file      ? ModePanel::File
                     : pressed == mode::measure ? ModePanel::Measure
                                                : ModePanel::Custom;
        plan.new_mode = pressed;
    } else {
        // A second press of the button of the mode in force clears the mode, places no panel and
        // hides every overlay.
        plan.new_mode = mode::none;
        plan.hide_overlays = true;
    }
    return plan;
}

std::vector<std::string> measure_combo_entries(bool service_edition) {
    std::vector<std::string> e{"-- Select --", "-- Measurements --", "-- Dark Measurement --",
                               "-- Filter Measurements --"};
    if (service_edition) e.emplace_back("-- Calibration --");
    return e;
}

std::vector<std::string> custom_combo_entries(bool lid_addon, bool dmx_addon, bool sequencer_available) {
    std::vector<std::string> e{"-- Select --", "Stability in Time"};
    if (lid_addon && sequencer_available) e.emplace_back("LID Measurements");
    if (dmx_addon && sequencer_available) e.emplace_back("Moving Head LID Measurements");
    return e;
}

MeasureChoice measure_choice(const std::string& text) {
    if (text == "-- Measurements --") return {MeasureSubPanel::Measurements, text};
    if (text == "-- Dark Measurement --") return {MeasureSubPanel::Dark, text};
    if (text == "-- Filter Measurements --") return {MeasureSubPanel::Filter, text};
    if (text == "-- Calibration --") return {MeasureSubPanel::Calibration, text};
    return {};
}

CustomChoice custom_choice(const std::string& text) {
    if (text == "LID Measurements") return {CustomSubPanel::Lid, text, true, true};
    if (text == "Moving Head LID Measurements") return {CustomSubPanel::MovingHead, text, true, false};
    if (text == "Stability in Time") return {CustomSubPanel::Stability, text, false, true};
    // For unknown text, no sub-panel is chosen and both overlay groups are hidden.
    return {CustomSubPanel::None, "", true, true};
}

}  // namespace q58::app
