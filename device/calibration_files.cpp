#include "device/calibration_files.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "foundations/formats/number_text.hpp"
#include "foundations/storage/file_replace.hpp"

namespace q58::device {

namespace {

std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CalibrationFileError("cannot read " + path.string());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Fields of one ";"-separated line, with double-quoted fields unquoted.
std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

// A finite decimal number with optional surrounding blanks; nothing else may follow. "nan",
// "inf" and numbers beyond double range ("1e999") are refused: a factor or coefficient that is
// not finite would make every later measurement come out as not-a-number.
std::optional<double> parse_number(const std::string& text) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    if (*begin == '\0') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end == begin) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return std::nullopt;
    // Hexadecimal floats are not decimal text.
    if (std::string_view(begin, static_cast<std::size_t>(end - begin)).find_first_of("xX") != std::string_view::npos) {
        return std::nullopt;
    }
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::string where(const std::filesystem::path& path, std::size_t line_index) {
    return path.filename().string() + " line " + std::to_string(line_index + 1);
}

}  // namespace

std::optional<std::vector<double>> SensorTable::coefficients(const std::string& name) const {
    for (std::size_t i = 0; i < lista_czujnikow.size(); ++i) {
        if (lista_czujnikow[i] == name) return wartosci_kalibracyjne_czujnikow[i];
    }
    return std::nullopt;
}

SensorTable read_sensor_table(const std::filesystem::path& path) {
    const auto lines = read_lines(path);
    SensorTable table;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const auto fields = split_fields(lines[i]);
        if (lines[i].empty() || fields.size() < 2) {
            throw CalibrationFileError("sensor table " + where(path, i) + ": expected a name and coefficients");
        }
        std::vector<double> coefficients;
        for (std::size_t f = 1; f < fields.size(); ++f) {
            std::string text = fields[f];
            for (char& c : text) {
                if (c == ',') c = '.';
            }
            const auto v = parse_number(text);
            if (!v) {
                throw CalibrationFileError("sensor table " + where(path, i) + ": '" + fields[f] + "' is not a finite number");
            }
            coefficients.push_back(*v);
        }
        table.lista_czujnikow.push_back(fields[0]);
        table.wartosci_kalibracyjne_czujnikow.push_back(std::move(coefficients));
    }
    return table;
}

CalibrationTable read_calibration_table(const std::filesystem::path& path) {
    const auto lines = read_lines(path);
    if (lines.empty()) throw CalibrationFileError("calibration table " + path.filename().string() + " is empty");
    CalibrationTable table;
    const auto time = parse_number(split_fields(lines[0])[0]);
    if (!time) {
        throw CalibrationFileError("calibration table " + where(path, 0) + ": '" + lines[0] +
                                   "' is not a reference integration time");
    }
    table.reference_time_us = *time;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string field = split_fields(lines[i])[0];
        const auto v = parse_number(field);
        if (!v) {
            throw CalibrationFileError("calibration table " + where(path, i) + ": '" + field + "' is not a finite number");
        }
        table.factors.push_back(*v);
    }
    if (table.factors.size() != static_cast<std::size_t>(kCalibrationFactors)) {
        throw CalibrationFileError("calibration table " + path.filename().string() + " holds " +
                                   std::to_string(table.factors.size()) + " factors instead of 500");
    }
    return table;
}

std::string calibration_table_text(double reference_time_us, const std::vector<double>& factors) {
    using foundations::repr;
    std::string text = (reference_time_us == std::trunc(reference_time_us) && std::abs(reference_time_us) < 1e15
                            ? repr(static_cast<std::int64_t>(reference_time_us))
                            : repr(reference_time_us)) +
                       "\r\n\"\"\r\n";
    for (const double f : factors) text += repr(f) + "\r\n";
    return text;
}

void write_calibration_table(const std::filesystem::path& path, double reference_time_us,
                             const std::vector<double>& factors) {
    // Replaced whole or not at all: a failed write must not cost the lab its previous table.
    try {
        foundations::replace_file_contents(path, calibration_table_text(reference_time_us, factors));
    } catch (const std::filesystem::filesystem_error& e) {
        throw CalibrationFileError("calibration table " + path.filename().string() +
                                   " not written, the previous one is kept: " + e.code().message());
    }
}

}  // namespace q58::device
