/*
 * Writes rows as text with ';' between fields and CR LF after each row: csv_text joins csv_row
 * results, and csv_row joins csv_field results, which quote a field only when it needs it.
 */
#include "foundations/formats/csv_text.hpp"

namespace q58::foundations {

std::string csv_field(const std::string& field) {
    if (field.find_first_of(";\"\r\n") == std::string::npos) return field;
    std::string out = "\"";
    for (char c : field) {
        // Each quote is doubled, so a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string csv_row(const CsvRow& row) {
    if (row.size() == 1 && row.front().empty()) return "\"\"\r\n";
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) line += ';';
        line += csv_field(row[i]);
    }
    return line + "\r\n";
}

std::string csv_text(const CsvRows& rows) {
    std::string out;
    for (const CsvRow& row : rows) out += csv_row(row);
    return out;
}

}  // namespace q58::foundations
