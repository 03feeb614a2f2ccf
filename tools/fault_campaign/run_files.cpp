/*
 * Reads the files a fault-campaign run leaves behind so the referee can judge them: a summary CSV
 * of samples grouped by C angle, an IES photometric file, and a folder of spectrum files. Each
 * reader returns a plain struct and records what is wrong as text instead of stopping at the first
 * error. All readers share lines_of for CR-free lines, csv_fields for CSV splitting and decimal
 * for numbers that may use a comma. read_spectra lists its folder with files_in, takes C and γ
 * from each file name, and computes Y with spectrum_Y unless the file states its own Y.
 */
#include "run_files.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "colorimetry/tables.hpp"
#include "foundations/storage/data_file.hpp"

namespace q58::fault_campaign {

namespace fs = std::filesystem;

namespace {

// Reads in binary mode and drops one trailing CR per line, so CRLF and LF files give the same
// lines; a file that cannot be opened gives an empty vector, which callers report as empty.
std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> tokens_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// Strips one pair of enclosing quotes and turns each doubled quote inside into one, so "a""b" in
// quotes becomes a"b; a token without both quotes comes back unchanged.
std::string unquoted(std::string t) {
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
        t = t.substr(1, t.size() - 2);
        std::string out;
        for (std::size_t i = 0; i < t.size(); ++i) {
            out += t[i];
            if (t[i] == '"' && i + 1 < t.size() && t[i + 1] == '"') ++i;
        }
        return out;
    }
    return t;
}

}  // namespace

// Quotes are dropped and only switch separator handling off and on. There is always at least one
// field: an empty line gives one empty field, and "a,,b" gives three.
std::vector<std::string> csv_fields(const std::string& line, char separator) {
    std::vector<std::string> out;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == separator) {
            out.push_back(field);
            field.clear();
        } else {
            field += ch;
        }
    }
    out.push_back(field);
    return out;
}

// Every comma becomes a point first, so "1,5" reads as 1.5. The whole text must be consumed, so
// "1.5x" gives nullopt, and so does text stod rejects or cannot hold.
std::optional<double> decimal(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    if (text.empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used != text.size()) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Walks the lines as a small state machine: c_next makes the next line the list of C angles, and
// missing_rows stays set while the missing-angle table is read. The INCOMPLETE, missing-count and
// missing-table header lines only count before the first group opens.
Summary read_summary(const fs::path& file) {
    Summary s;
    const auto lines = lines_of(file);
    if (lines.empty()) {
        s.problems.push_back("the file is empty or cannot be read");
        return s;
    }
    bool c_next = false, missing_rows = false;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const auto f = csv_fields(lines[n]);
        const std::string where = "line " + std::to_string(n + 1) + " \"" + lines[n] + "\"";
        // The whole line after "Katy C:" is taken, and fields that are not numbers are skipped
        // without a problem.
        if (c_next) {
            c_next = false;
            for (const auto& t : f)
                if (auto v = decimal(t)) s.c_row.push_back(*v);
            continue;
        }
        if (f.empty()) continue;
        if (missing_rows) {
            // The missing planned angles, up to an empty row.
            if (f.size() == 1 && f[0].empty()) {
                missing_rows = false;
            } else if (f.size() != 3 || !decimal(f[0]) || !decimal(f[1])) {
                s.problems.push_back(where + ": not a missing angle's C, γ and why");
            } else {
                s.missing.push_back({*decimal(f[0]), *decimal(f[1]), f[2]});
            }
            continue;
        }
        if (f[0] == "INCOMPLETE:" && f.size() == 2 && s.groups.empty()) {
            s.incomplete = f[1];
        } else if (f[0] == "Missing planned angles:" && f.size() == 2 && s.groups.empty()) {
            s.missing_count = decimal(f[1]);
            if (!s.missing_count) s.problems.push_back(where + ": the count is no number");
        } else if (f.size() == 3 && f[0] == "C [degree]" && f[1] == "y [degree]" && f[2] == "why" && s.groups.empty()) {
            missing_rows = true;
        } else if (f[0] == "Odleglosci [m]:" && f.size() > 1) {
            s.distance = decimal(f[1]);
        } else if (f[0] == "Czy pomiar online:" && f.size() > 1) {
            s.live = f[1] == "True";
        } else if (f[0] == "Katy C:") {
            c_next = true;
        } else if (f.size() == 1 && f[0].size() > 1 && f[0][0] == 'C' && decimal(f[0].substr(1))) {
            s.groups.push_back({*decimal(f[0].substr(1)), {}});
        } else if (!s.groups.empty() && f[0] == "y [degree]") {
            continue;
        } else if (!s.groups.empty()) {
            // The field positions read below give a sample as γ, Y, X, Z, I, x, y and CCT.
            if (f.size() != 8) {
                s.problems.push_back(where + ": not the 8 fields of a sample");
                continue;
            }
            SummaryRow r;
            const auto g = decimal(f[0]), Y = decimal(f[1]), X = decimal(f[2]), Z = decimal(f[3]), I = decimal(f[4]);
            if (!g || !Y || !X || !Z || !I) {
                s.problems.push_back(where + ": γ, Y, X, Z and I are not all numbers");
                continue;
            }
            r.gamma = *g, r.Y = *Y, r.X = *X, r.Z = *Z, r.I = *I;
            // x, y and CCT stay empty when not numbers; only text other than n/a is reported, and
            // the row is kept either way.
            r.x = decimal(f[5]);
            r.y = decimal(f[6]);
            r.cct = decimal(f[7]);
            for (int i : {5, 6, 7})
                if (!decimal(f[static_cast<std::size_t>(i)]) && f[static_cast<std::size_t>(i)] != "n/a")
                    s.problems.push_back(where + ": field " + std::to_string(i + 1) + " is neither a number nor n/a");
            s.groups.back().rows.push_back(r);
        }
    }
    return s;
}

// When a key repeats, the first one in file order is returned.
std::optional<std::string> IesFile::keyword(const std::string& key) const {
    for (const auto& [k, v] : keywords)
        if (k == key) return v;
    return std::nullopt;
}

// Header lines before TILT=NONE give bracketed keywords, and lines keyed [_X], [_Y] or [_Z] give
// rows of numbers. Everything after TILT=NONE is read as one stream of numbers and then checked
// against the line layout.
IesFile read_ies(const fs::path& file) {
    IesFile ies;
    const auto lines = lines_of(file);
    if (lines.empty()) {
        ies.problem = "it is empty or cannot be read";
        return ies;
    }
    ies.first_line = lines[0];
    std::size_t tilt = 0;
    while (tilt < lines.size() && lines[tilt] != "TILT=NONE") ++tilt;
    if (tilt == lines.size()) {
        ies.problem = "it has no line TILT=NONE";
        return ies;
    }
    for (std::size_t n = 1; n < tilt; ++n) {
        const std::string line = unquoted(lines[n]);
        // Lines are unquoted first, so a quoted header line still counts; lines not starting with
        // '[' are ignored.
        if (line.empty() || line[0] != '[') continue;
        const auto blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        // The key runs up to the first blank, so "[TEST] 12 A" gives key [TEST] and value "12 A";
        // a line without a blank gives an empty value.
        const std::string value = blank == std::string::npos ? "" : unquoted(line.substr(blank + 1));
        if (key == "[_X]" || key == "[_Y]" || key == "[_Z]") {
            std::vector<double> row;
            for (const auto& t : tokens_of(value))
                if (auto v = decimal(t)) row.push_back(*v);
            (key == "[_X]" ? ies.X : key == "[_Y]" ? ies.Y : ies.Z).push_back(row);
        } else {
            ies.keywords.emplace_back(key, value);
        }
    }
    std::vector<double> numbers;
    for (std::size_t n = tilt + 1; n < lines.size(); ++n)
        for (const auto& t : tokens_of(lines[n])) {
            const auto v = decimal(t);
            if (!v) {
                ies.problem = "\"" + t + "\" after TILT=NONE is no number";
                return ies;
            }
            numbers.push_back(*v);
        }
    // These are the 13 fixed header numbers that precede the angles in an IES file; positions 5,
    // 6, 10 and 11 are read but not kept.
    if (numbers.size() < 13) {
        ies.problem = "it ends within its photometric numbers";
        return ies;
    }
    ies.lamps = static_cast<int>(numbers[0]);
    ies.lumens = numbers[1];
    ies.multiplier = numbers[2];
    const auto n_gamma = static_cast<std::size_t>(numbers[3]), n_c = static_cast<std::size_t>(numbers[4]);
    ies.width = numbers[7], ies.length = numbers[8], ies.height = numbers[9];
    ies.watts = numbers[12];
    // For example 3 γ and 2 C need 3 + 2 + 3·2 = 11 numbers after the 13, so exactly 24 in all.
    if (numbers.size() != 13 + n_gamma + n_c + n_gamma * n_c) {
        ies.problem = "it holds " + std::to_string(numbers.size() - 13) + " angles and values where " +
                      std::to_string(n_gamma) + " γ and " + std::to_string(n_c) + " C need " +
                      std::to_string(n_gamma + n_c + n_gamma * n_c);
        return ies;
    }
    auto at = numbers.begin() + 13;
    ies.gamma.assign(at, at + static_cast<std::ptrdiff_t>(n_gamma));
    at += static_cast<std::ptrdiff_t>(n_gamma);
    ies.c.assign(at, at + static_cast<std::ptrdiff_t>(n_c));
    at += static_cast<std::ptrdiff_t>(n_c);
    // One candela row per C angle, each holding n_gamma values in γ order.
    for (std::size_t p = 0; p < n_c; ++p, at += static_cast<std::ptrdiff_t>(n_gamma))
        ies.candela.emplace_back(at, at + static_cast<std::ptrdiff_t>(n_gamma));
    // The program's own reader takes the last n_C lines as the candela rows and the two lines
    // before them as the C and the γ angles: nothing may be wrapped.
    if (lines.size() < tilt + 3 + n_c) {
        ies.problem = "it has too few lines";
        return ies;
    }
    // With n_C = 2, the last two lines must each hold n_γ tokens, the line before them n_C tokens
    // and the one before that n_γ tokens. A later failing check overwrites the message of an
    // earlier one.
    const std::size_t first_row = lines.size() - n_c;
    if (tokens_of(lines[first_row - 1]).size() != n_c || tokens_of(lines[first_row - 2]).size() != n_gamma)
        ies.problem = "its γ or C angles are not one line each before the candela rows";
    for (std::size_t p = 0; p < n_c; ++p)
        if (tokens_of(lines[first_row + p]).size() != n_gamma) ies.problem = "a candela row is not one line";
    return ies;
}

std::optional<double> spectrum_Y(const std::vector<double>& nm, const std::vector<double>& values) {
    // The lab's light: 0.683 lm/mW · Σ E(λ)·ȳ(λ) · 1 nm over the whole nanometres 380..780, the
    // spectrum's values taken at them (a spectrum on another grid, or shorter, gives none).
    if (nm.size() != values.size() || nm.empty() || nm.front() > 380 || nm.back() < 780) return std::nullopt;
    // Column 0 of the table is the wavelength and column 2 is ȳ.
    const colorimetry::ConstTable& cmf = colorimetry::CMF_2DEG_380_780_1NM;
    double sum = 0;
    std::size_t i = 0;
    for (std::size_t r = 0; r < cmf.rows; ++r) {
        const double at = cmf(r, 0);
        while (i + 1 < nm.size() && nm[i + 1] <= at) ++i;
        if (std::fabs(nm[i] - at) > 1e-6) return std::nullopt;
        sum += values[i] * cmf(r, 2);
    }
    return 0.683 * sum;
}

// A missing or unreadable folder gives an empty list. Otherwise each file gives one entry,
// carrying a problem if its name or content is bad.
std::vector<SpectrumFile> read_spectra(const fs::path& folder) {
    std::vector<SpectrumFile> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return out;
    for (const auto& name : files_in(folder)) {
        SpectrumFile s;
        s.name = name;
        // For example "C90_y_45.5.sepctr" gives C 90 and γ 45.5, and decimal also takes
        // "C90_y_45,5.sepctr".
        const auto y_at = name.find("_y_");
        const std::string suffix = ".sepctr";
        const bool named =
            name.size() > suffix.size() && name.ends_with(suffix) && name[0] == 'C' && y_at != std::string::npos;
        const auto c = named ? decimal(name.substr(1, y_at - 1)) : std::nullopt;
        const auto g = named ? decimal(name.substr(y_at + 3, name.size() - y_at - 3 - suffix.size())) : std::nullopt;
        if (!c || !g) {
            s.problem = "its name is not C<C>_y_<γ>.sepctr";
            out.push_back(s);
            continue;
        }
        s.c = *c;
        s.gamma = *g;
        try {
            const auto content = foundations::load_file(folder / name);
            std::vector<double> nm, values;
            if (content.values.is_list() && content.wavelengths.is_list()) {
                // Non-number entries become 0, so wavelengths and values stay aligned by position.
                for (const auto& v : content.wavelengths.as_list()) nm.push_back(v.is_number() ? v.as_number() : 0);
                for (const auto& v : content.values.as_list()) values.push_back(v.is_number() ? v.as_number() : 0);
            }
            s.values = values.size();
            s.Y = spectrum_Y(nm, values);
            // An info row labelled Y replaces the computed Y, and a text Y that is no number
            // leaves Y empty.
            if (content.info_list.is_list()) {
                for (const auto& row : content.info_list.as_list()) {
                    if (!row.is_list() || row.as_list().size() != 2 || !row.as_list()[0].is_text()) continue;
                    const std::string& label = row.as_list()[0].as_text();
                    const auto& value = row.as_list()[1];
                    if (label == "No colour:") s.no_colour = true;
                    if (label == "Y") {
                        if (value.is_number())
                            s.Y = value.as_number();
                        else if (value.is_text())
                            s.Y = decimal(value.as_text());
                    }
                }
            }
        } catch (const std::exception& e) {
            s.problem = std::string("it cannot be read: ") + e.what();
        }
        out.push_back(s);
    }
    return out;
}

// Errors from the directory walk are kept in ec, so a missing folder gives an empty list. Names
// are sorted so the order does not depend on the file system.
std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace q58::fault_campaign
