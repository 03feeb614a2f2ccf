/*
 * Reads and writes the report settings as one JSON object and gives access to them by key. Texts
 * and switches sit in arrays parallel to kReportTextKeys and kReportSwitchKeys, so index_of turns
 * a key into a slot. The order-table texts are an ordered list of key and text pairs.
 * report_settings_text always writes every member in a fixed order, while parse_report_settings
 * keeps only members of the expected kind and leaves the struct's defaults for the rest.
 * load_report_settings falls back to the defaults for a missing or unreadable file and records
 * which case occurred.
 */
#include "visualiser/report_settings.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "foundations/formats/json_text.hpp"
#include "foundations/storage/file_replace.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;
using Json = nlohmann::ordered_json;

namespace {

template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<const char*, N>& keys, std::string_view key) {
    for (std::size_t i = 0; i < N; ++i)
        if (key == keys[i]) return i;
    return std::nullopt;
}

// The text a hand-edited member stands for: a text as itself, a number or boolean as written.
std::optional<std::string> member_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    // A number or a boolean keeps its written JSON form, so 12 gives "12" and true gives "true".
    if (value.is_number() || value.is_boolean()) return fnd::json_text(value, -1, fnd::NonAscii::raw);
    // Null, arrays and objects give none, so such a member counts as absent.
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ReportSettings::text(std::string_view key) const {
    const auto i = index_of(kReportTextKeys, key);
    return i ? texts[*i] : std::nullopt;
}

void ReportSettings::set_text(std::string_view key, std::string value) {
    // An unknown key is ignored and never added.
    if (const auto i = index_of(kReportTextKeys, key)) texts[*i] = std::move(value);
}

std::optional<std::string> ReportSettings::table_field(std::string_view key) const {
    if (!table_fields) return std::nullopt;
    // The search runs in stored order, so with duplicate keys read from a file the first one wins,
    // both here and in set_table_field.
    for (const auto& [k, v] : *table_fields)
        if (k == key) return v;
    return std::nullopt;
}

void ReportSettings::set_table_field(std::string_view key, std::string value) {
    // The list is created on first use, so setting a field turns an absent table into one holding
    // just that field.
    if (!table_fields) table_fields.emplace();
    for (auto& [k, v] : *table_fields)
        if (k == key) {
            v = std::move(value);
            return;
        }
    // A new key is appended after the fields already held.
    table_fields->emplace_back(std::string(key), std::move(value));
}

bool ReportSettings::switch_on(std::string_view key) const {
    const auto i = index_of(kReportSwitchKeys, key);
    return i && switches[*i];
}

void ReportSettings::set_switch(std::string_view key, bool on) {
    if (const auto i = index_of(kReportSwitchKeys, key)) switches[*i] = on;
}

ReportSettings default_report_settings() {
    ReportSettings s;
    // The texts become present but empty, unlike a plain ReportSettings, whose texts are absent.
    for (auto& t : s.texts) t = std::string();
    s.table_fields.emplace();
    for (const char* key : kOrderTableKeys) s.table_fields->emplace_back(key, std::string());
    return s;
}

std::string report_settings_text(const ReportSettings& settings) {
    // ordered_json keeps insertion order, so the members appear in the order in which they are
    // assigned below.
    Json root = Json::object();
    root["logo_path"] = settings.logo_path ? Json(*settings.logo_path) : Json(nullptr);
    for (std::size_t i = 0; i < kReportTextKeys.size(); ++i)
        root[kReportTextKeys[i]] = settings.texts[i].value_or(std::string());
    root["show_table"] = settings.show_table;
    Json table = Json::object();
    // Written by key in kOrderTableKeys order, so extra keys read from a file are dropped and a
    // missing key is written as an empty text.
    for (const char* key : kOrderTableKeys) table[key] = settings.table_field(key).value_or(std::string());
    root["table_fields"] = std::move(table);
    for (std::size_t i = 0; i < kReportSwitchKeys.size(); ++i) root[kReportSwitchKeys[i]] = settings.switches[i];
    return fnd::json_text(root, 4, fnd::NonAscii::raw);
}

ReportSettings parse_report_settings(std::string_view text) {
    const Json root = fnd::parse_json_text(text);
    if (!root.is_object()) throw std::runtime_error("the settings are not a JSON object");
    ReportSettings s;
    if (auto it = root.find("logo_path"); it != root.end() && it->is_string()) s.logo_path = it->get<std::string>();
    for (std::size_t i = 0; i < kReportTextKeys.size(); ++i)
        if (auto it = root.find(kReportTextKeys[i]); it != root.end()) s.texts[i] = member_text(*it);
    // Anything but a JSON true is off, for example the text "true" or the number 1.
    if (auto it = root.find("show_table"); it != root.end()) s.show_table = it->is_boolean() && it->get<bool>();
    if (auto it = root.find("table_fields"); it != root.end() && it->is_object()) {
        // The table keeps the file's order and every key, including keys outside kOrderTableKeys;
        // a member that is no text, number or boolean is skipped.
        s.table_fields.emplace();
        for (const auto& [key, value] : it->items())
            if (auto t = member_text(value)) s.table_fields->emplace_back(key, std::move(*t));
    }
    for (std::size_t i = 0; i < kReportSwitchKeys.size(); ++i)
        if (auto it = root.find(kReportSwitchKeys[i]); it != root.end())
            s.switches[i] = it->is_boolean() && it->get<bool>();
    return s;
}

LoadedReportSettings load_report_settings(const std::filesystem::path& path) {
    LoadedReportSettings out;
    std::error_code ec;
    // An error from exists() also gives false here, because ec is not examined, so it too is
    // treated as a missing file.
    if (!std::filesystem::exists(path, ec)) {
        out.settings = default_report_settings();
        out.state = SettingsFileState::missing;
        return out;
    }
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("the file cannot be opened");
        // The whole file is read as bytes before parsing, so a partial read is caught by bad()
        // rather than by the JSON reader.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) throw std::runtime_error("the file cannot be read");
        out.settings = parse_report_settings(text);
    } catch (const std::exception& e) {
        out.settings = default_report_settings();
        out.state = SettingsFileState::damaged;
        out.problem = path.string() + ": " + e.what();
    }
    return out;
}

void save_report_settings(const std::filesystem::path& path, const ReportSettings& settings) {
    fnd::replace_file_contents(path, report_settings_text(settings));
}

}  // namespace q58::visualiser
