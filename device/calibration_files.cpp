/*
 * Reads and checks the two device calibration files and writes the second: a ';'-separated sensor
 * table naming each sensor with its pixel-to-wavelength polynomial coefficients, and a calibration
 * table of one reference integration time and one factor per nanometre from 350 nm. The anonymous
 * helpers split lines and fields and parse numbers; each *_fault function returns a message for
 * the first rule broken, or nothing, and the readers wrap that message in a CalibrationFileError
 * naming the file and, where it applies, its 1-based line. A file that breaks any rule is refused
 * whole.
 */
#include "device/calibration_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "device/protocol.hpp"
#include "device/spectrometer_driver.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/storage/file_replace.hpp"

namespace q58::device {

namespace {

std::vector<std::string> read_lines(const std::filesystem::path& path) {
    // Opened in binary so the text arrives unchanged; a Windows line end is then stripped by hand,
    // so LF and CRLF files read alike.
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
            // Inside quotes a doubled quote stands for one quote character and a ';' is kept as
            // text; a quote left unclosed takes in the rest of the line.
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
    // The last field is always pushed, so an empty line gives one empty field and 'a;' gives 'a'
    // and an empty field.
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
    // Trailing text after the number, as in '1.5 nm', is refused.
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

// The fields of a line without the empty ones at its end (a spreadsheet may add separators).
std::vector<std::string> used_fields(const std::string& line) {
    auto fields = split_fields(line);
    while (fields.size() > 1 && fields.back().empty()) fields.pop_back();
    return fields;
}

std::string number_text(double v) { return foundations::repr(v); }

std::optional<std::string> reference_time_fault(double t) {
    // Both bounds are inclusive; a NaN is caught by isfinite, since every comparison with it is
    // false.
    if (!std::isfinite(t) || t < kMinIntegrationUs || t > kMaxIntegrationUs)
        return "the reference integration time " + number_text(t) + " us lies outside the device's " +
               std::to_string(kMinIntegrationUs) + " to " + std::to_string(kMaxIntegrationUs) + " us";
    return std::nullopt;
}

std::optional<std::string> factor_fault(double f) {
    if (!std::isfinite(f)) return "'" + number_text(f) + "' is not a finite number";
    // Zero passes here; zeros are refused only within 380..780 nm, by visible_zero_fault.
    if (f < 0) return "the factor " + number_text(f) + " is negative";
    return std::nullopt;
}

// Every factor of the range a colour is formed over (380..780 nm, indices 30..430) must be above
// 0: a zero there makes the light at that wavelength vanish from every measurement.
std::optional<std::string> visible_zero_fault(const std::vector<double>& factors) {
    constexpr int kFirst = 380, kLast = 780;
    int zeros = 0, first = 0, last = 0;
    for (int nm = kFirst; nm <= kLast; ++nm) {
        // Factor i belongs to 350 + i nm, so this needs at least 431 factors;
        // calibration_table_fault checks the count before calling it.
        if (factors[static_cast<std::size_t>(nm - 350)] != 0.0) continue;
        if (zeros++ == 0) first = nm;
        last = nm;
    }
    if (zeros == 0) return std::nullopt;
    // Example: zeros at 400 and 410 nm give '2 factors of 380-780 nm are 0 (from 400 to 410 nm)'.
    const std::string where = zeros == 1 ? "the factor at " + std::to_string(first) + " nm is 0"
                                         : std::to_string(zeros) + " factors of 380-780 nm are 0 (from " +
                                               std::to_string(first) + " to " + std::to_string(last) + " nm)";
    return where + ": every factor of 380-780 nm must be above 0, or the light there is lost from every measurement";
}

// A channel's sensitivity changes slowly with the wavelength, and so do its factors: within 380..780
// nm no factor may stand kFactorJump times above or below the median of its neighbours within
// kFactorNeighbourhood nm. A factor that does makes the light of one wavelength outweigh, or vanish
// beside, that of all the others (a table of 1e-12 but one factor turns every light into that
// factor's colour).
constexpr double kFactorJump = 100.0;
constexpr int kFactorNeighbourhood = 5;

std::optional<std::string> implausible_factor_fault(const std::vector<double>& factors) {
    constexpr int kFirst = 380, kLast = 780;
    for (int nm = kFirst; nm <= kLast; ++nm) {
        std::vector<double> around;
        // Up to ten neighbours, fewer where the window runs past the grid's ends; the factor
        // itself is left out.
        for (int k = nm - kFactorNeighbourhood; k <= nm + kFactorNeighbourhood; ++k)
            if (k != nm && k >= kGridFirstNm && k <= kGridLastNm)
                around.push_back(factors[static_cast<std::size_t>(k - 350)]);
        // nth_element places the element at index size/2, the upper of the two middle values when
        // the count is even: with ten neighbours it is the sixth smallest.
        std::nth_element(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2), around.end());
        const double median = around[around.size() / 2];
        const double f = factors[static_cast<std::size_t>(nm - 350)];
        // Two declarations: below is f * kFactorJump < median and above is f > median *
        // kFactorJump. With neighbours of 1.0, a factor of 0.005 is below, 150 is above, and 0.01
        // passes, since 1.0 is not less than 1.0.
        const bool below = f * kFactorJump<median, above = f> median * kFactorJump;
        if (!below && !above) continue;
        // Only the first offending wavelength, the lowest, is reported.
        return "the factor at " + std::to_string(nm) + " nm (" + number_text(f) + ") stands more than " +
               std::to_string(static_cast<int>(kFactorJump)) + " times " + (below ? "below" : "above") +
               " its neighbours (" + number_text(median) + " around " + std::to_string(nm - kFactorNeighbourhood) +
               "-" + std::to_string(nm + kFactorNeighbourhood) +
               " nm): a channel's factors change slowly with the wavelength, so the table is not a calibration";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<double>> SensorTable::coefficients(const std::string& name) const {
    // The two vectors are parallel by index; a name listed twice yields the coefficients of its
    // first entry.
    for (std::size_t i = 0; i < lista_czujnikow.size(); ++i) {
        if (lista_czujnikow[i] == name) return wartosci_kalibracyjne_czujnikow[i];
    }
    return std::nullopt;
}

std::optional<std::string> polynomial_fault(const std::vector<double>& c) {
    if (c.size() != kPolynomialCoefficients)
        return std::to_string(c.size()) + " wavelength coefficients instead of " +
               std::to_string(kPolynomialCoefficients);
    for (const double v : c)
        if (!std::isfinite(v)) return "a wavelength coefficient is not a finite number";
    // Evaluated only once the count and finiteness checks have passed.
    const auto grid = pixel_wavelengths(c);
    for (std::size_t i = 1; i < grid.size(); ++i) {
        // Written as !(a > b) so that a NaN wavelength fails too; the message numbers pixels from
        // 1, so i = 1 names pixels 1 and 2.
        if (!(grid[i] > grid[i - 1]))
            return "the wavelengths do not rise from pixel " + std::to_string(i) + " (" + number_text(grid[i - 1]) +
                   " nm) to pixel " + std::to_string(i + 1) + " (" + number_text(grid[i]) + " nm)";
    }
    return std::nullopt;
}

std::optional<std::string> calibration_table_fault(double reference_time_us, const std::vector<double>& factors) {
    // The first fault in this order is returned; the size check has to come before the 380..780 nm
    // scans, which index the factors by wavelength.
    if (auto fault = reference_time_fault(reference_time_us)) return fault;
    if (factors.size() != static_cast<std::size_t>(kCalibrationFactors))
        return std::to_string(factors.size()) + " factors instead of " + std::to_string(kCalibrationFactors);
    for (std::size_t i = 0; i < factors.size(); ++i)
        if (auto fault = factor_fault(factors[i])) return "at " + std::to_string(350 + i) + " nm " + *fault;
    if (auto fault = visible_zero_fault(factors)) return fault;
    return implausible_factor_fault(factors);
}

SensorTable read_sensor_table(const std::filesystem::path& path) {
    const auto lines = read_lines(path);
    SensorTable table;
    // The first two lines are skipped unread; the data starts on the third.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const auto fields = used_fields(lines[i]);
        // Any blank data line, such as an extra one at the end, is refused; the message counts it
        // as 0 fields, although used_fields would report one.
        if (lines[i].empty() || fields.size() != 1 + kPolynomialCoefficients || fields[0].empty()) {
            throw CalibrationFileError("sensor table " + where(path, i) + ": expected a name and " +
                                       std::to_string(kPolynomialCoefficients) + " coefficients, found " +
                                       std::to_string(lines[i].empty() ? 0 : fields.size()) + " fields");
        }
        std::vector<double> coefficients;
        for (std::size_t f = 1; f < fields.size(); ++f) {
            std::string text = fields[f];
            // Decimal commas, as a spreadsheet may write them, become points before parsing.
            for (char& c : text) {
                if (c == ',') c = '.';
            }
            const auto v = parse_number(text);
            if (!v) {
                throw CalibrationFileError("sensor table " + where(path, i) + ": '" + fields[f] + "' is not a finite number");
            }
            coefficients.push_back(*v);
        }
        if (auto fault = polynomial_fault(coefficients))
            throw CalibrationFileError("sensor table " + where(path, i) + ": " + *fault);
        table.lista_czujnikow.push_back(fields[0]);
        table.wartosci_kalibracyjne_czujnikow.push_back(std::move(coefficients));
    }
    // A file holding only its two header lines is refused too.
    if (table.lista_czujnikow.empty())
        throw CalibrationFileError("sensor table " + path.filename().string() + " lists no sensor");
    return table;
}

CalibrationTable read_calibration_table(const std::filesystem::path& path) {
    const auto lines = read_lines(path);
    if (lines.empty()) throw CalibrationFileError("calibration table " + path.filename().string() + " is empty");
    auto refuse = [&](std::size_t i, const std::string& why) {
        return CalibrationFileError("calibration table " + where(path, i) + ": " + why);
    };
    // A line of a table holds one value; a "wavelength;factor" table would otherwise be read as
    // its wavelengths.
    auto single_field = [&](std::size_t i) {
        // An empty line has one empty field, so it passes here and is then refused by parse_number
        // as an empty number.
        const auto fields = used_fields(lines[i]);
        if (fields.size() != 1)
            throw refuse(i, std::to_string(fields.size()) + " fields where one value is expected ('" + lines[i] + "')");
        return fields[0];
    };
    CalibrationTable table;
    // The first line holds the time; the second is skipped unread, matching the empty quoted line
    // that calibration_table_text writes there.
    const std::string time_field = single_field(0);
    const auto time = parse_number(time_field);
    if (!time) throw refuse(0, "'" + lines[0] + "' is not a reference integration time");
    if (auto fault = reference_time_fault(*time)) throw refuse(0, *fault);
    table.reference_time_us = *time;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string field = single_field(i);
        // Unlike the sensor table, no comma becomes a point here, so '1,5' is refused.
        const auto v = parse_number(field);
        if (!v) throw refuse(i, "'" + field + "' is not a finite number");
        if (auto fault = factor_fault(*v)) throw refuse(i, *fault);
        table.factors.push_back(*v);
    }
    // Counted before the whole-table checks, so the message can name the lines the factors came
    // from.
    if (table.factors.size() != static_cast<std::size_t>(kCalibrationFactors)) {
        throw CalibrationFileError("calibration table " + path.filename().string() + " holds " +
                                   std::to_string(table.factors.size()) + " factors instead of 500 (lines 3 to " +
                                   std::to_string(lines.size()) + ")");
    }
    // Repeats the time and per-factor checks and adds the zero and neighbour checks over 380..780
    // nm.
    if (auto fault = calibration_table_fault(table.reference_time_us, table.factors))
        throw CalibrationFileError("calibration table " + path.filename().string() + ": " + *fault);
    return table;
}

std::string calibration_table_text(double reference_time_us, const std::vector<double>& factors) {
    using foundations::repr;
    // A whole-number time is written without a fraction through repr's integer overload; the 1e15
    // limit keeps the cast to int64 in range, and larger or fractional values go through the
    // double overload.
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
        // The text is written as given, without calibration_table_fault; only filesystem_error
        // becomes a CalibrationFileError, and any other exception passes through.
        foundations::replace_file_contents(path, calibration_table_text(reference_time_us, factors));
    } catch (const std::filesystem::filesystem_error& e) {
        throw CalibrationFileError("calibration table " + path.filename().string() +
                                   " not written, the previous one is kept: " + e.code().message());
    }
}

}  // namespace q58::device
