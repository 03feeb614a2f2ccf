#pragma once
// The CSV text of the program's result and export files: ";" between fields, CR LF after each
// row, no byte-order mark.
#include <string>
#include <vector>

namespace q58::foundations {

using CsvRow = std::vector<std::string>;
using CsvRows = std::vector<CsvRow>;

// A field holding ";", a double quote, CR or LF is quoted with its inner quotes doubled.
std::string csv_field(const std::string& field);

// One row with its CR LF; a row whose only field is empty is written as "" so it is no empty
// line.
std::string csv_row(const CsvRow& row);

// Every row in turn.
std::string csv_text(const CsvRows& rows);

}  // namespace q58::foundations
