#pragma once
// The procedures that the tick advances share one state number, `zmiana_stanu`, so at most one
// may run at a time. A procedure is running while its run flag is set; a start handler asks
// here before it arms its procedure.
#include <optional>
#include <string>

#include "app/app_state.hpp"

namespace q58::app {

enum class Procedure {
    GoniometerLid,    // czy_pomiar_bryly
    HeadCalibration,  // kalibracja_dmx
    HeadMeasurement,  // pomiar_dmx
    Stability,        // czy_stability_custom
    DarkCurrent,      // czy_measure_dark
    Filter,           // czy_measure_base or czy_measure_filter
};

// Name for messages: "LID measurement", "moving-head calibration", ...
const char* procedure_name(Procedure p);

bool is_running(const AppState& s, Procedure p);
// A run of a panel the Custom mode's combo chooses (LID, moving head, stability), or of one the
// Measure mode's combo chooses (dark current, filter): while it runs, that combo stays as it is.
bool custom_panel_runs(const AppState& s);
bool measure_panel_runs(const AppState& s);

// The procedure, other than `starting`, that owns the state number now; nullopt when
// `starting` may start (a procedure restarting itself is its own handler's business).
std::optional<Procedure> procedure_in_the_way(const AppState& s, Procedure starting);

// Status-line text of a refused start.
std::string refusal_text(Procedure running);

}  // namespace q58::app
