// Writing IES files: line texts, the LM-63-2002 layout with the colour block, the program's
// 1991-style layout, saving a distribution under a loaded header, and the header values of the
// goniometer and moving-head runs.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>

#include "foundations/formats/ies_file.hpp"
#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/storage/file_replace.hpp"

namespace q58::foundations {

// A field with no space, double quote, CR or LF is returned as it stands, so an empty field stays
// empty. Any other field is wrapped in double quotes and each inner quote is doubled: `a "b"`
// becomes `"a ""b"""`.
std::string ies_field_text(std::string_view field) {
    if (field.find_first_of(" \"\r\n") == std::string_view::npos) return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Fields are joined by single spaces, and each one is quoted only when it needs it. An empty field
// list gives an empty line.
std::string ies_line_text(const IesFields& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ' ';
        line += ies_field_text(fields[i]);
    }
    return line;
}

// Every row ends with CR LF, the last one included, so n rows give n CR LF pairs and no rows give
// empty text.
std::string ies_rows_text(const IesHeaderRows& rows) {
    std::string text;
    for (const auto& row : rows) {
        text += ies_line_text(row);
        text += "\r\n";
    }
    return text;
}

void write_ies_rows(const std::filesystem::path& path, const IesHeaderRows& rows) {
    // A distribution is often saved over the file it was loaded from: replace it whole or not at all.
    try {
        replace_file_contents(path, ies_rows_text(rows));
    } catch (const std::filesystem::filesystem_error& e) {
        throw std::runtime_error(path.string() + ": the file cannot be written (" + e.code().message() + ")");
    }
}

// Entries typed with a decimal comma are accepted: after trim_blanks, every comma becomes a point,
// so "1,5" parses as 1.5. A failed parse, NaN or an infinity gives nullopt, so callers only ever
// see finite numbers.
std::optional<double> entered_number(std::string_view text) {
    std::string s(trim_blanks(text));
    std::replace(s.begin(), s.end(), ',', '.');
    auto v = parse_decimal(s);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

namespace {

// The table must have exactly n_c rows, each with exactly n_y values. `what` only names the table
// in the error message.
void check_table(const std::vector<std::vector<double>>& rows, std::size_t n_c, std::size_t n_y, const char* what) {
    if (rows.size() != n_c)
        throw std::invalid_argument(std::string("the distribution has ") + std::to_string(rows.size()) + " " + what +
                                    " rows for " + std::to_string(n_c) + " C angles");
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].size() != n_y)
            throw std::invalid_argument(std::string(what) + " row " + std::to_string(i) + " has " +
                                        std::to_string(rows[i].size()) + " values for " + std::to_string(n_y) +
                                        " γ angles");
}

// Empty angle lists are rejected before any table is checked. The X, Y and Z tables are checked
// only when has_xyz() is true.
void check_grid(const LidGrid& g) {
    const std::size_t n_c = g.c_angles.size(), n_y = g.gamma_angles.size();
    if (n_c == 0 || n_y == 0) throw std::invalid_argument("the distribution has no C or no γ angles");
    check_table(g.intensities, n_c, n_y, "intensity");
    if (g.has_xyz()) {
        check_table(g.x, n_c, n_y, "X");
        check_table(g.y, n_c, n_y, "Y");
        check_table(g.z, n_c, n_y, "Z");
    }
}

// This applies the same shape rule to the text form of the colour block, for all three tables.
// Later code indexes these tables by plane, so this check has to pass first.
void check_xyz(const IesXyzText& xyz, std::size_t n_c, std::size_t n_y) {
    for (const IesTextRows* t : {&xyz.x, &xyz.y, &xyz.z}) {
        if (t->size() != n_c)
            throw std::invalid_argument("the colour block has " + std::to_string(t->size()) + " rows for " +
                                        std::to_string(n_c) + " C angles");
        for (const auto& row : *t)
            if (row.size() != n_y)
                throw std::invalid_argument("a colour row has " + std::to_string(row.size()) + " values for " +
                                            std::to_string(n_y) + " γ angles");
    }
}

std::string count_text(std::size_t n) { return std::to_string(n); }

// γ angles are written in their stored order, each rounded to 4 decimals.
IesFields gamma_row(const LidGrid& g) {
    IesFields row;
    row.reserve(g.gamma_angles.size());
    for (double a : g.gamma_angles) row.push_back(rounded_text(a, 4));
    return row;
}

// Planes in ascending C order; equal angles keep their order.
std::vector<std::size_t> ascending_planes(const LidGrid& g) {
    // The result is a permutation of plane indices. For example, C angles {90, 0, 180} give the
    // order {1, 0, 2}.
    std::vector<std::size_t> order(g.c_angles.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return g.c_angles[a] < g.c_angles[b]; });
    return order;
}

// The identity order writes the planes exactly as they are stored, without sorting.
std::vector<std::size_t> held_planes(const LidGrid& g) {
    std::vector<std::size_t> order(g.c_angles.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    return order;
}

// Writes one γ row, one C row and then one intensity row per plane. The C angles use repr, so they
// keep full precision, and the intensities are rounded to 2 decimals. The C row and the intensity
// rows follow the same `order`, which keeps each plane's intensities matched with its angle.
void append_lists(IesHeaderRows& rows, const LidGrid& g, const std::vector<std::size_t>& order) {
    rows.push_back(gamma_row(g));
    IesFields c_row;
    for (std::size_t i : order) c_row.push_back(repr(g.c_angles[i]));
    rows.push_back(std::move(c_row));
    for (std::size_t i : order) {
        IesFields line;
        line.reserve(g.gamma_angles.size());
        for (double v : g.intensities[i]) line.push_back(rounded_text(v, 2));
        rows.push_back(std::move(line));
    }
}

// Adds 2 + 3·n_c rows: two count rows, then for each of X, Y and Z one row per plane in `order`,
// prefixed by its key. The cell texts are copied as already formatted. The indices in `order` must
// be valid for every table, which check_xyz ensures.
void append_xyz_block(IesHeaderRows& rows, const IesXyzText& xyz, const std::vector<std::size_t>& order,
                      std::size_t n_y) {
    rows.push_back({"[Number_of_C]", count_text(order.size())});
    rows.push_back({"[Number_of_y]", count_text(n_y)});
    const std::pair<const char*, const IesTextRows*> parts[] = {{"[_X]", &xyz.x}, {"[_Y]", &xyz.y}, {"[_Z]", &xyz.z}};
    for (const auto& [key, table] : parts)
        for (std::size_t i : order) {
            IesFields line{key};
            line.insert(line.end(), (*table)[i].begin(), (*table)[i].end());
            rows.push_back(std::move(line));
        }
}

// A negative `decimals` selects repr, which keeps full precision. Any other value rounds every
// cell to that many decimals.
IesXyzText xyz_text(const LidGrid& g, int decimals) {
    IesXyzText out;
    auto conv = [&](const std::vector<std::vector<double>>& t, IesTextRows& dst) {
        for (const auto& row : t) {
            std::vector<std::string> line;
            line.reserve(row.size());
            for (double v : row) line.push_back(decimals < 0 ? repr(v) : rounded_text(v, decimals));
            dst.push_back(std::move(line));
        }
    };
    conv(g.x, out.x);
    conv(g.y, out.y);
    conv(g.z, out.z);
    return out;
}

std::string entered_or(std::string_view text, int decimals, const char* fallback) {
    auto v = entered_number(text);
    return v ? rounded_text(*v, decimals) : std::string(fallback);
}

}  // namespace

// Negative decimals are clamped to 0, so the rounded variant never falls into the repr path.
IesXyzText xyz_text_rounded(const LidGrid& grid, int decimals) { return xyz_text(grid, decimals < 0 ? 0 : decimals); }
IesXyzText xyz_text_unrounded(const LidGrid& grid) { return xyz_text(grid, -1); }

// Builds the LM-63-2002 layout in this order: identifier, keyword lines, the optional colour
// block, TILT=NONE, the ten-number line with n_y and n_c as its 4th and 5th values, the line
// ending with watts, and then the lists. Planes are sorted by ascending C angle, both in the
// colour block and in the lists.
IesHeaderRows lm63_2002_rows(const Lm63Header& header, const LidGrid& grid, const IesXyzText* xyz) {
    check_grid(grid);
    const std::size_t n_c = grid.c_angles.size(), n_y = grid.gamma_angles.size();
    // Both the grid and the colour block are checked before any row is built, so a mismatch throws
    // without producing partial output.
    if (xyz) check_xyz(*xyz, n_c, n_y);
    const auto order = ascending_planes(grid);
    IesHeaderRows rows;
    rows.reserve(header.keywords.size() + n_c * 4 + 8);
    rows.push_back({"IESNA:LM-63-2002"});
    for (const auto& k : header.keywords) rows.push_back({k.keyword, k.value});
    if (xyz) append_xyz_block(rows, *xyz, order, n_y);
    rows.push_back({"TILT=NONE"});
    rows.push_back({header.lamps, header.lumens, "1.0", count_text(n_y), count_text(n_c), "1", "2", header.width,
                    header.length, header.height});
    rows.push_back({"1.0", "1.0", header.watts});
    append_lists(rows, grid, order);
    return rows;
}

// The 1991-style layout puts most of the ten numbers on lines of their own and keeps the planes in
// stored order. No colour block is written, even when the grid has XYZ data.
IesHeaderRows iesna91_rows(const Iesna91Header& header, const LidGrid& grid) {
    check_grid(grid);
    IesHeaderRows rows = {{"IESNA91"},
                          {header.test_line},
                          {header.manufact_line},
                          {"TILT=NONE"},
                          {"1"},
                          {"-1"},
                          {"1"},
                          {count_text(grid.gamma_angles.size())},
                          {count_text(grid.c_angles.size())},
                          {"1"},
                          {"2"},
                          {header.width, header.length, header.height},
                          {"1.0", "1.0", header.watts}};
    append_lists(rows, grid, held_planes(grid));
    return rows;
}

// Reuses a loaded header but drops its last two rows, so at least three rows are required. It then
// rewrites the colour block and the two counts and appends fresh lists for `grid`.
IesHeaderRows rows_with_loaded_header(const IesHeaderRows& loaded, const LidGrid& grid, const IesXyzText* xyz) {
    check_grid(grid);
    const std::size_t n_c = grid.c_angles.size(), n_y = grid.gamma_angles.size();
    if (xyz) check_xyz(*xyz, n_c, n_y);
    if (loaded.size() < 3) throw std::invalid_argument("the loaded header is too short");
    IesHeaderRows rows(loaded.begin(), loaded.end() - 2);
    // The layout is 1991-style only when the first field contains "IESNA91" and contains neither
    // "2002" nor "2019". For example, "IESNA:LM-63-2002" is not 1991-style.
    const std::string id = rows[0].empty() ? std::string{} : rows[0][0];
    const bool layout91 = id.find("2002") == std::string::npos && id.find("2019") == std::string::npos &&
                          id.find("IESNA91") != std::string::npos;

    auto tilt = std::find_if(rows.begin(), rows.end(), ies_is_tilt_row);
    if (tilt == rows.end()) throw std::invalid_argument("the loaded header has no TILT line");
    // The old colour block goes: every keyword line the reader takes as colour data.
    if (!layout91) {
        if (ies_is_colour_row(rows[0]))
            throw std::invalid_argument("the loaded header's first line is a colour line and cannot be replaced");
        // remove_if starts after the first row, which is why the first row is checked separately
        // above. erase returns the TILT row's new position, which keeps `tilt` valid.
        tilt = rows.erase(std::remove_if(rows.begin() + 1, tilt, ies_is_colour_row), tilt);
    }
    // The plane order matches what lm63_2002_rows and iesna91_rows write for each layout.
    const auto order = layout91 ? held_planes(grid) : ascending_planes(grid);
    if (xyz && !layout91) {
        IesHeaderRows block_rows;
        append_xyz_block(block_rows, *xyz, order, n_y);
        // The new block goes just before the TILT row. insert returns the first inserted row, so
        // adding the block's size brings `tilt` back to the TILT row.
        tilt = rows.insert(tilt, block_rows.begin(), block_rows.end()) + static_cast<std::ptrdiff_t>(block_rows.size());
    }

    // The counts are the 4th and 5th of the ten numbers after the TILT line (and its tilt data),
    // found by the rules the reader reads them with.
    for (auto r = tilt + 1; r != rows.end(); ++r) {
        IesFields values;
        for (const auto& f : *r) {
            IesFields split = ies_value_fields(f);
            values.insert(values.end(), std::make_move_iterator(split.begin()), std::make_move_iterator(split.end()));
        }
        *r = std::move(values);
    }
    // With tilt data, value k = 1 is the number of tilt angles. skip = 2 + 2·n then covers the two
    // leading values and the angle and factor lists. For TILT=NONE skip is 0 and the counts are at
    // k = 3 and 4. With 3 tilt angles skip is 8 and the counts are at k = 11 and 12.
    const bool include = ies_tilt_includes_data(*tilt);
    std::size_t skip = 0, k = 0;
    bool skip_known = !include;
    bool done = false;
    for (auto r = tilt + 1; r != rows.end() && !done; ++r)
        for (auto& f : *r) {
            if (!skip_known && k == 1) {
                const auto value = parse_decimal(f);
                const auto pairs = value ? ies_tilt_count(*value) : std::nullopt;
                if (!pairs) throw std::invalid_argument("the loaded tilt data have no usable number of tilt angles");
                skip = 2 + 2 * *pairs;
                skip_known = true;
            }
            // n_y replaces the 4th value and n_c the 5th. The scan stops right after the 5th, so
            // later values are left untouched.
            if (skip_known && k == skip + 3) f = count_text(n_y);
            if (skip_known && k == skip + 4) {
                f = count_text(n_c);
                done = true;
                break;
            }
            ++k;
        }
    // If the rows run out before the 5th value, the header is rejected.
    if (!done) throw std::invalid_argument("the loaded header has no counts after its TILT line");
    append_lists(rows, grid, order);
    return rows;
}

Lm63Header goniometer_lm63_header(const GoniometerRunEntries& e) {
    Lm63Header h;
    // Entries that do not parse fall back to 0 V, 0 A and a power factor of 1. repr of the parsed
    // value is joined to the unit with an underscore.
    const auto voltage = entered_number(e.voltage);
    const auto current = entered_number(e.current);
    const auto factor = entered_number(e.power_factor);
    h.keywords = {
        {"[TEST]", ""},
        {"[TESTLAB]", "LAB"},
        {"[TESTDATE]", date_text(e.year, e.month, e.day)},
        {"[ISSUEDATE]", hour_minute_text(e.hour, e.minute)},
        {"[MANUFAC]", ""},
        {"[LUMCAT]", ""},
        {"[LUMINAIRE]", e.luminaire_name},
        {"[LAMPCAT]", ""},
        {"[LAMP]", ""},
        {"[_SUBMITTER]", ""},
        {"[_OPERATOR]", ""},
        {"[_VOLTAGE]", repr(voltage.value_or(0.0)) + "_V"},
        {"[_CURRENT]", repr(current.value_or(0.0)) + "_A"},
        {"[_POWERFACTOR]", repr(factor.value_or(1.0))},
        {"[_TESTINST]", "Tarvek_Gonio_15"},
        {"[_TESTDIST]", repr(e.distance_m)},
    };
    const auto lamps = parse_integer(e.lamps);
    // A lamp count that is not an integer falls back to "1".
    h.lamps = lamps ? repr(*lamps) : "1";
    h.lumens = entered_or(e.lamp_flux, 1, "1.0");
    h.width = entered_or(e.width, 2, "0.0");
    // A circular luminaire uses its width as its length and gets a height of "0.0", whatever the
    // length and height entries hold.
    h.length = e.circular ? h.width : entered_or(e.length, 2, "0.0");
    h.height = e.circular ? "0.0" : entered_or(e.height, 2, "0.0");
    h.watts = entered_or(e.power, 1, "1.0");
    return h;
}

// Only the dimensions and watts are taken from the LM-63 header. test_line and manufact_line keep
// their default-constructed values.
Iesna91Header goniometer_iesna91_header(const GoniometerRunEntries& e) {
    const Lm63Header lm = goniometer_lm63_header(e);
    Iesna91Header h;
    h.width = lm.width;
    h.length = lm.length;
    h.height = lm.height;
    h.watts = lm.watts;
    return h;
}

// The keywords are fixed except for the test, date, time, fixture name and distance. The lumens
// come from the measured flux.
Lm63Header moving_head_lm63_header(const MovingHeadRunInfo& info) {
    Lm63Header h;
    h.keywords = {
        {"[TEST]", info.mode_name + "  " + info.calibration_mode_name},
        {"[TESTLAB]", "ORMETIX"},
        {"[TESTDATE]", date_text(info.year, info.month, info.day)},
        {"[ISSUEDATE]", hour_minute_second_text(info.hour, info.minute, info.second)},
        {"[MANUFAC]", ""},
        {"[LUMCAT]", ""},
        {"[LUMINAIRE]", info.fixture_name},
        {"[LAMPCAT]", ""},
        {"[LAMP]", ""},
        {"[_SUBMITTER]", "Tarvek"},
        {"[_OPERATOR]", ""},
        {"[_VOLTAGE]", "0.0 V"},
        {"[_CURRENT]", "0.0 A"},
        {"[_TESTDIST]", repr(info.distance_m)},
    };
    h.lamps = "1";
    h.lumens = repr(info.luminous_flux);
    // All three dimensions are "0.1" here, while the 1991-style header below writes "0.0".
    h.width = h.length = h.height = "0.1";
    h.watts = "0.0";
    return h;
}

Iesna91Header moving_head_iesna91_header(const MovingHeadRunInfo& info) {
    Iesna91Header h;
    h.test_line = "[TEST] " + info.mode_name + "  " + info.calibration_mode_name;
    h.manufact_line = "[MANUFACT] MARLO";
    h.width = h.length = h.height = "0.0";
    h.watts = "0.0";
    return h;
}

}  // namespace q58::foundations
