/*
 * Turns the panel's button presses and entry texts into driver calls and returns the texts and
 * states to show, so the panel itself holds no decisions. Number entries go through
 * parse_whole_number, and each handler range-checks the result before touching the driver. Changes
 * to the mode or start address rebuild the channel map only when a GDTF file is loaded. Connection
 * errors from the sender's background retries come through new_connection_error, which the caller
 * polls with a counter it keeps.
 */
#include "sequencer/dmx_head_handlers.hpp"

#include <algorithm>
#include <charconv>

namespace q58::sequencer {

std::optional<long long> parse_whole_number(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // A single plus is allowed, so "++5" is refused; "-3" parses and is left to the callers' range
    // checks.
    if (text.empty() || text.front() == '+') return std::nullopt;
    long long v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be consumed, so "12a" and "1.5" give nullopt, and so does a value beyond
    // long long's range.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

ConnectOutcome toggle_connection(ruchoma_glowa& glowa) {
    ConnectOutcome out;
    if (!glowa.czy_connected) {
        // The reason of this press's own attempt: the sender started below tries again by itself.
        std::string why;
        const bool opened = glowa.connect_glowa(&why);
        // Started even when this attempt failed, so the sender goes on retrying every second; the
        // outcome reports only this press's attempt.
        glowa.start_contionus_send_frame();
        out.connected = opened;
        if (opened) {
            out.messages.push_back("Properly connected with moving head!");
        } else {
            if (!why.empty()) out.messages.push_back(why);
            out.messages.push_back("Not connected!!");
        }
        return out;
    }
    glowa.stop_and_disconnect();
    out.messages.push_back("Properly disconnected with moving head!");
    return out;
}

ConnectionStatus connection_status(const ruchoma_glowa& glowa) {
    if (glowa.czy_connected) return {"Connected", "darkgreen"};
    return {"Disconnected", "darkred"};
}

std::optional<std::string> new_connection_error(const ruchoma_glowa& glowa, int& seen) {
    const int count = glowa.connect_error_count();
    // For example, with seen 0 and count 2, the latest message is returned and seen becomes 2.
    // Failures in between collapse into that one message.
    if (count == seen) return std::nullopt;
    seen = count;
    return glowa.last_connect_error();
}

GdtfLoadOutcome load_gdtf(ruchoma_glowa& glowa, const std::filesystem::path& path) {
    GdtfLoadOutcome out;
    try {
        glowa.read_gdtf_mode(path);
    } catch (const GdtfError& e) {
        out.messages.push_back(std::string("The GDTF file cannot be read: ") + e.what());
        return out;
    }
    out.ok = true;
    out.messages = {"Properly read GDTF file!", "Moving Head: " + glowa.map.head_name,
                    "Choose MODE and set DMX Channel! "};
    return out;
}

bool change_mode(ruchoma_glowa& glowa, const std::string& mode_name, std::string_view start_text) {
    const auto& modes = glowa.map.csv_modes;
    const auto it = std::find(modes.begin(), modes.end(), mode_name);
    if (!glowa.has_file() || it == modes.end()) return false;
    // A start text that fails to parse or is out of range is ignored without a message, and the
    // mode change still goes ahead with the old dmx_start.
    if (const auto start = parse_whole_number(start_text); start && *start >= 1 && *start <= kDmxStartMax) {
        glowa.map.dmx_start = static_cast<int>(*start);
    }
    // One-based: the third listed mode gives nr_mode 3.
    glowa.map.nr_mode = static_cast<int>(it - modes.begin()) + 1;
    glowa.read_gdtf_channel();
    return true;
}

std::optional<std::string> change_dmx_channel(ruchoma_glowa& glowa, std::string_view text) {
    const auto start = parse_whole_number(text);
    if (!start || *start < 1 || *start > kDmxStartMax) return std::string(kIncorrectDmxStart);
    glowa.map.dmx_start = static_cast<int>(*start);
    // Without a loaded file the address is only stored; it takes effect at the next mode choice.
    if (glowa.has_file()) glowa.read_gdtf_channel();
    return std::nullopt;
}

bool change_speed_dmx(ruchoma_glowa& glowa, std::string_view text) {
    if (glowa.czy_connected) return false;
    const auto baud = parse_whole_number(text);
    // Non-numeric texts such as "--choose--" fail the parse; a number outside kDmxSpeeds is
    // refused. set_speed checks the connection again.
    if (!baud || std::find(std::begin(kDmxSpeeds), std::end(kDmxSpeeds), *baud) == std::end(kDmxSpeeds)) return false;
    return glowa.set_speed(static_cast<int>(*baud));
}

std::vector<std::pair<std::string, std::string>> head_info_rows(const ruchoma_glowa& glowa) {
    const DmxChannelMap& m = glowa.map;
    return {
        {"Number of channels:", std::to_string(m.csv_kanaly.size())},
        {"Pan range:", travel_text(m.zakres_Pan)},
        {"Tilt range:", travel_text(m.zakres_Tilt)},
        {"Preffered Pan:", std::to_string(m.pan_kalmin) + " - " + std::to_string(m.pan_kalmax)},
    };
}

std::optional<int> parse_slot_value(std::string_view text) {
    const auto v = parse_whole_number(text);
    if (!v || *v < 0 || *v > 255) return std::nullopt;
    return static_cast<int>(*v);
}

int editor_rows(int n) { return n / 3 + 1; }

EditorCell editor_cell(int i, int n) {
    const int r = editor_rows(n);
    // Fills column pairs top to bottom. With n = 10 there are 4 rows, so byte 5 lands in row 5 % 4
    // + 1 = 2 and pair 5 / 4 = 1.
    return {i % r + 1, i / r};
}

}  // namespace q58::sequencer
