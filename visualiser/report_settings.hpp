#pragma once
// The LID report settings kept in settings.json: the laboratory's logo and texts, the order
// tables of the report's first page and the switches of the report's blocks. The settings
// editor writes the file after every edit; the report reads it afresh for every report.
//
// The file is one JSON object whose members always stand in the order of this struct (readers
// take the order-table texts by position), indented by 4 blanks, written as UTF-8 with every
// character as itself, without a newline after the closing brace.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace q58::visualiser {

// Keys of the nine laboratory and project texts, in file order.
inline constexpr std::array<const char*, 9> kReportTextKeys = {
    "lab_name", "address", "phone", "email", "report_number", "project_name", "fixture_name", "epic", "executor"};

// Keys of the six order-table texts, in file order.
inline constexpr std::array<const char*, 6> kOrderTableKeys = {"lab_id",   "date_received", "date_start",
                                                               "date_end", "method",        "env_conditions"};

// Keys of the 19 block switches, in file and screen order.
inline constexpr std::array<const char*, 19> kReportSwitchKeys = {
    "info_fixture",        "photo_fixture",    "info_measurement", "summary_table",
    "photometric_table",   "polar_chart",      "cartesian_chart",  "solid_3d",
    "vis_e_plane",         "vis_grey_plane",   "vis_false_plane",  "vis_cct_3d",
    "vis_beam_divergence", "table_e_distance", "spectrum_tm30",    "colorimetry_table",
    "gamut_chart",         "flux_table",       "luminance_table"};

// Number of members of the file's object: logo, nine texts, show_table, table_fields, 19 switches.
inline constexpr std::size_t kReportSettingsMembers = 31;

struct ReportSettings {
    // Path of the logo picture; absent is written as null.
    std::optional<std::string> logo_path;
    // The nine texts in the order of kReportTextKeys; absent when the file lacks the key (the
    // editor shows an empty entry, the report template its own placeholder).
    std::array<std::optional<std::string>, 9> texts;
    bool show_table = false;
    // The order-table texts as the file holds them: key and text in stored order (the template
    // takes them by position, the editor by key); absent when the file has no table_fields.
    std::optional<std::vector<std::pair<std::string, std::string>>> table_fields;
    // The 19 switches in the order of kReportSwitchKeys; an absent key or a value other than
    // true is off.
    std::array<bool, 19> switches{};

    // A text by key ("lab_name", ...); absent for an unknown key or an absent text.
    std::optional<std::string> text(std::string_view key) const;
    void set_text(std::string_view key, std::string value);
    // An order-table text by key; absent when the file has none under that key.
    std::optional<std::string> table_field(std::string_view key) const;
    void set_table_field(std::string_view key, std::string value);
    // A switch by key; false for an unknown key.
    bool switch_on(std::string_view key) const;
    void set_switch(std::string_view key, bool on);

    bool operator==(const ReportSettings&) const = default;
};

// The settings with which an editor starts without a file: no logo, nine empty texts, no order
// table, six empty order-table texts, every switch off.
ReportSettings default_report_settings();

// The file text of `settings`: all 31 members in their fixed order (absent texts as empty
// texts, absent order-table texts as empty texts in key order).
std::string report_settings_text(const ReportSettings& settings);

// Reads the settings from a file's text. Throws std::runtime_error (the JSON reader's message)
// when the text is not JSON or not a JSON object. Members of an unexpected kind count as absent.
ReportSettings parse_report_settings(std::string_view text);

enum class SettingsFileState { read, missing, damaged };

struct LoadedReportSettings {
    ReportSettings settings;
    SettingsFileState state = SettingsFileState::read;
    std::string problem;  // for a damaged file: what is wrong with it
};

// Reads `path`; a missing file or one that cannot be read as settings gives the defaults, with
// the state saying which.
LoadedReportSettings load_report_settings(const std::filesystem::path& path);

// Writes the file text of `settings` to `path`, replacing any file there whole or not at all.
// std::filesystem::filesystem_error when it cannot be written.
void save_report_settings(const std::filesystem::path& path, const ReportSettings& settings);

}  // namespace q58::visualiser
