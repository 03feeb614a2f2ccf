#pragma once
// The results table's model: 28 named rows of colorimetric values with their colours,
// visibility and order, and the layout file that keeps them between runs. No widgets here:
// the view draws what this model holds.
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace q58::colorimetry::ui {

// A value shown in one column: a text, a whole number or a real (NaN allowed).
using CellValue = std::variant<std::string, std::int64_t, double>;

// Parameter name -> value for one column.
using ResultsColumnValues = std::map<std::string, CellValue>;

// The text a cell shows: texts as they are, numbers in their shortest form ("0.3127", "6500", "nan").
std::string cell_text(const CellValue& value);

struct ParameterRow {
    std::string uid;  // random identifier of the row in this run, never stored
    std::string name;
    bool visible = true;
    std::string fg_color;
    std::string bg_color;
    std::string text_color;
    // Column number -> value, in the row's own column order.
    std::vector<std::pair<int, CellValue>> values;

    // The value of column `col`, or nullptr when the row has none.
    const CellValue* value(int col) const;
    void set_value(int col, CellValue v);
    // Every missing column 1..3 becomes "-".
    void fill_missing_columns();
};

// Fault of a layout file; what() is the text shown to the operator.
class ResultsConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kResultsConfigTag = "RESULTS_TABLE_CONFIG_v1";
inline constexpr const char* kResultsConfigFileName = "colorimetry_treview_config.json";
inline constexpr std::size_t kResultsRowCount = 28;

// A new random version-4 UUID in its 36-character text form.
std::string new_row_uid();

class ResultsTableModel {
public:
    ResultsTableModel();

    std::vector<ParameterRow> rows;
    bool changed = false;
    // The layout file that changes are saved to; empty until a load succeeds (or the owner
    // sets it after writing a first layout).
    std::filesystem::path filepath;

    // The 28 default rows with new identifiers.
    static std::vector<ParameterRow> default_rows();

    // Column `col` of every row from `values` (an empty text for a name not in the map).
    void update_column(int col, const ResultsColumnValues& values);

    // Move the rows with these identifiers one place as a block; nothing moves when one of
    // them is already at the end it moves toward. Unknown identifiers are ignored. Saves to
    // `filepath` when it is set (the move stands even if that save throws).
    void move_up(const std::vector<std::string>& uids);
    void move_down(const std::vector<std::string>& uids);

    // The row with this identifier; throws std::out_of_range for an unknown one.
    ParameterRow& by_uid(const std::string& uid);
    const ParameterRow& by_uid(const std::string& uid) const;

    // The layout file's text for the current rows.
    std::string config_text() const;
    // Writes the layout file (replacing it through a temporary file beside it). Does not
    // change `filepath`. Throws std::runtime_error naming the path on failure.
    void save_config(const std::filesystem::path& path) const;
    // Reads and checks the whole file, then applies it; on any fault the rows are left as
    // they were and ResultsConfigError tells why. On success `filepath` becomes `path`.
    void load_config(const std::filesystem::path& path);
    // Saves to `filepath` when it is set.
    void save_if_bound() const;

private:
    std::vector<std::size_t> positions_of(const std::vector<std::string>& uids) const;
};

}  // namespace q58::colorimetry::ui
