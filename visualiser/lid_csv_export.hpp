#pragma once
// The visualiser's CSV file of a loaded distribution: the luminaire data of its IES file, the
// four colour summary values of the report, then one block per completed C plane with the
// intensity (and X, Y, Z when the file has them) over the γ angles. Fields are separated by ";",
// rows end with CR LF, the text is UTF-8 without a byte-order mark; the plane blocks use a
// decimal comma, the luminaire and colour rows a decimal point. The width, length and height
// rows carry the file's length unit ("ft", "m") in a third field.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundations/formats/csv_text.hpp"
#include "visualiser/lid_report_input.hpp"
#include "visualiser/report_generator.hpp"

namespace q58::visualiser {

using foundations::CsvRow;

// A distribution whose tables do not fit together (a plane row shorter than the γ list, colour
// rows missing for a plane); nothing is written.
class LidCsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every row of the file, in order, from the completed tables as read.
std::vector<CsvRow> lid_csv_rows(const LoadedDistribution& lid, const LidReportInput& report);

// The file's text: a field holding ";", a double quote, CR or LF is quoted with its quotes
// doubled; a row of one empty field is written as "" so it is no empty line.
std::string lid_csv_text(const std::vector<CsvRow>& rows);

// Builds the rows and replaces the file at `path` with them whole. Throws LidCsvError for
// tables that do not fit, std::filesystem::filesystem_error when the file cannot be written
// (the old file then stays as it was).
void export_lid_csv(const std::filesystem::path& path, const LoadedDistribution& lid, const LidReportInput& report);

}  // namespace q58::visualiser
