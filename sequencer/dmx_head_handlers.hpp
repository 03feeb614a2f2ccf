#pragma once
// What the moving-head panel's driver handlers decide, without widgets: the panel calls these
// and shows the returned texts (each a new line of its information box) and states.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sequencer/dmx_head_driver.hpp"

namespace q58::sequencer {

// A whole number as an entry holds it ("12", " +7 "); nullopt for anything else.
std::optional<long long> parse_whole_number(std::string_view text);

// "Connect": connects and starts the sender when disconnected, otherwise stops the sender and
// disconnects. Returns the messages for the information box.
struct ConnectOutcome {
    bool connected = false;
    std::vector<std::string> messages;
};
ConnectOutcome toggle_connection(ruchoma_glowa& glowa);

// The Connect button's status texts, refreshed every second.
struct ConnectionStatus {
    const char* text;
    const char* colour;
};
ConnectionStatus connection_status(const ruchoma_glowa& glowa);

// Reports each new failure to open the adapter (the sender's retries included) once: the
// message when connect_error_count() moved past `seen` (which it then updates), nullopt
// otherwise.
std::optional<std::string> new_connection_error(const ruchoma_glowa& glowa, int& seen);

// "Load GDTF" with a chosen file: the messages of a successful reading, or of a refused file
// (the driver is then unchanged).
struct GdtfLoadOutcome {
    bool ok = false;
    std::vector<std::string> messages;
};
GdtfLoadOutcome load_gdtf(ruchoma_glowa& glowa, const std::filesystem::path& path);

// A choice in the mode box: the start entry's text, if a whole number 1..500, becomes the start
// address; the mode becomes the chosen one and the map is rebuilt. False (nothing changed) for
// a text that is not one of the file's modes.
bool change_mode(ruchoma_glowa& glowa, const std::string& mode_name, std::string_view start_text);

// Return in the "DMX start" entry: a whole number 1..500 becomes the start address and the map
// is rebuilt; otherwise the message for the refused text (the entry then shows dmx_start).
std::optional<std::string> change_dmx_channel(ruchoma_glowa& glowa, std::string_view text);
inline constexpr const char* kIncorrectDmxStart = "Incorrect DMX Channel! Set 1-500.";

// A choice in the baud-rate box: taken only while disconnected; "--choose--" is ignored.
bool change_speed_dmx(ruchoma_glowa& glowa, std::string_view text);

// The head information box: ("Number of channels:", n), ("Pan range:", ...), ("Tilt range:",
// ...), ("Preffered Pan:", "min - max").
std::vector<std::pair<std::string, std::string>> head_info_rows(const ruchoma_glowa& glowa);

// A channel entry's text as a slot value 0..255; nullopt for anything else.
std::optional<int> parse_slot_value(std::string_view text);

// Placement of byte i of n in the channel editor: grid row (from 1) and label/entry column pair.
struct EditorCell {
    int row;
    int pair;
};
int editor_rows(int n);
EditorCell editor_cell(int i, int n);

}  // namespace q58::sequencer
