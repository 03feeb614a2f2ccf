/*
 * Names the procedures and maps each one to the AppState run flag that marks it running. Start
 * handlers and the two mode combos use this to ask whether something else holds the shared state
 * number.
 */
#include "app/procedures.hpp"

#include <array>

namespace q58::app {

const char* procedure_name(Procedure p) {
    switch (p) {
        case Procedure::GoniometerLid:
            return "LID measurement";
        case Procedure::HeadCalibration:
            return "moving-head calibration";
        case Procedure::HeadMeasurement:
            return "moving-head measurement";
        case Procedure::Stability:
            return "stability measurement";
        case Procedure::DarkCurrent:
            return "dark current measurement";
        case Procedure::Filter:
            return "filter measurement";
    }
    // Reached only for a value outside the enumerators.
    return "measurement";
}

bool is_running(const AppState& s, Procedure p) {
    switch (p) {
        case Procedure::GoniometerLid:
            return s.czy_pomiar_bryly;
        case Procedure::HeadCalibration:
            return s.kalibracja_dmx;
        case Procedure::HeadMeasurement:
            return s.pomiar_dmx;
        case Procedure::Stability:
            return s.czy_stability_custom;
        case Procedure::DarkCurrent:
            return s.czy_measure_dark;
        case Procedure::Filter:
            // Filter counts as running while either of its two flags is set.
            return s.czy_measure_base || s.czy_measure_filter;
    }
    return false;
}

bool custom_panel_runs(const AppState& s) {
    for (Procedure p :
         {Procedure::GoniometerLid, Procedure::HeadCalibration, Procedure::HeadMeasurement, Procedure::Stability})
        if (is_running(s, p)) return true;
    return false;
}

bool measure_panel_runs(const AppState& s) {
    return is_running(s, Procedure::DarkCurrent) || is_running(s, Procedure::Filter);
}

std::optional<Procedure> procedure_in_the_way(const AppState& s, Procedure starting) {
    static constexpr std::array all{Procedure::GoniometerLid, Procedure::HeadCalibration, Procedure::HeadMeasurement,
                                    Procedure::Stability,     Procedure::DarkCurrent,     Procedure::Filter};
    // The first running procedure in this fixed order is reported. With Stability and Filter both
    // running, starting DarkCurrent reports Stability. Starting a procedure that is the only one
    // running gives nullopt.
    for (Procedure p : all)
        if (p != starting && is_running(s, p)) return p;
    return std::nullopt;
}

std::string refusal_text(Procedure running) {
    return std::string("A ") + procedure_name(running) + " is running. Stop it before starting another one.";
}

}  // namespace q58::app
