/*
 * Holds the 28 rows of the results table and reads and writes the layout file. Default rows come
 * from a fixed table with fresh random identifiers. The identifiers live only for the run, so a
 * loaded file is applied to rows by position. A load checks the whole JSON document into StoredRow
 * records before touching any row, then copies them over, re-deriving the greys of rows with no
 * 'R' in their name. Moves save through save_if_bound once filepath is set.
 */
#include "colorimetry/ui/results_table_model.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "foundations/formats/json_text.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/storage/file_replace.hpp"

namespace q58::colorimetry::ui {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using q58::foundations::json_string_literal;

namespace {

// Alternating greys given on load to rows whose name has no 'R', counting only those rows.
const char* const kGreyOdd = "grey15";
const char* const kGreyEven = "grey17";

struct DefaultRow {
    const char* name;
    const char* bg;
    const char* text;
};

// The second field is the row colour, which default_rows copies into both fg_color and bg_color;
// the third is the text colour.
constexpr DefaultRow kDefaults[kResultsRowCount] = {
    {"x", "grey15", "#FFFFFF"},         {"y", "grey17", "#FFFFFF"},    {"X", "grey15", "#FFFFFF"},
    {"Y", "grey17", "#FFFFFF"},         {"Z", "grey15", "#FFFFFF"},    {"u", "grey17", "#FFFFFF"},
    {"v", "grey15", "#FFFFFF"},         {"L", "grey17", "#FFFFFF"},    {"a", "grey15", "#FFFFFF"},
    {"b", "grey17", "#FFFFFF"},         {"Duv", "grey15", "#FFFFFF"},  {"CCT", "grey17", "#FFFFFF"},
    {"Peak Wav.", "grey15", "#FFFFFF"}, {"Ra", "grey15", "#FFFFFF"},   {"R1", "#F2B99E", "#000000"},
    {"R2", "#CEB152", "#000000"},       {"R3", "#80BA4C", "#000000"},  {"R4", "#00A8A6", "#000000"},
    {"R5", "#009FDE", "#000000"},       {"R6", "#0086CD", "#000000"},  {"R7", "#A594C6", "#000000"},
    {"R8", "#E99BC1", "#FFFFFF"},       {"R9", "#E60036", "#FFFFFF"},  {"R10", "#FFFF00", "#000000"},
    {"R11", "#00895E", "#FFFFFF"},      {"R12", "#003C95", "#FFFFFF"}, {"R13", "#F4E8DB", "#000000"},
    {"R14", "#006044", "#FFFFFF"},
};

// Keeps the variant's kind in the file: texts become JSON strings, whole numbers integers, reals
// floats.
Json cell_json(const CellValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    return std::get<double>(v);
}

std::string literal_text(const CellValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
    return cell_text(v);
}

// Debug text of a loaded row: booleans are written True/False and each value as "column: value" in
// the row's own order.
std::string row_description(const ParameterRow& r) {
    std::ostringstream out;
    out << "ParameterRow(uid='" << r.uid << "', name='" << r.name << "', visible=" << (r.visible ? "True" : "False")
        << ", fg_color='" << r.fg_color << "', bg_color='" << r.bg_color << "', text_color='" << r.text_color
        << "', values={";
    for (std::size_t k = 0; k < r.values.size(); ++k) {
        if (k) out << ", ";
        out << r.values[k].first << ": " << literal_text(r.values[k].second);
    }
    out << "})";
    return out.str();
}

// A row of the file, checked and converted; fields absent from the file stay empty.
struct StoredRow {
    std::optional<std::string> name, fg_color, bg_color, text_color;
    std::optional<bool> visible;
    std::optional<std::vector<std::pair<int, CellValue>>> values;
};

// The index is 0-based in the code and 1-based in the message, so index 0 is reported as row 1.
[[noreturn]] void bad_row(std::size_t index, const std::string& why) {
    throw ResultsConfigError("Nieprawidłowy wiersz " + std::to_string(index + 1) + " w pliku configu: " + why);
}

// An absent key is not a fault and gives an empty optional. A present key of any other JSON type
// rejects the row.
std::optional<std::string> text_member(const Json& row, const char* key, std::size_t index) {
    auto it = row.find(key);
    if (it == row.end()) return std::nullopt;
    if (!it->is_string()) bad_row(index, std::string("\"") + key + "\" nie jest tekstem");
    return it->get<std::string>();
}

// Spaces or tabs around the key and one leading '+' are allowed, so " +2 " gives 2. from_chars
// also reads a leading '-', so "-1" gives -1. An empty key, trailing characters or a number beyond
// int give no value, and the row is rejected.
std::optional<int> column_number(const std::string& key) {
    std::string_view s = key;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int n = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return n;
}

StoredRow check_row(const Json& row, std::size_t index) {
    if (!row.is_object()) bad_row(index, "nie jest obiektem");
    StoredRow out;
    out.name = text_member(row, "name", index);
    out.fg_color = text_member(row, "fg_color", index);
    out.bg_color = text_member(row, "bg_color", index);
    out.text_color = text_member(row, "text_color", index);
    if (auto it = row.find("visible"); it != row.end()) {
        if (!it->is_boolean()) bad_row(index, "\"visible\" nie jest wartością logiczną");
        out.visible = it->get<bool>();
    }
    if (auto it = row.find("values"); it != row.end()) {
        if (!it->is_object()) bad_row(index, "\"values\" nie jest obiektem");
        std::vector<std::pair<int, CellValue>> values;
        for (const auto& [key, v] : it->items()) {
            auto col = column_number(key);
            if (!col) bad_row(index, "kolumna \"" + key + "\" nie jest liczbą całkowitą");
            CellValue cell;
            // Unsigned numbers up to INT64_MAX become whole numbers and larger ones reals.
            // Booleans, null, arrays and objects reject the row.
            if (v.is_string())
                cell = v.get<std::string>();
            else if (v.is_number_integer() && !v.is_number_unsigned())
                cell = v.get<std::int64_t>();
            else if (v.is_number_unsigned()) {
                const auto u = v.get<std::uint64_t>();
                if (u <= static_cast<std::uint64_t>(INT64_MAX))
                    cell = static_cast<std::int64_t>(u);
                else
                    cell = static_cast<double>(u);
            } else if (v.is_number_float())
                cell = v.get<double>();
            else
                bad_row(index, "wartość kolumny \"" + key + "\" nie jest tekstem ani liczbą");
            // Keys that differ only in spacing or a '+' name the same column. The later value wins
            // and keeps the first one's place, e.g. "2" then " 2".
            auto same = std::find_if(values.begin(), values.end(), [&](const auto& p) { return p.first == *col; });
            if (same != values.end())
                same->second = std::move(cell);
            else
                values.emplace_back(*col, std::move(cell));
        }
        out.values = std::move(values);
    }
    return out;
}

// A path as UTF-8 text for messages, whatever the system's own path encoding.
std::string path_utf8(const fs::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace

std::string cell_text(const CellValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    return q58::foundations::repr(std::get<double>(value));
}

const CellValue* ParameterRow::value(int col) const {
    for (const auto& [c, v] : values)
        if (c == col) return &v;
    return nullptr;
}

// An existing column is replaced in place and keeps its position; a new one is appended.
void ParameterRow::set_value(int col, CellValue v) {
    for (auto& [c, old] : values) {
        if (c == col) {
            old = std::move(v);
            return;
        }
    }
    values.emplace_back(col, std::move(v));
}

void ParameterRow::fill_missing_columns() {
    // Missing columns are appended in turn, so a stored row with only column 3 ends in the order
    // 3, 1, 2.
    for (int col = 1; col <= 3; ++col)
        if (!value(col)) values.emplace_back(col, std::string("-"));
}

// Draws 128 bits from a per-thread 64-bit Mersenne Twister seeded once from random_device. It then
// forces the version nibble of hi to 4 and the top two bits of lo to 10, so the third group starts
// with 4 and the fourth with 8, 9, a or b. The buffer holds 36 characters plus the terminator.
std::string new_row_uid() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::uint64_t> dist;
    std::uint64_t hi = dist(engine), lo = dist(engine);
    hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;  // version 4
    lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // RFC 4122 variant
    char buf[37];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
    return buf;
}

// Starts with the default rows and an empty filepath, so nothing is saved until a path is bound.
ResultsTableModel::ResultsTableModel() : rows(default_rows()) {}

std::vector<ParameterRow> ResultsTableModel::default_rows() {
    std::vector<ParameterRow> out;
    out.reserve(kResultsRowCount);
    for (const auto& d : kDefaults) {
        ParameterRow r;
        r.uid = new_row_uid();
        r.name = d.name;
        r.visible = true;
        r.fg_color = d.bg;
        r.bg_color = d.bg;
        r.text_color = d.text;
        // Default cells are empty texts, not the "-" that a load puts in missing columns.
        r.values = {{1, std::string()}, {2, std::string()}, {3, std::string()}};
        out.push_back(std::move(r));
    }
    return out;
}

void ResultsTableModel::update_column(int col, const ResultsColumnValues& values) {
    for (auto& r : rows) {
        auto it = values.find(r.name);
        // Every row gets the column, so a name absent from the map clears an old value. changed
        // stays set until the view renders.
        r.set_value(col, it != values.end() ? it->second : CellValue(std::string()));
    }
    changed = true;
}

std::vector<std::size_t> ResultsTableModel::positions_of(const std::vector<std::string>& uids) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (std::find(uids.begin(), uids.end(), rows[i].uid) != uids.end()) out.push_back(i);
    return out;
}

void ResultsTableModel::move_up(const std::vector<std::string>& uids) {
    const auto pos = positions_of(uids);
    if (pos.empty() || pos.front() == 0) return;
    // Ascending swaps keep a block together. If rows 2 and 3 are selected, 2 swaps with 1 and then
    // 3 with the new 2, leaving the selection at 1 and 2 and the old row 1 at 3. Separate rows
    // each move up one.
    for (std::size_t i : pos) std::swap(rows[i], rows[i - 1]);
    save_if_bound();
}

void ResultsTableModel::move_down(const std::vector<std::string>& uids) {
    const auto pos = positions_of(uids);
    if (pos.empty() || pos.back() + 1 == rows.size()) return;
    // Swaps run from the bottom for the same reason: with rows 4 and 5 of 28 selected, 5 swaps
    // with 6 first, then 4 with 5, leaving the selection at 5 and 6.
    for (auto it = pos.rbegin(); it != pos.rend(); ++it) std::swap(rows[*it], rows[*it + 1]);
    save_if_bound();
}

ParameterRow& ResultsTableModel::by_uid(const std::string& uid) {
    for (auto& r : rows)
        if (r.uid == uid) return r;
    throw std::out_of_range(uid);
}

const ParameterRow& ResultsTableModel::by_uid(const std::string& uid) const {
    return const_cast<ResultsTableModel*>(this)->by_uid(uid);
}

std::string ResultsTableModel::config_text() const {
    // ordered_json keeps insertion order, so the file shows tag before rows and each row's keys in
    // the order written. Identifiers are left out, and column numbers become object keys.
    Json root = Json::object();
    root["tag"] = kResultsConfigTag;
    Json list = Json::array();
    for (const auto& r : rows) {
        Json row = Json::object();
        row["name"] = r.name;
        row["visible"] = r.visible;
        row["fg_color"] = r.fg_color;
        row["bg_color"] = r.bg_color;
        row["text_color"] = r.text_color;
        Json values = Json::object();
        for (const auto& [col, v] : r.values) values[std::to_string(col)] = cell_json(v);
        row["values"] = std::move(values);
        list.push_back(std::move(row));
    }
    root["rows"] = std::move(list);
    return q58::foundations::json_text(root, 4);
}

void ResultsTableModel::save_config(const fs::path& path) const {
    try {
        // Only filesystem_error is rewrapped, adding the path and the system message; other
        // exceptions pass through as thrown.
        q58::foundations::replace_file_contents(path, config_text());
    } catch (const fs::filesystem_error& e) {
        throw std::runtime_error("Cannot write " + path_utf8(path) + ": " + e.code().message());
    }
}

void ResultsTableModel::save_if_bound() const {
    if (!filepath.empty()) save_config(filepath);
}

void ResultsTableModel::load_config(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw ResultsConfigError(path_utf8(path));
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ResultsConfigError(path_utf8(path));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    Json data;
    try {
        data = q58::foundations::parse_json_text(text);
    } catch (const q58::foundations::JsonTextError& e) {
        throw ResultsConfigError(e.what());
    }
    // The tag must match exactly and rows must hold exactly 28 entries.
    if (!data.is_object() || !data.contains("tag") || data["tag"] != kResultsConfigTag)
        throw ResultsConfigError("Niepoprawny lub niekompatybilny plik configu.");
    auto rows_it = data.find("rows");
    if (rows_it == data.end() || !rows_it->is_array() || rows_it->size() != kResultsRowCount)
        throw ResultsConfigError("Nieprawidłowa liczba parametrów w pliku configu.");

    // Every row is checked before the first one is applied, so a bad file changes nothing.
    std::vector<StoredRow> stored;
    stored.reserve(kResultsRowCount);
    for (std::size_t i = 0; i < rows_it->size(); ++i) stored.push_back(check_row((*rows_it)[i], i));
    // With the right count the existing rows keep their identifiers across the load; otherwise the
    // table restarts from the defaults.
    if (rows.size() != kResultsRowCount) rows = default_rows();

    int grey_count = 0;
    for (std::size_t i = 0; i < kResultsRowCount; ++i) {
        ParameterRow& r = rows[i];
        StoredRow& s = stored[i];
        if (s.name) r.name = *s.name;
        // An absent visible flag means shown, not the previous state. An absent name or text
        // colour keeps the current one.
        r.visible = s.visible.value_or(true);
        if (s.text_color) r.text_color = *s.text_color;
        if (s.values) {
            r.values = std::move(*s.values);
            r.fill_missing_columns();
        } else {
            // A row stored without values ends with all three columns "-".
            r.values.clear();
            r.fill_missing_columns();
        }
        // Only rows whose name contains 'R' keep their stored colours. With the default names, the
        // 13 rows from x to Peak Wav. get grey15, grey17 and so on, ending on grey15. Ra contains
        // 'R', so like R1 to R14 it keeps its stored colours. A renamed row can switch group.
        if (r.name.find('R') != std::string::npos) {
            if (s.fg_color) r.fg_color = *s.fg_color;
            if (s.bg_color) r.bg_color = *s.bg_color;
        } else {
            ++grey_count;
            const char* grey = grey_count % 2 == 1 ? kGreyOdd : kGreyEven;
            r.fg_color = grey;
            r.bg_color = grey;
        }
        spdlog::debug("{}", row_description(r));
    }
    // filepath is bound only after every row has been applied, so a failed load leaves it as it
    // was.
    filepath = path;
}

}  // namespace q58::colorimetry::ui
