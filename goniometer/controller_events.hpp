#pragma once
// Unsolicited event lines of the motion controller ("[log07]" ...) and what they mean.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace q58::goniometer {

struct ControllerEvent {
    std::string_view id;           // "log07"
    std::string_view description;  // the text written to the goniometer log
};

// The controller's events, log01 to log42.
std::span<const ControllerEvent> controller_events();

// The description of an event id; nullopt for an id the table does not hold.
std::optional<std::string_view> event_description(std::string_view id);

// The description to log: the table's, or "Nieznany log: " and the id.
std::string describe_event(std::string_view id);

// Events after which the controller is no longer latched by a safety stop.
bool is_unlock_event(std::string_view id);

// The axis (0 γ motor M, 1 Z motor N, 2 C motor L) of an event saying that a motor stopped
// at its minimum or maximum (log12 to log17); -1 for every other event.
int limit_event_axis(std::string_view id);

}  // namespace q58::goniometer
